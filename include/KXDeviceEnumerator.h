// The only way to obtain a device.
#pragma once

#include <cstdint>

#include "IKXDevice.h"

namespace KXDeviceEnumerator {

// Always -1: devices are found by index until EnumerateInstance returns null.
int32_t GetCountDevices();
// The index-th recognised device (from 0), or null. *pStatus (optional)
// receives 0 or KX_ERROR_FAILED.
IKXDevice* EnumerateInstance(int32_t index, int32_t* pStatus);
// The device whose interface path equals the link (any letter case), or null.
IKXDevice* EnumerateInstance(const wchar_t* symbolicLink);

} // namespace KXDeviceEnumerator
