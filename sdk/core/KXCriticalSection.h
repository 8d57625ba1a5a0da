// The kit's lock: a re-entrant critical section allocated on demand.
#pragma once

#include "platform/KXPlatform.h"

class KXCriticalSection {
public:
    KXCriticalSection() = default;
    KXCriticalSection(const KXCriticalSection&) = delete;
    KXCriticalSection& operator=(const KXCriticalSection&) = delete;

    void Initialize();
    void Delete();
    void Lock();
    void Unlock();

private:
    KXOs::CRITICAL_SECTION* m_pCriticalSection = nullptr;
};

// Holds a KXCriticalSection for the lifetime of a scope.
class KXAutoLock {
public:
    explicit KXAutoLock(KXCriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
    ~KXAutoLock() { m_cs.Unlock(); }
    KXAutoLock(const KXAutoLock&) = delete;
    KXAutoLock& operator=(const KXAutoLock&) = delete;

private:
    KXCriticalSection& m_cs;
};
