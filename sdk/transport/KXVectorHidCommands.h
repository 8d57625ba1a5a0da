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

    void Push(const _KX_HID_COMMAND& command);
    bool Pop(_KX_HID_COMMAND& command);
    uint32_t Count();
    void EventSet(KXOs::HANDLE hEvent);

private:
    void PrivateSignal();

    KXCriticalSection m_cs;
    std::deque<_KX_HID_COMMAND> m_Queue;
    // Written by EventSet on the output thread before any Push can signal
    // through it; atomic so that submitters on other threads read it safely.
    std::atomic<KXOs::HANDLE> m_hEvent;
};
