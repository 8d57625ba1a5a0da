/// @file
/// Capability bits, device types and the records that describe a device.
#pragma once

#include <cstdint>

// Capability mask bits.
/// Force feedback: KX_INTERFACETYPE_FORCE_FEEDBACK.
constexpr uint32_t KX_DEVCAPS_FORCE_FEEDBACK = 0x1;
/// Rumble motors in the wheel or the pedals: KX_INTERFACETYPE_RUMBLE_MOTORS_WHEEL
/// and KX_INTERFACETYPE_RUMBLE_MOTORS_PEDALS.
constexpr uint32_t KX_DEVCAPS_RUMBLE_MOTORS = 0x2;
/// The three-digit seven-segment display: KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY.
constexpr uint32_t KX_DEVCAPS_SEVEN_SEGMENT = 0x4;
/// The ring of light: KX_INTERFACETYPE_LED_RING_OF_LIGHT.
constexpr uint32_t KX_DEVCAPS_RING_OF_LIGHT = 0x8;
/// Rev LEDs of the rim and of the base: KX_INTERFACETYPE_LED_REVS_WHEEL_RIM and
/// KX_INTERFACETYPE_LED_REVS_WHEEL_BASE.
constexpr uint32_t KX_DEVCAPS_LED_REVS = 0x10;
/// Flag LEDs: KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM.
constexpr uint32_t KX_DEVCAPS_LED_FLAG = 0x20;
/// Transducer (vibration) effects: KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER.
constexpr uint32_t KX_DEVCAPS_TRANSDUCER = 0x40;

// Device types.
/// A product the catalogue does not know.
constexpr int32_t KX_DEVTYPE_UNKNOWN = 0;
/// A wheel base.
constexpr int32_t KX_DEVTYPE_WHEEL = 1;
/// Pedals.
constexpr int32_t KX_DEVTYPE_PEDALS = 2;
/// A shifter.
constexpr int32_t KX_DEVTYPE_SHIFTER = 3;
/// A handbrake.
constexpr int32_t KX_DEVTYPE_HANDBRAKE = 4;

/// Wide characters of KX_HID_DEVICE_DETAIL::HidSymbolicLink, the terminator
/// included.
constexpr uint32_t KX_HID_SYMBOLIC_LINK_CHARS = 256;
/// Wide characters of KX_DEVICE_INFO::szDeviceName, the terminator included.
constexpr uint32_t KX_DEVICE_NAME_CHARS = 512;

/// The record the enumerator creates a device object from; applications do
/// not need it.
struct KX_HID_DEVICE_DETAIL {
    /// The HID collection's device interface path, NUL-terminated.
    wchar_t HidSymbolicLink[KX_HID_SYMBOLIC_LINK_CHARS];
    /// The product id found in the path, 0 when none.
    uint16_t ProductId;
};

/// The device-information record filled by IKXDevice::GetDeviceInfo. Fields a
/// device kind does not fill are 0.
struct KX_DEVICE_INFO {
    /// The catalogue name of the product ("KXDeviceWheelQZ",
    /// "KXDevicePedalGYT", ...), NUL-terminated.
    wchar_t szDeviceName[KX_DEVICE_NAME_CHARS];
    /// USB product id.
    uint16_t wProductId;
    /// KX_DEVTYPE_* of the product.
    int32_t dwDeviceType;
    /// Wheel base: its firmware version as the filter driver publishes it;
    /// add-on: the major firmware version (0 on every add-on today).
    int32_t dwFirmwareVersion;
    /// Add-on: the minor firmware version (0 today); wheel base: 0.
    int32_t dwFirmwareVersionMinor;
    /// Wheel base: the wheel type (the base model; 1 for none); pedals: the
    /// pedal type (2 to 5); shifter: 2 when the maker's software has set
    /// sequential mode (registry value "GearshiftSQMode" not 0), 1 when not, 0
    /// when the value cannot be read; otherwise 0.
    int32_t dwWheelType;
    /// Wheel base: the type of the rim mounted on it; 0 when unknown and for
    /// wheel types outside 7 to 15.
    int32_t dwRimType;
    /// Wheel base: 1 to 4, from bits 1 and 5 of the system configuration.
    int32_t dwSystemConfigType;
    /// Wheel base: always 1.
    int32_t dwReserved;
    /// Wheel base: the rim's firmware version.
    int32_t dwFirmwareVersionRim;
    /// Wheel base: the motor's firmware version.
    int32_t dwFirmwareVersionMotor;
    /// Wheel base: always 1.
    uint8_t bReserved;
    /// Wheel base: bit 7 of the system configuration.
    uint8_t bSystemConfigFlag;
    /// Wheel base: 1 when a button module is connected to the rim (asked only
    /// for rim types 6 and 12).
    uint8_t bButtonModuleConnected;
    /// Wheel base: 1 when the rim's LEDs are colour LEDs (rim type 10, or rim
    /// types 5, 6 and 12 with a button module).
    uint8_t bRimLedModule;
};
