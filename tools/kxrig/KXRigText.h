// Text helpers kxrig's files share (named apart from the rig library's own,
// which shares the namespace).
#pragma once

#include <cstddef>
#include <string>

namespace KXRig {

std::string FormatText(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A zero-terminated name (char or wchar_t) in ASCII, '?' for anything else.
template <typename Text>
std::string Narrow(const Text& text)
{
    std::string out;
    for (size_t i = 0; text[i] != 0; ++i)
        out.push_back(text[i] >= 0x20 && text[i] < 0x7F ? static_cast<char>(text[i]) : '?');
    return out;
}

} // namespace KXRig
