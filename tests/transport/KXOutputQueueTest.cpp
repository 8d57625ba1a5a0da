/*
 * Drives the output handler and its bounded queue against a fake channel, to pin down order,
 * draining at a stop, reaction to failed writes and the capacity limit. Each test submits tagged
 * records from its own thread or helper threads; the handler's thread takes them and calls the
 * channel's Write, which stores the tag and length under a mutex. The tests wait on that store's
 * condition variable, so they need no fixed sleeps. Where a stop has to meet a drain in progress,
 * the first write is held, the stop requested, and only then the write released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/KXDebugTrace.h"
#include "support/KXTestRig.h"
#include "transport/KXThreadOutputHandler.h"

namespace {

// A channel that records what the output thread writes; its first write can
// be held to freeze the thread in the middle of a drain, and the write of one
// tag can fail as a write to an unplugged device does.
class RecordingChannel : public IKXCmdUsbHid {
public:
    // Succeeds without recording anything, so a record sent this way would not show up in
    // Writes().
    bool HidSendCommand(_KX_HID_COMMAND*) override { return true; }
    bool Write(uint8_t* pBuffer, uint32_t cbLength, uint32_t* pcbWritten, void*) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Byte 0 of the buffer is the report id, so the tag that Record() puts in Raw[0] arrives
        // at index 1. The push and the notify come before the hold and before the result is
        // chosen, so a held or failing write already counts as seen.
        m_writes.push_back(pBuffer[1]);
        m_lengths.push_back(cbLength);
        m_changed.notify_all();
        // The wait gives up the mutex while it blocks, which lets the test call WaitForWrites,
        // Writes and ReleaseFirst during the hold. Only the write that brings the size to 1 can
        // stop here.
        if (m_holdFirst && m_writes.size() == 1)
            m_changed.wait(lock, [this] { return !m_holdFirst; });
        *pcbWritten = cbLength;
        return pBuffer[1] != m_failingTag;
    }
    bool Read(uint8_t*, uint32_t, uint32_t*, void*) override { return false; }
    int32_t SubInterfaceQuery(int32_t, void*, void**) override { return 0; }
    int32_t SubInterfaceRelease(void*) override { return 0; }
    void Destroy() override {}

    // Counts attempts, failed ones included, and may return while the last of them is still inside
    // Write. Gives false after five seconds, so a handler that stalls fails the test instead of
    // hanging it.
    bool WaitForWrites(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_writes.size() >= count; });
    }
    void ReleaseFirst()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holdFirst = false;
        m_changed.notify_all();
    }
    // Returns a copy made under the lock, so the caller can go through it while the output thread
    // keeps appending.
    std::vector<uint8_t> Writes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }
    std::vector<uint32_t> Lengths()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lengths;
    }
    // Tests set this and the failing tag before Start, while no output thread reads them; later
    // the hold is changed only through ReleaseFirst, under the mutex.
    bool m_holdFirst = false;
    uint8_t m_failingTag = 0; // 0: every write succeeds

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint8_t> m_writes;
    std::vector<uint32_t> m_lengths;
};

_KX_HID_COMMAND Record(uint8_t tag, uint8_t reportId = 0)
{
    _KX_HID_COMMAND record{};
    record.ReportId = reportId;
    record.u.Raw[0] = tag;
    return record;
}

class OutputQueueTest : public KXTest::KXSimTest {};

TEST_F(OutputQueueTest, WritesInSubmissionOrderWithLength64)
{
    RecordingChannel channel;
    KXThreadOutputHandler handler;
    ASSERT_TRUE(handler.Start(&channel));
    for (uint8_t tag : {1, 2, 3}) {
        // Tag 2 goes out under report id 0xFF to show that the id changes neither the order nor
        // the length of 64.
        _KX_HID_COMMAND record = Record(tag, tag == 2 ? 0xFF : 0);
        handler.HidCommandSubmit(&record);
    }
    ASSERT_TRUE(channel.WaitForWrites(3));
    handler.WaitStop();
    EXPECT_EQ(channel.Writes(), KXTest::Bytes({1, 2, 3}));
    EXPECT_EQ(channel.Lengths(), (std::vector<uint32_t>{64, 64, 64}));
    // The three bytes are report id, tag and the zero after it, so only the first record matches:
    // the second starts 0xFF 0x02 and the third 0x00 0x03.
    EXPECT_EQ(KXTest::DebugCount("< KXThreadOutputHandler::HidCommandSubmit Insert : 0x00 0x01 0x00"), 1u);
}

TEST_F(OutputQueueTest, RecordsSubmittedBeforeStartAreWrittenOnceItRuns)
{
    // Declared before the handler and therefore destroyed after it, so the channel outlives the
    // handler that writes to it.
    RecordingChannel channel;
    KXThreadOutputHandler handler;
    for (uint8_t tag : {7, 8}) {
        _KX_HID_COMMAND record = Record(tag);
        handler.HidCommandSubmit(&record);
    }
    ASSERT_TRUE(handler.Start(&channel));
    ASSERT_TRUE(channel.WaitForWrites(2));
    EXPECT_EQ(channel.Writes(), KXTest::Bytes({7, 8}));
}

TEST_F(OutputQueueTest, StopWhileIdleWritesNothingMore)
{
    RecordingChannel channel;
    KXThreadOutputHandler handler;
    ASSERT_TRUE(handler.Start(&channel));
    handler.WaitStop();
    EXPECT_FALSE(handler.IsRunning());
    // The thread has ended: nobody takes this record from the queue.
    _KX_HID_COMMAND record = Record(9);
    handler.HidCommandSubmit(&record);
    EXPECT_TRUE(channel.Writes().empty());
    EXPECT_EQ(KXTest::DebugCount("KXThreadOutputHandler::Run exited <<\n"), 1u);
}

// The stop arrives while the thread is inside the first write of a drain.
TEST_F(OutputQueueTest, StopDuringADrainWritesEveryQueuedRecord)
{
    RecordingChannel channel;
    channel.m_holdFirst = true;
    KXThreadOutputHandler handler;
    ASSERT_TRUE(handler.Start(&channel));
    for (uint8_t tag : {1, 2, 3, 4}) {
        _KX_HID_COMMAND record = Record(tag);
        handler.HidCommandSubmit(&record);
    }
    ASSERT_TRUE(channel.WaitForWrites(1)); // the thread is inside the first write
    // WaitStop blocks until the output thread ends, and that thread sits in the held write.
    // Calling it here directly would deadlock, since ReleaseFirst would never be reached.
    std::thread stopper([&] { handler.WaitStop(); });
    // The write is released only once the stop request is visible; otherwise the drain could
    // finish first and the stop would find an idle thread. This is an EXPECT because an ASSERT
    // would return with stopper still joinable, and destroying it then terminates the process.
    EXPECT_TRUE(KXTest::WaitUntil([&] { return handler.IsStopRequested(); }));
    channel.ReleaseFirst();
    stopper.join();
    EXPECT_EQ(channel.Writes(), KXTest::Bytes({1, 2, 3, 4}));
    EXPECT_EQ(KXTest::DebugCount("failed!"), 0u);
}

TEST_F(OutputQueueTest, RecordsQueuedBeforeAStopOfAnIdleThreadAreAllWritten)
{
    // Whether the stop or the data reaches the thread first varies from run to run, so the case is
    // repeated to meet both orders.
    for (int round = 0; round < 50; ++round) {
        RecordingChannel channel;
        KXThreadOutputHandler handler;
        ASSERT_TRUE(handler.Start(&channel));
        for (uint8_t tag = 1; tag <= 20; ++tag) {
            _KX_HID_COMMAND record = Record(tag);
            handler.HidCommandSubmit(&record);
        }
        handler.WaitStop(); // at once: the thread may not have woken for the data yet
        ASSERT_EQ(channel.Writes().size(), 20u) << "round " << round;
        EXPECT_EQ(channel.Writes().back(), 20);
    }
}

TEST_F(OutputQueueTest, AFailedWriteDuringTheStopEndsTheDrain)
{
    RecordingChannel channel;
    channel.m_holdFirst = true;
    channel.m_failingTag = 2; // the device is gone from the second record on
    KXThreadOutputHandler handler;
    ASSERT_TRUE(handler.Start(&channel));
    for (uint8_t tag : {1, 2, 3, 4}) {
        _KX_HID_COMMAND record = Record(tag);
        handler.HidCommandSubmit(&record);
    }
    ASSERT_TRUE(channel.WaitForWrites(1));
    std::thread stopper([&] { handler.WaitStop(); });
    EXPECT_TRUE(KXTest::WaitUntil([&] { return handler.IsStopRequested(); }));
    channel.ReleaseFirst();
    stopper.join();
    // The refused record 2 is listed because the channel records before it fails. Records 3 and 4
    // are never tried, and they are the two the message counts as dropped.
    EXPECT_EQ(channel.Writes(), KXTest::Bytes({1, 2}));
    EXPECT_EQ(KXTest::DebugCount("KXThreadOutputHandler::Run failed! Write failed while stopping, 2 records dropped\n"),
              1u);
}

TEST_F(OutputQueueTest, AFailedWriteWhileRunningIsDroppedAndTheNextFollows)
{
    RecordingChannel channel;
    channel.m_failingTag = 2;
    KXThreadOutputHandler handler;
    ASSERT_TRUE(handler.Start(&channel));
    for (uint8_t tag : {1, 2, 3}) {
        _KX_HID_COMMAND record = Record(tag);
        handler.HidCommandSubmit(&record);
    }
    // All three attempts must be in before the stop: a failure of record 2 after a stop request
    // would end the drain and leave record 3 unwritten.
    ASSERT_TRUE(channel.WaitForWrites(3));
    handler.WaitStop();
    EXPECT_EQ(channel.Writes(), KXTest::Bytes({1, 2, 3}));
}

TEST_F(OutputQueueTest, AFullQueueRefusesRecordsAndSaysSoOnce)
{
    KXVectorHidCommands queue;
    _KX_HID_COMMAND record = Record(1);
    for (size_t i = 0; i < KXVectorHidCommands::kCapacity; ++i)
        ASSERT_TRUE(queue.Push(record)) << i;
    EXPECT_FALSE(queue.Push(record));
    EXPECT_FALSE(queue.Push(record));
    EXPECT_EQ(queue.Count(), KXVectorHidCommands::kCapacity);
    EXPECT_EQ(KXTest::DebugCount("KXVectorHidCommands::Push failed! kCapacity == m_Queue.size()\n"), 1u);
    KXHidCommandRing batch;
    // Taking the batch empties the queue, so Count() falls to 0, yet the taken records keep their
    // places until Release gives them back.
    ASSERT_EQ(queue.TakeAll(batch), KXVectorHidCommands::kCapacity);
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_FALSE(queue.Push(record)) << "taken records count until they are given back";
    // One place comes back, so exactly one push fits and the next is refused.
    queue.Release(1);
    EXPECT_TRUE(queue.Push(record)) << "room again";
    EXPECT_FALSE(queue.Push(record));
    // Four pushes were refused but two messages appear: the first three refusals belong to one
    // full spell, and the successful push ended it.
    EXPECT_EQ(KXTest::DebugCount("KXVectorHidCommands::Push failed! kCapacity == m_Queue.size()\n"), 2u)
        << "a new episode of a full queue is reported again";
}

// What the thread has taken from the queue and not yet written still waits:
// with the thread stuck in a write, the record in that write and those
// queued behind it together reach the capacity. Once written they make
// room again.
TEST_F(OutputQueueTest, RecordsTakenForWritingCountAgainstTheCapacityUntilWritten)
{
    RecordingChannel channel;
    channel.m_holdFirst = true;
    KXThreadOutputHandler handler;
    ASSERT_TRUE(handler.Start(&channel));
    _KX_HID_COMMAND record = Record(0);
    ASSERT_TRUE(handler.HidCommandSubmit(&record));
    ASSERT_TRUE(channel.WaitForWrites(1));
    // Starts at 1 for record 0, which is already held in Write. The loop offers kCapacity + 9
    // more, of which kCapacity - 1 fit and the last ten are refused.
    size_t accepted = 1;
    for (size_t i = 1; i < KXVectorHidCommands::kCapacity + 10; ++i) {
        record = Record(static_cast<uint8_t>(i));
        accepted += handler.HidCommandSubmit(&record) ? 1 : 0;
    }
    EXPECT_EQ(accepted, KXVectorHidCommands::kCapacity);
    channel.ReleaseFirst();
    ASSERT_TRUE(channel.WaitForWrites(KXVectorHidCommands::kCapacity));
    record = Record(0xEE);
    EXPECT_TRUE(handler.HidCommandSubmit(&record)) << "written records no longer count";
    ASSERT_TRUE(channel.WaitForWrites(KXVectorHidCommands::kCapacity + 1));
    handler.WaitStop();
    const std::vector<uint8_t> writes = channel.Writes();
    ASSERT_EQ(writes.size(), KXVectorHidCommands::kCapacity + 1);
    // The refused records were the last ones offered, so the accepted tags run without a gap,
    // wrapping at 256 through the cast to a byte.
    for (size_t i = 0; i < KXVectorHidCommands::kCapacity; ++i)
        ASSERT_EQ(writes[i], static_cast<uint8_t>(i)) << "write " << i;
    EXPECT_EQ(writes.back(), 0xEE);
}

TEST_F(OutputQueueTest, ManySubmittersKeepEachOwnOrder)
{
    RecordingChannel channel;
    KXThreadOutputHandler handler;
    ASSERT_TRUE(handler.Start(&channel));
    constexpr int kPerThread = 50;
    auto submit = [&](uint8_t base) {
        for (int i = 0; i < kPerThread; ++i) {
            _KX_HID_COMMAND record = Record(static_cast<uint8_t>(base + i));
            handler.HidCommandSubmit(&record);
        }
    };
    // The bases give separate tag ranges, 0 to 49 and 100 to 149, so a tag alone tells which
    // thread submitted it.
    std::thread a(submit, 0);
    std::thread b(submit, 100);
    a.join();
    b.join();
    ASSERT_TRUE(channel.WaitForWrites(2 * kPerThread));
    handler.WaitStop();
    // Each starts one below its range, so the first tags expected are 0 and 100. The two sequences
    // may interleave freely, but a lost, repeated or swapped record within one breaks the step of
    // one.
    int lastA = -1;
    int lastB = 99;
    for (uint8_t tag : channel.Writes()) {
        int& last = tag < 100 ? lastA : lastB;
        EXPECT_EQ(tag, last + 1);
        last = tag;
    }
    // The loop would also pass if a thread's last records were missing; the end values 49 and 149
    // rule that out.
    EXPECT_EQ(lastA, kPerThread - 1);
    EXPECT_EQ(lastB, 100 + kPerThread - 1);
}

} // namespace
