/*
 * Checks how a device object hands out its interfaces, counts references and tears itself down.
 * Tests add a simulated wheel or add-on, open it through OpenFirstDevice and query interfaces by
 * type number; status codes, the reference count, the debug text and the recorded writes show the
 * result. The device starts with one reference for the application. A queried wheel object adds
 * one of its own until Destroy, while the HID channel and the configuration store add none. The
 * last reference to go stops the threads and closes the handles, so a test has to give back what
 * it opened.
 */
#include <gtest/gtest.h>

#include "IKXCmdUsbHid.h"
#include "IKXCmdWheel.h"
#include "IKXCmdWheelConfig.h"
#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "support/KXDeviceTestUtil.h"

namespace {

class DeviceBaseTest : public KXTest::KXSimTest {};

TEST_F(DeviceBaseTest, CommandObjectsHoldOneReferenceEach)
{
    KXTest::AddWheel(0x0006);
    KXDeviceBaseCommon* device = KXTest::OpenFirstDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->RefCountGet(), 1);
    IKXCmdWheel* first = nullptr;
    IKXCmdWheel* second = nullptr;
    ASSERT_EQ(device->QueryInterface(KX_INTERFACETYPE_WHEEL, reinterpret_cast<void**>(&first)), KX_SUCCESS);
    ASSERT_EQ(device->QueryInterface(KX_INTERFACETYPE_WHEEL, reinterpret_cast<void**>(&second)), KX_SUCCESS);
    EXPECT_EQ(first, second);
    // The second query returned the same object without a further reference, so the count is 2 and
    // not 3. One Destroy therefore ends the object for both pointers, and second must not be used
    // after it.
    EXPECT_EQ(device->RefCountGet(), 2);
    first->Destroy();
    EXPECT_EQ(device->RefCountGet(), 1);
    IKXCmdWheel* third = nullptr;
    ASSERT_EQ(device->QueryInterface(KX_INTERFACETYPE_WHEEL, reinterpret_cast<void**>(&third)), KX_SUCCESS);
    // Destroy took the count from 2 to 1, and querying again takes the reference anew.
    EXPECT_EQ(device->RefCountGet(), 2);
    // The application's release only lowers the count; the object's end tears down.
    device->Release();
    EXPECT_EQ(KXTest::DebugCount("All interface successfully deleted!"), 0u);
    // Takes the count from 1 to 0, which ends the device as well; neither pointer may be used
    // afterwards.
    third->Destroy();
    EXPECT_EQ(KXTest::DebugCount("KXDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!\n"), 1u);
}

TEST_F(DeviceBaseTest, QueryRefusalsAndTheirStatus)
{
    KXTest::AddWheel(0x0001); // single collection, caps 0x3F
    KXDeviceBaseCommon* device = KXTest::OpenFirstDevice();
    ASSERT_NE(device, nullptr);
    struct Case {
        uint32_t type;
        int32_t status;
        const char* message;
    };
    // The status is the same for all cases, but the log tells two kinds of refusal apart: the
    // first four types get the failure text, while the tuning menu and the HUD end with the plain
    // leaving line.
    const Case cases[] = {
        {0, KX_ERROR_NOT_SUPPORTED, "KXDeviceBaseCommon::QueryInterface failed! Interface not supported\n"},
        {12, KX_ERROR_NOT_SUPPORTED, "KXDeviceBaseCommon::QueryInterface failed! Interface not supported\n"},
        {18, KX_ERROR_NOT_SUPPORTED, "KXDeviceBaseCommon::QueryInterface failed! Interface not supported\n"},
        {KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER, KX_ERROR_NOT_SUPPORTED,
         "KXDeviceBaseCommon::QueryInterface failed! Interface not supported\n"},
        {KX_INTERFACETYPE_WHEEL_TUNING_MENU, KX_ERROR_NOT_SUPPORTED, "KXDeviceBaseCommon::QueryInterface <<\n"},
        {KX_INTERFACETYPE_WHEEL_HUD, KX_ERROR_NOT_SUPPORTED, "KXDeviceBaseCommon::QueryInterface <<\n"},
    };
    for (const Case& c : cases) {
        // Several types expect the same message once, so the text of the previous case has to go
        // first.
        KXSim::DebugOutputClear();
        void* pInterface = nullptr;
        EXPECT_EQ(device->QueryInterface(c.type, &pInterface), c.status) << "type " << c.type;
        EXPECT_EQ(pInterface, nullptr);
        EXPECT_EQ(KXTest::DebugCount(c.message), 1u) << "type " << c.type;
    }
    // Any non-null value serves here: an output pointer that is already set is refused just like a
    // missing one, so callers must null it before each query.
    void* pTaken = reinterpret_cast<void*>(0x1);
    KXSim::DebugOutputClear();
    EXPECT_EQ(device->QueryInterface(KX_INTERFACETYPE_WHEEL, &pTaken), KX_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(device->QueryInterface(KX_INTERFACETYPE_WHEEL, nullptr), KX_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(KXTest::DebugCount("KXDeviceBaseCommon::QueryInterface invalid paramter\n"), 2u);
    // None of the refused queries may leave a reference behind.
    EXPECT_EQ(device->RefCountGet(), 1);
    device->Release();
}

TEST_F(DeviceBaseTest, ChannelStoreAndSubInterface)
{
    KXTest::AddWheel(0x0006);
    KXDeviceBaseCommon* device = KXTest::OpenFirstDevice();
    ASSERT_NE(device, nullptr);
    IKXCmdUsbHid* channel = nullptr;
    IKXCmdUsbHid* again = nullptr;
    EXPECT_EQ(device->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&channel)), KX_SUCCESS);
    EXPECT_EQ(device->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&again)), KX_SUCCESS);
    EXPECT_NE(channel, nullptr);
    EXPECT_EQ(channel, again);
    IKXCmdWheelConfig* store = nullptr;
    EXPECT_EQ(device->QueryInterface(KX_INTERFACETYPE_WHEEL_CONFIG, reinterpret_cast<void**>(&store)), KX_SUCCESS);
    EXPECT_NE(store, nullptr);
    void* sub = nullptr;
    EXPECT_EQ(device->QueryInterface(KX_INTERFACETYPE_USB_HID_SUBINTERFACE, &sub), KX_SUCCESS);
    // The query reports success and still yields null, so a caller has to test the pointer and not
    // the status alone.
    EXPECT_EQ(sub, nullptr);
    EXPECT_EQ(device->RefCountGet(), 1); // neither channel nor store holds a reference
    device->Release();
}

TEST_F(DeviceBaseTest, AddOnHasNoConfigurationStore)
{
    KXTest::AddAddOn(0x1839);
    KXDeviceBaseCommon* device = KXTest::OpenFirstDevice();
    ASSERT_NE(device, nullptr);
    void* store = nullptr;
    KXSim::DebugOutputClear();
    EXPECT_EQ(device->QueryInterface(KX_INTERFACETYPE_WHEEL_CONFIG, &store), KX_ERROR_NOT_SUPPORTED);
    // Lacking a store is a normal state for an add-on: the status says so, but no failure is
    // logged.
    EXPECT_EQ(KXTest::DebugCount("failed!"), 0u);
    // Preset with high bits so that a result merged into the old value, rather than replacing it,
    // would show.
    uint32_t caps = 0xFFFF;
    EXPECT_TRUE(device->GetDeviceCaps(&caps));
    EXPECT_EQ(caps, 0x02u);
    EXPECT_FALSE(device->GetDeviceCaps(nullptr));
    EXPECT_EQ(KXTest::DebugCount("KXDeviceBaseCommon::GetDeviceCaps Invalid Parameter\n"), 1u);
    device->Release();
}

TEST_F(DeviceBaseTest, QueryWithCapabilityClearSendsNothing)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0011); // caps 0x07: no flag LEDs
    KXDeviceBaseCommon* device = KXTest::OpenFirstDevice();
    ASSERT_NE(device, nullptr);
    // Opening the wheel causes three writes of its own. They have to be out of the way first, or
    // the check for no writes would find them.
    KXTest::SettleWrites(wheel.primaryPath, 3);
    void* flags = nullptr;
    EXPECT_EQ(device->QueryInterface(KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM, &flags), KX_ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(KXSim::Writes(wheel.primaryPath).empty());
    device->Release();
}

TEST_F(DeviceBaseTest, ForceFeedbackGainIsKeptPerDevice)
{
    KXTest::AddWheel(0x0006);
    KXDeviceBaseCommon* device = KXTest::OpenFirstDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->ForceFeedbackGainGet(), 0u);
    // The gain starts at 0 and comes back unscaled, 7500 for 7500.
    device->ForceFeedbackGainSet(7500);
    EXPECT_EQ(device->ForceFeedbackGainGet(), 7500u);
    EXPECT_EQ(device->ProductIdGet(), 0x0006);
    device->Release();
}

TEST_F(DeviceBaseTest, FinalReleaseStopsThreadsAndClosesEverything)
{
    const size_t handles = KXSim::OpenHandleCount();
    KXTest::AddWheel(0x0006);
    KXDeviceBaseCommon* device = KXTest::OpenFirstDevice();
    ASSERT_NE(device, nullptr);
    // Shows that opening really took handles; without this, equal counts after the release would
    // prove nothing.
    EXPECT_GT(KXSim::OpenHandleCount(), handles);
    // Drops the text of the opening, so that the positions found below belong to the release.
    KXSim::DebugOutputClear();
    device->Release();
    EXPECT_EQ(KXSim::OpenHandleCount(), handles);
    const std::string log = KXTest::DebugText();
    // Positions in the log stand for the order of the teardown: the configuration store goes
    // first, then the HID channel, then the message that all interfaces are deleted, and last the
    // destructor of the wheel class.
    const size_t config = log.find("KXWinCmdWheelConfig::Destroy\n");
    const size_t channel = log.find("KXWinCmdUsbHid::~KXWinCmdUsbHid exited.\n");
    const size_t done = log.find("KXDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!\n");
    const size_t wheel = log.find("KXDeviceWheel::~KXDeviceWheel\n");
    ASSERT_NE(config, std::string::npos);
    EXPECT_LT(config, channel);
    EXPECT_LT(channel, done);
    EXPECT_LT(done, wheel);
    EXPECT_NE(log.find("KXDeviceBaseCommon::Release CountRef: 0<<\n"), std::string::npos);
}

} // namespace
