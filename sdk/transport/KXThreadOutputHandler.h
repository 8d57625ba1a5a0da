// The device's output thread: writes queued records in submission order.
#pragma once

#include <atomic>

#include "IKXCmdUsbHid.h"
#include "KXHidCommand.h"
#include "core/KXThreadBase.h"
#include "platform/KXPlatform.h"
#include "transport/KXVectorHidCommands.h"

class KXThreadOutputHandler : public KXThreadBase {
public:
    // How long a stop lets the thread write what is still queued. A device
    // that takes longer is wedged: the write it is blocked in is cancelled
    // and the rest of the queue is dropped.
    static constexpr KXOs::DWORD kDrainLimitMs = 1000;

    KXThreadOutputHandler();
    ~KXThreadOutputHandler() override;

    void Run() override;

    bool Start(IKXCmdUsbHid* pICmdUsbHid);
    // Ends the thread once everything queued so far is written, within the
    // drain limit.
    void WaitStop();
    // Whether a stop has begun: from then on a failed write ends the drain.
    bool IsStopRequested() const { return m_bStopRequested; }
    // Copies the record into the queue; callable from any thread. False when
    // the queue is full (the device does not take reports any more).
    bool HidCommandSubmit(const _KX_HID_COMMAND* pCommand);

private:
    void PrivateStop();
    void PrivateDrain(IKXCmdUsbHid* pICmdUsbHid);
    void PrivateBatchWrite(IKXCmdUsbHid* pICmdUsbHid);
    void PrivateBatchDrop();

    KXOs::HANDLE m_hEventStop = nullptr;
    KXOs::HANDLE m_hEventData = nullptr;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
    // Set by the stopping thread, read by the output thread while it drains.
    std::atomic<bool> m_bStopRequested{false};
    // Once set, the output thread writes nothing more: a write failed during
    // the stop, or the drain limit passed.
    std::atomic<bool> m_bDropRemaining{false};
    KXVectorHidCommands m_VectorHidCommands;
    // The records the output thread took from the queue and writes now;
    // only the output thread touches it, and it is empty between drains.
    KXHidCommandRing m_Batch;
};
