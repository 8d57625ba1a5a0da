// The four colour LEDs of the ring of light.
#pragma once

#include "IKXCmdControlBase.h"

class IKXCmdLedRingOfLight : public IKXCmdControlBase {
public:
    // Each component in percent.
    virtual bool ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue) = 0;
};
