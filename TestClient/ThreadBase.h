// The test client's own worker thread: a thread created suspended, recorded
// under a critical section (only one per object), then resumed.
//
// The recorded handle stays valid after the thread has ended, until the
// owner lets go of it with CloseThreadHandle or destroys the object, so that
// Wait and Terminate never work on a closed handle. The owner ends the
// thread before it destroys the object, and does not close the handle while
// one of its own calls may still use it.
#pragma once

#include <cstdint>

#include "platform/KXPlatform.h"

class ThreadBase {
public:
    ThreadBase();
    virtual ~ThreadBase();
    ThreadBase(const ThreadBase&) = delete;
    ThreadBase& operator=(const ThreadBase&) = delete;

    // False when the thread cannot be created or one is already recorded
    // (the new thread is then stopped before it runs).
    virtual bool Start();
    virtual void Run() = 0;

    bool IsRunning();
    // True when the thread ended within the time.
    bool Wait(uint32_t milliseconds);
    bool Terminate(uint32_t exitCode);
    // Forgets the recorded thread and closes its handle; Start can then
    // record a new one.
    void CloseThreadHandle();

    static KXOs::DWORD ThreadProc(void* pObject);

private:
    KXOs::HANDLE ThreadHandleGet();

    KXOs::CRITICAL_SECTION* m_CriticalSection; // guards m_hThread
    KXOs::HANDLE m_hThread;
    uint32_t m_dwThreadId;
};
