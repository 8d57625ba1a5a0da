// The simulated machine's performance counter and high-resolution wait.
#include "platform/KXSimPlatformTest.h"

#include <thread>

using namespace KXOs;

namespace {

using KXTest::ElapsedMs;

// A wait object freed at the end of the scope.
class Wait {
public:
    Wait() : m_pWait(HighResolutionWaitCreate()) {}
    ~Wait() { HighResolutionWaitFree(m_pWait); }
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
    HIGH_RESOLUTION_WAIT* Get() const { return m_pWait; }

private:
    HIGH_RESOLUTION_WAIT* m_pWait;
};

class KXSimTimerTest : public KXTest::KXSimPlatformTest {};

TEST_F(KXSimTimerTest, PerformanceCounterIsTheTickInMicrosecondsManualOrReal)
{
    // The manual clock counts milliseconds: 5000 reads as 5,000,000 us, and 3 more make 5,003,000.
    KXSim::ClockSetManual(5000);
    EXPECT_EQ(QueryPerformanceMicroseconds(), 5000000u);
    KXSim::ClockAdvance(3);
    EXPECT_EQ(QueryPerformanceMicroseconds(), 5003000u);
    KXSim::ClockSetReal();
    const uint64_t before = QueryPerformanceMicroseconds();
    KXOs::Sleep(20);
    const uint64_t after = QueryPerformanceMicroseconds();
    EXPECT_EQ(after % 1000, 0u);
    // One millisecond of slack under the 20 ms sleep; the two-second ceiling leaves room for a
    // loaded machine.
    EXPECT_GE(after - before, 19000u);
    EXPECT_LT(after - before, 2000000u);
}

// Time-outs of any length are waited for, never less (rounded up to the
// millisecond); a signalled handle ends the wait with its index, the first
// in the list winning.
TEST_F(KXSimTimerTest, WaitEndsWithTheFirstSignalledHandleOrAfterItsTime)
{
    Wait wait;
    ASSERT_NE(wait.Get(), nullptr);
    // The first event is manual reset and stays signalled after a wait; the second is auto reset,
    // so a wait that it ends clears it.
    HANDLE events[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    // Neither event is signalled yet, so only the time can end these waits; 1 and 1500 us are not
    // whole milliseconds and exercise the rounding.
    for (uint64_t microseconds : {1u, 1500u, 20000u}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(HighResolutionWaitForMultipleObjects(wait.Get(), 2, events, microseconds), WAIT_TIMEOUT);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(elapsed, std::chrono::microseconds(microseconds)) << microseconds << " us";
    }
    SetEvent(events[1]);
    EXPECT_EQ(HighResolutionWaitForMultipleObjects(wait.Get(), 2, events, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(HighResolutionWaitForMultipleObjects(wait.Get(), 2, events, 0), WAIT_TIMEOUT) << "auto reset";
    SetEvent(events[0]);
    SetEvent(events[1]);
    // With both signalled, index 0 is returned and the second event is not consumed. The next
    // check takes that signal, which leaves the event clear for the blocking wait below.
    EXPECT_EQ(HighResolutionWaitForMultipleObjects(wait.Get(), 2, events, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_OBJECT_0) << "the later handle keeps its signal";
    ResetEvent(events[0]);

    std::thread setter([&] {
        // Signals only once a thread is counted as waiting on the event, so the set has to wake a
        // blocked wait.
        KXTest::WaitUntil([&] { return KXSim::WaitingThreads(events[1]) == 1; });
        SetEvent(events[1]);
    });
    const auto start = std::chrono::steady_clock::now();
    // The index counts from the pointer passed, so events[1] on its own is index 0.
    EXPECT_EQ(HighResolutionWaitForMultipleObjects(wait.Get(), 1, &events[1], INFINITE_MICROSECONDS), WAIT_OBJECT_0);
    EXPECT_LT(ElapsedMs(start), 5000);
    setter.join();
    for (HANDLE event : events)
        CloseHandle(event);
}

TEST_F(KXSimTimerTest, WaitRefusesAMissingWaitObjectAndTooManyHandles)
{
    Wait wait;
    // Signalled from the start and manual reset, so an accepted wait succeeds at once and
    // WAIT_FAILED can come only from the arguments.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    for (HANDLE& handle : handles)
        handle = event;
    SetLastError(0);
    EXPECT_EQ(HighResolutionWaitForMultipleObjects(nullptr, 1, &event, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(HighResolutionWaitForMultipleObjects(wait.Get(), MAXIMUM_WAIT_OBJECTS, handles, 0), WAIT_FAILED)
        << "one slot stays free for a timer";
    // MAXIMUM_WAIT_OBJECTS is 64, so 63 handles are still accepted, even as copies of one.
    EXPECT_EQ(HighResolutionWaitForMultipleObjects(wait.Get(), MAXIMUM_WAIT_OBJECTS - 1, handles, 0), WAIT_OBJECT_0);
    EXPECT_EQ(HighResolutionWaitForMultipleObjects(wait.Get(), 0, handles, 0), WAIT_FAILED);
    CloseHandle(event);
}

} // namespace
