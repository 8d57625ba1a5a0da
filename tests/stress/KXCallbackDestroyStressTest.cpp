// The tuning menu and the HUD destroyed from inside their own callbacks on
// the input thread, round after round: with the last device reference (the
// device is then torn down on that thread), without it (the device and its
// input thread carry on and a new object gets the reports), and with the
// application releasing the device while the callback runs.
#include <gtest/gtest.h>

#include <atomic>

#include "IKXCmdWheelTelemetry.h"
#include "IKXCmdWheelTuningMenu.h"
#include "KXInterfaceTypes.h"
#include "stress/KXStressRig.h"

namespace {

using KXStress::kWaitMs;

constexpr int kRounds = 40;

IKXCmdWheelTuningMenu* g_pMenu = nullptr;
IKXCmdWheelTelemetry* g_pHud = nullptr;
std::atomic<int> g_destroyed{0};
std::atomic<int> g_calls{0};
std::atomic<bool> g_entered{false};

void MenuDestroy()
{
    g_entered = true;
    g_pMenu->Destroy();
    ++g_destroyed;
}

void HudDestroy()
{
    g_entered = true;
    g_pHud->Destroy();
    ++g_destroyed;
}

void Count()
{
    ++g_calls;
}

// One of the two objects the input thread serves, driven through the same steps.
struct InputObject {
    const char* name;
    uint32_t type;
    // Queries the object, subscribes the callback; false when the query failed.
    bool (*create)(IKXDevice* device, void (*callback)());
    void (*destroy)();
    // The wheel sends what calls the object's callback.
    void (*wheelSends)();
};

const InputObject kObjects[] = {
    {"tuning menu", KX_INTERFACETYPE_WHEEL_TUNING_MENU,
     [](IKXDevice* device, void (*callback)()) {
         g_pMenu = KXStress::Query<IKXCmdWheelTuningMenu>(device, KX_INTERFACETYPE_WHEEL_TUNING_MENU);
         return g_pMenu != nullptr && g_pMenu->DataChangeEventSubscribe(callback);
     },
     [] { g_pMenu->Destroy(); },
     [] { KXSim::InputPush(KXSim::DefaultRigWheelExtendedPath(), KXStress::TuningMenuReport()); }},
    {"HUD", KX_INTERFACETYPE_WHEEL_HUD,
     [](IKXDevice* device, void (*callback)()) {
         g_pHud = KXStress::Query<IKXCmdWheelTelemetry>(device, KX_INTERFACETYPE_WHEEL_HUD);
         return g_pHud != nullptr && g_pHud->TelemetryEnableSet(true) && g_pHud->ParamsChangedEventSubscribe(callback);
     },
     [] { g_pHud->Destroy(); },
     [] { KXSim::HudSubscriptionsSend(KXSim::DefaultRigWheelPath()); }},
};

void (*DestroyingCallback(const InputObject& object))()
{
    return object.type == KX_INTERFACETYPE_WHEEL_HUD ? HudDestroy : MenuDestroy;
}

class CallbackDestroyStressTest : public KXStress::StressTest {
protected:
    static bool InputThreadReads()
    {
        return KXTest::WaitUntil(
            [] { return KXSim::PendingReads(KXSim::DefaultRigWheelExtendedPath()) == 1; }, kWaitMs);
    }
    static void ExpectOneTeardownOnly()
    {
        EXPECT_EQ(KXTest::DebugCount("KXDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!\n"),
                  1u);
        EXPECT_EQ(KXTest::DebugCount("KXThreadInputHandler::Run exited <<\n"), 1u);
        EXPECT_EQ(KXTest::DebugCount("KXThreadInputHandler::WaitStop failed!"), 0u) << "the stop waited out its limit";
    }
    // Opens the wheel with the object whose callback destroys it, lets the
    // application drop its reference first when asked, and has the wheel send
    // what calls the callback. Null when a step failed.
    static IKXDevice* CallbackBrought(const InputObject& object, bool bReleaseFirst)
    {
        IKXDevice* device = OpenWheel();
        KXSim::DebugOutputClear(); // the enumeration released devices on its way
        g_destroyed = 0;
        g_calls = 0;
        g_entered = false;
        if (device == nullptr || !object.create(device, DestroyingCallback(object))) {
            ADD_FAILURE() << "no wheel or no object";
            return nullptr;
        }
        if (bReleaseFirst)
            device->Release(); // the object holds the last reference
        if (!InputThreadReads()) {
            ADD_FAILURE() << "the input thread does not read";
            return nullptr;
        }
        object.wheelSends();
        return device;
    }
};

TEST_F(CallbackDestroyStressTest, WithTheLastReferenceTheDeviceGoesOnTheInputThread)
{
    for (const InputObject& object : kObjects) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << object.name << ", round " << round);
            ASSERT_NE(CallbackBrought(object, true), nullptr);
            EXPECT_TRUE(HandlesBack()) << "the device was not torn down";
            EXPECT_EQ(g_destroyed.load(), 1);
            ExpectOneTeardownOnly();
            if (object.type == KX_INTERFACETYPE_WHEEL_HUD) {
                EXPECT_EQ(KXStress::WheelState().hudTelemetry, false) << "the HUD's disable report did not arrive";
            }
        }
    }
}

TEST_F(CallbackDestroyStressTest, WithoutTheLastReferenceTheNextObjectGetsTheReports)
{
    for (const InputObject& object : kObjects) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << object.name << ", round " << round);
            IKXDevice* device = CallbackBrought(object, false);
            ASSERT_NE(device, nullptr);
            ASSERT_TRUE(KXTest::WaitUntil([] { return g_destroyed.load() == 1; }, kWaitMs));
            EXPECT_TRUE(KXTest::WaitUntil([&] { return RefCount(device) == 1; }, kWaitMs));
            EXPECT_TRUE(InputThreadReads()) << "the input thread did not go on reading";

            // A new object of the type, and the wheel's next report reaches it.
            ASSERT_TRUE(object.create(device, Count));
            object.wheelSends();
            EXPECT_TRUE(KXTest::WaitUntil([] { return g_calls.load() == 1; }, kWaitMs));
            object.destroy();
            device->Release();
            ExpectOneTeardownOnly();
        }
    }
}

// The application drops its reference as soon as the callback has begun:
// whichever release comes last tears the device down, once.
TEST_F(CallbackDestroyStressTest, ApplicationReleaseDuringTheCallbackTearsDownOnce)
{
    for (const InputObject& object : kObjects) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << object.name << ", round " << round);
            IKXDevice* device = CallbackBrought(object, false);
            ASSERT_NE(device, nullptr);
            ASSERT_TRUE(KXTest::WaitUntil([] { return g_entered.load(); }, kWaitMs));
            device->Release();
            EXPECT_TRUE(HandlesBack()) << "the device was not torn down";
            EXPECT_EQ(g_destroyed.load(), 1);
            ExpectOneTeardownOnly();
        }
    }
}

} // namespace
