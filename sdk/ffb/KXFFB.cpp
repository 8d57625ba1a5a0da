/*
 * Turns the caller's effect requests into entries of a shared effect list and signals the command
 * thread to act on them. A download is validated first, then either changes a stored effect or
 * creates one with a new handle, and the first new download starts the thread. Later calls find
 * the effect by handle, change its state under a lookup and then signal the thread, so success
 * means the state has changed, not that a report has gone out. Stopping everything waits for the
 * thread, so it must run without the list held.
 */
#include "ffb/KXFFB.h"

#include <deque>
#include <new>

#include "KXInterfaceTypes.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"
#include "ffb/KXCmdFFBEffectConstant.h"
#include "ffb/KXCmdFFBEffectPeriodic.h"
#include "ffb/KXCmdFFBEffectPosition.h"
#include "ffb/KXCmdFFBEffectRamp.h"
#include "ffb/KXEffectMath.h"
#include "ffb/KXFFBEffectBase.h"
#include "ffb/KXFFBListEffects.h"
#include "ffb/KXThreadFFBCommand.h"

namespace {

// The first effect gets this value, the second 0x4712, and so on.
constexpr uint32_t kFirstHandle = 0x4711;
// Layer 0 is left to the effects that are not hardware conditions, so the search for a condition's
// layer starts at 1.
constexpr uint32_t kFirstLayer = 1;
// The layer takes the upper four bits of the command word's low byte: 15 * 16 + 3 is 243 and still
// fits, while 16 would spill into the kind.
constexpr uint32_t kLastLayer = 15;
// Gains are divided by 10000 where they are applied, so this is a factor of 1.0.
constexpr uint32_t kGainMax = 10000;
// A thousand seconds, so in practice the wait ends when the thread signals, not by running out.
constexpr uint32_t kStopAllWaitMs = 1000000;

} // namespace

// Allocation failures do not throw: the object is still built, and PrivateDownloadNew later
// answers KX_ERROR_NO_MEMORY because the thread object is null. The thread is created here but not
// started.
KXFFB::KXFFB(KXDeviceBaseCommon* pDevice) : m_pDevice(pDevice)
{
    m_pListEffects = new (std::nothrow) KXFFBListEffects();
    m_dwHandleCounter = 0;
    m_cs.Initialize();
    m_csThread.Initialize();
    // This reference is given back by InterfaceRelease in the destructor.
    if (m_pDevice != nullptr)
        m_pDevice->AddRef();
    // The thread object exists only if the list does, so a non-null thread pointer also proves the
    // list pointer.
    if (m_pListEffects != nullptr)
        m_pThreadFFBCommandSend = new (std::nothrow) KXThreadFFBCommand(m_pDevice, m_pListEffects);
    if (m_pThreadFFBCommandSend == nullptr)
        DebugTrace(TRACE_ERROR, "KVCmdFFB::KVCmdFFB failed! NULL == m_pThreadFFBCommandSend\n");
    DebugTrace(TRACE_FFB, "KXFFB::KXFFB Constructor\n");
}

KXFFB::~KXFFB()
{
    // The thread object was given the list and the device, so it goes before the list is deleted
    // and the device released.
    delete m_pThreadFFBCommandSend;
    m_pThreadFFBCommandSend = nullptr;
    delete m_pListEffects;
    m_pListEffects = nullptr;
    m_csThread.Delete();
    m_cs.Delete();
    if (m_pDevice != nullptr)
        m_pDevice->InterfaceRelease(KX_INTERFACETYPE_FORCE_FEEDBACK);
    DebugTrace(TRACE_FFB, "KXFFB::KXFFB exited.\n");
}

// The handle pointer is an input with KX_DL_UPDATE_ONLY and an output otherwise. A failed new
// download leaves the caller's value untouched.
int32_t KXFFB::DownloadEffect(uint32_t dwEffectId, uint32_t* pdwEffectHandle, const KX_FFB_EFFECT* pFFBEffect,
                              uint32_t dwFlags)
{
    DebugTrace(TRACE_FLOW, "KXFFB::DownloadEffect >>\n");
    if (pdwEffectHandle == nullptr) {
        DebugTrace(TRACE_ERROR, "KXFFB::DownloadEffect failed! NULL == pdwEffectHandle\n");
        return KX_ERROR_INVALID_PARAMETER;
    }
    if (!PrivateValidateEffectParams(dwEffectId, pFFBEffect)) {
        DebugTrace(TRACE_ERROR, "KXFFB::DownloadEffect PrivateValidateEffectParams failed!\n");
        return KX_ERROR_INVALID_PARAMETER;
    }
    // This check comes before the handle is read or written, so a validating call changes nothing,
    // even when combined with update or start flags.
    if (dwFlags & KX_DL_VALIDATE) {
        DebugTrace(TRACE_INFO, "KXFFB::DownloadEffect KX_DL_VALIDATE.\n");
        return KX_SUCCESS;
    }
    const int32_t status = (dwFlags & KX_DL_UPDATE_ONLY)
                               ? PrivateDownloadUpdate(dwEffectId, *pdwEffectHandle, pFFBEffect, dwFlags)
                               : PrivateDownloadNew(dwEffectId, pdwEffectHandle, pFFBEffect, dwFlags);
    if (status != KX_SUCCESS)
        return status;
    // A flag value of 0 leaves other effects playing, and the count of 1 plays a single iteration.
    // With an update this restarts the effect from its beginning.
    if (dwFlags & KX_DL_START)
        StartEffect(*pdwEffectHandle, 0, 1);
    DebugTrace(TRACE_FFB, "KXFFB::DownloadEffect dwEffectHandle:%d dwStatus:%d\n", *pdwEffectHandle,
               PrivateEffectStatusGet(*pdwEffectHandle));
    DebugTrace(TRACE_FLOW, "KXFFB::DownloadEffect <<\n");
    return KX_SUCCESS;
}

// The effect keeps the class it was created with; dwEffectId is only traced here. What must match
// is the record size, so any periodic record fits any stored periodic effect.
int32_t KXFFB::PrivateDownloadUpdate(uint32_t dwEffectId, uint32_t dwEffectHandle, const KX_FFB_EFFECT* pFFBEffect,
                                     uint32_t dwFlags)
{
    DebugTrace(TRACE_INFO, "KXFFB::DownloadEffect KX_DL_UPDATE_ONLY EffectId:%d Direction:%d Type:%d Duration:%d\n",
               dwEffectId, pFFBEffect->lDirection[0], pFFBEffect->dwDirectionType, pFFBEffect->dwDuration);
    KXFFBEffectLookup lookup(m_pListEffects, dwEffectHandle);
    KXFFBEffectBase* pEffect = lookup.Get();
    if (pEffect == nullptr) {
        DebugTrace(TRACE_ERROR, "KXFFB::DownloadEffect failed! pEffect not found\n");
        return KX_ERROR_INVALID_HANDLE;
    }
    // The stored effect takes a record of its own kind: one of another size
    // would be read past its end or only in part.
    if (pFFBEffect->TypeSpecificParamsSize != pEffect->RecordSizeGet()) {
        DebugTrace(TRACE_ERROR, "KXFFB::DownloadEffect failed! pFFBEffect->TypeSpecificParamsSize does not fit the "
                                "stored effect\n");
        return KX_ERROR_INVALID_PARAMETER;
    }
    // Only the groups named in dwFlags are copied, except the start delay, which is taken every
    // time. The call also raises the effect's version, by which PassAdvance notices that a
    // condition's values must be read again.
    pEffect->InitOrUpdate(pFFBEffect, dwFlags);
    if (m_pThreadFFBCommandSend != nullptr)
        m_pThreadFFBCommandSend->WakeRequest(); // a playing effect's new values go out now
    return KX_SUCCESS;
}

// Takes a handle, picks a layer, creates and inserts the effect, and only then makes sure the
// thread runs. The caller's handle is written last, once nothing can fail any more.
int32_t KXFFB::PrivateDownloadNew(uint32_t dwEffectId, uint32_t* pdwEffectHandle, const KX_FFB_EFFECT* pFFBEffect,
                                  uint32_t dwFlags)
{
    if (m_pThreadFFBCommandSend == nullptr) {
        DebugTrace(TRACE_ERROR, "KXFFB::DownloadEffect failed! NULL == m_pThreadFFBCommandSend\n");
        return KX_ERROR_NO_MEMORY;
    }
    // The handle is used up even if the allocation below fails, so handle values can have gaps.
    uint32_t dwHandle = 0;
    if (!PrivateGenerateRTHandle(&dwHandle)) {
        DebugTrace(TRACE_ERROR, "KXFFB::DownloadEffect failed! no effect handle left\n");
        return KX_ERROR_NO_MEMORY;
    }
    {
        // The layer is chosen and the effect inserted in one step with
        // respect to other downloads; holding the list also keeps the
        // command thread from deleting the effects the layer search reads.
        KXAutoLock listLock(m_pListEffects->LockGet());
        // Only conditions occupy a layer of their own; constant, ramp and periodic effects all
        // carry layer 0.
        const uint32_t dwLayer = KXUtil::Effect::IsHardwareEffect(dwEffectId) ? PrivateGetAvailableLayer() : 0;
        DebugTrace(TRACE_FFB,
                   "KXFFB::DownloadEffect PrivateEffectAllocateCreate Effect Id:%d Layer:%d Handle:%d dwDuration:%d "
                   "dwStartDelay:%d\n",
                   dwEffectId, dwLayer, dwHandle, pFFBEffect->dwDuration, pFFBEffect->dwStartDelay);
        KXFFBEffectBase* pEffect = PrivateEffectAllocateCreate(dwEffectId, dwHandle, dwLayer);
        if (pEffect == nullptr) {
            DebugTrace(TRACE_ERROR, "KXFFB::DownloadEffect PrivateEffectAllocateCreate failed!\n");
            return KX_ERROR_NO_MEMORY;
        }
        // From here the list holds the effect, and it is removed through DestroyMark and a later
        // deletion, not by this method. It is filled while the list is still locked.
        m_pListEffects->EntryInsert(pEffect);
        pEffect->InitOrUpdate(pFFBEffect, dwFlags);
    }
    // Called after the list lock is released, so m_csThread is never taken here while the list is
    // held.
    PrivateCommandThreadStart();
    *pdwEffectHandle = dwHandle;
    return KX_SUCCESS;
}

// Marks the effect instead of deleting it. Until the deletion happens it stays in the list and
// keeps its handle and layer.
int32_t KXFFB::DestroyEffect(uint32_t dwEffectHandle)
{
    DebugTrace(TRACE_FLOW, "KXFFB::DestroyEffect >>\n");
    {
        // The block ends the lookup before the thread is asked to delete, and pEffect must not be
        // used after it.
        KXFFBEffectLookup lookup(m_pListEffects, dwEffectHandle);
        KXFFBEffectBase* pEffect = lookup.Get();
        if (pEffect == nullptr) {
            DebugTrace(TRACE_ERROR, "KXFFB::DestroyEffect failed! Invalid Handle :0x%x\n", dwEffectHandle);
            return KX_ERROR_INVALID_HANDLE;
        }
        const uint32_t dwStatus = pEffect->StatusGet();
        DebugTrace(TRACE_FFB, "KXFFB::DestroyEffect dwEffectHandle:%d dwStatus:%d\n", dwEffectHandle, dwStatus);
        if (dwStatus == KX_ES_PLAYING || dwStatus == KX_ES_DELAYED)
            pEffect->Stop();
        // The mark comes last and sticks: a later Stop leaves the destroying state alone.
        pEffect->DestroyMark();
    }
    if (m_pThreadFFBCommandSend != nullptr)
        m_pThreadFFBCommandSend->DestroyRequest();
    DebugTrace(TRACE_FLOW, "KXFFB::DestroyEffect <<\n");
    return KX_SUCCESS;
}

// dwCount is the number of iterations and must not be 0. An unknown handle is refused before a
// solo start stops anything.
int32_t KXFFB::StartEffect(uint32_t dwEffectHandle, uint32_t dwFlags, uint32_t dwCount)
{
    DebugTrace(TRACE_FLOW, "KXFFB::StartEffect >>\n");
    if (dwCount == 0) {
        DebugTrace(TRACE_ERROR, "KXFFB::StartEffect failed! KX_ERROR_INVALID_PARAMETER dwCount:%d\n", dwCount);
        return KX_ERROR_INVALID_PARAMETER;
    }
    auto invalidHandle = [dwEffectHandle]() {
        DebugTrace(TRACE_ERROR, "KXFFB::StartEffect failed! Invalid Handle :0x%x\n", dwEffectHandle);
        return KX_ERROR_INVALID_HANDLE;
    };
    if (dwFlags & KX_START_SOLO) {
        // The wait for the thread must not hold the list, which the thread needs.
        if (KXFFBEffectLookup(m_pListEffects, dwEffectHandle).Get() == nullptr)
            return invalidHandle();
        // This stops the requested effect too if it was playing; Start below begins it afresh.
        PrivateStopAllEffects();
    }
    uint32_t dwStatus = 0;
    {
        // Looked up again because the list was not held during the solo stop, so another caller
        // may have destroyed the effect meanwhile.
        KXFFBEffectLookup lookup(m_pListEffects, dwEffectHandle);
        KXFFBEffectBase* pEffect = lookup.Get();
        if (pEffect == nullptr)
            return invalidHandle();
        // The count is not 0 here, so Start fails only on a negative clock value. Otherwise the
        // effect becomes delayed or playing, depending on its start delay.
        if (!pEffect->Start(dwCount)) {
            DebugTrace(TRACE_ERROR, "KXFFB::StartEffect failed! KXFFBEffectBase::Start\n");
            return KX_ERROR_FAILED;
        }
        dwStatus = pEffect->StatusGet();
    }
    if (m_pThreadFFBCommandSend != nullptr)
        m_pThreadFFBCommandSend->SendRequest();
    DebugTrace(TRACE_FFB, "KXFFB::StartEffect dwEffectHandle:%d dwStatus:%d\n", dwEffectHandle, dwStatus);
    DebugTrace(TRACE_FLOW, "KXFFB::StartEffect <<\n");
    return KX_SUCCESS;
}

// Stopping an effect that is already stopped also succeeds, and one marked for destruction keeps
// that mark.
int32_t KXFFB::StopEffect(uint32_t dwEffectHandle)
{
    DebugTrace(TRACE_FLOW, "KXFFB::StopEffect >>\n");
    uint32_t dwStatus = 0;
    {
        KXFFBEffectLookup lookup(m_pListEffects, dwEffectHandle);
        KXFFBEffectBase* pEffect = lookup.Get();
        if (pEffect == nullptr) {
            DebugTrace(TRACE_ERROR, "KXFFB::StopEffect failed! Invalid Handle :0x%x\n", dwEffectHandle);
            return KX_ERROR_INVALID_HANDLE;
        }
        pEffect->Stop();
        dwStatus = pEffect->StatusGet();
    }
    // A running thread sends the stop in its next pass, without waiting for
    // the end of its pause.
    if (m_pThreadFFBCommandSend != nullptr)
        m_pThreadFFBCommandSend->WakeRequest();
    DebugTrace(TRACE_FFB, "KXFFB::StopEffect dwEffectHandle:%d dwStatus:%d\n", dwEffectHandle, dwStatus);
    DebugTrace(TRACE_FLOW, "KXFFB::StopEffect <<\n");
    return KX_SUCCESS;
}

// Out-of-range gains are limited, not refused: 0 becomes 1 and 25000 becomes 10000.
int32_t KXFFB::SetForceFeedbackGain(uint32_t dwGain)
{
    if (dwGain == 0)
        dwGain = 1;
    if (dwGain > kGainMax)
        dwGain = kGainMax;
    if (m_pDevice != nullptr)
        m_pDevice->ForceFeedbackGainSet(dwGain);
    // The device already holds the new gain when the thread is told of the change.
    if (m_pThreadFFBCommandSend != nullptr)
        m_pThreadFFBCommandSend->GainChangedNotify();
    return KX_SUCCESS;
}

// Both commands block until the stop wait in PrivateStopAllEffects ends. An unknown command
// returns before anything is changed.
int32_t KXFFB::SendForceFeedbackCommand(uint32_t dwCommand)
{
    DebugTrace(TRACE_FLOW, "KXFFB::SendForceFeedbackCommand >>\n");
    if (dwCommand == KX_FFB_COMMAND_RESET)
        PrivateReset();
    else if (dwCommand == KX_FFB_COMMAND_STOPALL)
        PrivateStopAllEffects();
    else
        return KX_ERROR_INVALID_COMMAND;
    DebugTrace(TRACE_FFB, "KXFFB::SendForceFeedbackCommand dwCommand:%d\n", dwCommand);
    DebugTrace(TRACE_FLOW, "KXFFB::SendForceFeedbackCommand <<\n");
    return KX_SUCCESS;
}

int32_t KXFFB::GetForceFeedbackState(uint32_t* pdwState)
{
    if (pdwState == nullptr) {
        DebugTrace(TRACE_ERROR, "KXFFB::GetForceFeedbackState failed! NULL == pdwState\n");
        return KX_ERROR_INVALID_PARAMETER;
    }
    // Stays 0 when the list has effects and not all of them are stopped. A list that could not be
    // allocated counts as empty.
    uint32_t dwCurrState = 0;
    if (m_pListEffects == nullptr || m_pListEffects->CountGet() == 0)
        dwCurrState = KX_FFB_STATE_EMPTY;
    else if (m_pListEffects->AreAllEffectsStopped())
        dwCurrState = KX_FFB_STATE_STOPPED;
    *pdwState = dwCurrState;
    DebugTrace(TRACE_FFB, "KXFFB::GetForceFeedbackState dwCurrState:%d\n", dwCurrState);
    return KX_SUCCESS;
}

// Reports the stored state and does not compare it with the clock; a finished effect reads as
// stopped once StatusAdvanceLocked has moved it on.
int32_t KXFFB::GetEffectStatus(uint32_t dwEffectHandle, uint32_t* pdwStatus)
{
    if (pdwStatus == nullptr) {
        DebugTrace(TRACE_ERROR, "KXFFB::GetEffectStatus failed! NULL == pdwStatus\n");
        return KX_ERROR_INVALID_PARAMETER;
    }
    KXFFBEffectLookup lookup(m_pListEffects, dwEffectHandle);
    KXFFBEffectBase* pEffect = lookup.Get();
    if (pEffect == nullptr) {
        DebugTrace(TRACE_ERROR, "KXFFB::GetEffectStatus failed! Invalid Handle :0x%x\n", dwEffectHandle);
        return KX_ERROR_INVALID_HANDLE;
    }
    *pdwStatus = pEffect->StatusGet();
    DebugTrace(TRACE_FFB, "KXFFB::GetEffectStatus Handle :%d Status:%d\n", dwEffectHandle, *pdwStatus);
    return KX_SUCCESS;
}

// The object must have been created with new, and the caller must not touch it after this call.
void KXFFB::Destroy()
{
    DebugTrace(TRACE_FLOW, "KXFFB::Destroy\n");
    delete this;
}

// Returns false, leaving *pdwHandle unwritten, when no value is left. The lock makes reading and
// raising the counter one step, so two downloads at once cannot get the same handle.
bool KXFFB::PrivateGenerateRTHandle(uint32_t* pdwHandle)
{
    DebugTrace(TRACE_FLOW, "KXFFB::PrivateGenerateRTHandle >>\n");
    bool bResult = false;
    {
        KXAutoLock lock(m_cs);
        // Handles are never reused: once all 2^32 values are given out, no
        // new effect can be created.
        if (!m_bHandlesExhausted) {
            *pdwHandle = m_dwHandleCounter + kFirstHandle;
            ++m_dwHandleCounter;
            // The counter comes back to 0 only by wrapping, just after the last handle, 0x4710,
            // was given out.
            m_bHandlesExhausted = m_dwHandleCounter == 0;
            bResult = true;
        }
    }
    DebugTrace(TRACE_FLOW, "KXFFB::PrivateGenerateRTHandle <<\n");
    return bResult;
}

// Returns the lowest layer from 1 to 15 that no listed effect uses: with 0, 1 and 3 in use it
// returns 2. If all fifteen are in use the result stays at layer 1.
uint32_t KXFFB::PrivateGetAvailableLayer()
{
    DebugTrace(TRACE_FLOW, "KXFFB::PrivateGetAvailableLayer >>\n");
    // The copy holds pointers, not effects, so the caller must keep the list locked until the
    // search is over.
    const std::deque<KXFFBEffectBase*> EffectListCopy = m_pListEffects->ListCopyGet();
    uint32_t dwLayer = kFirstLayer;
    for (uint32_t dwCandidate = kFirstLayer; dwCandidate <= kLastLayer; ++dwCandidate) {
        bool bTaken = false;
        for (KXFFBEffectBase* pEffect : EffectListCopy)
            bTaken = bTaken || (pEffect != nullptr && pEffect->LayerGet() == dwCandidate);
        if (!bTaken) {
            dwLayer = dwCandidate;
            break;
        }
    }
    DebugTrace(TRACE_FLOW, "KXFFB::PrivateGetAvailableLayer <<\n");
    return dwLayer;
}

// Checks the type-specific record's presence and exact size, because the effect classes later read
// it as a fixed structure. A null envelope is allowed; InitOrUpdate then keeps the stored one.
bool KXFFB::PrivateValidateEffectParams(uint32_t dwEffectId, const KX_FFB_EFFECT* pFFBEffect)
{
    if (pFFBEffect == nullptr) {
        DebugTrace(TRACE_ERROR, "KXFFB::PrivateValidateEffectParams failed! NULL == pFFBEffect\n");
        return false;
    }
    if (pFFBEffect->pTypeSpecificParams == nullptr || pFFBEffect->TypeSpecificParamsSize == 0) {
        DebugTrace(TRACE_ERROR, "KXFFB::PrivateValidateEffectParams failed! NULL == pFFBEffect->pTypeSpecificParams "
                                "|| pFFBEffect->TypeSpecificParamsSize == 0\n");
        return false;
    }
    const uint32_t dwSize = pFFBEffect->TypeSpecificParamsSize;
    if (dwEffectId == KX_EFFECTID_CONSTANTFORCE && dwSize != sizeof(KX_FFB_CONSTANTFORCE)) {
        DebugTrace(TRACE_ERROR, "KXFFB::PrivateValidateEffectParams failed! pFFBEffect->TypeSpecificParamsSize != "
                                "sizeof(KX_FFB_CONSTANTFORCE)\n");
        return false;
    }
    if (dwEffectId == KX_EFFECTID_RAMPFORCE && dwSize != sizeof(KX_FFB_RAMPFORCE)) {
        DebugTrace(TRACE_ERROR, "KXFFB::PrivateValidateEffectParams failed! pFFBEffect->TypeSpecificParamsSize != "
                                "sizeof(KX_FFB_RAMPFORCE)\n");
        return false;
    }
    // The range relies on the ids of the five periodic shapes being consecutive, from square to
    // sawtooth down.
    const bool bPeriodic = dwEffectId >= KX_EFFECTID_SQUARE && dwEffectId <= KX_EFFECTID_SAWTOOTHDOWN;
    if (bPeriodic && dwSize != sizeof(KX_FFB_PERIODIC)) {
        DebugTrace(TRACE_ERROR, "KXFFB::PrivateValidateEffectParams failed! pFFBEffect->TypeSpecificParamsSize != "
                                "sizeof(KX_FFB_PERIODIC)\n");
        return false;
    }
    // Spring, damper, inertia and friction share one record type, so one size check covers them.
    if (KXUtil::Effect::IsHardwareEffect(dwEffectId) && dwSize != sizeof(KX_FFB_CONDITIONAL)) {
        DebugTrace(TRACE_ERROR, "KXFFB::PrivateValidateEffectParams failed! pFFBEffect->TypeSpecificParamsSize != "
                                "sizeof(KX_FFB_CONDITIONAL)\n");
        return false;
    }
    return true;
}

// Returns null for an unknown id or when memory runs out. The new effect belongs to the caller
// until it is inserted into the list.
KXFFBEffectBase* KXFFB::PrivateEffectAllocateCreate(uint32_t dwEffectId, uint32_t dwHandle, uint32_t dwLayer)
{
    KXFFBEffectBase* pEffect = nullptr;
    switch (dwEffectId) {
    case KX_EFFECTID_CONSTANTFORCE:
        pEffect = new (std::nothrow) KXCmdFFBEffectConstant(dwHandle, dwLayer);
        break;
    case KX_EFFECTID_RAMPFORCE:
        pEffect = new (std::nothrow) KXCmdFFBEffectRamp(dwHandle, dwLayer);
        break;
    case KX_EFFECTID_SQUARE:
        pEffect = new (std::nothrow) KXCmdFFBEffectPeriodicSquare(dwHandle, dwLayer);
        break;
    case KX_EFFECTID_SINE:
        pEffect = new (std::nothrow) KXCmdFFBEffectPeriodicSine(dwHandle, dwLayer);
        break;
    case KX_EFFECTID_TRIANGLE:
        pEffect = new (std::nothrow) KXCmdFFBEffectPeriodicTriangle(dwHandle, dwLayer);
        break;
    case KX_EFFECTID_SAWTOOTHUP:
        pEffect = new (std::nothrow) KXCmdFFBEffectPeriodicSawtoothUp(dwHandle, dwLayer);
        break;
    case KX_EFFECTID_SAWTOOTHDOWN:
        pEffect = new (std::nothrow) KXCmdFFBEffectPeriodicSawtoothDown(dwHandle, dwLayer);
        break;
    case KX_EFFECTID_SPRING:
        pEffect = new (std::nothrow) KXCmdFFBEffectPositionSpring(dwHandle, dwLayer);
        break;
    // These three share one class and are created identically, so the object does not learn which
    // of the ids was asked for.
    case KX_EFFECTID_DAMPER:
    case KX_EFFECTID_INERTIA:
    case KX_EFFECTID_FRICTION:
        pEffect = new (std::nothrow) KXCmdFFBEffectPositionDamper(dwHandle, dwLayer);
        break;
    default:
        DebugTrace(TRACE_ERROR, "KXFFB::PrivateEffectAllocateCreate failed! Invalid Effect Id\n");
        return nullptr;
    }
    if (pEffect == nullptr)
        DebugTrace(TRACE_ERROR, "KXFFB::PrivateEffectAllocateCreate failed! no Memory\n");
    return pEffect;
}

// The lock joins the check and the start, so two first downloads at once start the thread only
// once. The thread pointer must not be null, which PrivateDownloadNew has checked.
void KXFFB::PrivateCommandThreadStart()
{
    KXAutoLock lock(m_csThread);
    if (!m_pThreadFFBCommandSend->IsRunning())
        m_pThreadFFBCommandSend->Start();
}

// Marks the effects stopped first and then waits for the thread to finish sending. The caller must
// not hold the list or a lookup.
void KXFFB::PrivateStopAllEffects()
{
    DebugTrace(TRACE_FLOW, "KXFFB::PrivateStopAllEffects >>\n");
    if (m_pListEffects != nullptr)
        m_pListEffects->StopAll();
    // A wait that fails is only logged, so callers go on as if the stop had gone out.
    if (m_pThreadFFBCommandSend != nullptr && !m_pThreadFFBCommandSend->WaitStopSendingEvent(kStopAllWaitMs))
        DebugTrace(TRACE_ERROR, "KXFFB::PrivateStopAllEffects m_pThreadFFBCommandSend->WaitStopSendingEvent failed!\n");
    DebugTrace(TRACE_FLOW, "KXFFB::PrivateStopAllEffects <<\n");
}

// Stops the effects, then resets and ends the thread. The next new download starts it again
// through PrivateCommandThreadStart.
void KXFFB::PrivateReset()
{
    DebugTrace(TRACE_FLOW, "KXFFB::PrivateReset >>\n");
    // Done before m_csThread is taken, so a long wait here does not hold up a download that needs
    // to start the thread.
    PrivateStopAllEffects();
    if (m_pThreadFFBCommandSend != nullptr) {
        // Held to the end of the block, so no download can restart the thread between its stop and
        // the deletion of destroyed effects.
        KXAutoLock lock(m_csThread);
        m_pThreadFFBCommandSend->CommandResetSet(true);
        m_pThreadFFBCommandSend->TryResetEffects();
        m_pThreadFFBCommandSend->Stop();
        // The thread has ended, perhaps before it took a destroy request:
        // every layer has just been stopped, so destroyed effects go now
        // instead of holding their handles and layers until a new download.
        m_pListEffects->DeleteDestroying();
    }
    DebugTrace(TRACE_FLOW, "KXFFB::PrivateReset <<\n");
}

// Serves the trace in DownloadEffect. A handle that is no longer found gives KX_ES_DOWNLOADED
// instead of an error.
uint32_t KXFFB::PrivateEffectStatusGet(uint32_t dwEffectHandle)
{
    KXFFBEffectLookup lookup(m_pListEffects, dwEffectHandle);
    return lookup.Get() != nullptr ? lookup.Get()->StatusGet() : KX_ES_DOWNLOADED;
}
