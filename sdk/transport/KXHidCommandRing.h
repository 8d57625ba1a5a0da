// A first-in-first-out ring of HID records, copied into place. Its storage
// doubles when it is full, so records cost no allocation of their own: a ring
// that has once held n records holds n again without allocating.
#pragma once

#include <cstdint>
#include <memory>

#include "KXHidCommand.h"

class KXHidCommandRing {
public:
    KXHidCommandRing() = default;
    KXHidCommandRing(const KXHidCommandRing&) = delete;
    KXHidCommandRing& operator=(const KXHidCommandRing&) = delete;

    // Storage for the first records; it grows from here by doubling.
    static constexpr uint32_t kInitialCapacity = 64;

    // False, and the ring unchanged, when its storage could not grow.
    bool PushBack(const _KX_HID_COMMAND& command);
    // The oldest record, in place (null when empty); valid until the next
    // PushBack, PopFront or Swap.
    _KX_HID_COMMAND* Front();
    void PopFront();
    void Clear();
    uint32_t Count() const { return m_dwCount; }
    bool Empty() const { return m_dwCount == 0; }
    // Exchanges the records and the storage of two rings.
    void Swap(KXHidCommandRing& other);

private:
    bool PrivateGrow();

    std::unique_ptr<_KX_HID_COMMAND[]> m_pRecords;
    uint32_t m_dwCapacity = 0; // 0 or a power of two
    uint32_t m_dwHead = 0;     // slot of the oldest record
    uint32_t m_dwCount = 0;
};
