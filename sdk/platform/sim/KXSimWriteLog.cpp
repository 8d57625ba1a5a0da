#include "platform/sim/KXSimWriteLog.h"

#include <algorithm>

namespace KXSimInternal {

size_t WriteLog::Limit() const
{
    return m_keepAll ? m_entries.max_size() : kKept;
}

void WriteLog::Append(const uint8_t* bytes, size_t count)
{
    ++m_count;
    if (m_entries.size() < Limit()) {
        m_entries.emplace_back(bytes, bytes + count);
        return;
    }
    // assign keeps the entry's capacity: no allocation for a report that is
    // no longer than the one it replaces.
    m_entries[m_oldest].assign(bytes, bytes + count);
    m_oldest = (m_oldest + 1) % m_entries.size();
}

std::vector<std::vector<uint8_t>> WriteLog::Reports() const
{
    std::vector<std::vector<uint8_t>> reports;
    reports.reserve(m_entries.size());
    reports.insert(reports.end(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_oldest), m_entries.end());
    reports.insert(reports.end(), m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_oldest));
    return reports;
}

void WriteLog::Clear()
{
    m_entries.clear();
    m_oldest = 0;
    m_count = 0;
}

void WriteLog::KeepAll(bool keepAll)
{
    // The ring is unrolled first, so that growing appends at its newest end.
    std::rotate(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_oldest), m_entries.end());
    m_oldest = 0;
    m_keepAll = keepAll;
    Trim();
}

void WriteLog::Trim()
{
    if (m_entries.size() <= Limit())
        return;
    m_entries.erase(m_entries.begin(), m_entries.end() - static_cast<std::ptrdiff_t>(Limit()));
}

} // namespace KXSimInternal
