#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "transport/KXHidCommandRing.h"

namespace {

// Records tagged with a 16-bit number in bytes 1 and 2.
_KX_HID_COMMAND Tagged(uint32_t tag)
{
    _KX_HID_COMMAND record{};
    record.u.Raw[0] = static_cast<uint8_t>(tag);
    record.u.Raw[1] = static_cast<uint8_t>(tag >> 8);
    record.u.Raw[62] = 0xA5; // the far end of the record travels too
    return record;
}

uint32_t TagOf(const _KX_HID_COMMAND& record)
{
    EXPECT_EQ(record.u.Raw[62], 0xA5);
    return record.u.Raw[0] | (record.u.Raw[1] << 8u);
}

std::vector<uint32_t> PopAll(KXHidCommandRing& ring)
{
    std::vector<uint32_t> tags;
    for (; !ring.Empty(); ring.PopFront())
        tags.push_back(TagOf(*ring.Front()));
    return tags;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t end)
{
    std::vector<uint32_t> tags;
    for (uint32_t tag = first; tag < end; ++tag)
        tags.push_back(tag);
    return tags;
}

TEST(KXHidCommandRingTest, AnEmptyRingHasNoFrontAndPoppingItChangesNothing)
{
    KXHidCommandRing ring;
    EXPECT_TRUE(ring.Empty());
    EXPECT_EQ(ring.Front(), nullptr);
    ring.PopFront();
    EXPECT_EQ(ring.Count(), 0u);
    ASSERT_TRUE(ring.PushBack(Tagged(1)));
    EXPECT_EQ(PopAll(ring), Range(1, 2));
}

// Records keep their order wherever the oldest one lies in storage when the
// ring wraps around its end or grows.
TEST(KXHidCommandRingTest, OrderSurvivesWrappingAndGrowingFromAnyHead)
{
    constexpr uint32_t kFull = KXHidCommandRing::kInitialCapacity;
    for (uint32_t head : {0u, 1u, kFull / 2, kFull - 1}) {
        KXHidCommandRing ring;
        for (uint32_t tag = 0; tag < kFull; ++tag)
            ASSERT_TRUE(ring.PushBack(Tagged(tag)));
        for (uint32_t i = 0; i < head; ++i)
            ring.PopFront();
        // Refill to full (the newest records wrap to the start of storage),
        // then past it, which grows the ring.
        for (uint32_t tag = kFull; tag < 3 * kFull + head; ++tag)
            ASSERT_TRUE(ring.PushBack(Tagged(tag)));
        EXPECT_EQ(ring.Count(), 3 * kFull);
        EXPECT_EQ(PopAll(ring), Range(head, 3 * kFull + head)) << "head " << head;
    }
}

TEST(KXHidCommandRingTest, SwapExchangesRecordsAndClearEmpties)
{
    KXHidCommandRing queue;
    KXHidCommandRing batch;
    for (uint32_t tag = 0; tag < 5; ++tag)
        ASSERT_TRUE(queue.PushBack(Tagged(tag)));
    queue.PopFront();
    batch.Swap(queue);
    EXPECT_TRUE(queue.Empty());
    ASSERT_TRUE(queue.PushBack(Tagged(100))) << "the ring that came from the batch takes records";
    EXPECT_EQ(PopAll(batch), Range(1, 5));
    EXPECT_EQ(PopAll(queue), Range(100, 101));

    ASSERT_TRUE(batch.PushBack(Tagged(7)));
    batch.Clear();
    EXPECT_TRUE(batch.Empty());
    EXPECT_EQ(batch.Front(), nullptr);
    ASSERT_TRUE(batch.PushBack(Tagged(8)));
    EXPECT_EQ(PopAll(batch), Range(8, 9));
}

} // namespace
