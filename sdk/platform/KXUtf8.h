// UTF-8 and wide text without a locale, for the kit and both backends alike
// (no system call): the log's narrow messages, host paths and environment
// values. The C locale's conversions refuse every byte above 0x7F, so text
// would be lost; here a byte that starts no well-formed sequence stands for
// itself (as in Latin-1), and a wide character that is no code point
// becomes '?'. A 16-bit wchar_t holds code points above 0xFFFF as surrogate
// pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace KXUtf8 {

// The code point at pText (not at its terminator) and the bytes it takes.
inline size_t CodePointRead(const unsigned char* pText, uint32_t* pCodePoint)
{
    const unsigned char lead = pText[0];
    *pCodePoint = lead;
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 1;
    uint32_t codePoint = lead & (0x7Fu >> length); // the lead's payload bits
    for (size_t i = 1; i < length; ++i) {
        if ((pText[i] & 0xC0) != 0x80)
            return 1; // also stops at the terminator
        codePoint = (codePoint << 6) | (pText[i] & 0x3Fu);
    }
    const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 1;
    *pCodePoint = codePoint;
    return length;
}

// The code point as wide characters in units (room for two); how many.
inline size_t WideUnitsPut(uint32_t codePoint, wchar_t* units)
{
    if (sizeof(wchar_t) == 2 && codePoint > 0xFFFF) {
        units[0] = static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        return 2;
    }
    units[0] = static_cast<wchar_t>(codePoint);
    return 1;
}

inline std::wstring ToWide(const char* text)
{
    std::wstring wide;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t codePoint = 0;
        p += CodePointRead(p, &codePoint);
        wchar_t units[2];
        wide.append(units, WideUnitsPut(codePoint, units));
    }
    return wide;
}

// Appends the code point as UTF-8; '?' for a surrogate or a value past 0x10FFFF.
inline void Append(std::string& out, uint32_t codePoint)
{
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        out.push_back('?');
    } else if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

inline std::string FromWide(const wchar_t* text)
{
    std::string out;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        uint32_t codePoint = static_cast<uint32_t>(*p);
        const uint32_t next = static_cast<uint32_t>(p[1]);
        const bool bPair = sizeof(wchar_t) == 2 && codePoint >= 0xD800 && codePoint <= 0xDBFF && next >= 0xDC00 &&
                           next <= 0xDFFF;
        if (bPair) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (next - 0xDC00);
            ++p;
        }
        Append(out, codePoint);
    }
    return out;
}

} // namespace KXUtf8
