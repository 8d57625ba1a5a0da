// The force models' numbers: envelope, axis and cross components, the five
// waveforms, the ramp and the condition values.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ffb/KXCmdFFBEffectConstant.h"
#include "ffb/KXCmdFFBEffectPeriodic.h"
#include "ffb/KXCmdFFBEffectPosition.h"
#include "ffb/KXCmdFFBEffectRamp.h"
#include "ffb/KXEffectMath.h"
#include "ffb/KXFFBTestSupport.h"

namespace {

using KXFFBTest::EffectRecord;
using KXFFBTest::kAllParams;

// The pair ValuesAt reads back from an effect. lMagnitude holds the component on the wheel's axis
// and lDirection the cross component, a force and not an angle: a magnitude of 10000 at 45 degrees
// gives 7071 and -7071.
struct SoftwareValues {
    int32_t lMagnitude;
    int32_t lDirection;
};

// Works out the effect's values for t, in microseconds, and reads them back without a thread or a
// started effect. The default device gain of 10000 is full scale, so it leaves the values as they
// are.
SoftwareValues ValuesAt(KXFFBEffectBase& effect, uint64_t t, uint32_t dwDeviceGain = 10000)
{
    // This must come first: the getter below only reports what the last update stored.
    effect.UpdateForceValues(t);
    SoftwareValues values{0, 0};
    // The getter fills seven outputs at once; the five that belong to condition effects land here
    // and are ignored.
    int32_t unused[4] = {};
    uint32_t dwUnused = 0;
    EXPECT_TRUE(effect.CurrentForceValuesGet(&values.lMagnitude, &values.lDirection, &unused[0], &unused[1],
                                             &unused[2], &unused[3], &dwUnused, dwDeviceGain));
    return values;
}

class FfbForceModelTest : public KXTest::KXSimTest {};

// Directions are in hundredths of a degree. The axis component is the magnitude times the sine and
// the cross component minus the magnitude times the cosine, so 9000 gives (10000, 0), 0 gives (0,
// -10000) and 18000 gives (0, 10000).
TEST_F(FfbForceModelTest, ConstantForceDirectionsGainAndEnvelope)
{
    struct Case {
        int32_t lMagnitude;
        uint32_t dwGain;
        int32_t lDirection;
        KX_FFB_ENVELOPE envelope;
        uint32_t dwDuration;
        uint32_t t;
        int32_t lAxis;
        int32_t lCross;
    };
    // With both times zero this envelope shapes nothing, so it can be passed like the others and
    // still leave the force steady.
    const KX_FFB_ENVELOPE none{};
    // Attack level, attack time, fade level, fade time. Halfway through this attack a force of
    // -5000 is midway between +2000 and -5000, which is -1500.
    const KX_FFB_ENVELOPE attack{2000, 100000, 0, 0};
    // The fade fills the last 200000 microseconds of the duration: with a duration of 1000000 a
    // force of 8000 is still whole at 800000, 4000 at 900000 and 0 at the end.
    const KX_FFB_ENVELOPE fade{0, 0, 0, 200000};
    const Case cases[] = {
        {10000, 10000, 9000, none, KX_FFB_INFINITE, 0, 10000, 0},
        {10000, 10000, 0, none, KX_FFB_INFINITE, 0, 0, -10000},
        {10000, 10000, 27000, none, KX_FFB_INFINITE, 0, -10000, 0},
        {10000, 10000, -9000, none, KX_FFB_INFINITE, 0, -10000, 0},
        {10000, 10000, 18000, none, KX_FFB_INFINITE, 0, 0, 10000},
        {10000, 10000, 4599, none, KX_FFB_INFINITE, 0, 7071, -7071}, // whole degrees: 45
        {10000, 5000, 9000, none, KX_FFB_INFINITE, 0, 5000, 0},
        {20000, 10000, 9000, none, KX_FFB_INFINITE, 0, 10000, 0},    // magnitude limited on download
        {10000, 30000, 9000, none, KX_FFB_INFINITE, 0, 10000, 0},    // projected force limited
        {-5000, 10000, 9000, attack, KX_FFB_INFINITE, 0, 2000, 0},   // attack level carries no sign
        {-5000, 10000, 9000, attack, KX_FFB_INFINITE, 50000, -1500, 0},
        {-5000, 10000, 9000, attack, KX_FFB_INFINITE, 100000, -5000, 0},
        {8000, 10000, 9000, fade, 1000000, 800000, 8000, 0},
        {8000, 10000, 9000, fade, 1000000, 900000, 4000, 0},
        {8000, 10000, 9000, fade, 1000000, 1000000, 0, 0},
        {8000, 10000, 9000, fade, KX_FFB_INFINITE, 900000, 8000, 0}, // no fade in practice when infinite
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "magnitude " << c.lMagnitude << " direction " << c.lDirection << " t "
                                        << c.t);
        // Each case gets a new effect, so no stored value or parameter of an earlier row can reach
        // a later one.
        KXCmdFFBEffectConstant effect(1, 0);
        EffectRecord<KX_FFB_CONSTANTFORCE> record(KXFFBTest::Constant(c.lMagnitude), c.dwDuration, c.dwGain,
                                                  c.lDirection);
        record.EnvelopeSet(c.envelope);
        ASSERT_TRUE(effect.InitOrUpdate(record.Get(), kAllParams));
        const SoftwareValues values = ValuesAt(effect, c.t);
        EXPECT_EQ(values.lMagnitude, c.lAxis);
        EXPECT_EQ(values.lDirection, c.lCross);
    }
}

// Direction 0 puts the whole force on the cross component, which makes it plain that a device gain
// of one half leaves that part at -8000. The spring then shows which condition values the gain
// reaches: both coefficients are halved, while the edges and the saturation stay.
TEST_F(FfbForceModelTest, DeviceGainScalesMagnitudeAndCoefficientsOnly)
{
    KXCmdFFBEffectConstant constant(1, 0);
    EffectRecord<KX_FFB_CONSTANTFORCE> constantRecord(KXFFBTest::Constant(8000), KX_FFB_INFINITE, 10000, 0);
    ASSERT_TRUE(constant.InitOrUpdate(constantRecord.Get(), kAllParams));
    const SoftwareValues values = ValuesAt(constant, 0, 5000);
    EXPECT_EQ(values.lMagnitude, 0);
    EXPECT_EQ(values.lDirection, -8000); // the cross component is not scaled

    KXCmdFFBEffectPositionSpring spring(2, 1);
    EffectRecord<KX_FFB_CONDITIONAL> springRecord(KXFFBTest::Condition(1000, 10000, -5000, 7000, 500));
    ASSERT_TRUE(spring.InitOrUpdate(springRecord.Get(), kAllParams));
    spring.UpdateForceValues(0);
    int32_t lMagnitude = 0, lDirection = 0, lSum = 0, lDifference = 0, lPos = 0, lNeg = 0;
    uint32_t dwSaturation = 0;
    EXPECT_TRUE(spring.CurrentForceValuesGet(&lMagnitude, &lDirection, &lSum, &lDifference, &lPos, &lNeg,
                                             &dwSaturation, 5000));
    // The edges are the offset plus and minus the dead band: 1000 + 500 and 1000 - 500.
    EXPECT_EQ(lSum, 1500);
    EXPECT_EQ(lDifference, 500);
    EXPECT_EQ(lPos, 5000);
    EXPECT_EQ(lNeg, -2500);
    EXPECT_EQ(dwSaturation, 7000u);
}

// The ramp is a straight line over the duration. From -10000 to 10000 in 1000000 microseconds, a
// quarter of the way is -10000 + 20000 / 4 = -5000. A duration of 0 has no line to follow and
// gives the end value at once.
TEST_F(FfbForceModelTest, RampRunsFromStartToEnd)
{
    struct Case {
        uint32_t dwDuration;
        uint32_t t;
        int32_t lExpected;
    };
    const Case cases[] = {
        {1000000, 0, -10000},    {1000000, 250000, -5000}, {1000000, 500000, 0},
        {1000000, 1000000, 10000}, {KX_FFB_INFINITE, 0, -10000}, {0, 0, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "duration " << c.dwDuration << " t " << c.t);
        KXCmdFFBEffectRamp ramp(1, 0);
        // The start of -20000 is beyond the range and is limited to -10000, the value the first
        // row expects at time 0.
        EffectRecord<KX_FFB_RAMPFORCE> record(KX_FFB_RAMPFORCE{-20000, 10000}, c.dwDuration);
        ASSERT_TRUE(ramp.InitOrUpdate(record.Get(), kAllParams));
        EXPECT_EQ(ValuesAt(ramp, c.t).lMagnitude, c.lExpected);
    }
}

// Makes the periodic effect for an id, with handle 1 on layer 0; the caller owns it. Any id not
// listed gives the falling sawtooth, so a new waveform needs its own case here.
std::unique_ptr<KXCmdFFBEffectPeriodicBase> Waveform(uint32_t dwId)
{
    switch (dwId) {
    case KX_EFFECTID_SQUARE: return std::make_unique<KXCmdFFBEffectPeriodicSquare>(1, 0);
    case KX_EFFECTID_SINE: return std::make_unique<KXCmdFFBEffectPeriodicSine>(1, 0);
    case KX_EFFECTID_TRIANGLE: return std::make_unique<KXCmdFFBEffectPeriodicTriangle>(1, 0);
    case KX_EFFECTID_SAWTOOTHUP: return std::make_unique<KXCmdFFBEffectPeriodicSawtoothUp>(1, 0);
    default: return std::make_unique<KXCmdFFBEffectPeriodicSawtoothDown>(1, 0);
    }
}

TEST_F(FfbForceModelTest, WaveformsByPhaseAngle)
{
    struct Case {
        uint32_t dwId;
        uint32_t dwMagnitude;
        int32_t lOffset;
        uint32_t dwPhase;
        uint32_t dwPeriod;
        uint32_t t;
        int32_t lExpected;
    };
    // With a period of 360000 the position t is the angle in thousandths of a degree.
    const uint32_t kDegrees = 360000;
    // The triangle climbs from -M at 0 degrees to +M at 180 and falls back, so 225 degrees gives
    // 9000 - 18000 * 45 / 180 = 4500. The rising sawtooth moves 2 * M in one period, here 10 per
    // degree: -1800 + 3590 = 1790 at 359 degrees. A square wave with a phase of 9000 (90 degrees)
    // is a quarter period ahead and changes sign at 25000 instead of 50000. Sine values are
    // truncated, hence 4999 at 30 degrees.
    const Case cases[] = {
        {KX_EFFECTID_SQUARE, 5000, 0, 0, 100000, 0, 5000},
        {KX_EFFECTID_SQUARE, 5000, 0, 0, 100000, 49999, 5000},
        {KX_EFFECTID_SQUARE, 5000, 0, 0, 100000, 50000, -5000},
        {KX_EFFECTID_SQUARE, 5000, 0, 9000, 100000, 24999, 5000},
        {KX_EFFECTID_SQUARE, 5000, 0, 9000, 100000, 25000, -5000},
        {KX_EFFECTID_SQUARE, 5000, 0, 0, 100000, 100000, 5000}, // the next period
        {KX_EFFECTID_SINE, 10000, 0, 0, kDegrees, 90000, 10000},
        {KX_EFFECTID_SINE, 10000, 0, 0, kDegrees, 30000, 4999},
        {KX_EFFECTID_SINE, 10000, 0, 0, kDegrees, 270000, -10000},
        {KX_EFFECTID_SINE, 10000, 0, 3099, kDegrees, 0, 4999}, // phase in whole degrees: 30
        {KX_EFFECTID_TRIANGLE, 9000, 0, 0, kDegrees, 0, -9000},
        {KX_EFFECTID_TRIANGLE, 9000, 0, 0, kDegrees, 90000, 0},
        {KX_EFFECTID_TRIANGLE, 9000, 0, 0, kDegrees, 180000, 9000},
        {KX_EFFECTID_TRIANGLE, 9000, 0, 0, kDegrees, 225000, 4500},
        {KX_EFFECTID_TRIANGLE, 9000, 0, 0, kDegrees, 270000, 0},
        {KX_EFFECTID_TRIANGLE, 9000, 0, 0, kDegrees, 359000, -8900},
        {KX_EFFECTID_SAWTOOTHUP, 1800, 0, 0, kDegrees, 0, -1800},
        {KX_EFFECTID_SAWTOOTHUP, 1800, 0, 0, kDegrees, 179000, -10},
        {KX_EFFECTID_SAWTOOTHUP, 1800, 0, 0, kDegrees, 180000, 0},
        {KX_EFFECTID_SAWTOOTHUP, 1800, 0, 0, kDegrees, 359000, 1790},
        {KX_EFFECTID_SAWTOOTHDOWN, 1800, 0, 0, kDegrees, 0, 1800},
        {KX_EFFECTID_SAWTOOTHDOWN, 1800, 0, 0, kDegrees, 179000, 10},
        {KX_EFFECTID_SAWTOOTHDOWN, 1800, 0, 0, kDegrees, 180000, 0},
        {KX_EFFECTID_SAWTOOTHDOWN, 1800, 0, 0, kDegrees, 359000, -1790},
        {KX_EFFECTID_SINE, 10000, 10000, 0, kDegrees, 90000, 10000}, // 20000 limited on the axis
        {KX_EFFECTID_SQUARE, 20000, 0, 40000, 100000, 0, -10000},  // limits: 10000 and 359 degrees
        {KX_EFFECTID_SQUARE, 0, -3000, 0, 100000, 0, -3000},       // offset alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "waveform " << c.dwId << " t " << c.t << " phase " << c.dwPhase);
        auto effect = Waveform(c.dwId);
        // The record's default direction of 9000 puts the whole wave on the axis, and its default
        // gain of 10000 leaves it unscaled, so lMagnitude is the wave's own value.
        EffectRecord<KX_FFB_PERIODIC> record(KX_FFB_PERIODIC{c.dwMagnitude, c.lOffset, c.dwPhase, c.dwPeriod});
        ASSERT_TRUE(effect->InitOrUpdate(record.Get(), kAllParams));
        EXPECT_EQ(ValuesAt(*effect, c.t).lMagnitude, c.lExpected);
    }
}

// Two degenerate records behave differently: without a period the last value stays, while without
// magnitude and offset the value becomes 0. Both are accepted on download and log a line when the
// values are updated.
TEST_F(FfbForceModelTest, PeriodicWithoutPeriodOrForceLogsAndKeepsOrClearsItsValue)
{
    auto effect = Waveform(KX_EFFECTID_SINE);
    EffectRecord<KX_FFB_PERIODIC> record(KX_FFB_PERIODIC{10000, 0, 0, 360000});
    ASSERT_TRUE(effect->InitOrUpdate(record.Get(), kAllParams));
    // A value other than zero has to be stored first, or keeping it and clearing it would look the
    // same below.
    ASSERT_EQ(ValuesAt(*effect, 90000).lMagnitude, 10000);

    record.Params.dwPeriod = 0;
    ASSERT_TRUE(effect->InitOrUpdate(record.Get(), kAllParams));
    // A sine is 0 at time 0, so 10000 can only be the value kept from the earlier update, which
    // the new download did not reset either.
    EXPECT_EQ(ValuesAt(*effect, 0).lMagnitude, 10000);
    EXPECT_EQ(KXTest::DebugCount("<< KVEffectPeriodicBase::UpdateForceValues (m_diPeriodic.dwPeriod == 0)\n "), 1u);

    record.Params = KX_FFB_PERIODIC{0, 0, 0, 360000};
    ASSERT_TRUE(effect->InitOrUpdate(record.Get(), kAllParams));
    // The stored value was still 10000, so 0 here shows that it was cleared and not just kept.
    EXPECT_EQ(ValuesAt(*effect, 90000).lMagnitude, 0);
    EXPECT_EQ(KXTest::DebugCount("<< KVEffectPeriodicBase::UpdateForceValues (m_diPeriodic.dwMagnitude == 0) && "
                                 "(m_diPeriodic.lOffset == 0)\n "),
              1u);
}

TEST_F(FfbForceModelTest, PeriodicEnvelopeShapesTheMagnitude)
{
    // Square at +M for the first half: the attack takes M from 0 up to 6000.
    auto effect = Waveform(KX_EFFECTID_SQUARE);
    // The period is as long as the duration, so the times tested all lie in the positive half of
    // the wave and any change in the result comes from the envelope.
    EffectRecord<KX_FFB_PERIODIC> record(KX_FFB_PERIODIC{6000, 0, 0, 1000000}, 1000000);
    record.EnvelopeSet(KX_FFB_ENVELOPE{0, 200000, 0, 0});
    ASSERT_TRUE(effect->InitOrUpdate(record.Get(), kAllParams));
    EXPECT_EQ(ValuesAt(*effect, 0).lMagnitude, 0);
    EXPECT_EQ(ValuesAt(*effect, 100000).lMagnitude, 3000);
    EXPECT_EQ(ValuesAt(*effect, 200000).lMagnitude, 6000);
}

// The difference is the offset minus the dead band and the sum is the offset plus it, so a
// negative dead band swaps the two. The saturation reported is the positive one, 8000 and not 3000
// in the first row. Coefficients are limited to 10000 before the effect gain is applied, so a gain
// of 25000 still takes them to 25000. In the last row the sum would be -2147493648, below the
// 32-bit range, and stops at INT32_MIN.
TEST_F(FfbForceModelTest, ConditionValuesAndLimits)
{
    struct Case {
        KX_FFB_CONDITIONAL condition;
        uint32_t dwGain;
        int32_t lDifference;
        int32_t lSum;
        int32_t lPos;
        int32_t lNeg;
        uint32_t dwSaturation;
    };
    const Case cases[] = {
        {{1000, 10000, -5000, 8000, 3000, 500}, 5000, 500, 1500, 5000, -2500, 8000},
        {{1000, 10000, -5000, 8000, 3000, -500}, 10000, 1500, 500, 10000, -5000, 8000}, // edges swap
        {{20000, 30000, -30000, 50000, 50000, 20000}, 10000, 0, 20000, 10000, -10000, 10000},
        {{0, 10000, 10000, 10000, 0, 0}, 25000, 0, 0, 25000, 25000, 10000}, // effect gain above 1
        {{-10000, 0, 0, 0, 0, INT32_MIN}, 10000, 2147473648, INT32_MIN, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.condition.lOffset << " dead band " << c.condition.lDeadBand);
        KXCmdFFBEffectPositionDamper damper(1, 1);
        EffectRecord<KX_FFB_CONDITIONAL> record(c.condition, KX_FFB_INFINITE, c.dwGain);
        ASSERT_TRUE(damper.InitOrUpdate(record.Get(), kAllParams));
        damper.UpdateForceValues(0);
        int32_t lSum = 0, lDifference = 0, lPos = 0, lNeg = 0;
        uint32_t dwSaturation = 0;
        // This getter takes no device gain, so the coefficients carry the effect's own gain alone:
        // 10000 at a gain of 5000 gives 5000.
        ASSERT_TRUE(damper.CurrentForceValuesHWGet(&lSum, &lDifference, &lPos, &lNeg, &dwSaturation));
        EXPECT_EQ(lDifference, c.lDifference);
        EXPECT_EQ(lSum, c.lSum);
        EXPECT_EQ(lPos, c.lPos);
        EXPECT_EQ(lNeg, c.lNeg);
        EXPECT_EQ(dwSaturation, c.dwSaturation);
    }
}

TEST_F(FfbForceModelTest, ValueGettersRefuseNullPointers)
{
    KXCmdFFBEffectConstant constant(1, 0);
    int32_t lValue = 0;
    EXPECT_FALSE(constant.CurrentForceValuesSWGet(&lValue, nullptr));
    EXPECT_FALSE(constant.CurrentForceValuesHWGet(&lValue, &lValue, &lValue, &lValue, nullptr));
    EXPECT_EQ(KXTest::DebugCount("KXCmdFFBEffectConstant::CurrentForceValuesSWGet failed! NULL == plMagnitudeOut || "
                                 "NULL == plDirectionOut\n"),
              1u);
    KXCmdFFBEffectPositionSpring spring(1, 1);
    uint32_t dwValue = 0;
    EXPECT_FALSE(spring.CurrentForceValuesHWGet(&lValue, nullptr, &lValue, &lValue, &dwValue));
    // Both pointers are valid here; the refusal comes from the spring, which has no software force
    // to report.
    EXPECT_FALSE(spring.CurrentForceValuesSWGet(&lValue, &lValue));
    EXPECT_EQ(KXTest::DebugCount("KXCmdFFBEffectPositionBase::CurrentForceValuesHWGet failed! invalid Parameter\n"),
              1u);
}

// The two kinds use different arguments. The spring writes the difference and the sum of the first
// two, 400 and 1000, and leaves the rest alone. The damper ignores those two and scales the last
// three values by a percentage: 200, -300 and 1000 at 50 become 100, -150 and 500.
TEST_F(FfbForceModelTest, CalculatePositionOfSpringAndDamper)
{
    int32_t l1 = 0, l2 = 0, l3 = 200, l4 = -300;
    uint32_t dw5 = 1000;
    KXCmdFFBEffectPositionSpring spring(1, 1);
    spring.CalculatePosition(700, 300, &l1, &l2, &l3, &l4, &dw5, 50);
    EXPECT_EQ(l1, 400);
    EXPECT_EQ(l2, 1000);
    EXPECT_EQ(l3, 200);

    KXCmdFFBEffectPositionDamper damper(1, 2);
    damper.CalculatePosition(0, 0, &l1, &l2, &l3, &l4, &dw5, 50);
    // The 400 is what the spring wrote above, which shows that the damper does not touch this
    // output.
    EXPECT_EQ(l1, 400);
    EXPECT_EQ(l3, 100);
    EXPECT_EQ(l4, -150);
    EXPECT_EQ(dw5, 500u);

    // One null pointer makes the whole call do nothing: l4 stays at -150 and is not halved again
    // to -75.
    damper.CalculatePosition(0, 0, &l1, &l2, nullptr, &l4, &dw5, 50);
    EXPECT_EQ(l4, -150);
    EXPECT_EQ(KXTest::DebugCount("KXCmdFFBEffectPositionDamper::CalculatePosition failed! invalid Parameter\n"), 1u);
}

// Played through the effect's clock, times of 2^32 microseconds (71.6
// minutes) and more stay exact: no attack starts again, no wave jumps, a
// ramp stays at its end, an infinite effect never fades and the last of many
// iterations comes when it is due.
TEST_F(FfbForceModelTest, LongPlayingEffectsKeepTheirShape)
{
    KX_FFB_CONSTANTFORCE constant{-5000};
    KX_FFB_CONSTANTFORCE steady{8000};
    KX_FFB_RAMPFORCE ramp{-10000, 10000};
    KX_FFB_PERIODIC square{5000, 0, 0, 100000};
    const KX_FFB_ENVELOPE none{};
    const KX_FFB_ENVELOPE attack{2000, 1000000, 0, 0};
    const KX_FFB_ENVELOPE fade{0, 0, 0, 200000};
    const uint64_t k2To32 = 1ull << 32;
    const uint64_t kSecond = 1000000;
    struct Case {
        const char* name;
        // A function and not an effect, so that each case creates its own after the clock is set.
        std::function<KXFFBEffectBase*()> make;
        // Points at one of the parameter records above, which must therefore outlive the table;
        // cbParams has to match that record's size.
        void* pParams;
        uint32_t cbParams;
        KX_FFB_ENVELOPE envelope;
        uint32_t dwDuration;
        uint32_t dwIterations;
        uint64_t qwElapsed;
        uint32_t dwStatus;
        int32_t lAxis;
    };
    const auto makeConstant = [] { return new KXCmdFFBEffectConstant(1, 0); };
    // Each elapsed time gives a different force if it is cut to 32 bits. 4295 seconds would become
    // 32704 microseconds and fall back into the attack. The square wave would sit at 25000, in its
    // positive half, instead of 92296 in the negative one. The fade row lies 100000 before 2^32,
    // within the fade time of an end placed there.
    const Case cases[] = {
        {"attack at the start", makeConstant, &constant, 4, attack, KX_FFB_INFINITE, 1, 0, KX_ES_PLAYING, 2000},
        {"attack once only", makeConstant, &constant, 4, attack, KX_FFB_INFINITE, 1, 4295 * kSecond, KX_ES_PLAYING,
         -5000},
        {"no fade when infinite", makeConstant, &steady, 4, fade, KX_FFB_INFINITE, 1, k2To32 - 100000,
         KX_ES_PLAYING, 8000},
        {"many iterations", makeConstant, &steady, 4, none, 1000000, 5000, 4295 * kSecond + 500000, KX_ES_PLAYING,
         8000},
        {"ramp at its end", [] { return new KXCmdFFBEffectRamp(1, 0); }, &ramp, 8, none, KX_FFB_INFINITE, 1,
         k2To32 + kSecond, KX_ES_PLAYING, 10000},
        {"square wave", [] { return new KXCmdFFBEffectPeriodicSquare(1, 0); }, &square, 16, none, KX_FFB_INFINITE, 1,
         k2To32 + 25000, KX_ES_PLAYING, -5000}, // 2^32 + 25000 is 92296 into its period
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock counts milliseconds and the effect microseconds: Start takes this moment as
        // 1000000, which is why the time passed below begins with 1000 * 1000.
        KXSim::ClockSetManual(1000);
        std::unique_ptr<KXFFBEffectBase> effect(c.make());
        KX_FFB_EFFECT record{};
        record.dwDuration = c.dwDuration;
        record.dwGain = 10000;
        record.lDirection[0] = 9000;
        KX_FFB_ENVELOPE envelope = c.envelope;
        record.pEnvelope = &envelope;
        record.TypeSpecificParamsSize = c.cbParams;
        record.pTypeSpecificParams = c.pParams;
        ASSERT_TRUE(effect->InitOrUpdate(&record, kAllParams));
        ASSERT_TRUE(effect->Start(c.dwIterations));
        // The time is handed in directly, so the clock need not move. This call also updates the
        // forces, so the values can be read next without UpdateForceValues.
        EXPECT_EQ(effect->UpdateAndGetStatus(1000 * 1000 + static_cast<int64_t>(c.qwElapsed)), c.dwStatus);
        int32_t lAxis = 0, lCross = 0, unused[4] = {};
        uint32_t dwUnused = 0;
        ASSERT_TRUE(effect->CurrentForceValuesGet(&lAxis, &lCross, &unused[0], &unused[1], &unused[2], &unused[3],
                                                  &dwUnused, 10000));
        EXPECT_EQ(lAxis, c.lAxis);
    }
}

TEST_F(FfbForceModelTest, SharedCalculations)
{
    using namespace KXUtil::Effect;
    // The third argument is the level at the end of the time and the fourth the level at its
    // start, so a position of 0 gives -3000.
    EXPECT_EQ(EnvelopeInterpolate(0, 0, 7000, -3000), -3000); // T of 0 counts as 1
    EXPECT_EQ(EnvelopeInterpolate(1, 0, 7000, -3000), 7000);
    // The level is taken as unsigned: a quarter of 4294967295 is 1073741823.75, truncated. Read as
    // a signed -1 it would give 0.
    EXPECT_EQ(EnvelopeInterpolate(1, 4, 0xFFFFFFFF, 0), 1073741823);
    EXPECT_EQ(AxisComponentGet(5000, 3000), 2499);  // sin 30 degrees, truncated
    EXPECT_EQ(CrossComponentGet(5000, 6000), -2500);
    // The component is limited to 10000 after the projection, however large the magnitude.
    EXPECT_EQ(AxisComponentGet(INT32_MAX, 9000), 10000);
    EXPECT_EQ(TruncateToInt32(-2.9), -2);
    // A value beyond the 32-bit range stops at the limit and does not wrap.
    EXPECT_EQ(TruncateToInt32(1e12), INT32_MAX);
    // The range goes past both ends of the hardware ids, 7 to 10, so a limit that is off by one
    // shows.
    for (uint32_t id = 0; id <= 11; ++id)
        EXPECT_EQ(IsHardwareEffect(id), id >= 7 && id <= 10) << id;
}

} // namespace
