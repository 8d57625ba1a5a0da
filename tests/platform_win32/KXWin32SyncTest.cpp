// Events, waits, threads, critical sections and the clock on real Windows
// objects, in the forms the kit's worker threads rely on.
#include <atomic>

#include "core/KXCriticalSection.h"
#include "core/KXDebugTrace.h"
#include "core/KXThreadBase.h"
#include "platform/KXPlatform.h"

#include "KXWin32TestSupport.h"

namespace {

// An event handle closed at the end of the scope.
class Event {
public:
    // A failed creation leaves a null handle, which the destructor skips; tests that depend on the
    // event check Get() first.
    Event(bool manualReset, bool initialState)
        : m_hEvent(KXOs::CreateEventW(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, nullptr))
    {
    }
    ~Event()
    {
        if (m_hEvent != nullptr)
            KXOs::CloseHandle(m_hEvent);
    }
    // A copy would close the same handle a second time.
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    KXOs::HANDLE Get() const { return m_hEvent; }

private:
    KXOs::HANDLE m_hEvent;
};

// A thread routine that waits for its release event and returns its code.
struct Gate {
    // Manual reset, so one SetEvent lets later runs through as well: the worker thread test sets
    // it once and runs the routine twice.
    Event release{true, false};
    std::atomic<int> runs{0};
    KXOs::DWORD exitCode = 42;
};

// Counts the run before it blocks, so runs shows that the routine began even while the gate is
// shut. The Gate must outlive the thread, which reads it again after the wait.
KXOs::DWORD GateRoutine(void* parameter)
{
    auto* gate = static_cast<Gate*>(parameter);
    ++gate->runs;
    KXOs::WaitForSingleObject(gate->release.Get(), INFINITE);
    return gate->exitCode;
}

// Every wait here has a time-out of 0, so it only polls the state and never blocks. A successful
// wait resets the auto-reset event, which is why the same wait repeated at once times out; the
// manual-reset event satisfies both waits and needs ResetEvent.
TEST(KXWin32SyncTest, AutoResetEventSatisfiesOneWaitManualResetStaysSignalled)
{
    Event autoReset(false, false);
    Event manualReset(true, false);
    ASSERT_NE(autoReset.Get(), nullptr);
    ASSERT_NE(manualReset.Get(), nullptr);

    EXPECT_EQ(KXOs::WaitForSingleObject(autoReset.Get(), 0), static_cast<KXOs::DWORD>(WAIT_TIMEOUT));
    EXPECT_NE(KXOs::SetEvent(autoReset.Get()), 0);
    EXPECT_EQ(KXOs::WaitForSingleObject(autoReset.Get(), 0), static_cast<KXOs::DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(KXOs::WaitForSingleObject(autoReset.Get(), 0), static_cast<KXOs::DWORD>(WAIT_TIMEOUT));

    EXPECT_NE(KXOs::SetEvent(manualReset.Get()), 0);
    EXPECT_EQ(KXOs::WaitForSingleObject(manualReset.Get(), 0), static_cast<KXOs::DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(KXOs::WaitForSingleObject(manualReset.Get(), 0), static_cast<KXOs::DWORD>(WAIT_OBJECT_0));
    EXPECT_NE(KXOs::ResetEvent(manualReset.Get()), 0);
    EXPECT_EQ(KXOs::WaitForSingleObject(manualReset.Get(), 0), static_cast<KXOs::DWORD>(WAIT_TIMEOUT));

    Event initiallySet(true, true);
    EXPECT_EQ(KXOs::WaitForSingleObject(initiallySet.Get(), 0), static_cast<KXOs::DWORD>(WAIT_OBJECT_0));
}

// The output thread waits on { stop (manual), data (auto) }: the stop event
// wins when both are set and leaves the data signal in place; the data event
// alone is taken by the wait.
TEST(KXWin32SyncTest, WaitForSeveralHandlesReportsTheFirstSignalledAndTakesOnlyThat)
{
    Event stop(true, false);
    Event data(false, false);
    // The order matters: when several handles are signalled, a wait for any reports the lowest
    // index, so stop has to come before data.
    const KXOs::HANDLE handles[] = {stop.Get(), data.Get()};

    KXOs::SetEvent(data.Get());
    EXPECT_EQ(KXOs::WaitForMultipleObjects(2, handles, FALSE, 0), static_cast<KXOs::DWORD>(WAIT_OBJECT_0 + 1));
    EXPECT_EQ(KXOs::WaitForMultipleObjects(2, handles, FALSE, 0), static_cast<KXOs::DWORD>(WAIT_TIMEOUT));

    KXOs::SetEvent(data.Get());
    KXOs::SetEvent(stop.Get());
    EXPECT_EQ(KXOs::WaitForMultipleObjects(2, handles, FALSE, 0), static_cast<KXOs::DWORD>(WAIT_OBJECT_0));
    // This wait takes the surviving data signal, so data has to be set again for the next step.
    EXPECT_EQ(KXOs::WaitForSingleObject(data.Get(), 0), static_cast<KXOs::DWORD>(WAIT_OBJECT_0))
        << "the data signal must survive a wait that the stop event satisfied";

    KXOs::SetEvent(data.Get());
    // The stop event is still set from the step before, so setting data completes the pair.
    EXPECT_EQ(KXOs::WaitForMultipleObjects(2, handles, TRUE, 0), static_cast<KXOs::DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(KXOs::WaitForSingleObject(data.Get(), 0), static_cast<KXOs::DWORD>(WAIT_TIMEOUT))
        << "a wait for all takes the auto-reset signal";
}

TEST(KXWin32SyncTest, WaitsTimeOutAfterTheirTimeAndFailOnAClosedHandle)
{
    Event never(false, false);
    const uint64_t before = KXOs::GetTickCount64();
    EXPECT_EQ(KXOs::WaitForSingleObject(never.Get(), 100), static_cast<KXOs::DWORD>(WAIT_TIMEOUT));
    // The tick count moves in steps of about 10 to 16 ms, so a wait of 100 ms may measure as
    // little as 84; the limit of 80 leaves room for that.
    EXPECT_GE(KXOs::GetTickCount64() - before, 80u);

    // Nothing may create a handle between the close and the calls that follow: Windows can give a
    // freed handle value out again, and the calls would then reach a live object.
    KXOs::HANDLE hClosed = KXOs::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(KXOs::CloseHandle(hClosed), 0);
    EXPECT_EQ(KXOs::WaitForSingleObject(hClosed, 0), static_cast<KXOs::DWORD>(WAIT_FAILED));
    EXPECT_EQ(KXOs::GetLastError(), static_cast<KXOs::DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(KXOs::CloseHandle(hClosed), 0);
}

// The closed gate holds the routine, so the exit code must read STILL_ACTIVE and the wait must
// time out. Only after the release may the thread handle become signalled and the exit code change
// to the routine's 42.
TEST(KXWin32SyncTest, ThreadIsStillActiveUntilItsRoutineReturnsItsExitCode)
{
    Gate gate;
    KXOs::DWORD threadId = 0;
    KXOs::HANDLE hThread = KXOs::CreateThread(nullptr, 0, &GateRoutine, &gate, 0, &threadId);
    ASSERT_NE(hThread, nullptr);
    EXPECT_EQ(threadId, static_cast<KXOs::DWORD>(::GetThreadId(hThread)));

    KXOs::DWORD exitCode = 0;
    ASSERT_NE(KXOs::GetExitCodeThread(hThread, &exitCode), 0);
    EXPECT_EQ(exitCode, static_cast<KXOs::DWORD>(STILL_ACTIVE));
    EXPECT_EQ(KXOs::WaitForSingleObject(hThread, 50), static_cast<KXOs::DWORD>(WAIT_TIMEOUT));

    KXOs::SetEvent(gate.release.Get());
    EXPECT_EQ(KXOs::WaitForSingleObject(hThread, 5000), static_cast<KXOs::DWORD>(WAIT_OBJECT_0));
    ASSERT_NE(KXOs::GetExitCodeThread(hThread, &exitCode), 0);
    EXPECT_EQ(exitCode, 42u);
    EXPECT_EQ(gate.runs.load(), 1);
    KXOs::CloseHandle(hThread);
}

TEST(KXWin32SyncTest, SuspendedThreadRunsOnlyOnceResumed)
{
    Gate gate;
    // The gate is open from the start, so nothing but the suspension can hold the thread back.
    KXOs::SetEvent(gate.release.Get());
    KXOs::HANDLE hThread = KXOs::CreateThread(nullptr, 0, &GateRoutine, &gate, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(hThread, nullptr);
    EXPECT_EQ(KXOs::WaitForSingleObject(hThread, 50), static_cast<KXOs::DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(gate.runs.load(), 0);

    EXPECT_EQ(KXOs::ResumeThread(hThread), 1u) << "the previous suspend count";
    EXPECT_EQ(KXOs::WaitForSingleObject(hThread, 5000), static_cast<KXOs::DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(gate.runs.load(), 1);
    // 0 means the thread was not suspended; a failed call would return the largest DWORD instead.
    EXPECT_EQ(KXOs::ResumeThread(hThread), 0u);
    KXOs::CloseHandle(hThread);
}

// How the kit discards a surplus thread: created suspended, never resumed.
TEST(KXWin32SyncTest, NeverResumedThreadEndsByTerminateWithoutRunning)
{
    Gate gate;
    KXOs::HANDLE hThread = KXOs::CreateThread(nullptr, 0, &GateRoutine, &gate, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(hThread, nullptr);
    KXOs::DWORD exitCode = 0;
    ASSERT_NE(KXOs::GetExitCodeThread(hThread, &exitCode), 0);
    EXPECT_EQ(exitCode, static_cast<KXOs::DWORD>(STILL_ACTIVE));

    // The code 7 differs from the routine's 42, so the exit code read below shows which of the two
    // ended the thread.
    EXPECT_NE(KXOs::TerminateThread(hThread, 7), 0);
    EXPECT_EQ(KXOs::WaitForSingleObject(hThread, 5000), static_cast<KXOs::DWORD>(WAIT_OBJECT_0));
    ASSERT_NE(KXOs::GetExitCodeThread(hThread, &exitCode), 0);
    EXPECT_EQ(exitCode, 7u);
    EXPECT_EQ(gate.runs.load(), 0);
    KXOs::CloseHandle(hThread);
}

// A worker thread whose Run waits for its gate.
class GateThread : public KXThreadBase {
public:
    explicit GateThread(Gate& gate) : m_gate(gate) {}
    // The gate opens before the wait, otherwise Wait would stay blocked on a Run that is itself
    // waiting. The thread has to end here, while m_gate and the Run override still exist. This
    // also covers a test that leaves early on a failed ASSERT.
    ~GateThread() override
    {
        KXOs::SetEvent(m_gate.release.Get());
        if (IsRunning())
            Wait();
    }
    void Run() override { GateRoutine(&m_gate); }

private:
    Gate& m_gate;
};

// Follows the recorded thread through its states: none, running, ended but still recorded, and
// none again after Wait. Start succeeds only when no thread is recorded, and Wait only when one
// is. The gate is declared before the thread, so it is destroyed after it.
TEST(KXWin32SyncTest, WorkerThreadStartHandshakeSurplusRuleAndWait)
{
    Gate gate;
    GateThread thread(gate);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.Wait());

    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.Start()) << "a second thread while one is recorded";

    KXOs::SetEvent(gate.release.Get());
    // Polls for at least one second in all, 500 times 2 ms, so a thread that never ends fails the
    // check below instead of hanging the suite.
    for (int i = 0; i < 500 && thread.IsRunning(); ++i)
        KXOs::Sleep(2);
    EXPECT_FALSE(thread.IsRunning()) << "Run returned: the thread has ended before any Wait";
    EXPECT_FALSE(thread.Start()) << "an ended thread is still recorded until Wait";
    EXPECT_TRUE(thread.Wait());
    EXPECT_FALSE(thread.Wait());
    EXPECT_EQ(gate.runs.load(), 1) << "the surplus thread never ran the work";

    // The gate is still open, so the second run passes straight through and brings the count to 2.
    ASSERT_TRUE(thread.Start()) << "after Wait the object starts again";
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(gate.runs.load(), 2);
}

KXOs::DWORD LockAndRecord(void* parameter);

// The test fills in cs before it creates the thread; entered is atomic because the test reads it
// while the thread may be writing it.
struct LockProbe {
    KXCriticalSection* cs;
    std::atomic<bool> entered{false};
};

// Sets entered while holding the lock, so a true value proves that Lock returned.
KXOs::DWORD LockAndRecord(void* parameter)
{
    auto* probe = static_cast<LockProbe*>(parameter);
    probe->cs->Lock();
    probe->entered = true;
    probe->cs->Unlock();
    return 0;
}

// Two Locks by the owner need two Unlocks before the other thread gets in. The sleeps give that
// thread time to reach Lock; if it starts late, entered is still false and the checks pass all the
// same.
TEST(KXWin32SyncTest, CriticalSectionIsReentrantForItsOwnerAndExcludesOthers)
{
    KXCriticalSection cs;
    cs.Initialize();
    cs.Lock();
    cs.Lock();
    LockProbe probe;
    probe.cs = &cs;
    KXOs::HANDLE hThread = KXOs::CreateThread(nullptr, 0, &LockAndRecord, &probe, 0, nullptr);
    ASSERT_NE(hThread, nullptr);
    KXOs::Sleep(50);
    EXPECT_FALSE(probe.entered.load());
    cs.Unlock();
    KXOs::Sleep(50);
    EXPECT_FALSE(probe.entered.load()) << "the owner still holds it once";
    cs.Unlock();
    EXPECT_EQ(KXOs::WaitForSingleObject(hThread, 5000), static_cast<KXOs::DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(probe.entered.load());
    KXOs::CloseHandle(hThread);
    // Comes after the wait for the thread, which uses the section up to its Unlock.
    cs.Delete();
}

TEST(KXWin32SyncTest, TickCountAdvancesWithSleep)
{
    const uint64_t before = KXOs::GetTickCount64();
    KXOs::Sleep(60);
    const uint64_t after = KXOs::GetTickCount64();
    // 60 ms less one clock period of about 15 ms gives 45; the upper limit is wide enough for a
    // busy machine.
    EXPECT_GE(after - before, 45u) << "the tick may lag by one period of the system clock";
    EXPECT_LT(after - before, 5000u);
}

} // namespace
