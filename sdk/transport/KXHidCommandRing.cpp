/*
 * Stores records in a circular array found by head and count; the power-of-two capacity lets a
 * mask wrap the slots, and nothing here locks.
 */
#include "transport/KXHidCommandRing.h"

#include <new>
#include <utility>

bool KXHidCommandRing::PushBack(const _KX_HID_COMMAND& command)
{
    if (m_dwCount == m_dwCapacity && !PrivateGrow())
        return false;
    // With capacity 64, head 62 and count 3, the record lands in slot 65 & 63 = 1.
    m_pRecords[(m_dwHead + m_dwCount) & (m_dwCapacity - 1)] = command;
    ++m_dwCount;
    return true;
}

_KX_HID_COMMAND* KXHidCommandRing::Front()
{
    return m_dwCount == 0 ? nullptr : &m_pRecords[m_dwHead];
}

void KXHidCommandRing::PopFront()
{
    // On an empty ring the unsigned count would wrap to its maximum.
    if (m_dwCount == 0)
        return;
    m_dwHead = (m_dwHead + 1) & (m_dwCapacity - 1);
    --m_dwCount;
}

void KXHidCommandRing::Clear()
{
    m_dwHead = 0;
    m_dwCount = 0;
}

void KXHidCommandRing::Swap(KXHidCommandRing& other)
{
    std::swap(m_pRecords, other.m_pRecords);
    std::swap(m_dwCapacity, other.m_dwCapacity);
    std::swap(m_dwHead, other.m_dwHead);
    std::swap(m_dwCount, other.m_dwCount);
}

// The records move to the front of storage twice the size, oldest first.
bool KXHidCommandRing::PrivateGrow()
{
    const uint32_t dwCapacity = m_dwCapacity == 0 ? kInitialCapacity : m_dwCapacity * 2;
    // Doubling 2^31 wraps to 0, so growth fails here with the ring untouched.
    if (dwCapacity < m_dwCapacity)
        return false;
    std::unique_ptr<_KX_HID_COMMAND[]> pRecords(new (std::nothrow) _KX_HID_COMMAND[dwCapacity]);
    if (!pRecords)
        return false;
    // Needs the old capacity's mask, so it runs before the members change.
    for (uint32_t i = 0; i < m_dwCount; ++i)
        pRecords[i] = m_pRecords[(m_dwHead + i) & (m_dwCapacity - 1)];
    m_pRecords = std::move(pRecords);
    m_dwCapacity = dwCapacity;
    m_dwHead = 0;
    return true;
}
