// The microsecond clock and the high-resolution wait on the real Windows
// API: Windows steps its tick count and its time-outs with the system timer
// (15.6 ms unless raised), which these must not.
#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/KXPlatform.h"
#include "platform/win32/KXWin32Timer.h"

#include "KXWin32TestSupport.h"

namespace {

using KXWin32::WaitTimer;

// A wait of one form, freed at the end of the scope.
class Wait {
public:
    // The constructor does not check the result, so a test has to assert that Get() is not null
    // before relying on the wait.
    explicit Wait(WaitTimer timer) : m_pWait(KXWin32::HighResolutionWaitCreateAs(timer)) {}
    ~Wait() { KXOs::HighResolutionWaitFree(m_pWait); }
    // A copy would free the same wait a second time when its scope ends.
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
    KXOs::HIGH_RESOLUTION_WAIT* Get() const { return m_pWait; }

private:
    KXOs::HIGH_RESOLUTION_WAIT* m_pWait;
};

// An event handle closed at the end of the scope.
class Event {
public:
    // Starts unsignalled. A manual-reset event stays signalled until ResetEvent, while an
    // auto-reset one is cleared by the wait it ends, and the tests below rely on that difference.
    explicit Event(bool manualReset) : m_hEvent(KXOs::CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr))
    {
    }
    ~Event() { KXOs::CloseHandle(m_hEvent); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    KXOs::HANDLE Get() const { return m_hEvent; }

private:
    KXOs::HANDLE m_hEvent;
};

const char* Name(WaitTimer timer)
{
    return timer == WaitTimer::HighResolution ? "high-resolution timer" : "system timer at 1 ms";
}

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty. With
// 15 values it returns index 7, the middle one; with an even count it returns the upper of the two
// middle values.
uint64_t Median(std::vector<uint64_t> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

TEST(KXWin32TimerTest, ClockAdvancesInSubMillisecondStepsWithRealTime)
{
    // Every distinct reading within 20 ms: a clock in steps of the system
    // timer shows two or three.
    std::vector<uint64_t> readings{KXOs::QueryPerformanceMicroseconds()};
    // The clock under test also ends the loop. Only changed readings are stored, so back() is the
    // latest distinct one, and on leaving there are at least two readings and therefore at least
    // one step for the median.
    while (readings.back() - readings.front() < 20000) {
        const uint64_t now = KXOs::QueryPerformanceMicroseconds();
        ASSERT_GE(now, readings.back()) << "the clock never goes back";
        if (now != readings.back())
            readings.push_back(now);
    }
    EXPECT_GT(readings.size(), 200u) << "at least ten steps a millisecond";
    std::vector<uint64_t> steps;
    for (size_t i = 1; i < readings.size(); ++i)
        steps.push_back(readings[i] - readings[i - 1]);
    // The median: a thread the scheduler preempts sees one long step.
    EXPECT_LT(Median(steps), 100u) << "microseconds";

    const uint64_t before = KXOs::QueryPerformanceMicroseconds();
    const uint64_t tickBefore = KXOs::GetTickCount64();
    KXOs::Sleep(100);
    const uint64_t elapsed = KXOs::QueryPerformanceMicroseconds() - before;
    const uint64_t tickElapsed = KXOs::GetTickCount64() - tickBefore;
    // A 100 ms sleep may measure up to 5 ms short; the upper limit of 5 s only has to hold on a
    // heavily loaded machine.
    EXPECT_GE(elapsed, 95000u);
    EXPECT_LT(elapsed, 5000000u);
    // Microseconds are divided down to milliseconds. Two periods of 15.6 ms make 31.2 ms, so 40
    // leaves a little room for scheduling.
    EXPECT_NEAR(static_cast<double>(elapsed) / 1000, static_cast<double>(tickElapsed), 40.0)
        << "the same time as the tick count, within two periods of the system timer";
}

// Each length is kept to about a millisecond, never cut short, in both forms.
TEST(KXWin32TimerTest, TimedWaitsLastTheirTimeToAboutAMillisecond)
{
    // Nothing sets this event, so a wait on it can end successfully only by its time-out.
    Event never(false);
    const KXOs::HANDLE handles[] = {never.Get()};
    for (WaitTimer timer : {WaitTimer::HighResolution, WaitTimer::SystemPeriod}) {
        Wait wait(timer);
        ASSERT_NE(wait.Get(), nullptr) << Name(timer);
        for (uint64_t microseconds : {1000u, 2500u, 6000u}) {
            std::vector<uint64_t> elapsed;
            for (int i = 0; i < 15; ++i) {
                const uint64_t start = KXOs::QueryPerformanceMicroseconds();
                ASSERT_EQ(KXOs::HighResolutionWaitForMultipleObjects(wait.Get(), 1, handles, microseconds),
                          static_cast<KXOs::DWORD>(WAIT_TIMEOUT));
                elapsed.push_back(KXOs::QueryPerformanceMicroseconds() - start);
            }
            const uint64_t shortest = *std::min_element(elapsed.begin(), elapsed.end());
            // The shortest of the 15 runs must reach nine tenths of the request: 900, 2250 and
            // 5400 us. One wait cut short is enough to fail.
            EXPECT_GE(shortest, microseconds * 9 / 10) << Name(timer) << ", " << microseconds << " us";
            // The median lets a few preempted runs pass. A 1000 us wait may take 4000 us, still
            // far below the 15.6 ms it could take if it were rounded up to an unraised system
            // timer period.
            EXPECT_LE(Median(elapsed), microseconds + 3000) << Name(timer) << ", " << microseconds << " us";
        }
    }
}

TEST(KXWin32TimerTest, ASignalledHandleEndsTheWaitWithItsIndexAndLeavesNoTimeOutBehind)
{
    for (WaitTimer timer : {WaitTimer::HighResolution, WaitTimer::SystemPeriod}) {
        SCOPED_TRACE(Name(timer));
        Wait wait(timer);
        ASSERT_NE(wait.Get(), nullptr);
        Event first(true);
        Event second(false);
        const KXOs::HANDLE handles[] = {first.Get(), second.Get()};

        KXOs::SetEvent(second.Get());
        // Only the second handle is set, so the result must carry index 1. The two seconds are
        // just a limit in case the signal is missed.
        EXPECT_EQ(KXOs::HighResolutionWaitForMultipleObjects(wait.Get(), 2, handles, 2000000),
                  static_cast<KXOs::DWORD>(WAIT_OBJECT_0 + 1));
        EXPECT_EQ(KXOs::HighResolutionWaitForMultipleObjects(wait.Get(), 2, handles, 0),
                  static_cast<KXOs::DWORD>(WAIT_TIMEOUT))
            << "the auto-reset signal was taken";
        KXOs::SetEvent(first.Get());
        KXOs::SetEvent(second.Get());
        // With both handles signalled the lowest index wins. The wait takes nothing from the
        // second event, and the first is manual-reset, so both are still signalled and have to be
        // reset by hand.
        EXPECT_EQ(KXOs::HighResolutionWaitForMultipleObjects(wait.Get(), 2, handles, 2000),
                  static_cast<KXOs::DWORD>(WAIT_OBJECT_0));
        KXOs::ResetEvent(first.Get());
        KXOs::ResetEvent(second.Get());

        // The time-out of a wait a handle ended does not end the next one.
        KXOs::SetEvent(second.Get());
        // This wait has a 3 ms time-out but is ended by the handle, which leaves a time-out that
        // could still run out later.
        EXPECT_EQ(KXOs::HighResolutionWaitForMultipleObjects(wait.Get(), 2, handles, 3000),
                  static_cast<KXOs::DWORD>(WAIT_OBJECT_0 + 1));
        // Sleeping past those 3 ms means that a leftover time-out would already have expired and
        // would end the next wait early, well short of the 18 ms demanded below.
        KXOs::Sleep(10);
        const uint64_t start = KXOs::QueryPerformanceMicroseconds();
        EXPECT_EQ(KXOs::HighResolutionWaitForMultipleObjects(wait.Get(), 2, handles, 20000),
                  static_cast<KXOs::DWORD>(WAIT_TIMEOUT));
        EXPECT_GE(KXOs::QueryPerformanceMicroseconds() - start, 18000u);
    }
}

// Shared by the test and its thread, and living on the test's stack. The handle is borrowed: the
// Event object closes it.
struct SetLater {
    KXOs::HANDLE hEvent;
    std::atomic<bool> set{false};
};

// The pause gives the test time to enter its wait. The flag is set before the event, so a waiter
// woken by the event must find it true.
KXOs::DWORD SetAfterAPause(void* parameter)
{
    auto* later = static_cast<SetLater*>(parameter);
    KXOs::Sleep(50);
    later->set = true;
    KXOs::SetEvent(later->hEvent);
    return 0;
}

TEST(KXWin32TimerTest, AnEventSetDuringALongOrUntimedWaitEndsItAtOnce)
{
    for (WaitTimer timer : {WaitTimer::HighResolution, WaitTimer::SystemPeriod}) {
        for (uint64_t microseconds : {uint64_t{10000000}, KXOs::INFINITE_MICROSECONDS}) {
            Wait wait(timer);
            Event event(false);
            SetLater later{event.Get()};
            KXOs::HANDLE hThread = KXOs::CreateThread(nullptr, 0, &SetAfterAPause, &later, 0, nullptr);
            ASSERT_NE(hThread, nullptr);
            const KXOs::HANDLE handles[] = {event.Get()};
            const uint64_t start = KXOs::QueryPerformanceMicroseconds();
            EXPECT_EQ(KXOs::HighResolutionWaitForMultipleObjects(wait.Get(), 1, handles, microseconds),
                      static_cast<KXOs::DWORD>(WAIT_OBJECT_0))
                << Name(timer);
            EXPECT_TRUE(later.set.load());
            // Five seconds lies between the 50 ms pause and the 10 s time-out, so it tells a wait
            // ended by the event from one that ran on.
            EXPECT_LT(KXOs::QueryPerformanceMicroseconds() - start, 5000000u) << Name(timer);
            // The thread uses later and the event handle, so it is waited for before both go out
            // of scope.
            KXOs::WaitForSingleObject(hThread, 5000);
            KXOs::CloseHandle(hThread);
        }
    }
}

// Without the high-resolution timer the system timer is raised for timed
// waits only: an untimed wait (a thread gone idle) gives it back.
TEST(KXWin32TimerTest, SystemTimerIsRaisedByTimedWaitsAndGivenBackByAnUntimedOne)
{
    Wait wait(WaitTimer::SystemPeriod);
    ASSERT_NE(wait.Get(), nullptr);
    EXPECT_EQ(KXWin32::HighResolutionWaitTimerGet(wait.Get()), WaitTimer::SystemPeriod);
    // A manual-reset event left signalled lets each wait return at once. The steps check the state
    // of the timer period, not durations.
    Event set(true);
    KXOs::SetEvent(set.Get());
    const KXOs::HANDLE handles[] = {set.Get()};
    struct Step {
        uint64_t microseconds;
        bool raised;
    };
    // The steps share one wait, so their order matters. A zero time-out leaves the period as it
    // was: not raised at the start, still raised after the 5000 us step. Only the untimed waits
    // give it back.
    const Step steps[] = {{0, false}, {1000, true}, {5000, true}, {0, true},
                          {KXOs::INFINITE_MICROSECONDS, false}, {2000, true}, {KXOs::INFINITE_MICROSECONDS, false}};
    for (const Step& step : steps) {
        KXOs::HighResolutionWaitForMultipleObjects(wait.Get(), 1, handles, step.microseconds);
        EXPECT_EQ(KXWin32::HighResolutionWaitPeriodRaised(wait.Get()), step.raised) << step.microseconds << " us";
    }

    Wait timerWait(WaitTimer::HighResolution);
    ASSERT_NE(timerWait.Get(), nullptr) << "the machine has high-resolution timers";
    KXOs::HighResolutionWaitForMultipleObjects(timerWait.Get(), 1, handles, 1000);
    EXPECT_FALSE(KXWin32::HighResolutionWaitPeriodRaised(timerWait.Get())) << "the timer needs no raised period";
}

TEST(KXWin32TimerTest, CreatePicksTheHighResolutionTimerAndTheWaitRefusesBadArguments)
{
    // Held as a plain pointer because the Wait class names a timer form, while this test is about
    // the form that the creating call picks itself. It is freed by hand below.
    KXOs::HIGH_RESOLUTION_WAIT* wait = KXOs::HighResolutionWaitCreate();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(KXWin32::HighResolutionWaitTimerGet(wait), WaitTimer::HighResolution);
    Event event(true);
    std::vector<KXOs::HANDLE> handles(MAXIMUM_WAIT_OBJECTS, event.Get());
    ::SetLastError(0);
    // The full MAXIMUM_WAIT_OBJECTS is refused, although the Windows wait itself accepts that many
    // handles. The last error was cleared first, so the code checked next must come from this
    // call.
    EXPECT_EQ(KXOs::HighResolutionWaitForMultipleObjects(wait, MAXIMUM_WAIT_OBJECTS, handles.data(), 1000),
              static_cast<KXOs::DWORD>(WAIT_FAILED));
    EXPECT_EQ(KXOs::GetLastError(), static_cast<KXOs::DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(KXOs::HighResolutionWaitForMultipleObjects(wait, 0, handles.data(), 1000),
              static_cast<KXOs::DWORD>(WAIT_FAILED));
    EXPECT_EQ(KXOs::HighResolutionWaitForMultipleObjects(nullptr, 1, handles.data(), 1000),
              static_cast<KXOs::DWORD>(WAIT_FAILED));
    KXOs::HighResolutionWaitFree(wait);
    // Freeing null must be harmless, since the Wait destructor frees whatever creation returned.
    KXOs::HighResolutionWaitFree(nullptr);
}

} // namespace
