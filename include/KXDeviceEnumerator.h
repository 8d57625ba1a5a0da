// The only way to obtain a device.
#pragma once

#include <cstdint>

#include "IKXDevice.h"
#include "KXAbi.h"

namespace KXDeviceEnumerator {

// Always -1: devices are found by index until EnumerateInstance returns null.
KX_SDK_API int32_t GetCountDevices();
// The index-th recognised device (from 0), or null. *pStatus (optional)
// receives 0 or KX_ERROR_FAILED.
KX_SDK_API IKXDevice* EnumerateInstance(int32_t index, int32_t* pStatus);
// The device whose interface path equals the link (any letter case), or null.
KX_SDK_API IKXDevice* EnumerateInstance(const wchar_t* symbolicLink);

} // namespace KXDeviceEnumerator

// The same three entry points under plain, unmangled names, for callers that
// cannot name C++ functions: programs built with another C++ compiler (MSVC
// among them) and any language that calls C. From the device on, everything
// goes through the interfaces' vtables. No exception leaves them.
extern "C" {
KX_SDK_API int32_t KXDeviceEnumerator_GetCountDevices(void);
KX_SDK_API IKXDevice* KXDeviceEnumerator_EnumerateInstance(int32_t index, int32_t* pStatus);
KX_SDK_API IKXDevice* KXDeviceEnumerator_EnumerateInstanceByLink(const wchar_t* symbolicLink);
}
