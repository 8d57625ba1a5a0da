#include "core/KXThreadBase.h"

#include "core/KXDebugTrace.h"

namespace {
constexpr KXOs::DWORD kStartHandshakeMs = 1000;
// How long CancelIoUntilEnded gives a cancelled call to return before it
// cancels again.
constexpr KXOs::DWORD kCancelRetryMs = 20;

// The worker-thread object whose Run the calling thread executes.
thread_local const KXThreadBase* t_pCurrentThread = nullptr;
} // namespace

KXThreadBase::KXThreadBase()
{
    m_cs.Initialize();
    m_hEventStarted = KXOs::CreateEventW(nullptr, KXOs::FALSE, KXOs::FALSE, nullptr);
}

KXThreadBase::~KXThreadBase()
{
    // A thread that ended by itself and was never waited for still has its
    // handle recorded; give it back (this neither stops nor waits).
    if (m_hThread != nullptr)
        KXOs::CloseHandle(m_hThread);
    if (m_hEventStarted != nullptr)
        KXOs::CloseHandle(m_hEventStarted);
    m_cs.Delete();
}

// The thread is created suspended so that a surplus thread (a second Start
// while one is recorded) can be discarded before it ever runs the work.
bool KXThreadBase::Start()
{
    KXOs::HANDLE hThread = KXOs::CreateThread(nullptr, 0, &KXThreadBase::ThreadStartRoutine, this,
                                              KXOs::CREATE_SUSPENDED, nullptr);
    if (hThread == nullptr) {
        DebugTrace(TRACE_ERROR, "KXThreadBase::Start failed! CreateThread:0x%x\n", KXOs::GetLastError());
        return false;
    }
    bool bRecorded = false;
    {
        KXAutoLock lock(m_cs);
        if (m_hThread == nullptr) {
            m_hThread = hThread;
            bRecorded = true;
        }
    }
    if (!bRecorded) {
        KXOs::TerminateThread(hThread, 0);
        KXOs::CloseHandle(hThread);
        return false;
    }
    KXOs::ResumeThread(hThread);
    const KXOs::DWORD dwWaitRet = KXOs::WaitForSingleObject(m_hEventStarted, kStartHandshakeMs);
    if (dwWaitRet != KXOs::WAIT_OBJECT_0) {
        DebugTrace(TRACE_ERROR, "KXThreadBase::Start failed! WaitForSingleObject:0x%x\n", dwWaitRet);
        return false;
    }
    return true;
}

KXOs::DWORD KXThreadBase::ThreadStartRoutine(void* parameter)
{
    KXThreadBase* pThis = static_cast<KXThreadBase*>(parameter);
    t_pCurrentThread = pThis;
    KXOs::SetEvent(pThis->m_hEventStarted);
    // Run may end with the object gone (an owner torn down on this thread),
    // so nothing here touches it afterwards.
    pThis->Run();
    t_pCurrentThread = nullptr;
    return 0;
}

bool KXThreadBase::Wait()
{
    if (IsCurrentThread()) {
        DebugTrace(TRACE_ERROR, "KXThreadBase::Wait failed! IsCurrentThread()\n");
        return false;
    }
    KXOs::HANDLE hThread = nullptr;
    {
        KXAutoLock lock(m_cs);
        hThread = m_hThread;
        m_hThread = nullptr;
    }
    if (hThread == nullptr)
        return false;
    const KXOs::DWORD dwWaitRet = KXOs::WaitForSingleObject(hThread, KXOs::INFINITE);
    // Nothing uses the handle after the wait.
    KXOs::CloseHandle(hThread);
    if (dwWaitRet != KXOs::WAIT_OBJECT_0) {
        DebugTrace(TRACE_ERROR, "KXThreadBase::Wait failed! WaitForSingleObject:0x%x\n", dwWaitRet);
        return false;
    }
    return true;
}

bool KXThreadBase::IsRunning()
{
    KXAutoLock lock(m_cs);
    KXOs::DWORD dwExitCode = 0;
    if (m_hThread == nullptr || !KXOs::GetExitCodeThread(m_hThread, &dwExitCode))
        return false;
    return dwExitCode == KXOs::STILL_ACTIVE;
}

bool KXThreadBase::IsCurrentThread() const
{
    return t_pCurrentThread == this;
}

KXOs::HANDLE KXThreadBase::PrivateThreadGet()
{
    KXAutoLock lock(m_cs);
    return m_hThread;
}

bool KXThreadBase::EndsWithin(KXOs::DWORD milliseconds)
{
    KXOs::HANDLE hThread = PrivateThreadGet();
    return hThread == nullptr || KXOs::WaitForSingleObject(hThread, milliseconds) == KXOs::WAIT_OBJECT_0;
}

void KXThreadBase::CancelIoUntilEnded()
{
    for (;;) {
        KXOs::HANDLE hThread = PrivateThreadGet();
        if (hThread == nullptr)
            return;
        KXOs::CancelSynchronousIo(hThread);
        if (KXOs::WaitForSingleObject(hThread, kCancelRetryMs) != KXOs::WAIT_TIMEOUT)
            return;
    }
}
