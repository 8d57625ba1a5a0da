/*
 * Checks the wheel and add-on devices against a simulated registry, driver and HID path. OpenWheel
 * adds a wheel with chosen settings, opens it and lets its three start-up reports pass, so that a
 * test sees just the writes it causes; Info then fetches the device information into a buffer
 * filled with junk. Expectations compare whole eight-byte reports, or the fields that
 * GetDeviceInfo derives from stored settings. Tests that study the start-up itself, a wheel
 * without a store or an add-on open the device through KXDeviceEnumerator instead. Queued reports
 * can arrive after the call that sent them, hence the waits before writes are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "KXStatus.h"
#include "device/KXDeviceAddOn.h"
#include "support/KXDeviceTestUtil.h"
#include "device/KXDeviceWheel.h"

namespace {

using KXTest::Bytes;

class DeviceWheelTest : public KXTest::KXSimTest {
protected:
    KXDeviceWheel* OpenWheel(const KXTest::WheelSettings& settings = KXTest::WheelSettings())
    {
        m_wheel = KXTest::AddWheel(0x0006, true, settings);
        // The cast relies on the wheel just added being the first device found; another device
        // added before it could make the cast wrong.
        KXDeviceWheel* wheel = static_cast<KXDeviceWheel*>(KXTest::OpenFirstDevice());
        if (wheel != nullptr)
            KXTest::SettleWrites(m_wheel.primaryPath, 3);
        return wheel;
    }
    KX_DEVICE_INFO Info(KXDeviceWheel* wheel)
    {
        KX_DEVICE_INFO info;
        // A field that GetDeviceInfo forgets to fill reads as 0xCD bytes instead of a plausible 0.
        std::memset(&info, 0xCD, sizeof(info));
        EXPECT_TRUE(wheel->GetDeviceInfo(&info));
        return info;
    }
    // Describes the wheel of the latest OpenWheel call: its path for reading writes and its
    // registry key for changing settings.
    KXTest::SimWheel m_wheel;
};

TEST_F(DeviceWheelTest, ConstructionTriggersReportsAndTheControlPairAroundTheDriverQuery)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006);
    IKXDevice* device = KXDeviceEnumerator::EnumerateInstance(0, nullptr);
    ASSERT_NE(device, nullptr);
    // The on and off reports and one trigger make three. The wait is needed because the queued
    // trigger may still be under way when the open returns.
    ASSERT_TRUE(KXSim::WaitForWrites(wheel.primaryPath, 3, 2000));
    auto writes = KXSim::Writes(wheel.primaryPath);
    ASSERT_EQ(writes.size(), 3u);
    const auto on = Bytes({1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    const auto off = Bytes({1, 0, 0, 0, 0, 0, 0, 0});
    const auto trigger = Bytes({1, 0xF8, 0x09, 0x01, 0x06, 0x00, 0, 0});
    // The trigger travels through the queue, so it may pass the direct pair.
    const auto onAt = std::find(writes.begin(), writes.end(), on);
    const auto offAt = std::find(writes.begin(), writes.end(), off);
    ASSERT_NE(onAt, writes.end());
    ASSERT_NE(offAt, writes.end());
    EXPECT_LT(onAt, offAt);
    EXPECT_NE(std::find(writes.begin(), writes.end(), trigger), writes.end());
    device->Release();
}

TEST_F(DeviceWheelTest, ControlPairIsWrittenEvenWhenTheDriverFails)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006);
    KXSim::FilterDriverFailRequest(true);
    IKXDevice* device = KXDeviceEnumerator::EnumerateInstance(0, nullptr);
    ASSERT_NE(device, nullptr);
    // All three reports are still expected, so a failed driver query must not end the start-up
    // between the on and the off report.
    ASSERT_TRUE(KXSim::WaitForWrites(wheel.primaryPath, 3, 2000));
    EXPECT_EQ(KXTest::DebugCount("[KXWinCmdWheelConfig::PrivateGetRegistryHardwareKeyName] DeviceIoControl failed. 31"), 1u);
    EXPECT_EQ(KXTest::DebugCount("KXDeviceWheel::KXDeviceWheel Fail to read the registry values!\n"), 1u);
    // Every read now fails: the settings stay 0.
    KX_DEVICE_INFO info{};
    // The call succeeds although no setting could be read; a caller sees a wheel type of 0, not an
    // error.
    EXPECT_TRUE(device->GetDeviceInfo(&info));
    EXPECT_EQ(info.dwWheelType, 0);
    device->Release();
}

TEST_F(DeviceWheelTest, DeviceInformationComesFromTheStore)
{
    KXTest::WheelSettings settings;
    // Registry numbers are mapped and not copied: wheel 15 becomes 14, but rim 11 becomes 12, so
    // there is no common offset.
    settings.wheelType = 15; // wheel type 14
    settings.rimType = 11;   // rim type 12
    settings.deviceModule = 21;
    settings.firmwareVersion = 0x133;
    settings.firmwareVersionMotor = 0x21;
    settings.firmwareVersionRim = 0x42;
    // 0x82 is bit 7 plus bit 1. Bit 1 without bit 5 gives configuration type 3, and bit 7 gives
    // bSystemConfigFlag 1.
    settings.systemConfig = 0x82;
    KXDeviceWheel* wheel = OpenWheel(settings);
    ASSERT_NE(wheel, nullptr);
    const KX_DEVICE_INFO info = Info(wheel);
    EXPECT_STREQ(info.szDeviceName, L"KXDeviceWheelQZ");
    EXPECT_EQ(info.wProductId, 0x0006);
    EXPECT_EQ(info.dwDeviceType, KX_DEVTYPE_WHEEL);
    EXPECT_EQ(info.dwFirmwareVersion, 0x133);
    EXPECT_EQ(info.dwFirmwareVersionMinor, 0);
    EXPECT_EQ(info.dwFirmwareVersionMotor, 0x21);
    EXPECT_EQ(info.dwFirmwareVersionRim, 0x42);
    EXPECT_EQ(info.dwWheelType, 14);
    EXPECT_EQ(info.dwRimType, 12);
    EXPECT_EQ(info.dwSystemConfigType, 3);
    EXPECT_EQ(info.dwReserved, 1);
    EXPECT_EQ(info.bReserved, 1);
    EXPECT_EQ(info.bSystemConfigFlag, 1);
    EXPECT_EQ(info.bButtonModuleConnected, 1);
    EXPECT_EQ(info.bRimLedModule, 1);
    // Rim type 12 asks the rim for its module, then the info ends with the configuration report.
    ASSERT_TRUE(KXSim::WaitForWrites(m_wheel.primaryPath, 2, 2000));
    const auto writes = KXSim::Writes(m_wheel.primaryPath);
    EXPECT_NE(std::find(writes.begin(), writes.end(), Bytes({1, 0xF8, 0x09, 0x01, 0x06, 0xFF, 0x01, 0})), writes.end());
    EXPECT_NE(std::find(writes.begin(), writes.end(), Bytes({1, 0xF8, 0x09, 0x01, 0xFE, 0x03, 0, 0})), writes.end());
    wheel->Release();
}

TEST_F(DeviceWheelTest, SystemConfigurationTypeFromBitsOneAndFive)
{
    struct Case {
        uint32_t systemConfig;
        int32_t type;
        uint8_t flag;
    };
    // Bits 1 (0x02) and 5 (0x20) are judged together: neither gives type 2, bit 1 alone 3, bit 5
    // alone 1, both 4. Bit 7 (0x80) sets only the flag, so 0x80 keeps type 2.
    for (const Case& c : {Case{0x00, 2, 0}, Case{0x02, 3, 0}, Case{0x20, 1, 0}, Case{0x22, 4, 0}, Case{0x80, 2, 1}}) {
        // Each case needs a simulator of its own; a wheel left from the previous case could
        // otherwise be the one that is opened.
        KXSim::Reset();
        KXTest::WheelSettings settings;
        settings.systemConfig = c.systemConfig;
        KXDeviceWheel* wheel = OpenWheel(settings);
        ASSERT_NE(wheel, nullptr);
        const KX_DEVICE_INFO info = Info(wheel);
        EXPECT_EQ(info.dwSystemConfigType, c.type) << c.systemConfig;
        EXPECT_EQ(info.bSystemConfigFlag, c.flag) << c.systemConfig;
        wheel->Release();
    }
}

TEST_F(DeviceWheelTest, RimLedModuleByRimTypeAndButtonModule)
{
    struct Case {
        uint32_t rimRegistry;
        uint32_t deviceModule;
        int32_t rimType;
        uint8_t buttonModule;
        uint8_t rimLedModule;
    };
    // Module 21 counts as a button module only for rim types 6 and 12 here, and the rim LED module
    // comes with it: registry value 11 gives 1 and 1 with module 21, but 0 and 0 without. Rim type
    // 10 has the LED module without any button module. Registry value 16 ends as rim type 0.
    const Case cases[] = {
        {9, 0, 10, 0, 1},  {11, 21, 12, 1, 1}, {11, 0, 12, 0, 0}, {4, 21, 5, 0, 0},
        {5, 21, 6, 1, 1},  {1, 21, 2, 0, 0},   {16, 21, 0, 0, 0},
    };
    for (const Case& c : cases) {
        KXSim::Reset();
        KXTest::WheelSettings settings;
        settings.rimType = c.rimRegistry;
        settings.deviceModule = c.deviceModule;
        KXDeviceWheel* wheel = OpenWheel(settings);
        ASSERT_NE(wheel, nullptr);
        const KX_DEVICE_INFO info = Info(wheel);
        EXPECT_EQ(info.dwRimType, c.rimType) << c.rimRegistry;
        EXPECT_EQ(info.bButtonModuleConnected, c.buttonModule) << c.rimRegistry;
        EXPECT_EQ(info.bRimLedModule, c.rimLedModule) << c.rimRegistry;
        wheel->Release();
    }
}

TEST_F(DeviceWheelTest, EveryInformationQueryWritesTheConfigurationReport)
{
    KXTest::WheelSettings settings;
    settings.rimType = 1; // no module request
    KXDeviceWheel* wheel = OpenWheel(settings);
    ASSERT_NE(wheel, nullptr);
    // Two identical queries must give two reports. Asking for information is thus not a pure read:
    // a caller that polls it writes to the wheel each time.
    Info(wheel);
    Info(wheel);
    const auto config = Bytes({1, 0xF8, 0x09, 0x01, 0xFE, 0x03, 0, 0});
    EXPECT_EQ(KXSim::Writes(m_wheel.primaryPath), (std::vector<std::vector<uint8_t>>{config, config}));
    EXPECT_FALSE(wheel->GetDeviceInfo(nullptr));
    EXPECT_EQ(KXTest::DebugCount("KXDeviceWheel::GetDeviceInfo Invalid Parameter\n"), 1u);
    wheel->Release();
}

TEST_F(DeviceWheelTest, WheelWithoutStoreHasNoInformation)
{
    // Product 000A is recognised, but its lower-case path names no product.
    KXTest::AddWheel(0x000A);
    IKXDevice* device = KXDeviceEnumerator::EnumerateInstance(0, nullptr);
    // A missing store does not stop the device from opening; the calls that depend on it return
    // false instead.
    ASSERT_NE(device, nullptr);
    KX_DEVICE_INFO info;
    std::memset(&info, 0x5A, sizeof(info));
    EXPECT_FALSE(device->GetDeviceInfo(&info));
    EXPECT_EQ(info.wProductId, 0x5A5A); // untouched
    EXPECT_EQ(KXTest::DebugCount("KXDeviceWheel::GetDeviceInfo NULL == m_pICmdWheelConfig\n"), 1u);
    // Opening the device and asking for its information log one failed store query between them,
    // so the query is not repeated by GetDeviceInfo.
    EXPECT_EQ(KXTest::DebugCount(
                  "KXDeviceWheel::InternalInterfaceQuery QueryInterface KX_INTERFACETYPE_WHEEL_CONFIG failed!\n"),
              1u);
    void* event = KXSim::EventCreate(true, false);
    EXPECT_FALSE(device->SubscribeDeviceSettingsChanged(event));
    EXPECT_EQ(KXTest::DebugCount("KXDeviceWheel::SubscribeDeviceSettingsChanged NULL == m_pICmdWheelConfig\n"), 1u);
    KXSim::EventClose(event);
    device->Release();
}

TEST_F(DeviceWheelTest, SettingsChangeSubscriptionFiresOnce)
{
    KXDeviceWheel* wheel = OpenWheel();
    ASSERT_NE(wheel, nullptr);
    void* event = KXSim::EventCreate(true, false);
    ASSERT_TRUE(wheel->SubscribeDeviceSettingsChanged(event));
    EXPECT_FALSE(KXSim::EventWait(event, 0));
    // Subscribing alone left the event unset; it is this write to the wheel's own key that has to
    // signal it.
    KXSim::RegSetDword(KXSim::HKLM, m_wheel.hardwareKey, L"WheelRotation", 540);
    EXPECT_TRUE(KXSim::EventWait(event, 1000));
    EXPECT_FALSE(wheel->SubscribeDeviceSettingsChanged(nullptr));
    EXPECT_EQ(KXTest::DebugCount("KXDeviceWheel::SubscribeDeviceSettingsChanged RegistryHardwareNotifySubscribe failed!\n"),
              1u);
    // The wheel goes before the event is closed, since a subscription may still refer to the
    // event.
    wheel->Release();
    KXSim::EventClose(event);
}

TEST_F(DeviceWheelTest, ReportSendersQueueTheirReports)
{
    KXDeviceWheel* wheel = OpenWheel();
    ASSERT_NE(wheel, nullptr);
    wheel->EnableButtonIllumination(1, 0x0006); // not the product that has it: nothing
    wheel->EnableButtonIllumination(1, 0x0197);
    wheel->EnableButtonIllumination(0, 0x0197);
    // Only the low byte travels: 0x1234 is sent as 0xA0, 0x34, and the 0x12 is dropped.
    wheel->HostHelloMessageSend(0x1234);
    wheel->UsbReportTrigger();
    ASSERT_TRUE(KXSim::WaitForWrites(m_wheel.primaryPath, 4, 2000));
    // Five calls give four reports, as the one for product 0x0006 sends nothing. Switching the
    // illumination on sends 0x00 and off 0x02 in the sixth byte. UsbReportTrigger sends the same
    // bytes as switching on, so only the position in the list tells the two apart.
    const std::vector<std::vector<uint8_t>> expected = {
        Bytes({1, 0xF8, 0x09, 0x01, 0x06, 0x00, 0, 0}),
        Bytes({1, 0xF8, 0x09, 0x01, 0x06, 0x02, 0, 0}),
        Bytes({1, 0xF8, 0x09, 0x01, 0xA0, 0x34, 0, 0}),
        Bytes({1, 0xF8, 0x09, 0x01, 0x06, 0x00, 0, 0}),
    };
    EXPECT_EQ(KXSim::Writes(m_wheel.primaryPath), expected);
    // The ignored call does not log its entry either, so the count is 2 and not 3.
    EXPECT_EQ(KXTest::DebugCount("KXDeviceWheel::EnableButtonIllumination >>\n"), 2u);
    wheel->Release();
}

class DeviceAddOnTest : public KXTest::KXSimTest {};

TEST_F(DeviceAddOnTest, InformationFromTheCatalogue)
{
    KXTest::AddAddOn(0x1839);
    IKXDevice* device = KXDeviceEnumerator::EnumerateInstance(0, nullptr);
    ASSERT_NE(device, nullptr);
    KX_DEVICE_INFO info;
    // Fields without meaning for an add-on, such as the firmware version and the rim type, must be
    // written as 0 and not left at 0x77.
    std::memset(&info, 0x77, sizeof(info));
    EXPECT_TRUE(device->GetDeviceInfo(&info));
    EXPECT_STREQ(info.szDeviceName, L"KXDevicePedalGYT");
    EXPECT_EQ(info.dwDeviceType, KX_DEVTYPE_PEDALS);
    EXPECT_EQ(info.dwFirmwareVersion, 0);
    EXPECT_EQ(info.dwFirmwareVersionMinor, 0);
    EXPECT_EQ(info.dwWheelType, 2);
    EXPECT_EQ(info.dwRimType, 0);
    EXPECT_EQ(info.bRimLedModule, 0);
    EXPECT_FALSE(device->SubscribeDeviceSettingsChanged(nullptr));
    device->Release();
}

TEST_F(DeviceAddOnTest, ShifterModeFromTheRegistry)
{
    struct Case {
        bool present;
        uint32_t value;
        int32_t wheelType;
    };
    // A stored 1 or 7 gives type 2, so the value is not passed through; a stored 0 gives 1 and an
    // absent value 0. Type 0 thus means that the mode could not be read, and only that case logs a
    // failure.
    for (const Case& c : {Case{true, 1, 2}, Case{true, 7, 2}, Case{true, 0, 1}, Case{false, 0, 0}}) {
        KXSim::Reset();
        KXTest::AddAddOn(0x1A92);
        if (c.present)
            KXSim::RegSetDword(KXSim::HKLM, L"SOFTWARE\\Korvane Vessa AG\\Zephra", L"GearshiftSQMode", c.value);
        IKXDevice* device = KXDeviceEnumerator::EnumerateInstance(0, nullptr);
        ASSERT_NE(device, nullptr);
        KX_DEVICE_INFO info{};
        EXPECT_TRUE(device->GetDeviceInfo(&info));
        EXPECT_EQ(info.dwDeviceType, KX_DEVTYPE_SHIFTER);
        EXPECT_EQ(info.dwWheelType, c.wheelType);
        EXPECT_EQ(KXTest::DebugCount("KXDeviceAddOn::UsbShifterStateGet RegistryKeyGet Failed!"), c.present ? 0u : 1u);
        device->Release();
    }
}

TEST_F(DeviceAddOnTest, AddOnsWriteNothing)
{
    const std::wstring path = KXTest::AddAddOn(0x1A93);
    IKXDevice* device = KXDeviceEnumerator::EnumerateInstance(0, nullptr);
    ASSERT_NE(device, nullptr);
    KX_DEVICE_INFO info{};
    EXPECT_TRUE(device->GetDeviceInfo(&info));
    EXPECT_STREQ(info.szDeviceName, L"KXDeviceHandbrake");
    EXPECT_EQ(KXTest::DebugCount(">> [KXDeviceAddOn::FirmwareVersionGet] iVersionMajor:0 iVersionMinor:0\n"), 1u);
    device->Release();
    // Read after the release, so opening, the information query and the teardown are all covered
    // by the check.
    EXPECT_TRUE(KXSim::Writes(path).empty());
}

} // namespace
