// The locked list of every downloaded effect, shared by the effect manager
// and the command thread. It owns the effects it holds.
//
// Lock order: the list's lock may be held while an effect's lock is taken,
// never the reverse. Only the command thread deletes effects while the
// manager lives, and only after taking them out under the list's lock; so a
// caller that keeps the list locked (KXFFBEffectLookup) can use an effect it
// found without it being deleted meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/KXCriticalSection.h"

class KXFFBEffectBase;

class KXFFBListEffects {
public:
    KXFFBListEffects();
    ~KXFFBListEffects();
    KXFFBListEffects(const KXFFBListEffects&) = delete;
    KXFFBListEffects& operator=(const KXFFBListEffects&) = delete;

    bool EntryInsert(KXFFBEffectBase* pEffect);
    // The first effect with the handle, or null; with bRemove the entry is
    // taken out and the caller owns the object.
    KXFFBEffectBase* EntryFind(uint32_t dwHandle, bool bRemove);
    void StopAll();
    std::deque<KXFFBEffectBase*> ListCopyGet();
    // The same into the caller's buffer, which keeps its storage from one
    // copy to the next.
    void ListCopyInto(std::vector<KXFFBEffectBase*>* pCopy);
    // Brings the caller's copy up to date: copies the list unless it has
    // not changed since the copy (*pqwCopied, the list's change count then,
    // which the call updates; 0 before the first copy); true when it
    // copied. The command thread refreshes its copy on every pass, and the
    // list rarely changes.
    bool ListCopyRefresh(std::vector<KXFFBEffectBase*>* pCopy, uint64_t* pqwCopied);
    uint32_t CountGet();
    bool AreAllEffectsStopped();
    void DeleteAll();
    // Takes the effect out and deletes it if it is still in the list and
    // marked for destruction (checked and taken out in one step, so an
    // effect started again meanwhile stays); true when it was deleted.
    bool EntryDeleteIfDestroying(KXFFBEffectBase* pEffect);
    // The same for every effect marked for destruction. Only for a caller
    // that knows no pass of the command thread runs.
    void DeleteDestroying();

    // The list's lock, for callers that keep the list locked across several
    // steps (it is re-entrant, so the operations above work inside).
    KXCriticalSection& LockGet() { return m_cs; }

private:
    // Counts a change of the entries (made under the lock).
    void PrivateChanged();

    // In insertion order; a vector, so that the command thread's copy on
    // every pass is one block move.
    std::vector<KXFFBEffectBase*> m_Effects;
    KXCriticalSection m_cs;
    // Changes of the entries so far, starting at 1 so that no copy made
    // before the first is taken for current. Read without the lock by
    // ListCopyRefresh.
    std::atomic<uint64_t> m_qwChanges{1};
};

// Finds an effect by handle and keeps the list locked for the lookup's
// lifetime: the command thread cannot take the effect out, and so cannot
// delete it, while the caller uses it. A null list finds nothing.
class KXFFBEffectLookup {
public:
    KXFFBEffectLookup(KXFFBListEffects* pList, uint32_t dwHandle);
    ~KXFFBEffectLookup();
    KXFFBEffectLookup(const KXFFBEffectLookup&) = delete;
    KXFFBEffectLookup& operator=(const KXFFBEffectLookup&) = delete;

    KXFFBEffectBase* Get() const { return m_pEffect; }

private:
    KXFFBListEffects* m_pList;
    KXFFBEffectBase* m_pEffect = nullptr;
};
