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

protected:
    KXCriticalSection m_cs;

private:
    static KXOs::DWORD ThreadStartRoutine(void* parameter);

    KXOs::HANDLE m_hThread = nullptr;
    KXOs::HANDLE m_hEventStarted = nullptr;
};
