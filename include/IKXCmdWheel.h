// Common wheel commands: rotation range, autocenter spring, multi-position switch.
#pragma once

#include <cstdint>

class IKXCmdWheel {
public:
    virtual bool SetWheelAngle(int32_t angle) = 0;
    // Exactly 1 means on.
    virtual bool SetAutocenter(uint8_t bOn) = 0;
    virtual bool IsAutocenter() = 0;
    virtual bool SetMpsFunction(uint32_t function) = 0;
    virtual uint32_t MpsFunctionGet() = 0;
    virtual void Destroy() = 0;
};
