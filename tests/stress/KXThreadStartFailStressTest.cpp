// Thread creation failing at each of the kit's worker threads, round after
// round: the device's output thread, its input thread and the force-feedback
// command thread. What did not start refuses cleanly, everything else keeps
// working, a later start succeeds, and no handle is left behind.
#include <gtest/gtest.h>

#include "IKXCmdForceFeedback.h"
#include "IKXCmdLedFlag.h"
#include "IKXCmdWheel.h"
#include "IKXCmdWheelTelemetry.h"
#include "IKXCmdWheelTuningMenu.h"
#include "KXInterfaceTypes.h"
#include "stress/KXStressRig.h"

namespace {

using KXStress::kWaitMs;

constexpr int kRounds = 30;

class ThreadStartFailStressTest : public KXStress::StressTest {
protected:
    static size_t StartFailures() { return KXTest::DebugCount("KXThreadBase::Start failed! CreateThread:0x"); }
};

// Without an output thread nothing would take queued reports: the queue
// refuses them, while the direct writes of the tuning menu and the input
// thread still reach the wheel.
TEST_F(ThreadStartFailStressTest, DeviceWithoutOutputThreadRefusesQueuedReportsAndStillWritesDirectly)
{
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        KXSim::ThreadCreateFail(true);
        IKXDevice* device = OpenWheel();
        KXSim::ThreadCreateFail(false);
        ASSERT_NE(device, nullptr) << "the device exists without its output thread";
        EXPECT_GE(StartFailures(), 1u);
        EXPECT_GE(KXTest::DebugCount("KXWinCmdUsbHid::KXWinCmdUsbHid m_ThreadOutputHandler Start failed!\n"), 1u);
        auto* wheel = KXStress::Query<IKXCmdWheel>(device, KX_INTERFACETYPE_WHEEL);
        auto* flags = KXStress::Query<IKXCmdLedFlag>(device, KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM);
        ASSERT_NE(wheel, nullptr);
        ASSERT_NE(flags, nullptr);
        KXSim::WritesClear(); // the flags' query wrote the configuration report directly
        EXPECT_FALSE(wheel->SetWheelAngle(540));
        EXPECT_TRUE(flags->ItemSetOn(-1));
        EXPECT_FALSE(flags->SubmitToDevice());
        EXPECT_TRUE(KXSim::Writes(KXSim::DefaultRigWheelPath()).empty()) << "a queued report was written";

        auto* menu = KXStress::Query<IKXCmdWheelTuningMenu>(device, KX_INTERFACETYPE_WHEEL_TUNING_MENU);
        ASSERT_NE(menu, nullptr) << "the input thread starts";
        EXPECT_TRUE(KXStress::TuningMenuAnswered(menu)) << "the wheel's answer did not come through the input thread";

        menu->Destroy();
        flags->Release();
        wheel->Destroy();
        EXPECT_EQ(RefCount(device), 1);
        device->Release();
        ASSERT_TRUE(HandlesBack());
        KXSim::DebugOutputClear();
    }
}

TEST_F(ThreadStartFailStressTest, FailedInputThreadStartKeepsNoObjectAndTheNextQueryStartsIt)
{
    for (const uint32_t type : {KX_INTERFACETYPE_WHEEL_TUNING_MENU, KX_INTERFACETYPE_WHEEL_HUD}) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", round " << round);
            IKXDevice* device = OpenWheel();
            ASSERT_NE(device, nullptr);
            auto* wheel = KXStress::Query<IKXCmdWheel>(device, KX_INTERFACETYPE_WHEEL);
            ASSERT_NE(wheel, nullptr);
            // Every other round fails twice in a row before the start succeeds.
            for (int attempt = 0; attempt < 1 + round % 2; ++attempt) {
                KXSim::ThreadCreateFail(true);
                void* pInterface = nullptr;
                EXPECT_EQ(device->QueryInterface(type, &pInterface), KX_ERROR_FAILED);
                KXSim::ThreadCreateFail(false);
                EXPECT_EQ(pInterface, nullptr);
                EXPECT_EQ(RefCount(device), 2) << "the failed object kept a reference";
            }
            // The output thread was not touched: queued reports still go out.
            const size_t written = KXSim::Writes(KXSim::DefaultRigWheelPath()).size();
            EXPECT_TRUE(wheel->SetWheelAngle(360 + 10 * round));
            EXPECT_TRUE(KXSim::WaitForWrites(KXSim::DefaultRigWheelPath(), written + 1, kWaitMs));

            void* pInterface = nullptr;
            ASSERT_EQ(device->QueryInterface(type, &pInterface), KX_SUCCESS);
            ASSERT_NE(pInterface, nullptr);
            ASSERT_TRUE(KXTest::WaitUntil(
                [] { return KXSim::PendingReads(KXSim::DefaultRigWheelExtendedPath()) == 1; }, kWaitMs))
                << "the input thread does not read";
            if (type == KX_INTERFACETYPE_WHEEL_HUD) {
                auto* hud = static_cast<IKXCmdWheelTelemetry*>(pInterface);
                EXPECT_TRUE(hud->TelemetryEnableSet(true));
                EXPECT_TRUE(KXStress::WaitForWheel([](const KXSim::RigDeviceState& s) { return s.hudTelemetry == true; }));
                hud->Destroy();
            } else {
                auto* menu = static_cast<IKXCmdWheelTuningMenu*>(pInterface);
                EXPECT_TRUE(KXStress::TuningMenuAnswered(menu));
                menu->Destroy();
            }
            wheel->Destroy();
            device->Release();
            ASSERT_TRUE(HandlesBack());
            KXSim::DebugOutputClear();
        }
    }
}

// The command thread starts with the first download; a download whose start
// failed keeps its effect, and the next download starts the thread, which
// then plays both.
TEST_F(ThreadStartFailStressTest, FailedCommandThreadStartIsMadeGoodByTheNextDownload)
{
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        IKXCmdForceFeedback* ffb = nullptr;
        IKXDevice* device = OpenWheelWithForceFeedback(&ffb);
        ASSERT_NE(device, nullptr);
        KXSim::DebugOutputClear();
        KXSim::ThreadCreateFail(true);
        uint32_t first = 0;
        EXPECT_EQ(KXStress::SineDownload(ffb, &first), KX_SUCCESS);
        KXSim::ThreadCreateFail(false);
        EXPECT_EQ(KXTest::DebugCount("KXThreadFFBCommand::Start failed! KXThreadBase::Start() returns false.\n"), 1u);
        uint32_t status = 0;
        EXPECT_EQ(ffb->GetEffectStatus(first, &status), KX_SUCCESS);
        EXPECT_EQ(status, KX_ES_PLAYING);
        EXPECT_FALSE(KXStress::WheelState().constantPlaying) << "a force was sent without a command thread";

        uint32_t second = 0;
        EXPECT_EQ(KXStress::SineDownload(ffb, &second, 2000), KX_SUCCESS);
        EXPECT_TRUE(KXStress::WaitForWheel([](const KXSim::RigDeviceState& s) { return s.constantPlaying; }))
            << "the started command thread does not stream";
        EXPECT_EQ(ffb->SendForceFeedbackCommand(KX_FFB_COMMAND_RESET), KX_SUCCESS);
        EXPECT_TRUE(KXStress::WaitForWheel([](const KXSim::RigDeviceState& s) { return !s.constantPlaying; }))
            << "the reset's stop did not arrive";
        ffb->Destroy();
        device->Release();
        ASSERT_TRUE(HandlesBack());
    }
}

} // namespace
