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
// be held to freeze the thread in the middle of a drain.
class RecordingChannel : public IKXCmdUsbHid {
public:
    bool HidSendCommand(_KX_HID_COMMAND*) override { return true; }
    bool Write(uint8_t* pBuffer, uint32_t cbLength, uint32_t* pcbWritten, void*) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_writes.push_back(pBuffer[1]);
        m_lengths.push_back(cbLength);
        m_changed.notify_all();
        if (m_holdFirst && m_writes.size() == 1)
            m_changed.wait(lock, [this] { return !m_holdFirst; });
        *pcbWritten = cbLength;
        return true;
    }
    bool Read(uint8_t*, uint32_t, uint32_t*, void*) override { return false; }
    int32_t SubInterfaceQuery(int32_t, void*, void**) override { return 0; }
    int32_t SubInterfaceRelease(void*) override { return 0; }
    void Destroy() override {}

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
    bool m_holdFirst = false;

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
        _KX_HID_COMMAND record = Record(tag, tag == 2 ? 0xFF : 0);
        handler.HidCommandSubmit(&record);
    }
    ASSERT_TRUE(channel.WaitForWrites(3));
    handler.WaitStop();
    EXPECT_EQ(channel.Writes(), KXTest::Bytes({1, 2, 3}));
    EXPECT_EQ(channel.Lengths(), (std::vector<uint32_t>{64, 64, 64}));
    EXPECT_EQ(KXTest::DebugCount("< KXThreadOutputHandler::HidCommandSubmit Insert : 0x00 0x01 0x00"), 1u);
}

TEST_F(OutputQueueTest, RecordsSubmittedBeforeStartAreWrittenOnceItRuns)
{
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
    _KX_HID_COMMAND record = Record(9);
    handler.HidCommandSubmit(&record);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(channel.Writes().empty());
    EXPECT_EQ(KXTest::DebugCount("KXThreadOutputHandler::Run exited <<\n"), 1u);
}

TEST_F(OutputQueueTest, StopDuringADrainDropsTheRecordThatEmptiesTheQueue)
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
    std::thread stopper([&] { handler.WaitStop(); });
    while (KXTest::DebugCount("KXThreadOutputHandler::WaitStop >>\n") == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The stop flag is set right after that message.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    channel.ReleaseFirst();
    stopper.join();
    // 2 and 3 had a record behind them; 4 emptied the queue and was dropped.
    EXPECT_EQ(channel.Writes(), KXTest::Bytes({1, 2, 3}));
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
    std::thread a(submit, 0);
    std::thread b(submit, 100);
    a.join();
    b.join();
    ASSERT_TRUE(channel.WaitForWrites(2 * kPerThread));
    handler.WaitStop();
    int lastA = -1;
    int lastB = 99;
    for (uint8_t tag : channel.Writes()) {
        int& last = tag < 100 ? lastA : lastB;
        EXPECT_EQ(tag, last + 1);
        last = tag;
    }
    EXPECT_EQ(lastA, kPerThread - 1);
    EXPECT_EQ(lastB, 100 + kPerThread - 1);
}

} // namespace
