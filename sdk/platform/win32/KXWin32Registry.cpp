// The registry calls. The kit names the two predefined keys by their 32-bit
// values; Windows defines them sign-extended to the width of a pointer, so
// they are translated here, and every other key handle passes unchanged.
#include "platform/KXPlatform.h"

namespace {

// Written before <windows.h> turns these names into macros. They read the
// kit's constants when called, so they serve the static initialiser that
// reads the log mask as well.
bool IsKitLocalMachine(KXOs::HKEY key)
{
    return key == KXOs::HKEY_LOCAL_MACHINE;
}

bool IsKitCurrentUser(KXOs::HKEY key)
{
    return key == KXOs::HKEY_CURRENT_USER;
}

KXOs::HKEY KitLocalMachine()
{
    return KXOs::HKEY_LOCAL_MACHINE;
}

KXOs::HKEY KitCurrentUser()
{
    return KXOs::HKEY_CURRENT_USER;
}

} // namespace

#include "platform/win32/KXWin32Api.h"
#include "platform/win32/KXWin32DwordArgument.h"

namespace {

::HKEY KeyToWindows(KXOs::HKEY key)
{
    if (IsKitLocalMachine(key))
        return HKEY_LOCAL_MACHINE;
    if (IsKitCurrentUser(key))
        return HKEY_CURRENT_USER;
    return static_cast<::HKEY>(key);
}

KXOs::HKEY KeyFromWindows(::HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE)
        return KitLocalMachine();
    if (key == HKEY_CURRENT_USER)
        return KitCurrentUser();
    return key;
}

} // namespace

namespace KXOs {

LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM samDesired, HKEY* result)
{
    ::HKEY hKey = nullptr;
    const ::LONG status = ::RegOpenKeyExW(KeyToWindows(key), subKey, options, samDesired,
                                          result != nullptr ? &hKey : nullptr);
    if (status == ERROR_SUCCESS)
        *result = KeyFromWindows(hKey);
    return status;
}

LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD reserved, wchar_t* keyClass, DWORD options,
                     REGSAM samDesired, void* securityAttributes, HKEY* result, DWORD* disposition)
{
    ::HKEY hKey = nullptr;
    KXWin32DwordArgument dwDisposition(disposition);
    const ::LONG status = ::RegCreateKeyExW(KeyToWindows(key), subKey, reserved, keyClass, options, samDesired,
                                            static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes),
                                            result != nullptr ? &hKey : nullptr, dwDisposition.Get());
    if (status == ERROR_SUCCESS)
        *result = KeyFromWindows(hKey);
    return status;
}

LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* cbData)
{
    KXWin32DwordArgument dwReserved(reserved);
    KXWin32DwordArgument dwType(type);
    KXWin32DwordArgument cbDwordData(cbData);
    return ::RegQueryValueExW(KeyToWindows(key), valueName, dwReserved.Get(), dwType.Get(), data, cbDwordData.Get());
}

LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData)
{
    return ::RegSetValueExW(KeyToWindows(key), valueName, reserved, type, data, cbData);
}

LONG RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD notifyFilter, HANDLE event, BOOL asynchronous)
{
    return ::RegNotifyChangeKeyValue(KeyToWindows(key), watchSubtree, notifyFilter, event, asynchronous);
}

LONG RegCloseKey(HKEY key)
{
    return ::RegCloseKey(KeyToWindows(key));
}

} // namespace KXOs
