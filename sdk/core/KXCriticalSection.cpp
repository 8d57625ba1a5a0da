/*
 * Wraps a heap-held platform critical section that exists between Initialize and Delete. Lock and
 * Unlock must fall between those two calls; outside them they log an error and return, so the
 * caller runs on without the lock. Delete must come when no thread holds or awaits it.
 */
#include "core/KXCriticalSection.h"

#include "core/KXDebugTrace.h"

void KXCriticalSection::Initialize()
{
    if (m_pCriticalSection != nullptr) {
        DebugTrace(TRACE_ERROR, "KXCriticalSection::Initialize failed! already Initialized!\n");
        return;
    }
    KXOs::CRITICAL_SECTION* pSection = KXOs::CriticalSectionAllocate();
    if (pSection == nullptr) {
        DebugTrace(TRACE_ERROR, "KXCriticalSection::Initialize failed! No Memory!\n");
        return;
    }
    KXOs::InitializeCriticalSection(pSection);
    // Stored only once initialised, since a non-null pointer is what the other methods take as
    // ready.
    m_pCriticalSection = pSection;
}

void KXCriticalSection::Delete()
{
    if (m_pCriticalSection == nullptr) {
        DebugTrace(TRACE_ERROR, "KXCriticalSection::Delete failed! Not Initialized!\n");
        return;
    }
    KXOs::DeleteCriticalSection(m_pCriticalSection);
    KXOs::CriticalSectionFree(m_pCriticalSection);
    // Back to null, so Initialize may be called again.
    m_pCriticalSection = nullptr;
}

void KXCriticalSection::Lock()
{
    if (m_pCriticalSection == nullptr) {
        DebugTrace(TRACE_ERROR, "KXCriticalSection::Lock failed! Not Initialized!\n");
        return;
    }
    KXOs::EnterCriticalSection(m_pCriticalSection);
}

void KXCriticalSection::Unlock()
{
    if (m_pCriticalSection == nullptr) {
        DebugTrace(TRACE_ERROR, "KXCriticalSection::Unlock failed! Not Initialized!\n");
        return;
    }
    KXOs::LeaveCriticalSection(m_pCriticalSection);
}
