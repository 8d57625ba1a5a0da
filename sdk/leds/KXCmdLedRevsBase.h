// Rev LEDs on the primary collection: the nine rev LEDs of a wheel rim and the
// rev LEDs of a wheel base. Single LEDs go out as a mask report; on rims of
// types 7 and 8 LED 0 also takes a colour, shown by lighting rev LEDs of it.
#pragma once

#include <cstdint>

#include "IKXCmdLedRevs.h"
#include "leds/KXControlItemRecords.h"

class IKXCmdUsbHid;
class KXDeviceBaseCommon;

class KXCmdLedRevsBase : public IKXCmdLedRevs {
public:
    int32_t ItemCountGet() override;
    bool ItemSetOn(int32_t index) override;
    bool ItemSetOff(int32_t index) override;
    bool SubmitToDevice() override;
    void Release() override;
    bool ItemSetColor(int32_t index, int32_t color, int32_t intensity) override;
    bool ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue) override;
    bool RimToBaseRevLedsMirrorEnable(bool enable) override;
    void RimWhiteLEDSet(bool on) override;
    virtual ~KXCmdLedRevsBase();

protected:
    KXCmdLedRevsBase(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType, int32_t interfaceType);

    // Both item sets get the header and count "RevLed" items, all off.
    void InternalItemSetsBuild(const uint8_t (&header)[6], uint32_t count, bool bTranslatorNeeded);
    // The rim-to-base mirror report, queued at once.
    void SyncRevLedsCmdSend(bool enable);
    void RevLedTranslatorEnable(bool enable);

    KXDeviceBaseCommon* InternalDeviceGet() const { return m_pDevice; }
    IKXCmdUsbHid* InternalChannelGet() const { return m_pICmdUsbHid; }
    void InternalChannelSet(IKXCmdUsbHid* pChannel) { m_pICmdUsbHid = pChannel; }

private:
    bool InternalSendCmdRimWhiteLED();
    bool InternalSendCmdLeds();
    bool InternalSendCmdLedRevsWithChanges();
    bool InternalSendCmdLedColorChange();
    bool InternalSendCmdAllOff();
    bool PrivateColorIndexCheck(int32_t index);
    bool PrivateRimTakesColor() const { return m_RimType == 7 || m_RimType == 8; }
    void PrivateLedSwitch(_COMPONENT_LED& led, uint8_t bOn);

    int32_t m_InterfaceType;
    _COMMAND_LEDS m_CommandSent{};
    _COMMAND_LEDS m_CommandRequested{};
    bool m_bTranslatorNeeded = false;
    bool m_bTranslatorEnabled = false;
    bool m_bWhiteLedSent = false;
    bool m_bWhiteLedRequested = false;
    int32_t m_RimType;
    KXDeviceBaseCommon* m_pDevice;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
};

// The nine rev LEDs of a wheel rim (interface type 7).
class KXCmdLedRevsWheelRim : public KXCmdLedRevsBase {
public:
    KXCmdLedRevsWheelRim(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType);
    ~KXCmdLedRevsWheelRim() override;
};

// The rev LEDs of a wheel base (interface type 9); the wheel type gives their count.
class KXCmdLedRevsWheelBase : public KXCmdLedRevsBase {
public:
    KXCmdLedRevsWheelBase(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType);
    ~KXCmdLedRevsWheelBase() override;
};
