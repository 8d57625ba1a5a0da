#include "ffb/KXThreadFFBCommand.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "IKXCmdUsbHid.h"
#include "KXFfbTypes.h"
#include "KXInterfaceTypes.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"
#include "ffb/KXEffectMath.h"
#include "ffb/KXFFBEffectBase.h"
#include "ffb/KXFFBListEffects.h"

using namespace KXUtil::Effect;

namespace {

constexpr uint32_t kInitialGain = 10000;
constexpr uint8_t kPlay = 1;
constexpr uint8_t kStop = 0;
// A waiter looks this often whether the thread still runs.
constexpr uint32_t kStopWaitSliceMs = 100;

void EventClose(KXOs::HANDLE* phEvent)
{
    if (*phEvent == nullptr)
        return;
    KXOs::CloseHandle(*phEvent);
    *phEvent = nullptr;
}

// True when the first cbCompared payload bytes equal the remembered report's;
// otherwise the whole report is remembered.
bool RememberUnlessRepeated(const _KX_HID_COMMAND* pCurrent, _KX_HID_COMMAND* pLast, size_t cbCompared)
{
    if (std::memcmp(pCurrent->u.Raw, pLast->u.Raw, cbCompared) == 0)
        return true;
    std::memcpy(pLast, pCurrent, sizeof(_KX_HID_COMMAND));
    return false;
}

KXOs::HANDLE ManualResetEventCreate(bool bSignalled)
{
    return KXOs::CreateEventW(nullptr, KXOs::TRUE, bSignalled ? KXOs::TRUE : KXOs::FALSE, nullptr);
}

} // namespace

bool KXThreadFFBCommand::KXPendingHWReports::Slot::IsBuiltFrom(uint32_t dwEffectHandle, uint32_t dwDeviceGain,
                                                              uint8_t ucPlayFlag) const
{
    return bBuilt && dwHandle == dwEffectHandle && dwGain == dwDeviceGain && ucPlay == ucPlayFlag;
}

bool KXThreadFFBCommand::KXPendingHWReports::Take(uint64_t qwPass, uint32_t dwSlot, bool bPlay)
{
    Slot& slot = Slots[dwSlot];
    if (slot.qwPass != qwPass) {
        slot.qwPass = qwPass;
        Order[Count++] = dwSlot;
    } else if (slot.bPlay && !bPlay) {
        return false;
    }
    slot.bPlay = bPlay;
    return true;
}

KXThreadFFBCommand::KXThreadFFBCommand(KXDeviceBaseCommon* pDevice, KXFFBListEffects* pListEffects)
    : m_pDevice(pDevice), m_pListEffects(pListEffects)
{
    for (uint32_t dwLayer = 0; dwLayer < kLayerCount; ++dwLayer) {
        m_PendingHW.Slots[KXPendingHWReports::SlotIndex(KX_EFFECTID_SPRING, dwLayer)].pLast =
            &m_LastSpringHidCommand[dwLayer];
        m_PendingHW.Slots[KXPendingHWReports::SlotIndex(KX_EFFECTID_DAMPER, dwLayer)].pLast =
            &m_LastDamperHidCommand[dwLayer];
    }
    m_csReports.Initialize();
    m_csSend.Initialize();
    m_csWait.Initialize();
    m_hEventGainChanged = ManualResetEventCreate(false);
    m_hEventDestroy = ManualResetEventCreate(false);
    m_hEventExit = ManualResetEventCreate(false);
    m_hEventSend = ManualResetEventCreate(false);
    m_hEventSendingStopped = ManualResetEventCreate(true);
    m_hEventWake = ManualResetEventCreate(false);
    const int32_t status = m_pDevice != nullptr
                               ? m_pDevice->QueryInterface(KX_INTERFACETYPE_USB_HID,
                                                           reinterpret_cast<void**>(&m_pICmdUsbHid))
                               : KX_ERROR_INVALID_PARAMETER;
    if (status != KX_SUCCESS)
        DebugTrace(TRACE_ERROR, "KVDeviceBaseWin::KVDeviceBaseWin QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
}

KXThreadFFBCommand::~KXThreadFFBCommand()
{
    Stop();
    EventClose(&m_hEventGainChanged);
    EventClose(&m_hEventDestroy);
    EventClose(&m_hEventExit);
    EventClose(&m_hEventSend);
    EventClose(&m_hEventSendingStopped);
    EventClose(&m_hEventWake);
    m_csWait.Delete();
    m_csSend.Delete();
    m_csReports.Delete();
}

bool KXThreadFFBCommand::Start()
{
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::Start >>\n");
    const bool bResult = KXThreadBase::Start();
    if (!bResult)
        DebugTrace(TRACE_ERROR, "KXThreadFFBCommand::Start failed! KXThreadBase::Start() returns false.\n");
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::Start <<\n");
    return bResult;
}

void KXThreadFFBCommand::Stop()
{
    if (!IsRunning())
        return;
    KXOs::SetEvent(m_hEventExit);
    Wait();
}

void KXThreadFFBCommand::SendRequest()
{
    KXAutoLock lock(m_csSend);
    ++m_dwSendRequests;
    // A sending thread has both events as a start wants them already: it
    // only has to leave its wait between two passes.
    if (m_bSending) {
        KXOs::SetEvent(m_hEventWake);
        return;
    }
    m_bSending = true;
    KXOs::ResetEvent(m_hEventSendingStopped);
    KXOs::SetEvent(m_hEventSend);
}

void KXThreadFFBCommand::WakeRequest()
{
    KXOs::SetEvent(m_hEventWake);
}

bool KXThreadFFBCommand::IsWaitingPast(uint64_t qwTime, uint64_t* pqwWakeTime)
{
    KXAutoLock lock(m_csWait);
    if (!m_bWaiting || m_qwWakeTime <= qwTime)
        return false;
    // A request ends the wait: one made and not yet taken is still to do.
    if (KXOs::WaitForMultipleObjects(kWaitHandleCount, m_WaitHandles, KXOs::FALSE, 0) != KXOs::WAIT_TIMEOUT)
        return false;
    if (pqwWakeTime != nullptr)
        *pqwWakeTime = m_qwWakeTime;
    return true;
}

void KXThreadFFBCommand::DestroyRequest()
{
    KXOs::SetEvent(m_hEventDestroy);
}

void KXThreadFFBCommand::GainChangedNotify()
{
    KXOs::SetEvent(m_hEventGainChanged);
}

void KXThreadFFBCommand::CommandResetSet(bool bIsCommandReset)
{
    m_bIsCommandReset = bIsCommandReset;
}

bool KXThreadFFBCommand::PrivateIsCommandReset()
{
    const bool bIsCommandReset = m_bIsCommandReset;
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::PrivateIsCommandReset bIsCommandReset: %d\n",
               bIsCommandReset ? 1 : 0);
    return bIsCommandReset;
}

bool KXThreadFFBCommand::WaitStopSendingEvent(uint32_t dwMilliseconds)
{
    PrivateRememberedReportsClear();
    if (m_pListEffects == nullptr || m_pListEffects->CountGet() == 0)
        return true;
    // The stops the caller made are for the next pass, now.
    WakeRequest();
    // Only a running thread signals the end of sending; waiting on one that
    // does not run would block the caller for the whole limit.
    uint32_t dwRemaining = dwMilliseconds;
    while (IsRunning()) {
        const uint32_t dwSlice = dwRemaining < kStopWaitSliceMs ? dwRemaining : kStopWaitSliceMs;
        const KXOs::DWORD dwWait = KXOs::WaitForSingleObject(m_hEventSendingStopped, dwSlice);
        if (dwWait == KXOs::WAIT_OBJECT_0)
            return true;
        dwRemaining -= dwSlice;
        if (dwWait != KXOs::WAIT_TIMEOUT || dwRemaining == 0) {
            DebugTrace(TRACE_ERROR, "KXThreadFFBCommand::WaitStopSendingEvent WaitForSingleObject failed!\n");
            return false;
        }
    }
    return true;
}

void KXThreadFFBCommand::TryResetEffects()
{
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::TryResetEffects >>\n");
    if (!PrivateIsCommandReset())
        return;
    KXAutoLock lock(m_csReports);
    _KX_HID_COMMAND StopCommand{};
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::TryResetEffects sending stop commands. 0x%08x\n",
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pICmdUsbHid)));
    for (uint32_t dwLayer = 0; dwLayer < kLayerCount; ++dwLayer) {
        for (uint8_t ucKind : {kReportKindConstant, kReportKindSpring, kReportKindDamper}) {
            const uint16_t wCommand = CommandWordGet(ucKind, dwLayer, kReportOperationStop);
            StopCommand.u.Raw[0] = static_cast<uint8_t>(wCommand & 0xFF);
            StopCommand.u.Raw[1] = static_cast<uint8_t>(wCommand >> 8);
            PrivateSend(&StopCommand, nullptr);
        }
    }
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::TryResetEffects reset HW commands.\n");
    PrivateRememberedReportsClear();
    CommandResetSet(false);
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::TryResetEffects <<\n");
}

uint32_t KXThreadFFBCommand::PrivateStartGainGet()
{
    // The device keeps the gain the application set (1 to 10000) across
    // resets and managers; 0 means none was ever set. Starting at full scale
    // after a reset or in a new manager would send forces the application
    // asked to be weaker.
    const uint32_t dwStoredGain = m_pDevice != nullptr ? m_pDevice->ForceFeedbackGainGet() : 0;
    return dwStoredGain != 0 ? dwStoredGain : kInitialGain;
}

void KXThreadFFBCommand::Run()
{
    struct PassWaitHolder {
        KXOs::HIGH_RESOLUTION_WAIT*& pWait;
        ~PassWaitHolder()
        {
            KXOs::HighResolutionWaitFree(pWait);
            pWait = nullptr;
        }
    } passWait{m_pPassWait = KXOs::HighResolutionWaitCreate()};
    uint32_t dwGain = PrivateStartGainGet();
    const KXOs::HANDLE Handles[] = {m_hEventExit, m_hEventGainChanged, m_hEventDestroy, m_hEventSend};
    for (;;) {
        const KXOs::DWORD dwWait = PrivateWait(Handles, KXOs::INFINITE_MICROSECONDS, KXFFBEffectBase::kNeverChanges);
        bool bIsAllEffectStopped = false;
        if (dwWait == KXOs::WAIT_OBJECT_0) {
            KXOs::ResetEvent(m_hEventExit);
            TryResetEffects();
            return;
        }
        if (dwWait == KXOs::WAIT_OBJECT_0 + 1) {
            KXOs::ResetEvent(m_hEventGainChanged);
            if (m_pDevice != nullptr)
                dwGain = m_pDevice->ForceFeedbackGainGet();
        } else if (dwWait == KXOs::WAIT_OBJECT_0 + 2) {
            KXOs::ResetEvent(m_hEventDestroy);
            KXOs::ResetEvent(m_hEventWake); // the pass takes every request made so far
            const uint32_t dwSendRequests = PrivateSendRequestsGet();
            m_DestroyingSeen.clear();
            PrivateCalculateAndSend(dwGain, &bIsAllEffectStopped, nullptr, &m_DestroyingSeen);
            if (bIsAllEffectStopped)
                PrivateSendingStoppedSet(dwSendRequests);
            PrivateDestroyEffects(m_DestroyingSeen);
        } else if (dwWait == KXOs::WAIT_OBJECT_0 + 3) {
            KXOs::ResetEvent(m_hEventWake);
            bool bNewHidCommandSent = false;
            const uint32_t dwSendRequests = PrivateSendRequestsGet();
            PrivateCalculateAndSend(dwGain, &bIsAllEffectStopped, &bNewHidCommandSent);
            // Also after a pass that queued a report: with a clock finer than
            // the millisecond the next pass would otherwise follow at once
            // and queue a report per pass, far faster than a device takes them.
            if (bIsAllEffectStopped)
                PrivateSendingStoppedSet(dwSendRequests);
            else
                PrivateWaitForChange();
        }
    }
}

void KXThreadFFBCommand::PrivateWaitForChange()
{
    // Any request ends the wait: an exit, a gain change or a destroy with
    // their own events, everything else (starts, stops, updates, commands)
    // with the wake event. The next wait in Run takes it in its order.
    // Without a request nothing the thread sends can differ from what it
    // sent before the time the last pass found (from the clock that pass
    // read, not a new reading: the effects stand as they were then), so
    // steady forces cost no wake-up at all.
    const KXOs::HANDLE Handles[] = {m_hEventExit, m_hEventGainChanged, m_hEventDestroy, m_hEventWake};
    const uint64_t qwChange = m_qwNextChange;
    PrivateWait(Handles, PrivateMicrosecondsUntil(qwChange), qwChange);
}

uint64_t KXThreadFFBCommand::PrivateMicrosecondsUntil(uint64_t qwTime)
{
    if (qwTime == KXFFBEffectBase::kNeverChanges)
        return KXOs::INFINITE_MICROSECONDS;
    const uint64_t qwNow = TimeMicrosecondsGet();
    return qwTime <= qwNow ? 0 : qwTime - qwNow;
}

KXOs::DWORD KXThreadFFBCommand::PrivateWait(const KXOs::HANDLE (&Handles)[kWaitHandleCount], uint64_t qwMicroseconds,
                                            uint64_t qwWakeTime)
{
    {
        KXAutoLock lock(m_csWait);
        for (uint32_t i = 0; i < kWaitHandleCount; ++i)
            m_WaitHandles[i] = Handles[i];
        m_qwWakeTime = qwWakeTime;
        m_bWaiting = true;
    }
    const KXOs::DWORD dwWait = PrivateWaitTimed(Handles, qwMicroseconds);
    KXAutoLock lock(m_csWait);
    m_bWaiting = false;
    return dwWait;
}

// Rounded up to whole milliseconds where the high-resolution wait is missing,
// so that the pass after the wait is at the time or later.
KXOs::DWORD KXThreadFFBCommand::PrivateWaitTimed(const KXOs::HANDLE (&Handles)[kWaitHandleCount],
                                                 uint64_t qwMicroseconds)
{
    if (m_pPassWait != nullptr)
        return KXOs::HighResolutionWaitForMultipleObjects(m_pPassWait, kWaitHandleCount, Handles, qwMicroseconds);
    KXOs::DWORD dwMilliseconds = KXOs::INFINITE;
    if (qwMicroseconds != KXOs::INFINITE_MICROSECONDS) {
        const uint64_t qwMilliseconds = (qwMicroseconds + 999) / 1000;
        dwMilliseconds = qwMilliseconds < KXOs::INFINITE ? static_cast<KXOs::DWORD>(qwMilliseconds) : KXOs::INFINITE - 1;
    }
    return KXOs::WaitForMultipleObjects(kWaitHandleCount, Handles, KXOs::FALSE, dwMilliseconds);
}

uint32_t KXThreadFFBCommand::PrivateSendRequestsGet()
{
    KXAutoLock lock(m_csSend);
    return m_dwSendRequests;
}

void KXThreadFFBCommand::PrivateSendingStoppedSet(uint32_t dwSendRequestsAtPass)
{
    KXAutoLock lock(m_csSend);
    // A start that came in after the pass read the effects keeps the thread
    // sending; going idle now would lose it.
    if (m_dwSendRequests != dwSendRequestsAtPass)
        return;
    m_bSending = false;
    KXOs::ResetEvent(m_hEventSend);
    KXOs::SetEvent(m_hEventSendingStopped);
}

void KXThreadFFBCommand::PrivateCalculateAndSend(uint32_t dwGain, bool* pbIsAllEffectStopped,
                                                 bool* pbNewHidCommandSent,
                                                 std::vector<KXFFBEffectBase*>* pDestroying)
{
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::PrivateCalculateAndSend >>\n");
    KXAutoLock lock(m_csReports);
    bool bIsAllEffectStopped = true;
    KXSoftwareSum sum;
    const double dGain = dwGain / 10000.0;
    ++m_qwPassSerial;
    m_PendingHW.Count = 0;
    PrivateListRefresh();
    const int64_t llNow = static_cast<int64_t>(TimeMicrosecondsGet());
    m_qwNextChange = KXFFBEffectBase::kNeverChanges;

    for (const KXPassEntry& entry : m_PassEntries) {
        if (entry.pEffect == nullptr) {
            DebugTrace(TRACE_ERROR, "KXThreadFFBCommand::PrivateCalculateAndSend failed! NULL == pEffect\n");
            continue;
        }
        const uint32_t dwStatus = entry.bHardware
                                      ? PrivateHardwareEffectPass(entry, llNow, dwGain, pbNewHidCommandSent)
                                      : PrivateSoftwareEffectPass(entry, llNow, dGain, &sum);
        if (dwStatus == KX_ES_DELAYED || dwStatus == KX_ES_PLAYING)
            bIsAllEffectStopped = false;
        else if (dwStatus == KX_ES_DESTROYING && pDestroying != nullptr)
            pDestroying->push_back(entry.pEffect);
    }
    PrivateSendHWCommands(pbNewHidCommandSent);

    if (sum.bSend && PrivateBuildSWCommand(sum.bOn ? kPlay : kStop, static_cast<int32_t>(sum.lMagnitudeTotal),
                                           static_cast<int32_t>(sum.lDirectionTotal)))
        PrivateSend(&m_SWCommand, pbNewHidCommandSent);
    *pbIsAllEffectStopped = bIsAllEffectStopped;
    ++m_qwPassCount;
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::PrivateCalculateAndSend <<\n");
}

void KXThreadFFBCommand::PrivateListRefresh()
{
    if (!m_pListEffects->ListCopyRefresh(&m_EffectListCopy, &m_qwListCopied))
        return;
    m_PassEntries.clear();
    uint32_t EffectsInSlot[KXPendingHWReports::kSlotCount] = {};
    m_bLayersShared = false;
    for (KXFFBEffectBase* pEffect : m_EffectListCopy) {
        KXPassEntry entry;
        entry.pEffect = pEffect;
        if (pEffect != nullptr) {
            entry.dwType = pEffect->TypeGet();
            entry.dwHandle = pEffect->HandleGet();
            entry.dwLayer = pEffect->LayerGet();
            entry.bHardware = IsHardwareEffect(entry.dwType);
        }
        if (entry.bHardware) {
            entry.dwSlot = KXPendingHWReports::SlotIndex(entry.dwType, entry.dwLayer);
            m_bLayersShared = m_bLayersShared || ++EffectsInSlot[entry.dwSlot] > 1;
        }
        m_PassEntries.push_back(entry);
    }
}

uint32_t KXThreadFFBCommand::PrivateSoftwareEffectPass(const KXPassEntry& entry, int64_t llNow, double dGain,
                                                      KXSoftwareSum* pSum)
{
    KXFFBEffectBase::KXPassValues values;
    entry.pEffect->PassAdvance(llNow, entry.dwType, &values);
    PrivateChangeNote(values.qwChangeTime);
    // A delayed effect counts as running although it adds no force yet; a
    // stopped one has its force taken out of the sum, which is sent again.
    if (values.dwStatus == KX_ES_DELAYED) {
        pSum->bOn = true;
    } else if (values.dwStatus == KX_ES_PLAYING) {
        if (!values.bValues) {
            PrivateValuesMissingLog();
            return values.dwStatus;
        }
        pSum->lMagnitudeTotal += static_cast<uint32_t>(GainApply(values.lMagnitude, dGain));
        pSum->lDirectionTotal += static_cast<uint32_t>(values.lDirection);
        pSum->bOn = true;
        pSum->bSend = true;
    } else if (values.dwStatus == KX_ES_STOPPED || values.dwStatus == KX_ES_DESTROYING) {
        pSum->bSend = true;
    }
    return values.dwStatus;
}

uint32_t KXThreadFFBCommand::PrivateHardwareEffectPass(const KXPassEntry& entry, int64_t llNow, uint32_t dwGain,
                                                      bool* pbNewHidCommandSent)
{
    const uint32_t dwType = entry.dwType;
    const uint32_t dwLayer = entry.dwLayer;
    const uint32_t dwHandle = entry.dwHandle;
    KXPendingHWReports::Slot& slot = m_PendingHW.Slots[entry.dwSlot];
    KXFFBEffectBase::KXPassValues values;
    // The slot may hold this effect's play report for this gain: its values
    // are needed again only when the effect has changed since.
    values.bVersionHeld = slot.IsBuiltFrom(dwHandle, dwGain, kPlay);
    values.dwVersionHeld = slot.dwVersion;
    entry.pEffect->PassAdvance(llNow, dwType, &values);
    PrivateChangeNote(values.qwChangeTime);
    uint8_t ucPlay = kStop;
    if (values.dwStatus == KX_ES_PLAYING) {
        if (!values.bValues) {
            PrivateValuesMissingLog();
            return values.dwStatus;
        }
        ucPlay = kPlay;
    } else if (values.dwStatus != KX_ES_STOPPED && values.dwStatus != KX_ES_DESTROYING) {
        return values.dwStatus;
    }
    if (m_bLayersShared && !m_PendingHW.Take(m_qwPassSerial, entry.dwSlot, ucPlay == kPlay))
        return values.dwStatus;
    // The same effect, version, gain and play flag give the same report:
    // values held and not read again mean just that.
    const bool bBuilt = ucPlay == kPlay
                            ? !values.bValuesRead
                            : slot.IsBuiltFrom(dwHandle, dwGain, ucPlay) && slot.dwVersion == values.dwVersion;
    if (!bBuilt) {
        slot.bBuilt = true;
        slot.dwHandle = dwHandle;
        slot.dwVersion = values.dwVersion;
        slot.dwGain = dwGain;
        slot.ucPlay = ucPlay;
        const double dGain = dwGain / 10000.0;
        if (ucPlay == kPlay)
            PrivateBuildHWCommand(&slot.Command, dwType, ucPlay, dwLayer, values.lSum, values.lDifference,
                                  GainApply(values.lPosCoefficient, dGain), GainApply(values.lNegCoefficient, dGain),
                                  values.dwSaturation);
        else
            PrivateBuildHWCommand(&slot.Command, dwType, ucPlay, dwLayer, 0, 0, 0, 0, 0);
    }
    // Without shared layers no later effect of the pass takes this slot:
    // the report goes out now, in list order as at the end of the pass.
    if (!m_bLayersShared && !PrivateIsHWHidCommandRepeated(&slot.Command, slot.pLast))
        PrivateSend(&slot.Command, pbNewHidCommandSent);
    return values.dwStatus;
}

void KXThreadFFBCommand::PrivateChangeNote(uint64_t qwChangeTime)
{
    if (qwChangeTime < m_qwNextChange)
        m_qwNextChange = qwChangeTime;
}

void KXThreadFFBCommand::PrivateValuesMissingLog()
{
    DebugTrace(TRACE_ERROR, "KXThreadFFBCommand::PrivateCalculateAndSend on KX_ES_PLAYING failed! "
                            "CurrentForceValuesGet returns false!\n");
}

void KXThreadFFBCommand::PrivateBuildHWCommand(_KX_HID_COMMAND* pHidCommandFFB, uint32_t dwType, uint8_t ucPlay,
                                               uint32_t dwLayer, int32_t lSum, int32_t lDifference,
                                               int32_t lPosCoefficient, int32_t lNegCoefficient,
                                               uint32_t dwSaturation)
{
    if (dwType == KX_EFFECTID_SPRING) {
        if (!GetFFBHidReportSpring(pHidCommandFFB, ucPlay, dwLayer, lDifference, lSum, lPosCoefficient,
                                   lNegCoefficient, dwSaturation))
            DebugTrace(TRACE_ERROR, "KXThreadFFBCommand::PrivateCalculateAndSend on KX_ES_PLAYING failed! "
                                    "GetFFBHidReportSpring returns false!\n");
        return;
    }
    if (!GetFFBHidReportDamper(pHidCommandFFB, ucPlay, dwLayer, lPosCoefficient, lNegCoefficient, dwSaturation))
        DebugTrace(TRACE_ERROR, "KXThreadFFBCommand::PrivateCalculateAndSend on KX_ES_PLAYING failed! "
                                "GetFFBHidReportDamper returns false!\n");
}

void KXThreadFFBCommand::PrivateSendHWCommands(bool* pbNewHidCommandSent)
{
    for (uint32_t i = 0; i < m_PendingHW.Count; ++i) {
        KXPendingHWReports::Slot& slot = m_PendingHW.Slots[m_PendingHW.Order[i]];
        if (!PrivateIsHWHidCommandRepeated(&slot.Command, slot.pLast))
            PrivateSend(&slot.Command, pbNewHidCommandSent);
    }
}

bool KXThreadFFBCommand::PrivateBuildSWCommand(uint8_t ucPlay, int32_t lMagnitudeTotal, int32_t lDirectionTotal)
{
    // The report depends on the play flag and the sum alone.
    if (!m_bSWBuilt || m_ucSWPlay != ucPlay || m_lSWMagnitudeTotal != lMagnitudeTotal) {
        if (!GetFFBHidReportConstant(&m_SWCommand, ucPlay, 0, lMagnitudeTotal)) {
            DebugTrace(TRACE_ERROR,
                       "KXThreadFFBCommand::PrivateCalculateAndSend failed! GetFFBHidReportConstant returns false!\n");
            return false;
        }
        m_bSWBuilt = true;
        m_ucSWPlay = ucPlay;
        m_lSWMagnitudeTotal = lMagnitudeTotal;
    }
    DebugTrace(TRACE_FFB, "KXThreadFFBCommand::PrivateCalculateAndSend lMagnitudeTotal:%d lDirectionTotal:%d\n",
               lMagnitudeTotal, lDirectionTotal);
    return !PrivateIsSWHidCommandRepeated(&m_SWCommand, &m_LastSWHidCommand);
}

bool KXThreadFFBCommand::PrivateIsSWHidCommandRepeated(const _KX_HID_COMMAND* pCurrentHidCommand,
                                                       _KX_HID_COMMAND* pLastHidCommand)
{
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::PrivateIsSWHidCommandRepeated >>\n");
    if (pCurrentHidCommand == nullptr) {
        DebugTrace(TRACE_ERROR, "KXThreadFFBCommand::PrivateIsSWHidCommandRepeated failed! NULL == pCurrentHidCommand\n");
        return false;
    }
    // Bytes 1 to 4: the command word and the force.
    const bool bRepeated = RememberUnlessRepeated(pCurrentHidCommand, pLastHidCommand, 4);
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::PrivateIsSWHidCommandRepeated <<\n");
    return bRepeated;
}

bool KXThreadFFBCommand::PrivateIsHWHidCommandRepeated(const _KX_HID_COMMAND* pCurrentHidCommand,
                                                       _KX_HID_COMMAND* pLastHidCommand)
{
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::PrivateIsHWHidCommandRepeated >>\n");
    if (pCurrentHidCommand == nullptr) {
        DebugTrace(TRACE_ERROR, "KXThreadFFBCommand::PrivateIsHWHidCommandRepeated failed! NULL == pCurrentHidCommand\n");
        return false;
    }
    // Bytes 1 to 7: everything the wheel base receives.
    const bool bRepeated = RememberUnlessRepeated(pCurrentHidCommand, pLastHidCommand, 7);
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::PrivateIsHWHidCommandRepeated <<\n");
    return bRepeated;
}

void KXThreadFFBCommand::PrivateSend(_KX_HID_COMMAND* pHidCommand, bool* pbNewHidCommandSent)
{
    // Without a channel the effects still advance; their reports go nowhere.
    if (m_pICmdUsbHid == nullptr) {
        DebugTrace(TRACE_ERROR, "KXThreadFFBCommand::PrivateSend failed! NULL == m_pICmdUsbHid\n");
        return;
    }
    m_pICmdUsbHid->HidSendCommand(pHidCommand);
    if (pbNewHidCommandSent != nullptr)
        *pbNewHidCommandSent = true;
}

void KXThreadFFBCommand::PrivateDestroyEffects(const std::vector<KXFFBEffectBase*>& StopsQueued)
{
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::PrivateDestroyEffects >>\n");
    KXAutoLock lock(m_csReports); // the list copy is the pass's storage
    PrivateListRefresh();
    for (KXFFBEffectBase* pEffect : m_EffectListCopy) {
        if (pEffect == nullptr) {
            DebugTrace(TRACE_ERROR, "KXThreadFFBCommand::PrivateDestroyEffects failed! NULL == pEffect\n");
            continue;
        }
        // An effect destroyed after the pass has no stop report queued yet:
        // it waits for the next destroy request, which its destruction set.
        if (std::find(StopsQueued.begin(), StopsQueued.end(), pEffect) == StopsQueued.end())
            continue;
        m_pListEffects->EntryDeleteIfDestroying(pEffect);
    }
    DebugTrace(TRACE_FLOW, "KXThreadFFBCommand::PrivateDestroyEffects <<\n");
}

void KXThreadFFBCommand::PrivateRememberedReportsClear()
{
    KXAutoLock lock(m_csReports);
    std::memset(&m_LastSWHidCommand, 0, sizeof(m_LastSWHidCommand));
    std::memset(m_LastSpringHidCommand, 0, sizeof(m_LastSpringHidCommand));
    std::memset(m_LastDamperHidCommand, 0, sizeof(m_LastDamperHidCommand));
}
