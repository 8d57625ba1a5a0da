// Rumble motors of a wheel rim or of the pedals.
#pragma once

#include "IKXCmdControlBase.h"

class IKXCmdRumbleMotors : public IKXCmdControlBase {
public:
    // Vibration level of one motor in percent.
    virtual bool ItemSetVibration(int32_t index, int32_t percent) = 0;
    // Routes pedal vibration through the wheel base (sent at once).
    virtual void GytViaWheelBaseRumbleEnable(bool enable) = 0;
};
