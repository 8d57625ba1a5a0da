/*
 * Hands records from submitting threads to one taker that empties the queue in a single step. A
 * record counts against the capacity from Push until Release, so a batch still being written holds
 * back new pushes. The lock guards the queue, while the event is signalled outside it.
 */
#include "transport/KXVectorHidCommands.h"

#include "core/KXDebugTrace.h"

KXVectorHidCommands::KXVectorHidCommands() : m_hEvent(KXOs::INVALID_HANDLE_VALUE)
{
    m_cs.Initialize();
}

KXVectorHidCommands::~KXVectorHidCommands()
{
    DebugTrace(TRACE_ERROR, "KXVectorHidCommands::~KXVectorHidCommands\n");
    m_cs.Delete();
}

bool KXVectorHidCommands::Push(const _KX_HID_COMMAND& command)
{
    bool bAccepted = false;
    bool bFirstRefusal = false;
    bool bNoMemory = false;
    {
        KXAutoLock lock(m_cs);
        // Taken records count too: 4000 queued and 96 taken make 4096, so the push is refused. A
        // Release running meanwhile can only lower the sum, never let it pass the limit.
        const bool bRoom = m_Queue.Count() + m_dwTaken.load() < kCapacity;
        bNoMemory = bRoom && !m_Queue.PushBack(command);
        bAccepted = bRoom && !bNoMemory;
        bFirstRefusal = !bRoom && !m_bFullReported;
        m_bFullReported = !bRoom;
    }
    if (bFirstRefusal)
        DebugTrace(TRACE_ERROR, "KXVectorHidCommands::Push failed! kCapacity == m_Queue.size()\n");
    if (bNoMemory)
        DebugTrace(TRACE_ERROR, "KXVectorHidCommands::Push failed! No Memory\n");
    if (bAccepted)
        PrivateSignal();
    return bAccepted;
}

uint32_t KXVectorHidCommands::TakeAll(KXHidCommandRing& batch)
{
    KXAutoLock lock(m_cs);
    // The batch must be empty, or its old records would be swapped back into the queue.
    batch.Swap(m_Queue);
    m_dwTaken += batch.Count();
    return batch.Count();
}

void KXVectorHidCommands::Release(uint32_t dwRecords)
{
    m_dwTaken -= dwRecords;
}

uint32_t KXVectorHidCommands::Count()
{
    KXAutoLock lock(m_cs);
    return m_Queue.Count();
}

void KXVectorHidCommands::EventSet(KXOs::HANDLE hEvent)
{
    // Stored before the count: a record pushed earlier is found by Count, and a later push signals
    // through the new handle.
    m_hEvent.store(hEvent);
    if (Count() != 0)
        PrivateSignal();
}

void KXVectorHidCommands::PrivateSignal()
{
    KXOs::HANDLE hEvent = m_hEvent.load();
    if (hEvent == nullptr || hEvent == KXOs::INVALID_HANDLE_VALUE)
        return;
    KXOs::SetEvent(hEvent);
}
