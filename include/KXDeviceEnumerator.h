/// @file
/// The only way to obtain a device: the enumerator's functions, and the same
/// three entry points under plain C names.
///
/// The C names (KXDeviceEnumerator_GetCountDevices,
/// KXDeviceEnumerator_EnumerateInstance,
/// KXDeviceEnumerator_EnumerateInstanceByLink) are for callers that cannot
/// name C++ functions: programs built with another C++ compiler (MSVC among
/// them) and any language that calls C. They do what the C++ functions do,
/// and no exception leaves them. From the device on, everything goes through
/// the interfaces' vtables.
///
/// An MSVC program includes KXSdk.h as it is, calls the C names and links an
/// import library made from kxsdk.def (lib /def:kxsdk.def /machine:x64
/// /out:kxsdk.lib); KX_OVERLOADS_IN_SLOT_ORDER makes MSVC lay the interfaces
/// out with the slots the kit's own objects have. A program that loads
/// kxsdk.dll itself finds the functions with GetProcAddress by these names.
///
/// A C program cannot include the kit's headers, which are C++. It declares
/// the three functions itself, with the device as an incomplete struct type
/// and the bool of stdbool.h, or looks them up by name (GetProcAddress,
/// dlsym). Every object the kit hands out begins with a pointer to its table
/// of functions: the C program declares, for each interface it uses, a struct
/// of function pointers in slot order and an object struct holding a pointer
/// to it, and calls slot n with the object as first argument
/// (device->lpVtbl->Release(device)). The slot order is the order in which
/// the headers declare the operations, a base interface's first
/// (IKXCmdControlBase's five before those of the LED, display and motor
/// interfaces) and the first argument of KX_OVERLOADS_IN_SLOT_ORDER before
/// the second; tests/abi/slots.txt in the kit's sources lists every slot.
#pragma once

#include <cstdint>

#include "IKXDevice.h"
#include "KXAbi.h"

/// Finds the maker's devices among the HID devices present.
///
/// Every call enumerates afresh (nothing is cached) and creates a new device
/// object for the device it returns, also for a device already handed out;
/// keep the object rather than enumerating again. Creating a device opens its
/// HID collections and starts its output thread; the caller owns its first
/// reference and ends it with IKXDevice::Release. A wheel base counts once
/// (its second and third collections are not devices of their own); an
/// add-on counts once per collection. Calls from several threads do not
/// interfere.
///
/// These are C++ functions: a program built with GCC or Clang (MinGW-w64 on
/// Windows) calls them directly. Their names in kxsdk.dll are GCC's, which
/// other compilers (MSVC among them) cannot name; such programs call the C
/// entry points below.
namespace KXDeviceEnumerator {

/// Does not count: find the devices by index until EnumerateInstance returns
/// null.
/// @return always -1.
KX_SDK_API int32_t GetCountDevices();
/// Creates the index-th recognised device, in enumeration order.
///
/// Each call walks the HID devices from the start, so walking indexes 0, 1,
/// 2, ... costs time that grows with the square of the number of HID devices.
/// @param index    0 for the first recognised device.
/// @param pStatus  optional (may be null); receives KX_SUCCESS, or
///                 KX_ERROR_FAILED when there is no device at the index or it
///                 could not be created (memory exhaustion included).
/// @return the device, or null.
KX_SDK_API IKXDevice* EnumerateInstance(int32_t index, int32_t* pStatus);
/// Creates the device whose HID interface path equals the link, compared
/// without regard to case. Every recognised device ahead of it is created and
/// released again on the way.
/// @param symbolicLink  a device interface path, NUL-terminated; the path of
///                      a wheel base's second or third collection ("col02",
///                      "col03") is refused.
/// @return the device, or null (a null or refused link, no such device, or
///         memory exhaustion).
KX_SDK_API IKXDevice* EnumerateInstance(const wchar_t* symbolicLink);

} // namespace KXDeviceEnumerator

// The same three entry points under plain, unmangled names (see the file
// comment for how a C or MSVC program uses them). No exception leaves them.
extern "C" {
/// KXDeviceEnumerator::GetCountDevices under a C name.
/// @return always -1: find the devices by index until
///         KXDeviceEnumerator_EnumerateInstance returns null.
KX_SDK_API int32_t KXDeviceEnumerator_GetCountDevices(void);
/// KXDeviceEnumerator::EnumerateInstance(index, pStatus) under a C name: the
/// index-th recognised device, created anew, owned by the caller until its
/// Release (IKXDevice slot 4).
/// @param index    0 for the first recognised device.
/// @param pStatus  optional (may be null); receives KX_SUCCESS (0), or
///                 KX_ERROR_FAILED (-6) when there is no device at the index,
///                 it could not be created, or anything inside the call failed
///                 in a way that would have thrown.
/// @return the device, or null.
KX_SDK_API IKXDevice* KXDeviceEnumerator_EnumerateInstance(int32_t index, int32_t* pStatus);
/// KXDeviceEnumerator::EnumerateInstance(symbolicLink) under a C name: the
/// device whose HID interface path equals the link (compared without regard
/// to case), created anew, owned by the caller until its Release.
/// @param symbolicLink  a device interface path, NUL-terminated wide
///                      characters (16-bit on Windows); the path of a wheel
///                      base's second or third collection is refused.
/// @return the device, or null (a null or refused link, no such device, or a
///         failure inside the call).
KX_SDK_API IKXDevice* KXDeviceEnumerator_EnumerateInstanceByLink(const wchar_t* symbolicLink);
}
