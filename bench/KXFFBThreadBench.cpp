// The command thread running on its own, on the real clock: how soon a
// started effect reaches the device, and how often the thread wakes while
// the forces stay as they are.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "IKXCmdForceFeedback.h"
#include "KXBenchSupport.h"
#include "KXFfbTypes.h"

using KXBench::BenchWheel;

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kAllParams = KX_DL_DURATION | KX_DL_GAIN | KX_DL_DIRECTION | KX_DL_TYPESPECIFICPARAMS;
constexpr int kTrials = 2000;
const std::vector<uint8_t> kConstantPlay{1, 0x01, 0x08, 0xFF, 0xBF, 0x00, 0x00, 0x01};
const std::vector<uint8_t> kConstantStop{1, 0x03, 0x08, 0, 0, 0, 0, 0};

// The wheel base's force-feedback object with a constant force of 5000
// downloaded (not started) and, when asked, a spring playing.
class FfbSession {
public:
    explicit FfbSession(bool bSpringPlaying) : m_wheel(false)
    {
        if (!m_wheel.Ok())
            return;
        m_wheel.m_pDevice->QueryInterface(KX_INTERFACETYPE_FORCE_FEEDBACK, reinterpret_cast<void**>(&m_pFFB));
        if (m_pFFB == nullptr)
            return;
        m_dwConstant = Download(KX_EFFECTID_CONSTANTFORCE, &m_constant, sizeof(m_constant));
        if (bSpringPlaying) {
            const uint32_t dwSpring = Download(KX_EFFECTID_SPRING, &m_spring, sizeof(m_spring));
            m_pFFB->StartEffect(dwSpring, 0, 1);
        }
        // The spring's report first, so that the flush does not overtake it.
        m_bOk = (!bSpringPlaying || KXSim::WaitForWrites(m_wheel.m_path, 1, 10000)) && m_wheel.Flush();
    }
    ~FfbSession()
    {
        KXSim::OnWrite(m_wheel.m_path, nullptr);
        if (m_pFFB != nullptr)
            m_pFFB->Destroy();
    }
    FfbSession(const FfbSession&) = delete;
    FfbSession& operator=(const FfbSession&) = delete;

    bool Ok() const { return m_bOk; }

    uint32_t Download(uint32_t dwEffectId, void* pParams, uint32_t dwSize)
    {
        const KX_FFB_EFFECT effect = KXBench::EffectRecord(pParams, dwSize);
        uint32_t dwHandle = 0;
        m_pFFB->DownloadEffect(dwEffectId, &dwHandle, &effect, kAllParams);
        return dwHandle;
    }

    BenchWheel m_wheel;
    IKXCmdForceFeedback* m_pFFB = nullptr;
    KX_FFB_CONSTANTFORCE m_constant{5000};
    KX_FFB_CONDITIONAL m_spring{0, 6000, -4000, 9000, 9000, 300};
    uint32_t m_dwConstant = 0;
    bool m_bOk = false;
};

// The time of the last write of a report, taken on the writing thread.
class WriteClock {
public:
    explicit WriteClock(const std::wstring& path)
    {
        KXSim::OnWrite(path, [this](const std::vector<uint8_t>& report) {
            if (report == *m_pExpected.load())
                m_writtenAt.store(Clock::now().time_since_epoch().count());
        });
    }
    // Arms the clock for the report; the next write of it sets the time.
    void Expect(const std::vector<uint8_t>* pReport)
    {
        m_writtenAt.store(0);
        m_pExpected.store(pReport);
    }
    // Waits for the write; its time, or none after ten seconds.
    bool Wait(Clock::time_point* pWrittenAt)
    {
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
        while (m_writtenAt.load() == 0) {
            if (Clock::now() > limit)
                return false;
            std::this_thread::yield();
        }
        *pWrittenAt = Clock::time_point(Clock::duration(m_writtenAt.load()));
        return true;
    }

private:
    const std::vector<uint8_t> m_none;
    std::atomic<const std::vector<uint8_t>*> m_pExpected{&m_none};
    std::atomic<Clock::rep> m_writtenAt{0};
};

double Percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    const size_t index = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[index];
}

// StartEffect of a constant force until its report is written to the
// device, 2000 times; between trials the force is stopped again and its stop
// report written. Idle: the thread waits for a request. Busy: a spring plays
// meanwhile, so the thread is between two passes when the start comes. Each
// start follows the last stop report after a pause of 0 to 2 ms, so that
// starts fall anywhere between two passes, as an application's do.
void StartToWrite(benchmark::State& state, bool bBusy)
{
    FfbSession session(bBusy);
    if (!session.Ok()) {
        state.SkipWithError("no simulated wheel base");
        return;
    }
    WriteClock writeClock(session.m_wheel.m_path);
    KXThreadFFBCommand* pThread = KXFFBTestAccess::Thread(static_cast<KXFFB*>(session.m_pFFB));
    std::vector<double> samples;
    samples.reserve(kTrials);
    uint32_t dwRandom = 12345;
    for (auto _ : state) {
        for (int trial = 0; trial < kTrials; ++trial) {
            dwRandom = dwRandom * 1103515245u + 12345u;
            std::this_thread::sleep_for(std::chrono::microseconds((dwRandom >> 8) % 2000));
            if (!bBusy) {
                const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
                while (!KXFFBTestAccess::IsIdle(pThread) && Clock::now() < limit)
                    std::this_thread::yield();
            }
            writeClock.Expect(&kConstantPlay);
            const Clock::time_point start = Clock::now();
            session.m_pFFB->StartEffect(session.m_dwConstant, 0, 1);
            Clock::time_point writtenAt;
            if (!writeClock.Wait(&writtenAt)) {
                state.SkipWithError("the report was not written");
                return;
            }
            samples.push_back(std::chrono::duration<double, std::micro>(writtenAt - start).count());
            writeClock.Expect(&kConstantStop);
            session.m_pFFB->StopEffect(session.m_dwConstant);
            if (!writeClock.Wait(&writtenAt)) {
                state.SkipWithError("the stop report was not written");
                return;
            }
        }
    }
    state.counters["median_us"] = Percentile(samples, 0.5);
    state.counters["p99_us"] = Percentile(samples, 0.99);
    state.SetLabel(bBusy ? "a spring playing" : "thread idle");
}

void BM_StartEffectToWriteIdle(benchmark::State& state)
{
    StartToWrite(state, false);
}
BENCHMARK(BM_StartEffectToWriteIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StartEffectToWriteBusy(benchmark::State& state)
{
    StartToWrite(state, true);
}
BENCHMARK(BM_StartEffectToWriteBusy)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef __linux__
std::set<std::string> TaskIds()
{
    std::set<std::string> ids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
        ids.insert(entry.path().filename().string());
    return ids;
}

// Voluntary and involuntary context switches of the thread so far.
long ContextSwitches(const std::string& taskId)
{
    std::ifstream status("/proc/self/task/" + taskId + "/status");
    long total = 0;
    std::string line;
    while (std::getline(status, line)) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && line.find("ctxt_switches") != std::string::npos)
            total += std::stol(line.substr(colon + 1));
    }
    return total;
}

// How often per second the command thread is switched in while an infinite
// constant force and an infinite spring play and nothing changes. Counts the
// thread's context switches over two seconds.
void BM_CommandThreadWakeupsSteady(benchmark::State& state)
{
    BenchWheel wheel(false);
    IKXCmdForceFeedback* pFFB = nullptr;
    if (wheel.Ok())
        wheel.m_pDevice->QueryInterface(KX_INTERFACETYPE_FORCE_FEEDBACK, reinterpret_cast<void**>(&pFFB));
    if (pFFB == nullptr) {
        state.SkipWithError("no simulated wheel base");
        return;
    }
    const std::set<std::string> before = TaskIds();
    KX_FFB_CONSTANTFORCE constant{5000};
    KX_FFB_CONDITIONAL spring{0, 6000, -4000, 9000, 9000, 300};
    uint32_t dwHandle = 0;
    KX_FFB_EFFECT effect = KXBench::EffectRecord(&constant, sizeof(constant));
    pFFB->DownloadEffect(KX_EFFECTID_CONSTANTFORCE, &dwHandle, &effect, kAllParams | KX_DL_START);
    effect = KXBench::EffectRecord(&spring, sizeof(spring));
    pFFB->DownloadEffect(KX_EFFECTID_SPRING, &dwHandle, &effect, kAllParams | KX_DL_START);
    std::vector<std::string> started;
    for (const std::string& id : TaskIds()) {
        if (before.count(id) == 0)
            started.push_back(id);
    }
    if (started.size() != 1 || !KXSim::WaitForWrites(wheel.m_path, 2, 10000) || !wheel.Flush()) {
        pFFB->Destroy();
        state.SkipWithError("the command thread was not found");
        return;
    }
    double perSecond = 0;
    size_t writes = 0;
    for (auto _ : state) {
        const long first = ContextSwitches(started[0]);
        const Clock::time_point begin = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const long last = ContextSwitches(started[0]);
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        perSecond = static_cast<double>(last - first) / seconds;
        writes = KXSim::Writes(wheel.m_path).size();
    }
    pFFB->Destroy();
    state.counters["wakeups_per_s"] = perSecond;
    state.counters["reports"] = static_cast<double>(writes);
}
BENCHMARK(BM_CommandThreadWakeupsSteady)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

} // namespace
