// Capability bits, device types and the records that describe a device.
#pragma once

#include <cstdint>

// Capability mask bits.
constexpr uint32_t KX_DEVCAPS_FORCE_FEEDBACK = 0x1;
constexpr uint32_t KX_DEVCAPS_RUMBLE_MOTORS = 0x2;
constexpr uint32_t KX_DEVCAPS_SEVEN_SEGMENT = 0x4;
constexpr uint32_t KX_DEVCAPS_RING_OF_LIGHT = 0x8;
constexpr uint32_t KX_DEVCAPS_LED_REVS = 0x10;
constexpr uint32_t KX_DEVCAPS_LED_FLAG = 0x20;
constexpr uint32_t KX_DEVCAPS_TRANSDUCER = 0x40;

// Device types.
constexpr int32_t KX_DEVTYPE_UNKNOWN = 0;
constexpr int32_t KX_DEVTYPE_WHEEL = 1;
constexpr int32_t KX_DEVTYPE_PEDALS = 2;
constexpr int32_t KX_DEVTYPE_SHIFTER = 3;
constexpr int32_t KX_DEVTYPE_HANDBRAKE = 4;

constexpr uint32_t KX_HID_SYMBOLIC_LINK_CHARS = 256;
constexpr uint32_t KX_DEVICE_NAME_CHARS = 512;

// The record a device object is created from.
struct KX_HID_DEVICE_DETAIL {
    wchar_t HidSymbolicLink[KX_HID_SYMBOLIC_LINK_CHARS];
    uint16_t ProductId;
};

// The device-information record filled by IKXDevice::GetDeviceInfo.
struct KX_DEVICE_INFO {
    wchar_t szDeviceName[KX_DEVICE_NAME_CHARS];
    uint16_t wProductId;
    int32_t dwDeviceType;
    int32_t dwFirmwareVersion;
    int32_t dwFirmwareVersionMinor;
    int32_t dwWheelType;
    int32_t dwRimType;
    int32_t dwSystemConfigType;
    int32_t dwReserved;
    int32_t dwFirmwareVersionRim;
    int32_t dwFirmwareVersionMotor;
    uint8_t bReserved;
    uint8_t bSystemConfigFlag;
    uint8_t bButtonModuleConnected;
    uint8_t bRimLedModule;
};
