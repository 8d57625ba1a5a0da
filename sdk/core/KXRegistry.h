// Single registry values, always through the 32-bit registry view.
#pragma once

#include <cstdint>
#include <string>

namespace KXUtil {
namespace Windows {

// Reads at most 4 bytes into *pValue; on failure *pValue keeps the caller's
// preset. The key is created when missing.
bool RegistrySettingGet(std::wstring subKey, std::wstring valueName, uint32_t* pValue, bool bCurrentUser);
// Writes a value under HKEY_LOCAL_MACHINE.
bool RegistrySettingSet(std::wstring subKey, std::wstring valueName, const uint8_t* pData, uint32_t cbData,
                        uint32_t dwType);

} // namespace Windows
} // namespace KXUtil
