// Small text helpers shared by discovery and the HID channel.
#pragma once

#include <string>

namespace KXUtil {

// Lower-cases every character of the text in place.
void StringToLower(std::wstring& text);

} // namespace KXUtil
