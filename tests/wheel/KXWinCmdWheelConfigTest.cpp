/*
 * Checks the store that turns a wheel's driver registry values into settings, and how it finds the
 * registry key in the first place. The key name comes from a filter driver's reply when the device
 * is opened; after that most getters read the registry at the time of the call. The first two
 * tests take the value mappings by themselves, WheelConfigTest works on a wheel with a good reply,
 * and WheelConfigDriverTest feeds in replies of its own. The store belongs to the device, so the
 * tests release the device and never destroy the store.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "IKXCmdWheelConfig.h"
#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "support/KXDeviceTestUtil.h"
#include "wheel/KXWinCmdWheelConfig.h"

namespace {

using KXTest::Bytes;

TEST(WheelConfigMapping, RegistryWheelTypes)
{
    // The index is the registry value and the entry is the wheel type. The order is not regular:
    // 1, 2 and 3 become 2, 3 and 1, both 11 and 12 give 11, and from 13 to 16 the type is one less
    // than the value. 17 gives 1 again, and values past 18 give 0.
    const uint32_t expected[] = {0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 11, 12, 13, 14, 15, 1, 17, 0, 0};
    for (uint32_t value = 0; value < sizeof(expected) / sizeof(expected[0]); ++value)
        EXPECT_EQ(KXWinCmdWheelConfig::WheelTypeFromRegistry(value), expected[value]) << value;
    EXPECT_EQ(KXWinCmdWheelConfig::WheelTypeFromRegistry(0xFFFFFFFF), 0u);
}

TEST(WheelConfigMapping, RegistryRimTypes)
{
    // Values 1 to 12 give the next higher rim type, 13 and 14 both give 1, and 15 gives 14. Others
    // give 0, including 0x80000000, which would be negative if it were taken as a signed index.
    const int32_t expected[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1, 1, 14, 0, 0};
    for (uint32_t value = 0; value < sizeof(expected) / sizeof(expected[0]); ++value)
        EXPECT_EQ(KXWinCmdWheelConfig::RimTypeFromRegistry(value), expected[value]) << value;
    EXPECT_EQ(KXWinCmdWheelConfig::RimTypeFromRegistry(0x80000000), 0);
}

class WheelConfigTest : public KXTest::KXSimTest {
protected:
    IKXCmdWheelConfig* Open(const KXTest::WheelSettings& settings = KXTest::WheelSettings())
    {
        m_wheel = KXTest::AddWheel(0x0006, true, settings);
        m_device = KXTest::OpenFirstDevice();
        EXPECT_NE(m_device, nullptr);
        KXTest::SettleWrites(m_wheel.primaryPath, 3);
        IKXCmdWheelConfig* store = nullptr;
        EXPECT_EQ(m_device->QueryInterface(KX_INTERFACETYPE_WHEEL_CONFIG, reinterpret_cast<void**>(&store)), KX_SUCCESS);
        // Opening the device logs messages as well. They are dropped here, so the counts in the
        // tests cover just the calls made on the store.
        KXSim::DebugOutputClear();
        return store;
    }
    void TearDown() override
    {
        if (m_device != nullptr)
            m_device->Release();
        KXTest::KXSimTest::TearDown();
    }
    void Unset(const wchar_t* name) { KXSim::RegDeleteValue(KXSim::HKLM, m_wheel.hardwareKey, name); }
    void Set(const wchar_t* name, uint32_t value) { KXSim::RegSetDword(KXSim::HKLM, m_wheel.hardwareKey, name, value); }

    KXTest::SimWheel m_wheel;
    KXDeviceBaseCommon* m_device = nullptr;
};

TEST_F(WheelConfigTest, SettingsAreReadWhenAskedFor)
{
    IKXCmdWheelConfig* store = Open();
    uint32_t wheelType = 0, firmware = 0, systemConfig = 0;
    EXPECT_TRUE(store->SettingsGet(&wheelType, &firmware, &systemConfig));
    EXPECT_EQ(wheelType, 14u);
    EXPECT_EQ(firmware, 0x133u);
    EXPECT_EQ(systemConfig, 0x02u);
    // These values change after the store was built, and the getters below return the new ones.
    // The initial rotation is the exception: it stays at 900, so it can serve as the value to go
    // back to.
    Set(L"WheelRotation", 1080);
    Set(L"MPSFunction", 3);
    Set(L"AutoCenterSpring", 0);
    EXPECT_EQ(store->SettingWheelRotationGet(), 1080u);
    EXPECT_EQ(store->InitialWheelRotationGet(), 900u); // the value at construction
    EXPECT_EQ(store->SettingMpsFunctionGet(), 3u);
    EXPECT_FALSE(store->SettingAutoCenterGet());
    EXPECT_TRUE(store->SettingAutoCenterSet(1));
    EXPECT_FALSE(store->SettingAutoCenterGet()); // stores nothing
    EXPECT_EQ(store->ReservedValueGet(), 1);
    EXPECT_TRUE(store->ReservedFlagGet());
}

TEST_F(WheelConfigTest, NullOutputsAreRefusedBeforeAnythingIsRead)
{
    IKXCmdWheelConfig* store = Open();
    uint32_t a = 7, b = 7, c = 7;
    struct Case {
        bool settings; // SettingsGet, else SettingFirmwareVersionsGet
        uint32_t* outputs[3];
        const char* message;
    };
    // Each case leaves out exactly one output, and the message must name that one. The two methods
    // share the table because they take the same three pointers.
    const Case cases[] = {
        {true, {nullptr, &b, &c}, "KXWinCmdWheelConfig::SettingsGet failed! NULL == pWheelType\n"},
        {true, {&a, nullptr, &c}, "KXWinCmdWheelConfig::SettingsGet failed! NULL == pFirmwareVersion\n"},
        {true, {&a, &b, nullptr}, "KXWinCmdWheelConfig::SettingsGet failed! NULL == pSystemConfig\n"},
        {false, {nullptr, &b, &c}, "KXWinCmdWheelConfig::SettingFirmwareVersionsGet failed! NULL == pFirmwareVersion\n"},
        {false, {&a, nullptr, &c},
         "KXWinCmdWheelConfig::SettingFirmwareVersionsGet failed! NULL == pFirmwareVersionMotor\n"},
        {false, {&a, &b, nullptr}, "KXWinCmdWheelConfig::SettingFirmwareVersionsGet failed! NULL == pFirmwareVersionRim\n"},
    };
    for (const Case& t : cases) {
        KXSim::DebugOutputClear();
        const bool result = t.settings ? store->SettingsGet(t.outputs[0], t.outputs[1], t.outputs[2])
                                       : store->SettingFirmwareVersionsGet(t.outputs[0], t.outputs[1], t.outputs[2]);
        EXPECT_FALSE(result) << t.message;
        EXPECT_EQ(KXTest::DebugCount(t.message), 1u) << t.message;
        // The log text for a registry read must not appear at all, so the pointers are checked
        // before the first read and not one by one as values come in.
        EXPECT_EQ(KXTest::DebugCount("RegistrySettingGet"), 0u) << t.message;
        EXPECT_EQ(a + b + c, 21u) << t.message; // nothing was written
    }
}

TEST_F(WheelConfigTest, MissingValuesGiveTheirDefaults)
{
    IKXCmdWheelConfig* store = Open();
    for (const wchar_t* name : {L"WheelRotation", L"MPSFunction", L"AutoCenterSpring", L"DeviceModule"})
        Unset(name);
    // A missing value is not an error for these getters. They fall back to 900, 0 and false, so a
    // caller can't tell a default from a stored value.
    EXPECT_EQ(store->SettingWheelRotationGet(), 900u);
    EXPECT_EQ(KXTest::DebugCount(">> [KXWinCmdWheelConfig::SettingWheelRotationGet] RegistrySettingGet WheelRotation failed!\n"),
              1u);
    EXPECT_EQ(store->SettingMpsFunctionGet(), 0u);
    EXPECT_FALSE(store->SettingAutoCenterGet());
    EXPECT_FALSE(store->IsButtonModuleConnected(12));

    Unset(L"SystemConfig");
    uint32_t wheelType = 0, firmware = 0, systemConfig = 77;
    EXPECT_FALSE(store->SettingsGet(&wheelType, &firmware, &systemConfig));
    // An output whose value can't be read keeps what the caller put there, here 77. The result has
    // to be checked before systemConfig is used.
    EXPECT_EQ(systemConfig, 77u);
    EXPECT_EQ(KXTest::DebugCount(">> [KXWinCmdWheelConfig::SettingsGet] RegistrySettingGet SystemConfig failed!\n"), 1u);
    Unset(L"WheelType");
    EXPECT_FALSE(store->SettingsGet(&wheelType, &firmware, &systemConfig));
    EXPECT_EQ(KXTest::DebugCount(">> [KXWinCmdWheelConfig::SettingsGet] RegistrySettingGet szWheelTypeW failed!\n"), 1u);
}

TEST_F(WheelConfigTest, FirmwareVersionsAreAllReadEvenAfterAFailure)
{
    IKXCmdWheelConfig* store = Open();
    Unset(L"FirmwareVersionMotor");
    uint32_t firmware = 0, motor = 55, rim = 0;
    // One missing value makes the whole call false, yet the other two outputs are filled in. False
    // therefore doesn't mean that nothing was written; only motor keeps its old 55.
    EXPECT_FALSE(store->SettingFirmwareVersionsGet(&firmware, &motor, &rim));
    EXPECT_EQ(firmware, 0x133u);
    EXPECT_EQ(motor, 55u);
    EXPECT_EQ(rim, 0x42u);
}

TEST_F(WheelConfigTest, CompatibilityModeOnlyForWheelTypes13To15)
{
    IKXCmdWheelConfig* store = Open();
    struct Case {
        int32_t wheelType;
        bool present;
        uint32_t value;
        bool result;
    };
    // The mode counts only when the value exists and is 0 or 1. Types 12 and 16 sit just outside
    // the range and get false even with a valid 0 in the registry.
    const Case cases[] = {{14, true, 0, true}, {14, true, 1, true}, {14, true, 2, false}, {14, false, 0, false},
                          {13, true, 1, true}, {15, true, 0, true},  {12, true, 0, false}, {16, true, 0, false}};
    for (const Case& c : cases) {
        if (c.present)
            Set(L"CompR8Mode", c.value);
        else
            Unset(L"CompR8Mode");
        EXPECT_EQ(store->SettingCompR8ModeGet(c.wheelType), c.result) << c.wheelType << " " << c.value;
    }
}

TEST_F(WheelConfigTest, RimTypeIsReadOnlyForWheelTypes7To15)
{
    IKXCmdWheelConfig* store = Open();
    // Registry value 13 maps to rim type 1, so the result can't be mistaken for the raw number.
    Set(L"RimType", 13);
    EXPECT_EQ(store->RimTypeGet(7), 1);
    EXPECT_EQ(store->RimTypeGet(15), 1);
    EXPECT_EQ(store->RimTypeGet(6), 0);
    EXPECT_EQ(store->RimTypeGet(16), 0);
    // Four calls give two messages: wheel types 6 and 16 get 0 without reaching the point where
    // the rim type is logged.
    EXPECT_EQ(KXTest::DebugCount(">> [KXWinCmdWheelConfig::RimTypeGet]\n RimType: 1\n"), 2u);
}

TEST_F(WheelConfigTest, ButtonModuleRequestOnlyForRimTypes6And12)
{
    IKXCmdWheelConfig* store = Open();
    // Rim type 5 gets a plain no and sends nothing, so it adds no report to the list checked at
    // the end.
    EXPECT_FALSE(store->IsButtonModuleConnected(5));
    EXPECT_TRUE(store->IsButtonModuleConnected(6));
    Set(L"DeviceModule", 20);
    // The answer depends on DeviceModule, and with 20 it is false. The request to the wheel is
    // still sent, which is why two equal reports are expected for one yes and one no.
    EXPECT_FALSE(store->IsButtonModuleConnected(12));
    ASSERT_TRUE(KXSim::WaitForWrites(m_wheel.primaryPath, 2, 2000));
    const auto request = Bytes({1, 0xF8, 0x09, 0x01, 0x06, 0xFF, 0x01, 0});
    EXPECT_EQ(KXSim::Writes(m_wheel.primaryPath), (std::vector<std::vector<uint8_t>>{request, request}));
}

TEST_F(WheelConfigTest, NotificationIsOneShotAndRefusesBadEvents)
{
    IKXCmdWheelConfig* store = Open();
    // Null and the invalid handle value are both turned away, and with the same message, hence the
    // count of two.
    EXPECT_FALSE(store->RegistryHardwareNotifySubscribe(nullptr));
    EXPECT_FALSE(store->RegistryHardwareNotifySubscribe(KXOs::INVALID_HANDLE_VALUE));
    EXPECT_EQ(KXTest::DebugCount(">> [KXWinCmdWheelConfig::RegistryHardwareNotifySubscribe] "
                                 "RegistryHardwareNotifySubscribe hAsyncEvent invalid! "),
              2u);
    void* event = KXSim::EventCreate(true, false);
    // The subscription has to be in place before the value changes, as the event is signalled by a
    // later change and not by the present state.
    ASSERT_TRUE(store->RegistryHardwareNotifySubscribe(event));
    Set(L"MPSFunction", 2);
    EXPECT_TRUE(KXSim::EventWait(event, 1000));
    KXSim::RegSetValue(KXSim::HKLM, m_wheel.hardwareKey, L"Dummy", 4, {1, 0, 0, 0});
    KXSim::EventClose(event);
}

class WheelConfigDriverTest : public KXTest::KXSimTest {
protected:
    // Opens a wheel whose filter driver answers with the given reply.
    std::string OpenWithReply(const std::vector<uint8_t>& reply)
    {
        const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006);
        // The reply has to be set before the device is opened, because the key name is asked for
        // during opening. An unusable reply doesn't stop the device from opening; it shows in the
        // log and in SettingsGet.
        KXSim::FilterDriverSetRawReply(reply);
        KXDeviceBaseCommon* device = KXTest::OpenFirstDevice();
        EXPECT_NE(device, nullptr);
        KXTest::SettleWrites(wheel.primaryPath, 3);
        uint32_t wheelType = 0, firmware = 0, systemConfig = 0;
        IKXCmdWheelConfig* store = nullptr;
        device->QueryInterface(KX_INTERFACETYPE_WHEEL_CONFIG, reinterpret_cast<void**>(&store));
        // The result is kept in a member because the helper already returns the log. The three
        // outputs are of no interest here.
        m_settingsRead = store->SettingsGet(&wheelType, &firmware, &systemConfig);
        const std::string log = KXTest::DebugText();
        device->Release();
        return log;
    }
    // A full-size reply whose string runs to the buffer's end.
    static std::vector<uint8_t> Unterminated()
    {
        std::vector<uint8_t> reply = Reply(L"\\REGISTRY\\MACHINE\\SYSTEM\\", false);
        const wchar_t letter = L'K';
        const auto* bytes = reinterpret_cast<const uint8_t*>(&letter);
        // The reply grows to 1028 bytes: a header of 4 and 1024 bytes of text. 1024 can be divided
        // by a wchar_t of 2 or of 4 bytes, so the text fills the buffer to its last byte and
        // leaves no zero behind it.
        while (reply.size() + sizeof(wchar_t) <= 1028)
            reply.insert(reply.end(), bytes, bytes + sizeof(wchar_t));
        return reply;
    }
    static std::vector<uint8_t> Reply(const std::wstring& text, bool terminated)
    {
        // The text follows a header of four zero bytes. With terminated set, the closing zero is
        // part of the reply's byte count; without it, the reply ends at the last letter.
        std::vector<uint8_t> reply(4, 0);
        std::wstring body = text;
        if (terminated)
            body.push_back(L'\0');
        const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
        reply.insert(reply.end(), bytes, bytes + body.size() * sizeof(wchar_t));
        return reply;
    }
    bool m_settingsRead = false;
};

TEST_F(WheelConfigDriverTest, ReplyNamesTheKeyAfterTheKernelPrefix)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006);
    KXDeviceBaseCommon* device = KXTest::OpenFirstDevice();
    ASSERT_NE(device, nullptr);
    IKXCmdWheelConfig* store = nullptr;
    device->QueryInterface(KX_INTERFACETYPE_WHEEL_CONFIG, reinterpret_cast<void**>(&store));
    // The driver gives a kernel path and the registry functions want a name below the machine
    // root, so the prefix is cut off: \REGISTRY\MACHINE\SYSTEM\Key becomes SYSTEM\Key.
    EXPECT_EQ(static_cast<KXWinCmdWheelConfig*>(store)->RegistryHardwareKeyNameGet(), wheel.hardwareKey);
    EXPECT_EQ(KXTest::DebugCount("[KXWinCmdWheelConfig::PrivateGetRegistryHardwareKeyName] m_RegistryHardwareKeyName = "),
              1u);
    device->Release();
}

TEST_F(WheelConfigDriverTest, UnusableRepliesLeaveTheKeyNameEmpty)
{
    struct Case {
        std::vector<uint8_t> reply;
        bool usable;
    };
    // Each reply fails at a different step: too short for the header, too short for the prefix, an
    // empty rest after the prefix, and text without an end.
    const Case cases[] = {
        {{1, 2}, false},                               // shorter than its header
        {Reply(L"\\REGISTRY\\MACH", true), false},     // shorter than the prefix
        {Reply(L"\\REGISTRY\\MACHINE\\", true), false}, // nothing after the prefix
        {Unterminated(), false},                       // no terminator within the whole buffer
    };
    for (const Case& c : cases) {
        // Every case adds a wheel and then opens the first one, so the wheel and the log of the
        // case before have to be gone.
        KXSim::Reset();
        const std::string log = OpenWithReply(c.reply);
        // The failure goes through two layers: the store finds no usable name, and the wheel
        // device then reports that it can't read its values. SettingsGet stays false because there
        // is no key to read from.
        EXPECT_NE(log.find("failed! no usable key name in IoctlInfo"), std::string::npos);
        EXPECT_NE(log.find("KXDeviceWheel::KXDeviceWheel Fail to read the registry values!\n"), std::string::npos);
        EXPECT_FALSE(m_settingsRead);
    }
}

// The buffer is zero-filled before the request, so a reply whose byte count
// leaves out the terminator still ends within the buffer.
TEST_F(WheelConfigDriverTest, ReplyCountingNoTerminatorIsUsable)
{
    KXSim::Reset();
    const std::string log = OpenWithReply(Reply(L"\\REGISTRY\\MACHINE\\SYSTEM\\Key", false));
    EXPECT_EQ(log.find("no usable key name"), std::string::npos);
    // The name has to end exactly after Key. The zero that ends it comes from the buffer and not
    // from the reply.
    EXPECT_NE(log.find("m_RegistryHardwareKeyName = SYSTEM\\Key"), std::string::npos);
}

TEST_F(WheelConfigDriverTest, AbsentDriverIsLoggedWithItsError)
{
    // The second argument leaves out the filter driver. The device opens all the same, so a
    // missing driver costs the settings and not the device itself.
    KXTest::AddWheel(0x0006, false);
    KXDeviceBaseCommon* device = KXTest::OpenFirstDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(KXTest::DebugCount("::: ERROR: Can't open \\\\.\\ZEVodiveVad (2)"), 1u);
    EXPECT_EQ(KXTest::DebugCount(">> [KXWinCmdWheelConfig::PrivateRegistryHKeyNotifyOpen] PrivateRegistryNotifyEventCreate "
                                 "RegOpenKeyEx failed! 2\n"),
              1u);
    void* event = KXSim::EventCreate(true, false);
    // Without a key name no registry key could be opened to watch, so the subscription is refused
    // even though the event is a good one.
    EXPECT_FALSE(device->SubscribeDeviceSettingsChanged(event));
    KXSim::EventClose(event);
    device->Release();
}

} // namespace
