// Fuzz target: the device instance identifiers and interface paths the
// machine's HID device set shows the kit. The enumerator recognises the
// maker's devices from the identifiers and takes the product from the path;
// the HID channel derives the extended collection's path from the primary
// one; a device may be asked for by its path.
//
// Each input builds a device set of its own (the machine is emptied first,
// then the filter driver and the wheel's settings are published again), walks
// it by index, opening and releasing every device it finds, and looks devices
// up by path. Every collection answers the tuning menu's data-report request,
// as the wheel does, so a device whose input thread started can be released.
//
// Input, front to back (past the end every field reads as 0):
//   u8 member count (% 7)
//   each member: u8 recipe (% 3):
//     0 a wheel base as the kit knows it: u8 product from kWheelProducts,
//       u8 instance (three collections for a multi-collection product)
//     1 an add-on: u8 product from kAddOnProducts, u8 instance
//     2 built from pieces: identifier (u8 each: prefix, product, collection,
//       instance), path (u8 each: head, product, collection, port, class,
//       length padding), then u8 count (% 8) of u16 characters put in at
//       u8 position
//   u8 flags: bit 0 each wheel base found is asked for its tuning menu
//   i32 one more index to enumerate
//   u8 lookup count (% 5), each: u8 form (% 4: a member's path, in upper
//     case, as its second collection, built from pieces), u8 member
#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <string>
#include <vector>

#include "KXFuzzInput.h"
#include "KXFuzzMachine.h"
#include "KXSdk.h"
#include "core/KXStringUtil.h"
#include "support/KXTestRig.h"

namespace {

constexpr uint32_t kMembersMax = 6;
constexpr uint32_t kLookupsMax = 4;
constexpr size_t kLinkChars = 256; // the device record's path field, terminator included

const uint16_t kWheelProducts[] = {0x0197, 0x0011, 0x038E, 0x0001, 0x0004, 0x0E03, 0x0005, 0x0006,
                                   0x0007, 0x0008, 0x0009, 0x000A, 0x0002, 0x000B, 0x0E04, 0x1234};
const uint16_t kAddOnProducts[] = {0x1839, 0x183B, 0x6204, 0x1A95, 0x1A92, 0x1A93};

const wchar_t* const kIdPrefixes[] = {L"HID\\VID_3E9A&PID_", L"HID\\vid_3e9a&pid_", L"HID\\Vid_3e9a&Pid_",
                                      L"USB\\VID_3E9A&PID_", L"HID\\VID_3E9B&PID_", L"HID\\", L""};
const wchar_t* const kProductTexts[] = {L"0197", L"0011", L"038E", L"038e", L"0001", L"0004", L"0E03", L"0e03",
                                        L"0005", L"0006", L"0007", L"0008", L"0009", L"000A", L"000a", L"000B",
                                        L"000C", L"0002", L"0E05", L"1839", L"183B", L"183b", L"6204", L"1A95",
                                        L"1a95", L"1A92", L"1a93", L"0", L""};
const wchar_t* const kIdCollections[] = {L"", L"&COL01", L"&COL02", L"&COL03", L"&col02", L"&Col02", L"&COL04", L"&COL0"};
const wchar_t* const kInstances[] = {L"7&2A1B3C4D&0", L"7&1f2e3d4c&0", L"", L"&", L"\\", L"#"};
const wchar_t* const kPathHeads[] = {L"\\\\?\\hid#vid_3e9a&pid_", L"\\\\?\\HID#VID_3E9A&PID_", L"\\\\?\\hid#",
                                     L"\\\\.\\hid#vid_3e9a&pid_", L""};
const wchar_t* const kPathCollections[] = {L"", L"&col01", L"&COL01", L"&col02", L"&col03", L"&col01&col01", L"col01"};
const wchar_t* const kPorts[] = {L"&0000#", L"&0001#", L"&0002#", L"&0000", L"#", L"&0000#0000#", L"0000#col01"};
const wchar_t* const kClasses[] = {L"{4d1e55b2-f16f-11cf-88cb-001111000030}", L"{4D1E55B2-F16F-11CF-88CB-001111000030}",
                                   L""};
// Total lengths around the device record's limit.
const size_t kPaddedLengths[] = {0, kLinkChars - 1, kLinkChars, kLinkChars + 44};

// The kit's own lower-casing, as the channel applies it to paths.
std::wstring Lowered(std::wstring text)
{
    KXUtil::StringToLower(text);
    return text;
}

std::wstring IdBuild(KXFuzz::KXFuzzInput& in)
{
    std::wstring id = in.Pick(kIdPrefixes);
    id += in.Pick(kProductTexts);
    id += in.Pick(kIdCollections);
    id += L"\\";
    id += in.Pick(kInstances);
    return id + L"&0000";
}

std::wstring PathBuild(KXFuzz::KXFuzzInput& in)
{
    std::wstring path = in.Pick(kPathHeads);
    path += Lowered(in.Pick(kProductTexts));
    path += in.Pick(kPathCollections);
    path += L"#";
    path += Lowered(in.Pick(kInstances));
    path += in.Pick(kPorts);
    const std::wstring classId = in.Pick(kClasses);
    const size_t length = in.Pick(kPaddedLengths);
    if (path.size() + classId.size() < length)
        path.append(length - path.size() - classId.size(), L'x');
    path += classId;
    // Characters of any kind, in 16-bit units as on Windows.
    const size_t inserted = in.Below(8);
    const size_t position = in.U8() % (path.size() + 1);
    std::wstring extra;
    for (size_t i = 0; i < inserted; ++i)
        extra += static_cast<wchar_t>(in.U16());
    return path.insert(position, extra);
}

std::wstring InstanceOf(uint8_t number)
{
    return L"7&2A1B3C" + std::to_wstring(number) + L"&0";
}

// The wheel answers its tuning menu's data-report request on the same
// collection, which also ends a pending read when the device is released.
void AnswerDataReportRequests(const std::wstring& path)
{
    KXSim::OnWrite(path, [path](const std::vector<uint8_t>& report) {
        if (report.size() >= 3 && report[0] == 0xFF && report[1] == 0x03 && report[2] == 0x02) {
            std::vector<uint8_t> answer(64, 0);
            answer[0] = 0xFF;
            answer[1] = 0x03;
            answer[2] = 1;
            KXSim::InputPush(path, answer);
        }
    });
}

// The machine's device set; returns the primary paths, the lookups' material.
std::vector<std::wstring> DeviceSetBuild(KXFuzz::KXFuzzInput& in)
{
    std::vector<std::wstring> paths;
    const uint32_t count = in.Below(kMembersMax + 1);
    for (uint32_t i = 0; i < count; ++i) {
        switch (in.Below(3)) {
        case 0: {
            const uint16_t product = in.Pick(kWheelProducts);
            const KXTest::SimWheel wheel = KXTest::AddWheel(product, false, KXTest::WheelSettings(), InstanceOf(in.U8()));
            for (const std::wstring& path : {wheel.primaryPath, wheel.extendedPath}) {
                if (!path.empty())
                    AnswerDataReportRequests(path);
            }
            paths.push_back(wheel.primaryPath);
            break;
        }
        case 1: {
            const uint16_t product = in.Pick(kAddOnProducts);
            paths.push_back(KXTest::AddAddOn(product, InstanceOf(in.U8())));
            break;
        }
        default: {
            const std::wstring id = IdBuild(in);
            const std::wstring path = PathBuild(in);
            KXSim::DeviceAdd(id, path);
            AnswerDataReportRequests(path);
            paths.push_back(path);
            break;
        }
        }
    }
    return paths;
}

void DeviceUse(IKXDevice* pDevice, bool bTuningMenu)
{
    KX_DEVICE_INFO info;
    pDevice->GetDeviceInfo(&info);
    uint32_t caps = 0;
    pDevice->GetDeviceCaps(&caps);
    if (bTuningMenu) {
        if (auto* pMenu = KXFuzz::Query<IKXCmdWheelTuningMenu>(pDevice, KX_INTERFACETYPE_WHEEL_TUNING_MENU))
            pMenu->Destroy();
    }
    pDevice->Release();
}

std::wstring LookupText(KXFuzz::KXFuzzInput& in, const std::vector<std::wstring>& paths)
{
    const uint32_t form = in.Below(4);
    const std::wstring path = paths.empty() ? std::wstring() : paths[in.Below(static_cast<uint32_t>(paths.size()))];
    switch (form) {
    case 0:
        return path;
    case 1: {
        std::wstring upper = path;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](wchar_t c) { return static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c))); });
        return upper;
    }
    case 2: {
        std::wstring second = Lowered(path);
        const size_t at = second.find(L"col01");
        return at == std::wstring::npos ? second : second.replace(at, 5, L"col02");
    }
    default:
        return PathBuild(in);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KXFuzz::LogLevelNote("kxfuzz_device_path");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KXFuzz::KXFuzzInput in(data, size);
    KXSim::Reset();
    // Every wheel base reads the same settings; rim type 10 asks no button module.
    const std::wstring hardwareKey = L"SYSTEM\\CurrentControlSet\\Enum\\HID\\VID_3E9A&PID_0006\\Device Parameters";
    KXSim::FilterDriverSet(L"\\REGISTRY\\MACHINE\\" + hardwareKey);
    KXTest::WheelSettings settings;
    settings.rimType = 9;
    KXTest::PublishWheelSettings(hardwareKey, settings);

    const std::vector<std::wstring> paths = DeviceSetBuild(in);
    const bool bTuningMenu = (in.U8() & 1) != 0;
    const int32_t extraIndex = in.I32();

    KXDeviceEnumerator::GetCountDevices();
    // Past the last device the enumerator returns none; the walk stops there.
    for (int32_t index = 0;; ++index) {
        int32_t status = 0;
        IKXDevice* pDevice = KXDeviceEnumerator::EnumerateInstance(index, &status);
        if (pDevice == nullptr)
            break;
        DeviceUse(pDevice, bTuningMenu);
    }
    if (IKXDevice* pDevice = KXDeviceEnumerator::EnumerateInstance(extraIndex, nullptr))
        DeviceUse(pDevice, bTuningMenu);
    KXDeviceEnumerator::EnumerateInstance(nullptr);
    const uint32_t lookups = in.Below(kLookupsMax + 1);
    for (uint32_t i = 0; i < lookups; ++i) {
        const std::wstring text = LookupText(in, paths);
        if (IKXDevice* pDevice = KXDeviceEnumerator::EnumerateInstance(text.c_str()))
            DeviceUse(pDevice, bTuningMenu);
    }
    KXFuzz::CapturesClear();
    return 0;
}
