// The force-feedback reports byte for byte and the scalings to report units.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ffb/KXEffectHidReports.h"
#include "support/KXTestRig.h"

namespace {

using namespace KXUtil::Effect;

// All 64 bytes: byte 0 and bytes 8 to 63 are 0.
std::vector<uint8_t> Expected(std::initializer_list<int> bytes1To7)
{
    std::vector<uint8_t> bytes(64, 0);
    // Starting at 1 leaves byte 0 at zero, and a list shorter than seven leaves the rest at zero
    // too.
    size_t i = 1;
    for (int b : bytes1To7)
        bytes[i++] = static_cast<uint8_t>(b);
    return bytes;
}

// Copies the raw memory of the command. Comparing vectors also compares their lengths, so the
// tests fail if the structure is not exactly 64 bytes.
std::vector<uint8_t> Bytes(const _KX_HID_COMMAND& command)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&command);
    return std::vector<uint8_t>(p, p + sizeof(command));
}

// A buffer full of garbage, so that every byte the builder leaves is seen.
_KX_HID_COMMAND Dirty()
{
    _KX_HID_COMMAND command;
    std::memset(&command, 0xA5, sizeof(command));
    return command;
}

class FfbHidReportTest : public KXTest::KXSimTest {};

TEST_F(FfbHidReportTest, ForceToReportWord)
{
    // The values fit 32767.5 + v * 3.27675, cut towards the middle: 100 gives 33095.175 and so
    // 33095, while -100 gives 32439.825 and so 32440. Input beyond +-10000 is limited, including
    // both ends of int32_t.
    const struct {
        int32_t v;
        uint16_t expected;
    } cases[] = {{0, 0x8000},     {1, 32770},    {-1, 32765},    {100, 33095},  {-100, 32440},
                 {5000, 0xBFFF},  {-5000, 0x4000}, {9999, 65531}, {10000, 65535}, {-10000, 0},
                 {10001, 0xFFFF}, {-10001, 0},   {INT32_MIN, 0}, {INT32_MAX, 0xFFFF},
                 // single precision: in double these would be one lower (higher when negative)
                 {757, 35248},    {-757, 30287}, {2271, 40209}};
    for (const auto& c : cases)
        EXPECT_EQ(ForceToReportWord(c.v), c.expected) << c.v;
}

TEST_F(FfbHidReportTest, PositionCoefficientAndSaturationScalings)
{
    // Positions fit (v + 10000) * 256 / 20000, cut to a whole number and limited to 255: -500
    // gives 121.6, so 0x79, and 10000 would give 256, so 255.
    const struct {
        int32_t v;
        uint8_t expected;
    } positions[] = {{-10000, 0}, {-5000, 64}, {-500, 0x79}, {0, 128}, {500, 0x86}, {5000, 192},
                     {9999, 255}, {10000, 255}, {-10500, 0}, {INT32_MAX, 255}, {INT32_MIN, 0}};
    for (const auto& c : positions)
        EXPECT_EQ(PositionToReportByte(c.v), c.expected) << "position " << c.v;

    // Beyond +-10000 a coefficient counts as +-10000, so its nibble never spills.
    const struct {
        // The sign is dropped and |c| * 15 / 10000 is rounded to nearest: 333 gives 0.4995, so 0,
        // and 334 gives 0.501, so 1. INT32_MIN matters because its magnitude does not fit an
        // int32_t.
        int32_t c;
        uint8_t expected;
    } coefficients[] = {{0, 0},    {333, 0},   {334, 1},     {3333, 5},  {5000, 8},      {-5000, 8},
                        {6667, 10}, {10000, 15}, {-10000, 15}, {25000, 15}, {INT32_MIN, 15}};
    for (const auto& c : coefficients)
        EXPECT_EQ(CoefficientToNibble(c.c), c.expected) << "coefficient " << c.c;

    // A saturation of 0 stands for the full 0xFF, not for no force. Other values are s * 255 /
    // 10000 rounded, so 1 still ends up as 0 and 20 becomes 1.
    const struct {
        uint32_t s;
        uint8_t expected;
    } saturations[] = {{0, 0xFF}, {1, 0}, {20, 1}, {5000, 128}, {10000, 255}};
    for (const auto& c : saturations)
        EXPECT_EQ(SaturationToReportByte(c.s), c.expected) << "saturation " << c.s;

    // A negative first coefficient sets bit 4 and a negative second one sets bit 0. Zero counts as
    // positive.
    EXPECT_EQ(CoefficientSignsByte(0, 0), 0x00);
    EXPECT_EQ(CoefficientSignsByte(5, -5), 0x01);
    EXPECT_EQ(CoefficientSignsByte(-5, 5), 0x10);
    EXPECT_EQ(CoefficientSignsByte(-5, -5), 0x11);
}

TEST_F(FfbHidReportTest, ConstantForceReports)
{
    _KX_HID_COMMAND command = Dirty();
    ASSERT_TRUE(GetFFBHidReportConstant(&command, 1, 0, 0));
    EXPECT_EQ(Bytes(command), Expected({0x01, 0x08, 0x00, 0x80, 0x00, 0x00, 0x01}));
    ASSERT_TRUE(GetFFBHidReportConstant(&command, 1, 0, 5000));
    // The force word goes low byte first: 5000 is 0xBFFF, sent as FF BF.
    EXPECT_EQ(Bytes(command), Expected({0x01, 0x08, 0xFF, 0xBF, 0x00, 0x00, 0x01}));
    ASSERT_TRUE(GetFFBHidReportConstant(&command, 1, 0, 12000));
    EXPECT_EQ(Bytes(command), Expected({0x01, 0x08, 0xFF, 0xFF, 0x00, 0x00, 0x01}));
    // The buffer still holds the previous start report, so the zeros show that a stop clears the
    // force bytes itself.
    ASSERT_TRUE(GetFFBHidReportConstant(&command, 0, 0, 5000));
    EXPECT_EQ(Bytes(command), Expected({0x03, 0x08, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(GetFFBHidReportConstant(&command, 2, 5, 5000)); // any value but 1 stops
    // The first byte carries the third argument in its high nibble and the action in its low one,
    // 1 for start and 3 for stop. Argument 5 with a stop gives 0x53.
    EXPECT_EQ(Bytes(command), Expected({0x53, 0x08, 0, 0, 0, 0, 0}));
}

TEST_F(FfbHidReportTest, SpringReports)
{
    _KX_HID_COMMAND command = Dirty();
    ASSERT_TRUE(GetFFBHidReportSpring(&command, 1, 2, -500, 500, 10000, -5000, 10000));
    // Both coefficients share one byte, the first in the high nibble: 10000 gives F and -5000
    // gives 8, so 0xF8. The byte after it holds the signs, here 0x01 for the negative second one.
    EXPECT_EQ(Bytes(command), Expected({0x21, 0x0B, 0x79, 0x86, 0xF8, 0x01, 0xFF}));
    ASSERT_TRUE(GetFFBHidReportSpring(&command, 1, 3, -10500, 20000, -3333, 0, 5000));
    EXPECT_EQ(Bytes(command), Expected({0x31, 0x0B, 0x00, 0xFF, 0x50, 0x10, 0x80}));
    // An effect gain above 1 gives coefficients beyond full scale.
    ASSERT_TRUE(GetFFBHidReportSpring(&command, 1, 1, 0, 0, 25000, 25000, 0));
    EXPECT_EQ(Bytes(command), Expected({0x11, 0x0B, 0x80, 0x80, 0xFF, 0x00, 0xFF}));
    // 15 is the largest number the high nibble can hold. The values passed along with a spring
    // stop are dropped.
    ASSERT_TRUE(GetFFBHidReportSpring(&command, 0, 15, -500, 500, 10000, -5000, 10000));
    EXPECT_EQ(Bytes(command), Expected({0xF3, 0x0B, 0, 0, 0, 0, 0}));
}

TEST_F(FfbHidReportTest, DamperReports)
{
    _KX_HID_COMMAND command = Dirty();
    ASSERT_TRUE(GetFFBHidReportDamper(&command, 1, 1, 5000, -10000, 0));
    // The damper sends the second coefficient first, each with a sign byte of its own: -10000
    // gives 0F 01, then 5000 gives 08 00.
    EXPECT_EQ(Bytes(command), Expected({0x11, 0x0C, 0x0F, 0x01, 0x08, 0x00, 0xFF}));
    ASSERT_TRUE(GetFFBHidReportDamper(&command, 0, 1, 0, 0, 0));
    // The last byte is 0xFF even in this stop, because a saturation of 0 is scaled to full.
    EXPECT_EQ(Bytes(command), Expected({0x13, 0x0C, 0, 0, 0, 0, 0xFF}));
    ASSERT_TRUE(GetFFBHidReportDamper(&command, 0, 4, -6667, 3333, 10000)); // a stop carries the values too
    EXPECT_EQ(Bytes(command), Expected({0x43, 0x0C, 0x05, 0x00, 0x0A, 0x01, 0xFF}));
}

TEST_F(FfbHidReportTest, BuildersRefuseANullBuffer)
{
    EXPECT_FALSE(GetFFBHidReportConstant(nullptr, 1, 0, 0));
    EXPECT_FALSE(GetFFBHidReportSpring(nullptr, 1, 1, 0, 0, 0, 0, 0));
    EXPECT_FALSE(GetFFBHidReportDamper(nullptr, 1, 1, 0, 0, 0));
    // Each builder logs under its own name, so a count of one also shows that none of them reports
    // for another.
    EXPECT_EQ(KXTest::DebugCount("KXUtil::Effect::GetFFBHidReportConstant failed! NULL == pCommandOut\n"), 1u);
    EXPECT_EQ(KXTest::DebugCount("KXUtil::Effect::GetFFBHidReportSpring failed! NULL == pCommandOut\n"), 1u);
    EXPECT_EQ(KXTest::DebugCount("KXUtil::Effect::GetFFBHidReportDamper failed! NULL == pCommandOut\n"), 1u);
}

} // namespace
