// Effect objects: the state machine, the timing of delays, durations and
// iterations on the manual clock, directions, and the effect list.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ffb/KXCmdFFBEffectConstant.h"
#include "ffb/KXCmdFFBEffectPeriodic.h"
#include "ffb/KXCmdFFBEffectPosition.h"
#include "ffb/KXCmdFFBEffectRamp.h"
#include "ffb/KXFFBTestSupport.h"

namespace {

using KXFFBTest::EffectRecord;
using KXFFBTest::kAllParams;

// No case in the tables reaches this value, so it cannot be mistaken for position 0, which is a
// valid result.
constexpr uint64_t kNoPosition = ~0ull; // no force computed

// Records the position it is advanced to.
class ProbeEffect : public KXFFBEffectBase {
public:
    ProbeEffect(uint32_t dwHandle = 1, uint32_t dwLayer = 0) : KXFFBEffectBase(dwHandle, dwLayer) {}
    uint32_t TypeGet() override { return KX_EFFECTID_CONSTANTFORCE; }
    // Runs only when a pass finds the effect playing. A count still at 0 therefore shows that the
    // effect was never advanced to a position.
    void UpdateForceValues(uint64_t qwCurrPosTime) override
    {
        m_qwLastPosition = qwCurrPosTime;
        ++m_dwUpdates;
    }
    void UpdateParams(const void*) override {}

    uint64_t m_qwLastPosition = kNoPosition;
    uint32_t m_dwUpdates = 0;
};

// Flags only the duration, because the start delay is taken over whatever the flags say. It
// returns void since ASSERT_TRUE can only be used in such a function.
void Configure(KXFFBEffectBase& effect, uint32_t dwDuration, uint32_t dwStartDelay)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> record(KXFFBTest::Constant(0), dwDuration);
    record.Effect.dwStartDelay = dwStartDelay;
    ASSERT_TRUE(effect.InitOrUpdate(record.Get(), KX_DL_DURATION));
}

class FfbEffectTest : public KXTest::KXSimTest {};

TEST_F(FfbEffectTest, StatusAndPositionOverElapsedTime)
{
    // One effect, started once and looked at once. After the delay the position is the remaining
    // time modulo the duration. The effect stops only when that time is greater than duration
    // times iterations, not when it is equal.
    struct Case {
        uint32_t dwDuration;
        uint32_t dwIterations;
        uint32_t dwStartDelay;
        uint64_t qwElapsed;
        uint32_t dwStatus;
        uint64_t qwPosition;
    };
    const uint64_t kNone = kNoPosition;
    const uint64_t kSecond = 1000000;
    // With a delay of 500000 and one iteration of 1000000, elapsed time 1500000 is the last moment
    // of playing, at position 0. With endless iterations, 2^32 + 5 = 4294967301 leaves 967301
    // after division by 1000000.
    const Case cases[] = {
        {1000000, 2, 0, 0, KX_ES_PLAYING, 0},
        {1000000, 2, 0, 999999, KX_ES_PLAYING, 999999},
        {1000000, 2, 0, 1000000, KX_ES_PLAYING, 0},
        {1000000, 2, 0, 2000000, KX_ES_PLAYING, 0}, // exactly at the end: plays once more
        {1000000, 2, 0, 2000001, KX_ES_STOPPED, kNone},
        {1000000, 1, 500000, 499999, KX_ES_DELAYED, kNone},
        {1000000, 1, 500000, 500000, KX_ES_PLAYING, 0},
        {1000000, 1, 500000, 1500000, KX_ES_PLAYING, 0},
        {1000000, 1, 500000, 1500001, KX_ES_STOPPED, kNone},
        {1000000, KX_FFB_INFINITE, 0, 3500000, KX_ES_PLAYING, 500000},
        {KX_FFB_INFINITE, 5, 0, 4000000000u, KX_ES_PLAYING, 4000000000u},
        {KX_FFB_INFINITE, 5, 100, 4000000000u, KX_ES_PLAYING, 3999999900u},
        {0, 1, 0, 0, KX_ES_PLAYING, 0},                 // a duration of 0 has only position 0
        {0, 1, 0, 1, KX_ES_STOPPED, kNone},
        {0, KX_FFB_INFINITE, 0, 12345, KX_ES_PLAYING, 0},
        // Times of 2^32 microseconds (71.6 minutes) and more do not wrap.
        {KX_FFB_INFINITE, 1, 0, (1ull << 32) + 5, KX_ES_PLAYING, (1ull << 32) + 5},
        {KX_FFB_INFINITE, 1, 100, (1ull << 32) + 5, KX_ES_PLAYING, (1ull << 32) - 95},
        {1000000, KX_FFB_INFINITE, 0, (1ull << 32) + 5, KX_ES_PLAYING, 967301},
        {1000000, 5000, 0, 706 * kSecond, KX_ES_PLAYING, 0},
        {1000000, 5000, 0, 4295 * kSecond + 7, KX_ES_PLAYING, 7},
        {1000000, 5000, 0, 5000 * kSecond, KX_ES_PLAYING, 0},
        {1000000, 5000, 0, 5000 * kSecond + 1, KX_ES_STOPPED, kNone},
        {1000000, 5000, 0xFFFFFFFFu, 5000 * kSecond + 0xFFFFFFFFu, KX_ES_PLAYING, 0},
        {1000000, 5000, 0xFFFFFFFFu, 5000 * kSecond + (1ull << 32), KX_ES_STOPPED, kNone},
        {0x80000000u, 2, 0, 1, KX_ES_PLAYING, 1},
        {0x80000000u, 2, 0, 1ull << 32, KX_ES_PLAYING, 0},
        {0x80000000u, 2, 0, (1ull << 32) + 1, KX_ES_STOPPED, kNone},
        {0xFFFFFFFEu, 1000, 0, 0xFFFFFFFEull * 1000, KX_ES_PLAYING, 0},
        {0xFFFFFFFEu, 1000, 0, 0xFFFFFFFEull * 1000 + 1, KX_ES_STOPPED, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "duration " << c.dwDuration << " count " << c.dwIterations << " delay "
                                        << c.dwStartDelay << " elapsed " << c.qwElapsed);
        // The clock counts milliseconds and the effect microseconds, so a start at 5000 is time
        // 5000000, the base for the elapsed times below.
        KXSim::ClockSetManual(5000);
        ProbeEffect effect;
        Configure(effect, c.dwDuration, c.dwStartDelay);
        ASSERT_TRUE(effect.Start(c.dwIterations));
        const int64_t llStart = 5000 * 1000;
        EXPECT_EQ(effect.UpdateAndGetStatus(llStart + static_cast<int64_t>(c.qwElapsed)), c.dwStatus);
        EXPECT_EQ(effect.StatusGet(), c.dwStatus);
        EXPECT_EQ(effect.m_qwLastPosition, c.qwPosition);
    }
}

// A pass reads the clock once; an effect started after that reading is at
// its beginning, not at a wrapped-around elapsed time that would stop it.
TEST_F(FfbEffectTest, AStartAfterTheClockWasReadCountsFromZero)
{
    // The pass time 4999000 lies 1000 before the start at 5000000. Taken as unsigned, that
    // difference would be huge and end the effect at once, so it has to count as 0.
    KXSim::ClockSetManual(5000);
    ProbeEffect playing;
    Configure(playing, 1000000, 0);
    ASSERT_TRUE(playing.Start(1));
    EXPECT_EQ(playing.UpdateAndGetStatus(4999 * 1000), KX_ES_PLAYING);
    EXPECT_EQ(playing.m_qwLastPosition, 0u);

    ProbeEffect delayed;
    Configure(delayed, 1000000, 300);
    ASSERT_TRUE(delayed.Start(1));
    // An elapsed time counted as 0 is still short of the delay of 300.
    EXPECT_EQ(delayed.UpdateAndGetStatus(4999 * 1000), KX_ES_DELAYED);
}

TEST_F(FfbEffectTest, StartStopAndDestroyMarkFromAnyState)
{
    KXSim::ClockSetManual(100);
    ProbeEffect effect;
    EXPECT_EQ(effect.StatusGet(), KX_ES_DOWNLOADED);
    // A start with zero iterations is refused and leaves the state as it was.
    EXPECT_FALSE(effect.Start(0));
    EXPECT_EQ(effect.StatusGet(), KX_ES_DOWNLOADED);
    EXPECT_TRUE(effect.Start(1));
    // Without a delay the effect is playing as soon as Start returns. With one, as further down,
    // it is delayed first.
    EXPECT_EQ(effect.StatusGet(), KX_ES_PLAYING);
    effect.DestroyMark();
    EXPECT_EQ(effect.StatusGet(), KX_ES_DESTROYING);
    // A pass 100 milliseconds after the start leaves the mark alone, so the effect cannot slip
    // back to playing or stopped by itself.
    EXPECT_EQ(effect.UpdateAndGetStatus(200000), KX_ES_DESTROYING); // not advanced
    Configure(effect, 1000000, 500000);
    EXPECT_TRUE(effect.Start(1)); // a destroyed effect started again plays on
    EXPECT_EQ(effect.StatusGet(), KX_ES_DELAYED);
    effect.Stop();
    EXPECT_EQ(effect.StatusGet(), KX_ES_STOPPED);
    // 700000 is 600000 after the start and so past the delay of 500000. An effect that was merely
    // delayed would begin to play here.
    EXPECT_EQ(effect.UpdateAndGetStatus(100000 + 600000), KX_ES_STOPPED);
    EXPECT_EQ(effect.m_dwUpdates, 0u);

    // Starting a playing effect restarts it at the new clock value.
    ASSERT_TRUE(effect.Start(1));
    KXSim::ClockAdvance(700);
    ASSERT_TRUE(effect.Start(1));
    // The restart happens at 800 milliseconds, so at 800000 + 500000 the delay has just ended and
    // the position is 0. Counted from the first start at 100 the position would be 700000.
    EXPECT_EQ(effect.UpdateAndGetStatus(800 * 1000 + 500000), KX_ES_PLAYING);
    EXPECT_EQ(effect.m_qwLastPosition, 0u);
}

TEST_F(FfbEffectTest, StartRefusesANegativeClock)
{
    KXSim::ClockSetManual(9223372036854776ull); // times 1000 passes 2^63
    ProbeEffect effect;
    // The refusal comes before any change of state, so the effect still counts as downloaded.
    EXPECT_FALSE(effect.Start(1));
    EXPECT_EQ(effect.StatusGet(), KX_ES_DOWNLOADED);
    EXPECT_EQ(KXTest::DebugCount("KXFFBEffectBase::Start failed! llCurrentTime < 0\n"), 1u);
}

TEST_F(FfbEffectTest, InitOrUpdateTakesOnlyFlaggedFields)
{
    KXSim::ClockSetManual(0);
    KXCmdFFBEffectConstant effect(1, 0);
    EffectRecord<KX_FFB_CONSTANTFORCE> record(KXFFBTest::Constant(5000), 1000000, 10000, 9000);
    record.Effect.dwStartDelay = 300;
    // Without the gain the force stays 0; the start delay is taken regardless.
    ASSERT_TRUE(effect.InitOrUpdate(record.Get(), kAllParams & ~KX_DL_GAIN));
    ASSERT_TRUE(effect.Start(1));
    EXPECT_EQ(effect.StatusGet(), KX_ES_DELAYED);
    // The clock stands at 0, so pass time 300 is exactly the end of the delay and the effect
    // already plays.
    EXPECT_EQ(effect.UpdateAndGetStatus(300), KX_ES_PLAYING);
    // Both start at -1, so that a 0 read back must have come from the effect.
    int32_t lMagnitude = -1, lDirection = -1;
    ASSERT_TRUE(effect.CurrentForceValuesSWGet(&lMagnitude, &lDirection));
    EXPECT_EQ(lMagnitude, 0);

    // Without the parameter flag the record is not taken over.
    record.Params.lMagnitude = 1000;
    // Only the gain is flagged. The force becomes 5000 from the magnitude stored earlier, although
    // the record now says 1000.
    ASSERT_TRUE(effect.InitOrUpdate(record.Get(), KX_DL_GAIN));
    effect.UpdateForceValues(0);
    ASSERT_TRUE(effect.CurrentForceValuesSWGet(&lMagnitude, &lDirection));
    EXPECT_EQ(lMagnitude, 5000);

    // A flagged but missing envelope or record is skipped silently.
    record.Effect.pTypeSpecificParams = nullptr;
    EXPECT_TRUE(effect.InitOrUpdate(&record.Effect, kAllParams));
    // Unlike a missing parameter record, a missing effect record is an error and is logged.
    EXPECT_FALSE(effect.InitOrUpdate(nullptr, kAllParams));
    EXPECT_EQ(KXTest::DebugCount("KVCmdFFB::InitOrUpdate failed! NULL == pFFBEffect\n"), 1u);
}

TEST_F(FfbEffectTest, CartesianDirections)
{
    struct Case {
        int32_t x;
        int32_t y;
        int32_t lExpected;
    };
    // Angles are in hundredths of a degree, with 0 towards negative y and 9000 towards positive x.
    // (2, -1) lies 26.57 degrees short of the x axis, so 6343. (-1, 0) gives -9000, the same
    // direction as 27000, and (0, 0) falls back to 9000.
    const Case cases[] = {
        {1, 0, 9000},      {-1, 0, -9000},    {0, 0, 9000},      {0, -1, 0},        {0, 1, 18000},
        {1, -1, 4500},     {1, 1, 13500},     {-1, 1, 22500},    {-1, -1, 31500},   {2, -1, 6343},
        {INT32_MIN, INT32_MIN, 31500}, {3, 4, 14313},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KXFFBEffectBase::DirectionFromCartesian(c.x, c.y), c.lExpected) << c.x << ", " << c.y;
        KXCmdFFBEffectConstant effect(1, 0);
        EffectRecord<KX_FFB_CONSTANTFORCE> record(KXFFBTest::Constant(10000));
        // The same pair goes through a whole effect as well, to show that the angle turns back
        // into forces on the right sides.
        record.Effect.dwDirectionType = KX_FFB_DIRECTION_CARTESIAN;
        record.Effect.lDirection[0] = c.x;
        record.Effect.lDirection[1] = c.y;
        ASSERT_TRUE(effect.InitOrUpdate(record.Get(), kAllParams));
        effect.UpdateForceValues(0);
        int32_t lAxis = 0, lCross = 0;
        ASSERT_TRUE(effect.CurrentForceValuesSWGet(&lAxis, &lCross));
        // The converted angle reproduces the direction of (x, y).
        if (c.x != 0 || c.y != 0) {
            EXPECT_EQ(lAxis > 0, c.x > 0) << c.x << ", " << c.y;
            EXPECT_EQ(lCross > 0, c.y > 0) << c.x << ", " << c.y;
        }
    }
}

TEST_F(FfbEffectTest, PolarDirectionIsStoredUnchanged)
{
    KXCmdFFBEffectConstant effect(1, 0);
    // 45000 is a full turn beyond 9000. It must be accepted and still put the full force of 10000
    // on the axis.
    EffectRecord<KX_FFB_CONSTANTFORCE> record(KXFFBTest::Constant(10000), KX_FFB_INFINITE, 10000, 36000 + 9000);
    record.Effect.lDirection[1] = 12345; // not used for a polar direction
    ASSERT_TRUE(effect.InitOrUpdate(record.Get(), kAllParams));
    effect.UpdateForceValues(0);
    int32_t lAxis = 0, lCross = 0;
    ASSERT_TRUE(effect.CurrentForceValuesSWGet(&lAxis, &lCross));
    EXPECT_EQ(lAxis, 10000);
}

TEST_F(FfbEffectTest, ListFindsRemovesStopsAndCounts)
{
    KXSim::ClockSetManual(10);
    KXFFBListEffects list;
    // An empty list counts as stopped, so a caller waiting for everything to stop need not treat
    // it separately.
    EXPECT_TRUE(list.AreAllEffectsStopped());
    EXPECT_FALSE(list.EntryInsert(nullptr));
    EXPECT_EQ(KXTest::DebugCount("KXFFBListEffects::EntryInsert failed! Invalid Parameter!\n"), 1u);
    // Allocated with new because the list deletes the effects it still holds at the end. The one
    // taken out below is deleted by the test instead.
    auto* first = new ProbeEffect(100, 0);
    auto* second = new ProbeEffect(200, 3);
    ASSERT_TRUE(list.EntryInsert(first));
    ASSERT_TRUE(list.EntryInsert(second));
    EXPECT_EQ(list.CountGet(), 2u);
    EXPECT_TRUE(list.AreAllEffectsStopped()); // downloaded effects are not running
    ASSERT_TRUE(second->Start(1));
    EXPECT_FALSE(list.AreAllEffectsStopped());
    // StopAll also moves the effect that was never started from downloaded to stopped.
    list.StopAll();
    EXPECT_TRUE(list.AreAllEffectsStopped());
    EXPECT_EQ(first->StatusGet(), KX_ES_STOPPED);

    EXPECT_EQ(list.EntryFind(200, false), second);
    EXPECT_EQ(list.EntryFind(300, false), nullptr);
    // With true as the second argument the effect is taken out of the list as it is found, so the
    // same search then gives null and the count drops to one.
    EXPECT_EQ(list.EntryFind(100, true), first);
    EXPECT_EQ(list.EntryFind(100, false), nullptr);
    EXPECT_EQ(list.CountGet(), 1u);
    ASSERT_EQ(list.ListCopyGet().size(), 1u);
    EXPECT_EQ(list.ListCopyGet().front(), second);
    delete first; // taken out: the caller owns it; the list deletes the other
}

// When a pass finds an effect's output can change next without a request:
// the command thread sleeps until then. A time too late would lose changes
// a pass every millisecond sends; one too early only costs a pass.
TEST_F(FfbEffectTest, TheNextChangeOfEachKindOfEffect)
{
    enum Kind { kConstant, kRamp, kSine, kSpring };
    // An effect is started, advanced once to qwElapsed, and asked when its output can change next.
    // No earlier pass is made, so the answer must follow from the time alone.
    struct Case {
        const char* what;
        Kind kind;
        uint32_t dwDuration;
        uint32_t dwIterations;
        uint32_t dwStartDelay;
        KX_FFB_ENVELOPE envelope;
        uint64_t qwElapsed;
        uint64_t qwChange; // elapsed time of the next change
    };
    constexpr uint32_t kInf = KX_FFB_INFINITE;
    constexpr uint64_t kNever = KXFFBEffectBase::kNeverChanges;
    const KX_FFB_ENVELOPE none{};
    // The second field is the length of the attack and, in the next record, the fourth is the
    // length of the fade. The expected times below follow from these two numbers.
    const KX_FFB_ENVELOPE attack{0, 100000, 0, 0};
    const KX_FFB_ENVELOPE fade{0, 0, 0, 200000};
    // A moving output is due again after 1000 microseconds, unless the end comes first: the sine
    // at 999500 would be due at 1000500 but ends at 1000001. Ends are one past the full time
    // because the exact end still plays. A fade of 200000 in an iteration of 1000000 begins at
    // 800000.
    const Case cases[] = {
        {"steady constant", kConstant, kInf, 1, 0, none, 0, kNever},
        {"delayed", kConstant, kInf, 1, 500000, none, 100000, 500000},
        {"end of the last iteration", kConstant, 1000000, 2, 0, none, 300000, 2000001},
        {"exactly at the end", kConstant, 1000000, 1, 0, none, 1000000, 1000001},
        {"delayed, then the end", kConstant, 1000000, 1, 300000, none, 1200000, 1300001},
        {"in the attack", kConstant, kInf, 1, 0, attack, 50000, 51000},
        {"attack over", kConstant, kInf, 1, 0, attack, 100000, kNever},
        {"attack again next iteration", kConstant, 1000000, 3, 0, attack, 400000, 1000000},
        {"before the fade", kConstant, 1000000, 1, 0, fade, 300000, 800000},
        {"in the fade", kConstant, 1000000, 1, 0, fade, 850000, 851000},
        {"a fade longer than the iteration: looked at again next iteration", kConstant, 100000, kInf, 0, fade, 30000, 100000},
        {"a duration of 0 has one position", kConstant, 0, kInf, 0, attack, 5000, kNever},
        {"ramp", kRamp, 1000000, 1, 0, none, 10, 1010},
        {"sine", kSine, kInf, 1, 0, none, 5000, 6000},
        {"sine near its end", kSine, 1000000, 1, 0, none, 999500, 1000001},
        {"spring", kSpring, kInf, 1, 0, none, 5000, kNever},
        {"spring with an end", kSpring, 300000, 1, 0, none, 5000, 300001},
        {"spring delayed", kSpring, kInf, 1, 20000, none, 0, 20000},
        {"stopped at the end", kSpring, 300000, 1, 0, none, 300001, kNever},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KXSim::ClockSetManual(5000);
        const int64_t llStart = 5000 * 1000;
        // The parameter records for all kinds. The effect record points at one of them, and they
        // stay alive until the case is finished.
        KX_FFB_CONSTANTFORCE constant{4000};
        KX_FFB_RAMPFORCE ramp{-2000, 2000};
        KX_FFB_PERIODIC sine{3000, 0, 0, 100000};
        KX_FFB_CONDITIONAL condition{0, 5000, 5000, 10000, 10000, 0};
        std::unique_ptr<KXFFBEffectBase> effect;
        // Starts out zeroed, so the fields not set below have a defined value when all parameters
        // are flagged.
        KX_FFB_EFFECT record{};
        if (c.kind == kConstant) {
            effect = std::make_unique<KXCmdFFBEffectConstant>(1, 0);
            record.pTypeSpecificParams = &constant;
        } else if (c.kind == kRamp) {
            effect = std::make_unique<KXCmdFFBEffectRamp>(1, 0);
            record.pTypeSpecificParams = &ramp;
        } else if (c.kind == kSine) {
            effect = std::make_unique<KXCmdFFBEffectPeriodicSine>(1, 0);
            record.pTypeSpecificParams = &sine;
        } else {
            effect = std::make_unique<KXCmdFFBEffectPositionSpring>(1, 1);
            record.pTypeSpecificParams = &condition;
        }
        record.dwDuration = c.dwDuration;
        record.dwStartDelay = c.dwStartDelay;
        record.dwGain = 10000;
        KX_FFB_ENVELOPE envelope = c.envelope;
        record.pEnvelope = &envelope;
        ASSERT_TRUE(effect->InitOrUpdate(&record, kAllParams));
        ASSERT_TRUE(effect->Start(c.dwIterations));
        KXFFBEffectBase::KXPassValues values;
        effect->PassAdvance(llStart + static_cast<int64_t>(c.qwElapsed), effect->TypeGet(), &values);
        // The answer is an absolute time, so the start is added to the expected elapsed time.
        // kNeverChanges is a mark and not a time, so nothing may be added to it.
        EXPECT_EQ(values.qwChangeTime, c.qwChange == kNever ? kNever : llStart + c.qwChange);
    }
    // A downloaded effect, never started, does not change by itself.
    KXCmdFFBEffectConstant downloaded(2, 0);
    KXFFBEffectBase::KXPassValues values;
    downloaded.PassAdvance(5000 * 1000, KX_EFFECTID_CONSTANTFORCE, &values);
    EXPECT_EQ(values.qwChangeTime, kNever);
}

// The command thread's copy is refreshed only when the list changed: every
// change must count, or a pass would walk effects already deleted.
TEST_F(FfbEffectTest, AListCopyIsRefreshedAfterEveryChangeOfTheList)
{
    KXFFBListEffects list;
    std::vector<KXFFBEffectBase*> copy;
    // Passed to each refresh so that the list can tell whether this copy is out of date. It has to
    // live as long as the copy and must not be reset between calls.
    uint64_t qwCopied = 0;
    // The copy is first overwritten with a single null pointer. If that is still there afterwards,
    // the list saw no change and did not copy.
    const auto refreshed = [&] {
        copy.assign(1, nullptr); // not what the list holds: a refresh replaces it
        list.ListCopyRefresh(&copy, &qwCopied);
        return copy;
    };
    // The list is empty but the copy has never been filled, so the first refresh must replace it
    // all the same.
    EXPECT_EQ(refreshed(), std::vector<KXFFBEffectBase*>{}) << "the first refresh copies";
    EXPECT_EQ(refreshed(), std::vector<KXFFBEffectBase*>{nullptr}) << "unchanged: the copy is kept";

    auto* first = new ProbeEffect(100, 0);
    auto* second = new ProbeEffect(200, 1);
    auto* third = new ProbeEffect(300, 2);
    auto* fourth = new ProbeEffect(400, 3);
    struct Step {
        const char* change;
        std::function<void()> apply;
        std::vector<KXFFBEffectBase*> expected;
    };
    // The steps build on each other and must run in this order. They cover each way an effect
    // enters or leaves the list here, and between them they delete all four effects.
    const Step steps[] = {
        {"insert", [&] { list.EntryInsert(first); }, {first}},
        {"insert more", [&] { list.EntryInsert(second), list.EntryInsert(third); }, {first, second, third}},
        {"take out", [&] { delete list.EntryFind(100, true); }, {second, third}},
        {"delete if destroying", [&] { second->DestroyMark(), list.EntryDeleteIfDestroying(second); }, {third}},
        {"delete the destroyed", [&] { third->DestroyMark(), list.DeleteDestroying(); }, {}},
        {"insert again", [&] { list.EntryInsert(fourth); }, {fourth}},
        {"delete all", [&] { list.DeleteAll(); }, {}},
    };
    for (const Step& step : steps) {
        step.apply();
        EXPECT_EQ(refreshed(), step.expected) << step.change;
        // A second refresh right after the change has to keep the copy. A list that copied on each
        // call would pass the check before this one but fail here.
        EXPECT_EQ(refreshed(), std::vector<KXFFBEffectBase*>{nullptr}) << "after " << step.change;
    }
}

// Only a new start lifts the mark for destruction: a stop, from the effect or
// from the list, leaves it, and only marked effects are deleted.
TEST_F(FfbEffectTest, AStopDoesNotUndoADestroy)
{
    KXSim::ClockSetManual(10);
    KXFFBListEffects list;
    auto* destroyed = new ProbeEffect(100, 1);
    auto* restarted = new ProbeEffect(200, 2);
    auto* kept = new ProbeEffect(300, 3);
    // All three begin as playing, so the states seen later come from the marks and stops alone.
    for (ProbeEffect* pEffect : {destroyed, restarted, kept}) {
        ASSERT_TRUE(list.EntryInsert(pEffect));
        ASSERT_TRUE(pEffect->Start(1));
    }
    destroyed->DestroyMark();
    // Stop directly on a marked effect, while the list's StopAll below meets two marked ones. In
    // both cases the mark has to win over the stopped state.
    destroyed->Stop();
    EXPECT_EQ(destroyed->StatusGet(), KX_ES_DESTROYING);
    restarted->DestroyMark();
    list.StopAll();
    EXPECT_EQ(destroyed->StatusGet(), KX_ES_DESTROYING);
    EXPECT_EQ(restarted->StatusGet(), KX_ES_DESTROYING);
    EXPECT_EQ(kept->StatusGet(), KX_ES_STOPPED);
    // Lifts the mark before anything is deleted, so this effect has to survive DeleteDestroying.
    ASSERT_TRUE(restarted->Start(1));

    // Being stopped is not enough for deletion: the call reports false and the effect stays in the
    // list.
    EXPECT_FALSE(list.EntryDeleteIfDestroying(kept));
    list.DeleteDestroying();
    // Searched by handle, because the pointer to the deleted effect must not be used any more.
    EXPECT_EQ(list.EntryFind(100, false), nullptr);
    EXPECT_EQ(list.EntryFind(200, false), restarted);
    EXPECT_EQ(list.EntryFind(300, false), kept);
    EXPECT_EQ(list.CountGet(), 2u);
}

} // namespace
