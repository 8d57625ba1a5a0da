// The reports written to one interface path, as the machine keeps them for
// Writes(): the newest kKept of them, or every one while KeepAll is set.
// Once the log is full a write reuses the oldest entry's storage, so a long
// session neither grows nor allocates per report. Callers hold the machine's
// lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KXSimInternal {

class WriteLog {
public:
    static constexpr size_t kKept = 65536;

    void Append(const uint8_t* bytes, size_t count);
    // The kept reports, oldest first.
    std::vector<std::vector<uint8_t>> Reports() const;
    // Every report appended since the last Clear, kept or not.
    uint64_t Count() const { return m_count; }
    void Clear();
    // While set, nothing is dropped; clearing it drops all but the newest kKept.
    void KeepAll(bool keepAll);

private:
    size_t Limit() const;
    void Trim();

    std::vector<std::vector<uint8_t>> m_entries;
    size_t m_oldest = 0; // index of the oldest entry once the ring is full
    uint64_t m_count = 0;
    bool m_keepAll = false;
};

} // namespace KXSimInternal
