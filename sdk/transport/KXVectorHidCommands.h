// The output queue: a locked first-in-first-out list of HID records.
#pragma once

#include <cstdint>
#include <atomic>
#include <deque>

#include "KXHidCommand.h"
#include "core/KXCriticalSection.h"
#include "platform/KXPlatform.h"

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
    // record is logged.
    bool Push(const _KX_HID_COMMAND& command);
    bool Pop(_KX_HID_COMMAND& command);
    uint32_t Count();
    void EventSet(KXOs::HANDLE hEvent);

private:
    void PrivateSignal();

    KXCriticalSection m_cs;
    std::deque<_KX_HID_COMMAND> m_Queue;
    bool m_bFullReported = false; // under m_cs
    // Written by EventSet on the output thread before any Push can signal
    // through it; atomic so that submitters on other threads read it safely.
    std::atomic<KXOs::HANDLE> m_hEvent;
};
