#include "core/KXDebugTrace.h"

#include <cstdio>
#include <cwchar>

#include "platform/KXPlatform.h"

namespace {

constexpr size_t kMessageChars = 1024;
const wchar_t kKitVersion[] = L"3.3";
const wchar_t kBannerRule[] = L"+--------------------------------------------------------~\n";

} // namespace

// The only static initialiser of the kit: the log mask, read once before main.
extern const uint32_t g_DebugLevel = DebugLevelRead();

namespace KXUtil {

namespace {

// The length of the UTF-8 sequence that starts at pText and its code point,
// or 0 when the bytes there are not one well-formed sequence.
size_t Utf8SequenceRead(const unsigned char* pText, uint32_t* pCodePoint)
{
    const unsigned char lead = pText[0];
    size_t length = 0;
    uint32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((pText[i] & 0xC0) != 0x80)
            return 0; // also stops at the terminator
        codePoint = (codePoint << 6) | (pText[i] & 0x3F);
    }
    const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    *pCodePoint = codePoint;
    return length;
}

} // namespace

// Locale-free on purpose: the C locale's conversion refuses every byte above
// 0x7F and the message would be lost. UTF-8 text is decoded; any other byte
// stands for itself (as in Latin-1), so every message reaches the log.
void NarrowToWide(const char* szText, wchar_t* wszOut, size_t cchOut)
{
    if (cchOut == 0)
        return;
    const unsigned char* pText = reinterpret_cast<const unsigned char*>(szText);
    size_t written = 0;
    while (*pText != 0) {
        uint32_t codePoint = *pText;
        size_t length = codePoint < 0x80 ? 1 : Utf8SequenceRead(pText, &codePoint);
        if (length == 0) {
            codePoint = *pText;
            length = 1;
        }
        const bool bPair = sizeof(wchar_t) == 2 && codePoint > 0xFFFF;
        if (written + (bPair ? 2 : 1) > cchOut - 1)
            break;
        if (bPair) {
            codePoint -= 0x10000;
            wszOut[written++] = static_cast<wchar_t>(0xD800 + (codePoint >> 10));
            wszOut[written++] = static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            wszOut[written++] = static_cast<wchar_t>(codePoint);
        }
        pText += length;
    }
    wszOut[written] = L'\0';
}

void DebugTraceWithLevel(uint32_t debugLevel, uint32_t categoryMask, const char* format, va_list arguments)
{
    if ((categoryMask & debugLevel) == 0)
        return;
    char szBuffer[kMessageChars];
    std::vsnprintf(szBuffer, sizeof(szBuffer), format, arguments);
    wchar_t wszBuffer[kMessageChars];
    KXUtil::NarrowToWide(szBuffer, wszBuffer, kMessageChars);
    KXOs::OutputDebugStringW(wszBuffer);
}

} // namespace KXUtil

void DebugTraceFormat(uint32_t categoryMask, const char* format, ...)
{
    if ((categoryMask & g_DebugLevel) == 0)
        return;
    va_list arguments;
    va_start(arguments, format);
    KXUtil::DebugTraceWithLevel(g_DebugLevel, categoryMask, format, arguments);
    va_end(arguments);
}

void BannerPrint()
{
    static const wchar_t* const aHeaderLines[] = {kBannerRule, L"| KORVANE SDK-FFB Base\n"};
    KXOs::OutputDebugStringW(aHeaderLines[0]);
    KXOs::OutputDebugStringW(aHeaderLines[1]);
    wchar_t versionLine[256];
    std::swprintf(versionLine, sizeof(versionLine) / sizeof(versionLine[0]), L"| Version: %ls  Built: %s %s\n",
                  kKitVersion, __DATE__, __TIME__);
    KXOs::OutputDebugStringW(versionLine);
    KXOs::OutputDebugStringW(aHeaderLines[0]);
}

uint32_t DebugLevelRead()
{
    uint32_t level = 0;
    KXOs::HKEY hKey = nullptr;
    if (KXOs::RegOpenKeyExW(KXOs::HKEY_LOCAL_MACHINE, L"SOFTWARE\\Korvane Vessa AG", 0,
                            KXOs::KEY_QUERY_VALUE | KXOs::KEY_WOW64_32KEY, &hKey) == KXOs::ERROR_SUCCESS) {
        uint32_t value = 0;
        KXOs::DWORD cbValue = sizeof(value);
        if (KXOs::RegQueryValueExW(hKey, L"DebugLevelMeridianSdk", nullptr, nullptr,
                                   reinterpret_cast<KXOs::BYTE*>(&value), &cbValue) == KXOs::ERROR_SUCCESS)
            level = value;
        KXOs::RegCloseKey(hKey);
    }
    if (level != 0)
        BannerPrint();
    return level;
}

int ConsolePrint(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vprintf(format, arguments);
    va_end(arguments);
    return written;
}

uint64_t TimeMicrosecondsGet()
{
    return KXOs::QueryPerformanceMicroseconds();
}

void SleepMilliseconds(uint32_t milliseconds)
{
    KXOs::Sleep(milliseconds);
}
