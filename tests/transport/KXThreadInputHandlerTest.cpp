/*
 * Runs the thread that reads a wheel's extended collection against a simulated device and checks
 * where its reports go and how it ends. The fixture builds the wheel and one channel, the tests
 * make their own handlers, and reports of kind 3 go to the tuning menu target and of kind 5 to the
 * HUD target. Because the thread blocks in its read, a stop takes two ordered steps: ExitRequest
 * writes a report whose answer completes the read, then WaitStop waits for the thread and cancels
 * the read if it stays pending. Debug messages are counted to follow the thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/KXTestRig.h"
#include "transport/KXThreadInputHandler.h"
#include "transport/KXWinCmdUsbHid.h"

namespace {

// Stands in for both targets at once, so one list keeps the order of calls across the two kinds.
// The mutex is needed because the handler's thread adds entries while the test reads them.
class RecordingTargets : public IKXTuningMenuReportTarget, public IKXHudRequestTarget {
public:
    void DataReportArrived(const uint8_t* pReport) override { Add('T', pReport); }
    void RequestArrived(const uint8_t* pReport) override { Add('H', pReport); }
    std::vector<std::pair<char, uint8_t>> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    bool WaitForCalls(size_t count)
    {
        // Calls takes the lock anew at each poll and returns a copy, so Add can get in between
        // polls.
        return KXTest::WaitUntil([&] { return Calls().size() >= count; });
    }

private:
    void Add(char kind, const uint8_t* pReport)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.emplace_back(kind, pReport[2]);
    }
    std::mutex m_mutex;
    std::vector<std::pair<char, uint8_t>> m_calls;
};

// Builds a 64-byte report: FF, the kind, a tag that lets a test recognise it, then zeros.
// Report(3, 2) is also the wake-up request that ExitRequest writes.
std::vector<uint8_t> Report(uint8_t kind, uint8_t tag)
{
    std::vector<uint8_t> report(64, 0);
    report[0] = 0xFF;
    report[1] = kind;
    report[2] = tag;
    return report;
}

class InputHandlerTest : public KXTest::KXSimTest {
protected:
    void SetUp() override
    {
        KXTest::KXSimTest::SetUp();
        m_wheel = KXTest::AddWheel(0x0006, false);
        // The firmware answers the data-report request with a data report.
        const std::wstring extended = m_wheel.extendedPath;
        // The path is captured by value because the callback outlives SetUp. Its answer is what
        // completes the pending read during a stop; the tag 0xEE tells it from reports pushed by
        // the tests.
        KXSim::OnWrite(extended, [extended](const std::vector<uint8_t>& written) {
            if (written.size() == 64 && written[0] == 0xFF && written[1] == 3 && written[2] == 2)
                KXSim::InputPush(extended, Report(3, 0xEE));
        });
        m_channel = new KXWinCmdUsbHid(nullptr, m_wheel.primaryPath.c_str(), 1);
    }
    void TearDown() override
    {
        // The channel goes first, while the simulated device it has open still exists. The
        // handlers are locals of the test bodies and are gone by now.
        m_channel->Destroy();
        KXTest::KXSimTest::TearDown();
    }
    // The thread is blocked in its read of the extended collection.
    void WaitUntilReading()
    {
        ASSERT_TRUE(KXTest::WaitUntil([this] { return KXSim::PendingReads(m_wheel.extendedPath) == 1; }));
    }
    // The order matters: without the exit request, WaitStop would wait on a pending read without
    // cancelling it.
    void Stop(KXThreadInputHandler& handler)
    {
        handler.ExitRequest();
        handler.WaitStop();
        EXPECT_FALSE(handler.IsRunning());
    }
    KXTest::SimWheel m_wheel;
    KXWinCmdUsbHid* m_channel = nullptr;
};

TEST_F(InputHandlerTest, ReportsGoToTheTargetOfTheirKind)
{
    RecordingTargets targets;
    KXThreadInputHandler handler;
    ASSERT_TRUE(handler.Start(m_channel));
    KXSim::InputPush(m_wheel.extendedPath, Report(3, 1)); // no tuning menu yet: dropped
    KXSim::InputPush(m_wheel.extendedPath, Report(5, 2)); // no HUD yet: dropped
    KXSim::InputPush(m_wheel.extendedPath, Report(4, 3)); // unknown kind
    // All three are read (the thread is back at its fourth read) before targets exist.
    ASSERT_TRUE(KXTest::WaitUntil([] {
        return KXTest::DebugCount("KXThreadInputHandler waiting for input...\n") == 4;
    }));
    WaitUntilReading();
    handler.CmdTuningMenuSet(&targets);
    handler.CmdHudSet(&targets);
    KXSim::InputPush(m_wheel.extendedPath, Report(5, 4));
    KXSim::InputPush(m_wheel.extendedPath, Report(3, 5));
    KXSim::InputPush(m_wheel.extendedPath, Report(4, 6));
    ASSERT_TRUE(targets.WaitForCalls(2));
    Stop(handler);
    // The order is that of the pushes, not of the setters. Tags 1 and 2 are absent, so reports
    // read before a target was set are not kept for it.
    const std::vector<std::pair<char, uint8_t>> expected = {{'H', 4}, {'T', 5}};
    EXPECT_EQ(targets.Calls(), expected);
}

TEST_F(InputHandlerTest, TheReportThatEndsTheReadAfterExitIsNotDispatched)
{
    RecordingTargets targets;
    KXThreadInputHandler handler;
    ASSERT_TRUE(handler.Start(m_channel));
    // The answer to the wake-up has kind 3, so this target would record tag 0xEE if the handler
    // dispatched it.
    handler.CmdTuningMenuSet(&targets);
    WaitUntilReading();
    Stop(handler);
    EXPECT_TRUE(targets.Calls().empty());
    const auto writes = KXSim::Writes(m_wheel.extendedPath);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], Report(3, 2)); // FF 03 02 00 ...
    // The same message is logged whether a report or an error ended the read; the flag is 1 after
    // an exit request and 0 when the device failed.
    EXPECT_EQ(KXTest::DebugCount("KXThreadInputHandler::Run Read failed! m_bExitRequested:1\n"), 1u);
    EXPECT_EQ(KXTest::DebugCount("KXThreadInputHandler::Run exited <<\n"), 1u);
}

TEST_F(InputHandlerTest, StartWhileRunningKeepsTheFirstChannel)
{
    KXThreadInputHandler handler;
    ASSERT_TRUE(handler.Start(m_channel));
    WaitUntilReading();
    // Cleared so that the exact comparison below covers the second Start alone: it returns true,
    // ignores its null channel and logs nothing further.
    KXSim::DebugOutputClear();
    EXPECT_TRUE(handler.Start(nullptr));
    EXPECT_EQ(KXTest::DebugText(), "KXThreadInputHandler::Start >>\n");
    Stop(handler); // the wake-up still goes through the first channel
    EXPECT_EQ(KXSim::Writes(m_wheel.extendedPath).size(), 1u);
}

TEST_F(InputHandlerTest, UnpluggedDeviceEndsTheThread)
{
    KXThreadInputHandler handler;
    ASSERT_TRUE(handler.Start(m_channel));
    KXSim::DeviceRemove(m_wheel.extendedPath);
    EXPECT_TRUE(KXTest::WaitUntil([&] { return !handler.IsRunning(); }));
    EXPECT_EQ(KXTest::DebugCount("KXThreadInputHandler::Run Read failed! m_bExitRequested:0\n"), 1u);
    handler.WaitStop(); // the thread has ended: nothing to wait for
    // An ended thread stays recorded until someone waits for it.
    EXPECT_FALSE(handler.Start(m_channel));
    // The refused Start shows that WaitStop left the ended thread recorded; Wait still finds it
    // and returns true.
    EXPECT_TRUE(handler.Wait());
}

// Clearing a target must also wait out a call in progress: once CmdHudSet(nullptr) returns, the
// owner may destroy the target. The count taken right after it must therefore hold while up to
// about five more reports arrive in the next millisecond.
TEST_F(InputHandlerTest, ClearedTargetIsNeverCalledAgain)
{
    RecordingTargets targets;
    KXThreadInputHandler handler;
    ASSERT_TRUE(handler.Start(m_channel));
    std::atomic<bool> pushing{true};
    std::thread device([&] {
        for (uint8_t i = 0; pushing; ++i) {
            KXSim::InputPush(m_wheel.extendedPath, Report(5, i));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int round = 0; round < 20; ++round) {
        handler.CmdHudSet(&targets);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        handler.CmdHudSet(nullptr);
        const size_t seen = targets.Calls().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(targets.Calls().size(), seen);
    }
    pushing = false;
    // Joined before the handler stops, so no more reports are pushed and the thread no longer uses
    // the locals it captured by reference.
    device.join();
    Stop(handler);
}

// The device never completes the pending read by itself: it does not answer
// the wake-up report, the wake-up cannot be written, or the extended
// collection is gone. The stop cancels the read once the limit has passed.
TEST_F(InputHandlerTest, AReadTheDeviceDoesNotCompleteIsCancelledAfterTheLimit)
{
    struct Case {
        const char* name;
        void (*prepare)(const KXTest::SimWheel& wheel);
        size_t cancelMessages;
    };
    // The cases share one wheel and channel, so their effects add up. The unplugged case has to be
    // last, since a removed device could not give a following case its pending read.
    const Case cases[] = {
        {"no answer", [](const KXTest::SimWheel& wheel) { KXSim::OnWrite(wheel.extendedPath, nullptr); }, 1},
        {"wake-up not written", [](const KXTest::SimWheel& wheel) { KXSim::WriteFail(wheel.extendedPath, true); }, 1},
        {"unplugged", [](const KXTest::SimWheel& wheel) { KXSim::DeviceRemove(wheel.extendedPath); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KXSim::DebugOutputClear();
        KXThreadInputHandler handler;
        ASSERT_TRUE(handler.Start(m_channel));
        WaitUntilReading();
        c.prepare(m_wheel);
        if (c.cancelMessages == 0) { // the failing read ends the thread by itself
            ASSERT_TRUE(KXTest::WaitUntil([&] { return !handler.IsRunning(); }));
        }
        const auto start = std::chrono::steady_clock::now();
        Stop(handler);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(KXTest::DebugCount("KXThreadInputHandler::WaitStop failed! no report within 200 ms, read cancelled\n"),
                  c.cancelMessages);
        if (c.cancelMessages != 0) {
            // The device gets the whole limit to answer before the cancel. The cancelled read then
            // fails with 995 and the thread leaves through its normal exit.
            EXPECT_GE(elapsed, std::chrono::milliseconds(KXThreadInputHandler::kCancelLimitMs));
            EXPECT_EQ(KXTest::DebugCount("KVDeviceBaseWin::PrivateRead ReadFile failed! 995\n"), 1u);
        }
        EXPECT_EQ(KXTest::DebugCount("KXThreadInputHandler::Run exited <<\n"), 1u);
    }
}

TEST_F(InputHandlerTest, WaitStopWithoutExitRequestDoesNotCancel)
{
    KXThreadInputHandler handler;
    ASSERT_TRUE(handler.Start(m_channel));
    WaitUntilReading();
    std::atomic<bool> stopped{false};
    // WaitStop blocks here, so it runs on a thread of its own while the test watches the read.
    std::thread stopper([&] {
        handler.WaitStop();
        stopped = true;
    });
    // Well past the cancel limit, the read is still pending: only an exit
    // request makes the stop cancel it.
    EXPECT_FALSE(KXTest::WaitUntil([&] { return stopped.load(); }, 3 * KXThreadInputHandler::kCancelLimitMs));
    EXPECT_EQ(KXSim::PendingReads(m_wheel.extendedPath), 1u);
    KXSim::DeviceRemove(m_wheel.extendedPath); // the failing read ends it
    stopper.join();
    EXPECT_FALSE(handler.IsRunning());
    EXPECT_EQ(KXTest::DebugCount("read cancelled"), 0u);
}

// The handler has been given no channel yet, so both calls must return without using one.
TEST_F(InputHandlerTest, ExitRequestWithoutStartWritesNothing)
{
    KXThreadInputHandler handler;
    handler.ExitRequest();
    handler.WaitStop();
    EXPECT_TRUE(KXSim::Writes(m_wheel.extendedPath).empty());
}

} // namespace
