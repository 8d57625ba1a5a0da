// Writes failing on and off while the kit sends every kind of report: queued
// reports for both collections (wheel commands, flag LEDs, HUD), direct
// writes to both (the configuration report, the tuning menu's request), the
// force-feedback stream, and the input thread's wake-up at the release.
// Every report is tried exactly once whatever happened to the others, a
// failed direct write is reported to its caller, and once writes succeed
// again every kind reaches the wheel.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "IKXCmdForceFeedback.h"
#include "IKXCmdLedFlag.h"
#include "IKXCmdWheel.h"
#include "IKXCmdWheelConfig.h"
#include "IKXCmdWheelTelemetry.h"
#include "IKXCmdWheelTuningMenu.h"
#include "KXInterfaceTypes.h"
#include "stress/KXStressRig.h"

namespace {

using KXStress::kWaitMs;

constexpr int kIterations = 150;

// One of each kind of send; the values alternate, so every iteration
// changes what the objects send.
void SendEveryKind(const KXStress::WheelObjects& senders, int iteration)
{
    const bool bOdd = iteration % 2 == 1;
    senders.wheel->SetWheelAngle(bOdd ? 540 : 900); // queued, primary collection
    bOdd ? senders.flags->ItemSetOn(-1) : senders.flags->ItemSetOff(-1);
    senders.flags->SubmitToDevice();            // queued, extended collection
    senders.hud->ReportMode4Send(bOdd ? 1 : 2); // queued, extended collection
    senders.config->ConfigCommandSend();        // direct, primary collection
    tm_data data = {};
    senders.menu->DataReportRead(&data); // direct, extended collection
}

class WriteFailStressTest : public KXStress::StressTest {
protected:
    static void WriteFailSet(bool bPrimary, bool bExtended)
    {
        KXSim::WriteFail(KXSim::DefaultRigWheelPath(), bPrimary);
        KXSim::WriteFail(KXSim::DefaultRigWheelExtendedPath(), bExtended);
    }
    static size_t Attempts()
    {
        return KXSim::Writes(KXSim::DefaultRigWheelPath()).size() +
               KXSim::Writes(KXSim::DefaultRigWheelExtendedPath()).size() + KXStress::FailedWrites();
    }
    // Every report queued so far has been written: a flag change queued now
    // reached the wheel (the queue keeps its order).
    static bool QueueFlushed(IKXCmdLedFlag* flags, int32_t flag)
    {
        flags->ItemSetOn(flag);
        flags->SubmitToDevice();
        return KXStress::WaitForWheel([flag](const KXSim::RigDeviceState& s) { return s.flags[flag].on; });
    }

    // One session from the open to the release; returns the writes tried
    // from the first iteration to the end of the release. With bHostile the
    // extended collection fails on every third iteration and a thread flips
    // the primary collection's failure all along.
    size_t Session(bool bHostile, size_t* pTriggerFailures)
    {
        IKXDevice* device = OpenWheel();
        KXStress::WheelObjects senders;
        if (device == nullptr || !senders.Query(device)) {
            ADD_FAILURE() << "no wheel or no senders";
            return 0;
        }
        EXPECT_TRUE(QueueFlushed(senders.flags, 0));
        KXSim::WritesClear();
        KXSim::DebugOutputClear();
        {
            std::unique_ptr<KXStress::Loop> flipper;
            if (bHostile) {
                flipper = std::make_unique<KXStress::Loop>([fail = false]() mutable {
                    fail = !fail;
                    KXSim::WriteFail(KXSim::DefaultRigWheelPath(), fail);
                    std::this_thread::yield();
                });
            }
            for (int iteration = 0; iteration < kIterations; ++iteration) {
                if (bHostile)
                    KXSim::WriteFail(KXSim::DefaultRigWheelExtendedPath(), iteration % 3 == 0);
                SendEveryKind(senders, iteration);
            }
        }
        WriteFailSet(false, false);
        *pTriggerFailures = KXTest::DebugCount("KXTuningMenu::DataReportTrigger Write failed!\n");
        senders.EndAllBut();
        device->Release();
        EXPECT_TRUE(HandlesBack());
        return Attempts();
    }
};

TEST_F(WriteFailStressTest, EveryReportIsTriedOnceAndEveryKindRecovers)
{
    size_t triggerFailures = 0;
    const size_t calm = Session(false, &triggerFailures);
    EXPECT_EQ(triggerFailures, 0u);
    EXPECT_GT(calm, static_cast<size_t>(kIterations * 5));

    const size_t hostile = Session(true, &triggerFailures);
    EXPECT_EQ(hostile, calm) << "reports lost or written twice while writes failed";
    EXPECT_GT(KXStress::FailedWrites(), static_cast<size_t>(kIterations / 3));
    EXPECT_EQ(triggerFailures, static_cast<size_t>((kIterations + 2) / 3))
        << "a failed direct write was not reported to its caller";

    // With writes succeeding again, each kind reaches the wheel.
    IKXDevice* device = OpenWheel();
    ASSERT_NE(device, nullptr);
    KXStress::WheelObjects senders;
    ASSERT_TRUE(senders.Query(device));
    KXSim::RigEventsClear();
    SendEveryKind(senders, 1);
    EXPECT_TRUE(QueueFlushed(senders.flags, 0));
    const KXSim::RigDeviceState state = KXStress::WheelState();
    EXPECT_EQ(state.angle, 540);
    EXPECT_TRUE(state.flags[5].on);
    EXPECT_EQ(state.hudMode4, 1);
    EXPECT_GE(state.configReports, 1u);
    senders.EndAllBut();
    device->Release();
}

// The release itself while every write fails: the queued reports are dropped
// at the first failure, the wake-up report fails, the pending read is
// cancelled, and the release returns with every handle closed.
TEST_F(WriteFailStressTest, ReleaseReturnsWhileEveryWriteFails)
{
    constexpr int kReleaseRounds = 10; // each waits out the read-cancel limit
    for (int round = 0; round < kReleaseRounds; ++round) {
        SCOPED_TRACE(round);
        IKXDevice* device = OpenWheel();
        ASSERT_NE(device, nullptr);
        KXStress::WheelObjects senders;
        ASSERT_TRUE(senders.Query(device));
        ASSERT_TRUE(KXTest::WaitUntil(
            [] { return KXSim::PendingReads(KXSim::DefaultRigWheelExtendedPath()) == 1; }, kWaitMs));
        KXSim::DebugOutputClear();
        WriteFailSet(true, true);
        for (int iteration = 0; iteration < 20 + round; ++iteration) {
            iteration % 2 ? senders.flags->ItemSetOn(-1) : senders.flags->ItemSetOff(-1);
            senders.flags->SubmitToDevice();
        }
        senders.EndAllBut();
        device->Release();
        EXPECT_EQ(KXTest::DebugCount("KXTuningMenu::DataReportTrigger Write failed!\n"), 1u)
            << "the wake-up report did not fail";
        EXPECT_EQ(KXTest::DebugCount("KXThreadInputHandler::WaitStop failed! no report within 200 ms, read cancelled\n"),
                  1u);
        EXPECT_EQ(KXTest::DebugCount("KXDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!\n"),
                  1u);
        EXPECT_TRUE(HandlesBack());
        WriteFailSet(false, false);
    }
}

// The force-feedback stream while the primary collection's writes flip: the
// stream neither stops nor hangs, and reaches the wheel again afterwards.
TEST_F(WriteFailStressTest, ForceFeedbackStreamGoesOnThroughFailingWrites)
{
    const std::wstring primary = KXSim::DefaultRigWheelPath();
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        IKXCmdForceFeedback* ffb = nullptr;
        IKXDevice* device = OpenWheelWithForceFeedback(&ffb);
        ASSERT_NE(device, nullptr);
        uint32_t handle = 0;
        ASSERT_EQ(KXStress::SineDownload(ffb, &handle), KX_SUCCESS);
        KXSim::DebugOutputClear();
        {
            KXStress::Loop flipper([&primary, fail = false]() mutable {
                fail = !fail;
                KXSim::WriteFail(primary, fail);
                std::this_thread::yield();
            });
            const size_t written = KXSim::Writes(primary).size();
            EXPECT_TRUE(KXTest::WaitUntil(
                [&] { return KXStress::FailedWrites() >= 10 && KXSim::Writes(primary).size() >= written + 10; },
                kWaitMs))
                << "the stream did not go on through the failures";
        }
        KXSim::WriteFail(primary, false);
        const uint64_t received = KXStress::WheelState().reports;
        EXPECT_TRUE(KXStress::WaitForWheel(
            [received](const KXSim::RigDeviceState& s) { return s.constantPlaying && s.reports >= received + 5; }))
            << "the stream did not reach the wheel again";
        EXPECT_EQ(ffb->SendForceFeedbackCommand(KX_FFB_COMMAND_RESET), KX_SUCCESS);
        EXPECT_TRUE(KXStress::WaitForWheel([](const KXSim::RigDeviceState& s) { return !s.constantPlaying; }));
        ffb->Destroy();
        device->Release();
        ASSERT_TRUE(HandlesBack());
    }
}

} // namespace
