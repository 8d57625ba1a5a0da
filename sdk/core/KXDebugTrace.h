// The process-wide diagnostic log and the small time helpers the kit shares.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "KXLogCategories.h"

constexpr uint32_t TRACE_ERROR = KX_LOG_ERROR;
constexpr uint32_t TRACE_FLOW = KX_LOG_FLOW;
constexpr uint32_t TRACE_INFO = KX_LOG_INFO;
constexpr uint32_t TRACE_FFB = KX_LOG_FFB;
constexpr uint32_t TRACE_LED = KX_LOG_LED;
constexpr uint32_t TRACE_HID = KX_LOG_HID;
constexpr uint32_t TRACE_TUNING_MENU = KX_LOG_TUNING_MENU;
constexpr uint32_t TRACE_HUD = KX_LOG_HUD;

// Category mask, stored once by the only static initialiser.
extern const uint32_t g_DebugLevel;

// Formats the message and writes it to the debugger output channel when the
// mask shares a bit with g_DebugLevel. Called through DebugTrace.
void DebugTraceFormat(uint32_t categoryMask, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// DebugTrace(categoryMask, format, ...): the kit's log call. The category is
// tested here, at the caller, before anything else: with the category off a
// call costs one load, one AND and a branch, its arguments are not even
// evaluated, and no call is made. It is a macro because no function can
// skip the evaluation of its arguments, and so that every format string
// still reaches DebugTraceFormat as a literal, where the compiler checks it
// against its arguments. The mask is evaluated twice: pass a constant or a
// plain variable.
#define DebugTrace(categoryMask, ...)                                                                              \
    ((((categoryMask) & g_DebugLevel) != 0) ? DebugTraceFormat((categoryMask), __VA_ARGS__) : static_cast<void>(0))

// Reads "DebugLevelMeridianSdk" and announces the kit when it is non-zero.
uint32_t DebugLevelRead();
void BannerPrint();

// printf-style output to standard output, for the test client.
int ConsolePrint(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Microseconds since system start: from the performance counter on Windows
// (microsecond steps), the millisecond tick on the simulated machine.
uint64_t TimeMicrosecondsGet();
void SleepMilliseconds(uint32_t milliseconds);

namespace KXUtil {
// DebugTrace's filter and formatting against an explicit mask (DebugTrace
// passes g_DebugLevel).
void DebugTraceWithLevel(uint32_t debugLevel, uint32_t categoryMask, const char* format, va_list arguments);

// Narrow text to wide without a locale: UTF-8 sequences are decoded, every
// other byte keeps its value. Cut to cchOut - 1 characters and terminated.
void NarrowToWide(const char* szText, wchar_t* wszOut, size_t cchOut);
} // namespace KXUtil
