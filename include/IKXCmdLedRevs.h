// Rev LEDs of a wheel rim or a wheel base.
#pragma once

#include "IKXCmdControlBase.h"
#include "KXAbi.h"

class IKXCmdLedRevs : public IKXCmdControlBase {
public:
    // Slot 5: colour 0xRRGGBB, intensity in percent. Slot 6: each component
    // in percent.
    KX_OVERLOADS_IN_SLOT_ORDER(virtual bool ItemSetColor(int32_t index, int32_t color, int32_t intensity) = 0,
                               virtual bool ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue) = 0);
    // Lets the wheel base's rev LEDs follow the rim's (sent at once).
    virtual bool RimToBaseRevLedsMirrorEnable(bool enable) = 0;
    // The rim's white LED; sent with the next SubmitToDevice.
    virtual void RimWhiteLEDSet(bool on) = 0;
};
