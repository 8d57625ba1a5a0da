/*
 * Checks three pure helpers used with LED and motor values: percent to level, bit reversal of a
 * byte, and splitting a colour into on/off components. None needs a device, so these are plain
 * tests without a fixture.
 */
#include <gtest/gtest.h>

#include "leds/KXControlItems.h"

namespace {

TEST(KXControlItemsTest, PercentToLevelClampsAndTruncates)
{
    // The level is percent times max divided by 100, rounded down: 99 of 63 is 62.37, so 62.
    // Percentages are clamped to 0 to 100 first. The result is then cut to eight bits, so a max of
    // 1000 gives 232.
    const struct {
        int32_t percent;
        int32_t max;
        int level;
    } cases[] = {
        {100, 31, 31}, {50, 63, 31}, {-5, 31, 0}, {250, 31, 31}, {50, 255, 127},
        {30, 31, 9},   {1, 255, 2},  {99, 63, 62}, {0, 255, 0},   {100, 1000, 1000 & 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << " of " << c.max);
        EXPECT_EQ(KXUtil::PercentToLevel(c.percent, c.max), c.level);
    }
}

TEST(KXControlItemsTest, Reverse8)
{
    // 0xA6 is 1010 0110; read backwards it is 0110 0101, or 0x65.
    const struct {
        uint8_t value;
        uint8_t reversed;
    } cases[] = {{0x01, 0x80}, {0x0F, 0xF0}, {0x10, 0x08}, {0x00, 0x00}, {0xFF, 0xFF}, {0xA6, 0x65}};
    for (const auto& c : cases)
        EXPECT_EQ(KXUtil::Reverse8(c.value), c.reversed) << static_cast<int>(c.value);
}

TEST(KXControlItemsTest, ColourTable)
{
    // Only exact full-level colours match. 0x7F0000 gives no red at all, and -1 gives black
    // although its low 24 bits equal white.
    const struct {
        int32_t color;
        int red, green, blue;
    } cases[] = {
        {0xFF0000, 1, 0, 0}, {0x00FF00, 0, 1, 0}, {0x0000FF, 0, 0, 1}, {0xFFFF00, 1, 1, 0}, {0x00FFFF, 0, 1, 1},
        {0xFF00FF, 1, 0, 1}, {0xFFFFFF, 1, 1, 1}, {0, 0, 0, 0},        {0x7F0000, 0, 0, 0}, {-1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        const KX_LED_COLOR_COMPONENTS got = KXUtil::ColorComponentsGet(c.color);
        EXPECT_EQ(got.Red, c.red);
        EXPECT_EQ(got.Green, c.green);
        EXPECT_EQ(got.Blue, c.blue);
    }
}

} // namespace
