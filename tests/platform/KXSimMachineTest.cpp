/*
 * Checks the simulated machine as a whole, from debug output, settings and Reset() to the default
 * rig, a ready-made set of pedals and wheel with firmware that answers. The rig is tried at two
 * levels: first with raw 64-byte reports on the wheel's extended collection, then through the
 * kit's own enumerator and tuning menu. With raw reports the answer is queued before WriteFile
 * returns, so the tests look for it directly. In the kit it passes through the input thread, so
 * there the tests have to poll.
 */
#include "platform/KXSimPlatformTest.h"

#include <cstdlib>
#include <cstring>

#include "IKXCmdWheelTuningMenu.h"
#include "IKXDevice.h"
#include "KXDeviceEnumerator.h"
#include "KXInterfaceTypes.h"
#include "core/KXDebugTrace.h"
#include "platform/sim/KXSimMachine.h"

using namespace KXOs;

namespace {

class KXSimMachineTest : public KXTest::KXSimPlatformTest {
};

TEST_F(KXSimMachineTest, DebugOutputIsCapturedInOrder)
{
    OutputDebugStringW(L"first ");
    std::thread other([] { OutputDebugStringW(L"second\n"); });
    // Joined before the next call, so the order of the texts is fixed although two threads write
    // them.
    other.join();
    // A null text adds nothing to the capture, and the call must not fail on it.
    OutputDebugStringW(nullptr);
    EXPECT_EQ(KXSim::DebugOutput(), L"first second\n");
    KXSim::DebugOutputClear();
    EXPECT_EQ(KXSim::DebugOutput(), L"");
}

TEST_F(KXSimMachineTest, OnlyThePauseCommandRuns)
{
    EXPECT_EQ(SystemCommand("dir"), -1);
    EXPECT_EQ(SystemCommand(nullptr), -1);
    // Refused commands return -1 and are not counted as pauses.
    EXPECT_EQ(KXSim::PauseCount(), 0u);
    // The pause waits for a key when standard input is a terminal. The check comes after the
    // refusals, which are therefore tested either way.
    if (KXSimInternal::StdinIsTerminal())
        GTEST_SKIP() << "standard input is a terminal: the pause would wait for a key";
    testing::internal::CaptureStdout();
    EXPECT_EQ(SystemCommand("pause"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Press any key to continue . . .\n");
    EXPECT_EQ(KXSim::PauseCount(), 1u);
    KXSim::Reset();
    EXPECT_EQ(KXSim::PauseCount(), 0u);
}

TEST_F(KXSimMachineTest, DebugLevelSettingIsDecimalOrHex)
{
    struct Case {
        const char* text;
        bool valid;
        DWORD value;
    };
    // A leading 0 does not mean octal: "010" is 10, not 8. The text must be a number from its
    // first to its last character, without sign or space, and must fit 32 bits; 4294967296 is 2 to
    // the power of 32, the first value that does not.
    const Case cases[] = {
        {"0xFFFFFFFF", true, 0xFFFFFFFF}, {"0X20002", true, 0x20002}, {"31", true, 31}, {"0", true, 0},
        {"010", true, 10},               {"", false, 0},             {"0x", false, 0}, {"abc", false, 0},
        {"12abc", false, 0},             {"-1", false, 0},           {" 5", false, 0}, {"4294967296", false, 0},
        {"0x1FFFFFFFF", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A marker that has to survive a refused text: on failure DwordParse() leaves the caller's
        // value as it was.
        DWORD value = 0xDEAD;
        EXPECT_EQ(KXSimInternal::DwordParse(c.text, &value), c.valid);
        EXPECT_EQ(value, c.valid ? c.value : 0xDEADu);
    }
}

TEST_F(KXSimMachineTest, RigSettingSelectsTheDefaultRigOrNone)
{
    struct Case {
        const char* setting;
        size_t members;
        const char* message;
    };
    // An unset and an empty setting both load the default rig, whose four members are the pedals
    // and three wheel collections. "empty" gives no members and no message, while an unknown name
    // gives none either but says so on stderr.
    for (const Case& c : {Case{nullptr, 4, ""}, Case{"", 4, ""}, Case{"empty", 0, ""},
                          Case{"garage", 0, "KXSim: unknown rig \"garage\" in KX_SIM_RIG; the machine starts empty.\n"}}) {
        SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
        // Empties the machine for each case; otherwise the members of the earlier rigs would be
        // counted too.
        KXSim::Reset();
        KXSimInternal::Machine& m = KXSimInternal::TheMachine();
        testing::internal::CaptureStderr();
        KXSim::RigFromSetting(c.setting);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        // The member list is read directly and not through a KXSim call, so the machine's mutex
        // has to be held for it.
        std::lock_guard<std::mutex> lock(m.mx);
        EXPECT_EQ(m.members.size(), c.members);
    }
}

TEST_F(KXSimMachineTest, ResetEmptiesTheMachine)
{
    // Each line up to Reset() changes another part of the machine, and the checks below go through
    // them again: registry, read-only hive, clock, SetupAPI failure, debug text, devices and
    // driver.
    KXSim::LoadDefaultRig();
    KXSim::RegSetDword(KXSim::HKCU, L"Software\\Vessa", L"V", 1);
    KXSim::RegSetReadOnly(KXSim::HKLM, true);
    KXSim::ClockSetManual(5);
    KXSim::SetupApiFail(true);
    OutputDebugStringW(L"text");
    KXSim::Reset();

    EXPECT_FALSE(KXSim::RegKeyExists(KXSim::HKLM, KXSim::DefaultRigWheelHardwareKey()));
    EXPECT_FALSE(KXSim::RegKeyExists(KXSim::HKCU, L"Software"));
    EXPECT_EQ(KXSim::DebugOutput(), L"");
    // The manual clock stood at 5. A larger value shows that the machine has gone back to a
    // running clock.
    EXPECT_GT(GetTickCount64(), 5u);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"New", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << "the hive is writable again";
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    GUID guid;
    HidD_GetHidGuid(&guid);
    // A valid list shows that the injected SetupAPI failure is gone; the empty enumeration below
    // shows that the rig's devices are too.
    HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA info = {};
    info.cbSize = sizeof(info);
    EXPECT_EQ(SetupDiEnumDeviceInfo(set, 0, &info), FALSE);
    EXPECT_EQ(SetupDiDestroyDeviceInfoList(set), TRUE);
    EXPECT_EQ(CreateFileW(L"\\\\.\\ZEVodiveVad", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

// --- the default rig ------------------------------------------------------------

class KXSimDefaultRigTest : public KXTest::KXSimPlatformTest {
protected:
    void SetUp() override
    {
        KXSimPlatformTest::SetUp();
        KXSim::LoadDefaultRig();
        // The tuning-menu commands and their answers both travel over this one collection, so a
        // single handle serves all the tests of this fixture.
        m_extended = CreateFileW(KXSim::DefaultRigWheelExtendedPath().c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
        ASSERT_NE(m_extended, INVALID_HANDLE_VALUE);
    }
    void TearDown() override
    {
        // Closed before the base fixture tears down, while the device it was opened on is still
        // there.
        EXPECT_EQ(CloseHandle(m_extended), TRUE);
        KXSimPlatformTest::TearDown();
    }

    // Writes a tuning-menu command and returns the wheel's data report.
    std::vector<uint8_t> Command(uint8_t command, std::vector<uint8_t> tail = {})
    {
        // A command is 0xFF, 0x03, the command byte, then its data from byte 3 on: Command(1, {3})
        // sends FF 03 01 03 and zeros. The tail may hold at most 61 bytes, since the copy does not
        // check it against the end of the report.
        std::vector<uint8_t> report(64, 0);
        report[0] = 0xFF;
        report[1] = 0x03;
        report[2] = command;
        std::copy(tail.begin(), tail.end(), report.begin() + 3);
        DWORD written = 0;
        EXPECT_EQ(WriteFile(m_extended, report.data(), 64, &written, nullptr), TRUE);
        return Answer();
    }
    // Takes one report off the queue, or returns an empty vector if there is none. It must look
    // first, because ReadFile would block when the firmware has nothing to say, and some commands
    // are expected to bring no answer.
    std::vector<uint8_t> Answer()
    {
        std::vector<uint8_t> answer(64, 0);
        DWORD read = 0;
        if (!HasAnswer())
            return {};
        EXPECT_EQ(ReadFile(m_extended, answer.data(), 64, &read, nullptr), TRUE);
        EXPECT_EQ(read, 64u);
        return answer;
    }
    // The firmware answers on the writing thread, so a report is there at once.
    bool HasAnswer()
    {
        // Looks into the member's input queue under the machine's mutex without taking anything
        // from it. The path is compared exactly, and a rig without that member counts as having no
        // answer.
        KXSimInternal::Machine& m = KXSimInternal::TheMachine();
        std::lock_guard<std::mutex> lock(m.mx);
        for (const auto& member : m.members) {
            if (member->pathKey == KXSim::DefaultRigWheelExtendedPath())
                return !member->input.empty();
        }
        return false;
    }

    HANDLE m_extended = nullptr;
};

TEST_F(KXSimDefaultRigTest, PedalsComeAheadOfTheThreeWheelCollections)
{
    GUID guid;
    HidD_GetHidGuid(&guid);
    HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    const wchar_t* expectedIds[] = {L"HID\\VID_3E9A&PID_1839\\", L"HID\\VID_3E9A&PID_0006&COL01\\",
                                    L"HID\\VID_3E9A&PID_0006&COL02\\", L"HID\\VID_3E9A&PID_0006&COL03\\"};
    std::vector<std::wstring> paths;
    for (DWORD i = 0;; ++i) {
        SP_DEVINFO_DATA info = {};
        info.cbSize = sizeof(info);
        if (!SetupDiEnumDeviceInfo(set, i, &info))
            break;
        // The loop ends when the enumeration does; this stops it before a fifth device would index
        // past expectedIds.
        ASSERT_LT(i, 4u);
        wchar_t id[256] = {};
        ASSERT_EQ(CM_Get_Device_IDW(info.DevInst, id, 256, 0), CR_SUCCESS);
        // rfind with position 0 tests for a prefix only, so the part of the id after the last
        // backslash is left open.
        EXPECT_EQ(std::wstring(id).rfind(expectedIds[i], 0), 0u) << i;
        SP_DEVICE_INTERFACE_DATA data = {};
        data.cbSize = sizeof(data);
        ASSERT_EQ(SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data), TRUE);
        std::vector<uint8_t> buffer(1024);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        ASSERT_EQ(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, 1024, nullptr, nullptr), TRUE);
        paths.push_back(detail->DevicePath);
    }
    EXPECT_EQ(SetupDiDestroyDeviceInfoList(set), TRUE);
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0], KXSim::DefaultRigPedalsPath());
    EXPECT_EQ(paths[1], KXSim::DefaultRigWheelPath());
    EXPECT_EQ(paths[3], KXSim::DefaultRigWheelExtendedPath());

    // The extended path is what the kit derives from the primary one.
    std::wstring derived = paths[1];
    // Two replacements turn the primary path into the extended one: col01 becomes col03, and the
    // 0000 before the # becomes 0002. If the rig's paths broke this pattern, the kit would look
    // for a collection that does not exist.
    derived.replace(derived.find(L"col01"), 5, L"col03");
    derived.replace(derived.find(L"0000#"), 5, L"0002#");
    EXPECT_EQ(derived, KXSim::DefaultRigWheelExtendedPath());
}

TEST_F(KXSimDefaultRigTest, FilterDriverPublishesEveryWheelSetting)
{
    HANDLE driver = CreateFileW(L"\\\\.\\ZEVodiveVad", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(driver, INVALID_HANDLE_VALUE);
    std::vector<uint8_t> reply(1028);
    DWORD returned = 0;
    ASSERT_EQ(DeviceIoControl(driver, 0x226028, nullptr, 0, reply.data(), 1028, &returned, nullptr), TRUE);
    EXPECT_EQ(CloseHandle(driver), TRUE);
    // The path starts after the four leading bytes of the reply and ends at its terminator.
    const std::wstring kernelPath(reinterpret_cast<const wchar_t*>(reply.data() + 4));
    // The driver names the key in the kernel's form, where \REGISTRY\MACHINE stands for HKLM. What
    // follows is the same key that the registry checks below open.
    EXPECT_EQ(kernelPath, L"\\REGISTRY\\MACHINE\\" + KXSim::DefaultRigWheelHardwareKey());

    for (const wchar_t* name : {L"WheelType", L"RimType", L"WheelRotation", L"FirmwareVersion", L"FirmwareVersionMotor",
                                L"FirmwareVersionRim", L"SystemConfig", L"AutoCenterSpring", L"MPSFunction",
                                L"DeviceModule", L"CompR8Mode"}) {
        uint32_t type = 0;
        std::vector<uint8_t> data;
        EXPECT_TRUE(KXSim::RegGetValue(KXSim::HKLM, KXSim::DefaultRigWheelHardwareKey(), name, &type, &data));
        EXPECT_EQ(type, REG_DWORD);
        EXPECT_EQ(data.size(), 4u);
    }
    std::vector<uint8_t> rotation;
    KXSim::RegGetValue(KXSim::HKLM, KXSim::DefaultRigWheelHardwareKey(), L"WheelRotation", nullptr, &rotation);
    // The DWORD is stored lowest byte first: 0x84 is 132 and 0x03 counts 256 each, so 3 * 256 +
    // 132 = 900.
    EXPECT_EQ(rotation, KXTest::Bytes({0x84, 0x03, 0, 0})); // 900 degrees
}

TEST_F(KXSimDefaultRigTest, FirmwareAnswersTheDataReportRequest)
{
    const std::vector<uint8_t> report = Command(2);
    ASSERT_EQ(report.size(), 64u);
    EXPECT_EQ(report[1], 3);
    EXPECT_EQ(report[2], 1) << "user setup 1 is active";
    // The report carries the rotation in tens of degrees, because 900 would not fit in one byte.
    EXPECT_EQ(report[3], 90) << "900 degrees";
    EXPECT_LE(report[5], 10);
    EXPECT_EQ(report[7], 1);
    EXPECT_EQ(report[20], 10);
    // Bytes 22 to 63 are the 42 that the record does not use.
    EXPECT_EQ(std::vector<uint8_t>(report.begin() + 22, report.end()), std::vector<uint8_t>(42, 0));
    // The input thread's wake-up is the same request: each one is answered.
    EXPECT_EQ(Command(2), report);

    // The primary collection and other reports are not answered.
    HANDLE primary = CreateFileW(KXSim::DefaultRigWheelPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    const uint8_t control[8] = {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    DWORD written = 0;
    EXPECT_EQ(WriteFile(primary, control, 8, &written, nullptr), TRUE);
    EXPECT_EQ(CloseHandle(primary), TRUE);
    std::vector<uint8_t> hud(64, 0);
    hud[0] = 0xFF;
    hud[1] = 0x05;
    EXPECT_EQ(WriteFile(m_extended, hud.data(), 64, &written, nullptr), TRUE);
    // One check covers both writes: neither the control report on the primary collection nor the
    // 0x05 report on the extended one may have queued anything.
    EXPECT_FALSE(HasAnswer());
}

TEST_F(KXSimDefaultRigTest, FirmwareKeepsFiveSetupsWithSelectSetSaveAndReset)
{
    const std::vector<uint8_t> setup1 = Command(2);
    // A select is answered with the data report of the setup just chosen, so its result needs no
    // separate request.
    const std::vector<uint8_t> setup3 = Command(1, {3});
    ASSERT_FALSE(setup3.empty());
    EXPECT_EQ(setup3[2], 3);
    EXPECT_NE(setup3[3], setup1[3]) << "setups differ in their rotation";
    EXPECT_TRUE(Command(1, {6}).empty()) << "no setup 6";

    // Set data: setup index, then the record from byte 3 on.
    std::vector<uint8_t> edited(setup3.begin() + 2, setup3.end() - 1);
    // Holds bytes 2 to 62 of the report, 61 in all, which fill a command from byte 3 to its end.
    // Index 0 is the setup number, and index k comes back at byte k + 2 of the answer: edited[1]
    // is the rotation, 45 * 10 = 450 degrees, seen below at byte 3.
    edited[1] = 45; // rotation 450 degrees
    edited[2] = 77;
    const std::vector<uint8_t> afterSet = Command(0, edited);
    ASSERT_FALSE(afterSet.empty());
    EXPECT_EQ(afterSet[2], 3);
    EXPECT_EQ(afterSet[3], 45);
    EXPECT_EQ(afterSet[4], 77);

    // Unsaved edits are dropped by a select; saved ones stay.
    Command(1, {1});
    // Setup 3 was edited but not saved, so leaving it for setup 1 and coming back shows the old
    // rotation.
    EXPECT_EQ(Command(1, {3})[3], setup3[3]);
    Command(0, edited);
    EXPECT_TRUE(Command(3).empty()) << "save changes nothing the wheel shows";
    Command(1, {1});
    // The same steps with a save in between: now the edited 45 is still there after the change of
    // setup.
    EXPECT_EQ(Command(1, {3})[3], 45);

    // The saved 45 is overwritten too, so the reset goes back to the factory values and not to the
    // last save. Setup 3 stays selected, or the reports would differ in byte 2.
    const std::vector<uint8_t> afterReset = Command(4);
    EXPECT_EQ(afterReset, setup3) << "reset restores the factory setup";
}

} // namespace

// --- the default rig as the kit sees it -------------------------------------------

TEST(KXSimStartupTest, DebugLevelFromTheEnvironmentReachesTheKitsStaticInitialiser)
{
    // Needs no fixture: the level is taken from the environment while static objects are
    // initialised, before any test runs. The test can only compare the result, and it skips when
    // the variable is unset or not a valid number.
    const char* text = std::getenv("KX_SIM_DEBUG_LEVEL");
    DWORD expected = 0;
    if (text == nullptr || !KXSimInternal::DwordParse(text, &expected))
        GTEST_SKIP() << "KX_SIM_DEBUG_LEVEL is not set";
    EXPECT_EQ(g_DebugLevel, expected);
}

class KXSimDefaultRigKitTest : public KXTest::KXSimPlatformTest {
protected:
    void SetUp() override
    {
        KXSimPlatformTest::SetUp();
        // The rig must be in place before a test asks the kit to enumerate, since the machine is
        // otherwise without devices.
        KXSim::LoadDefaultRig();
    }

    // The wheel's answer travels through the kit's input thread; read until
    // the record shows the setup (or give up after two seconds).
    static tm_data ReadUntilSetup(IKXCmdWheelTuningMenu* menu, uint8_t setup)
    {
        tm_data data = {};
        const auto start = std::chrono::steady_clock::now();
        // Reads at least once, even if the time is already up. After a timeout the last record is
        // returned as it is, so callers check the fields themselves.
        do {
            EXPECT_EQ(menu->DataReportRead(&data), 0);
        } while (data.Raw[KX_TM_BYTE_USER_SETUP] != setup && KXTest::ElapsedMs(start) < 2000);
        return data;
    }
};

TEST_F(KXSimDefaultRigKitTest, KitFindsThePedalsThenTheWheelAndRunsItsTuningMenu)
{
    KX_DEVICE_INFO info = {};
    IKXDevice* pedals = KXDeviceEnumerator::EnumerateInstance(0, nullptr);
    ASSERT_NE(pedals, nullptr);
    pedals->GetDeviceInfo(&info);
    EXPECT_EQ(std::wstring(info.szDeviceName), L"KXDevicePedalGYT");
    pedals->Release();

    IKXDevice* wheel = KXDeviceEnumerator::EnumerateInstance(1, nullptr);
    ASSERT_NE(wheel, nullptr);
    info = {};
    wheel->GetDeviceInfo(&info);
    EXPECT_EQ(std::wstring(info.szDeviceName), L"KXDeviceWheelQZ");
    // The kit counts two devices where the machine has four members: the three collections of the
    // wheel make one.
    EXPECT_EQ(KXDeviceEnumerator::EnumerateInstance(2, nullptr), nullptr);

    IKXCmdWheelTuningMenu* menu = nullptr;
    ASSERT_EQ(wheel->QueryInterface(KX_INTERFACETYPE_WHEEL_TUNING_MENU, reinterpret_cast<void**>(&menu)), 0);
    ASSERT_NE(menu, nullptr);
    const tm_data first = ReadUntilSetup(menu, 1);
    EXPECT_EQ(first.Raw[KX_TM_BYTE_REPORT_KIND], 3);
    EXPECT_EQ(first.Raw[KX_TM_BYTE_ROTATION_ANGLE], 90) << "900 degrees";
    // The kit shows this byte in steps of 10, so a 5 in the firmware's report, where the value is
    // at most 10, is read here as 50.
    EXPECT_EQ(first.Raw[5], 50) << "device steps of 10";

    EXPECT_TRUE(menu->UserSetupSet(3));
    // The set call does not wait for the firmware. Until the answer has passed through the input
    // thread, a read may still give the record of setup 1.
    const tm_data third = ReadUntilSetup(menu, 3);
    EXPECT_EQ(third.Raw[KX_TM_BYTE_USER_SETUP], 3);
    EXPECT_EQ(third.Raw[KX_TM_BYTE_ROTATION_ANGLE], 36) << "360 degrees";
    // The menu was obtained from the wheel, so it is given up first and the wheel last.
    menu->Destroy();
    wheel->Release(); // ends the input thread through the firmware's answer
}
