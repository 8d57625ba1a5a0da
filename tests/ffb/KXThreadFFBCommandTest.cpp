// The command thread end to end on a simulated wheel base: what reaches the
// primary collection, when, and in which order.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "core/KXDebugTrace.h"
#include "ffb/KXCmdFFBEffectConstant.h"
#include "ffb/KXCmdFFBEffectPosition.h"
#include "ffb/KXFFBTestSupport.h"

namespace {

using KXFFBTest::Condition;
using KXFFBTest::Constant;
using KXFFBTest::EffectRecord;
using KXFFBTest::kAllParams;
using KXFFBTest::Report;
using KXFFBTest::WaitUntil;

using KXFFBTest::kNeverChanges;

// The clock value the fixture starts with (microseconds).
constexpr uint64_t kStartUs = 1000000;
const auto kConstant5000 = Report({0x01, 0x08, 0xFF, 0xBF, 0x00, 0x00, 0x01});
const auto kConstantStop = Report({0x03, 0x08, 0, 0, 0, 0, 0});

class FfbCommandThreadTest : public KXFFBTest::WheelTest {
protected:
    // The thread goes idle: it says it stopped sending and waits for a new
    // request, so no pass follows, and the writes end with the expected ones.
    void ExpectIdle(size_t expectedWrites)
    {
        EXPECT_TRUE(WaitUntil([&] { return KXFFBTestAccess::IsIdle(Thread()); }));
        const uint64_t passes = Thread()->PassCountGet();
        EXPECT_EQ(WritesFlushed(), expectedWrites);
        EXPECT_EQ(Thread()->PassCountGet(), passes);
    }

    // Everything written since *pSeen (a count of writes, markers included)
    // is the reports; *pSeen then counts them and the flush's marker.
    void ExpectWrittenSince(size_t* pSeen, const std::vector<std::vector<uint8_t>>& reports, const char* what)
    {
        const size_t written = WritesFlushed();
        ASSERT_EQ(written, *pSeen + reports.size()) << what;
        const auto writes = KXSim::Writes(m_wheel.primaryPath);
        for (size_t i = 0; i < reports.size(); ++i)
            EXPECT_EQ(writes[*pSeen + i], reports[i]) << what;
        *pSeen = written + 1;
    }

    // A spring with the record, playing for ever on the layer, in a list
    // whose passes the test runs itself; null if it could not be set up.
    static KXFFBEffectBase* SpringPlaying(KXFFBListEffects& list, uint32_t dwLayer,
                                          EffectRecord<KX_FFB_CONDITIONAL>& record)
    {
        auto* spring = new KXCmdFFBEffectPositionSpring(KXFFBTest::kFirstHandle, dwLayer);
        if (!list.EntryInsert(spring))
            return nullptr;
        const bool bOk = spring->InitOrUpdate(record.Get(), kAllParams) && spring->Start(KX_FFB_INFINITE);
        return bOk ? spring : nullptr;
    }
};

TEST_F(FfbCommandThreadTest, ConstantForceIsSentOnceThenStoppedAndTheThreadGoesIdle)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(5000));
    const uint32_t handle = Download(KX_EFFECTID_CONSTANTFORCE, record, kAllParams | KX_DL_START);
    EXPECT_EQ(Writes(1)[0], kConstant5000);

    // A steady force queues nothing more, and nothing it plays changes by
    // itself: the thread sleeps until a request, without a time limit.
    EXPECT_EQ(CaughtUp(), kNeverChanges);
    EXPECT_EQ(WriteCount(), 1u);

    EXPECT_EQ(m_pFFB->StopEffect(handle), KX_SUCCESS);
    const auto writes = Writes(2);
    EXPECT_EQ(writes[1], kConstantStop);
    ExpectIdle(2);
    EXPECT_EQ(State(), KX_FFB_STATE_STOPPED);
}

TEST_F(FfbCommandThreadTest, SoftwareForcesAreSummedAndLimited)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> first(Constant(6000));
    EffectRecord<KX_FFB_CONSTANTFORCE> second(Constant(7000));
    first.Effect.dwStartDelay = second.Effect.dwStartDelay = 1000;
    Download(KX_EFFECTID_CONSTANTFORCE, first, kAllParams | KX_DL_START);
    Download(KX_EFFECTID_CONSTANTFORCE, second, kAllParams | KX_DL_START);
    EXPECT_EQ(CaughtUp(), kStartUs + 1000) << "the thread sleeps until the delay ends";
    EXPECT_EQ(WriteCount(), 0u); // delayed effects send nothing
    KXSim::ClockAdvance(1);
    EXPECT_EQ(Writes(1)[0], Report({0x01, 0x08, 0xFF, 0xFF, 0x00, 0x00, 0x01}));
    EXPECT_TRUE(KXTest::DebugText().find("KXThreadFFBCommand::PrivateCalculateAndSend lMagnitudeTotal:13000 "
                                         "lDirectionTotal:0\n") != std::string::npos);
}

TEST_F(FfbCommandThreadTest, StartDelayDurationAndTheEndOfTheLastIteration)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(5000), 1000000);
    record.Effect.dwStartDelay = 500000;
    const uint32_t handle = Download(KX_EFFECTID_CONSTANTFORCE, record, kAllParams | KX_DL_START);
    EXPECT_EQ(CaughtUp(), kStartUs + 500000) << "the thread sleeps until the delay ends";
    EXPECT_EQ(Status(handle), KX_ES_DELAYED);
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(WriteCount(), 0u);

    ClockStep(500);
    EXPECT_EQ(Writes(1)[0], kConstant5000);
    EXPECT_EQ(Status(handle), KX_ES_PLAYING);
    EXPECT_EQ(CaughtUp(), kStartUs + 1500001) << "then until just past the end";

    ClockStep(1000); // exactly the end: still playing
    EXPECT_EQ(CaughtUp(), kStartUs + 1500001);
    EXPECT_EQ(Status(handle), KX_ES_PLAYING);
    EXPECT_EQ(WriteCount(), 1u);

    KXSim::ClockAdvance(1); // the thread's own wait ends: no telling needed
    EXPECT_EQ(Writes(2)[1], kConstantStop);
    EXPECT_EQ(Status(handle), KX_ES_STOPPED);
    ExpectIdle(2);
}

// 5000 iterations of one second end after 5000 s, not when the total
// passes 2^32 microseconds (about 705 s).
TEST_F(FfbCommandThreadTest, ManyIterationsOfALongEffectEndWhenDue)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(5000), 1000000);
    const uint32_t handle = Download(KX_EFFECTID_CONSTANTFORCE, record);
    ASSERT_EQ(m_pFFB->StartEffect(handle, 0, 5000), KX_SUCCESS);
    EXPECT_EQ(Writes(1)[0], kConstant5000);
    const uint64_t qwEnd = kStartUs + 5000ull * 1000000;
    for (uint64_t qwSeconds : {706u, 4295u, 5000u}) {
        KXSim::ClockSetManual(1000 + qwSeconds * 1000);
        Thread()->WakeRequest(); // the jump, told (ClockStep)
        EXPECT_EQ(CaughtUp(), qwEnd + 1) << qwSeconds << " s";
        EXPECT_EQ(Status(handle), KX_ES_PLAYING) << qwSeconds << " s";
    }
    EXPECT_EQ(WriteCount(), 1u);
    KXSim::ClockAdvance(1);
    EXPECT_EQ(Writes(2)[1], kConstantStop);
    EXPECT_EQ(Status(handle), KX_ES_STOPPED);
}

TEST_F(FfbCommandThreadTest, SquareWaveFollowsTheClock)
{
    EffectRecord<KX_FFB_PERIODIC> record(KX_FFB_PERIODIC{5000, 0, 0, 100000});
    Download(KX_EFFECTID_SQUARE, record, kAllParams | KX_DL_START);
    EXPECT_EQ(Writes(1)[0], kConstant5000);
    KXSim::ClockAdvance(49);
    // A periodic force is followed every tick, as with a pass every
    // millisecond.
    EXPECT_EQ(CaughtUp(), kStartUs + 50000);
    EXPECT_EQ(WriteCount(), 1u);
    KXSim::ClockAdvance(1);
    EXPECT_EQ(Writes(2)[1], Report({0x01, 0x08, 0x00, 0x40, 0x00, 0x00, 0x01}));
    KXSim::ClockAdvance(50);
    EXPECT_EQ(Writes(3)[2], kConstant5000);
}

TEST_F(FfbCommandThreadTest, SpringReportIsSentOnceAndItsStopOnce)
{
    EffectRecord<KX_FFB_CONDITIONAL> record(Condition(0, 10000, -5000, 10000, 500));
    const uint32_t handle = Download(KX_EFFECTID_SPRING, record, kAllParams | KX_DL_START);
    EXPECT_EQ(Writes(1)[0], Report({0x11, 0x0B, 0x79, 0x86, 0xF8, 0x01, 0xFF}));
    EXPECT_EQ(CaughtUp(), kNeverChanges);
    EXPECT_EQ(WriteCount(), 1u);
    EXPECT_EQ(m_pFFB->StopEffect(handle), KX_SUCCESS);
    EXPECT_EQ(Writes(2)[1], Report({0x13, 0x0B, 0, 0, 0, 0, 0}));
    ExpectIdle(2);
}

// Hardware reports go out in list order, then the one constant-force report;
// steady effects queue nothing more, whatever their number.
TEST_F(FfbCommandThreadTest, SteadyEffectsQueueNothingAfterTheirFirstReports)
{
    for (uint32_t count : {2u, 15u, 20u}) {
        SCOPED_TRACE(testing::Message() << count << " hardware effects");
        DrainWrites();
        EffectRecord<KX_FFB_CONSTANTFORCE> constant(Constant(5000));
        constant.Effect.dwStartDelay = 1000;
        const uint32_t constantHandle = Download(KX_EFFECTID_CONSTANTFORCE, constant, kAllParams | KX_DL_START);
        std::vector<uint32_t> handles{constantHandle};
        std::vector<std::vector<uint8_t>> expected;
        for (uint32_t i = 0; i < count; ++i) {
            const bool bSpring = i % 2 == 0;
            EffectRecord<KX_FFB_CONDITIONAL> record(Condition(0, 5000, 5000, 10000, 0));
            record.Effect.dwStartDelay = 1000;
            const uint32_t handle =
                Download(bSpring ? KX_EFFECTID_SPRING : KX_EFFECTID_DAMPER, record, kAllParams | KX_DL_START);
            handles.push_back(handle);
            const int layerByte = static_cast<int>(Layer(handle) * 16 + 1);
            expected.push_back(bSpring ? Report({layerByte, 0x0B, 0x80, 0x80, 0x88, 0x00, 0xFF})
                                       : Report({layerByte, 0x0C, 0x08, 0x00, 0x08, 0x00, 0xFF}));
        }
        expected.push_back(kConstant5000);
        EXPECT_EQ(CaughtUp(), TimeMicrosecondsGet() + 1000) << "the delays end together";
        EXPECT_EQ(WriteCount(), 0u);

        KXSim::ClockAdvance(1); // every effect starts playing in the same pass
        // Beyond 15 the layers are shared (the 16th and later effects get
        // layer 1): one report per kind and layer, 16 in all.
        const size_t reports = count <= 15 ? expected.size() : 17;
        const auto writes = Writes(reports);
        if (count <= 15) {
            EXPECT_EQ(writes, expected);
        }
        EXPECT_EQ(CaughtUp(), kNeverChanges);
        EXPECT_EQ(WritesFlushed(), reports);

        for (uint32_t handle : handles)
            EXPECT_EQ(m_pFFB->DestroyEffect(handle), KX_SUCCESS);
        ASSERT_TRUE(WaitUntil([&] { return State() == KX_FFB_STATE_EMPTY; }));
    }
}

// Two springs on one layer (the 1st and the 16th): the layer carries the
// later one's report while both play, the one still playing when the other
// stops, and a stop only when both have stopped.
TEST_F(FfbCommandThreadTest, ASharedLayerCarriesThePlayingEffect)
{
    EffectRecord<KX_FFB_CONDITIONAL> early(Condition(0, 5000, 5000, 10000, 0));
    EffectRecord<KX_FFB_CONDITIONAL> late(Condition(0, 10000, -5000, 10000, 500));
    std::vector<uint32_t> handles;
    for (int i = 0; i < 15; ++i)
        handles.push_back(Download(KX_EFFECTID_SPRING, early, kAllParams | KX_DL_START));
    const uint32_t lateHandle = Download(KX_EFFECTID_SPRING, late, kAllParams | KX_DL_START);
    ASSERT_EQ(Layer(handles[0]), 1u);
    ASSERT_EQ(Layer(lateHandle), 1u);
    const auto earlyPlay = Report({0x11, 0x0B, 0x80, 0x80, 0x88, 0x00, 0xFF});
    const auto latePlay = Report({0x11, 0x0B, 0x79, 0x86, 0xF8, 0x01, 0xFF});
    const auto stop = Report({0x13, 0x0B, 0, 0, 0, 0, 0});
    // The last report written for layer 1, once the thread has taken the
    // change and everything queued is written.
    const auto layerOneSettled = [&] {
        EXPECT_EQ(CaughtUp(), kNeverChanges);
        WritesFlushed();
        std::vector<uint8_t> last;
        for (const auto& write : KXSim::Writes(m_wheel.primaryPath)) {
            if (write.size() > 2 && (write[1] == 0x11 || write[1] == 0x13) && write[2] == 0x0B)
                last = write;
        }
        return last;
    };
    EXPECT_EQ(layerOneSettled(), latePlay);
    ASSERT_EQ(m_pFFB->StopEffect(lateHandle), KX_SUCCESS);
    EXPECT_EQ(layerOneSettled(), earlyPlay);
    ASSERT_EQ(m_pFFB->StopEffect(handles[0]), KX_SUCCESS);
    EXPECT_EQ(layerOneSettled(), stop);
}

TEST_F(FfbCommandThreadTest, DestroyingAPlayingDamperSendsItsStopThenFreesItsLayer)
{
    EffectRecord<KX_FFB_CONDITIONAL> damper(Condition(0, 5000, -10000, 0, 0));
    const uint32_t handle = Download(KX_EFFECTID_DAMPER, damper, kAllParams | KX_DL_START);
    EXPECT_EQ(Layer(handle), 1u);
    EXPECT_EQ(Writes(1)[0], Report({0x11, 0x0C, 0x0F, 0x01, 0x08, 0x00, 0xFF}));

    EXPECT_EQ(m_pFFB->DestroyEffect(handle), KX_SUCCESS);
    uint32_t dwStatus = 0;
    const int32_t status = m_pFFB->GetEffectStatus(handle, &dwStatus);
    EXPECT_TRUE(status == KX_ERROR_INVALID_HANDLE || dwStatus == KX_ES_DESTROYING);
    EXPECT_EQ(Writes(2)[1], Report({0x13, 0x0C, 0, 0, 0, 0, 0xFF}));
    ASSERT_TRUE(WaitUntil([&] { return m_pFFB->GetEffectStatus(handle, &dwStatus) == KX_ERROR_INVALID_HANDLE; }));
    EXPECT_EQ(State(), KX_FFB_STATE_EMPTY);

    EffectRecord<KX_FFB_CONDITIONAL> spring(Condition(0, 5000, 5000, 0, 0));
    EXPECT_EQ(Layer(Download(KX_EFFECTID_SPRING, spring)), 1u);
}

TEST_F(FfbCommandThreadTest, DestroyingTheManagerSendsNoStopReports)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(5000));
    Download(KX_EFFECTID_CONSTANTFORCE, record, kAllParams | KX_DL_START);
    ASSERT_EQ(Writes(1)[0], kConstant5000);
    const int32_t refs = m_pDevice->RefCountGet();
    m_pFFB->Destroy();
    m_pFFB = nullptr;
    EXPECT_EQ(m_pDevice->RefCountGet(), refs - 1);
    EXPECT_EQ(WritesFlushed(), 1u) << "the ended thread queued nothing more";
    EXPECT_EQ(KXTest::DebugCount("KXFFB::KXFFB exited.\n"), 1u);
}

TEST_F(FfbCommandThreadTest, ResetSendsTheStopOfEveryKindAndLayerAndEndsTheThread)
{
    EffectRecord<KX_FFB_CONDITIONAL> spring(Condition(0, 10000, -5000, 10000, 500));
    const uint32_t handle = Download(KX_EFFECTID_SPRING, spring, kAllParams | KX_DL_START);
    const auto play = Report({0x11, 0x0B, 0x79, 0x86, 0xF8, 0x01, 0xFF});
    EXPECT_EQ(Writes(1)[0], play);
    EXPECT_EQ(m_pFFB->StopEffect(handle), KX_SUCCESS);
    EXPECT_EQ(Writes(2)[1], Report({0x13, 0x0B, 0, 0, 0, 0, 0}));

    EXPECT_EQ(m_pFFB->SendForceFeedbackCommand(KX_FFB_COMMAND_RESET), KX_SUCCESS);
    const auto writes = Writes(50);
    ASSERT_EQ(writes.size(), 50u);
    size_t i = 2;
    for (int layer = 0; layer < 16; ++layer) {
        for (int kind : {0x08, 0x0B, 0x0C})
            EXPECT_EQ(writes[i++], Report({layer * 16 + 3, kind, 0, 0, 0, 0, 0})) << "layer " << layer;
    }
    EXPECT_FALSE(Thread()->IsRunning());
    EXPECT_EQ(Status(handle), KX_ES_STOPPED); // a reset keeps the effects

    // Without the thread a start changes only the state.
    EXPECT_EQ(m_pFFB->StartEffect(handle, 0, 1), KX_SUCCESS);
    EXPECT_EQ(WritesFlushed(), 50u);
    KXSim::WritesClear();

    // A new download starts the thread, which acts on the start; the first
    // report is queued again although it equals the one before the reset.
    EffectRecord<KX_FFB_CONSTANTFORCE> constant(Constant(0));
    Download(KX_EFFECTID_CONSTANTFORCE, constant);
    EXPECT_EQ(Writes(1)[0], play);
}

TEST_F(FfbCommandThreadTest, GainStartsAtFullScaleAndFollowsSetForceFeedbackGain)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(10000));
    Download(KX_EFFECTID_CONSTANTFORCE, record, kAllParams | KX_DL_START);
    EXPECT_EQ(Writes(1)[0], Report({0x01, 0x08, 0xFF, 0xFF, 0x00, 0x00, 0x01})) << "no gain set yet";
    EXPECT_EQ(m_pFFB->SetForceFeedbackGain(5000), KX_SUCCESS);
    EXPECT_EQ(m_pDevice->ForceFeedbackGainGet(), 5000u);
    EXPECT_EQ(Writes(2)[1], kConstant5000);

    EXPECT_EQ(m_pFFB->SetForceFeedbackGain(0), KX_SUCCESS);
    EXPECT_EQ(m_pDevice->ForceFeedbackGainGet(), 1u);
    EXPECT_EQ(m_pFFB->SetForceFeedbackGain(20000), KX_SUCCESS);
    EXPECT_EQ(m_pDevice->ForceFeedbackGainGet(), 10000u);
}

// The gain the application set is the device's: a thread restarted after a
// reset, or the thread of a new manager, computes with it from its first
// report on.
TEST_F(FfbCommandThreadTest, TheGainSetSurvivesAResetAndANewManager)
{
    struct Case {
        const char* name;
        bool bNewManager;
    };
    const Case cases[] = {{"reset", false}, {"new manager", true}};
    EXPECT_EQ(m_pFFB->SetForceFeedbackGain(5000), KX_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRecord<KX_FFB_CONSTANTFORCE> full(Constant(10000));
        const uint32_t handle = Download(KX_EFFECTID_CONSTANTFORCE, full, kAllParams | KX_DL_START);
        ASSERT_TRUE(WaitUntil([&] { return !KXSim::Writes(m_wheel.primaryPath).empty(); }));
        EXPECT_EQ(KXSim::Writes(m_wheel.primaryPath).back(), kConstant5000);
        ASSERT_EQ(m_pFFB->DestroyEffect(handle), KX_SUCCESS);
        ASSERT_EQ(m_pFFB->SendForceFeedbackCommand(KX_FFB_COMMAND_RESET), KX_SUCCESS);
        ASSERT_FALSE(Thread()->IsRunning());
        if (c.bNewManager) {
            m_pFFB->Destroy();
            m_pFFB = static_cast<KXFFB*>(KXCommandFactory::CreateForceFeedback(m_pDevice));
            ASSERT_NE(m_pFFB, nullptr);
        }
        DrainWrites();
        EXPECT_EQ(m_pDevice->ForceFeedbackGainGet(), 5000u);
        EffectRecord<KX_FFB_CONSTANTFORCE> again(Constant(10000));
        const uint32_t next = Download(KX_EFFECTID_CONSTANTFORCE, again, kAllParams | KX_DL_START);
        EXPECT_EQ(Writes(1)[0], kConstant5000) << "half of full scale, as the application asked";
        ASSERT_EQ(m_pFFB->DestroyEffect(next), KX_SUCCESS);
        ASSERT_TRUE(WaitUntil([&] { return State() == KX_FFB_STATE_EMPTY; }));
        DrainWrites();
    }
}

TEST_F(FfbCommandThreadTest, StopAllWaitsForARunningThreadToSendItsStops)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(5000));
    const uint32_t handle = Download(KX_EFFECTID_CONSTANTFORCE, record, kAllParams | KX_DL_START);
    EXPECT_EQ(Writes(1)[0], kConstant5000);
    EXPECT_EQ(m_pFFB->SendForceFeedbackCommand(KX_FFB_COMMAND_STOPALL), KX_SUCCESS);
    EXPECT_EQ(Status(handle), KX_ES_STOPPED);
    EXPECT_EQ(Writes(2)[1], kConstantStop);
    EXPECT_TRUE(Thread()->IsRunning());
    EXPECT_EQ(KXTest::DebugCount("WaitStopSendingEvent failed!"), 0u);
}

// A stop-all while the thread does not run must not wait for it: nobody
// would ever signal the end of sending.
TEST_F(FfbCommandThreadTest, StopAllReturnsPromptlyWhenTheThreadIsNotRunning)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(5000));
    const uint32_t handle = Download(KX_EFFECTID_CONSTANTFORCE, record);
    EXPECT_EQ(m_pFFB->SendForceFeedbackCommand(KX_FFB_COMMAND_RESET), KX_SUCCESS);
    ASSERT_FALSE(Thread()->IsRunning());
    EXPECT_EQ(m_pFFB->StartEffect(handle, 0, 1), KX_SUCCESS);

    for (uint32_t command : {KX_FFB_COMMAND_STOPALL, KX_FFB_COMMAND_RESET}) {
        EXPECT_EQ(m_pFFB->StartEffect(handle, 0, 1), KX_SUCCESS);
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(m_pFFB->SendForceFeedbackCommand(command), KX_SUCCESS);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500)) << command;
        EXPECT_EQ(Status(handle), KX_ES_STOPPED);
    }
    // Solo starts stop everything first: the same wait.
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(m_pFFB->StartEffect(handle, KX_START_SOLO, 1), KX_SUCCESS);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
    EXPECT_EQ(KXTest::DebugCount("WaitStopSendingEvent failed!"), 0u);
}

TEST_F(FfbCommandThreadTest, SoloStartStopsTheOthers)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> first(Constant(3000));
    EffectRecord<KX_FFB_CONSTANTFORCE> second(Constant(5000));
    const uint32_t firstHandle = Download(KX_EFFECTID_CONSTANTFORCE, first, kAllParams | KX_DL_START);
    const uint32_t secondHandle = Download(KX_EFFECTID_CONSTANTFORCE, second);
    ASSERT_TRUE(KXSim::WaitForWrites(m_wheel.primaryPath, 1, 2000));
    EXPECT_EQ(m_pFFB->StartEffect(secondHandle, KX_START_SOLO, 1), KX_SUCCESS);
    EXPECT_EQ(Status(firstHandle), KX_ES_STOPPED);
    EXPECT_EQ(Status(secondHandle), KX_ES_PLAYING);
    ASSERT_TRUE(WaitUntil([&] { return KXSim::Writes(m_wheel.primaryPath).back() == kConstant5000; }));
}

TEST_F(FfbCommandThreadTest, UpdateWhilePlayingAndRestartOnUpdate)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(10000), 1000000);
    uint32_t handle = Download(KX_EFFECTID_CONSTANTFORCE, record, kAllParams | KX_DL_START);
    ASSERT_TRUE(KXSim::WaitForWrites(m_wheel.primaryPath, 1, 2000));
    record.Params.lMagnitude = 5000;
    EXPECT_EQ(m_pFFB->DownloadEffect(KX_EFFECTID_CONSTANTFORCE, &handle, record.Get(),
                                     KX_DL_TYPESPECIFICPARAMS | KX_DL_UPDATE_ONLY),
              KX_SUCCESS);
    EXPECT_EQ(Writes(2)[1], kConstant5000);

    // KX_DL_START on an update restarts the effect (count 1) from now.
    KXSim::ClockAdvance(700);
    EXPECT_EQ(m_pFFB->DownloadEffect(KX_EFFECTID_CONSTANTFORCE, &handle, record.Get(),
                                     KX_DL_UPDATE_ONLY | KX_DL_START),
              KX_SUCCESS);
    KXSim::ClockAdvance(999);
    EXPECT_EQ(CaughtUp(), kStartUs + 1700001) << "a second after the restart";
    EXPECT_EQ(Status(handle), KX_ES_PLAYING);
    ClockStep(2);
    EXPECT_EQ(Writes(3)[2], kConstantStop);
}

TEST_F(FfbCommandThreadTest, DownloadWithoutGainPlaysNoForce)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(5000));
    Download(KX_EFFECTID_CONSTANTFORCE, record, (kAllParams & ~KX_DL_GAIN) | KX_DL_START);
    EXPECT_EQ(Writes(1)[0], Report({0x01, 0x08, 0x00, 0x80, 0x00, 0x00, 0x01}));
}

// An effect destroyed between the destroy pass and the deletion has no stop
// report queued yet: it stays until the next destroy round sends it.
TEST_F(FfbCommandThreadTest, AnEffectDestroyedAfterThePassKeepsItsStopReport)
{
    KXFFBListEffects list;
    KXThreadFFBCommand thread(m_pDevice, &list); // not started: this test runs the passes
    EffectRecord<KX_FFB_CONDITIONAL> record(Condition(0, 10000, -5000, 10000, 500));
    KXFFBEffectBase* spring = SpringPlaying(list, 1, record);
    ASSERT_NE(spring, nullptr);

    bool bAllStopped = false;
    std::vector<KXFFBEffectBase*> seen;
    KXFFBTestAccess::Pass(&thread, 10000, &bAllStopped, nullptr, &seen);
    EXPECT_TRUE(seen.empty());
    spring->Stop(); // the application destroys it now
    spring->DestroyMark();
    KXFFBTestAccess::DestroyEffects(&thread, seen);
    EXPECT_EQ(list.CountGet(), 1u);

    seen.clear();
    KXFFBTestAccess::Pass(&thread, 10000, &bAllStopped, nullptr, &seen);
    EXPECT_TRUE(bAllStopped);
    KXFFBTestAccess::DestroyEffects(&thread, seen);
    EXPECT_EQ(list.CountGet(), 0u);
    const auto writes = Writes(2);
    EXPECT_EQ(writes[0], Report({0x11, 0x0B, 0x79, 0x86, 0xF8, 0x01, 0xFF}));
    EXPECT_EQ(writes[1], Report({0x13, 0x0B, 0, 0, 0, 0, 0}));
}

// Every request ends the thread's pause between two passes: what it changes
// reaches the wheel base in the next pass, while the clock stands still.
TEST_F(FfbCommandThreadTest, EveryRequestReachesTheWheelBaseInTheNextPass)
{
    EffectRecord<KX_FFB_CONDITIONAL> spring(Condition(0, 10000, -5000, 10000, 500));
    EffectRecord<KX_FFB_CONSTANTFORCE> constant(Constant(5000));
    const uint32_t springHandle = Download(KX_EFFECTID_SPRING, spring);
    const uint32_t constantHandle = Download(KX_EFFECTID_CONSTANTFORCE, constant);
    const auto springPlay = [](int coefficients) { return Report({0x11, 0x0B, 0x79, 0x86, coefficients, 0x01, 0xFF}); };
    const auto springStop = Report({0x13, 0x0B, 0, 0, 0, 0, 0});
    struct Step {
        const char* request;
        std::function<void()> make;
        std::vector<std::vector<uint8_t>> reports;
    };
    const Step steps[] = {
        {"start while idle", [&] { m_pFFB->StartEffect(springHandle, 0, 1); }, {springPlay(0xF8)}},
        {"start while playing", [&] { m_pFFB->StartEffect(constantHandle, 0, 1); }, {kConstant5000}},
        {"update",
         [&] {
             spring.Params.lNegativeCoefficient = 10000;
             uint32_t dwHandle = springHandle;
             m_pFFB->DownloadEffect(KX_EFFECTID_SPRING, &dwHandle, spring.Get(),
                                    KX_DL_TYPESPECIFICPARAMS | KX_DL_UPDATE_ONLY);
         },
         {Report({0x11, 0x0B, 0x79, 0x86, 0xFF, 0x00, 0xFF})}},
        {"gain", [&] { m_pFFB->SetForceFeedbackGain(5000); },
         {Report({0x11, 0x0B, 0x79, 0x86, 0x88, 0x00, 0xFF}), Report({0x01, 0x08, 0xFF, 0x9F, 0x00, 0x00, 0x01})}},
        {"stop", [&] { m_pFFB->StopEffect(constantHandle); }, {kConstantStop}},
        // A stop-all forgets the reports sent: every stop goes out again.
        {"stop all", [&] { m_pFFB->SendForceFeedbackCommand(KX_FFB_COMMAND_STOPALL); }, {springStop, kConstantStop}},
        {"start again", [&] { m_pFFB->StartEffect(springHandle, 0, 1); }, {Report({0x11, 0x0B, 0x79, 0x86, 0x88, 0x00, 0xFF})}},
        {"destroy", [&] { m_pFFB->DestroyEffect(springHandle); }, {springStop}},
    };
    size_t expected = 0;
    for (const Step& step : steps) {
        step.make();
        ASSERT_TRUE(WaitUntil([&] { return Thread()->IsWaitingPast(TimeMicrosecondsGet()); })) << step.request;
        ExpectWrittenSince(&expected, step.reports, step.request);
        if (HasFatalFailure())
            return;
    }
}

// A pass builds a hardware report again only when something it depends on
// changed: the effect's record or gain, the device gain, play or stop. Each
// of them must show in the next report.
TEST_F(FfbCommandThreadTest, AHardwareReportFollowsEveryChangeOfItsEffectTheGainAndItsState)
{
    KXFFBListEffects list;
    KXThreadFFBCommand thread(m_pDevice, &list); // not started: this test runs the passes
    EffectRecord<KX_FFB_CONDITIONAL> record(Condition(0, 10000, -5000, 10000, 500));
    KXFFBEffectBase* spring = SpringPlaying(list, 2, record);
    ASSERT_NE(spring, nullptr);
    struct Step {
        const char* change;
        std::function<void()> apply;
        uint32_t dwGain;
        std::vector<std::vector<uint8_t>> reports;
    };
    const auto play = [](int coefficients) { return Report({0x21, 0x0B, 0x79, 0x86, coefficients, 0x01, 0xFF}); };
    const Step steps[] = {
        {"first pass", [] {}, 10000, {play(0xF8)}},
        {"nothing changed", [] {}, 10000, {}},
        {"device gain", [] {}, 5000, {play(0x84)}},
        {"nothing changed", [] {}, 5000, {}},
        {"record",
         [&] {
             record.Params.lPositiveCoefficient = 2000;
             spring->InitOrUpdate(record.Get(), KX_DL_TYPESPECIFICPARAMS);
         },
         5000, {play(0x24)}},
        {"effect gain",
         [&] {
             record.Effect.dwGain = 5000;
             spring->InitOrUpdate(record.Get(), KX_DL_GAIN);
         },
         5000, {play(0x12)}},
        {"stop", [&] { spring->Stop(); }, 5000, {Report({0x23, 0x0B, 0, 0, 0, 0, 0})}},
        {"stopped, device gain", [] {}, 10000, {}},
        {"start", [&] { spring->Start(KX_FFB_INFINITE); }, 10000, {play(0x24)}},
    };
    size_t expected = 0;
    for (const Step& step : steps) {
        step.apply();
        bool bAllStopped = false;
        KXFFBTestAccess::Pass(&thread, step.dwGain, &bAllStopped, nullptr);
        ExpectWrittenSince(&expected, step.reports, step.change);
        if (HasFatalFailure())
            return;
    }
}

// Without a HID channel the effects advance all the same and nothing is sent.
TEST_F(FfbCommandThreadTest, AThreadWithoutChannelAdvancesEffectsAndSendsNothing)
{
    KXFFBListEffects list;
    KXThreadFFBCommand thread(nullptr, &list);
    EXPECT_EQ(KXTest::DebugCount("KVDeviceBaseWin::KVDeviceBaseWin QueryInterface KX_INTERFACETYPE_USB_HID failed!\n"),
              1u);
    auto* effect = new KXCmdFFBEffectConstant(KXFFBTest::kFirstHandle, 0);
    ASSERT_TRUE(list.EntryInsert(effect));
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(5000));
    ASSERT_TRUE(effect->InitOrUpdate(record.Get(), kAllParams));
    ASSERT_TRUE(effect->Start(1));
    bool bAllStopped = true, bSent = false;
    KXFFBTestAccess::Pass(&thread, 10000, &bAllStopped, &bSent);
    EXPECT_FALSE(bAllStopped);
    EXPECT_FALSE(bSent);
    EXPECT_EQ(effect->StatusGet(), KX_ES_PLAYING);
    EXPECT_EQ(KXTest::DebugCount("KXThreadFFBCommand::PrivateSend failed! NULL == m_pICmdUsbHid\n"), 1u);
    EXPECT_EQ(WriteCount(), 0u);
}

} // namespace
