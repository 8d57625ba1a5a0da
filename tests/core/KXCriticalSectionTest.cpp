/*
 * Checks the lock through the text it writes to the simulated debug output and through a counter
 * shared by two threads: misuse is reported and otherwise ignored, while correct use is silent and
 * exclusive.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/KXCriticalSection.h"
#include "support/KXTestRig.h"

namespace {

class CriticalSectionTest : public KXTest::KXSimTest {};

TEST_F(CriticalSectionTest, UseBeforeInitializeOrAfterDeleteIsReportedAndIgnored)
{
    KXCriticalSection cs;
    cs.Lock();
    cs.Unlock();
    cs.Delete();
    EXPECT_EQ(KXTest::DebugText(), "KXCriticalSection::Lock failed! Not Initialized!\n"
                                   "KXCriticalSection::Unlock failed! Not Initialized!\n"
                                   "KXCriticalSection::Delete failed! Not Initialized!\n");
    KXSim::DebugOutputClear();
    cs.Initialize();
    // The second call only reports; a single Delete is still enough to make the object
    // uninitialized again.
    cs.Initialize();
    EXPECT_EQ(KXTest::DebugText(), "KXCriticalSection::Initialize failed! already Initialized!\n");
    cs.Delete();
    KXSim::DebugOutputClear();
    cs.Lock();
    EXPECT_EQ(KXTest::DebugText(), "KXCriticalSection::Lock failed! Not Initialized!\n");
}

TEST_F(CriticalSectionTest, IsReentrantForItsOwnerAndExcludesOthers)
{
    KXCriticalSection cs;
    cs.Initialize();
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            KXAutoLock outer(cs);
            KXAutoLock inner(cs); // the owner may enter again
            // A plain int, so 2 threads x 2000 rounds reach 4000 reliably only if the lock keeps
            // them apart.
            ++counter;
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 4000);
    cs.Delete();
    EXPECT_EQ(KXTest::DebugText(), "");
}

} // namespace
