// The output queue: a locked first-in-first-out ring of HID records.
#pragma once

#include <cstdint>
#include <atomic>

#include "KXHidCommand.h"
#include "core/KXCriticalSection.h"
#include "platform/KXPlatform.h"
#include "transport/KXHidCommandRing.h"

class KXVectorHidCommands {
public:
    KXVectorHidCommands();
    virtual ~KXVectorHidCommands();
    KXVectorHidCommands(const KXVectorHidCommands&) = delete;
    KXVectorHidCommands& operator=(const KXVectorHidCommands&) = delete;

    // At most this many records wait: about four seconds of reports at the
    // 1 ms pace of a USB device. A fuller queue means the device takes no
    // reports any more (its writes block), so further records are refused
    // rather than kept without bound.
    static constexpr size_t kCapacity = 4096;

    // False when the queue is full; the first refusal after an accepted
    // record is logged. Signals the event for every record it accepts.
    bool Push(const _KX_HID_COMMAND& command);
    // Moves every queued record, oldest first, into the empty batch under
    // one lock and returns how many. Taken records still count against the
    // capacity until the taker gives each back with Release, once written
    // or dropped.
    uint32_t TakeAll(KXHidCommandRing& batch);
    void Release(uint32_t dwRecords);
    // The records queued and not yet taken.
    uint32_t Count();
    void EventSet(KXOs::HANDLE hEvent);

private:
    void PrivateSignal();

    KXCriticalSection m_cs;
    KXHidCommandRing m_Queue;     // under m_cs
    bool m_bFullReported = false; // under m_cs
    // Taken and not yet given back: counted by the taker without the lock.
    std::atomic<uint32_t> m_dwTaken{0};
    // Written by EventSet on the output thread before any Push can signal
    // through it; atomic so that submitters on other threads read it safely.
    std::atomic<KXOs::HANDLE> m_hEvent;
};
