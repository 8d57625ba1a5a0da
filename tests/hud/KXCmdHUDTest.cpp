/*
 * Tests the HUD object from both ends: subscription requests go in as 64-byte reports, and the
 * reports it queues for the extended collection are compared byte for byte. The fixture creates
 * the object on the wheel's base and calls it on the test thread, draining the queue between steps
 * so that each comparison covers only what the last calls sent. The last test repeats the path
 * through a device and its input thread. What the page-changed callback sees reaches the tests
 * through file-level variables, which are reset before each test.
 */
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <thread>

#include "IKXCmdWheelTelemetry.h"
#include "KXStatus.h"
#include "device/KXCommandFactory.h"
#include "hud/KXCmdHUD.h"
#include "hud/KXHudTestRig.h"

namespace {

using KXTest::HudItem;
using KXTest::HudRequest;
using KXTest::HudSub;
using KXTest::ItemsOf;
using KXTest::Report;
using KXTest::TextItem;

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kText = 0x01;     // decimal text
constexpr uint8_t kFloat4 = 0x4A;   // 4 float bytes (7-byte items)

// The callback takes no arguments, so what it observes is kept at file level. The record vector
// has no lock of its own; it is filled only while g_pHudSeen is set.
std::atomic<int> g_pageChangedCount{0};
std::atomic<std::thread::id> g_pageChangedThread{};
std::atomic<KXCmdHUD*> g_pHudSeen{nullptr};
std::vector<HUD_SUBSCRIBEDPARAMETER> g_recordsSeen;

// Reads the subscriptions from inside the callback, which shows which state the HUD has reached at
// the moment it calls the application.
void OnPageChanged()
{
    g_pageChangedThread.store(std::this_thread::get_id());
    if (KXCmdHUD* pHud = g_pHudSeen.load()) {
        g_recordsSeen.assign(KX_HUD_SUBSCRIBED_PARAMS_MAX, HUD_SUBSCRIBEDPARAMETER{});
        pHud->SubscribedParamsGet(g_recordsSeen.data(), KX_HUD_SUBSCRIBED_PARAMS_MAX);
    }
    // Raised last, so a test that waits for the count finds the thread id and the records already
    // stored.
    ++g_pageChangedCount;
}

// Gives the float's bits lowest byte first, whatever the host's byte order: 1.0f is 0x3F800000 and
// becomes 00 00 80 3F.
Bytes FloatBytes(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
            static_cast<uint8_t>(bits >> 24)};
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A report of the mode carrying the items.
Report HudReport(uint8_t mode, const std::vector<HudItem>& items)
{
    Report report(64, 0);
    report[0] = 0xFF;
    report[1] = 0x05;
    report[2] = mode;
    // Items follow the three header bytes, each as handle (low byte first), payload length and
    // payload. With 4-byte payloads they start at bytes 3, 10 and 17. The caller must pass items
    // that fit in the 64 bytes, since nothing is cut here.
    size_t index = 3;
    for (const HudItem& item : items) {
        report[index] = static_cast<uint8_t>(item.handle & 0xFF);
        report[index + 1] = static_cast<uint8_t>(item.handle >> 8);
        report[index + 2] = static_cast<uint8_t>(item.payload.size());
        std::copy(item.payload.begin(), item.payload.end(), report.begin() + static_cast<std::ptrdiff_t>(index + 3));
        index += 3 + item.payload.size();
    }
    return report;
}

// Builds the short form, a mode with a single value byte, which the tests expect for mode 2
// (telemetry on or off) and mode 4.
Report ValueReport(uint8_t mode, uint8_t value)
{
    Report report(64, 0);
    report[0] = 0xFF;
    report[1] = 0x05;
    report[2] = mode;
    report[3] = value;
    return report;
}

// Holds one HUD made by the factory rather than asked from the device, so a test can hand it
// requests directly and see the result when the call returns. A test that destroys the object must
// replace m_pHud or set it to null.
class HudTest : public KXTest::KXWheelClientTest {
protected:
    void SetUp() override
    {
        KXWheelClientTest::SetUp();
        g_pageChangedCount = 0;
        g_pHudSeen = nullptr;
        g_recordsSeen.clear();
        Open();
        m_pHud = Create();
    }

    void TearDown() override
    {
        // Cleared before the object goes, so that a late callback cannot read a destroyed HUD. The
        // HUD is then destroyed before the base class tears down the wheel it holds a reference
        // on.
        g_pHudSeen = nullptr;
        if (m_pHud)
            m_pHud->Destroy();
        m_pHud = nullptr;
        KXWheelClientTest::TearDown();
    }

    KXCmdHUD* Create()
    {
        IKXHudRequestTarget* pTarget = nullptr;
        IKXCmdWheelTelemetry* pHud = KXCommandFactory::CreateHud(m_pBase, &pTarget);
        EXPECT_NE(pHud, nullptr);
        auto* pCmdHud = static_cast<KXCmdHUD*>(pHud);
        // The request interface must be the same object as the telemetry one: requests coming in
        // through the first change what the application reads through the second.
        EXPECT_EQ(pTarget, static_cast<IKXHudRequestTarget*>(pCmdHud));
        return pCmdHud;
    }

    // Reports the object queued so far.
    std::vector<Report> Sent() { return KXTest::ExtendedReportsFlushed(m_pDevice, m_wheel.extendedPath); }

    // Applies a request as the input thread would, and forgets what it sent.
    void Subscribe(const std::vector<HudSub>& subs)
    {
        // The temporary report lives until the call returns. A new subscription makes the HUD
        // queue default units and values, and the drain below keeps them out of the test's own
        // comparison.
        m_pHud->RequestArrived(HudRequest(subs).data());
        Sent();
    }

    KXCmdHUD* m_pHud = nullptr;
};

// Parameter 1 has an upper limit of 9999, so 12345 goes out as 9999. The third argument sends the
// value without a separate ParametersSend call.
TEST_F(HudTest, ParameterSetClampsTheValueAndSendsItAtOnce)
{
    Subscribe({{0x0001, 1, kFloat4}});
    ASSERT_TRUE(m_pHud->ParameterSet(1, 12345.0f, true));
    const std::vector<Report> expected = {HudReport(1, {{0x0001, FloatBytes(9999.0f)}})};
    EXPECT_EQ(Sent(), expected);
}

// The second send of 42 finds the value equal to the one last sent and queues nothing, which
// leaves one report for the two calls.
TEST_F(HudTest, OnlyChangedValuesAreSentAndNaNAlwaysCountsAsChanged)
{
    Subscribe({{0x0001, 100, kText}});
    ASSERT_TRUE(m_pHud->ParameterSet(100, 42, false));
    m_pHud->ParametersSend();
    ASSERT_TRUE(m_pHud->ParameterSet(100, 42, false));
    m_pHud->ParametersSend();
    EXPECT_EQ(Sent().size(), 1u);

    m_pHud->ParameterSet(100, 43, true);
    EXPECT_EQ(Sent(), std::vector<Report>{HudReport(1, {TextItem(0x0001, "43")})});

    // NaN compares unequal even to itself, so the send inside ParameterSet and the ParametersSend
    // after it each queue a report.
    m_pHud->ParameterSet(100, std::numeric_limits<float>::quiet_NaN(), true);
    m_pHud->ParametersSend();
    EXPECT_EQ(Sent().size(), 2u);
}

// Each item takes 7 bytes (2 handle, 1 length, 4 float). Eight of them fill bytes 3 to 58, and a
// ninth would need bytes 59 to 65 of a 64-byte report, so items nine to twelve move to a second
// one.
TEST_F(HudTest, AFullReportIsQueuedAndTheRecordRetriedInANewOne)
{
    std::vector<HudSub> subs;
    // The handle's low byte is the display, here 1, and the high byte tells its items apart. None
    // of the parameters 100 to 111 has a limit, so the values arrive unchanged.
    for (uint16_t i = 0; i < 12; ++i)
        subs.push_back({static_cast<uint16_t>((i << 8) | 1), static_cast<uint16_t>(100 + i), kFloat4});
    Subscribe(subs);
    for (int32_t i = 0; i < 12; ++i)
        m_pHud->ParameterSet(100 + i, static_cast<float>(i) + 0.5f, false);
    m_pHud->ParametersSend();

    std::vector<HudItem> first;
    std::vector<HudItem> second;
    for (uint16_t i = 0; i < 12; ++i)
        (i < 8 ? first : second).push_back({static_cast<uint16_t>((i << 8) | 1), FloatBytes(i + 0.5f)});
    const std::vector<Report> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], HudReport(1, first));
    EXPECT_EQ(sent[1], HudReport(1, second));
    EXPECT_NE(sent[0][58], 0) << "eight 7-byte items fill bytes 3 to 58";
    EXPECT_EQ(sent[0][59], 0);
}

// Four 14-byte items end at byte 58; the next item may end at byte 62 at most.
TEST_F(HudTest, AnItemNeverReachesTheLastByte)
{
    // Format 0x12 gives a 1-byte payload, so the fifth item takes bytes 59 to 62 and still fits.
    // Format 0x22 gives two bytes, the item would reach byte 63, and a second report is needed.
    const std::pair<uint8_t, size_t> cases[] = {{0x12, 1}, {0x22, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // A new object for each case, so the subscriptions and sent values of the previous case
        // play no part.
        m_pHud->Destroy();
        m_pHud = Create();
        Subscribe({{0x0001, 100, kText}, {0x0101, 101, kText}, {0x0201, 102, kText}, {0x0301, 103, kText},
                   {0x0401, 104, c.first}});
        // The four text values are unset (NaN, eleven characters each).
        m_pHud->ParameterSet(104, 7, true);
        const std::vector<Report> sent = Sent();
        ASSERT_EQ(sent.size(), c.second);
        EXPECT_EQ(ItemsOf(sent[0]).size(), c.second == 1 ? 5u : 4u);
        EXPECT_EQ(sent[0][63], 0);
        if (c.second == 1) {
            // The fifth item has its handle in bytes 59 and 60, its length in 61 and its one value
            // byte in 62.
            EXPECT_EQ(sent[0][62], 7) << "the fifth item ends at byte 62";
        }
    }
}

// A high nibble of F asks for 15 payload bytes, the longest there is, which makes an 18-byte item.
// Three end at byte 56; a fourth would end at byte 74 and goes into the next report.
TEST_F(HudTest, LongestItemsFitThreeToAReport)
{
    Subscribe({{0x0001, 100, 0xF8}, {0x0101, 101, 0xF3}, {0x0201, 102, 0xF8}, {0x0301, 103, 0xF3}});
    for (int32_t id = 100; id <= 103; ++id)
        m_pHud->ParameterSet(id, 1.0f, false);
    m_pHud->ParametersSend();
    const std::vector<Report> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    bool bWellFormed = false;
    EXPECT_EQ(ItemsOf(sent[0], &bWellFormed).size(), 3u);
    EXPECT_TRUE(bWellFormed);
    EXPECT_EQ(ItemsOf(sent[1]).size(), 1u);
    // The value fills the front of the payload and zeros the rest: four float bytes for format
    // 0xF8, a single integer byte for 0xF3.
    Bytes floatPayload = FloatBytes(1.0f);
    floatPayload.resize(15, 0);
    Bytes integerPayload(15, 0);
    integerPayload[0] = 1;
    EXPECT_EQ(ItemsOf(sent[0])[0], (HudItem{0x0001, floatPayload}));
    EXPECT_EQ(ItemsOf(sent[0])[1], (HudItem{0x0101, integerPayload}));
}

// The low nibble selects the kind of payload: 1 is decimal text, 2 and 3 an integer, 8 and A a
// float. The high nibble is the payload length for kinds 2, 3 and 8, while text takes the length
// it needs and kind A is four bytes whatever the nibble says.
TEST_F(HudTest, ValuePayloadFollowsTheFormatByte)
{
    struct PayloadCase {
        uint8_t format;
        float value;
        Bytes payload;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Bytes oneWide = FloatBytes(1.0f);
    oneWide.resize(6, 0);
    Bytes fifteen(15, 0);
    fifteen[0] = 5;
    // Text drops the fraction, so -56.9 becomes -56, and a NaN or a value outside the 32-bit range
    // becomes the smallest integer. A float of kind 8 with only two bytes of room gives zeros
    // instead of part of the float. For 300, which is 0x012C, format 0x22 yields 2C 00.
    const PayloadCase cases[] = {
        {0x01, 1234.7f, Text("1234")},
        {0x41, -56.9f, Text("-56")},
        {0x01, 0.0f, Text("0")},
        {0x01, nan, Text("-2147483648")},
        {0x01, 3e9f, Text("-2147483648")},
        {0x01, -3e9f, Text("-2147483648")},
        {0x48, 1.0f, FloatBytes(1.0f)},
        {0x28, 1.0f, Bytes{0x00, 0x00}},
        {0x68, 1.0f, oneWide},
        {0x08, 1.0f, Bytes{}},
        {0x0A, -2.0f, FloatBytes(-2.0f)},
        {0xFA, 0.5f, FloatBytes(0.5f)},
        {0x22, 300.0f, Bytes{0x2C, 0x00}},
        {0x12, -1.0f, Bytes{0xFF}},
        {0x02, 7.0f, Bytes{}},
        {0xF3, 5.9f, fifteen},
        {0x22, nan, Bytes{0x00, 0x00}},
    };
    for (const PayloadCase& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + " value " + std::to_string(c.value));
        // The buffer starts out unset, so only the returned number of bytes may be read; a length
        // of 0 stands for an empty payload.
        uint8_t payload[KXCmdHUD::kPayloadMax];
        const uint32_t length = KXCmdHUD::ValuePayloadBuild(c.format, c.value, payload);
        EXPECT_EQ(Bytes(payload, payload + length), c.payload);
    }
}

TEST_F(HudTest, UnitTextsByUnitIndex)
{
    // The position in the table is the unit index. Indices 17 to 19 print the unit value after a
    // slash, here 12; the others ignore it. Index 0 and the two past the last unit give an empty
    // text.
    const char* const texts[] = {"",  "kph", "mph", "m/s", "L",     "G", "kg",  "s",  "C",  "F",  "Bar", "kPa", "psi",
                                 "mm", "Km", "miles", "g", "/12", "/12", "/12", "RPM", "RPS", "%", "fps", "",  ""};
    for (int32_t index = 0; index < 26; ++index) {
        uint8_t text[KXCmdHUD::kPayloadMax];
        const uint32_t length = KXCmdHUD::UnitTextBuild(index, 12, text);
        EXPECT_EQ(std::string(text, text + length), texts[index]) << index;
    }
    uint8_t text[KXCmdHUD::kPayloadMax];
    EXPECT_EQ(KXCmdHUD::UnitTextBuild(-1, 12, text), 0u);
    // A negative unit value keeps its sign, which makes this text seven characters long.
    const uint32_t length = KXCmdHUD::UnitTextBuild(18, -32768, text);
    EXPECT_EQ(std::string(text, text + length), "/-32768");
}

// Compares the clamp with a table of limits for each id, and so also proves that an id missing
// from the table is left alone.
TEST_F(HudTest, HudValueClampLimitsExactlyTheListedIds)
{
    struct Limit {
        int32_t first;
        int32_t last;
        float low;
        float high;
    };
    // Infinity in the table means that this side has no limit. The ranges do not overlap, so the
    // order of the rows does not matter.
    const float none = std::numeric_limits<float>::infinity();
    const Limit limits[] = {
        {1, 1, -none, 9999},      {34, 34, -none, 9999},   {36, 36, -none, 9999},    {38, 41, -none, 9999},
        {66, 69, -none, 9999},    {2, 2, -none, 99999},    {37, 37, -none, 99999},   {4, 4, -none, 8},
        {5, 5, -none, 999.9f},    {7, 7, -none, 99},       {16, 17, -none, 99},      {27, 27, -none, 99},
        {32, 32, -none, 99},      {8, 8, -none, 1},        {15, 15, -none, 1},       {19, 19, -none, 1},
        {21, 21, -none, 1},       {23, 24, -none, 1},      {79, 84, -none, 1},       {522, 534, -none, 1},
        {18, 18, -none, 20},      {20, 20, -none, 20},     {22, 22, -none, 20},      {28, 31, -none, 100},
        {76, 76, -none, 100},     {521, 521, -none, 100},  {33, 33, -none, 999},     {35, 35, -none, 999},
        {42, 53, -none, 999},     {501, 506, -none, 999},  {535, 536, -none, 999},   {1003, 1003, -none, 999},
        {1005, 1005, -none, 999}, {1007, 1007, -none, 999}, {70, 72, -9.9f, 9.9f},   {77, 77, -100, none},
        {78, 78, -none, 99999.9f}, {507, 507, -none, 9},
    };
    // Runs one id past each end of the accepted range 0 to 1008.
    for (int32_t id = -1; id <= 1009; ++id) {
        SCOPED_TRACE(id);
        float low = -none;
        float high = none;
        for (const Limit& limit : limits) {
            if (id >= limit.first && id <= limit.last) {
                low = limit.low;
                high = limit.high;
            }
        }
        // The probes lie outside every finite limit in the table: for id 70, 1e9 becomes 9.9 and
        // -1e9 becomes -9.9, while for id 77 only the low side changes, to -100. The value 0.5
        // lies inside every range and must come back as it is, and NaN must stay NaN.
        EXPECT_EQ(KXCmdHUD::HudValueClamp(id, 1e9f), std::isinf(high) ? 1e9f : high);
        EXPECT_EQ(KXCmdHUD::HudValueClamp(id, -1e9f), std::isinf(low) ? -1e9f : low);
        EXPECT_EQ(KXCmdHUD::HudValueClamp(id, 0.5f), 0.5f);
        EXPECT_TRUE(std::isnan(KXCmdHUD::HudValueClamp(id, std::numeric_limits<float>::quiet_NaN())));
    }
}

// Bit 15 of a subscribed handle asks for the unit as well. The unit item carries the handle with
// the bit set, 0x8101, and the value item carries it with the bit clear, 0x0101, so the display
// can tell the two apart.
TEST_F(HudTest, ValueAndUnitItemsClearAndSetBitFifteenOfTheHandle)
{
    Subscribe({{0x8101, 100, kText}});
    ASSERT_TRUE(m_pHud->ParameterUnitSet(100, KX_HUD_UNIT_KPH, 0, true));
    // Setting the unit with the send flag queues only the unit report, although the value has not
    // been set yet; the value follows in a report of its own.
    ASSERT_TRUE(m_pHud->ParameterSet(100, 5, true));
    const std::vector<Report> expected = {HudReport(3, {TextItem(0x8101, "kph")}),
                                          HudReport(1, {TextItem(0x0101, "5")})};
    const std::vector<Report> sent = Sent();
    EXPECT_EQ(sent, expected);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][3], 0x01);
    EXPECT_EQ(sent[0][4], 0x81);
    EXPECT_EQ(sent[1][4], 0x01);
}

// Only the first handle has bit 15 set, so only its unit may appear in the report. The unit value
// 12 becomes the text /12.
TEST_F(HudTest, PerValueUnitCarriesTheUnitValue)
{
    Subscribe({{0x8001, 501, kText}, {0x0101, 502, kText}});
    ASSERT_TRUE(m_pHud->ParameterUnitSet(501, KX_HUD_UNIT_PER_VALUE_1, 12, true));
    EXPECT_EQ(Sent(), std::vector<Report>{HudReport(3, {TextItem(0x8001, "/12")})});
    HUD_SUBSCRIBEDPARAMETER records[2] = {};
    ASSERT_TRUE(m_pHud->SubscribedParamsGet(records, 2));
    EXPECT_EQ(records[0].unitIndex, KX_HUD_UNIT_PER_VALUE_1);
    EXPECT_EQ(records[0].unitValue, 12);
    EXPECT_EQ(records[1].unitIndex, 0) << "only the records of the parameter take the unit";
    m_pHud->UnitsSend();
    EXPECT_TRUE(Sent().empty()) << "an unchanged unit is not sent again";
}

// Parameter 100 is shown on displays 1 and 2, so one change must produce two items, and repeating
// the same value must produce none.
TEST_F(HudTest, DisplayOneAndTheOthersKeepTheirOwnCaches)
{
    Subscribe({{0x0001, 100, kText}, {0x0002, 100, kText}, {0x8101, 103, kText}, {0x8102, 102, kText}});
    // Values never set stay "changed" after the subscription; give them one.
    m_pHud->ParameterSet(102, 1, false);
    // The send covers every changed record, not just parameter 103. Parameter 100 has no value yet
    // and goes out as the text for NaN, the smallest integer.
    m_pHud->ParameterSet(103, 1, true);
    const std::string minimum = "-2147483648";
    EXPECT_EQ(Sent(), std::vector<Report>{HudReport(1, {TextItem(0x0001, minimum), TextItem(0x0002, minimum),
                                                       TextItem(0x0101, "1"), TextItem(0x0102, "1")})});
    m_pHud->ParameterSet(100, 3, true);
    EXPECT_EQ(Sent(), std::vector<Report>{HudReport(1, {TextItem(0x0001, "3"), TextItem(0x0002, "3")})});
    m_pHud->ParameterSet(100, 3, true);
    EXPECT_TRUE(Sent().empty());

    m_pHud->ParameterUnitSet(102, KX_HUD_UNIT_KPH, 0, false);
    m_pHud->ParameterUnitSet(103, KX_HUD_UNIT_PERCENT, 0, true);
    EXPECT_EQ(Sent(), std::vector<Report>{HudReport(3, {TextItem(0x8101, "%"), TextItem(0x8102, "kph")})});
    // Display 1 has its text; the other displays get theirs on every send.
    m_pHud->UnitsSend();
    EXPECT_EQ(Sent(), std::vector<Report>{HudReport(3, {TextItem(0x8102, "kph")})});
}

// Every subscribed display receives each value change once, and every
// subscribed parameter its own unit: what was last sent is kept per display
// and parameter.
TEST_F(HudTest, EveryDisplayAndParameterGetsItsValuesAndUnits)
{
    // One row of the table: change runs twice on the same object, and the two lists hold the
    // reports expected after the first and the second run.
    struct Case {
        const char* name;
        std::vector<HudSub> subs;
        std::function<void()> change; // sets and sends
        std::vector<Report> sent;
        std::vector<Report> sentAgain; // the same change once more
    };
    // The lambdas reach m_pHud through the captured this pointer, so each call uses the object the
    // loop has just created and not the one that existed when the table was built.
    const Case cases[] = {
        {"three displays, one parameter",
         {{0x0101, 40, kText}, {0x0102, 40, kText}, {0x0103, 40, kText}},
         [&] { m_pHud->ParameterSet(40, 42, true); },
         {HudReport(1, {TextItem(0x0101, "42"), TextItem(0x0102, "42"), TextItem(0x0103, "42")})},
         {}},
        {"two displays besides display 1",
         {{0x0002, 40, kText}, {0x0003, 40, kText}},
         [&] { m_pHud->ParameterSet(40, 7, true); },
         {HudReport(1, {TextItem(0x0002, "7"), TextItem(0x0003, "7")})},
         {}},
        {"one display, one unit, two parameters",
         {{0x8001, 40, kText}, {0x8101, 41, kText}},
         [&] {
             // The first unit is stored without sending, so the second call sends both in one
             // report. Both parameters have the same unit text on the same display, and neither
             // may suppress the other.
             m_pHud->ParameterUnitSet(40, KX_HUD_UNIT_KPH, 0, false);
             m_pHud->ParameterUnitSet(41, KX_HUD_UNIT_KPH, 0, true);
         },
         {HudReport(3, {TextItem(0x8001, "kph"), TextItem(0x8101, "kph")})},
         {}},
        {"one display, one unit index, two unit values",
         {{0x8001, 40, kText}, {0x8101, 41, kText}},
         [&] {
             // The unit index is the same for both parameters and only the unit value differs, so
             // both texts, /12 and /5, must go out.
             m_pHud->ParameterUnitSet(40, KX_HUD_UNIT_PER_VALUE_1, 12, false);
             m_pHud->ParameterUnitSet(41, KX_HUD_UNIT_PER_VALUE_1, 5, true);
         },
         {HudReport(3, {TextItem(0x8001, "/12"), TextItem(0x8101, "/5")})},
         {}},
        {"a unit index and a unit value alike",
         {{0x8001, 40, kText}},
         [&] {
             // KX_HUD_UNIT_KPH is 1, so the same number is used first as unit value (/1) and then
             // as unit index (kph). The second must still count as a change. Each run switches
             // twice, which is why the repeat sends both reports again.
             m_pHud->ParameterUnitSet(40, KX_HUD_UNIT_PER_VALUE_1, KX_HUD_UNIT_KPH, true);
             m_pHud->ParameterUnitSet(40, KX_HUD_UNIT_KPH, 0, true);
         },
         {HudReport(3, {TextItem(0x8001, "/1")}), HudReport(3, {TextItem(0x8001, "kph")})},
         {HudReport(3, {TextItem(0x8001, "/1")}), HudReport(3, {TextItem(0x8001, "kph")})}},
        {"unit values on another display",
         {{0x8002, 40, kText}, {0x8102, 41, kText}},
         [&] {
             m_pHud->ParameterUnitSet(40, KX_HUD_UNIT_PER_VALUE_2, 12, false);
             m_pHud->ParameterUnitSet(41, KX_HUD_UNIT_PER_VALUE_2, 5, true);
         },
         {HudReport(3, {TextItem(0x8002, "/12"), TextItem(0x8102, "/5")})},
         {}},
        // Two subscriptions of one display share the first one's handle:
        // the display gets each value once, as before.
        {"one display subscribed twice",
         {{0x0001, 40, kText}, {0x0101, 40, kText}},
         [&] { m_pHud->ParameterSet(40, 9, true); },
         {HudReport(1, {TextItem(0x0001, "9")})},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What was last sent belongs to the object, so each row needs a new one.
        m_pHud->Destroy();
        m_pHud = Create();
        Subscribe(c.subs);
        // Values never set count as changed after a subscription: give each
        // parameter one and forget it.
        for (const HudSub& sub : c.subs)
            m_pHud->ParameterSet(sub.paramId, -1, true);
        // Drops the reports with the starting value -1, which no row sets itself, so the first
        // change is a real one.
        Sent();
        c.change();
        EXPECT_EQ(Sent(), c.sent);
        c.change();
        EXPECT_EQ(Sent(), c.sentAgain);
    }
}

// After a subscription change every display gets its defaults.
TEST_F(HudTest, EveryDisplayGetsTheDefaultsOfANewSubscription)
{
    // Calls the HUD directly because Subscribe would throw away the very reports this test is
    // about. Units come first, and only for the two handles with bit 15 set; then every record
    // gets the value 0, with that bit cleared (0x8103 becomes 0x0103).
    m_pHud->RequestArrived(HudRequest({{0x0101, 40, kText}, {0x0102, 40, kText}, {0x8103, 501, kText},
                                       {0x8104, 501, kText}})
                               .data());
    const std::vector<Report> defaults = {
        HudReport(3, {TextItem(0x8103, "/0"), TextItem(0x8104, "/0")}),
        HudReport(1, {TextItem(0x0101, "0"), TextItem(0x0102, "0"), TextItem(0x0103, "0"), TextItem(0x0104, "0")}),
    };
    EXPECT_EQ(Sent(), defaults);
}

// Values below 0 are sent as 0 and values above 5 as 5, in a mode 4 report; the call still
// succeeds for them.
TEST_F(HudTest, ReportMode4SendClampsToZeroToFive)
{
    const std::pair<int32_t, uint8_t> cases[] = {{9, 5}, {-3, 0}, {2, 2}, {5, 5}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_TRUE(m_pHud->ReportMode4Send(c.first));
        EXPECT_EQ(Sent(), std::vector<Report>{ValueReport(4, c.second)}) << c.first;
    }
}

// Telemetry starts out disabled, so disabling it succeeds without a report, and enabling it twice
// gives a single one.
TEST_F(HudTest, TelemetryEnableSendsOnlyChangesAndDestroyDisables)
{
    EXPECT_FALSE(m_pHud->TelemetryEnableGet());
    EXPECT_TRUE(m_pHud->TelemetryEnableSet(false));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(m_pHud->TelemetryEnableSet(true));
    EXPECT_TRUE(m_pHud->TelemetryEnableSet(true));
    EXPECT_TRUE(m_pHud->TelemetryEnableGet());
    EXPECT_EQ(Sent(), std::vector<Report>{ValueReport(2, 1)});

    // Taken while the HUD is alive: it holds one reference on the base, which Destroy must give
    // back.
    const int32_t refs = m_pBase->RefCountGet();
    m_pHud->Destroy();
    m_pHud = nullptr;
    // The report that switches telemetry off is queued during Destroy and can still be read
    // afterwards, since the channel belongs to the device and not to the HUD.
    EXPECT_EQ(Sent(), std::vector<Report>{ValueReport(2, 0)});
    EXPECT_EQ(m_pBase->RefCountGet(), refs - 1);
    EXPECT_EQ(KXTest::DebugCount("KXCmdHUD::Destroy\n"), 1u);

    // Never enabled: nothing to disable.
    m_pHud = Create();
    m_pHud->Destroy();
    m_pHud = nullptr;
    EXPECT_TRUE(Sent().empty());
}

TEST_F(HudTest, SubscribedParamsGetCopiesAtMostSixteenRecords)
{
    std::vector<HudSub> first;
    std::vector<HudSub> second;
    // One request has room for 12 entries of 5 bytes after its 3 header bytes, so twenty
    // subscriptions need two requests.
    for (uint16_t i = 0; i < 20; ++i)
        (i < 12 ? first : second).push_back({static_cast<uint16_t>((i << 8) | 1), static_cast<uint16_t>(300 + i), kText});
    Subscribe(first);
    Subscribe(second);
    std::vector<HUD_SUBSCRIBEDPARAMETER> records(20);
    // The fill pattern reveals any record the call writes beyond its limit. Twenty are asked for,
    // 300 to 315 are returned, and the last four keep the pattern.
    std::memset(records.data(), 0xAB, records.size() * sizeof(HUD_SUBSCRIBEDPARAMETER));
    ASSERT_TRUE(m_pHud->SubscribedParamsGet(records.data(), 20));
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(records[i].paramId, 300 + i);
    for (uint32_t i = 16; i < 20; ++i)
        EXPECT_EQ(records[i].paramId, 0xABABABABu);

    std::memset(records.data(), 0xAB, records.size() * sizeof(HUD_SUBSCRIBEDPARAMETER));
    // A count below sixteen limits the copy as well: the fourth record must stay untouched.
    ASSERT_TRUE(m_pHud->SubscribedParamsGet(records.data(), 3));
    EXPECT_EQ(records[2].paramId, 302u);
    EXPECT_EQ(records[3].paramId, 0xABABABABu);

    EXPECT_FALSE(m_pHud->SubscribedParamsGet(nullptr, 1));
    EXPECT_EQ(KXTest::DebugCount("KXCmdHUD::SubscribedParamsGet failed! NULL == pSubscribeData\n"), 1u);
}

TEST_F(HudTest, SettersRefuseIdsAndUnitIndicesOutsideTheirRange)
{
    Subscribe({{0x8001, 100, kText}});
    // Starts the log afresh so that the counts below cover only the refused calls.
    KXSim::DebugOutputClear();
    EXPECT_FALSE(m_pHud->ParameterSet(-1, 1.0f, true));
    EXPECT_FALSE(m_pHud->ParameterSet(1009, 1, true));
    EXPECT_FALSE(m_pHud->ParameterUnitSet(1009, 1, 0, true));
    // Both setters check the id in the same way and log the same line, so the two value calls and
    // the unit call add up to three.
    EXPECT_EQ(KXTest::DebugCount("KXCmdHUD::PrivateParameterSet paramId < 0 || paramId > KX_HUD_ID_NOT_VALID!\n"), 3u);
    // 0 and 1008 are the two ends of the accepted range, even though neither is subscribed.
    EXPECT_TRUE(m_pHud->ParameterSet(1008, 1.0f, false));
    EXPECT_TRUE(m_pHud->ParameterSet(0, 1.0f, false));

    // 24 is the first index past the last unit. The refusal must come before anything is stored or
    // sent: the record keeps unit 0 and value 0, and no report appears despite the send flag.
    for (int32_t unitIndex : {24, -1, 1000000}) {
        EXPECT_FALSE(m_pHud->ParameterUnitSet(100, unitIndex, 5, true)) << unitIndex;
    }
    EXPECT_EQ(KXTest::DebugCount("KXCmdHUD::ParameterUnitSet unitIndex < 0 || unitIndex >= KX_HUD_UNIT_COUNT!\n"), 3u);
    HUD_SUBSCRIBEDPARAMETER record = {};
    ASSERT_TRUE(m_pHud->SubscribedParamsGet(&record, 1));
    EXPECT_EQ(record.unitIndex, 0);
    EXPECT_EQ(record.unitValue, 0);
    EXPECT_TRUE(Sent().empty());
    // FPS is index 23, the highest one accepted.
    EXPECT_TRUE(m_pHud->ParameterUnitSet(100, KX_HUD_UNIT_FPS, 0, true));
    EXPECT_EQ(Sent(), std::vector<Report>{HudReport(3, {TextItem(0x8001, "fps")})});
}

// Refresh, defaults, their sending, the cache reset, then the callback.
TEST_F(HudTest, RequestArrivedRefreshesAppliesDefaultsResendsResetsAndCalls)
{
    // The null callback is refused without removing the one already registered, as the count of 1
    // after the request shows.
    ASSERT_TRUE(m_pHud->ParamsChangedEventSubscribe(OnPageChanged));
    EXPECT_FALSE(m_pHud->ParamsChangedEventSubscribe(nullptr));
    EXPECT_EQ(KXTest::DebugCount("KXCmdHUD::ParamsChangedEventSubscribe cfnHudPageChanged invalid!\n"), 1u);
    // From here on the callback copies the records, so the test can check that the default units
    // were in place before the application was told.
    g_pHudSeen = m_pHud;

    m_pHud->RequestArrived(HudRequest({{0x8001, 505, kText},
                                       {0x8101, 501, kText},
                                       {0x8201, 5, kText},
                                       {0x0002, 100, kText},
                                       {0x8102, 101, kText}})
                               .data());
    // The request is handled on the calling thread, so the callback has already run and no wait is
    // needed.
    ASSERT_EQ(g_pageChangedCount.load(), 1);
    // Units come before values. Parameters 505, 501 and 5 start with a per-value unit and the unit
    // value 0, hence /0; parameter 101 has unit 0, and its empty text is still sent as an item.
    // Parameter 100 did not ask for a unit.
    const std::vector<Report> defaults = {
        HudReport(3, {TextItem(0x8001, "/0"), TextItem(0x8101, "/0"), TextItem(0x8201, "/0"), TextItem(0x8102, "")}),
        HudReport(1, {TextItem(0x0001, "0"), TextItem(0x0101, "0"), TextItem(0x0201, "0"), TextItem(0x0002, "0"),
                      TextItem(0x0102, "0")}),
    };
    EXPECT_EQ(Sent(), defaults);

    ASSERT_EQ(g_recordsSeen.size(), KX_HUD_SUBSCRIBED_PARAMS_MAX);
    // The defaults differ by parameter but stay within the three per-value indices 17 to 19;
    // parameters 100 and 101 keep index 0.
    const std::pair<uint32_t, int32_t> unitsSeen[] = {{505, 18}, {501, 17}, {5, 19}, {100, 0}, {101, 0}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(g_recordsSeen[i].paramId, unitsSeen[i].first);
        EXPECT_EQ(g_recordsSeen[i].unitIndex, unitsSeen[i].second);
    }
    EXPECT_EQ(g_recordsSeen[3].DisplayDeviceId, 2);
    EXPECT_EQ(g_recordsSeen[4].bUnitRequested, 1);
    // A parameter id of 0 marks the end of the subscriptions.
    EXPECT_EQ(g_recordsSeen[5].paramId, 0u);

    // After the reset every value counts as changed and no unit does, except
    // for the displays that get their unit texts on every send.
    m_pHud->ParametersSend();
    m_pHud->UnitsSend();
    const std::string minimum = "-2147483648";
    // The zeros sent as defaults are not kept as values: the parameters are unset again and go out
    // as the eleven-character minimum. Four such items of 14 bytes end at byte 58, so the fifth
    // opens a second report.
    const std::vector<Report> afterReset = {
        HudReport(1, {TextItem(0x0001, minimum), TextItem(0x0101, minimum), TextItem(0x0201, minimum),
                      TextItem(0x0002, minimum)}),
        HudReport(1, {TextItem(0x0102, minimum)}),
        HudReport(3, {TextItem(0x8102, "")}),
    };
    EXPECT_EQ(Sent(), afterReset);

    // A request that changes nothing sends nothing and calls nobody.
    m_pHud->RequestArrived(HudRequest({{0x0003, 0, kText}}).data());
    EXPECT_EQ(g_pageChangedCount.load(), 1);
    EXPECT_TRUE(Sent().empty());
}

// Whatever the wheel asks for, every report stays well formed and the kit
// never reads or writes past its buffers (checked by the sanitizer builds).
TEST_F(HudTest, HostileRequestsKeepReportsWellFormed)
{
    // A fixed seed makes every run use the same requests, so a failing round can be repeated.
    std::mt19937 random(11);
    std::set<uint8_t> modes;
    for (int round = 0; round < 400; ++round) {
        Report request(64);
        for (uint8_t& b : request)
            b = static_cast<uint8_t>(random());
        request[1] = 0x05;
        // Visits the twelve entries, the last one starting at byte 58. In each, bytes 2 and 3 hold
        // the parameter id, low byte first.
        for (size_t offset = 3; offset < 59; offset += 5) {
            // In about four of five entries the high byte is cut to 0 to 3, which gives ids below
            // 1024, many of them valid. The rest keep a random high byte, and a high byte of 0xFF
            // is completed to 0xFFFF, the id that removes a subscription.
            request[offset + 3] &= (random() % 5 == 0) ? 0xFF : 0x03;
            if (request[offset + 3] == 0xFF)
                request[offset + 2] = 0xFF;
        }
        m_pHud->RequestArrived(request.data());
        // Ids run from -40 to 1059 and unit indices from -8 to 31, so both setters also get input
        // they must refuse.
        const int32_t id = static_cast<int32_t>(random() % 1100) - 40;
        const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -3e38f, static_cast<float>(static_cast<int32_t>(random()))};
        m_pHud->ParameterSet(id, values[random() % 4], random() % 2 == 0);
        m_pHud->ParameterUnitSet(id, static_cast<int32_t>(random() % 40) - 8, static_cast<int32_t>(random()),
                                 random() % 2 == 0);
        HUD_SUBSCRIBEDPARAMETER records[KX_HUD_SUBSCRIBED_PARAMS_MAX];
        m_pHud->SubscribedParamsGet(records, KX_HUD_SUBSCRIBED_PARAMS_MAX);
        // Reports are checked in one round out of fifty; each check drains everything queued since
        // the one before.
        if (round % 50 != 0)
            continue;
        for (const Report& report : Sent()) {
            ASSERT_EQ(report.size(), 64u);
            ASSERT_EQ(report[1], 0x05);
            modes.insert(report[2]);
            bool bWellFormed = false;
            // A report without items must not be queued either.
            EXPECT_FALSE(ItemsOf(report, &bWellFormed).empty());
            EXPECT_TRUE(bWellFormed);
        }
    }
    // Only units (3) and values (1) may appear, because no call here touches telemetry or mode 4.
    // Both must appear, which shows that the checks above had reports to work on.
    EXPECT_EQ(modes, (std::set<uint8_t>{1, 3}));
}

// The factory still returns an object when the device is null, so a caller can use and destroy it
// as usual: enabling telemetry fails, while sending with nothing subscribed succeeds.
TEST_F(HudTest, WithoutADeviceTheObjectStaysInert)
{
    IKXHudRequestTarget* pTarget = nullptr;
    IKXCmdWheelTelemetry* pHud = KXCommandFactory::CreateHud(nullptr, &pTarget);
    ASSERT_NE(pHud, nullptr);
    EXPECT_EQ(KXTest::DebugCount("KXCmdHUD::KXCmdHUD NULL == m_pDevice!\n"), 1u);
    EXPECT_FALSE(pHud->TelemetryEnableSet(true));
    EXPECT_TRUE(pHud->ParametersSend());
    pHud->Destroy();
    // The fixture's own HUD is still alive here, so the single destructor line comes from this
    // object.
    EXPECT_EQ(KXTest::DebugCount("KXCmdHUD::~KXCmdHUD <<\n"), 1u);
}

// The whole path: the device hands out the HUD, starts its input thread, and
// the wheel's requests arrive on the extended collection.
TEST_F(HudTest, ThroughTheDeviceSubscriptionsArriveOnTheInputThread)
{
    // The fixture's HUD has to go before its device is closed and the machine emptied; the null
    // pointer keeps TearDown from destroying it again.
    m_pHud->Destroy();
    m_pHud = nullptr;
    Close();
    KXSim::Reset();
    OpenDefaultRig();

    void* pInterface = nullptr;
    ASSERT_EQ(m_pDevice->QueryInterface(KX_INTERFACETYPE_WHEEL_HUD, &pInterface), KX_SUCCESS);
    auto* pHud = static_cast<IKXCmdWheelTelemetry*>(pInterface);
    void* pAgain = nullptr;
    ASSERT_EQ(m_pDevice->QueryInterface(KX_INTERFACETYPE_WHEEL_HUD, &pAgain), KX_SUCCESS);
    // Asking a second time gives the same object, so the single Destroy at the end ends the use of
    // both pointers.
    EXPECT_EQ(pAgain, pInterface);
    ASSERT_TRUE(pHud->ParamsChangedEventSubscribe(OnPageChanged));

    KXSim::InputPush(m_wheel.extendedPath, HudRequest({{0x8001, 100, kText}, {0x0102, 7, kFloat4}}));
    // The request is read on another thread, so the test must wait for the count before it looks
    // at the records. g_pHudSeen is null here, and the callback stores only its thread and the
    // count.
    ASSERT_TRUE(KXTest::WaitUntil([] { return g_pageChangedCount.load() == 1; }));
    EXPECT_NE(g_pageChangedThread.load(), std::this_thread::get_id());
    HUD_SUBSCRIBEDPARAMETER records[2] = {};
    ASSERT_TRUE(pHud->SubscribedParamsGet(records, 2));
    EXPECT_EQ(records[0].paramId, 100u);
    EXPECT_EQ(records[1].paramId, 7u);
    EXPECT_EQ(records[1].DisplayDeviceId, 2);
    // Takes away the defaults sent for the new subscription, so that the comparison below starts
    // with an empty queue.
    KXTest::ExtendedReportsFlushed(m_pDevice, m_wheel.extendedPath);

    // Stored without sending and clamped to 99, the limit of parameter 7. The next call sends both
    // changed values in one report, in the order of the subscriptions and not of the calls.
    pHud->ParameterSet(7, 250.0f, false);
    pHud->ParameterSet(100, 12, true);
    pHud->ParameterUnitSet(100, KX_HUD_UNIT_RPM, 0, true);
    const std::vector<Report> expected = {
        HudReport(1, {TextItem(0x0001, "12"), {0x0102, FloatBytes(99.0f)}}),
        HudReport(3, {TextItem(0x8001, "RPM")}),
    };
    EXPECT_EQ(KXTest::ExtendedReportsFlushed(m_pDevice, m_wheel.extendedPath), expected);

    // The id 0xFFFF removes the subscription with this handle. The remaining record moves up to
    // the front, the one behind it reads as 0, and the callback runs a second time.
    KXSim::InputPush(m_wheel.extendedPath, HudRequest({{0x8001, 0xFFFF, 0}}));
    ASSERT_TRUE(KXTest::WaitUntil([] { return g_pageChangedCount.load() == 2; }));
    ASSERT_TRUE(pHud->SubscribedParamsGet(records, 2));
    EXPECT_EQ(records[0].paramId, 7u);
    EXPECT_EQ(records[1].paramId, 0u);
    pHud->Destroy();
}

} // namespace
