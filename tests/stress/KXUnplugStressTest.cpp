// The wheel unplugged while the kit is busy with it: streaming force
// feedback, reading its reports, and taking LED submissions from three
// threads. The objects keep answering, their end and the device's release
// return without waiting out a limit, and every handle is closed.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "IKXCmdForceFeedback.h"
#include "IKXCmdLedFlag.h"
#include "IKXCmdLedRevs.h"
#include "IKXCmdLedSevenSegmentDisplayThreeDigits.h"
#include "IKXCmdWheelTelemetry.h"
#include "IKXCmdWheelTuningMenu.h"
#include "KXInterfaceTypes.h"
#include "stress/KXStressRig.h"

namespace {

using KXStress::kWaitMs;

constexpr int kRounds = 30;

class UnplugStressTest : public KXStress::StressTest {
protected:
    // Neither stop waited out its limit: the gone device ended both at once.
    static void ExpectNoLimitWaitedOut()
    {
        EXPECT_EQ(KXTest::DebugCount("KXThreadOutputHandler::WaitStop failed!"), 0u);
        EXPECT_EQ(KXTest::DebugCount("KXThreadInputHandler::WaitStop failed!"), 0u);
    }
};

TEST_F(UnplugStressTest, ForceFeedbackStreamingGoesOnAgainstTheGoneWheelAndEndsCleanly)
{
    const std::wstring primary = KXSim::DefaultRigWheelPath();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        IKXCmdForceFeedback* ffb = nullptr;
        IKXDevice* device = OpenWheelWithForceFeedback(&ffb);
        ASSERT_NE(device, nullptr);
        uint32_t handle = 0;
        ASSERT_EQ(KXStress::SineDownload(ffb, &handle), KX_SUCCESS);
        // The unplug lands at a different point of the stream each round.
        const size_t streamed = KXSim::Writes(primary).size() + 2 + round % 8;
        ASSERT_TRUE(KXSim::WaitForWrites(primary, streamed, kWaitMs)) << "the stream did not start";
        const size_t failedBefore = KXStress::FailedWrites();
        KXStress::UnplugWheel();
        EXPECT_TRUE(KXTest::WaitUntil([&] { return KXStress::FailedWrites() > failedBefore; }, kWaitMs))
            << "the stream's writes to the gone wheel did not fail";

        uint32_t status = 0;
        EXPECT_EQ(ffb->GetEffectStatus(handle, &status), KX_SUCCESS);
        EXPECT_EQ(status, KX_ES_PLAYING);
        EXPECT_EQ(ffb->StopEffect(handle), KX_SUCCESS);
        EXPECT_EQ(ffb->StartEffect(handle, 0, 1), KX_SUCCESS);
        EXPECT_EQ(ffb->SendForceFeedbackCommand(KX_FFB_COMMAND_STOPALL), KX_SUCCESS);
        ffb->Destroy();
        EXPECT_EQ(RefCount(device), 1) << "the force-feedback object gave its reference back";
        device->Release();
        ExpectNoLimitWaitedOut();
        Replug();
    }
}

std::atomic<int> g_tuningMenuChanges{0};

void TuningMenuChanged()
{
    ++g_tuningMenuChanges;
}

TEST_F(UnplugStressTest, InputThreadEndsOnTheUnplugAndTheObjectsStillAnswer)
{
    const std::wstring extended = KXSim::DefaultRigWheelExtendedPath();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        g_tuningMenuChanges = 0;
        IKXDevice* device = OpenWheel();
        ASSERT_NE(device, nullptr);
        KXSim::DebugOutputClear(); // the enumeration released devices on its way
        auto* menu = KXStress::Query<IKXCmdWheelTuningMenu>(device, KX_INTERFACETYPE_WHEEL_TUNING_MENU);
        auto* hud = KXStress::Query<IKXCmdWheelTelemetry>(device, KX_INTERFACETYPE_WHEEL_HUD);
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(hud, nullptr);
        ASSERT_TRUE(menu->DataChangeEventSubscribe(TuningMenuChanged));
        ASSERT_TRUE(hud->TelemetryEnableSet(true));
        ASSERT_TRUE(KXTest::WaitUntil([&] { return KXSim::PendingReads(extended) == 1; }, kWaitMs));

        // The wheel sends its own reports, one after the other, until it is gone.
        std::atomic<bool> unplugged{false};
        KXStress::Loop wheel([&] {
            const int before = g_tuningMenuChanges.load();
            KXSim::InputPush(extended, KXStress::TuningMenuReport());
            KXSim::HudSubscriptionsSend(KXSim::DefaultRigWheelPath());
            KXTest::WaitUntil([&] { return unplugged.load() || g_tuningMenuChanges.load() > before; }, kWaitMs);
        });
        ASSERT_TRUE(wheel.WaitForRounds(1 + round % 4));
        unplugged = true;
        KXStress::UnplugWheel();
        wheel.Stop();
        EXPECT_TRUE(KXTest::WaitUntil(
            [] { return KXTest::DebugCount("KXThreadInputHandler::Run exited <<\n") == 1; }, kWaitMs))
            << "the input thread's read did not fail on the unplug";
        EXPECT_GE(g_tuningMenuChanges.load(), 1 + round % 4);

        // The last data the wheel sent stays readable; the request for fresh data fails.
        tm_data data = {};
        EXPECT_EQ(menu->DataReportRead(&data), KX_SUCCESS);
        EXPECT_EQ(data.Raw[KX_TM_BYTE_REPORT_KIND], 0x03);
        EXPECT_GE(KXTest::DebugCount("KXTuningMenu::DataReportTrigger Write failed!\n"), 1u);
        EXPECT_TRUE(hud->TelemetryEnableGet());
        hud->Destroy();
        menu->Destroy();
        device->Release();
        ExpectNoLimitWaitedOut();
        EXPECT_EQ(KXTest::DebugCount("KXDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!\n"),
                  1u);
        Replug();
    }
}

// One LED object per thread, as the objects are used one thread at a time.
// Three threads submit faster than the wheel takes reports, so the queue's
// cap refuses some submissions; once the threads stop, the queue drains
// into the gone wheel and takes submissions again.
TEST_F(UnplugStressTest, LedSubmissionsFromThreeThreadsGoOnAfterTheUnplug)
{
    const std::wstring primary = KXSim::DefaultRigWheelPath();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        IKXDevice* device = OpenWheel();
        ASSERT_NE(device, nullptr);
        std::vector<IKXCmdControlBase*> objects = {
            KXStress::Query<IKXCmdLedRevs>(device, KX_INTERFACETYPE_LED_REVS_WHEEL_RIM),
            KXStress::Query<IKXCmdLedFlag>(device, KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM),
            KXStress::Query<IKXCmdLedSevenSegmentDisplayThreeDigits>(device, KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY),
        };
        for (IKXCmdControlBase* object : objects)
            ASSERT_NE(object, nullptr);
        std::atomic<int> refused{0};
        std::vector<std::unique_ptr<KXStress::Loop>> threads;
        for (IKXCmdControlBase* object : objects) {
            threads.push_back(std::make_unique<KXStress::Loop>([object, &refused, lit = false]() mutable {
                lit = !lit;
                lit ? object->ItemSetOn(-1) : object->ItemSetOff(-1);
                if (!object->SubmitToDevice())
                    ++refused;
            }));
        }
        for (auto& thread : threads)
            ASSERT_TRUE(thread->WaitForRounds(5 + round % 10));
        const size_t failedBefore = KXStress::FailedWrites();
        KXStress::UnplugWheel();
        for (auto& thread : threads)
            ASSERT_TRUE(thread->WaitForRounds(20)) << "a submission hung on the gone wheel";
        for (auto& thread : threads)
            thread->Stop();
        EXPECT_TRUE(KXTest::WaitUntil([&] { return KXStress::FailedWrites() > failedBefore; }, kWaitMs));
        // A full queue reports once per spell of refusals.
        if (refused.load() > 0) {
            EXPECT_GE(KXTest::DebugCount("KXVectorHidCommands::Push failed! kCapacity == m_Queue.size()\n"), 1u)
                << "submissions were refused with room in the queue";
        }
        EXPECT_FALSE(KXSim::Writes(primary).empty()) << "the submissions before the unplug reached the wheel";
        for (IKXCmdControlBase* object : objects) {
            bool lit = false;
            EXPECT_TRUE(KXTest::WaitUntil(
                [&] {
                    lit = !lit;
                    lit ? object->ItemSetOn(0) : object->ItemSetOff(0);
                    return object->SubmitToDevice();
                },
                kWaitMs))
                << "the drained queue refuses submissions";
            object->Release();
        }
        EXPECT_EQ(RefCount(device), 1);
        device->Release();
        ExpectNoLimitWaitedOut();
        Replug();
    }
}

} // namespace
