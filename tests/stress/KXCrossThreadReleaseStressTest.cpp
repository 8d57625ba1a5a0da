// The device and its objects ended on a thread other than the one that
// opened and used them, while their own threads are busy (the force-feedback
// stream, the input thread's read), and while another thread still uses one
// object: each object's end reports reach the wheel, the device goes with
// the last reference whichever thread gives it back, and no handle is left.
#include <gtest/gtest.h>

#include <thread>

#include "IKXCmdForceFeedback.h"
#include "IKXCmdLedFlag.h"
#include "IKXCmdWheel.h"
#include "IKXCmdWheelTelemetry.h"
#include "IKXCmdWheelTuningMenu.h"
#include "KXInterfaceTypes.h"
#include "stress/KXStressRig.h"

namespace {

using KXStress::kWaitMs;

constexpr int kRounds = 25;

// A wheel with its objects, opened and set busy: the stream plays, the
// input thread reads, flags are lit and the angle is changed.
struct WheelSession : KXStress::WheelObjects {
    IKXDevice* device = nullptr;

    bool OpenAndUse()
    {
        device = KXDeviceEnumerator::EnumerateInstance(KXSim::DefaultRigWheelPath().c_str());
        if (device == nullptr || !Query(device))
            return false;
        uint32_t handle = 0;
        tm_data data = {};
        return KXStress::SineDownload(ffb, &handle) == KX_SUCCESS && hud->TelemetryEnableSet(true) &&
               menu->DataReportRead(&data) == KX_SUCCESS && flags->ItemSetOn(-1) && flags->SubmitToDevice() &&
               wheel->SetWheelAngle(540) &&
               KXStress::WaitForWheel([](const KXSim::RigDeviceState& s) {
                   return s.constantPlaying && s.hudTelemetry == true && s.flags[5].on && s.angle == 540;
               }) &&
               KXTest::WaitUntil(
                   [] { return KXSim::PendingReads(KXSim::DefaultRigWheelExtendedPath()) == 1; }, kWaitMs);
    }
};

bool AnyFlagLit(const KXSim::RigDeviceState& state)
{
    for (const KXSim::RigLed& flag : state.flags) {
        if (flag.on)
            return true;
    }
    return false;
}

// What the wheel shows once every object has ended.
void ExpectWheelAtRest()
{
    const bool bAtRest = KXStress::WaitForWheel([](const KXSim::RigDeviceState& s) {
        return !AnyFlagLit(s) && !s.constantPlaying && s.hudTelemetry == false && s.angle == 900;
    });
    const KXSim::RigDeviceState state = KXStress::WheelState();
    EXPECT_TRUE(bAtRest) << "an end report did not reach the wheel: flags lit " << AnyFlagLit(state)
                         << ", constant force playing " << state.constantPlaying << ", telemetry "
                         << state.hudTelemetry.value_or(true) << ", angle " << state.angle.value_or(-1);
}

class CrossThreadReleaseStressTest : public KXStress::StressTest {
protected:
    void ExpectTornDownOnce()
    {
        EXPECT_TRUE(HandlesBack());
        EXPECT_EQ(KXTest::DebugCount("KXDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!\n"),
                  1u);
    }
};

TEST_F(CrossThreadReleaseStressTest, OpenedAndUsedOnOneThreadEndedOnAnother)
{
    for (const bool bDeviceFirst : {false, true}) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << (bDeviceFirst ? "device first" : "objects first") << ", round "
                                            << round);
            WheelSession session;
            bool bUsed = false;
            std::thread([&] { bUsed = session.OpenAndUse(); }).join();
            ASSERT_TRUE(bUsed);
            KXSim::DebugOutputClear();
            std::thread([&] {
                if (bDeviceFirst)
                    session.device->Release();
                session.EndAllBut();
                if (!bDeviceFirst)
                    session.device->Release();
            }).join();
            ExpectWheelAtRest();
            ExpectTornDownOnce();
        }
    }
}

// One thread keeps using an object while another ends the rest and gives
// back the application's reference; a third thread ends the kept object,
// which holds the last reference.
TEST_F(CrossThreadReleaseStressTest, DeviceReleasedWhileAnotherThreadStillUsesAnObject)
{
    for (const bool bKeepFlags : {true, false}) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << (bKeepFlags ? "flags" : "force feedback") << " kept, round " << round);
            WheelSession session;
            ASSERT_TRUE(session.OpenAndUse());
            KXSim::DebugOutputClear();
            const void* pKept = bKeepFlags ? static_cast<const void*>(session.flags) : session.ffb;
            {
                KXStress::Loop user([&session, bKeepFlags, step = 0]() mutable {
                    ++step;
                    if (bKeepFlags) {
                        step % 2 ? session.flags->ItemSetOff(step % 6) : session.flags->ItemSetOn(step % 6);
                        session.flags->SubmitToDevice();
                    } else {
                        session.ffb->SetForceFeedbackGain(step % 2 ? 5000 : 10000);
                    }
                });
                ASSERT_TRUE(user.WaitForRounds(5));
                std::thread([&] {
                    session.EndAllBut(pKept);
                    session.device->Release();
                }).join();
                EXPECT_EQ(RefCount(session.device), 1) << "the kept object's reference is the last";
                EXPECT_TRUE(user.WaitForRounds(5)) << "the kept object stopped working";
            }
            EXPECT_EQ(KXTest::DebugCount("KXDeviceBaseCommon::Release CountRef <= 0."), 0u) << "torn down too early";
            std::thread([&] {
                if (bKeepFlags)
                    session.flags->Release();
                else
                    session.ForceFeedbackEnd();
            }).join();
            ExpectWheelAtRest();
            ExpectTornDownOnce();
        }
    }
}

} // namespace
