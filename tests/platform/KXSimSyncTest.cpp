/*
 * Exercises the simulated kernel objects that threads synchronise with: events, single and
 * multiple waits, thread handles and critical sections, along with the per-thread last error, the
 * tick clock and sleeps. Where a test must show that a blocked thread wakes, it first polls KXSim
 * for the number of waiters and only then signals, so the result does not depend on which thread
 * gets ahead. Timeouts are measured with the steady clock because the simulated tick can be set by
 * hand. The thread tests share Worker and WorkerRoutine, whose event decides when the routine may
 * return.
 */
#include "platform/KXSimPlatformTest.h"

#include <atomic>

using namespace KXOs;

namespace {

using KXTest::ElapsedMs;

class KXSimSyncTest : public KXTest::KXSimPlatformTest {
};

// Both kinds of event pass through the same steps and differ only in the second wait: a
// manual-reset event satisfies it again, while an auto-reset event was spent by the first and
// times out.
TEST_F(KXSimSyncTest, ManualResetStaysSignalledAutoResetIsConsumedByOneWait)
{
    struct Case {
        BOOL manualReset;
        DWORD secondWait;
    };
    for (const Case c : {Case{TRUE, WAIT_OBJECT_0}, Case{FALSE, WAIT_TIMEOUT}}) {
        SCOPED_TRACE(c.manualReset ? "manual reset" : "auto reset");
        HANDLE event = CreateEventW(nullptr, c.manualReset, FALSE, nullptr);
        ASSERT_NE(event, nullptr);
        // A usable handle must differ from both values that Windows calls use to report failure,
        // null and INVALID_HANDLE_VALUE.
        ASSERT_NE(event, INVALID_HANDLE_VALUE);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        EXPECT_EQ(SetEvent(event), TRUE);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait);
        EXPECT_EQ(ResetEvent(event), TRUE);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        EXPECT_EQ(CloseHandle(event), TRUE);
    }
    // An auto-reset event that starts out set satisfies a wait without any SetEvent.
    HANDLE initiallySet = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(initiallySet, 0), WAIT_OBJECT_0);
    EXPECT_EQ(CloseHandle(initiallySet), TRUE);
}

TEST_F(KXSimSyncTest, WaitAnyReturnsTheLowestSignalledIndex)
{
    // Events 0 and 1 are auto reset and event 2 is manual reset, so the waits below can tell a
    // consumed signal from a lasting one.
    HANDLE events[3] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr),
                        CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
    // Event 2 is set before event 1, so a result of index 1 shows that the position in the array
    // decides and not the order of signalling.
    SetEvent(events[2]);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    // Only the winner's signal was taken: the auto-reset event 1 is spent.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2) << "manual reset stays set";
    for (HANDLE event : events)
        EXPECT_EQ(CloseHandle(event), TRUE);
}

TEST_F(KXSimSyncTest, WaitAllNeedsEveryObjectAndThenConsumesThem)
{
    HANDLE events[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    SetEvent(events[0]);
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 20), WAIT_TIMEOUT);
    // This wait takes the signal of event 0, so it has to be set again for the successful wait-all
    // below.
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0) << "a failed wait-all consumes nothing";
    SetEvent(events[0]);
    std::thread setter([&] {
        // The wait-all blocks with only the first event set.
        EXPECT_TRUE(KXTest::WaitUntil([&] { return KXSim::WaitingThreads(events[1]) == 1; }));
        SetEvent(events[1]);
    });
    // A completed wait-all returns WAIT_OBJECT_0 and no particular index. The wait-any after it
    // times out because both auto-reset events were consumed.
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 5000), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
    for (HANDLE event : events)
        EXPECT_EQ(CloseHandle(event), TRUE);
}

TEST_F(KXSimSyncTest, TimeoutsRunInRealTimeAndInfiniteWaitsWake)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    KXSim::ClockSetManual(1000); // the tick is independent of waits
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 60), WAIT_TIMEOUT);
    // ElapsedMs cuts off fractions, so a wait that ended after 59.9 ms would count as 59 and fail.
    EXPECT_GE(ElapsedMs(start), 60);
    EXPECT_EQ(GetTickCount64(), 1000u);

    std::thread setter([&] {
        // An EXPECT, so that SetEvent runs even when the check fails. The main thread waits
        // without a timeout and would otherwise hang.
        EXPECT_TRUE(KXTest::WaitUntil([&] { return KXSim::WaitingThreads(event) == 1; }));
        SetEvent(event);
    });
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(KXSim::WaitingThreads(event), 0u);
    EXPECT_EQ(CloseHandle(event), TRUE);
}

TEST_F(KXSimSyncTest, WaitingThreadsCountsTheWaitsOnEachObjectWhileTheyLast)
{
    // Manual reset, so that one SetEvent releases both threads. An auto-reset event would let only
    // one of them go.
    HANDLE events[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    EXPECT_EQ(KXSim::WaitingThreads(events[0]), 0u);
    std::thread single([&] { WaitForSingleObject(events[0], 5000); });
    std::thread both([&] { WaitForMultipleObjects(2, events, FALSE, 5000); });
    ASSERT_TRUE(KXTest::WaitUntil([&] { return KXSim::WaitingThreads(events[0]) == 2; }));
    // Read directly after the count on the first event reached 2, so a wait on several objects has
    // to be counted on all of them together.
    EXPECT_EQ(KXSim::WaitingThreads(events[1]), 1u);
    SetEvent(events[0]);
    single.join();
    both.join();
    EXPECT_EQ(KXSim::WaitingThreads(events[0]), 0u);
    EXPECT_EQ(KXSim::WaitingThreads(events[1]), 0u);
    // A handle that was never opened has no waiters: the answer is 0 and not an error.
    EXPECT_EQ(KXSim::WaitingThreads(reinterpret_cast<HANDLE>(0x7777)), 0u);
    for (HANDLE event : events)
        EXPECT_EQ(CloseHandle(event), TRUE);
}

TEST_F(KXSimSyncTest, InvalidWaitsFail)
{
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE bad = reinterpret_cast<HANDLE>(0x12345678);
    // Clears the last error so that an old value cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The first event is already set, yet the call fails: a bad handle anywhere in the array
    // counts before any signal does.
    HANDLE mixed[2] = {event, bad};
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForMultipleObjects(0, mixed, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetEvent(bad), FALSE);
    EXPECT_EQ(CloseHandle(bad), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CloseHandle(event), TRUE);
    EXPECT_EQ(CloseHandle(event), FALSE) << "closed twice";
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED) << "closed handle";
}

TEST_F(KXSimSyncTest, LastErrorBelongsToEachThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // Starts at 1 so that the later check for ERROR_SUCCESS proves the other thread stored its
    // value. A new thread begins without an error, whatever its creator has set.
    DWORD seenByOther = 1;
    std::thread other([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_GEN_FAILURE);
    });
    other.join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// --- threads ------------------------------------------------------------------

struct Worker {
    // Event the routine waits for before it returns, or null to return at once. The test that
    // creates the event also closes it.
    HANDLE go = nullptr;
    // Atomic because the test reads it while the routine may be running.
    std::atomic<bool> ran{false};
    // Becomes the thread's exit code. The tests set it before they create the thread.
    DWORD result = 0;
};

// Marks its start before it blocks, so ran can be true while the thread is still active. The
// Worker lives on the test's stack, so a test must not return before the routine has.
DWORD WorkerRoutine(void* parameter)
{
    auto* worker = static_cast<Worker*>(parameter);
    worker->ran = true;
    if (worker->go != nullptr)
        WaitForSingleObject(worker->go, INFINITE);
    return worker->result;
}

// Returns 0 if the query itself fails, with the failure already recorded by the EXPECT. For a
// running thread the code is STILL_ACTIVE.
DWORD ExitCode(HANDLE thread)
{
    DWORD code = 0;
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    return code;
}

TEST_F(KXSimSyncTest, ThreadIsStillActiveUntilItsRoutineReturns)
{
    Worker worker;
    worker.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    worker.result = 42;
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, WorkerRoutine, &worker, 0, &threadId);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(threadId, 0u);
    // Holds whether or not the thread has got going yet, since it cannot return before go is set.
    EXPECT_EQ(ExitCode(thread), STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    SetEvent(worker.go);
    EXPECT_EQ(WaitForSingleObject(thread, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
    EXPECT_EQ(ExitCode(thread), 42u);
    EXPECT_TRUE(worker.ran);
    EXPECT_EQ(CloseHandle(thread), TRUE);
    EXPECT_EQ(CloseHandle(worker.go), TRUE);
}

TEST_F(KXSimSyncTest, SuspendedThreadRunsOnlyAfterResume)
{
    Worker worker;
    worker.result = 7;
    HANDLE thread = CreateThread(nullptr, 0, WorkerRoutine, &worker, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    // With go null the routine would finish at once if it ran, so this pause gives a wrongly
    // started thread time to set ran.
    KXOs::Sleep(30);
    EXPECT_FALSE(worker.ran);
    EXPECT_EQ(ExitCode(thread), STILL_ACTIVE);
    // ResumeThread returns the suspend count from before the call: 1 here, and 0 further down when
    // the thread is no longer suspended.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 2000), WAIT_OBJECT_0);
    EXPECT_TRUE(worker.ran);
    EXPECT_EQ(ExitCode(thread), 7u);
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_EQ(CloseHandle(thread), TRUE);
}

TEST_F(KXSimSyncTest, OnlyANeverResumedThreadCanBeTerminated)
{
    Worker suspended;
    HANDLE never = CreateThread(nullptr, 0, WorkerRoutine, &suspended, CREATE_SUSPENDED, nullptr);
    // Ending the suspended thread signals its handle and makes 99 its exit code, although the
    // routine has not run.
    EXPECT_EQ(TerminateThread(never, 99), TRUE);
    EXPECT_EQ(WaitForSingleObject(never, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(never), 99u);
    EXPECT_EQ(ResumeThread(never), 1u) << "the suspend count is still there";
    KXOs::Sleep(20);
    EXPECT_FALSE(suspended.ran) << "a terminated thread never runs its routine";
    EXPECT_EQ(CloseHandle(never), TRUE);

    Worker running;
    running.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, WorkerRoutine, &running, 0, nullptr);
    EXPECT_EQ(TerminateThread(thread, 1), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    SetEvent(running.go);
    EXPECT_EQ(WaitForSingleObject(thread, 2000), WAIT_OBJECT_0);
    // The exit code is the worker's own 0 and not the 1 passed to TerminateThread, so the refused
    // call changed nothing.
    EXPECT_EQ(ExitCode(thread), 0u);
    EXPECT_EQ(CloseHandle(thread), TRUE);
    EXPECT_EQ(CloseHandle(running.go), TRUE);
}

TEST_F(KXSimSyncTest, AWaiterKeepsTheThreadObjectAfterItsHandleCloses)
{
    Worker worker;
    worker.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, WorkerRoutine, &worker, 0, nullptr);
    // Starts as WAIT_FAILED so that only a wait that really succeeded passes the check.
    std::atomic<DWORD> waitResult{WAIT_FAILED};
    std::thread waiter([&] { waitResult = WaitForSingleObject(thread, 5000); });
    // The waiter has to be inside its wait before the handle closes. A wait begun afterwards would
    // fail on a closed handle.
    ASSERT_TRUE(KXTest::WaitUntil([&] { return KXSim::WaitingThreads(thread) == 1; }));
    EXPECT_EQ(CloseHandle(thread), TRUE);
    SetEvent(worker.go);
    waiter.join();
    EXPECT_EQ(waitResult, WAIT_OBJECT_0);
    EXPECT_EQ(CloseHandle(worker.go), TRUE);
}

TEST_F(KXSimSyncTest, ThreadCreationFailureCanBeInjected)
{
    Worker worker;
    KXSim::ThreadCreateFail(true);
    SetLastError(0);
    EXPECT_EQ(CreateThread(nullptr, 0, WorkerRoutine, &worker, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    KXSim::Reset(); // clears the injection
    HANDLE thread = CreateThread(nullptr, 0, WorkerRoutine, &worker, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(CloseHandle(thread), TRUE);
    // The closed handle is reported as invalid even though the pointer for the code is null.
    EXPECT_EQ(GetExitCodeThread(thread, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// --- critical sections --------------------------------------------------------

TEST_F(KXSimSyncTest, CriticalSectionIsReentrantAndExcludesOtherThreads)
{
    // The section is allocated, initialised, used, deleted and freed, in that order.
    CRITICAL_SECTION* section = CriticalSectionAllocate();
    ASSERT_NE(section, nullptr);
    InitializeCriticalSection(section);
    EnterCriticalSection(section);
    // The section is now held twice, so it takes two leaves to let another thread in.
    EnterCriticalSection(section); // the owner enters again

    std::atomic<bool> otherEntered{false};
    std::thread other([&] {
        EnterCriticalSection(section);
        otherEntered = true;
        LeaveCriticalSection(section);
    });
    // Waits until the other thread is blocked. Otherwise otherEntered could be false merely
    // because that thread had not started.
    ASSERT_TRUE(KXTest::WaitUntil([&] { return KXSim::CriticalSectionWaiters(section) == 1; }));
    LeaveCriticalSection(section);
    EXPECT_FALSE(otherEntered) << "still held once";
    EXPECT_EQ(KXSim::CriticalSectionWaiters(section), 1u);
    LeaveCriticalSection(section);
    other.join();
    EXPECT_TRUE(otherEntered);
    EXPECT_EQ(KXSim::CriticalSectionWaiters(section), 0u);

    // Guarded increments from several threads all count.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The counter is a plain int, so updates would be lost if the section let two threads in
        // together. Four threads with 1000 increments each must give exactly 4000.
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                EnterCriticalSection(section);
                ++counter;
                LeaveCriticalSection(section);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 4000);
    DeleteCriticalSection(section);
    CriticalSectionFree(section);
}

// --- clock --------------------------------------------------------------------

TEST_F(KXSimSyncTest, ManualClockIsUnderTheTestsControl)
{
    KXSim::ClockSetManual(5000);
    EXPECT_EQ(GetTickCount64(), 5000u);
    KXSim::ClockAdvance(250);
    EXPECT_EQ(GetTickCount64(), 5250u);
    const auto start = std::chrono::steady_clock::now();
    KXOs::Sleep(30); // sleeps stay real
    EXPECT_GE(ElapsedMs(start), 30);
    EXPECT_EQ(GetTickCount64(), 5250u);

    KXSim::ClockSetReal();
    const uint64_t first = GetTickCount64();
    EXPECT_GT(first, 60u * 60u * 1000u) << "the machine has been up for a while";
    KXOs::Sleep(20);
    const uint64_t second = GetTickCount64();
    // One millisecond less than the sleep, as both readings are whole milliseconds. The upper
    // limit leaves room for a slow machine.
    EXPECT_GE(second - first, 19u);
    EXPECT_LT(second - first, 2000u);
    // Advancing also works on the real clock: the tick jumps ahead by 10000 and does not become
    // manual.
    KXSim::ClockAdvance(10000);
    EXPECT_GE(GetTickCount64(), second + 10000u);
}

TEST_F(KXSimSyncTest, SkippedSleepsReturnAtOnceUntilReset)
{
    KXSim::SleepSkip(true);
    auto start = std::chrono::steady_clock::now();
    KXOs::Sleep(60000);
    // Half of the requested minute, so even a heavily loaded machine stays below it while a real
    // sleep could not.
    EXPECT_LT(ElapsedMs(start), 30000) << "a skipped sleep waits for nothing";
    KXSim::SleepSkip(false);
    start = std::chrono::steady_clock::now();
    KXOs::Sleep(30);
    EXPECT_GE(ElapsedMs(start), 30);

    // Skipping is left on here so that only Reset can end it.
    KXSim::SleepSkip(true);
    KXSim::Reset();
    start = std::chrono::steady_clock::now();
    KXOs::Sleep(30);
    EXPECT_GE(ElapsedMs(start), 30) << "Reset makes sleeps real again";
}

TEST_F(KXSimSyncTest, EventControlFunctionsWrapTheKernelEvents)
{
    // Both flags are false: the event starts unset and is auto reset, as the third wait shows.
    // SetEvent accepts the pointer directly, so it is an ordinary event handle.
    void* event = KXSim::EventCreate(false, false);
    EXPECT_FALSE(KXSim::EventWait(event, 10));
    EXPECT_EQ(SetEvent(event), TRUE);
    EXPECT_TRUE(KXSim::EventWait(event, 10));
    EXPECT_FALSE(KXSim::EventWait(event, 0)) << "auto reset";
    KXSim::EventClose(event);
}

} // namespace
