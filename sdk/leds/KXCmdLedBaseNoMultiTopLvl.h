// Colour LEDs of rims on single-collection wheels: 8-byte reports on the
// primary collection with one on/off flag per colour channel (three bits per
// LED). One class answers both the flag-LED and the rev-LED interface.
#pragma once

#include <cstdint>

#include "IKXCmdLedFlag.h"
#include "IKXCmdLedRevs.h"
#include "leds/KXControlItemRecords.h"

class IKXCmdUsbHid;
class KXDeviceBaseCommon;

class KXCmdLedBaseNoMultiTopLvl : public IKXCmdLedFlag, public IKXCmdLedRevs {
public:
    // Slots 0 to 6 of both interfaces.
    int32_t ItemCountGet() override;
    bool ItemSetOn(int32_t index) override;
    bool ItemSetOff(int32_t index) override;
    bool SubmitToDevice() override;
    void Release() override;
    bool ItemSetColor(int32_t index, int32_t color, int32_t intensity) override;
    bool ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue) override;
    virtual ~KXCmdLedBaseNoMultiTopLvl();
    // Slots 7 and 8 of the rev-LED interface.
    bool RimToBaseRevLedsMirrorEnable(bool enable) override;
    void RimWhiteLEDSet(bool on) override;

protected:
    KXCmdLedBaseNoMultiTopLvl(KXDeviceBaseCommon* pDevice, int32_t startBit, int32_t interfaceType);

    // Both item sets get the header and count items, all off.
    void InternalItemSetsBuild(const uint8_t (&header)[6], uint32_t count);

private:
    static constexpr uint32_t kBitCount = 32;

    bool PrivateIndexCheck(int32_t index, bool bAllowAll, const char* format);
    void PrivateBitsWrite();
    void PrivateBitSet(int32_t position, uint8_t value);

    int32_t m_InterfaceType;
    KXDeviceBaseCommon* m_pDevice;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
    _COMMAND_LEDS m_CommandSent{};
    _COMMAND_LEDS m_CommandRequested{};
    uint8_t m_Bits[kBitCount] = {};
    int32_t m_BitPos;
    bool m_bWhiteLedSent = false;
    bool m_bWhiteLedRequested = false;
};

// The six flag LEDs (interface type 8).
class KXCmdLedFlagNoMultiTopLvl : public KXCmdLedBaseNoMultiTopLvl {
public:
    KXCmdLedFlagNoMultiTopLvl(KXDeviceBaseCommon* pDevice, int32_t startBit);
    ~KXCmdLedFlagNoMultiTopLvl() override;
};

// The nine rev LEDs (interface type 7).
class KXCmdLedRevNoMultiTopLvl : public KXCmdLedBaseNoMultiTopLvl {
public:
    KXCmdLedRevNoMultiTopLvl(KXDeviceBaseCommon* pDevice, int32_t startBit);
    ~KXCmdLedRevNoMultiTopLvl() override;
};
