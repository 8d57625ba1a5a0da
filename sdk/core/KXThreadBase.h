// Base of the kit's worker threads: start handshake, wait, running test.
#pragma once

#include "core/KXCriticalSection.h"
#include "platform/KXPlatform.h"

class KXThreadBase {
public:
    KXThreadBase();
    virtual ~KXThreadBase();
    KXThreadBase(const KXThreadBase&) = delete;
    KXThreadBase& operator=(const KXThreadBase&) = delete;

    // The work; runs on the worker thread, its return ends the thread.
    virtual void Run() = 0;

    bool Start();
    bool Wait();
    bool IsRunning();
    // True when the caller runs on this object's worker thread.
    bool IsCurrentThread() const;

protected:
    // For the stopping thread, before its Wait: whether the recorded thread
    // ends within the time (true also when none is recorded).
    bool EndsWithin(KXOs::DWORD milliseconds);
    // Cancels the blocking read or write the recorded thread is in, again and
    // again until it ends: a cancel finds nothing while the thread is between
    // two calls. Returns once the thread has ended.
    void CancelIoUntilEnded();

    KXCriticalSection m_cs;

private:
    static KXOs::DWORD ThreadStartRoutine(void* parameter);
    KXOs::HANDLE PrivateThreadGet();

    KXOs::HANDLE m_hThread = nullptr;
    KXOs::HANDLE m_hEventStarted = nullptr;
};
