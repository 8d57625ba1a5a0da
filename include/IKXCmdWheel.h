/// @file
/// Common wheel commands: rotation range, autocenter spring, multi-position switch.
#pragma once

#include <cstdint>

/// The wheel base's everyday settings (KX_INTERFACETYPE_WHEEL).
///
/// Each command queues one report; the current settings are read back from
/// the values the filter driver publishes (IKXCmdWheelConfig), not from the
/// commands sent. Obtained with IKXDevice::QueryInterface; every query returns
/// the same object; end it once with Destroy.
///
/// Threads: not locked; use the object from one thread at a time (the
/// reports themselves may be queued from any thread). After the device is
/// unplugged the commands still return true and their reports are dropped.
class IKXCmdWheel {
public:
    /// Sets the wheel's rotation range.
    /// @param angle  the range in degrees; values below 90 are sent as 90;
    ///               there is no upper limit, and only the low 16 bits are
    ///               sent.
    /// @return true when the report was queued; false when it could not be
    ///         (no HID channel, or IKXCmdUsbHid::HidSendCommand refused it).
    virtual bool SetWheelAngle(int32_t angle) = 0;
    /// Switches the autocenter spring on or off.
    /// @param bOn  exactly 1 switches it on; any other value, 2 included,
    ///             switches it off.
    /// @return true when the report was queued; false when it could not be
    ///         (no HID channel, or IKXCmdUsbHid::HidSendCommand refused it).
    virtual bool SetAutocenter(uint8_t bOn) = 0;
    /// Tells whether the autocenter spring is on, as the filter driver
    /// publishes it ("AutoCenterSpring"); the value follows a SetAutocenter
    /// only once the driver has published the change.
    /// @return true when on; false when off, unreadable, or on a device
    ///         without wheel configuration.
    virtual bool IsAutocenter() = 0;
    /// Sets the function of the multi-position switch.
    /// @param function  the function number; its low 8 bits are sent.
    /// @return true when the report was queued; false on a device without
    ///         wheel configuration or HID channel, or when
    ///         IKXCmdUsbHid::HidSendCommand refused the report.
    virtual bool SetMpsFunction(uint32_t function) = 0;
    /// Gives the multi-position switch's function as the filter driver
    /// publishes it ("MPSFunction").
    /// @return the function; 0 when unreadable or on a device without wheel
    ///         configuration.
    virtual uint32_t MpsFunctionGet() = 0;
    /// Puts the wheel back to the rotation range read when the device was
    /// opened (900 when it could not be read) and the switch to function 1,
    /// then ends the object and gives back its reference on the device. Both
    /// reports are queued and written after Destroy returns.
    virtual void Destroy() = 0;
};
