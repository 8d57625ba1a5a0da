/*
 * Drives the trace functions and compares what arrives in the simulated debug output. A message
 * passes a mask test, is formatted into a bounded text, widened from UTF-8 and written as it is.
 * The later tests cover where the level comes from: the process level is set by the environment,
 * while DebugLevelRead looks in the simulated registry and announces a non-zero level with a
 * banner. The last one checks the microsecond clock against a manual tick.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/KXDebugTrace.h"
#include "support/KXTestRig.h"

namespace {

// DebugTraceWithLevel takes a va_list, so this turns a variable argument list into one and lets
// the tests choose the level per call, independent of the process level.
void TraceAt(uint32_t level, uint32_t mask, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KXUtil::DebugTraceWithLevel(level, mask, format, arguments);
    va_end(arguments);
}

class DebugTraceTest : public KXTest::KXSimTest {};

TEST_F(DebugTraceTest, WritesOnlyWhenTheMaskSharesABitWithTheLevel)
{
    struct Case {
        uint32_t level;
        uint32_t mask;
        bool written;
    };
    // One common bit is enough: 0x2 and 0x20002 share 0x2, while 0x2 and 0x20000 share none. Level
    // 0 silences even a full mask.
    const Case cases[] = {
        {0x2, 0x20002, true},  {0x2, 0x20000, false}, {0x0, 0xFFFFFFFF, false},
        {0x8, 0x1, false},     {0x40000, 0x40001, true}, {0xFFFFFFFF, 0x40, true},
    };
    for (const Case& c : cases) {
        KXSim::DebugOutputClear();
        TraceAt(c.level, c.mask, "value %d\n", 7);
        EXPECT_EQ(KXTest::DebugText(), c.written ? "value 7\n" : "") << "level " << c.level << " mask " << c.mask;
    }
}

TEST_F(DebugTraceTest, AddsNothingSoMessagesWithoutLineEndRunOn)
{
    TraceAt(0x2, 0x2, "KVDeviceBaseWin::Close");
    TraceAt(0x2, 0x2, "next %s\n", "message");
    EXPECT_EQ(KXTest::DebugText(), "KVDeviceBaseWin::Closenext message\n");
}

TEST_F(DebugTraceTest, CutsAMessageAfter1023Characters)
{
    const std::string longText(1500, 'x');
    // The last 477 characters are dropped without a mark, and a line end there would be lost too.
    TraceAt(0x1, 0x1, "%s", longText.c_str());
    EXPECT_EQ(KXTest::DebugText(), std::string(1023, 'x'));
}

TEST_F(DebugTraceTest, MessagesWithBytesAbove0x7FAreWrittenWhateverTheLocale)
{
    // The format holds a lone 0xB0, the argument valid UTF-8; both must survive in one message.
    // The literal is split because C would otherwise be read as another hex digit of the escape.
    TraceAt(0x1, 0x1, "rim \"%s\" \xB0" "C\n", "Caf\xC3\xA9");
    EXPECT_EQ(KXSim::DebugOutput(), L"rim \"Caf\u00E9\" \u00B0C\n");
}

TEST_F(DebugTraceTest, NarrowToWideDecodesUtf8AndKeepsEveryOtherByte)
{
    // U+1F600 needs two units where wchar_t has 16 bits: 0x1F600 - 0x10000 = 0xF600, whose upper
    // and lower ten bits give 0xD83D and 0xDE00.
    const std::wstring astral = sizeof(wchar_t) == 2 ? std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}
                                                     : std::wstring(1, wchar_t(0x1F600));
    struct Case {
        const char* text;
        std::wstring wide;
    };
    const Case cases[] = {
        {"plain", L"plain"},
        {"\xC3\xA9\xE2\x82\xAC", L"\u00E9\u20AC"},                      // two- and three-byte sequences
        {"\xF0\x9F\x98\x80", astral},                                   // four bytes: a pair where wchar_t is 16-bit
        {"\x80\xFF", std::wstring{wchar_t(0x80), wchar_t(0xFF)}},          // stray bytes stand for themselves
        {"x\xC3", std::wstring{L'x', wchar_t(0xC3)}},                      // a sequence cut by the end
        {"\xC0\xAF", std::wstring{wchar_t(0xC0), wchar_t(0xAF)}},          // overlong form
        {"\xED\xA0\x80", std::wstring{wchar_t(0xED), wchar_t(0xA0), wchar_t(0x80)}}, // encoded surrogate
    };
    for (const Case& c : cases) {
        wchar_t out[16];
        KXUtil::NarrowToWide(c.text, out, 16);
        EXPECT_EQ(std::wstring(out), c.wide) << c.text;
    }
    wchar_t small[4];
    // The size counts the terminator, so four elements hold three characters.
    KXUtil::NarrowToWide("abcdef", small, 4);
    EXPECT_EQ(std::wstring(small), L"abc");
    // With 16-bit units this needs 2 + 2 + 1 = 5 elements and the pair goes; with 32-bit ones 2 +
    // 1 + 1 = 4 just fits.
    KXUtil::NarrowToWide("ab\xF0\x9F\x98\x80", small, 4); // a pair that no longer fits is left out whole
    EXPECT_EQ(std::wstring(small), sizeof(wchar_t) == 2 ? std::wstring(L"ab") : L"ab" + astral);
}

TEST_F(DebugTraceTest, ProcessLevelComesFromTheEnvironmentOfTheTests)
{
    // ctest starts every test with KX_SIM_DEBUG_LEVEL=0xFFFFFFFF.
    EXPECT_EQ(g_DebugLevel, 0xFFFFFFFFu);
    DebugTrace(TRACE_HUD, "hud %u\n", 5u);
    EXPECT_EQ(KXTest::DebugText(), "hud 5\n");
}

// The category is tested before the arguments are evaluated: a call whose
// category is off costs its callers nothing, however dear its arguments.
TEST_F(DebugTraceTest, ACallWhoseCategoryIsOffEvaluatesNoArgument)
{
    int evaluated = 0;
    const auto argument = [&] { return ++evaluated; };
    DebugTrace(0, "skipped %d\n", argument()); // a mask of no category shares no bit with the level
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(KXTest::DebugText(), "");
    DebugTrace(TRACE_FFB, "written %d\n", argument());
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(KXTest::DebugText(), "written 1\n");
}

const wchar_t kKitKey[] = L"SOFTWARE\\Korvane Vessa AG";

TEST_F(DebugTraceTest, LevelReadWithoutValueIsZeroAndSilent)
{
    EXPECT_EQ(DebugLevelRead(), 0u);
    KXSim::RegSetDword(KXSim::HKLM, kKitKey, L"Other", 5);
    EXPECT_EQ(DebugLevelRead(), 0u);
    KXSim::RegSetDword(KXSim::HKLM, kKitKey, L"DebugLevelMeridianSdk", 0);
    EXPECT_EQ(DebugLevelRead(), 0u);
    EXPECT_EQ(KXTest::DebugText(), "");
}

TEST_F(DebugTraceTest, NonZeroLevelWritesTheFourLineBanner)
{
    // Key and value names are in lower case here on purpose: registry names are found whatever
    // their case.
    KXSim::RegSetDword(KXSim::HKLM, L"software\\korvane vessa ag", L"debuglevelmeridiansdk", 0x8);
    EXPECT_EQ(DebugLevelRead(), 0x8u);
    const std::string rule = "\\+-{56}~\\n";
    const std::regex banner(rule + "\\| KORVANE SDK-FFB Base\\n"
                                   "\\| Version: 3\\.3  Built: [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\\n" +
                            rule);
    EXPECT_TRUE(std::regex_match(KXTest::DebugText(), banner)) << KXTest::DebugText();
}

TEST_F(DebugTraceTest, LevelIsTakenFromAFourByteValueOfAnyType)
{
    // The bytes are little-endian: 02 00 02 00 reads as 0x00020002. The type number 3 doesn't
    // matter, only the length.
    KXSim::RegSetValue(KXSim::HKLM, kKitKey, L"DebugLevelMeridianSdk", 3, {0x02, 0x00, 0x02, 0x00});
    EXPECT_EQ(DebugLevelRead(), 0x20002u);
    // Eight bytes are refused as a whole; taking just the first four would have given 1.
    KXSim::RegSetValue(KXSim::HKLM, kKitKey, L"DebugLevelMeridianSdk", 11, {1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(DebugLevelRead(), 0u);
}

TEST_F(DebugTraceTest, TimeIsTheTickInMicroseconds)
{
    // The manual clock stands still between calls, so exact values can be compared: 1234 ms x
    // 1000, then 1250 ms x 1000.
    KXSim::ClockSetManual(1234);
    EXPECT_EQ(TimeMicrosecondsGet(), 1234000u);
    KXSim::ClockAdvance(16);
    EXPECT_EQ(TimeMicrosecondsGet(), 1250000u);
}

} // namespace
