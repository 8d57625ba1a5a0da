// The nine full-colour rev LEDs of newer rims: one report on the extended
// collection carries the colour of all nine. An LED that is off is black.
#pragma once

#include <cstdint>

#include "leds/KXCmdLedRevsBase.h"

class KXCmdLedRevsWheelRimRGB : public KXCmdLedRevsBase {
public:
    KXCmdLedRevsWheelRimRGB(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType);

    int32_t ItemCountGet() override;
    bool ItemSetOn(int32_t index) override;
    bool ItemSetOff(int32_t index) override;
    bool SubmitToDevice() override;
    void Release() override;
    bool ItemSetColor(int32_t index, int32_t color, int32_t intensity) override;
    bool ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue) override;
    bool RimToBaseRevLedsMirrorEnable(bool enable) override;
    void RimWhiteLEDSet(bool on) override;
    ~KXCmdLedRevsWheelRimRGB() override;

private:
    bool InternalSendCmdRGBLedsChanges();
    bool PrivateIndexCheck(int32_t index, int32_t lowest, const char* format);

    _COMMAND_LEDS m_CommandRGBSent{};
    _COMMAND_LEDS m_CommandRGBRequested{};
    bool m_bWhiteLedSent = false;
    bool m_bWhiteLedRequested = false;
};
