/*
 * Checks the rumble motor object for wheels and pedals through its reports. Byte 4 is 0x03 for the
 * wheel and 0x04 for the pedals, byte 5 holds the level of motor 1, byte 6 that of motor 0, and
 * byte 7 is 1 while the motors are enabled. Pedal objects also send a wheel report on creation and
 * on release, which switches the routing through the wheel base on and off. A test opens its
 * device first, then creates the object, changes levels and submits.
 */
#include <functional>

#include "IKXCmdRumbleMotors.h"
#include "device/KXCommandFactory.h"
#include "support/KXControlTestRig.h"

namespace {

using KXTest::DebugCount;

constexpr uint16_t kSingleCollectionWheel = 0x0001;
constexpr uint16_t kPedalsTwoMotors = 0x183B;
constexpr uint16_t kPedalsOneMotor = 0x1839;

class KXCmdRumbleMotorsTest : public KXTest::KXControlTest {
protected:
    // Like Pedals below, this builds on m_pBase, so the device must be open before the call. The
    // caller releases the object.
    IKXCmdRumbleMotors* Wheel() { return KXCommandFactory::CreateRumbleMotorsWheel(m_pBase); }
    IKXCmdRumbleMotors* Pedals() { return KXCommandFactory::CreateRumbleMotorsPedals(m_pBase); }
};

// The act's result is checked separately from the submission, which is expected to return true in
// every step, even with nothing to send.
struct MotorStep {
    std::function<bool(IKXCmdRumbleMotors*)> act; // returns the operation's result
    bool bResult;
    std::vector<int> report; // bytes 1 to 7 after SubmitToDevice; empty: nothing sent
};

TEST_F(KXCmdRumbleMotorsTest, WheelVibrationReports)
{
    WheelOpen(kSingleCollectionWheel);
    // Levels and the enable byte are independent. Switching off keeps the levels, so the first
    // case ends with 7F FF 00, and a new level enables the motors again: 20 percent of 255 is 51,
    // giving 33 00 01. Setting a level the motor already has returns false, while switching off
    // twice returns true both times and sends one report.
    const struct {
        const char* name;
        std::vector<MotorStep> steps;
    } cases[] = {
        {"big motor, then small motor, then off",
         {{[](IKXCmdRumbleMotors* p) { return p->ItemSetVibration(0, 100); }, true, {0xF8, 0x09, 0x01, 0x03, 0x00, 0xFF, 0x01}},
          {[](IKXCmdRumbleMotors* p) { return p->ItemSetVibration(1, 50); }, true, {0xF8, 0x09, 0x01, 0x03, 0x7F, 0xFF, 0x01}},
          {[](IKXCmdRumbleMotors* p) { return p->ItemSetVibration(0, 100); }, false, {}},
          {[](IKXCmdRumbleMotors* p) { return p->ItemSetOff(-1); }, true, {0xF8, 0x09, 0x01, 0x03, 0x7F, 0xFF, 0x00}},
          {[](IKXCmdRumbleMotors* p) { return p->ItemSetOff(-1); }, true, {}}}},
        {"levels are clamped percentages",
         {{[](IKXCmdRumbleMotors* p) { return p->ItemSetVibration(0, 250); }, true, {0xF8, 0x09, 0x01, 0x03, 0x00, 0xFF, 0x01}},
          {[](IKXCmdRumbleMotors* p) { return p->ItemSetVibration(0, -20); }, true, {0xF8, 0x09, 0x01, 0x03, 0x00, 0x00, 0x01}}}},
        {"on again after off",
         {{[](IKXCmdRumbleMotors* p) { return p->ItemSetVibration(1, 10); }, true, {0xF8, 0x09, 0x01, 0x03, 0x19, 0x00, 0x01}},
          {[](IKXCmdRumbleMotors* p) { return p->ItemSetOff(-1); }, true, {0xF8, 0x09, 0x01, 0x03, 0x19, 0x00, 0x00}},
          {[](IKXCmdRumbleMotors* p) { return p->ItemSetVibration(1, 20); }, true, {0xF8, 0x09, 0x01, 0x03, 0x33, 0x00, 0x01}}}},
        {"on and off alone send nothing",
         {{[](IKXCmdRumbleMotors* p) { return p->ItemSetOn(1); }, true, {}},
          {[](IKXCmdRumbleMotors* p) { return p->ItemSetOn(-1); }, true, {}}}},
        {"motor 0 and unknown motors are ignored by on and off",
         {{[](IKXCmdRumbleMotors* p) { return p->ItemSetOn(0) && p->ItemSetOff(0) && p->ItemSetOn(7); }, true, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IKXCmdRumbleMotors* pMotors = Wheel();
        // The cases address motors 0 and 1, so any other count would make their expectations
        // meaningless.
        ASSERT_EQ(pMotors->ItemCountGet(), 2);
        for (const MotorStep& step : c.steps) {
            EXPECT_EQ(step.act(pMotors), step.bResult);
            EXPECT_TRUE(pMotors->SubmitToDevice());
            EXPECT_EQ(Wire(), step.report.empty() ? std::vector<std::string>{} : Ps({step.report}));
        }
        pMotors->Release();
        // Drops what Release sent to stop the motors, so that the next case starts with an empty
        // record.
        Wire();
    }
}

TEST_F(KXCmdRumbleMotorsTest, IndexErrors)
{
    WheelOpen(kSingleCollectionWheel);
    IKXCmdRumbleMotors* pMotors = Wheel();
    EXPECT_FALSE(pMotors->ItemSetVibration(2, 100));
    EXPECT_FALSE(pMotors->ItemSetVibration(-1, 100));
    EXPECT_FALSE(pMotors->ItemSetVibration(0, 0)); // the level it already has
    EXPECT_TRUE(pMotors->SubmitToDevice());
    EXPECT_EQ(Wire(), std::vector<std::string>{});
    // Bad indexes and unchanged levels return false without leaving a message.
    EXPECT_EQ(DebugCount("failed!"), 0u);
    pMotors->Release();
}

TEST_F(KXCmdRumbleMotorsTest, WheelReleaseStopsTheMotors)
{
    WheelOpen(kSingleCollectionWheel);
    IKXCmdRumbleMotors* pMotors = Wheel();
    EXPECT_EQ(RefCount(), 2);
    pMotors->ItemSetVibration(0, 100);
    pMotors->ItemSetVibration(1, 100);
    pMotors->SubmitToDevice();
    Wire();
    pMotors->Release();
    // Both levels go to 0 in a single report. The enable byte stays 1, since the motors are
    // stopped by their levels and not by switching them off.
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, 0x01, 0x03, 0x00, 0x00, 0x01}}));
    EXPECT_EQ(DebugCount("KXCmdRumbleMotorsBase::~KXCmdRumbleMotorsBase exited.\n"), 1u);
    EXPECT_EQ(RefCount(), 1);

    IKXCmdRumbleMotors* pIdle = Wheel();
    pIdle->Release();
    // The levels were 0 all along, so there is nothing to stop and Release sends nothing.
    EXPECT_EQ(Wire(), std::vector<std::string>{});
    EXPECT_EQ(RefCount(), 1);
}

TEST_F(KXCmdRumbleMotorsTest, PedalsRouteThroughTheWheelBaseWhileTheyLive)
{
    AddOnOpen(kPedalsTwoMotors);
    IKXCmdRumbleMotors* pMotors = Pedals();
    // Creating the object is enough to send this. It is the routing report, which has the same
    // bytes as a wheel report with both levels at 0 and the motors enabled.
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, 0x01, 0x03, 0x00, 0x00, 0x01}}));
    EXPECT_EQ(RefCount(), 2);
    pMotors->ItemSetVibration(1, 100);
    pMotors->SubmitToDevice();
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, 0x01, 0x04, 0xFF, 0x00, 0x01}}));
    // Sent at once, without a submission.
    pMotors->GytViaWheelBaseRumbleEnable(false);
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, 0x01, 0x03, 0x00, 0x00, 0x00}}));
    pMotors->Release();
    // The order matters: the pedals are stopped while the routing is still meant to carry their
    // report, and the routing ends afterwards. The routing report is sent even though it was
    // already switched off above.
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, 0x01, 0x04, 0x00, 0x00, 0x01}, {0xF8, 0x09, 0x01, 0x03, 0x00, 0x00, 0x00}}));
    EXPECT_EQ(RefCount(), 1);
    DeviceRelease();
    EXPECT_EQ(DebugCount("KXDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!\n"), 1u);
}

TEST_F(KXCmdRumbleMotorsTest, SingleMotorPedalsLeaveByteFiveEmpty)
{
    AddOnOpen(kPedalsOneMotor);
    IKXCmdRumbleMotors* pMotors = Pedals();
    // Drops the routing report from creation, leaving only pedal reports for the check below.
    Wire();
    EXPECT_EQ(pMotors->ItemCountGet(), 1);
    // With one motor, index 1 is out of range, so nothing can put a level into byte 5.
    EXPECT_FALSE(pMotors->ItemSetVibration(1, 100));
    EXPECT_TRUE(pMotors->ItemSetVibration(0, 100));
    pMotors->SubmitToDevice();
    pMotors->ItemSetOff(-1);
    pMotors->SubmitToDevice();
    // Switching off clears byte 7 alone; the level in byte 6 stays at 0xFF.
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, 0x01, 0x04, 0x00, 0xFF, 0x01}, {0xF8, 0x09, 0x01, 0x04, 0x00, 0xFF, 0x00}}));
    // Going away brings the level to 0 (which enables the motors again),
    // then ends the routing.
    pMotors->Release();
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, 0x01, 0x04, 0x00, 0x00, 0x01}, {0xF8, 0x09, 0x01, 0x03, 0x00, 0x00, 0x00}}));
    EXPECT_EQ(RefCount(), 1);
}

TEST_F(KXCmdRumbleMotorsTest, WithoutADeviceThereIsNothingToDrive)
{
    IKXCmdRumbleMotors* pMotors = KXCommandFactory::CreateRumbleMotorsPedals(nullptr);
    ASSERT_NE(pMotors, nullptr);
    EXPECT_EQ(DebugCount("KXCmdRumbleMotorsBase::KXCmdRumbleMotorsBase failed! NULL == m_pDevice\n"), 1u);
    // Without a device the count is 0, which makes even index 0 invalid in the next call.
    EXPECT_EQ(pMotors->ItemCountGet(), 0);
    EXPECT_FALSE(pMotors->ItemSetVibration(0, 100));
    EXPECT_FALSE(pMotors->SubmitToDevice());
    EXPECT_EQ(DebugCount("KXCmdRumbleMotorsBase::SubmitToDevice failed! NULL == m_pICmdUsbHid\n"), 1u);
    pMotors->GytViaWheelBaseRumbleEnable(true);
    // The routing call does nothing and logs nothing without a device, in contrast to
    // SubmitToDevice above.
    EXPECT_EQ(DebugCount("GytViaWheelBaseRumbleEnable"), 0u);
    pMotors->Release();
}

} // namespace
