/*
 * Stores raw effect pointers in a vector guarded by one lock and deletes the effects still listed
 * when the list goes away. Each change of the entries also raises a counter, which lets a reader
 * with a current copy skip the lock. Effects leave singly by handle or once marked for
 * destruction, or all together. A lookup object holds the same lock from construction to
 * destruction, which keeps removals by other threads out.
 */
#include "ffb/KXFFBListEffects.h"

#include <algorithm>

#include "KXFfbTypes.h"
#include "core/KXDebugTrace.h"
#include "ffb/KXFFBEffectBase.h"

KXFFBListEffects::KXFFBListEffects()
{
    m_cs.Initialize();
}

KXFFBListEffects::~KXFFBListEffects()
{
    // Must come before the lock is deleted, because DeleteAll takes it.
    DeleteAll();
    m_cs.Delete();
}

// On success the list owns the effect. Duplicates are not checked: a pointer inserted twice would
// be deleted twice by DeleteAll.
bool KXFFBListEffects::EntryInsert(KXFFBEffectBase* pEffect)
{
    KXAutoLock lock(m_cs);
    if (pEffect == nullptr) {
        DebugTrace(TRACE_ERROR, "KXFFBListEffects::EntryInsert failed! Invalid Parameter!\n");
        return false;
    }
    m_Effects.push_back(pEffect);
    PrivateChanged();
    return true;
}

KXFFBEffectBase* KXFFBListEffects::EntryFind(uint32_t dwHandle, bool bRemove)
{
    KXAutoLock lock(m_cs);
    for (auto it = m_Effects.begin(); it != m_Effects.end(); ++it) {
        KXFFBEffectBase* pEffect = *it;
        if (pEffect == nullptr || pEffect->HandleGet() != dwHandle)
            continue;
        if (bRemove) {
            m_Effects.erase(it);
            PrivateChanged();
        }
        return pEffect;
    }
    return nullptr;
}

void KXFFBListEffects::StopAll()
{
    KXAutoLock lock(m_cs);
    for (KXFFBEffectBase* pEffect : m_Effects) {
        if (pEffect != nullptr)
            pEffect->Stop();
    }
}

std::deque<KXFFBEffectBase*> KXFFBListEffects::ListCopyGet()
{
    KXAutoLock lock(m_cs);
    return std::deque<KXFFBEffectBase*>(m_Effects.begin(), m_Effects.end());
}

void KXFFBListEffects::ListCopyInto(std::vector<KXFFBEffectBase*>* pCopy)
{
    KXAutoLock lock(m_cs);
    pCopy->assign(m_Effects.begin(), m_Effects.end());
}

bool KXFFBListEffects::ListCopyRefresh(std::vector<KXFFBEffectBase*>* pCopy, uint64_t* pqwCopied)
{
    // Unchanged since the caller's copy: nobody has taken an effect out, so
    // the copy's pointers are as valid as the list's.
    if (m_qwChanges.load(std::memory_order_acquire) == *pqwCopied)
        return false;
    // Entries and count are read under one lock, so they belong together: a copy made at count 3
    // is stale once an insert makes it 4, and the refresh stores 4.
    KXAutoLock lock(m_cs);
    pCopy->assign(m_Effects.begin(), m_Effects.end());
    *pqwCopied = m_qwChanges.load(std::memory_order_relaxed);
    return true;
}

void KXFFBListEffects::PrivateChanged()
{
    m_qwChanges.fetch_add(1, std::memory_order_release);
}

uint32_t KXFFBListEffects::CountGet()
{
    KXAutoLock lock(m_cs);
    return static_cast<uint32_t>(m_Effects.size());
}

// An empty list gives true, and effects marked for destruction count as stopped.
bool KXFFBListEffects::AreAllEffectsStopped()
{
    KXAutoLock lock(m_cs);
    for (KXFFBEffectBase* pEffect : m_Effects) {
        if (pEffect == nullptr)
            continue;
        const uint32_t dwStatus = pEffect->StatusGet();
        if (dwStatus == KX_ES_DELAYED || dwStatus == KX_ES_PLAYING)
            return false;
    }
    return true;
}

void KXFFBListEffects::DeleteAll()
{
    KXAutoLock lock(m_cs);
    for (KXFFBEffectBase* pEffect : m_Effects)
        delete pEffect;
    m_Effects.clear();
    PrivateChanged();
}

bool KXFFBListEffects::EntryDeleteIfDestroying(KXFFBEffectBase* pEffect)
{
    KXFFBEffectBase* pRemoved = nullptr;
    {
        KXAutoLock lock(m_cs);
        // Compares addresses only; the status is read after a match, so a pointer no longer listed
        // is not dereferenced.
        auto it = std::find(m_Effects.begin(), m_Effects.end(), pEffect);
        if (it == m_Effects.end() || pEffect->StatusGet() != KX_ES_DESTROYING)
            return false;
        m_Effects.erase(it);
        PrivateChanged();
        pRemoved = pEffect;
    }
    delete pRemoved;
    return true;
}

void KXFFBListEffects::DeleteDestroying()
{
    // Walks a copy, since each deletion erases from the list itself.
    for (KXFFBEffectBase* pEffect : ListCopyGet()) {
        if (pEffect != nullptr)
            EntryDeleteIfDestroying(pEffect);
    }
}

KXFFBEffectLookup::KXFFBEffectLookup(KXFFBListEffects* pList, uint32_t dwHandle) : m_pList(pList)
{
    if (m_pList == nullptr)
        return;
    // Stays locked even when no effect is found; the destructor unlocks in either case.
    m_pList->LockGet().Lock();
    m_pEffect = m_pList->EntryFind(dwHandle, false);
}

KXFFBEffectLookup::~KXFFBEffectLookup()
{
    if (m_pList != nullptr)
        m_pList->LockGet().Unlock();
}
