// Downloads, starts, updates, stops and destroys from several threads while
// the command thread runs: handles stay unique, layers are never shared, and
// every effect is gone once all are destroyed (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "ffb/KXFFBTestSupport.h"

namespace {

using KXFFBTest::Condition;
using KXFFBTest::Constant;
using KXFFBTest::EffectRecord;
using KXFFBTest::kAllParams;
using KXFFBTest::WaitUntil;

// The number of threads in RunTogether and of the per-thread handle lists. The layer test expects
// 12 layers, which is these 4 threads times 3 downloads, so the two must change together.
constexpr int kThreads = 4;

// Runs the engine on the real clock and lets several threads call the same m_pFFB. Each thread
// keeps its handles in a list of its own, so that a reported race comes from the engine and not
// from the test.
class FfbConcurrencyTest : public KXFFBTest::WheelTest {
protected:
    void SetUp() override
    {
        KXFFBTest::WheelTest::SetUp();
        KXSim::ClockSetReal(); // effects move while the threads work
    }

    // Runs the body on kThreads threads released together.
    template <class TBody>
    void RunTogether(TBody body)
    {
        // Each thread counts itself in and then spins until all have arrived. Without this the
        // first threads could finish before the last one is created, and little would overlap.
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop goes on changing it. The
            // rest is captured by reference, which holds because the threads are joined before
            // this function returns.
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                body(t);
            });
        }
        for (auto& thread : threads)
            thread.join();
    }
};

TEST_F(FfbConcurrencyTest, ParallelDownloadsGetDistinctLayers)
{
    // Each round must get the same twelve layers again, which works only if the destroyed effects
    // of the round before have given theirs back.
    for (int round = 0; round < 5; ++round) {
        std::vector<uint32_t> handles[kThreads];
        RunTogether([&](int t) {
            for (int i = 0; i < 3; ++i) {
                EffectRecord<KX_FFB_CONDITIONAL> record(Condition(0, 1000 * (t + 1), 1000, 0, 0));
                uint32_t handle = 0;
                // Springs and dampers alternate because both draw on the same set of layers.
                EXPECT_EQ(m_pFFB->DownloadEffect(i % 2 ? KX_EFFECTID_DAMPER : KX_EFFECTID_SPRING, &handle,
                                                 record.Get(), kAllParams | KX_DL_START),
                          KX_SUCCESS);
                handles[t].push_back(handle);
            }
        });
        std::set<uint32_t> layers;
        std::vector<uint32_t> all;
        for (auto& perThread : handles) {
            for (uint32_t handle : perThread) {
                layers.insert(Layer(handle));
                all.push_back(handle);
            }
        }
        // Twelve different values with 1 as the lowest and 12 as the highest leave no room for a
        // gap or a duplicate.
        EXPECT_EQ(layers.size(), 12u) << "round " << round;
        EXPECT_EQ(*layers.begin(), 1u);
        EXPECT_EQ(*layers.rbegin(), 12u);
        for (uint32_t handle : all)
            EXPECT_EQ(m_pFFB->DestroyEffect(handle), KX_SUCCESS);
        // Destroyed effects disappear some time after DestroyEffect returns, so the test waits.
        // The assertion is fatal because a next round could not count on free layers.
        ASSERT_TRUE(WaitUntil([&] { return State() == KX_FFB_STATE_EMPTY; }));
    }
}

TEST_F(FfbConcurrencyTest, ManyThreadsDriveEffectsWhileTheCommandThreadRuns)
{
    std::vector<uint32_t> created[kThreads];
    RunTogether([&](int t) {
        std::vector<uint32_t> live;
        for (int i = 0; i < 150; ++i) {
            uint32_t handle = 0;
            // The thread number shifts the order of kinds, so at the same step the threads work on
            // different ones: step 0 gives kinds 0, 1, 2 and 0.
            const int kind = (i + t) % 3;
            EffectRecord<KX_FFB_CONSTANTFORCE> constant(Constant(100 * i - 5000), 20000);
            EffectRecord<KX_FFB_PERIODIC> sine(KX_FFB_PERIODIC{3000, 0, 0, 7000});
            EffectRecord<KX_FFB_CONDITIONAL> spring(Condition(i * 10, 5000, -5000, 8000, 100));
            int32_t status = KX_SUCCESS;
            if (kind == 0)
                status = m_pFFB->DownloadEffect(KX_EFFECTID_CONSTANTFORCE, &handle, constant.Get(), kAllParams);
            else if (kind == 1)
                status = m_pFFB->DownloadEffect(KX_EFFECTID_SINE, &handle, sine.Get(), kAllParams | KX_DL_START);
            else
                status = m_pFFB->DownloadEffect(KX_EFFECTID_SPRING, &handle, spring.Get(), kAllParams);
            // A fatal failure here leaves only this thread's body. The handles it did not create
            // then show up in the total below.
            ASSERT_EQ(status, KX_SUCCESS);
            created[t].push_back(handle);
            live.push_back(handle);
            EXPECT_EQ(m_pFFB->StartEffect(handle, 0, 1 + i % 3), KX_SUCCESS);
            if (kind == 0) {
                // Turns the force round on an effect that was just started. The update-only flag
                // with the existing handle changes that effect in place.
                constant.Params.lMagnitude = -constant.Params.lMagnitude;
                EXPECT_EQ(m_pFFB->DownloadEffect(KX_EFFECTID_CONSTANTFORCE, &handle, constant.Get(),
                                                 KX_DL_TYPESPECIFICPARAMS | KX_DL_UPDATE_ONLY),
                          KX_SUCCESS);
            }
            uint32_t dwStatus = 0;
            // The status value is not checked, since the effect may or may not have ended by now.
            // Only the call has to succeed.
            EXPECT_EQ(m_pFFB->GetEffectStatus(handle, &dwStatus), KX_SUCCESS);
            if (i % 4 == 1) {
                EXPECT_EQ(m_pFFB->StopEffect(live[live.size() / 2]), KX_SUCCESS);
            }
            if (i % 5 == 0)
                m_pFFB->SetForceFeedbackGain(2000 + 1000 * t);
            // A thread holds at most four effects at a time. As kinds repeat every three steps, at
            // most two of them are springs, which keeps the demand for layers low.
            if (live.size() > 3) {
                EXPECT_EQ(m_pFFB->DestroyEffect(live.front()), KX_SUCCESS);
                live.erase(live.begin());
            }
            uint32_t dwState = 0;
            m_pFFB->GetForceFeedbackState(&dwState);
        }
        for (uint32_t handle : live)
            EXPECT_EQ(m_pFFB->DestroyEffect(handle), KX_SUCCESS);
    });

    std::vector<uint32_t> all;
    for (auto& perThread : created)
        all.insert(all.end(), perThread.begin(), perThread.end());
    // Sorting puts equal handles side by side for adjacent_find. The list includes handles
    // destroyed long ago, so a handle used again would be caught as well.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()); // every handle once
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * 150));
    ASSERT_TRUE(WaitUntil([&] { return State() == KX_FFB_STATE_EMPTY; }));
    uint32_t dwStatus = 0;
    EXPECT_EQ(m_pFFB->GetEffectStatus(all.front(), &dwStatus), KX_ERROR_INVALID_HANDLE);

    // The engine still works afterwards, and a stop-all ends the sending.
    EffectRecord<KX_FFB_CONSTANTFORCE> record(Constant(5000));
    uint32_t handle = Download(KX_EFFECTID_CONSTANTFORCE, record, kAllParams | KX_DL_START);
    EXPECT_EQ(m_pFFB->SendForceFeedbackCommand(KX_FFB_COMMAND_STOPALL), KX_SUCCESS);
    // Read without waiting: the effect must already be stopped when the stop-all returns.
    EXPECT_EQ(Status(handle), KX_ES_STOPPED);
    EXPECT_EQ(KXTest::DebugCount("WaitStopSendingEvent failed!"), 0u);
}

} // namespace
