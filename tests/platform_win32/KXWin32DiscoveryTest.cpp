// Device discovery through the real SetupAPI and configuration manager, the
// filter driver's absence, and the test client run as a program of its own.
#include <cwctype>
#include <regex>
#include <set>
#include <string>

#include "IKXCmdUsbHid.h"
#include "IKXDevice.h"
#include "KXDeviceEnumerator.h"
#include "KXDeviceTypes.h"
#include "KXHidCommand.h"
#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"
#include "device/KXDeviceWheel.h"
#include "discovery/KXDeviceEnumeratorImpl.h"
#include "platform/KXPlatform.h"

#include "KXWin32TestSupport.h"

#include <cfgmgr32.h>
#include <setupapi.h>

extern "C" {
#include <hidsdi.h>
}

namespace {

using KXWin32Test::Bytes;
using KXWin32Test::PipeServer;
using KXWin32Test::RegisteredHidDevice;

constexpr DWORD kWaitMs = 5000;

// The instance identifiers of the HID devices present, by the Windows calls.
std::vector<std::wstring> PresentHidInstances(DWORD* pEndError)
{
    GUID hidGuid;
    ::HidD_GetHidGuid(&hidGuid);
    std::vector<std::wstring> ids;
    HDEVINFO hSet = ::SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (hSet == INVALID_HANDLE_VALUE)
        return ids;
    for (DWORD i = 0;; ++i) {
        SP_DEVINFO_DATA devInfo = {};
        devInfo.cbSize = sizeof(devInfo);
        if (!::SetupDiEnumDeviceInfo(hSet, i, &devInfo)) {
            *pEndError = ::GetLastError();
            break;
        }
        wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
        if (::CM_Get_Device_IDW(devInfo.DevInst, id, MAX_DEVICE_ID_LEN + 1, 0) == CR_SUCCESS)
            ids.push_back(id);
    }
    ::SetupDiDestroyDeviceInfoList(hSet);
    return ids;
}

bool HasMakersDevice(const std::vector<std::wstring>& ids)
{
    for (const std::wstring& id : ids) {
        if (id.find(L"VID_3E9A") != std::wstring::npos || id.find(L"vid_3e9a") != std::wstring::npos)
            return true;
    }
    return false;
}

using KXWin32DiscoveryTest = KXWin32Test::LoggedTest;

// A machine without the maker's devices (the run's has no HID device at
// all): the kit walks whatever the system lists through the real calls, and
// its scan ends as the system's does, with ERROR_NO_MORE_ITEMS.
TEST_F(KXWin32DiscoveryTest, ScanOfAMachineWithoutTheMakersDevicesEndsWithNoMoreItems)
{
    DWORD endError = 0;
    const std::vector<std::wstring> present = PresentHidInstances(&endError);
    ASSERT_EQ(endError, static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    ASSERT_FALSE(HasMakersDevice(present));

    {
        KXDeviceEnumeratorImpl enumerator;
        std::wstring id;
        for (size_t i = 0; i < present.size(); ++i) {
            ASSERT_TRUE(enumerator.EnumDevice(static_cast<KXOs::DWORD>(i), id));
            EXPECT_EQ(id, present[i]);
        }
        EXPECT_FALSE(enumerator.EnumDevice(static_cast<KXOs::DWORD>(present.size()), id));
        EXPECT_EQ(KXOs::GetLastError(), static_cast<KXOs::DWORD>(ERROR_NO_MORE_ITEMS));
        std::wstring path;
        EXPECT_FALSE(enumerator.EnumInterface(static_cast<KXOs::DWORD>(present.size()), path));
    }
    EXPECT_EQ(KXWin32Test::DebugCount("DSWinSetupApiDeviceInfoSet::EnumDevice SetupDiEnumDeviceInfo failed!\n"), 1u);
    EXPECT_EQ(KXWin32Test::DebugCount("ERROR_NO_MORE_ITEMS != ErrorCode"), 0u) << "the end of the list is no error";
    EXPECT_EQ(KXWin32Test::DebugCount("SetupDiGetClassDevs failed!"), 0u);
    EXPECT_EQ(KXWin32Test::DebugCount("SetupDiDestroyDeviceInfoList failed!"), 0u);

    int32_t status = 0;
    EXPECT_EQ(KXDeviceEnumerator::EnumerateInstance(0, &status), nullptr);
    EXPECT_EQ(status, KX_ERROR_FAILED);
    EXPECT_EQ(KXDeviceEnumerator::GetCountDevices(), -1);
}

// Without the maker's filter driver a wheel base still comes up: the driver
// cannot be opened, the failure is logged with the system's code, and the
// wheel has no settings to report and no key to watch.
TEST_F(KXWin32DiscoveryTest, WheelWithoutTheFilterDriverLogsTheOpenFailureWithItsCode)
{
    PipeServer collection(L"kxsdk-" + std::to_wstring(::GetCurrentProcessId()) + L"-nofilter", 1);
    ASSERT_TRUE(collection.Created());
    KX_HID_DEVICE_DETAIL detail = {};
    const std::wstring path = collection.Path();
    path.copy(detail.HidSymbolicLink, KX_HID_SYMBOLIC_LINK_CHARS - 1);
    detail.ProductId = 0x0001; // a single-collection wheel base

    auto* wheel = new KXDeviceWheel(&detail);
    EXPECT_EQ(KXWin32Test::DebugCount("::: ERROR: Can't open \\\\.\\ZEVodiveVad (2)"), 1u);
    EXPECT_EQ(KXWin32Test::DebugCount("KXDeviceWheel::KXDeviceWheel Fail to read the registry values!\n"), 1u);
    KX_DEVICE_INFO info = {};
    EXPECT_TRUE(wheel->GetDeviceInfo(&info));
    EXPECT_EQ(std::wstring(info.szDeviceName), L"KXDeviceWheelTRX");
    EXPECT_EQ(info.dwWheelType, 0) << "no settings without the driver's key";
    KXOs::HANDLE hEvent = KXOs::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_FALSE(wheel->SubscribeDeviceSettingsChanged(hEvent));
    KXOs::CloseHandle(hEvent);
    wheel->Release();
}

// The maker's devices registered with SetupAPI as the HID class driver
// registers plugged-in collections: a pedal set and a wheel base with three
// collections, beside a product id of the maker's that the kit does not
// enumerate and another maker's mouse.
class KXWin32RecognitionTest : public KXWin32Test::LoggedTest {
protected:
    KXWin32RecognitionTest()
        : m_wheel1(L"HID\\VID_3E9A&PID_0006&COL01\\7&2A1B3C4D&0&0000"),
          m_wheel2(L"HID\\VID_3E9A&PID_0006&COL02\\7&2A1B3C4D&0&0001"),
          m_wheel3(L"HID\\VID_3E9A&PID_0006&COL03\\7&2A1B3C4D&0&0002"),
          m_pedals(L"HID\\VID_3E9A&PID_1839\\7&1F2E3D4C&0&0000"),
          m_unlisted(L"HID\\VID_3E9A&PID_0002\\7&3B4C5D6E&0&0000"),
          m_mouse(L"HID\\VID_045E&PID_0040\\6&1A2B3C4D&0&0000")
    {
    }

    void SetUp() override
    {
        KXWin32Test::LoggedTest::SetUp();
        for (const RegisteredHidDevice* device : {&m_wheel1, &m_wheel2, &m_wheel3, &m_pedals, &m_unlisted, &m_mouse})
            ASSERT_TRUE(device->Registered()) << "SetupAPI did not take the device";
    }

    static std::wstring Upper(std::wstring text)
    {
        for (wchar_t& c : text)
            c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
        return text;
    }

    RegisteredHidDevice m_wheel1;
    RegisteredHidDevice m_wheel2;
    RegisteredHidDevice m_wheel3;
    RegisteredHidDevice m_pedals;
    RegisteredHidDevice m_unlisted;
    RegisteredHidDevice m_mouse;
};

TEST_F(KXWin32RecognitionTest, EnumeratorRecognisesTheMakersDevicesThroughTheRealCalls)
{
    std::set<uint16_t> productIds;
    for (int32_t index = 0; index < 2; ++index) {
        int32_t status = -1;
        IKXDevice* device = KXDeviceEnumerator::EnumerateInstance(index, &status);
        ASSERT_NE(device, nullptr) << "index " << index;
        EXPECT_EQ(status, KX_SUCCESS);
        productIds.insert(static_cast<KXDeviceBaseCommon*>(device)->ProductIdGet());
        device->Release();
    }
    EXPECT_EQ(productIds, (std::set<uint16_t>{0x0006, 0x1839}))
        << "one device for the wheel base's three collections, one for the pedal set";
    int32_t status = 0;
    EXPECT_EQ(KXDeviceEnumerator::EnumerateInstance(2, &status), nullptr);
    EXPECT_EQ(status, KX_ERROR_FAILED);
    EXPECT_GE(KXWin32Test::DebugCount("KXDeviceEnumeratorImpl::_isKorvaneDevice col02/col03 found!"), 2u);

    // By path, in any letter case; never a secondary collection.
    IKXDevice* wheel = KXDeviceEnumerator::EnumerateInstance(Upper(m_wheel1.InterfacePath()).c_str());
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(static_cast<KXDeviceBaseCommon*>(wheel)->ProductIdGet(), 0x0006);
    wheel->Release();
    EXPECT_EQ(KXDeviceEnumerator::EnumerateInstance(m_wheel2.InterfacePath().c_str()), nullptr);

    IKXDevice* pedals = KXDeviceEnumerator::EnumerateInstance(m_pedals.InterfacePath().c_str());
    ASSERT_NE(pedals, nullptr);
    KX_DEVICE_INFO info = {};
    EXPECT_TRUE(pedals->GetDeviceInfo(&info));
    EXPECT_EQ(std::wstring(info.szDeviceName), L"KXDevicePedalGYT");
    EXPECT_EQ(info.wProductId, 0x1839);
    EXPECT_EQ(info.dwDeviceType, KX_DEVTYPE_PEDALS);
    pedals->Release();
}

// The pedal set's interface path opened as its driver's device: a pipe. What
// the device's channel queues reaches it as the collection's 8-byte report.
TEST_F(KXWin32RecognitionTest, RecognisedDeviceWritesToTheCollectionItsPathOpens)
{
    PipeServer collection(L"kxsdk-" + std::to_wstring(::GetCurrentProcessId()) + L"-pedals", 1);
    ASSERT_TRUE(collection.Created());
    ASSERT_TRUE(m_pedals.LinkTo(collection));

    IKXDevice* pedals = KXDeviceEnumerator::EnumerateInstance(m_pedals.InterfacePath().c_str());
    ASSERT_NE(pedals, nullptr);
    ASSERT_TRUE(collection.Connected(0, kWaitMs)) << "the device opened its collection";

    IKXCmdUsbHid* channel = nullptr;
    ASSERT_EQ(pedals->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&channel)), KX_SUCCESS);
    ASSERT_NE(channel, nullptr);
    _KX_HID_COMMAND command = {};
    command.u.Raw[0] = 0xF8;
    command.u.Raw[1] = 0x09;
    command.u.Raw[6] = 0x7E;
    EXPECT_TRUE(channel->HidSendCommand(&command));
    EXPECT_EQ(collection.Read(0, kWaitMs), (Bytes{0x00, 0xF8, 0x09, 0, 0, 0, 0, 0x7E}));
    pedals->Release();
}

// The console test client on the real platform: it reads the log mask at
// start-up (its banner reaches the debugger channel), scans, finds no
// wheel, runs "pause" through the command processor, which ends on the
// empty input, and returns 0.
TEST_F(KXWin32DiscoveryTest, TestClientRunsToItsEnd)
{
    const KXWin32Test::ProgramRun run = KXWin32Test::ProgramRunBeside(L"TestClient.exe", 60000);
    ASSERT_TRUE(run.started) << "TestClient.exe stands beside the test executable";
    ASSERT_TRUE(run.ended) << "output so far: " << run.output;
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(run.output.find("Press any key to continue"), std::string::npos) << run.output;

    // The version line puts the narrow build date and time into wide text.
    const std::string log = KXWin32Test::DebugMonitor::Instance().Text(run.processId);
    const std::regex banner("\\+-{56}~\n\\| KORVANE SDK-FFB Base\n"
                            "\\| Version: 3\\.3  Built: [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n"
                            "\\+-{56}~\n");
    EXPECT_TRUE(std::regex_search(log, banner, std::regex_constants::match_continuous)) << log.substr(0, 300);
    EXPECT_NE(log.find("DSWinSetupApiDeviceInfoSet::EnumDevice SetupDiEnumDeviceInfo failed!\n"), std::string::npos);
}

} // namespace
