/// @file
/// The wheel's settings as the filter driver publishes them in the registry.
#pragma once

#include <cstdint>

/// The settings of a wheel base (KX_INTERFACETYPE_WHEEL_CONFIG).
///
/// The maker's filter driver publishes the wheel's settings as 32-bit values
/// under the wheel's hardware key in HKEY_LOCAL_MACHINE; the object asks the
/// driver once, when the device is created, where that key is, and reads each
/// value when it is asked for (nothing is cached but the rotation range at
/// creation). Without the driver every read fails and returns its default.
///
/// The device owns the object: it is created with the wheel base and
/// destroyed by the device's final Release. Applications never call Destroy.
/// Every call opens and closes its own registry key, so calls may come from
/// several threads at once.
class IKXCmdWheelConfig {
public:
    /// Reads the wheel type, the firmware version and the system configuration.
    /// @param pWheelType        receives the kit's wheel type, mapped from the
    ///                          registry's "WheelType" (1 to 2, 2 to 3, 3 to 1,
    ///                          4 to 11 as they are, 12 to 11, 13 to 12, 14 to
    ///                          13, 15 to 14, 16 to 15, 17 to 1, 18 to 17; any
    ///                          other to 0).
    /// @param pFirmwareVersion  receives "FirmwareVersion".
    /// @param pSystemConfig     receives "SystemConfig".
    /// @return true when all three were read; false for a null pointer (nothing
    ///         is read) or at the first value that cannot be read (the ones
    ///         before it are written).
    virtual bool SettingsGet(uint32_t* pWheelType, uint32_t* pFirmwareVersion, uint32_t* pSystemConfig) = 0;
    /// Reads "FirmwareVersion", "FirmwareVersionMotor" and
    /// "FirmwareVersionRim"; a value that cannot be read leaves its variable
    /// as the caller set it, and the others are still read.
    /// @return true when all three were read; false for a null pointer
    ///         (nothing is read) or when one could not be read.
    virtual bool SettingFirmwareVersionsGet(uint32_t* pFirmwareVersion, uint32_t* pFirmwareVersionMotor,
                                            uint32_t* pFirmwareVersionRim) = 0;
    /// Stores nothing: the driver publishes the autocenter state itself.
    /// @return always true.
    virtual bool SettingAutoCenterSet(uint8_t bAutocenter) = 0;
    /// @return true when "AutoCenterSpring" is not 0; false when it is 0 or
    ///         cannot be read.
    virtual bool SettingAutoCenterGet() = 0;
    /// Tells whether "CompR8Mode" holds a valid compatibility mode.
    /// @param wheelType  the kit's wheel type; only 13, 14 and 15 read it.
    /// @return true when the value is 0 or 1; false for other wheel types, other
    ///         values, or when it cannot be read.
    virtual bool SettingCompR8ModeGet(int32_t wheelType) = 0;
    /// @return the rotation range in degrees read when the device was created
    ///         (900 when it could not be read then; 0 when the driver's key was
    ///         not looked up because the device had no HID channel).
    virtual uint32_t InitialWheelRotationGet() = 0;
    /// @return "WheelRotation" in degrees; 900 when it cannot be read.
    virtual uint32_t SettingWheelRotationGet() = 0;
    /// @return "MPSFunction"; 0 when it cannot be read.
    virtual uint32_t SettingMpsFunctionGet() = 0;
    /// Reads the type of the rim mounted on the base.
    /// @param wheelType  the kit's wheel type; only 7 to 15 read "RimType".
    /// @return the kit's rim type (registry 0 gives 0, 1 to 12 give 2 to 13,
    ///         13 and 14 give 1, 15 gives 14); 0 for other wheel types, other
    ///         values, or when it cannot be read.
    virtual int32_t RimTypeGet(int32_t wheelType) = 0;
    /// @return always 1 (KX_DEVICE_INFO::dwReserved).
    virtual int32_t ReservedValueGet() = 0;
    /// @return always true (KX_DEVICE_INFO::bReserved).
    virtual bool ReservedFlagGet() = 0;
    /// Arms a one-shot notification: the event is set once when a value of the
    /// wheel's hardware key is added, changed or removed. Subscribe again
    /// after each signal. IKXDevice::SubscribeDeviceSettingsChanged calls it.
    /// @param hAsyncEvent  a Windows event handle the caller owns.
    /// @return false for a null or invalid handle, or when the key is not
    ///         open (no filter driver) or the registry refuses; otherwise true.
    virtual bool RegistryHardwareNotifySubscribe(void* hAsyncEvent) = 0;
    /// Asks the wheel whether a button module is connected to its rim.
    ///
    /// For rim types 6 and 12 it queues a request to the wheel, waits 2 ms and
    /// reads "DeviceModule".
    /// @param rimType  the kit's rim type.
    /// @return true when "DeviceModule" is 21; false for other rim types (at
    ///         once, nothing sent) or other values.
    virtual bool IsButtonModuleConnected(int32_t rimType) = 0;
    /// Writes the wheel's configuration report at once (its result is not
    /// looked at). GetDeviceInfo calls it on every call.
    virtual void ConfigCommandSend() = 0;
    /// The device's own: its final Release calls it. Applications must not.
    virtual void Destroy() = 0;
};
