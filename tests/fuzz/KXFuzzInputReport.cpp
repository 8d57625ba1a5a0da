// Fuzz target: the reports a wheel base sends on its extended collection,
// which the device's input thread reads and hands to the tuning menu (kind 3)
// and to the HUD (kind 5, subscription requests), and what the HUD then sends
// for the subscriptions those reports set up.
//
// One machine and one opened wheel base (product 0006, three collections)
// serve every input; each input gets a new tuning-menu and HUD object, so no
// input depends on the ones before it.
//
// Input, front to back (past the end every field reads as 0):
//   reports, up to kReportsMax, each:
//     u8 kind (% 4: tuning menu, HUD request, another kind, no more reports)
//     u8 length (% 72 bytes are sent; the kit reads at most 64), u8 byte 0
//     tuning menu: bytes 2 to 63
//     another kind: u8 byte 1 (the kind), bytes 2 to 63
//     HUD request: u8 byte 2, u8 entry count (% 13), each entry: u16
//       handle, u8 parameter class (% 4: any u16, 1 to 1007, 0xFFFF remove,
//       u8 picking a parameter with limits), u16 for the first two, u8 format
//   then the application's side, for each subscribed record:
//     u8 value kind (float or integer), 4 bytes value, u8 unit index
//     (% 26 - 1), i32 unit value
//   and u8 flags: bit 0 telemetry enabled, bit 1 values sent with the set.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "KXFuzzInput.h"
#include "KXFuzzMachine.h"
#include "KXSdk.h"
#include "support/KXTestRig.h"

namespace {

constexpr size_t kReportsMax = 32;
constexpr size_t kReportSize = 64;
constexpr uint8_t kKindTuningMenu = 3;
constexpr uint8_t kKindHudRequest = 5;
constexpr size_t kHudEntryOffset = 3;
constexpr size_t kHudEntrySize = 5;
constexpr size_t kHudEntriesMax = 12;

// Parameters the HUD clamps, so value limits are met often.
const uint16_t kLimitedParams[] = {1, 2, 4, 5, 7, 8, 18, 28, 33, 70, 72, 77, 78, 501, 505, 507, 521, 1007};

struct Rig {
    IKXDevice* pWheel = nullptr;
    IKXCmdUsbHid* pChannel = nullptr;
    std::wstring primaryPath;
    std::wstring extendedPath;
};
Rig g_rig;

// Tuning-menu callbacks counted, so the harness knows when the input thread
// has handled every report it was sent.
std::mutex g_callbackMutex;
std::condition_variable g_callbackCv;
uint64_t g_tuningMenuCallbacks = 0;
std::atomic<IKXCmdWheelTelemetry*> g_hud{nullptr};

void OnTuningMenuChanged()
{
    std::lock_guard<std::mutex> lock(g_callbackMutex);
    ++g_tuningMenuCallbacks;
    g_callbackCv.notify_all();
}

// As an application does: look at the new subscriptions.
void OnHudPageChanged()
{
    HUD_SUBSCRIBEDPARAMETER records[KX_HUD_SUBSCRIBED_PARAMS_MAX] = {};
    if (IKXCmdWheelTelemetry* pHud = g_hud.load())
        pHud->SubscribedParamsGet(records, KX_HUD_SUBSCRIBED_PARAMS_MAX);
}

uint16_t HudParamRead(KXFuzz::KXFuzzInput& in)
{
    switch (in.Below(4)) {
    case 0:
        return in.U16();
    case 1:
        return static_cast<uint16_t>(1 + in.U16() % 1007);
    case 2:
        return 0xFFFF;
    default:
        return in.Pick(kLimitedParams);
    }
}

std::vector<uint8_t> ReportRead(KXFuzz::KXFuzzInput& in, uint8_t selector)
{
    std::vector<uint8_t> report(kReportSize, 0);
    const size_t length = in.U8() % 72;
    report[0] = in.U8();
    if (selector == 1) {
        report[1] = kKindHudRequest;
        report[2] = in.U8();
        const size_t entries = in.Below(kHudEntriesMax + 1);
        for (size_t i = 0; i < entries; ++i) {
            uint8_t* pEntry = &report[kHudEntryOffset + i * kHudEntrySize];
            const uint16_t handle = in.U16();
            const uint16_t param = HudParamRead(in);
            pEntry[0] = static_cast<uint8_t>(handle);
            pEntry[1] = static_cast<uint8_t>(handle >> 8);
            pEntry[2] = static_cast<uint8_t>(param);
            pEntry[3] = static_cast<uint8_t>(param >> 8);
            pEntry[4] = in.U8();
        }
    } else {
        report[1] = selector == 0 ? kKindTuningMenu : in.U8();
        const std::vector<uint8_t> rest = in.Bytes(kReportSize - 2);
        std::copy(rest.begin(), rest.end(), report.begin() + 2);
    }
    report.resize(length);
    return report;
}

bool ReachesTuningMenu(const std::vector<uint8_t>& report)
{
    return report.size() >= 2 && report[1] == kKindTuningMenu;
}

// Sends the reports, then a last tuning-menu report; once its callback has
// run, the input thread has handled everything before it.
void ReportsSend(KXFuzz::KXFuzzInput& in)
{
    uint64_t expected = 0;
    {
        std::lock_guard<std::mutex> lock(g_callbackMutex);
        expected = g_tuningMenuCallbacks + 1;
    }
    for (size_t i = 0; i < kReportsMax && !in.Empty(); ++i) {
        const uint8_t selector = in.U8() % 4;
        if (selector == 3)
            break;
        const std::vector<uint8_t> report = ReportRead(in, selector);
        if (ReachesTuningMenu(report))
            ++expected;
        KXSim::InputPush(g_rig.extendedPath, report);
    }
    std::vector<uint8_t> last(kReportSize, 0);
    last[0] = 0xFF;
    last[1] = kKindTuningMenu;
    KXSim::InputPush(g_rig.extendedPath, last);
    std::unique_lock<std::mutex> lock(g_callbackMutex);
    if (!g_callbackCv.wait_for(lock, std::chrono::milliseconds(KXFuzz::kStuckAfterMs),
                               [&] { return g_tuningMenuCallbacks >= expected; }))
        KXFuzz::Fail("the input thread did not hand every report on within kStuckAfterMs");
}

// The application supplies values and units for what the displays asked for.
void HudFeed(IKXCmdWheelTelemetry* pHud, KXFuzz::KXFuzzInput& in)
{
    HUD_SUBSCRIBEDPARAMETER records[KX_HUD_SUBSCRIBED_PARAMS_MAX] = {};
    pHud->SubscribedParamsGet(records, KX_HUD_SUBSCRIBED_PARAMS_MAX);
    for (const HUD_SUBSCRIBEDPARAMETER& record : records) {
        if (record.paramId == 0)
            break;
        const int32_t paramId = static_cast<int32_t>(record.paramId);
        if (in.Bool())
            pHud->ParameterSet(paramId, in.Float(), false);
        else
            pHud->ParameterSet(paramId, in.I32(), false);
        const int32_t unitIndex = static_cast<int32_t>(in.Below(26)) - 1;
        pHud->ParameterUnitSet(paramId, unitIndex, in.I32(), false);
    }
    const uint8_t flags = in.U8();
    pHud->TelemetryEnableSet((flags & 1) != 0);
    if ((flags & 2) != 0 && records[0].paramId != 0)
        pHud->ParameterSet(static_cast<int32_t>(records[0].paramId), 1.0f, true);
    pHud->ParametersSend();
    pHud->UnitsSend();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KXFuzz::LogLevelNote("kxfuzz_input_report");
    KXSim::Reset();
    KXTest::WheelSettings settings;
    settings.rimType = 9; // rim type 10: the device information asks no button module
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006, true, settings);
    g_rig.primaryPath = wheel.primaryPath;
    g_rig.extendedPath = wheel.extendedPath;
    g_rig.pWheel = KXFuzz::DeviceOpen(0);
    g_rig.pChannel = KXFuzz::Query<IKXCmdUsbHid>(g_rig.pWheel, KX_INTERFACETYPE_USB_HID);
    if (g_rig.pChannel == nullptr)
        KXFuzz::Fail("the wheel base has no HID channel");
    KXFuzz::CapturesClear();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KXFuzz::KXFuzzInput in(data, size);
    auto* pMenu = KXFuzz::Query<IKXCmdWheelTuningMenu>(g_rig.pWheel, KX_INTERFACETYPE_WHEEL_TUNING_MENU);
    auto* pHud = KXFuzz::Query<IKXCmdWheelTelemetry>(g_rig.pWheel, KX_INTERFACETYPE_WHEEL_HUD);
    if (pMenu == nullptr || pHud == nullptr)
        KXFuzz::Fail("the wheel base refused its tuning menu or HUD");
    pMenu->DataChangeEventSubscribe(OnTuningMenuChanged);
    g_hud.store(pHud);
    pHud->ParamsChangedEventSubscribe(OnHudPageChanged);

    ReportsSend(in);
    HudFeed(pHud, in);

    g_hud.store(nullptr);
    pHud->Destroy();
    pMenu->Destroy();
    KXFuzz::OutputDrain(g_rig.pChannel, g_rig.primaryPath);
    KXFuzz::CapturesClear();
    return 0;
}
