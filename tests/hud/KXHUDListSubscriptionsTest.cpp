/*
 * Checks how a HUD subscription list is built from 64-byte request reports and read back. Each
 * test packs handle, parameter id and format into five-byte entries, feeds them to RequestParse,
 * then inspects the list through its count, its record array and the lookup by display and
 * parameter. Some tests also count debug lines, which ties them to the exact log text. The list
 * persists between parses within a test, so later reports act on what earlier ones left.
 */
#include <cstring>
#include <random>

#include "hud/KXHUDListSubscriptions.h"
#include "hud/KXHudTestRig.h"

namespace {

using KXTest::HudRequest;
using KXTest::HudSub;

class HudListTest : public KXTest::KXSimTest {
protected:
    // The temporary report lives until the full expression ends, so its pointer is valid for the
    // whole RequestParse call.
    bool Parse(const std::vector<HudSub>& subs) { return m_list.RequestParse(HudRequest(subs).data()); }

    // SubribeParametersGet receives no buffer size, so count must cover all it writes. Zeroing
    // first makes unfilled slots read as paramId 0, which no accepted subscription has.
    std::vector<HUD_SUBSCRIBEDPARAMETER> Records(size_t count = KX_HUD_SUBSCRIBED_PARAMS_MAX)
    {
        std::vector<HUD_SUBSCRIBEDPARAMETER> records(count);
        std::memset(records.data(), 0, count * sizeof(HUD_SUBSCRIBEDPARAMETER));
        m_list.SubribeParametersGet(records.data());
        return records;
    }

    // GoogleTest constructs a new fixture for each test, so every test starts with an empty list.
    KXHUDListSubscriptions m_list;
};

TEST_F(HudListTest, AnEmptyFirstEntryChangesNothing)
{
    EXPECT_FALSE(Parse({}));
    // A zero handle in the first slot ends parsing: the valid second entry is not applied either.
    EXPECT_FALSE(Parse({{0x0000, 7, 0x21}, {0x0001, 8, 0x21}}));
    EXPECT_EQ(m_list.SubscriptionCountGet(), 0u);
    EXPECT_FALSE(m_list.RequestParse(nullptr));
    EXPECT_EQ(KXTest::DebugCount("KXHUDListSubscriptions::RequestParse NULL == Buffer failed!\n"), 1u);
}

TEST_F(HudListTest, TwelveEntriesAreAppliedAndByteSixtyThreeIsNeverRead)
{
    std::vector<HudSub> subs;
    for (uint16_t i = 0; i < 12; ++i)
        subs.push_back({static_cast<uint16_t>(0x0100 * (i + 1) + 1), static_cast<uint16_t>(100 + i), 0x21});
    KXTest::Report report = HudRequest(subs);
    // Twelve entries fill bytes 3 to 62 (3 + 12 * 5 = 63), so byte 63 belongs to none of them.
    report[63] = 0x7F;
    ASSERT_TRUE(m_list.RequestParse(report.data()));
    ASSERT_EQ(m_list.SubscriptionCountGet(), 12u);
    const auto records = Records();
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(records[i].paramId, 100 + i);
    EXPECT_EQ(KXTest::DebugCount("KXHUDListSubscriptions::RequestParse insert DisplayDeviceId:1, AboHandle:3073, "
                                 "paramId:111\n"),
              1u);
}

TEST_F(HudListTest, InsertKeepsTheFirstEntryOfAHandleAndRemoveTakesItAway)
{
    ASSERT_TRUE(Parse({{0x8101, 7, 0x21}}));
    // A repeated handle still returns true and logs an insert, yet the stored entry keeps id 7 and
    // format 0x21.
    EXPECT_TRUE(Parse({{0x8101, 9, 0x4A}}));
    EXPECT_EQ(KXTest::DebugCount("KXHUDListSubscriptions::RequestParse insert DisplayDeviceId:1, AboHandle:33025, "
                                 "paramId:9\n"),
              1u);
    ASSERT_EQ(m_list.SubscriptionCountGet(), 1u);
    HUD_SUBSCRIPTIONREQUEST request = {};
    ASSERT_TRUE(m_list.ParameterHandleGet(1, 7, &request));
    EXPECT_EQ(request.format, 0x21);
    EXPECT_FALSE(m_list.ParameterHandleGet(1, 9, &request));

    // Id 0xFFFF requests removal, and the parse returns true even when the handle is not in the
    // list.
    EXPECT_TRUE(Parse({{0x0202, 0xFFFF, 0}}));
    EXPECT_EQ(m_list.SubscriptionCountGet(), 1u) << "removing an absent handle changes nothing";
    EXPECT_TRUE(Parse({{0x8101, 0xFFFF, 0}}));
    EXPECT_EQ(m_list.SubscriptionCountGet(), 0u);
    EXPECT_EQ(KXTest::DebugCount("KXHUDListSubscriptions::RequestParse remove DisplayDeviceId:1, AboHandle:33025, "
                                 "paramId:65535\n"),
              1u);
}

TEST_F(HudListTest, ParameterIdsOutsideOneTo1007AreSkipped)
{
    // The result is false when no entry is usable; one accepted entry makes it true. 0xFFFE is
    // merely out of range, not a removal.
    EXPECT_FALSE(Parse({{0x0101, 0, 0x21}, {0x0201, 1008, 0x21}, {0x0301, 0xFFFE, 0x21}}));
    EXPECT_EQ(m_list.SubscriptionCountGet(), 0u);
    EXPECT_TRUE(Parse({{0x0101, 0, 0x21}, {0x0201, 1, 0x21}, {0x0301, 1007, 0x21}}));
    EXPECT_EQ(m_list.SubscriptionCountGet(), 2u);
}

TEST_F(HudListTest, ParameterHandleGetMatchesDisplayAndParameterInListOrder)
{
    // 0x0101 and 0x8201 share low byte 1, hence display 1, so the earlier one must win the lookup.
    ASSERT_TRUE(Parse({{0x0101, 7, 0x11}, {0x8201, 7, 0x22}, {0x0102, 7, 0x33}}));
    HUD_SUBSCRIPTIONREQUEST request = {};
    ASSERT_TRUE(m_list.ParameterHandleGet(1, 7, &request));
    EXPECT_EQ(request.AboHandle, 0x0101);
    EXPECT_EQ(request.format, 0x11);
    ASSERT_TRUE(m_list.ParameterHandleGet(2, 7, &request));
    EXPECT_EQ(request.AboHandle, 0x0102);
    EXPECT_FALSE(m_list.ParameterHandleGet(3, 7, &request));
    EXPECT_FALSE(m_list.ParameterHandleGet(1, 7, nullptr));
    EXPECT_EQ(KXTest::DebugCount("KXHUDListSubscriptions::ParameterHandleGet NULL == pOutRequest failed!\n"), 1u);
}

TEST_F(HudListTest, RecordsMirrorTheFirstSixteenSubscriptions)
{
    std::vector<HudSub> first;
    std::vector<HudSub> second;
    for (uint16_t i = 0; i < 20; ++i) {
        // For i = 5 the handle is 0x8000 | 0x0500 | 3 = 0x8503, giving display 3 with the unit
        // requested. The low byte is at least 1, so no handle is zero.
        const uint16_t unitBit = (i % 2) ? 0x8000 : 0;
        const HudSub sub = {static_cast<uint16_t>(unitBit | (i << 8) | (i % 3 + 1)), static_cast<uint16_t>(200 + i),
                            0x21};
        (i < 12 ? first : second).push_back(sub);
    }
    ASSERT_TRUE(Parse(first));
    ASSERT_TRUE(Parse(second));
    KXSim::DebugOutputClear();

    std::vector<HUD_SUBSCRIBEDPARAMETER> records(20);
    // The non-zero fill exposes any byte the call leaves unwritten.
    std::memset(records.data(), 0xAB, records.size() * sizeof(HUD_SUBSCRIBEDPARAMETER));
    m_list.SubribeParametersGet(records.data());
    // The logged size is the full subscription count, although just 16 records are written.
    EXPECT_EQ(KXTest::DebugCount("KXHUDListSubscriptions::SubribeParametersGet size:20\n"), 1u);
    for (uint32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].paramId, 200 + i);
        EXPECT_EQ(records[i].unitIndex, 0);
        EXPECT_EQ(static_cast<uint16_t>(records[i].unitValue), 0xABAB) << "bytes 8-9 are left as they were";
        EXPECT_EQ(records[i].bUnitRequested, i % 2);
        EXPECT_EQ(records[i].DisplayDeviceId, i % 3 + 1);
    }
    for (uint32_t i = 16; i < 20; ++i)
        EXPECT_EQ(records[i].paramId, 0xABABABABu);
}

// The device's reports are outside input: any bytes keep the list within
// its handles, one entry per handle.
TEST_F(HudListTest, RandomReportsKeepOneEntryPerHandle)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    KXTest::Report report(64);
    for (int round = 0; round < 3000; ++round) {
        for (uint8_t& b : report)
            b = static_cast<uint8_t>(random());
        // Small handles and ids, so that inserts and removals meet.
        for (size_t offset = 3; offset < 59; offset += 5) {
            // Keeps bits 7 and 0 of the handle's high byte, leaving 4 * 256 = 1024 possible
            // handles, the bound checked below.
            report[offset + 1] &= 0x81;
            report[offset + 3] = (random() % 4 == 0) ? 0xFF : 0x00;
            // Completes 0xFFFF, a removal; otherwise the id stays within 0 to 255.
            if (report[offset + 3] == 0xFF)
                report[offset + 2] = 0xFF;
        }
        m_list.RequestParse(report.data());
    }
    std::vector<HUD_SUBSCRIBEDPARAMETER> records(KX_HUD_SUBSCRIBED_PARAMS_MAX);
    m_list.SubribeParametersGet(records.data());
    const uint32_t count = m_list.SubscriptionCountGet();
    EXPECT_LE(count, 2u * 2u * 256u);
    // Stops at the smaller of count and array size, since zeroed slots would fail the id check.
    for (uint32_t i = 0; i < std::min<uint32_t>(count, KX_HUD_SUBSCRIBED_PARAMS_MAX); ++i) {
        EXPECT_GE(records[i].paramId, 1u);
        EXPECT_LE(records[i].paramId, 1007u);
        HUD_SUBSCRIPTIONREQUEST request = {};
        EXPECT_TRUE(m_list.ParameterHandleGet(records[i].DisplayDeviceId, records[i].paramId, &request));
    }
}

} // namespace
