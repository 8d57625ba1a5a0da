// The worker thread that makes the effects move: while any effect is delayed
// or playing it runs passes, each advancing every effect and queuing the
// spring, damper and constant-force reports that differ from the last ones
// queued. A pass that queued something is followed at once by the next;
// after one that queued nothing the thread sleeps until a request comes or
// the earliest time an effect's output can change, so steady forces cost no
// wake-ups and the reports are those of a pass every millisecond. When no
// effect is delayed or playing any more it sends the stop reports, goes idle
// and tells waiting callers so. It also deletes destroyed effects, follows
// the overall gain and, after a reset request, stops every layer.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "KXFfbTypes.h"
#include "KXHidCommand.h"
#include "core/KXCriticalSection.h"
#include "core/KXThreadBase.h"
#include "ffb/KXEffectHidReports.h"
#include "ffb/KXFFBEffectBase.h"
#include "platform/KXPlatform.h"

class IKXCmdUsbHid;
class KXDeviceBaseCommon;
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
    // Something the next pass must see has changed (a stop, an update, a
    // command): a thread waiting between two passes runs the next one now.
    void WakeRequest();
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
    // True while the thread waits with nothing to do before qwTime (kit
    // clock, microseconds): every request so far is taken, and no effect
    // changes before then; pqwWakeTime, when given, receives the time the
    // wait ends by itself (kNeverChanges: only a request ends it). Tells
    // tests on the manual clock that the thread has caught up with it.
    bool IsWaitingPast(uint64_t qwTime, uint64_t* pqwWakeTime = nullptr);

private:
    friend struct KXFFBTestAccess;

    // Spring and damper reports of one pass, one per kind and layer. Each
    // slot keeps the report it last held and what it was built from, so
    // that a pass builds a report only when that changed.
    struct KXPendingHWReports {
        static constexpr uint32_t kSlotCount = 2 * KXUtil::Effect::kLayerCount;

        struct Slot {
            // Command holds the report of this effect (by handle, as
            // handles are never reused), version, device gain and play flag.
            bool IsBuiltFrom(uint32_t dwEffectHandle, uint32_t dwDeviceGain, uint8_t ucPlayFlag) const;

            _KX_HID_COMMAND Command{};         // bytes 8 to 63 stay 0
            _KX_HID_COMMAND* pLast = nullptr; // the report of this kind and layer last queued
            uint64_t qwPass = 0;               // the pass that last took the slot
            bool bPlay = false;
            bool bBuilt = false;
            uint8_t ucPlay = 0;
            uint32_t dwHandle = 0;
            uint32_t dwVersion = 0;
            uint32_t dwGain = 0;
        };

        static uint32_t SlotIndex(uint32_t dwType, uint32_t dwLayer)
        {
            return (dwType == KX_EFFECTID_SPRING ? 0 : KXUtil::Effect::kLayerCount) +
                   (dwLayer & (KXUtil::Effect::kLayerCount - 1));
        }
        // Takes the slot for a report of this pass; false when the report
        // is not to replace the one the pass put there. Two effects sharing
        // a layer leave one report per pass: a playing effect's over a
        // stop, else the later one's, so that shared layers cannot make
        // every pass send.
        bool Take(uint64_t qwPass, uint32_t dwSlot, bool bPlay);

        Slot Slots[kSlotCount];
        uint32_t Order[kSlotCount] = {}; // the slots taken, in the order the pass took them
        uint32_t Count = 0;
    };

    // An effect of the list as the passes see it: what never changes about
    // it, worked out when the list changes, not on every pass.
    struct KXPassEntry {
        KXFFBEffectBase* pEffect = nullptr;
        uint32_t dwType = 0;
        uint32_t dwHandle = 0;
        uint32_t dwLayer = 0;
        bool bHardware = false;
        uint32_t dwSlot = 0; // hardware effects: the slot of their kind and layer
    };

    // The software effects of a pass: their summed forces (32-bit wrapping
    // sums), whether one runs and whether the sum is to be sent.
    struct KXSoftwareSum {
        uint32_t lMagnitudeTotal = 0;
        uint32_t lDirectionTotal = 0;
        bool bOn = false;
        bool bSend = false;
    };

    bool PrivateIsCommandReset();
    // The gain a starting thread computes with: the one the device stores,
    // full scale when none was set.
    uint32_t PrivateStartGainGet();
    // pDestroying, when given, receives the effects the pass saw destroyed:
    // their stop reports (or the sum without them) are queued.
    void PrivateCalculateAndSend(uint32_t dwGain, bool* pbIsAllEffectStopped, bool* pbNewHidCommandSent,
                                 std::vector<KXFFBEffectBase*>* pDestroying = nullptr);
    // One effect's part of a pass; each returns the effect's new status.
    uint32_t PrivateSoftwareEffectPass(const KXPassEntry& entry, int64_t llNow, double dGain, KXSoftwareSum* pSum);
    // Puts the effect's report into its slot, built unless the slot holds
    // it already, and queues it unless it repeats (or, where layers are
    // shared, leaves it to PrivateSendHWCommands).
    uint32_t PrivateHardwareEffectPass(const KXPassEntry& entry, int64_t llNow, uint32_t dwGain,
                                       bool* pbNewHidCommandSent);
    // Refreshes the copy of the list and, when it changed, the entries.
    void PrivateListRefresh();
    void PrivateValuesMissingLog();
    // Keeps the earliest change time of the pass's effects.
    void PrivateChangeNote(uint64_t qwChangeTime);
    void PrivateBuildHWCommand(_KX_HID_COMMAND* pHidCommandFFB, uint32_t dwType, uint8_t ucPlay, uint32_t dwLayer,
                               int32_t lSum, int32_t lDifference, int32_t lPosCoefficient, int32_t lNegCoefficient,
                               uint32_t dwSaturation);
    void PrivateSendHWCommands(bool* pbNewHidCommandSent);
    // Builds the constant-force report into m_SWCommand (unless it holds
    // it already); true when it is to be queued.
    bool PrivateBuildSWCommand(uint8_t ucPlay, int32_t lMagnitudeTotal, int32_t lDirectionTotal);
    bool PrivateIsSWHidCommandRepeated(const _KX_HID_COMMAND* pCurrentHidCommand, _KX_HID_COMMAND* pLastHidCommand);
    bool PrivateIsHWHidCommandRepeated(const _KX_HID_COMMAND* pCurrentHidCommand, _KX_HID_COMMAND* pLastHidCommand);
    void PrivateSend(_KX_HID_COMMAND* pHidCommand, bool* pbNewHidCommandSent);
    // Deletes the destroyed effects among those the last pass saw destroyed.
    void PrivateDestroyEffects(const std::vector<KXFFBEffectBase*>& StopsQueued);
    void PrivateRememberedReportsClear();
    static constexpr uint32_t kWaitHandleCount = 4;
    // Waits for one of the events or the time, as IsWaitingPast tells.
    KXOs::DWORD PrivateWait(const KXOs::HANDLE (&Handles)[kWaitHandleCount], uint64_t qwMicroseconds,
                            uint64_t qwWakeTime);
    // After a pass while effects run: waits for a request or the time an
    // effect's output can change next.
    void PrivateWaitForChange();
    KXOs::DWORD PrivateWaitTimed(const KXOs::HANDLE (&Handles)[kWaitHandleCount], uint64_t qwMicroseconds);
    // The wait until the kit clock reaches the time; INFINITE_MICROSECONDS
    // for a time that never comes.
    static uint64_t PrivateMicrosecondsUntil(uint64_t qwTime);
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
    // Ends the wait between two passes (manual reset; reset before a pass).
    KXOs::HANDLE m_hEventWake = nullptr;
    // Guards the remembered reports and a pass's working storage: a pass,
    // WaitStopSendingEvent and TryResetEffects never overlap. Taken before
    // the list's lock.
    KXCriticalSection m_csReports;
    // Orders SendRequest against the thread going idle (m_dwSendRequests,
    // m_bSending: the send event is set and the sending-stopped one reset).
    KXCriticalSection m_csSend;
    uint32_t m_dwSendRequests = 0;
    bool m_bSending = false;
    // The thread's current wait, for IsWaitingPast.
    KXCriticalSection m_csWait;
    bool m_bWaiting = false;
    KXOs::HANDLE m_WaitHandles[kWaitHandleCount] = {};
    uint64_t m_qwWakeTime = 0;
    // The command thread's own wait between passes, accurate to about a
    // millisecond where the system timer steps coarser (command thread only;
    // null when it could not be made: the plain waits serve then).
    KXOs::HIGH_RESOLUTION_WAIT* m_pPassWait = nullptr;
    std::atomic<uint64_t> m_qwPassCount{0};
    // The destroy pass's effects (command thread only).
    std::vector<KXFFBEffectBase*> m_DestroyingSeen;

    // A pass's working storage, kept from pass to pass (under m_csReports):
    // the copy of the list, the hardware reports, and the constant-force
    // report last built with the play flag and sum it was built from.
    std::vector<KXFFBEffectBase*> m_EffectListCopy;
    uint64_t m_qwListCopied = 0;
    std::vector<KXPassEntry> m_PassEntries;
    // Two hardware effects of one kind share a layer: their reports wait
    // for the end of the pass, which keeps one per kind and layer.
    bool m_bLayersShared = false;
    uint64_t m_qwPassSerial = 0;
    // The earliest time an effect of the last pass can change by itself.
    uint64_t m_qwNextChange = KXFFBEffectBase::kNeverChanges;
    KXPendingHWReports m_PendingHW;
    _KX_HID_COMMAND m_SWCommand{};
    bool m_bSWBuilt = false;
    uint8_t m_ucSWPlay = 0;
    int32_t m_lSWMagnitudeTotal = 0;
};
