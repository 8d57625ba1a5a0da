// The device's final release in the orders applications use: what was
// submitted before it reaches the wheel, it never hangs, and it leaves no
// handle behind, also when it happens on the device's own input thread.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "IKXCmdLedFlag.h"
#include "IKXCmdWheel.h"
#include "IKXCmdWheelTelemetry.h"
#include "IKXCmdWheelTuningMenu.h"
#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "support/KXDeviceTestUtil.h"
#include "support/KXRigTestSupport.h"

namespace {

constexpr int kRounds = 200;

// The default rig: its wheel's firmware model shows what the wheel received.
// The HUD cases make the displays subscribe at a step of their own.
class DeviceTeardownTest : public KXRigTest::DefaultRigTest {
protected:
    void TearDown() override
    {
        EXPECT_EQ(KXSim::OpenHandleCount(), m_handlesAtStart) << "handles left open";
        KXTest::KXSimTest::TearDown();
    }
    static IKXDevice* OpenWheel()
    {
        return KXDeviceEnumerator::EnumerateInstance(KXSim::DefaultRigWheelPath().c_str());
    }
    // The input thread is blocked in its read of the wheel's extended collection.
    static bool InputThreadReads()
    {
        return KXTest::WaitUntil([] { return KXSim::PendingReads(KXSim::DefaultRigWheelExtendedPath()) == 1; });
    }
    static bool AnyFlagLit()
    {
        const KXSim::RigDeviceState state = KXRigTest::State("wheel");
        for (const KXSim::RigLed& flag : state.flags) {
            if (flag.on)
                return true;
        }
        return false;
    }
    bool HandlesBackAtStart()
    {
        return KXTest::WaitUntil([this] { return KXSim::OpenHandleCount() == m_handlesAtStart; });
    }
};

TEST_F(DeviceTeardownTest, RestoreReportsOfDestroyReachTheWheelWhenTheReleaseFollowsAtOnce)
{
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        IKXDevice* device = OpenWheel();
        ASSERT_NE(device, nullptr);
        IKXCmdWheel* wheel = KXRigTest::Query<IKXCmdWheel>(device, KX_INTERFACETYPE_WHEEL);
        ASSERT_NE(wheel, nullptr);
        wheel->SetWheelAngle(540);
        wheel->SetMpsFunction(3);
        wheel->Destroy(); // queues the start-up angle (900) and MPS function 1
        device->Release();
        const KXSim::RigDeviceState state = KXRigTest::State("wheel");
        if (state.angle != 900 || state.mpsFunction != 1)
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "rounds of " << kRounds << " whose restore did not reach the wheel";
}

// Both orders of the two releases: the LED object first, or the device
// first, so that the LED object holds the last reference.
TEST_F(DeviceTeardownTest, LitFlagsAreDarkAfterBothReleasesInEitherOrder)
{
    for (const bool bDeviceFirst : {false, true}) {
        SCOPED_TRACE(bDeviceFirst ? "device released first" : "LED object released first");
        int lit = 0;
        for (int round = 0; round < kRounds; ++round) {
            IKXDevice* device = OpenWheel();
            ASSERT_NE(device, nullptr);
            IKXCmdLedFlag* flags = KXRigTest::Query<IKXCmdLedFlag>(device, KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM);
            ASSERT_NE(flags, nullptr);
            flags->ItemSetOn(-1);
            flags->SubmitToDevice();
            if (bDeviceFirst)
                device->Release();
            flags->Release(); // sends the off reports
            if (!bDeviceFirst)
                device->Release();
            if (AnyFlagLit())
                ++lit;
        }
        EXPECT_EQ(lit, 0) << "rounds of " << kRounds << " with a flag still lit";
    }
}

// A wheel whose firmware does not answer the wake-up report.
TEST_F(DeviceTeardownTest, ReleaseReturnsWhenTheWheelDoesNotAnswer)
{
    KXSim::Reset();
    const KXTest::SimWheel simWheel = KXTest::AddWheel(0x0006);
    IKXDevice* device = KXDeviceEnumerator::EnumerateInstance(simWheel.primaryPath.c_str());
    ASSERT_NE(device, nullptr);
    IKXCmdWheelTelemetry* hud = KXRigTest::Query<IKXCmdWheelTelemetry>(device, KX_INTERFACETYPE_WHEEL_HUD);
    ASSERT_NE(hud, nullptr);
    ASSERT_TRUE(KXTest::WaitUntil([&] { return KXSim::PendingReads(simWheel.extendedPath) == 1; }));
    hud->Destroy();
    device->Release();
    EXPECT_EQ(KXTest::DebugCount("KXThreadInputHandler::WaitStop failed! no report within 200 ms, read cancelled\n"),
              1u);
    EXPECT_EQ(KXTest::DebugCount("KXDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!\n"),
              1u);
}

// --- the last reference given back inside a callback on the input thread --

IKXCmdWheelTelemetry* g_pHud = nullptr;
IKXCmdWheelTuningMenu* g_pTuningMenu = nullptr;
std::atomic<int> g_destroyedInCallback{0};

void HudDestroyInCallback()
{
    g_pHud->Destroy();
    ++g_destroyedInCallback;
}

void TuningMenuDestroyInCallback()
{
    g_pTuningMenu->Destroy();
    ++g_destroyedInCallback;
}

std::vector<uint8_t> TuningMenuReportOfTheWheel()
{
    std::vector<uint8_t> report(64, 0);
    report[0] = 0xFF;
    report[1] = 0x03;
    report[3] = 90;
    return report;
}

TEST_F(DeviceTeardownTest, ObjectDestroyedInItsCallbackAfterTheDevicesReleaseTearsTheDeviceDown)
{
    struct Case {
        const char* name;
        void (*subscribeAndRelease)(IKXDevice* device);
        void (*wheelSends)();
    };
    const Case cases[] = {
        {"HUD",
         [](IKXDevice* device) {
             g_pHud = KXRigTest::Query<IKXCmdWheelTelemetry>(device, KX_INTERFACETYPE_WHEEL_HUD);
             g_pHud->TelemetryEnableSet(true);
             g_pHud->ParamsChangedEventSubscribe(HudDestroyInCallback);
             device->Release();
         },
         [] { KXSim::HudSubscriptionsSend(KXSim::DefaultRigWheelPath()); }},
        {"tuning menu",
         [](IKXDevice* device) {
             g_pTuningMenu = KXRigTest::Query<IKXCmdWheelTuningMenu>(device, KX_INTERFACETYPE_WHEEL_TUNING_MENU);
             g_pTuningMenu->DataChangeEventSubscribe(TuningMenuDestroyInCallback);
             device->Release();
         },
         [] { KXSim::InputPush(KXSim::DefaultRigWheelExtendedPath(), TuningMenuReportOfTheWheel()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_destroyedInCallback = 0;
        IKXDevice* device = OpenWheel(); // the pedals ahead of the wheel are opened and released on the way
        ASSERT_NE(device, nullptr);
        KXSim::DebugOutputClear();
        c.subscribeAndRelease(device);
        ASSERT_TRUE(InputThreadReads());
        c.wheelSends();
        EXPECT_TRUE(HandlesBackAtStart()) << "the device was not torn down";
        EXPECT_EQ(g_destroyedInCallback.load(), 1);
        EXPECT_EQ(KXTest::DebugCount("KXDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!\n"),
                  1u);
        EXPECT_EQ(KXTest::DebugCount("KXThreadInputHandler::Run exited <<\n"), 1u);
    }
    EXPECT_EQ(KXRigTest::State("wheel").hudTelemetry, false) << "the HUD's disable report was written in the teardown";
}

// --- a failed input-thread start ------------------------------------------

TEST_F(DeviceTeardownTest, FailedInputThreadStartKeepsNoObjectAndALaterQueryStartsAgain)
{
    for (const uint32_t type : {KX_INTERFACETYPE_WHEEL_TUNING_MENU, KX_INTERFACETYPE_WHEEL_HUD}) {
        SCOPED_TRACE(type);
        IKXDevice* device = OpenWheel();
        ASSERT_NE(device, nullptr);
        auto* common = static_cast<KXDeviceBaseCommon*>(device);
        KXSim::ThreadCreateFail(true);
        void* pInterface = nullptr;
        EXPECT_EQ(device->QueryInterface(type, &pInterface), KX_ERROR_FAILED);
        EXPECT_EQ(pInterface, nullptr);
        EXPECT_EQ(common->RefCountGet(), 1) << "the new object gave its reference back";
        KXSim::ThreadCreateFail(false);

        // A later query creates the object afresh, and reports reach it.
        EXPECT_EQ(device->QueryInterface(type, &pInterface), KX_SUCCESS);
        ASSERT_NE(pInterface, nullptr);
        EXPECT_TRUE(InputThreadReads()) << "the input thread reads";
        if (type == KX_INTERFACETYPE_WHEEL_HUD) {
            static_cast<IKXCmdWheelTelemetry*>(pInterface)->Destroy();
        } else {
            auto* menu = static_cast<IKXCmdWheelTuningMenu*>(pInterface);
            // A read waits only a few milliseconds for the answer, which a
            // loaded machine may not deliver in time: ask until it does.
            tm_data data = {};
            EXPECT_TRUE(KXTest::WaitUntil([&] {
                data = {};
                return menu->DataReportRead(&data) == KX_SUCCESS && data.Raw[1] == 0x03;
            })) << "the wheel's answer arrived through the input thread";
            menu->Destroy();
        }
        device->Release();
        EXPECT_EQ(KXSim::OpenHandleCount(), m_handlesAtStart);

        // The failed query alone, then the application's release: nothing is left.
        device = OpenWheel();
        ASSERT_NE(device, nullptr);
        KXSim::ThreadCreateFail(true);
        pInterface = nullptr;
        EXPECT_EQ(device->QueryInterface(type, &pInterface), KX_ERROR_FAILED);
        KXSim::ThreadCreateFail(false);
        device->Release();
        EXPECT_EQ(KXSim::OpenHandleCount(), m_handlesAtStart) << "the device went with its release";
    }
}

} // namespace
