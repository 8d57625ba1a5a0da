/*
 * Runs a derived class's Run on its own thread and lets the owner query, await or kill that
 * thread. Start records the handle under the critical section; IsRunning, Wait and Terminate work
 * on a copy from ThreadHandleGet, so the lock is not held while they wait. When the lock could not
 * be allocated, Start refuses and the others report no thread.
 */
#include "TestClient/ThreadBase.h"

ThreadBase::ThreadBase() : m_CriticalSection(KXOs::CriticalSectionAllocate()), m_hThread(nullptr), m_dwThreadId(0)
{
    if (m_CriticalSection != nullptr)
        KXOs::InitializeCriticalSection(m_CriticalSection);
}

ThreadBase::~ThreadBase()
{
    if (m_CriticalSection == nullptr)
        return;
    // Has to come before the lock is deleted, because it enters the lock.
    CloseThreadHandle();
    KXOs::DeleteCriticalSection(m_CriticalSection);
    KXOs::CriticalSectionFree(m_CriticalSection);
}

bool ThreadBase::Start()
{
    // Without its lock the object cannot tell whether a thread is recorded.
    if (m_CriticalSection == nullptr)
        return false;
    KXOs::DWORD dwThreadId = 0;
    // Created suspended, so that a thread that loses the check below has executed nothing of Run
    // when it is terminated.
    KXOs::HANDLE hThread = KXOs::CreateThread(nullptr, 0, ThreadProc, this, KXOs::CREATE_SUSPENDED, &dwThreadId);
    if (hThread == nullptr)
        return false;
    bool bRecorded = false;
    KXOs::EnterCriticalSection(m_CriticalSection);
    if (m_hThread == nullptr) {
        m_hThread = hThread;
        m_dwThreadId = dwThreadId;
        bRecorded = true;
    }
    KXOs::LeaveCriticalSection(m_CriticalSection);
    if (bRecorded) {
        KXOs::ResumeThread(hThread);
        return true;
    }
    KXOs::TerminateThread(hThread, 0);
    KXOs::CloseHandle(hThread);
    return false;
}

KXOs::DWORD ThreadBase::ThreadProc(void* pObject)
{
    // The handle is the owner's to close: Wait or Terminate on another
    // thread may hold a copy of it while this one ends.
    static_cast<ThreadBase*>(pObject)->Run();
    return 0;
}

KXOs::HANDLE ThreadBase::ThreadHandleGet()
{
    if (m_CriticalSection == nullptr)
        return nullptr;
    KXOs::EnterCriticalSection(m_CriticalSection);
    KXOs::HANDLE hThread = m_hThread;
    KXOs::LeaveCriticalSection(m_CriticalSection);
    return hThread;
}

bool ThreadBase::IsRunning()
{
    KXOs::HANDLE hThread = ThreadHandleGet();
    KXOs::DWORD dwExitCode = 0;
    // ThreadProc returns 0, so a finished Run does not look active; a thread ended by Terminate
    // with STILL_ACTIVE as its exit code would.
    return hThread != nullptr && KXOs::GetExitCodeThread(hThread, &dwExitCode) && dwExitCode == KXOs::STILL_ACTIVE;
}

bool ThreadBase::Wait(uint32_t milliseconds)
{
    KXOs::HANDLE hThread = ThreadHandleGet();
    if (hThread == nullptr)
        return false;
    // A timeout and a failed wait both give false, the same answer as having no thread.
    return KXOs::WaitForSingleObject(hThread, milliseconds) == KXOs::WAIT_OBJECT_0;
}

bool ThreadBase::Terminate(uint32_t exitCode)
{
    KXOs::HANDLE hThread = ThreadHandleGet();
    return hThread != nullptr && KXOs::TerminateThread(hThread, exitCode) != KXOs::FALSE;
}

void ThreadBase::CloseThreadHandle()
{
    if (m_CriticalSection == nullptr)
        return;
    KXOs::EnterCriticalSection(m_CriticalSection);
    KXOs::HANDLE hThread = m_hThread;
    // Taken out of the record under the lock, so that of two callers only one gets the handle to
    // close.
    m_hThread = nullptr;
    KXOs::LeaveCriticalSection(m_CriticalSection);
    if (hThread != nullptr)
        KXOs::CloseHandle(hThread);
}
