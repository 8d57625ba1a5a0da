/*
 * Plays the application's part against the simulated rig: it finds the devices, sends commands
 * through their interfaces and gives them back. DevicesList has to run first, since the items work
 * on the wheel it keeps, and Close last. Between steps Settle watches the rig's events until they
 * stop, so that one step's reports are normally through before the next begins.
 */
#include "KXRigSession.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "KXSim.h"
#include "TestClient/KXTestRoutines.h"

namespace KXRig {
namespace {

constexpr unsigned kQuietMs = 100;       // no report for this long: the rig has settled
constexpr unsigned kSettleLimitMs = 5000;
constexpr uint32_t kFastStepMs = 20;     // simulated time per step of an effect in --fast

// Global because the callback takes no argument that could lead to a Session; atomic so that it
// may be raised on another thread while Hud polls it. It is never reset, so Hud compares it with
// an earlier reading.
std::atomic<int> g_hudPagesChanged{0};

void OnHudPageChanged()
{
    ++g_hudPagesChanged;
}

void SleepMs(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Demonstration values for the parameters the default rig's displays ask for.
float HudValue(uint32_t paramId)
{
    switch (paramId) {
    case 1: return 187.5f;
    case 4: return 3.0f;
    case 5: return 98.6f;
    default: return static_cast<float>(paramId) + 0.5f;
    }
}

} // namespace

void Settle()
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleLimitMs);
    // Only events after this point count, and each batch starts the quiet time anew: with the last
    // report 160 ms after the call, Settle returns at about 260 ms. This is real time, with --fast
    // too.
    uint64_t cursor = KXSim::RigLastSequence();
    while (std::chrono::steady_clock::now() < limit) {
        const std::vector<KXSim::RigEvent> events = KXSim::RigEventsSince(cursor, kQuietMs);
        if (events.empty())
            return;
        cursor = events.back().sequence;
    }
}

void Session::DevicesList()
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
        // A kept device holds its reference until Close; a second wheel base, or a device without
        // info, falls through to the release.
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

void Session::ItemRun(const Item& item)
{
    m_viewer.ActivitySet(item.name);
    item.handler(*this);
    Settle();
}

void Session::Close()
{
    // Interfaces go before the devices they came from. The pointers are not cleared: Run still
    // asks HasWheel afterwards, but no interface may be used again.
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

// Advances the effect's time: the simulated clock in steps (the command
// thread takes each step in its next pass), or real time.
void Session::EffectWait(uint32_t milliseconds)
{
    if (!m_bFast) {
        SleepMs(milliseconds);
        return;
    }
    // Whole steps only, so 50 ms becomes three steps, 60 ms. The cursor is read before the clock
    // moves; read after, it could already be past the report this step caused.
    for (uint32_t elapsed = 0; elapsed < milliseconds; elapsed += kFastStepMs) {
        const uint64_t cursor = KXSim::RigLastSequence();
        KXSim::ClockAdvance(kFastStepMs);
        KXSim::RigEventsSince(cursor, 2 * kFastStepMs);
    }
}

void Session::EffectPlay(uint32_t effectId, void* pParams, uint32_t size, KX_FFB_ENVELOPE* pEnvelope,
                         uint32_t durationMs)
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
    // The flags name the fields filled in above; the envelope's is set only when there is one.
    const uint32_t flags = KX_DL_DURATION | KX_DL_GAIN | KX_DL_DIRECTION | KX_DL_TYPESPECIFICPARAMS |
                           (pEnvelope != nullptr ? KX_DL_ENVELOPE : 0);
    uint32_t handle = 0;
    if (m_pForceFeedback->DownloadEffect(effectId, &handle, &effect, flags) != KX_SUCCESS)
        return;
    m_pForceFeedback->StartEffect(handle, 0, 1);
    // Three steps beyond the duration, so a 500 ms effect gets 560 ms and can end by itself before
    // it is destroyed.
    EffectWait(durationMs + 3 * kFastStepMs);
    m_pForceFeedback->DestroyEffect(handle);
    EffectWait(2 * kFastStepMs);
}

void Session::WheelCommands()
{
    IKXCmdWheel* pWheel = Query<IKXCmdWheel>(m_pWheel, KX_INTERFACETYPE_WHEEL);
    if (pWheel == nullptr)
        return;
    pWheel->SetWheelAngle(540);
    pWheel->SetAutocenter(1);
    pWheel->SetMpsFunction(2);
    // The three settings have to reach the wheel before Destroy takes them back.
    Settle();
    pWheel->Destroy(); // the start-up rotation and MPS function 1 again
}

void Session::Transducer()
{
    if (m_pTransducer == nullptr)
        m_pTransducer = Query<IKXCmdForceFeedbackTransducer>(m_pWheel, KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER);
    if (m_pTransducer == nullptr)
        return;
    const KX_TD_EFFECT effect = {10, 50, 1000};
    m_pTransducer->DownloadEffect(2, &effect, KX_TD_DL_START);
    if (!m_bFast)
        SleepMs(1000);
    Settle();
    m_pTransducer->StopEffect();
}

// count is a total since the program started, not a number of new pages. The counter is read once
// more at the end, so a change during the last sleep still counts.
bool Session::HudPageWait(int count, unsigned timeoutMs)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (g_hudPagesChanged.load() < count && std::chrono::steady_clock::now() < limit)
        SleepMs(5);
    return g_hudPagesChanged.load() >= count;
}

void Session::Hud()
{
    if (m_pHud == nullptr)
        m_pHud = Query<IKXCmdWheelTelemetry>(m_pWheel, KX_INTERFACETYPE_WHEEL_HUD);
    if (m_pHud == nullptr)
        return;
    // Read before subscribing, so that a page change raised by switching telemetry on is counted.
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
    // Zeroed, so that the first id of 0 marks the end of what was filled in; a full list ends with
    // the array.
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
std::wstring Session::WheelPath() const
{
    // Matched by type and product id; with no match, the empty path keeps Hud from asking for
    // subscriptions.
    for (const KXSim::RigDeviceState& state : KXSim::RigDevices()) {
        if (state.deviceType == KX_DEVTYPE_WHEEL && state.productId == m_wheelInfo.wProductId)
            return state.primaryPath;
    }
    return L"";
}

} // namespace KXRig
