#include "TestClient/ThreadBlink.h"

ThreadBlink::ThreadBlink() : m_hEvent(KXOs::CreateEventW(nullptr, KXOs::TRUE, KXOs::FALSE, nullptr)) {}

ThreadBlink::~ThreadBlink()
{
    // The derived class has stopped the thread already; this covers a
    // thread that was never told.
    Stop();
    if (m_hEvent != nullptr)
        KXOs::CloseHandle(m_hEvent);
}

bool ThreadBlink::Start()
{
    if (m_hEvent == nullptr)
        return false;
    return ThreadBase::Start();
}

void ThreadBlink::Stop()
{
    if (m_hEvent == nullptr)
        return;
    KXOs::SetEvent(m_hEvent);
    Wait(KXOs::INFINITE);
    // A later thread of this object blinks again.
    KXOs::ResetEvent(m_hEvent);
}

bool ThreadBlink::StepWait(uint32_t milliseconds)
{
    return KXOs::WaitForSingleObject(m_hEvent, milliseconds) == KXOs::WAIT_TIMEOUT;
}
