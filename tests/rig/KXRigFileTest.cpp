/*
 * Checks how a JSON rig description becomes simulated devices and registry values, and what
 * happens when the description is wrong. Text goes through the loader directly, through a
 * temporary file named by the start-up setting, or from the rigs shipped in the source tree. The
 * results are then read back on three sides: the kit's device enumeration, the simulated registry
 * and the rig's own device states. Faulty input must give an exact message with file, line and
 * field, and must leave the machine without devices. The built-in rig is pinned value by value and
 * compared with its shipped source.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "rig/KXRigLayout.h"
#include "support/KXRigTestSupport.h"
#include "support/KXScopedEnvironmentVariable.h"

namespace {

using namespace KXRigTest;

class RigFileTest : public RigTest {
protected:
    // A file of the test's own in the temporary folder.
    std::string FileWrite(const std::string& text)
    {
        // The process id and the test's name keep test programs running side by side from sharing
        // a file. Within one test the path stays the same, so a second call replaces the first
        // text.
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_path = testing::TempDir() + "kxrig_" + std::to_string(KXTest::ProcessId()) + "_" + info->name() + ".json";
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the path is returned. Binary mode keeps line ends as written.
        std::ofstream(m_path, std::ios::binary) << text;
        return m_path;
    }
    void TearDown() override
    {
        // Tests that wrote no file have an empty path and nothing to remove. The base class is
        // torn down last.
        if (!m_path.empty())
            std::remove(m_path.c_str());
        RigTest::TearDown();
    }

    std::string m_path;
};

TEST_F(RigFileTest, RigBuildsItsDevicesInOrderWithTheirRegistryValues)
{
    // The rig mixes both spellings of numbers, plain and "0x" text, gives a label and an instance
    // to one device only, and ends with a device of another vendor that has no firmware.
    RigLoad(R"({
      "name": "garage",
      "devices": [
        {"product": "0x1A92"},
        {"label": "base", "product": 5, "instance": "7&ABCDEF01&0",
         "settings": {"WheelType": 13, "RimType": 9, "FirmwareVersion": "0x0200", "SystemConfig": 34}},
        {"product": "0x183B"},
        {"product": "0x046D", "vendor": "0x046D", "firmware": false}
      ],
      "registry": [
        {"hive": "HKLM", "key": "SOFTWARE\\Korvane Vessa AG\\Zephra", "name": "GearshiftSQMode", "dword": 1},
        {"hive": "HKCU", "key": "Software\\Vessa\\Orbalis\\Device", "name": "BaseQZCompR8Enabled", "dword": 0}
      ]
    })");

    // The kit sees the maker's devices in bus order; the foreign one is not recognised.
    EXPECT_EQ(DeviceCount(), 3);
    // The order of the rig's list, which is also the order of the enumeration index.
    const wchar_t* names[] = {L"KXDeviceShifter", L"KXDeviceWheelMVB", L"KXDevicePedalGYT"};
    for (int32_t i = 0; i < 3; ++i) {
        IKXDevice* pDevice = KXDeviceEnumerator::EnumerateInstance(i, nullptr);
        ASSERT_NE(pDevice, nullptr);
        KX_DEVICE_INFO info = {};
        EXPECT_TRUE(pDevice->GetDeviceInfo(&info));
        EXPECT_EQ(std::wstring(info.szDeviceName), names[i]);
        if (i == 0) {
            EXPECT_EQ(info.dwWheelType, 2) << "GearshiftSQMode 1";
        }
        if (i == 1) {
            // The registry numbers are not the numbers the kit reports: wheel type 13 reads back
            // as 12 and rim type 9 as 10.
            EXPECT_EQ(info.dwWheelType, 12);
            EXPECT_EQ(info.dwRimType, 10);
            EXPECT_EQ(info.dwFirmwareVersion, 0x200);
            // 34 is binary 100010, so bits 1 and 5 are set, and the kit reports that pair as
            // configuration type 4.
            EXPECT_EQ(info.dwSystemConfigType, 4) << "bits 1 and 5 of 34";
        }
        // The enumerator hands out a reference that the caller has to release.
        pDevice->Release();
    }
    // The key is made from the vendor, the product and the instance the rig gave, with no
    // collection part.
    EXPECT_TRUE(KXSim::RegKeyExists(KXSim::HKLM, L"SYSTEM\\CurrentControlSet\\Enum\\HID\\VID_3E9A&PID_0005\\7&ABCDEF01&0"
                                                 L"\\Device Parameters"));
    EXPECT_TRUE(KXSim::RegKeyExists(KXSim::HKCU, L"Software\\Vessa\\Orbalis\\Device"));

    // Labels name the devices; the one without firmware has no model.
    std::vector<std::string> labels;
    // The list has three entries for four devices. Devices without a label of their own get one
    // from their kind, here "shifter" and "pedals".
    for (const KXSim::RigDeviceState& state : KXSim::RigDevices())
        labels.push_back(state.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"shifter", "base", "pedals"}));
    KXSim::RigDeviceState base;
    // The rig asked for no particular collection, and the path names the second one in upper case.
    // It must still lead to the one device that owns all the collections.
    ASSERT_TRUE(KXSim::RigDeviceStateGet(
        L"\\\\?\\HID#VID_3E9A&PID_0005&COL02#7&ABCDEF01&0&0001#{4d1e55b2-f16f-11cf-88cb-001111000030}", &base))
        << "any collection's path, in any case";
    EXPECT_EQ(base.label, "base");
    // The rig gives this device no "tuning_menu", so the menu comes with the product.
    EXPECT_TRUE(base.tuningMenu);
}

TEST_F(RigFileTest, ErrorsNameTheFileTheLineAndTheField)
{
    struct Case {
        const char* json;
        const char* message;
        bool exact = true; // else the message begins so: the JSON library words its own parse errors
    };
    // Lines count from 1 and list positions from 0. In the case with 300, "setups[2][1]" is the
    // second value of the third setup, and the line is 2 because the value itself stands after the
    // line break, not where the device begins.
    const Case cases[] = {
        {"{\"devices\": [\n  {\"product\": 6,}\n]}", "rig file \"test.json\", line 2, field \"devices[0]\": ", false},
        {"{\"devices\": [\n {\n  \"product\": true\n }\n]}",
         "rig file \"test.json\", line 3, field \"devices[0].product\": expected a whole number from 0 to 65535 (or "
         "\"0x\" hex text), got true"},
        {"{\"devices\": [{\"product\": \"0x12G\"}]}",
         "rig file \"test.json\", line 1, field \"devices[0].product\": expected a whole number from 0 to 65535 (or "
         "\"0x\" hex text), got \"0x12G\""},
        {"{\"devices\": [],\n \"devicez\": 1}",
         "rig file \"test.json\", line 2, field \"devicez\": unknown field; the fields here are \"name\", "
         "\"description\", \"devices\", \"registry\""},
        {"{\"devices\": [\n {\"label\": \"x\"}\n]}",
         "rig file \"test.json\", line 2, field \"devices[0]\": the field \"product\" (the USB product id) is missing"},
        {"{\"name\": \"no devices\"}", "rig file \"test.json\", line 1: the field \"devices\" (the devices on the bus, "
                                      "in order) is missing"},
        {"{\"devices\": [], \"devices\": []}",
         "rig file \"test.json\", line 1, field \"devices\": the field is given twice"},
        {"{\"devices\": [{\"product\": 6, \"tuning_menu\": {\"setups\": [[1], [2], [3], [4]]}}]}",
         "rig file \"test.json\", line 1, field \"devices[0].tuning_menu.setups\": expected a list of exactly 5 user "
         "setups"},
        {"{\"devices\": [{\"product\": 6, \"tuning_menu\": {\"setups\": [[1], [2],\n [3, 300], [4], [5]]}}]}",
         "rig file \"test.json\", line 2, field \"devices[0].tuning_menu.setups[2][1]\": expected a whole number from "
         "0 to 255 (or \"0x\" hex text), got 300"},
        {"{\"devices\": [{\"product\": 1, \"tuning_menu\": {}}]}",
         "rig file \"test.json\", line 1, field \"devices[0].tuning_menu\": a tuning menu needs the extended "
         "collection: \"collections\" 3 (product 0x0001 has 1)"},
        {"{\"devices\": [{\"product\": 6, \"settings\": {\"WheelTyp\": 15}}]}",
         "rig file \"test.json\", line 1, field \"devices[0].settings.WheelTyp\": unknown setting; the filter driver "
         "publishes WheelType, RimType, WheelRotation, FirmwareVersion, FirmwareVersionMotor, FirmwareVersionRim, "
         "SystemConfig, AutoCenterSpring, MPSFunction, DeviceModule, CompR8Mode"},
        {"{\"devices\": [{\"product\": 6, \"hud\": {\"send\": \"always\"}}]}",
         "rig file \"test.json\", line 1, field \"devices[0].hud.send\": expected \"telemetry-enabled\" or "
         "\"on-request\", got \"always\""},
        {"{\"devices\": [{\"product\": 6, \"hud\": {\"subscriptions\": [{\"handle\": 257, \"param\": 0}]}}]}",
         "rig file \"test.json\", line 1, field \"devices[0].hud.subscriptions[0].param\": a parameter is 1 to 1007, "
         "or 65535 to remove the handle's subscription; got 0"},
        {"{\"devices\": [{\"product\": 6, \"filter_driver\": true},\n {\"product\": 5, \"filter_driver\": true}]}",
         "rig file \"test.json\", line 2, field \"devices[1].filter_driver\": the filter driver already answers for "
         "devices[0]"},
        {"{\"devices\": [{\"product\": 6, \"instance\": \"7&1&0\"}, {\"product\": 6, \"instance\": \"7&1&0\"}]}",
         "rig file \"test.json\", line 1, field \"devices[1]\": the same product and instance as devices[0]: give one "
         "of them its own \"instance\""},
        {"{\"devices\": [], \"registry\": [{\"hive\": \"HKCR\", \"key\": \"K\", \"name\": \"V\", \"dword\": 1}]}",
         "rig file \"test.json\", line 1, field \"registry[0].hive\": expected \"HKLM\" or \"HKCU\", got \"HKCR\""},
        {"[]", "rig file \"test.json\", line 1: a rig file holds one object with \"devices\" (and optionally "
               "\"name\", \"description\", \"registry\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        // The second argument is only the name to show in messages; the text comes from memory.
        EXPECT_FALSE(KXSim::RigLoadText(c.json, "test.json", &error));
        // Searching backwards from position 0 can match only at the very start, so the second form
        // is a test for a prefix.
        if (c.exact)
            EXPECT_EQ(error, c.message);
        else
            EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
    // Checked once after all the cases: had one of them left a device behind, it would show here.
    EXPECT_TRUE(KXSim::RigDevices().empty());
    EXPECT_EQ(DeviceCount(), 0);
}

// A rig is checked whole before anything is built: an error in its last
// part leaves the machine as it was.
TEST_F(RigFileTest, AFaultyRigBuildsNothing)
{
    std::string error;
    // The first device is valid and only the second is wrong. A loader that built devices while
    // reading would leave the first one and its registry key behind.
    EXPECT_FALSE(KXSim::RigLoadText(R"({"devices": [
        {"product": 6, "settings": {"WheelType": 15}},
        {"product": 5, "collections": 4}]})",
                                    "half.json", &error));
    EXPECT_EQ(error, "rig file \"half.json\", line 3, field \"devices[1].collections\": expected a whole "
                     "number from 1 to 3 (or \"0x\" hex text), got 4");
    EXPECT_EQ(DeviceCount(), 0);
    EXPECT_TRUE(KXSim::RigDevices().empty());
    EXPECT_FALSE(KXSim::RegKeyExists(KXSim::HKLM, L"SYSTEM"));
}

TEST_F(RigFileTest, TheStartUpSettingLoadsARigFileOrLeavesTheMachineEmpty)
{
    // Each call starts from an empty machine and returns what the loader wrote to the error
    // stream, so an empty result means that it had no complaint.
    auto settingApply = [&](const std::string& setting) {
        KXSim::Reset();
        testing::internal::CaptureStderr();
        KXSim::RigFromSetting(setting.c_str());
        return testing::internal::GetCapturedStderr();
    };

    const std::string path = FileWrite(R"({"devices": [{"product": "0x1A93"}, {"product": "0x1839"}]})");
    EXPECT_EQ(settingApply(path), "");
    EXPECT_EQ(DeviceCount(), 2);

    // Writes over the file of the first step, so path now leads to the faulty text.
    FileWrite("{\"devices\": [{\"product\": \"0x1A93\"},\n {\"product\": -1}]}");
    // The start-up message is the loader's own error between the prefix "KXSim: " and the note
    // that the machine starts empty.
    EXPECT_EQ(settingApply(path), "KXSim: rig file \"" + path + "\", line 2, field \"devices[1].product\": expected a "
                                  "whole number from 0 to 65535 (or \"0x\" hex text), got -1; the machine starts "
                                  "empty.\n");
    EXPECT_EQ(DeviceCount(), 0);

    const std::string missing = testing::TempDir() + "kxrig_no_such_folder/rig.json";
    // Only the beginning is compared, because the reason inside the parenthesis depends on the
    // system.
    EXPECT_EQ(settingApply(missing).rfind("KXSim: rig file \"" + missing + "\" cannot be read (", 0), 0u);
    EXPECT_EQ(DeviceCount(), 0);

    // "empty" and "default" are words of the setting and not file names; the second gives the two
    // devices of the built-in rig.
    EXPECT_EQ(settingApply("empty"), "");
    EXPECT_EQ(DeviceCount(), 0);
    EXPECT_EQ(settingApply("default"), "");
    EXPECT_EQ(DeviceCount(), 2);
}

TEST_F(RigFileTest, TheBuiltInRigKeepsItsDevicesPathsAndValues)
{
    const std::wstring suffix = L"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    // The pedals have a single collection and so no "col" part. For the wheel, the last number is
    // the collection less one: col01 ends in 0000 and col03 in 0002.
    EXPECT_EQ(KXSim::DefaultRigPedalsPath(), L"\\\\?\\hid#vid_3e9a&pid_1839#7&1f2e3d4c&0&0000" + suffix);
    EXPECT_EQ(KXSim::DefaultRigWheelPath(), L"\\\\?\\hid#vid_3e9a&pid_0006&col01#7&2a1b3c4d&0&0000" + suffix);
    EXPECT_EQ(KXSim::DefaultRigWheelExtendedPath(), L"\\\\?\\hid#vid_3e9a&pid_0006&col03#7&2a1b3c4d&0&0002" + suffix);
    EXPECT_EQ(KXSim::DefaultRigWheelHardwareKey(),
              L"SYSTEM\\CurrentControlSet\\Enum\\HID\\VID_3E9A&PID_0006\\7&2A1B3C4D&0\\Device Parameters");

    KXSim::LoadDefaultRig();
    const struct {
        const wchar_t* name;
        uint32_t value;
    } kValues[] = {{L"WheelType", 15}, {L"RimType", 11}, {L"WheelRotation", 900}, {L"FirmwareVersion", 0x0133},
                   {L"FirmwareVersionMotor", 0x0021}, {L"FirmwareVersionRim", 0x0042}, {L"SystemConfig", 2},
                   {L"AutoCenterSpring", 1}, {L"MPSFunction", 1}, {L"DeviceModule", 21}, {L"CompR8Mode", 0}};
    for (const auto& expected : kValues) {
        std::vector<uint8_t> data;
        ASSERT_TRUE(KXSim::RegGetValue(KXSim::HKLM, KXSim::DefaultRigWheelHardwareKey(), expected.name, nullptr, &data));
        // The registry holds four bytes, lowest first. The rotation 900 is 0x0384 and must read 84
        // 03 00 00. Two computed bytes are enough because the values in the table all fit in 16
        // bits.
        EXPECT_EQ(data, KXTest::Bytes({static_cast<int>(expected.value & 0xFF), static_cast<int>(expected.value >> 8),
                                       0, 0}));
    }
    const KXSim::RigDeviceState wheel = State("wheel");
    ASSERT_EQ(wheel.tuningSaved.size(), 5u);
    // Byte 3 of a setup is the rotation in tens of degrees, so 90 stands for 900 degrees. The 18
    // bytes from 4 to 21 are the same in all five setups.
    const uint8_t rotations[5] = {90, 54, 36, 108, 72};
    for (size_t s = 0; s < 5; ++s) {
        EXPECT_EQ(wheel.tuningSaved[s][3], rotations[s]);
        EXPECT_EQ(std::vector<uint8_t>(wheel.tuningSaved[s].begin() + 4, wheel.tuningSaved[s].begin() + 22),
                  KXTest::Bytes({100, 5, 50, 1, 5, 0, 6, 4, 8, 50, 0, 20, 30, 40, 0, 0, 10, 80}));
    }
    EXPECT_EQ(State("pedals").productId, 0x1839);
}

// A rig file shipped in the source tree.
std::string ShippedRig(const char* name)
{
    std::string source = __FILE__;
    // The last "tests" in the path is taken, so a folder of that name further up does no harm.
    // Without one the result is empty, no file opens and the caller skips its test.
    const size_t at = source.rfind("tests");
    return at == std::string::npos ? std::string() : source.substr(0, at) + "rig/rigs/" + name;
}

// The build embeds the shipped file, so the built-in rig needs no file at run time.
TEST_F(RigFileTest, TheBuiltInRigIsTheShippedFile)
{
    const std::string source = ShippedRig("default.json");
    // Binary mode, because the comparison with the embedded text is byte for byte and translated
    // line ends would break it.
    std::ifstream file(source, std::ios::binary);
    if (!file)
        GTEST_SKIP() << "the source tree is not at " << source;
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), KXRig::g_kxSimDefaultRigJson);
}

TEST_F(RigFileTest, TheExampleRigLoads)
{
    const std::string source = ShippedRig("mvb-cockpit.json");
    // The temporary stream only finds out whether the file opens; the loader reads it afterwards
    // by its path.
    if (!std::ifstream(source))
        GTEST_SKIP() << "the source tree is not at " << source;
    std::string error;
    // Stops here on failure and prints the loader's message, since the counts below would say
    // nothing about the cause.
    ASSERT_TRUE(KXSim::RigLoadFile(source, &error)) << error;
    EXPECT_EQ(DeviceCount(), 4);
    EXPECT_EQ(State("wheel").tuningActive, 2);
}

} // namespace
