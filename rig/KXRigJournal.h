// The rig's journal: every report a device received, decoded, and every
// report a device sent, in the order the devices saw them. It keeps the
// newest kKept events, so a long session stays small; sequence numbers go on
// counting across what is dropped. Its own lock is taken after a device
// model's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "KXSimRig.h"

namespace KXRig {

class RigJournal {
public:
    static constexpr size_t kKept = 65536;

    // Gives the event the next sequence number.
    void Append(KXSim::RigEvent event);
    std::vector<KXSim::RigEvent> Events();
    // Events newer than the sequence number, waiting up to the time for the first.
    std::vector<KXSim::RigEvent> Since(uint64_t sequence, unsigned timeoutMs);
    void Clear();
    uint64_t LastSequence();

private:
    std::mutex m_mx;
    std::condition_variable m_appended;
    std::deque<KXSim::RigEvent> m_events;
    uint64_t m_sequence = 0;
};

// The one journal of the process's rig.
RigJournal& TheRigJournal();

} // namespace KXRig
