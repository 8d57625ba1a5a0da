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
    {
        KXAutoLock lock(m_cs);
        bAccepted = m_Queue.size() < kCapacity;
        if (bAccepted)
            m_Queue.push_back(command);
        bFirstRefusal = !bAccepted && !m_bFullReported;
        m_bFullReported = !bAccepted;
    }
    if (bFirstRefusal)
        DebugTrace(TRACE_ERROR, "KXVectorHidCommands::Push failed! kCapacity == m_Queue.size()\n");
    if (bAccepted)
        PrivateSignal();
    return bAccepted;
}

bool KXVectorHidCommands::Pop(_KX_HID_COMMAND& command)
{
    KXAutoLock lock(m_cs);
    if (m_Queue.empty())
        return false;
    command = m_Queue.front();
    m_Queue.pop_front();
    return true;
}

uint32_t KXVectorHidCommands::Count()
{
    KXAutoLock lock(m_cs);
    return static_cast<uint32_t>(m_Queue.size());
}

void KXVectorHidCommands::EventSet(KXOs::HANDLE hEvent)
{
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
