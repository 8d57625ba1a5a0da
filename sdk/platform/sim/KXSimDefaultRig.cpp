// The built-in default rig: a pedal set ahead of a three-collection wheel
// base (product 0006), the filter driver with the wheel's hardware key and
// its published settings, and wheel firmware that runs the tuning menu on
// the extended collection.
#include "platform/sim/KXSimMachine.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace KXSimInternal {
namespace {

constexpr wchar_t kHidClassSuffix[] = L"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
constexpr wchar_t kWheelInstanceIdPrefix[] = L"HID\\VID_3E9A&PID_0006&COL0";
constexpr wchar_t kWheelInstance[] = L"\\7&2A1B3C4D&0&000";
constexpr wchar_t kWheelPathPrefix[] = L"\\\\?\\hid#vid_3e9a&pid_0006&col0";
constexpr wchar_t kWheelPathInstance[] = L"#7&2a1b3c4d&0&000";
constexpr wchar_t kPedalsInstanceId[] = L"HID\\VID_3E9A&PID_1839\\7&1F2E3D4C&0&0000";
constexpr wchar_t kPedalsPath[] = L"\\\\?\\hid#vid_3e9a&pid_1839#7&1f2e3d4c&0&0000";
constexpr wchar_t kWheelHardwareKey[] =
    L"SYSTEM\\CurrentControlSet\\Enum\\HID\\VID_3E9A&PID_0006\\7&2A1B3C4D&0\\Device Parameters";
constexpr wchar_t kKernelMachinePrefix[] = L"\\REGISTRY\\MACHINE\\";

// Collection 1 to 3 of the wheel; port 0000 to 0002 follows the collection.
std::wstring WheelInstanceId(int collection)
{
    const std::wstring digit(1, static_cast<wchar_t>(L'0' + collection));
    const std::wstring port(1, static_cast<wchar_t>(L'0' + collection - 1));
    return kWheelInstanceIdPrefix + digit + kWheelInstance + port;
}

std::wstring WheelPath(int collection)
{
    const std::wstring digit(1, static_cast<wchar_t>(L'0' + collection));
    const std::wstring port(1, static_cast<wchar_t>(L'0' + collection - 1));
    return kWheelPathPrefix + digit + kWheelPathInstance + port + kHidClassSuffix;
}

struct WheelValue {
    const wchar_t* name;
    DWORD value;
};

// Registry WheelType 15 is the kit's wheel type 14 (this product's own);
// RimType 11 is rim type 12, which carries the button module (21).
constexpr WheelValue kWheelValues[] = {
    {L"WheelType", 15},
    {L"RimType", 11},
    {L"WheelRotation", 900},
    {L"FirmwareVersion", 0x0133},
    {L"FirmwareVersionMotor", 0x0021},
    {L"FirmwareVersionRim", 0x0042},
    {L"SystemConfig", 0x02},
    {L"AutoCenterSpring", 1},
    {L"MPSFunction", 1},
    {L"DeviceModule", 21},
    {L"CompR8Mode", 0},
};

constexpr size_t kReportSize = 64;
constexpr size_t kSetupCount = 5;
constexpr uint8_t kExtendedReportId = 0xFF;
constexpr uint8_t kTuningMenuKind = 0x03;

enum TuningCommand : uint8_t { kSetData = 0, kSelect = 1, kRequestData = 2, kSave = 3, kReset = 4 };

using Record = std::array<uint8_t, kReportSize>;

// Factory parameters (bytes 3 to 21, device units) of one user setup; the
// setups differ in their rotation angle (tens of degrees).
Record FactorySetup(size_t setup)
{
    static const uint8_t kRotation[kSetupCount] = {90, 54, 36, 108, 72};
    static const uint8_t kParameters[] = {
        0,           // 3: rotation, set below
        100,         // 4
        5,           // 5: steps of 10
        50,          // 6
        1,           // 7: on/off
        5,           // 8
        0,           // 9: signed
        6, 4, 8,     // 10-12: steps of 10
        50,          // 13
        0,           // 14
        20, 30, 40,  // 15-17
        0, 0,        // 18-19
        10,          // 20
        80,          // 21
    };
    Record record = {};
    std::copy(std::begin(kParameters), std::end(kParameters), record.begin() + 3);
    record[3] = kRotation[setup];
    return record;
}

// The wheel's tuning-menu firmware. Each user setup keeps its saved
// parameters; the active setup is edited in a working copy that save makes
// permanent and a switch to another setup discards. It answers every command that changes what
// the wheel shows (and the explicit request) with a data report.
class TuningFirmware {
public:
    explicit TuningFirmware(std::wstring extendedPath) : m_path(std::move(extendedPath))
    {
        for (size_t i = 0; i < kSetupCount; ++i)
            m_saved[i] = FactorySetup(i);
        m_working = m_saved[0];
    }

    void ReportWritten(const std::vector<uint8_t>& report)
    {
        if (report.size() < 3 || report[0] != kExtendedReportId || report[1] != kTuningMenuKind)
            return;
        std::lock_guard<std::mutex> lock(m_mx);
        if (CommandRun(report))
            KXSim::InputPush(m_path, DataReport());
    }

private:
    static bool SetupValid(uint8_t setup) { return setup >= 1 && setup <= kSetupCount; }

    // True when the wheel answers with a data report.
    bool CommandRun(const std::vector<uint8_t>& report)
    {
        const uint8_t setup = report.size() > 3 ? report[3] : 0;
        switch (report[2]) {
        case kSetData:
            if (!SetupValid(setup))
                return false;
            SetupActivate(setup);
            // The command carries the record from byte 2 on, one byte later.
            for (size_t i = 3; i < kReportSize && i + 1 < report.size(); ++i)
                m_working[i] = report[i + 1];
            return true;
        case kSelect:
            if (!SetupValid(setup))
                return false;
            SetupActivate(setup);
            return true;
        case kRequestData:
            return true;
        case kSave:
            m_saved[m_active - 1] = m_working;
            return false;
        case kReset:
            m_working = FactorySetup(m_active - 1);
            return true;
        default:
            return false;
        }
    }

    void SetupActivate(uint8_t setup)
    {
        if (setup == m_active)
            return;
        m_active = setup;
        m_working = m_saved[m_active - 1];
    }

    std::vector<uint8_t> DataReport() const
    {
        std::vector<uint8_t> report(m_working.begin(), m_working.end());
        report[0] = kExtendedReportId;
        report[1] = kTuningMenuKind;
        report[2] = m_active;
        return report;
    }

    const std::wstring m_path;
    std::mutex m_mx;
    uint8_t m_active = 1;
    Record m_working = {};
    std::array<Record, kSetupCount> m_saved = {};
};

} // namespace

void DefaultRigBuildLocked(Machine& m)
{
    DeviceAddLocked(m, kPedalsInstanceId, std::wstring(kPedalsPath) + kHidClassSuffix);
    for (int collection = 1; collection <= 3; ++collection)
        DeviceAddLocked(m, WheelInstanceId(collection), WheelPath(collection));
    m.filter = FilterDriver();
    m.filter.present = true;
    m.filter.kernelKeyPath = std::wstring(kKernelMachinePrefix) + kWheelHardwareKey;
    for (const WheelValue& entry : kWheelValues) {
        std::vector<uint8_t> data(sizeof(entry.value));
        std::memcpy(data.data(), &entry.value, sizeof(entry.value));
        RegSetLocked(m, KXSim::HKLM, kWheelHardwareKey, entry.name, REG_DWORD, data);
    }
    auto firmware = std::make_shared<TuningFirmware>(WheelPath(3));
    OnWriteLocked(m, WheelPath(3), [firmware](const std::vector<uint8_t>& report) { firmware->ReportWritten(report); });
}

} // namespace KXSimInternal

namespace KXSim {

using namespace KXSimInternal;

void LoadDefaultRig()
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> lock(m.mx);
    DefaultRigBuildLocked(m);
}

std::wstring DefaultRigWheelPath()
{
    return WheelPath(1);
}

std::wstring DefaultRigWheelExtendedPath()
{
    return WheelPath(3);
}

std::wstring DefaultRigPedalsPath()
{
    return std::wstring(kPedalsPath) + kHidClassSuffix;
}

std::wstring DefaultRigWheelHardwareKey()
{
    return kWheelHardwareKey;
}

} // namespace KXSim
