// The four colour LEDs of the ring of light, 8-bit levels each. One report
// carries one LED: each submission sends the lowest changed LED.
#pragma once

#include <cstdint>

#include "IKXCmdLedRingOfLight.h"
#include "leds/KXControlItemRecords.h"

class IKXCmdUsbHid;
class KXDeviceBaseCommon;

class KXCmdLedRingOfLight : public IKXCmdLedRingOfLight {
public:
    explicit KXCmdLedRingOfLight(KXDeviceBaseCommon* pDevice);

    int32_t ItemCountGet() override;
    bool ItemSetOn(int32_t index) override;
    bool ItemSetOff(int32_t index) override;
    bool SubmitToDevice() override;
    void Release() override;
    bool ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue) override;
    virtual ~KXCmdLedRingOfLight();

private:
    bool InternalSendCmdLedColorChange();
    bool PrivateLedSwitch(int32_t index, uint8_t bOn);

    _COMMAND_LEDS m_CommandSent{};
    _COMMAND_LEDS m_CommandRequested{};
    KXDeviceBaseCommon* m_pDevice;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
};
