// Fuzz target: what the wheel's configuration is read from. The filter
// driver's reply to its control request names the hardware key, and the
// values under that key (and the maker's other values the kit reads) decide
// the wheel and rim type, the firmware versions, the button module and the
// compatibility coding, and through them which LED, motor and tuning-menu
// objects the device creates.
//
// One machine serves every input: a three-collection wheel base (product
// 0006), a single-collection one (product 0001), a shifter and pedals, each
// opened once at start-up. Each input empties the registry and writes it
// anew, and sets the filter driver's reply. It then uses one of the devices
// opened at start-up, or opens that device afresh: a wheel reads the reply
// and its type and firmware when it is opened. The device's configuration
// store is asked what it reads on demand, the input's operation runs (device
// information, a query whose creation rule reads the configuration, the wheel
// commands or the settings subscription), and a tuning menu on the store
// converts a record both ways.
//
// Input, front to back (past the end every field reads as 0):
//   u8 device: % 4 wheel 0006, wheel 0001, shifter, pedals; bit 2: opened
//     afresh, else the one opened at start-up
//   for each value of kValues: u8 form (% 4: absent, a DWORD from
//     kInteresting, any DWORD, another type: u8 type from kTypes, u8 size
//     (% 17), the bytes)
//   u8 reply (% 5: the wheel's key, no driver, request fails, raw bytes:
//     u16 length (% 1100) and the bytes, a built path: u32 header, u8 prefix
//     from kPrefixes, u8 piece count (% 8) and pieces from kKeyPieces (an
//     empty piece takes u8 count and that many u16 characters), u8 flags:
//     bit 0 no terminator)
//   u8 operation (% 7: device information, wheel rumble motors, rim rev
//     LEDs, flag LEDs, base rev LEDs, wheel commands, settings subscription)
//   i32 wheel type for the store's questions that take one
//   64 bytes: a tuning-menu record for the unit conversions
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "KXFuzzInput.h"
#include "KXFuzzMachine.h"
#include "KXSdk.h"
#include "device/KXDeviceBaseCommon.h"
#include "support/KXTestRig.h"
#include "tuning_menu/KXTuningMenu.h"

namespace {

constexpr size_t kReplyBytes = 1028;
const wchar_t kKernelPrefix[] = L"\\REGISTRY\\MACHINE\\";

struct RegistryValue {
    KXSim::Hive hive;
    const wchar_t* key; // null: the wheel's hardware key
    const wchar_t* name;
};

const RegistryValue kValues[] = {
    {KXSim::HKLM, nullptr, L"WheelType"},
    {KXSim::HKLM, nullptr, L"RimType"},
    {KXSim::HKLM, nullptr, L"WheelRotation"},
    {KXSim::HKLM, nullptr, L"FirmwareVersion"},
    {KXSim::HKLM, nullptr, L"FirmwareVersionMotor"},
    {KXSim::HKLM, nullptr, L"FirmwareVersionRim"},
    {KXSim::HKLM, nullptr, L"SystemConfig"},
    {KXSim::HKLM, nullptr, L"AutoCenterSpring"},
    {KXSim::HKLM, nullptr, L"MPSFunction"},
    {KXSim::HKLM, nullptr, L"DeviceModule"},
    {KXSim::HKLM, nullptr, L"CompR8Mode"},
    {KXSim::HKCU, L"Software\\Vessa\\Orbalis\\Device", L"BaseQZCompR8Enabled"},
    {KXSim::HKLM, L"SOFTWARE\\Korvane Vessa AG\\Zephra", L"GearshiftSQMode"},
};

// Values the kit compares with: the mapping tables' ends, the button module,
// the firmware version of the angle coding, rotations, the sign bit.
const uint32_t kInteresting[] = {0,   1,   2,   3,   5,    6,    9,    10,   11,     12,         13,         14,
                                 15,  16,  17,  18,  19,   20,   21,   22,   90,     540,        663,        664,
                                 900, 1080, 0x0133, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};

const uint32_t kTypes[] = {0 /* REG_NONE */, 1 /* REG_SZ */, 3 /* REG_BINARY */, 4 /* REG_DWORD */,
                           5 /* big-endian DWORD */, 7 /* REG_MULTI_SZ */, 11 /* REG_QWORD */, 0xFFFFFFFF};

const wchar_t* const kPrefixes[] = {kKernelPrefix, L"\\registry\\machine\\", L"\\REGISTRY\\USER\\XXXXX\\",
                                    L"\\REGISTRY\\", L"", L"\\REGISTRY\\MACHINE"};

// Pieces of a key path; the empty piece stands for characters from the input.
const wchar_t* const kKeyPieces[] = {L"SYSTEM", L"CurrentControlSet", L"Enum", L"HID", L"VID_3E9A&PID_0006",
                                     L"7&2A1B3C4D&0", L"Device Parameters", L"\\", L"\\\\", L"..", L"",
                                     L"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"};

constexpr uint32_t kDeviceCount = 4;

struct OpenDevice {
    IKXDevice* pDevice = nullptr;
    IKXCmdUsbHid* pChannel = nullptr;
    std::wstring primaryPath;
};

struct Rig {
    OpenDevice devices[kDeviceCount];
    std::wstring hardwareKey;
    void* hEvent = nullptr;
};
Rig g_rig;

void ValueWrite(KXFuzz::KXFuzzInput& in, const RegistryValue& value)
{
    const std::wstring key = value.key != nullptr ? std::wstring(value.key) : g_rig.hardwareKey;
    switch (in.Below(4)) {
    case 0:
        return;
    case 1:
        KXSim::RegSetDword(value.hive, key, value.name, in.Pick(kInteresting));
        return;
    case 2:
        KXSim::RegSetDword(value.hive, key, value.name, in.U32());
        return;
    default: {
        const uint32_t type = in.Pick(kTypes);
        KXSim::RegSetValue(value.hive, key, value.name, type, in.Bytes(in.Below(17)));
        return;
    }
    }
}

std::vector<uint8_t> ReplyBuild(KXFuzz::KXFuzzInput& in)
{
    const uint32_t header = in.U32();
    std::wstring path = in.Pick(kPrefixes);
    const uint32_t pieces = in.Below(8);
    for (uint32_t i = 0; i < pieces; ++i) {
        const wchar_t* piece = in.Pick(kKeyPieces);
        if (piece[0] != L'\0') {
            path += piece;
            continue;
        }
        const uint32_t count = in.U8();
        for (uint32_t c = 0; c < count; ++c)
            path += static_cast<wchar_t>(in.U16()); // 16-bit units, as on Windows
    }
    const bool bUnterminated = (in.U8() & 1) != 0;
    std::vector<uint8_t> reply(kReplyBytes, 0);
    for (size_t i = 0; i < 4; ++i)
        reply[i] = static_cast<uint8_t>(header >> (8 * i));
    // An unterminated path is repeated to the end of the reply.
    const size_t chars = (kReplyBytes - 4) / sizeof(wchar_t);
    for (size_t c = 0; c < chars && !path.empty(); ++c) {
        if (c >= path.size() && !bUnterminated)
            break;
        const wchar_t ch = path[c % path.size()];
        std::memcpy(&reply[4 + c * sizeof(wchar_t)], &ch, sizeof(wchar_t));
    }
    return reply;
}

void ReplySet(KXFuzz::KXFuzzInput& in)
{
    KXSim::FilterDriverRemove();
    switch (in.Below(5)) {
    case 0:
        KXSim::FilterDriverSet(kKernelPrefix + g_rig.hardwareKey);
        return;
    case 1:
        return;
    case 2:
        KXSim::FilterDriverSet(kKernelPrefix + g_rig.hardwareKey);
        KXSim::FilterDriverFailRequest(true);
        return;
    case 3:
        KXSim::FilterDriverSet(L"");
        KXSim::FilterDriverSetRawReply(in.Bytes(in.U16() % 1100));
        return;
    default:
        KXSim::FilterDriverSet(L"");
        KXSim::FilterDriverSetRawReply(ReplyBuild(in));
        return;
    }
}

// The device's store, asked what it reads on demand (a wheel asks for its
// type and firmware versions when it is opened, the tuning menu again; the
// button module, which waits 2 ms, comes with the device information).
// Returns the wheel type it reads.
int32_t StoreAsk(IKXCmdWheelConfig* pStore, int32_t wheelType)
{
    uint32_t values[3] = {};
    const bool bRead = pStore->SettingsGet(&values[0], &values[1], &values[2]);
    const int32_t readWheelType = bRead ? static_cast<int32_t>(values[0]) : 0;
    pStore->SettingAutoCenterGet();
    pStore->SettingCompR8ModeGet(wheelType);
    pStore->SettingWheelRotationGet();
    pStore->SettingMpsFunctionGet();
    pStore->RimTypeGet(wheelType);
    pStore->RegistryHardwareNotifySubscribe(g_rig.hEvent);
    pStore->ConfigCommandSend();
    return readWheelType;
}

// A tuning menu on the store, as the device builds one, and its unit
// conversions. Made directly: through the device's query it would start an
// input thread, and its public operations wait for the wheel's answers.
void TuningMenuConvert(IKXDevice* pDevice, int32_t wheelType, IKXCmdWheelConfig* pStore, KXFuzz::KXFuzzInput& in)
{
    tm_data record;
    const std::vector<uint8_t> bytes = in.Bytes(sizeof(record.Raw));
    std::fill(std::copy(bytes.begin(), bytes.end(), record.Raw), std::end(record.Raw), 0);
    auto* pMenu = new KXTuningMenu(static_cast<KXDeviceBaseCommon*>(pDevice), wheelType, pStore);
    pMenu->DataInParamNormalize(&record);
    pMenu->DataOutParamNormalize(&record);
    pMenu->Destroy();
}

template <typename T>
void QueryAndRelease(IKXDevice* pDevice, uint32_t interfaceType)
{
    if (T* pObject = KXFuzz::Query<T>(pDevice, interfaceType))
        pObject->Release();
}

void DeviceAsk(IKXDevice* pDevice, uint32_t operation)
{
    switch (operation) {
    case 0: {
        KX_DEVICE_INFO info;
        pDevice->GetDeviceInfo(&info);
        uint32_t caps = 0;
        pDevice->GetDeviceCaps(&caps);
        return;
    }
    case 1:
        return QueryAndRelease<IKXCmdRumbleMotors>(pDevice, KX_INTERFACETYPE_RUMBLE_MOTORS_WHEEL);
    case 2:
        return QueryAndRelease<IKXCmdLedRevs>(pDevice, KX_INTERFACETYPE_LED_REVS_WHEEL_RIM);
    case 3:
        return QueryAndRelease<IKXCmdLedFlag>(pDevice, KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM);
    case 4:
        return QueryAndRelease<IKXCmdLedRevs>(pDevice, KX_INTERFACETYPE_LED_REVS_WHEEL_BASE);
    case 5:
        if (auto* pWheel = KXFuzz::Query<IKXCmdWheel>(pDevice, KX_INTERFACETYPE_WHEEL)) {
            pWheel->IsAutocenter();
            pWheel->MpsFunctionGet();
            pWheel->Destroy(); // sends the rotation the wheel was opened with
        }
        return;
    default:
        pDevice->SubscribeDeviceSettingsChanged(g_rig.hEvent);
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KXFuzz::LogLevelNote("kxfuzz_configuration");
    KXSim::Reset();
    // In bus order, so that the device number is the enumerator's index.
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006);
    const std::wstring paths[kDeviceCount] = {
        wheel.primaryPath, KXTest::AddWheel(0x0001, false, KXTest::WheelSettings(), L"7&3B2C4D5E&0").primaryPath,
        KXTest::AddAddOn(0x1A92, L"7&4C3D5E6F&0"), KXTest::AddAddOn(0x1839, L"7&5D4E6F70&0")};
    g_rig.hardwareKey = wheel.hardwareKey;
    for (uint32_t i = 0; i < kDeviceCount; ++i) {
        OpenDevice& device = g_rig.devices[i];
        device.pDevice = KXFuzz::DeviceOpen(static_cast<int32_t>(i));
        device.pChannel = KXFuzz::Query<IKXCmdUsbHid>(device.pDevice, KX_INTERFACETYPE_USB_HID);
        device.primaryPath = paths[i];
        if (device.pChannel == nullptr)
            KXFuzz::Fail("a device of the set-up has no HID channel");
    }
    g_rig.hEvent = KXSim::EventCreate(true, false);
    // The store waits 2 ms before it reads the button module; the read is
    // what is fuzzed, so the wait takes no time here.
    KXSim::SleepSkip(true);
    KXFuzz::CapturesClear();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KXFuzz::KXFuzzInput in(data, size);
    const uint8_t deviceChoice = in.U8();
    const uint32_t deviceIndex = deviceChoice % kDeviceCount;
    const bool bAfresh = (deviceChoice & 4) != 0;
    KXSim::RegClear();
    for (const RegistryValue& value : kValues)
        ValueWrite(in, value);
    ReplySet(in);
    const uint32_t operation = in.Below(7);
    const int32_t wheelType = in.I32();

    const OpenDevice& opened = g_rig.devices[deviceIndex];
    IKXDevice* pDevice = bAfresh ? KXFuzz::DeviceOpen(static_cast<int32_t>(deviceIndex)) : opened.pDevice;
    // Only a wheel base has a store; the others answer the device questions.
    if (auto* pStore = KXFuzz::Query<IKXCmdWheelConfig>(pDevice, KX_INTERFACETYPE_WHEEL_CONFIG)) {
        const int32_t readWheelType = StoreAsk(pStore, wheelType);
        TuningMenuConvert(pDevice, readWheelType, pStore, in);
    }
    DeviceAsk(pDevice, operation);
    if (bAfresh)
        pDevice->Release();
    else
        KXFuzz::OutputDrain(opened.pChannel, opened.primaryPath);
    KXFuzz::CapturesClear();
    return 0;
}
