/*
 * Exercises start, run and wait of KXThreadBase with three small workers: one held in Run by a
 * flag, one that returns at once, and one that questions itself from its own thread. The rule
 * behind the tests is that a thread stays recorded after Run returns, until a Wait succeeds, and
 * that Start is refused as long as it is recorded. Results come from atomics the workers set and
 * from the debug text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/KXThreadBase.h"
#include "support/KXTestRig.h"

namespace {

// A worker whose Run blocks until the test lets it go.
class GatedThread : public KXThreadBase {
public:
    // Opens the gate before waiting; the other order would block forever, as Run loops until
    // m_release is set. The wait belongs in this destructor because Run still uses the atomics
    // declared here.
    ~GatedThread() override
    {
        Release();
        if (IsRunning())
            Wait();
    }
    void Run() override
    {
        ++m_runs;
        m_running = true;
        while (!m_release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_running = false;
    }
    void Release() { m_release = true; }
    void WaitUntilEnded()
    {
        for (int i = 0; i < 5000 && IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<int> m_runs{0};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_release{false};
};

class QuickThread : public KXThreadBase {
public:
    // Waits here because Run writes m_runs, which is gone once this destructor is done.
    ~QuickThread() override
    {
        if (IsRunning())
            Wait();
    }
    void Run() override { ++m_runs; }
    std::atomic<int> m_runs{0};
};

// A worker that looks at itself from its own thread: whether it knows that
// it runs there, and what a Wait for its own end gives.
class SelfAwareThread : public KXThreadBase {
public:
    ~SelfAwareThread() override
    {
        if (IsRunning())
            Wait();
    }
    void Run() override
    {
        m_bCurrentInRun = IsCurrentThread();
        m_bOtherCurrentInRun = m_pOther != nullptr && m_pOther->IsCurrentThread();
        m_bWaitInRun = Wait();
    }
    KXThreadBase* m_pOther = nullptr;
    // Each flag starts at the opposite of the expected result, so a Run that never stored it fails
    // the test.
    std::atomic<bool> m_bCurrentInRun{false};
    std::atomic<bool> m_bOtherCurrentInRun{true};
    std::atomic<bool> m_bWaitInRun{true};
};

class ThreadBaseTest : public KXTest::KXSimTest {};

TEST_F(ThreadBaseTest, AThreadKnowsItselfAndRefusesToWaitForItsOwnEnd)
{
    QuickThread other;
    SelfAwareThread thread;
    thread.m_pOther = &other;
    EXPECT_FALSE(thread.IsCurrentThread());
    ASSERT_TRUE(thread.Start());
    // Polls instead of calling Wait, so that the last line can show the thread is still recorded.
    ASSERT_TRUE(KXTest::WaitUntil([&] { return !thread.IsRunning(); }));
    EXPECT_TRUE(thread.m_bCurrentInRun);
    EXPECT_FALSE(thread.m_bOtherCurrentInRun);
    EXPECT_FALSE(thread.m_bWaitInRun);
    EXPECT_EQ(KXTest::DebugCount("KXThreadBase::Wait failed! IsCurrentThread()\n"), 1u);
    EXPECT_TRUE(thread.Wait()) << "the refused Wait left the thread recorded";
}

TEST_F(ThreadBaseTest, SecondStartIsRefusedAndOnlyOneThreadWorks)
{
    GatedThread thread;
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.Start());
    thread.Release();
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(thread.m_runs, 1);
    // The refused second Start is silent, unlike a failed thread creation.
    EXPECT_EQ(KXTest::DebugCount("KXThreadBase::Start failed!"), 0u);
}

TEST_F(ThreadBaseTest, WaitWithoutThreadIsFalseAndSilent)
{
    QuickThread thread;
    EXPECT_FALSE(thread.Wait());
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.Wait());
    EXPECT_FALSE(thread.Wait());
    EXPECT_EQ(KXTest::DebugText(), "");
}

TEST_F(ThreadBaseTest, EndedThreadBlocksStartUntilWaited)
{
    QuickThread thread;
    ASSERT_TRUE(thread.Start()); // Run returns at once; the handshake came first
    for (int i = 0; i < 5000 && thread.IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(thread.IsRunning());
    // Run is over and IsRunning is false, but the ended thread still occupies the object until
    // Wait clears it.
    EXPECT_FALSE(thread.Start());
    EXPECT_TRUE(thread.Wait());
    EXPECT_TRUE(thread.Start());
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(thread.m_runs, 2);
}

TEST_F(ThreadBaseTest, FailedCreationIsReportedWithTheLastError)
{
    QuickThread thread;
    KXSim::ThreadCreateFail(true);
    EXPECT_FALSE(thread.Start());
    KXSim::ThreadCreateFail(false);
    EXPECT_EQ(KXTest::DebugText(), "KXThreadBase::Start failed! CreateThread:0x8\n");
    EXPECT_FALSE(thread.IsRunning());
    // The failed attempt must leave nothing recorded, or this Start would be refused.
    EXPECT_TRUE(thread.Start());
}

TEST_F(ThreadBaseTest, StartsFromManyThreadsRunTheWorkOnce)
{
    GatedThread thread;
    std::atomic<int> started{0};
    std::thread callers[4];
    // Whichever call wins the race adds 1 and the three refused ones add 0, so the sum is 1.
    for (auto& caller : callers)
        caller = std::thread([&] { started += thread.Start() ? 1 : 0; });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(started, 1);
    thread.Release();
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(thread.m_runs, 1);
}

TEST_F(ThreadBaseTest, HandlesAreGivenBackAfterWait)
{
    const size_t before = KXSim::OpenHandleCount();
    {
        // The inner scope destroys the object before the handles are counted again.
        QuickThread thread;
        ASSERT_TRUE(thread.Start());
        EXPECT_TRUE(thread.Wait());
    }
    EXPECT_EQ(KXSim::OpenHandleCount(), before);
}

} // namespace
