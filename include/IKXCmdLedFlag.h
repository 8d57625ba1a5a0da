// Flag LEDs of a wheel rim.
#pragma once

#include "IKXCmdControlBase.h"

class IKXCmdLedFlag : public IKXCmdControlBase {
public:
    // colour 0xRRGGBB, intensity in percent.
    virtual bool ItemSetColor(int32_t index, int32_t color, int32_t intensity) = 0;
    // Each component in percent.
    virtual bool ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue) = 0;
};
