// The worker thread that makes the effects move: while any effect is delayed
// or playing it runs passes back to back, each advancing every effect and
// queuing the spring, damper and constant-force reports that differ from the
// last ones queued; then it sends the stop reports, goes idle and tells
// waiting callers so. It also deletes destroyed effects, follows the overall
// gain and, after a reset request, stops every layer.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "KXHidCommand.h"
#include "core/KXCriticalSection.h"
#include "core/KXThreadBase.h"
#include "ffb/KXEffectHidReports.h"
#include "platform/KXPlatform.h"

class IKXCmdUsbHid;
class KXDeviceBaseCommon;
class KXFFBEffectBase;
class KXFFBListEffects;

class KXThreadFFBCommand : public KXThreadBase {
public:
    KXThreadFFBCommand(KXDeviceBaseCommon* pDevice, KXFFBListEffects* pListEffects);
    ~KXThreadFFBCommand() override;

    void Run() override;

    bool Start();
    // Ends the thread and waits for it.
    void Stop();
    // Effects were started: compute and send.
    void SendRequest();
    // Effects were marked for destruction.
    void DestroyRequest();
    // The device's gain has changed.
    void GainChangedNotify();
    void CommandResetSet(bool bIsCommandReset);
    // Forgets the remembered reports and waits until no effect is delayed or
    // playing; true at once when the list is empty or the thread is not
    // running (nothing is being sent then).
    bool WaitStopSendingEvent(uint32_t dwMilliseconds);
    // After a reset request: the stop reports of every kind and layer.
    void TryResetEffects();

    // Passes run so far (for diagnostics and tests).
    uint64_t PassCountGet() const { return m_qwPassCount.load(); }

private:
    friend struct KXFFBTestAccess;

    // Spring and damper reports of one pass, one per kind and layer.
    struct KXPendingHWReports;

    bool PrivateIsCommandReset();
    // The gain a starting thread computes with: the one the device stores,
    // full scale when none was set.
    uint32_t PrivateStartGainGet();
    // pDestroying, when given, receives the effects the pass saw destroyed:
    // their stop reports (or the sum without them) are queued.
    void PrivateCalculateAndSend(uint32_t dwGain, bool* pbIsAllEffectStopped, bool* pbNewHidCommandSent,
                                 std::vector<KXFFBEffectBase*>* pDestroying = nullptr);
    void PrivateBuildHWCommand(KXPendingHWReports& pending, uint32_t dwType, uint8_t ucPlay, uint32_t dwLayer,
                               int32_t lSum, int32_t lDifference, int32_t lPosCoefficient, int32_t lNegCoefficient,
                               uint32_t dwSaturation);
    void PrivateSendHWCommands(KXPendingHWReports& pending, bool* pbNewHidCommandSent);
    bool PrivateBuildSWCommand(_KX_HID_COMMAND* pHidCommandFFB, uint8_t ucPlay, int32_t lMagnitudeTotal,
                               int32_t lDirectionTotal);
    bool PrivateIsSWHidCommandRepeated(const _KX_HID_COMMAND* pCurrentHidCommand, _KX_HID_COMMAND* pLastHidCommand);
    bool PrivateIsHWHidCommandRepeated(const _KX_HID_COMMAND* pCurrentHidCommand, _KX_HID_COMMAND* pLastHidCommand);
    void PrivateSend(_KX_HID_COMMAND* pHidCommand, bool* pbNewHidCommandSent);
    // Deletes the destroyed effects among those the last pass saw destroyed.
    void PrivateDestroyEffects(const std::vector<KXFFBEffectBase*>& StopsQueued);
    void PrivateRememberedReportsClear();
    uint32_t PrivateSendRequestsGet();
    // Goes idle unless a start was requested since the pass began.
    void PrivateSendingStoppedSet(uint32_t dwSendRequestsAtPass);

    KXDeviceBaseCommon* m_pDevice = nullptr;
    KXFFBListEffects* m_pListEffects = nullptr;
    // The reports last queued: one constant-force report, and one spring and
    // one damper report per layer, so that each hardware effect's report is
    // suppressed while it repeats whatever the number of effects.
    _KX_HID_COMMAND m_LastSWHidCommand{};
    _KX_HID_COMMAND m_LastSpringHidCommand[KXUtil::Effect::kLayerCount]{};
    _KX_HID_COMMAND m_LastDamperHidCommand[KXUtil::Effect::kLayerCount]{};
    std::atomic<bool> m_bIsCommandReset{false};
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
    KXOs::HANDLE m_hEventExit = nullptr;
    KXOs::HANDLE m_hEventSend = nullptr;
    KXOs::HANDLE m_hEventSendingStopped = nullptr;
    KXOs::HANDLE m_hEventGainChanged = nullptr;
    KXOs::HANDLE m_hEventDestroy = nullptr;
    // Guards the remembered reports: a pass, WaitStopSendingEvent and
    // TryResetEffects never overlap. Taken before the list's lock.
    KXCriticalSection m_csReports;
    // Orders SendRequest against the thread going idle (m_dwSendRequests).
    KXCriticalSection m_csSend;
    uint32_t m_dwSendRequests = 0;
    std::atomic<uint64_t> m_qwPassCount{0};
    // The destroy pass's effects (command thread only).
    std::vector<KXFFBEffectBase*> m_DestroyingSeen;
};
