// The kit's fixed knowledge about the maker's products, keyed by USB product
// id: name, type, capability mask, wheel type, collection layout, pedal type
// and rumble motors; and the mapping of a device interface path to its id.
// Every function is a pure function of its arguments.
#pragma once

#include <cstdint>

namespace KXUtilCommon {

// Writes the product's name, NUL-terminated, into a buffer of
// KX_DEVICE_NAME_CHARS (512) wide characters. False when the buffer is null.
bool GetDeviceNameByPID(uint16_t productId, wchar_t* lpDeviceNameOut);

} // namespace KXUtilCommon

namespace KXUtil {
namespace Device {

// The capability mask the device objects use. False when the pointer is null.
bool GetDeviceCapsByPID(uint16_t productId, uint32_t* pDevCapsOut);
// The wheel-base model (1: none). False when the pointer is null.
bool GetWheelTypeByPID(uint16_t productId, int32_t* pWheelTypeOut);
// KX_DEVTYPE_*. False only when the pointer is null.
bool GetDeviceTypeByPID(uint16_t productId, int32_t* pDeviceTypeOut);
// True when the product exposes extra HID top-level collections.
bool IsMultiTopLvlByPID(uint16_t productId);
// 2 to 5 for the four pedal products, 0 otherwise.
uint32_t GetPedalTypeByPID(uint16_t productId);
// 0 to 2.
uint8_t GetRumbleMotorCountByPID(uint16_t productId);
// The product id whose pattern the path contains (case-sensitive), else 0.
uint16_t GetDevicePIDBySymbolicLinkName(const wchar_t* symbolicLink);
// The capability mask of the product the path maps to; never sets the flag
// or transducer bits. False when either pointer is null.
bool GetDeviceCapsBySymbolicLinkName(const wchar_t* symbolicLink, uint32_t* pDevCapsOut);
// The rev LEDs of the wheel base itself: 9 on wheel types 11 and 12.
uint32_t GetWheelBaseRevLedCount(int32_t wheelType);

} // namespace Device
} // namespace KXUtil
