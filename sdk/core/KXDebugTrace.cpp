/*
 * Filters log messages by category, formats them and sends them as wide text to the debugger
 * output. The mask comes from the registry during static initialisation, and a non-zero value also
 * prints the banner. After that DebugTraceFormat hands its arguments to DebugTraceWithLevel, which
 * formats into a stack buffer and widens the text. Thin wrappers for console output, time and
 * sleep complete it.
 */
#include "core/KXDebugTrace.h"

#include <cstdio>
#include <cwchar>

#include "platform/KXPlatform.h"
#include "platform/KXUtf8.h"

namespace {

constexpr size_t kMessageChars = 1024;
const wchar_t kKitVersion[] = L"3.3";
const wchar_t kBannerRule[] = L"+--------------------------------------------------------~\n";

} // namespace

// The only static initialiser of the kit: the log mask, read once before main.
extern const uint32_t g_DebugLevel = DebugLevelRead();

namespace KXUtil {

// Locale-free on purpose (see KXUtf8.h), so that every message reaches the
// log; cut at the buffer's end without allocating.
void NarrowToWide(const char* szText, wchar_t* wszOut, size_t cchOut)
{
    if (cchOut == 0)
        return;
    const unsigned char* pText = reinterpret_cast<const unsigned char*>(szText);
    size_t written = 0;
    while (*pText != 0) {
        uint32_t codePoint = 0;
        const size_t length = KXUtf8::CodePointRead(pText, &codePoint);
        wchar_t units[2];
        const size_t count = KXUtf8::WideUnitsPut(codePoint, units);
        // One unit is reserved for the terminator, and a code point that needs two units is
        // written whole or not at all.
        if (written + count > cchOut - 1)
            break;
        for (size_t i = 0; i < count; ++i)
            wszOut[written++] = units[i];
        pText += length;
    }
    wszOut[written] = L'\0';
}

void DebugTraceWithLevel(uint32_t debugLevel, uint32_t categoryMask, const char* format, va_list arguments)
{
    if ((categoryMask & debugLevel) == 0)
        return;
    char szBuffer[kMessageChars];
    // Longer messages are cut to 1023 characters; vsnprintf still terminates them.
    std::vsnprintf(szBuffer, sizeof(szBuffer), format, arguments);
    wchar_t wszBuffer[kMessageChars];
    KXUtil::NarrowToWide(szBuffer, wszBuffer, kMessageChars);
    KXOs::OutputDebugStringW(wszBuffer);
}

} // namespace KXUtil

void DebugTraceFormat(uint32_t categoryMask, const char* format, ...)
{
    // DebugTrace has tested this already; the check here serves direct callers.
    if ((categoryMask & g_DebugLevel) == 0)
        return;
    va_list arguments;
    va_start(arguments, format);
    KXUtil::DebugTraceWithLevel(g_DebugLevel, categoryMask, format, arguments);
    va_end(arguments);
}

// Writes straight to the output channel: DebugLevelRead calls it while g_DebugLevel is still being
// initialised, when DebugTrace would drop the lines.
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
    // Stays 0, which silences every category, when the key or value is missing or the value is
    // longer than 4 bytes.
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
