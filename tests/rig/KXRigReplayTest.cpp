// The models in a replay of a report log: they take what the log says the kit
// wrote and what the device sent, send nothing themselves, and end where the
// live models ended.
#include <gtest/gtest.h>

#include <vector>

#include "support/KXRigTestSupport.h"

namespace {

using namespace KXRigTest;

constexpr uint16_t kWheel = 0x0006;

// The fragment opens with a comma because it is spliced in after other members of the rig's JSON.
// Its second handle, 0x0102, is the one the float record in Session() addresses.
const char kHud[] = R"(, "hud": {"send": "telemetry-enabled", "subscriptions": [
    {"handle": "0x8101", "param": 1, "format": "0x41"},
    {"handle": "0x0102", "param": 5, "format": "0x48"}]})";

// Bytes after the head stay zero: Report(8, {0x01, 0xF8}) is 01 F8 and six zeros. The head must
// not be longer than size, as the copy loop has no bound of its own. A list of int lets character
// literals and hex values be mixed.
std::vector<uint8_t> Report(size_t size, std::initializer_list<int> head)
{
    std::vector<uint8_t> report(size, 0);
    size_t i = 0;
    for (int b : head)
        report[i++] = static_cast<uint8_t>(b);
    return report;
}

struct Written {
    int collection;
    std::vector<uint8_t> report;
};

// Telemetry on (the displays subscribe), a HUD value for each subscription, a
// tuning-menu setup chosen, edited and answered, and a wheel angle.
const std::vector<Written>& Session()
{
    static const std::vector<Written> session = [] {
        std::vector<uint8_t> values = Report(64, {0xFF, 0x05, 0x01, 0x01, 0x01, 0x03, 'a', 'b', 'c'});
        // The first record ends with 'c' at index 8, so the second starts here: handle 02 01, low
        // byte first, then length 4, then the four value bytes from index 12.
        values[9] = 0x02; // #0102, float 98.5
        values[10] = 0x01;
        values[11] = 0x04;
        // Little-endian IEEE 754: 0x42C50000 has exponent 6 and mantissa 1.5390625, and 64 *
        // 1.5390625 = 98.5.
        const uint8_t float985[] = {0x00, 0x00, 0xC5, 0x42};
        std::copy(std::begin(float985), std::end(float985), values.begin() + 12);
        std::vector<uint8_t> setData = Report(64, {0xFF, 0x03, 0x00, 0x03, 0x2A});
        return std::vector<Written>{
            {3, Report(64, {0xFF, 0x05, 0x02, 0x01})},
            {3, values},
            {3, Report(64, {0xFF, 0x03, 0x01, 0x02})},
            {3, setData},
            {3, Report(64, {0xFF, 0x03, 0x02})},
            {1, Report(8, {0x01, 0xF8, 0x81, 0x1C, 0x02})},
        };
    }();
    return session;
}

// Returned by value, so a journal taken from the live run is still there to replay after Reset.
std::vector<KXSim::RigEvent> Journal()
{
    return KXSim::RigEvents();
}

size_t SentCount(const std::vector<KXSim::RigEvent>& events)
{
    size_t sent = 0;
    for (const KXSim::RigEvent& event : events)
        sent += event.sent ? 1 : 0;
    return sent;
}

// The live state comes first, the replayed one second. The size assertion keeps the loop from
// indexing past a shorter list, but it leaves only this helper; the calling test runs on.
void ExpectSameState(const KXSim::RigDeviceState& live, const KXSim::RigDeviceState& replayed)
{
    EXPECT_EQ(replayed.reports, live.reports);
    EXPECT_EQ(replayed.unknownCount, live.unknownCount);
    EXPECT_EQ(replayed.angle, live.angle);
    EXPECT_EQ(replayed.hudTelemetry, live.hudTelemetry);
    EXPECT_EQ(replayed.tuningActive, live.tuningActive);
    EXPECT_EQ(replayed.tuningWorking, live.tuningWorking);
    EXPECT_EQ(replayed.tuningSaved, live.tuningSaved);
    ASSERT_EQ(replayed.hud.size(), live.hud.size());
    for (size_t i = 0; i < live.hud.size(); ++i) {
        EXPECT_EQ(replayed.hud[i].handle, live.hud[i].handle) << i;
        EXPECT_EQ(replayed.hud[i].paramId, live.hud[i].paramId) << i;
        EXPECT_EQ(replayed.hud[i].format, live.hud[i].format) << i;
        EXPECT_EQ(replayed.hud[i].subscribed, live.hud[i].subscribed) << i;
        EXPECT_EQ(replayed.hud[i].value, live.hud[i].value) << i;
    }
}

class RigReplayTest : public RigTest {};

TEST_F(RigReplayTest, RecordedReportsGiveTheLiveModelsStateAndJournal)
{
    RigLoad(WheelRig("0x0006", 15, 11, kHud));
    // The live half writes through the collection's device path, while the replay below hands
    // reports to the models by product and collection number.
    for (const Written& w : Session())
        WriteRaw(KXTest::CollectionPath(kWheel, w.collection, L"7&3C3C3C3C&0"), w.report);
    const std::vector<KXSim::RigEvent> live = Journal();
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(KXSim::RigLastSequence(), live.back().sequence);
    // Taken before Reset, since the replay loads a new rig.
    const KXSim::RigDeviceState liveState = State();
    ASSERT_EQ(liveState.hud.size(), 2u);
    ASSERT_EQ(liveState.hud[1].value, "98.5") << "the value was decoded as the subscription's float";
    ASSERT_EQ(SentCount(live), 4u) << "the subscription request and three tuning-menu data reports";

    // The replay: the same rig, answers off, the live journal's reports in its order.
    KXSim::Reset();
    // This has to follow Reset, which switches the models' own answers back on.
    KXSim::RigRecordedAnswers(true);
    RigLoad(WheelRig("0x0006", 15, 11, kHud));
    for (const KXSim::RigEvent& event : live) {
        // The sent flag picks the direction. The device's reports must be fed in too, because the
        // subscriptions come from them and not from the kit's request.
        const bool bTaken = event.sent ? KXSim::RigReportSent(kWheel, event.collection, event.report)
                                       : KXSim::RigReportWritten(kWheel, event.collection, event.report);
        ASSERT_TRUE(bTaken) << event.text;
    }
    const std::vector<KXSim::RigEvent> replayed = Journal();
    // Had the models also answered for themselves, their reports would come on top of the four
    // already in the log. Equal sizes also make the indexing below valid.
    ASSERT_EQ(replayed.size(), live.size()) << "the models sent nothing of their own";
    for (size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(replayed[i].text, live[i].text) << i;
        EXPECT_EQ(replayed[i].sent, live[i].sent) << i;
        EXPECT_EQ(replayed[i].collection, live[i].collection) << i;
        EXPECT_EQ(replayed[i].unknown, live[i].unknown) << i;
    }
    ExpectSameState(liveState, State());
}

TEST_F(RigReplayTest, WithoutTheLogsAnswersTheDisplaysStayUnsubscribed)
{
    KXSim::RigRecordedAnswers(true);
    RigLoad(WheelRig("0x0006", 15, 11, kHud));
    ASSERT_TRUE(KXSim::RigReportWritten(kWheel, 3, Report(64, {0xFF, 0x05, 0x02, 0x01})));
    ASSERT_TRUE(KXSim::RigReportWritten(kWheel, 3, Report(64, {0xFF, 0x03, 0x02})));
    // The same request fills this list in a live run; here it stays empty because no subscription
    // report from the device was fed in.
    EXPECT_TRUE(State().hud.empty());
    EXPECT_EQ(SentCount(Journal()), 0u);

    // A device's report the model does not know is journalled as sent and unknown.
    ASSERT_TRUE(KXSim::RigReportSent(kWheel, 3, Report(64, {0xFF, 0x09})));
    const std::vector<KXSim::RigEvent> events = Journal();
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().sent);
    EXPECT_TRUE(events.back().unknown);
    // rfind from position 0 matches only at the start, so this checks the prefix and leaves the
    // remaining bytes of the text open.
    EXPECT_EQ(events.back().text.rfind("unknown report: FF 09 00", 0), 0u) << events.back().text;

    // Reset ends the replay: the next rig's displays subscribe again.
    KXSim::Reset();
    // Recorded answers are not requested again here, so the single write below must bring back
    // both subscriptions.
    RigLoad(WheelRig("0x0006", 15, 11, kHud));
    WriteRaw(KXTest::CollectionPath(kWheel, 3, L"7&3C3C3C3C&0"), Report(64, {0xFF, 0x05, 0x02, 0x01}));
    EXPECT_EQ(State().hud.size(), 2u);
}

TEST_F(RigReplayTest, ReportsForAProductOrCollectionTheRigLacksAreRefused)
{
    KXSim::RigRecordedAnswers(true);
    RigLoad(WheelRig("0x0006", 15, 11));
    const std::vector<uint8_t> primary = Report(8, {0x01, 0xF8, 0x81, 0x1C, 0x02});
    struct Case {
        uint16_t product;
        int32_t collection;
        bool bTaken;
    };
    // The same bytes are used in each case, so only the address decides. Collections 0 and 4 lie
    // on either side of those the wheel has, and 0x1839 is not in the loaded rig.
    const Case cases[] = {{kWheel, 1, true}, {kWheel, 3, true}, {kWheel, 0, false}, {kWheel, 4, false},
                          {0x1839, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(KXSim::RigReportWritten(c.product, c.collection, primary), c.bTaken)
            << c.product << " collection " << c.collection;
        EXPECT_EQ(KXSim::RigReportSent(c.product, c.collection, primary), c.bTaken)
            << c.product << " collection " << c.collection;
    }
}

} // namespace
