// Flag LEDs of a wheel rim.
#pragma once

#include "IKXCmdControlBase.h"
#include "KXAbi.h"

class IKXCmdLedFlag : public IKXCmdControlBase {
public:
    // Slot 5: colour 0xRRGGBB, intensity in percent. Slot 6: each component
    // in percent.
    KX_OVERLOADS_IN_SLOT_ORDER(virtual bool ItemSetColor(int32_t index, int32_t color, int32_t intensity) = 0,
                               virtual bool ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue) = 0);
};
