/*
 * Runs a worker thread that writes queued HID records to the device in the order they were
 * submitted. Submitters push into a queue that signals the data event; the thread wakes, takes the
 * whole queue as a batch and writes it record by record. A stop signals a second event and lets
 * the thread finish the queue within a time limit. Two atomic flags tell the writing loop that a
 * stop has begun and that it must write no more.
 */
#include "transport/KXThreadOutputHandler.h"

#include "core/KXDebugTrace.h"

KXThreadOutputHandler::KXThreadOutputHandler()
{
    // The stop event is manual-reset and stays signalled until Run resets it. The data event is
    // auto-reset: several pushes may merge into one wake, which is enough because a wake drains
    // the queue until it is empty.
    m_hEventStop = KXOs::CreateEventW(nullptr, KXOs::TRUE, KXOs::FALSE, nullptr);
    m_hEventData = KXOs::CreateEventW(nullptr, KXOs::FALSE, KXOs::FALSE, nullptr);
}

KXThreadOutputHandler::~KXThreadOutputHandler()
{
    DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::~KXThreadOutputHandler >>\n");
    // The thread waits on both events, so it must have ended before their handles are closed.
    PrivateStop();
    if (m_hEventStop != nullptr) {
        KXOs::CloseHandle(m_hEventStop);
        m_hEventStop = nullptr;
    }
    if (m_hEventData != nullptr) {
        KXOs::CloseHandle(m_hEventData);
        m_hEventData = nullptr;
    }
    DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::~KXThreadOutputHandler <<\n");
}

bool KXThreadOutputHandler::Start(IKXCmdUsbHid* pICmdUsbHid)
{
    DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::Start >>\n");
    // Cleared before the thread starts: a drop flag left from an earlier stop would keep it from
    // writing.
    m_bStopRequested = false;
    m_bDropRemaining = false;
    {
        KXAutoLock lock(m_cs);
        m_pICmdUsbHid = pICmdUsbHid;
    }
    const bool bRet = KXThreadBase::Start();
    if (!bRet)
        DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::Start failed! false == bRet\n");
    DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::Start <<\n");
    return bRet;
}

void KXThreadOutputHandler::WaitStop()
{
    DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::WaitStop >>\n");
    PrivateStop();
    DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::WaitStop <<\n");
}

// The thread drains the queue before it ends; a write that blocks past the
// drain limit is cancelled, and the thread then drops what is left.
void KXThreadOutputHandler::PrivateStop()
{
    m_bStopRequested = true;
    if (!IsRunning())
        return;
    KXOs::SetEvent(m_hEventStop);
    if (!EndsWithin(kDrainLimitMs)) {
        DebugTrace(TRACE_ERROR, "KXThreadOutputHandler::WaitStop failed! queue not drained within %u ms\n",
                   static_cast<unsigned>(kDrainLimitMs));
        // Set before the cancel, so that the loop finds the flag when the blocked write returns
        // and starts no further one.
        m_bDropRemaining = true;
        CancelIoUntilEnded();
    }
    Wait();
}

bool KXThreadOutputHandler::HidCommandSubmit(const _KX_HID_COMMAND* pCommand)
{
    // The record is read without a check, so pCommand must not be null; HidSendCommand rejects
    // null before it calls.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(pCommand);
    if (g_DebugLevel & TRACE_HID)
        DebugTrace(TRACE_HID,
                   "< KXThreadOutputHandler::HidCommandSubmit Insert : 0x%.2x 0x%.2x 0x%.2x 0x%.2x 0x%.2x 0x%.2x "
                   "0x%.2x 0x%.2x\n",
                   b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    return m_VectorHidCommands.Push(*pCommand);
}

void KXThreadOutputHandler::Run()
{
    const KXOs::HANDLE Handles[2] = {m_hEventStop, m_hEventData};
    IKXCmdUsbHid* pICmdUsbHid = nullptr;
    {
        KXAutoLock lock(m_cs);
        pICmdUsbHid = m_pICmdUsbHid;
    }
    m_VectorHidCommands.EventSet(m_hEventData);
    for (;;) {
        const KXOs::DWORD dwWaitRet = KXOs::WaitForMultipleObjects(2, Handles, KXOs::FALSE, KXOs::INFINITE);
        // With both events signalled the wait reports the lower index, so a stop wins; its own
        // drain still writes what was queued. The reset keeps a later Start from ending at once.
        if (dwWaitRet == KXOs::WAIT_OBJECT_0) {
            KXOs::ResetEvent(m_hEventStop);
            PrivateDrain(pICmdUsbHid);
            break;
        }
        if (dwWaitRet != KXOs::WAIT_OBJECT_0 + 1) {
            DebugTrace(TRACE_ERROR, "KXThreadOutputHandler::Run failed! Unexpected dwWaitRet:%d\n",
                       static_cast<int>(dwWaitRet));
            continue;
        }
        PrivateDrain(pICmdUsbHid);
    }
    DebugTrace(TRACE_FLOW, "KXThreadOutputHandler::Run exited <<\n");
}

// Writes queued records in order until the queue is empty, taking all that
// wait at once. A failed write is dropped and the next record follows,
// except during a stop: then the device is gone, and nothing more is written.
void KXThreadOutputHandler::PrivateDrain(IKXCmdUsbHid* pICmdUsbHid)
{
    while (!m_bDropRemaining && m_VectorHidCommands.TakeAll(m_Batch) != 0)
        PrivateBatchWrite(pICmdUsbHid);
}

void KXThreadOutputHandler::PrivateBatchWrite(IKXCmdUsbHid* pICmdUsbHid)
{
    // A record gives back its share of the queue's capacity only after its write has returned.
    for (; !m_Batch.Empty(); m_Batch.PopFront(), m_VectorHidCommands.Release(1)) {
        if (m_bDropRemaining) {
            PrivateBatchDrop();
            return;
        }
        uint32_t cbWritten = 0;
        const bool bWritten = pICmdUsbHid != nullptr &&
                              pICmdUsbHid->Write(reinterpret_cast<uint8_t*>(m_Batch.Front()), KX_HID_COMMAND_SIZE,
                                                 &cbWritten, nullptr);
        if (!bWritten && m_bStopRequested) {
            m_bDropRemaining = true;
            // The failed record is still at the front and is not counted: 10 in the batch and 3
            // queued give 9 + 3 = 12.
            DebugTrace(TRACE_ERROR,
                       "KXThreadOutputHandler::Run failed! Write failed while stopping, %u records dropped\n",
                       static_cast<unsigned>(m_Batch.Count() - 1 + m_VectorHidCommands.Count()));
        }
    }
}

void KXThreadOutputHandler::PrivateBatchDrop()
{
    // Released before the clear, which would bring the count to 0 and leave these records charged
    // against the capacity.
    m_VectorHidCommands.Release(m_Batch.Count());
    m_Batch.Clear();
}
