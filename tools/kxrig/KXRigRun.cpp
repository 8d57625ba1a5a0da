#include "KXRigRun.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "KXRigTerminal.h"
#include "KXRigView.h"
#include "KXRigViewer.h"
#include "KXSdk.h"
#include "KXSim.h"
#include "IKXCmdForceFeedback.h"
#include "IKXCmdForceFeedbackTransducer.h"
#include "TestClient/KXTestRoutines.h"

namespace KXRig {
namespace {

constexpr unsigned kQuietMs = 100;       // no report for this long: the rig has settled
constexpr unsigned kSettleLimitMs = 5000;
constexpr uint32_t kFastStepMs = 20;     // simulated time per step of an effect in --fast
// With --fast the simulated clock moves only in kxrig's steps, from one day
// of uptime on.
constexpr uint64_t kFastClockStartMs = 24ull * 3600ull * 1000ull;

std::atomic<int> g_hudPagesChanged{0};

void OnHudPageChanged()
{
    ++g_hudPagesChanged;
}

uint64_t LastSequence()
{
    const std::vector<KXSim::RigEvent> events = KXSim::RigEvents();
    return events.empty() ? 0 : events.back().sequence;
}

// Waits until the devices have received nothing for a while.
void Settle()
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleLimitMs);
    uint64_t cursor = LastSequence();
    while (std::chrono::steady_clock::now() < limit) {
        const std::vector<KXSim::RigEvent> events = KXSim::RigEventsSince(cursor, kQuietMs);
        if (events.empty())
            return;
        cursor = events.back().sequence;
    }
}

template <typename T>
T* Query(IKXDevice* pDevice, uint32_t interfaceType)
{
    void* pInterface = nullptr;
    if (pDevice == nullptr || pDevice->QueryInterface(interfaceType, &pInterface) != KX_SUCCESS)
        return nullptr;
    return static_cast<T*>(pInterface);
}

// The application's side of the run: the devices and the interfaces it holds.
class Session {
public:
    Session(const Options& options, Viewer& viewer) : m_options(options), m_viewer(viewer) {}

    void DevicesList()
    {
        for (int32_t index = 0;; ++index) {
            IKXDevice* pDevice = KXDeviceEnumerator::EnumerateInstance(index, nullptr);
            if (pDevice == nullptr)
                break;
            DeviceEntry device;
            device.index = index;
            device.bInfo = pDevice->GetDeviceInfo(&device.info);
            pDevice->GetDeviceCaps(&device.caps);
            m_viewer.DeviceAdd(device);
            if (device.bInfo && device.info.dwDeviceType == KX_DEVTYPE_WHEEL && m_pWheel == nullptr) {
                m_pWheel = pDevice;
                m_wheelInfo = device.info;
            } else if (device.bInfo && device.info.dwDeviceType == KX_DEVTYPE_PEDALS && m_pPedals == nullptr) {
                m_pPedals = pDevice;
            } else {
                pDevice->Release();
            }
        }
        if (m_pWheel == nullptr)
            m_viewer.NoteAdd("no wheel base on the rig");
    }

    bool HasWheel() const { return m_pWheel != nullptr; }

    void ItemRun(const std::string& item)
    {
        m_viewer.ActivitySet(item);
        if (item == "revs")
            TestLedRevs(RimRevs(), BaseRevs(), m_wheelInfo.dwRimType, m_wheelInfo.dwWheelType);
        else if (item == "flag-colors")
            TestLedFlagColors(m_pWheel, Flags(), m_wheelInfo.dwRimType);
        else if (item == "seven-segment")
            TestSevenSegmentDisplay(SevenSegment());
        else if (item == "oled")
            TestOledDisplay(Oled());
        else if (item == "ring")
            TestLedRingOfLight(Ring());
        else if (item == "rumble-wheel")
            TestRumbleMotorsWheel(RumbleWheel());
        else if (item == "rumble-pedals")
            TestRumbleMotorsPedals(RumblePedals());
        else if (item == "flag-sequence")
            TestLedFlagSequence(Flags());
        else if (item == "flash")
            Flash();
        else if (item == "tuning-subscribe")
            TestTuningMenuSubscribe(m_pWheel);
        else if (item == "function2")
            TestFunction2(m_pWheel);
        else if (IsEffect(item))
            EffectRun(item);
        else if (item == "wheel")
            WheelCommands();
        else if (item == "transducer")
            Transducer();
        else if (item == "hud")
            Hud();
        Settle();
    }

    // Ends every object, then the devices.
    void Close()
    {
        ControlRelease(m_pRimRevs);
        ControlRelease(m_pBaseRevs);
        ControlRelease(m_pFlags);
        ControlRelease(m_pSevenSegment);
        ControlRelease(m_pOled);
        ControlRelease(m_pRing);
        ControlRelease(m_pRumbleWheel);
        ControlRelease(m_pRumblePedals);
        if (m_pForceFeedback != nullptr)
            m_pForceFeedback->Destroy();
        if (m_pTransducer != nullptr)
            m_pTransducer->Destroy();
        if (m_pHud != nullptr)
            m_pHud->Destroy();
        TestTuningMenuSubscribeEnd();
        Settle();
        for (IKXDevice* pDevice : {m_pWheel, m_pPedals}) {
            if (pDevice != nullptr)
                pDevice->Release();
        }
    }

private:
    template <typename T>
    static void ControlRelease(T* pControl)
    {
        if (pControl != nullptr)
            pControl->Release();
    }

    template <typename T>
    T* Lazy(T** ppMember, IKXDevice* pDevice, uint32_t interfaceType)
    {
        if (*ppMember == nullptr)
            *ppMember = Query<T>(pDevice, interfaceType);
        return *ppMember;
    }

    IKXCmdLedRevs* RimRevs() { return Lazy(&m_pRimRevs, m_pWheel, KX_INTERFACETYPE_LED_REVS_WHEEL_RIM); }
    IKXCmdLedRevs* BaseRevs() { return Lazy(&m_pBaseRevs, m_pWheel, KX_INTERFACETYPE_LED_REVS_WHEEL_BASE); }
    IKXCmdLedFlag* Flags() { return Lazy(&m_pFlags, m_pWheel, KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM); }
    IKXCmdLedSevenSegmentDisplayThreeDigits* SevenSegment()
    {
        return Lazy(&m_pSevenSegment, m_pWheel, KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY);
    }
    IKXCmdOLEDDisplay* Oled() { return Lazy(&m_pOled, m_pWheel, KX_INTERFACETYPE_OLED_DISPLAY); }
    IKXCmdLedRingOfLight* Ring() { return Lazy(&m_pRing, m_pWheel, KX_INTERFACETYPE_LED_RING_OF_LIGHT); }
    IKXCmdRumbleMotors* RumbleWheel()
    {
        return Lazy(&m_pRumbleWheel, m_pWheel, KX_INTERFACETYPE_RUMBLE_MOTORS_WHEEL);
    }
    // The pedal set's own motors, else the pedal port of the wheel base.
    IKXCmdRumbleMotors* RumblePedals()
    {
        return Lazy(&m_pRumblePedals, m_pPedals != nullptr ? m_pPedals : m_pWheel, KX_INTERFACETYPE_RUMBLE_MOTORS_PEDALS);
    }

    void Flash()
    {
        TestAllItemsFlash(RimRevs());
        TestAllItemsFlash(BaseRevs());
        TestAllItemsFlash(Flags());
        TestAllItemsFlash(SevenSegment());
        TestAllItemsFlash(Ring());
    }

    // Advances the effect's time: the simulated clock in steps (the command
    // thread takes each step in its next pass), or real time.
    void EffectWait(uint32_t milliseconds)
    {
        if (!m_options.bFast) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return;
        }
        for (uint32_t elapsed = 0; elapsed < milliseconds; elapsed += kFastStepMs) {
            const uint64_t cursor = LastSequence();
            KXSim::ClockAdvance(kFastStepMs);
            KXSim::RigEventsSince(cursor, 2 * kFastStepMs);
        }
    }

    void EffectPlay(uint32_t effectId, void* pParams, uint32_t size, KX_FFB_ENVELOPE* pEnvelope, uint32_t durationMs)
    {
        if (m_pForceFeedback == nullptr)
            m_pForceFeedback = Query<IKXCmdForceFeedback>(m_pWheel, KX_INTERFACETYPE_FORCE_FEEDBACK);
        if (m_pForceFeedback == nullptr)
            return;
        KX_FFB_EFFECT effect = {};
        effect.dwDuration = durationMs * 1000;
        effect.dwGain = 10000;
        effect.pEnvelope = pEnvelope;
        effect.lDirection[0] = 9000; // along the wheel's axis
        effect.TypeSpecificParamsSize = size;
        effect.pTypeSpecificParams = pParams;
        const uint32_t flags = KX_DL_DURATION | KX_DL_GAIN | KX_DL_DIRECTION | KX_DL_TYPESPECIFICPARAMS |
                               (pEnvelope != nullptr ? KX_DL_ENVELOPE : 0);
        uint32_t handle = 0;
        if (m_pForceFeedback->DownloadEffect(effectId, &handle, &effect, flags) != KX_SUCCESS)
            return;
        m_pForceFeedback->StartEffect(handle, 0, 1);
        EffectWait(durationMs + 3 * kFastStepMs);
        m_pForceFeedback->DestroyEffect(handle);
        EffectWait(2 * kFastStepMs);
    }

    void EffectRun(const std::string& item)
    {
        if (item == "constant") {
            KX_FFB_CONSTANTFORCE constant = {5000};
            KX_FFB_ENVELOPE attack = {0, 200000, 5000, 0};
            EffectPlay(KX_EFFECTID_CONSTANTFORCE, &constant, sizeof(constant), &attack, 400);
        } else if (item == "periodic") {
            KX_FFB_PERIODIC sine = {6000, 0, 0, 200000};
            EffectPlay(KX_EFFECTID_SINE, &sine, sizeof(sine), nullptr, 400);
        } else {
            const bool bSpring = item == "spring";
            KX_FFB_CONDITIONAL condition = bSpring ? KX_FFB_CONDITIONAL{0, 10000, -5000, 10000, 10000, 500}
                                                   : KX_FFB_CONDITIONAL{0, 5000, -10000, 10000, 10000, 0};
            EffectPlay(bSpring ? KX_EFFECTID_SPRING : KX_EFFECTID_DAMPER, &condition, sizeof(condition), nullptr, 300);
        }
    }

    void WheelCommands()
    {
        IKXCmdWheel* pWheel = Query<IKXCmdWheel>(m_pWheel, KX_INTERFACETYPE_WHEEL);
        if (pWheel == nullptr)
            return;
        pWheel->SetWheelAngle(540);
        pWheel->SetAutocenter(1);
        pWheel->SetMpsFunction(2);
        Settle();
        pWheel->Destroy(); // the start-up rotation and MPS function 1 again
    }

    void Transducer()
    {
        if (m_pTransducer == nullptr)
            m_pTransducer =
                Query<IKXCmdForceFeedbackTransducer>(m_pWheel, KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER);
        if (m_pTransducer == nullptr)
            return;
        const KX_TD_EFFECT effect = {10, 50, 1000};
        m_pTransducer->DownloadEffect(2, &effect, KX_TD_DL_START);
        if (!m_options.bFast)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        Settle();
        m_pTransducer->StopEffect();
    }

    // Demonstration values for the parameters the default rig's displays ask for.
    static float HudValue(uint32_t paramId)
    {
        switch (paramId) {
        case 1: return 187.5f;
        case 4: return 3.0f;
        case 5: return 98.6f;
        default: return static_cast<float>(paramId) + 0.5f;
        }
    }

    bool HudPageWait(int count, unsigned timeoutMs)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (g_hudPagesChanged.load() < count && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return g_hudPagesChanged.load() >= count;
    }

    void Hud()
    {
        if (m_pHud == nullptr)
            m_pHud = Query<IKXCmdWheelTelemetry>(m_pWheel, KX_INTERFACETYPE_WHEEL_HUD);
        if (m_pHud == nullptr)
            return;
        const int before = g_hudPagesChanged.load();
        m_pHud->ParamsChangedEventSubscribe(OnHudPageChanged);
        m_pHud->TelemetryEnableSet(true);
        // Displays that subscribe when telemetry comes on have done so by now;
        // the others are asked to.
        Settle();
        const std::wstring path = WheelPath();
        if (g_hudPagesChanged.load() == before && !path.empty())
            KXSim::HudSubscriptionsSend(path);
        if (!HudPageWait(before + 1, 2000))
            return;
        HUD_SUBSCRIBEDPARAMETER records[KX_HUD_SUBSCRIBED_PARAMS_MAX] = {};
        m_pHud->SubscribedParamsGet(records, KX_HUD_SUBSCRIBED_PARAMS_MAX);
        for (const HUD_SUBSCRIBEDPARAMETER& record : records) {
            if (record.paramId == 0)
                break;
            m_pHud->ParameterSet(static_cast<int32_t>(record.paramId), HudValue(record.paramId), false);
            if (record.bUnitRequested)
                m_pHud->ParameterUnitSet(static_cast<int32_t>(record.paramId), KX_HUD_UNIT_KPH, 0, false);
        }
        m_pHud->ParametersSend();
        m_pHud->UnitsSend();
        m_pHud->ReportMode4Send(2);
    }

    // The wheel's primary collection as the rig's model knows it.
    std::wstring WheelPath() const
    {
        for (const KXSim::RigDeviceState& state : KXSim::RigDevices()) {
            if (state.deviceType == KX_DEVTYPE_WHEEL && state.productId == m_wheelInfo.wProductId)
                return state.primaryPath;
        }
        return L"";
    }

    const Options& m_options;
    Viewer& m_viewer;
    IKXDevice* m_pWheel = nullptr;
    IKXDevice* m_pPedals = nullptr;
    KX_DEVICE_INFO m_wheelInfo = {};
    IKXCmdLedRevs* m_pRimRevs = nullptr;
    IKXCmdLedRevs* m_pBaseRevs = nullptr;
    IKXCmdLedFlag* m_pFlags = nullptr;
    IKXCmdLedSevenSegmentDisplayThreeDigits* m_pSevenSegment = nullptr;
    IKXCmdOLEDDisplay* m_pOled = nullptr;
    IKXCmdLedRingOfLight* m_pRing = nullptr;
    IKXCmdRumbleMotors* m_pRumbleWheel = nullptr;
    IKXCmdRumbleMotors* m_pRumblePedals = nullptr;
    IKXCmdForceFeedback* m_pForceFeedback = nullptr;
    IKXCmdForceFeedbackTransducer* m_pTransducer = nullptr;
    IKXCmdWheelTelemetry* m_pHud = nullptr;
};

bool RigLoad(const std::string& rig)
{
    KXSim::Reset();
    if (rig == "empty")
        return true;
    if (rig == "default") {
        KXSim::LoadDefaultRig();
        return true;
    }
    std::string error;
    if (KXSim::RigLoadFile(rig, &error))
        return true;
    std::fprintf(stderr, "kxrig: %s\n", error.c_str());
    return false;
}

// The final state on the normal screen: in the compact form when the
// terminal is too narrow for the wide one.
void FinalStatePrint(bool bColour, bool bTerminal)
{
    const bool bCompact = bTerminal && TerminalSizeGet().columns < kWideColumns;
    std::puts("\nfinal state:");
    for (const KXSim::RigDeviceState& state : KXSim::RigDevices()) {
        for (const std::string& line : bCompact ? StateLinesCompact(state, bColour) : StateLines(state, bColour))
            std::puts(line.c_str());
    }
    std::fflush(stdout);
}

} // namespace

int Run(const Options& options)
{
    if (!options.rig.empty() && !RigLoad(options.rig))
        return 1;
    const bool bTerminal = KXSim::StdoutIsTerminal();
    const bool bTrace = options.bTrace || !bTerminal;
    const bool bColour = ColourWanted(options.colour, bTerminal);
    if (options.bFast) {
        TestRoutinesWaitPercentSet(0);
        KXSim::ClockSetManual(kFastClockStartMs);
    }
    Viewer viewer(!bTrace, bColour);
    viewer.Start();
    Session session(options, viewer);
    viewer.ActivitySet("devices");
    session.DevicesList();
    Settle();
    const bool bItems = !options.bListOnly && !options.items.empty();
    if (bItems && session.HasWheel()) {
        for (const std::string& item : options.items)
            session.ItemRun(item);
    }
    Settle();
    viewer.ActivitySet("done");
    viewer.Stop();
    // Messages wait for the normal screen, where they stay readable.
    int status = 0;
    if (bItems && !session.HasWheel()) {
        std::fprintf(stderr, "kxrig: the rig has no wheel base to run the items on\n");
        status = 1;
    }
    if (options.bFinal)
        FinalStatePrint(bColour, bTerminal);
    session.Close();
    return status;
}

} // namespace KXRig
