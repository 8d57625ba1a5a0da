/// @file
/// Rumble motors of a wheel rim or of the pedals.
#pragma once

#include "IKXCmdControlBase.h"

/// The rumble motors of a wheel rim (KX_INTERFACETYPE_RUMBLE_MOTORS_WHEEL) or
/// of the pedals (KX_INTERFACETYPE_RUMBLE_MOTORS_PEDALS).
///
/// The items of IKXCmdControlBase are the motors: 0 the big one, 1 the small
/// one; ItemCountGet gives 0, 1 or 2 by product. A level set with
/// ItemSetVibration reaches the motors with the next SubmitToDevice, as one
/// report carrying both levels. ItemSetOff(-1) and SubmitToDevice stop the
/// motors. ItemSetOn and ItemSetOff of a single motor change only its
/// on-state in memory (and ignore motor 0); use ItemSetVibration.
///
/// The pedals' object routes their vibration through the wheel base while it
/// exists (see GytViaWheelBaseRumbleEnable). Obtained with
/// IKXDevice::QueryInterface; every query returns the same object; end it once
/// with Release, which sets both motors to 0 first.
///
/// Threads: the object is not locked; use it from one thread at a time.
class IKXCmdRumbleMotors : public IKXCmdControlBase {
public:
    /// Sets a motor's vibration level; it is sent by a later SubmitToDevice.
    /// @param index    0 to ItemCountGet() - 1.
    /// @param percent  0 to 100 (values beyond are limited), sent as 0 to 255.
    /// @return true; false for an index outside the motors, or when the motor
    ///         already has that level (nothing changes, nothing will be sent).
    virtual bool ItemSetVibration(int32_t index, int32_t percent) = 0;
    /// Switches the routing of the pedals' vibration through the wheel base on
    /// or off; the report is queued at once. The pedals' object sends "on"
    /// when it is created and "off" when it is released.
    /// @param enable  true routes through the wheel base.
    virtual void GytViaWheelBaseRumbleEnable(bool enable) = 0;
};
