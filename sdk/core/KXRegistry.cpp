/*
 * Reads and writes single registry values, opening and closing the key within each call so that no
 * handle outlives it. Both functions go through RegCreateKeyExW, log a failure under TRACE_ERROR
 * and report it as false. Reading can use either hive, while writing is fixed to the machine hive.
 */
#include "core/KXRegistry.h"

#include "core/KXDebugTrace.h"
#include "platform/KXPlatform.h"

namespace KXUtil {
namespace Windows {

bool RegistrySettingGet(std::wstring subKey, std::wstring valueName, uint32_t* pValue, bool bCurrentUser)
{
    static const char kMethod[] = "KXUtil::Windows::RegistrySettingGet";
    KXOs::HKEY hive = bCurrentUser ? KXOs::HKEY_CURRENT_USER : KXOs::HKEY_LOCAL_MACHINE;
    KXOs::HKEY hKey = nullptr;
    KXOs::DWORD dwDisp = 0;
    if (KXOs::RegCreateKeyExW(hive, subKey.c_str(), 0, nullptr, KXOs::REG_OPTION_NON_VOLATILE,
                              KXOs::KEY_READ | KXOs::KEY_WOW64_32KEY, nullptr, &hKey, &dwDisp) != KXOs::ERROR_SUCCESS) {
        DebugTrace(TRACE_ERROR, ">> [%s] RegCreateKeyEx Failed! %d\n", kMethod, static_cast<int>(KXOs::GetLastError()));
        return false;
    }
    // Caps the read at the caller's 4 bytes: a longer value makes the query fail. The stored type
    // is not asked for, so a short string would be copied as raw bytes.
    KXOs::DWORD CountByteData = sizeof(uint32_t);
    const KXOs::LONG status = KXOs::RegQueryValueExW(hKey, valueName.c_str(), nullptr, nullptr,
                                                     reinterpret_cast<KXOs::BYTE*>(pValue), &CountByteData);
    if (status != KXOs::ERROR_SUCCESS) {
        DebugTrace(TRACE_ERROR, ">> [%s] RegQueryValueEx Failed! %d\n", kMethod, static_cast<int>(KXOs::GetLastError()));
        KXOs::RegCloseKey(hKey);
        return false;
    }
    KXOs::RegCloseKey(hKey);
    return true;
}

bool RegistrySettingSet(std::wstring subKey, std::wstring valueName, const uint8_t* pData, uint32_t cbData,
                        uint32_t dwType)
{
    static const char kMethod[] = "KXUtil::Windows::RegistrySettingSet";
    KXOs::HKEY hKey = nullptr;
    KXOs::DWORD dwDisp = 0;
    // Asks for full access to the machine hive, so a process without those rights fails here and
    // writes nothing.
    if (KXOs::RegCreateKeyExW(KXOs::HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, KXOs::REG_OPTION_NON_VOLATILE,
                              KXOs::KEY_ALL_ACCESS | KXOs::KEY_WOW64_32KEY, nullptr, &hKey,
                              &dwDisp) != KXOs::ERROR_SUCCESS) {
        DebugTrace(TRACE_ERROR, ">> [%s] RegCreateKeyEx Failed! %d\n", kMethod, static_cast<int>(KXOs::GetLastError()));
        return false;
    }
    bool bResult = true;
    if (KXOs::RegSetValueExW(hKey, valueName.c_str(), 0, dwType, pData, cbData) != KXOs::ERROR_SUCCESS) {
        DebugTrace(TRACE_ERROR, ">> [%s] RegSetValueEx Failed! %d\n", kMethod, static_cast<int>(KXOs::GetLastError()));
        // No early return, so the key is closed on this path too.
        bResult = false;
    }
    KXOs::RegCloseKey(hKey);
    return bResult;
}

} // namespace Windows
} // namespace KXUtil
