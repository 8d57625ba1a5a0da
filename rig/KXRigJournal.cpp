/*
 * Keeps a bounded queue of numbered events under one mutex. Append numbers and stores an event,
 * then wakes the readers blocked in Since; readers get copies, which they can use without the
 * lock. To follow the journal, a reader passes Since the last sequence it has seen.
 */
#include "rig/KXRigJournal.h"

#include <chrono>

namespace KXRig {

void RigJournal::Append(KXSim::RigEvent event)
{
    std::lock_guard<std::mutex> lock(m_mx);
    event.sequence = ++m_sequence;
    m_events.push_back(std::move(event));
    if (m_events.size() > kKept)
        m_events.pop_front();
    m_appended.notify_all();
}

std::vector<KXSim::RigEvent> RigJournal::Events()
{
    std::lock_guard<std::mutex> lock(m_mx);
    return std::vector<KXSim::RigEvent>(m_events.begin(), m_events.end());
}

std::vector<KXSim::RigEvent> RigJournal::Since(uint64_t sequence, unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mx);
    // Numbers are given under the lock, so the back is the newest event. On a timeout the result
    // is empty.
    m_appended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return !m_events.empty() && m_events.back().sequence > sequence; });
    std::vector<KXSim::RigEvent> events;
    for (const KXSim::RigEvent& event : m_events) {
        if (event.sequence > sequence)
            events.push_back(event);
    }
    return events;
}

void RigJournal::Clear()
{
    std::lock_guard<std::mutex> lock(m_mx);
    // m_sequence is kept, so numbers readers already hold stay comparable.
    m_events.clear();
    m_appended.notify_all();
}

uint64_t RigJournal::LastSequence()
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_sequence;
}

RigJournal& TheRigJournal()
{
    // Never destroyed: a kit thread may still write to a device model while
    // the process exits.
    static RigJournal* const journal = new RigJournal();
    return *journal;
}

} // namespace KXRig
