// Throughput of the output queue and thread, without the simulated firmware
// model: a submit is counted once the record has been written.
//
// - BM_OutputQueueToCountingChannel: HidCommandSubmit into an output thread
//   that writes to a channel which only counts; the queue, its lock and event
//   and the thread, nothing else.
// - BM_HidSendCommandToCountingHook: HidSendCommand on the default rig's
//   wheel base, through the HID channel and the simulated WriteFile, whose
//   firmware hook is replaced by a counter.
//
// Each runs one record at a time (submit, then wait for its write: the
// wake-up latency of the output thread) and in batches of 1000 (submit them
// all, then wait for the last write: the throughput).
//
// - BM_ChannelWrite: one report through the channel's Write on the
//   benchmark's own thread, to the same counting hook: /0 a primary report
//   (8 bytes), /1 an extended one (64 bytes); /log:1 with KX_REPORT_LOG
//   naming a temporary file when the wheel is opened, /log:0 with it unset.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "IKXCmdUsbHid.h"
#include "KXDeviceEnumerator.h"
#include "KXInterfaceTypes.h"
#include "KXSim.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"
#include "transport/KXThreadOutputHandler.h"

namespace {

// Counts writes; a waiter learns when a given count is reached. The writer
// takes the mutex only when it reaches the count a waiter asked for.
class WriteCounter {
public:
    void Count()
    {
        const uint64_t reached = m_count.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (reached < m_target.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reached.notify_all();
    }
    uint64_t Get() const { return m_count.load(std::memory_order_acquire); }
    bool WaitFor(uint64_t target)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_target.store(target, std::memory_order_release);
        return m_reached.wait_for(lock, std::chrono::seconds(10), [&] { return Get() >= target; });
    }

private:
    std::atomic<uint64_t> m_count{0};
    std::atomic<uint64_t> m_target{0};
    std::mutex m_mutex;
    std::condition_variable m_reached;
};

// A channel that counts what the output thread writes to it.
class CountingChannel : public IKXCmdUsbHid {
public:
    explicit CountingChannel(WriteCounter& counter) : m_counter(counter) {}
    bool HidSendCommand(_KX_HID_COMMAND*) override { return false; }
    bool Write(uint8_t*, uint32_t cbLength, uint32_t* pcbWritten, void*) override
    {
        *pcbWritten = cbLength;
        m_counter.Count();
        return true;
    }
    bool Read(uint8_t*, uint32_t, uint32_t*, void*) override { return false; }
    int32_t SubInterfaceQuery(int32_t, void*, void**) override { return 0; }
    int32_t SubInterfaceRelease(void*) override { return 0; }
    void Destroy() override {}

private:
    WriteCounter& m_counter;
};

const char* LogLabel()
{
    return (g_DebugLevel & TRACE_HID) ? "log on!" : "";
}

// Submits state.range(0) records per iteration through submit and waits for
// the counter to see them all written; then, untimed, tidy (written) runs.
template <typename Submit, typename Tidy>
void RunBatches(benchmark::State& state, WriteCounter& counter, Submit submit, Tidy tidy)
{
    const int64_t batch = state.range(0);
    _KX_HID_COMMAND command{};
    command.u.Raw[0] = 0x01;
    command.u.Raw[1] = 0x08;
    uint64_t target = counter.Get();
    for (auto _ : state) {
        for (int64_t i = 0; i < batch; ++i) {
            command.u.Raw[2] = static_cast<uint8_t>(i);
            if (!submit(command)) {
                state.SkipWithError("a record was refused");
                return;
            }
        }
        target += static_cast<uint64_t>(batch);
        if (!counter.WaitFor(target)) {
            state.SkipWithError("the writes did not arrive");
            return;
        }
        tidy(target, state);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetLabel(LogLabel());
}

void BM_OutputQueueToCountingChannel(benchmark::State& state)
{
    WriteCounter counter;
    CountingChannel channel(counter);
    KXThreadOutputHandler handler;
    if (!handler.Start(&channel)) {
        state.SkipWithError("the output thread did not start");
        return;
    }
    RunBatches(
        state, counter, [&](_KX_HID_COMMAND& command) { return handler.HidCommandSubmit(&command); },
        [](uint64_t, benchmark::State&) {});
    handler.WaitStop();
}
BENCHMARK(BM_OutputQueueToCountingChannel)->Arg(1)->Arg(1000)->UseRealTime();

// The default rig's wheel base with a counter in place of its firmware model
// on the primary and the extended collection.
class CountedWheel {
public:
    CountedWheel()
    {
        KXSim::Reset();
        KXSim::LoadDefaultRig();
        m_path = KXSim::DefaultRigWheelPath();
        m_pDevice = static_cast<KXDeviceBaseCommon*>(KXDeviceEnumerator::EnumerateInstance(m_path.c_str()));
        if (m_pDevice == nullptr)
            return;
        m_pDevice->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&m_pChannel));
        KXSim::WaitForWrites(m_path, 3, 2000); // the wheel's start-up reports
        for (const std::wstring& path : {m_path, KXSim::DefaultRigWheelExtendedPath()})
            KXSim::OnWrite(path, [this](const std::vector<uint8_t>&) { m_counter.Count(); });
        KXSim::WritesClear();
    }
    ~CountedWheel()
    {
        if (m_pDevice != nullptr)
            m_pDevice->Release();
        KXSim::Reset();
    }
    CountedWheel(const CountedWheel&) = delete;
    CountedWheel& operator=(const CountedWheel&) = delete;
    bool Ok() const { return m_pDevice != nullptr && m_pChannel != nullptr; }

    WriteCounter m_counter;
    std::wstring m_path;
    KXDeviceBaseCommon* m_pDevice = nullptr;
    IKXCmdUsbHid* m_pChannel = nullptr;
};

void BM_HidSendCommandToCountingHook(benchmark::State& state)
{
    CountedWheel wheel;
    if (!wheel.Ok()) {
        state.SkipWithError("no simulated wheel base");
        return;
    }
    uint64_t cleared = 0;
    RunBatches(
        state, wheel.m_counter, [&](_KX_HID_COMMAND& command) { return wheel.m_pChannel->HidSendCommand(&command); },
        [&](uint64_t written, benchmark::State& timed) {
            // The simulated machine keeps every write: forget them now and then.
            if (written - cleared < 0x10000)
                return;
            timed.PauseTiming();
            KXSim::WritesClear();
            cleared = written;
            timed.ResumeTiming();
        });
}
BENCHMARK(BM_HidSendCommandToCountingHook)->Arg(1)->Arg(1000)->UseRealTime();

// KX_REPORT_LOG for the channels opened while it lives: a temporary file of
// its own, or unset; the file is removed and the variable restored at the end.
class ReportLogVariable {
public:
    explicit ReportLogVariable(bool bOn)
    {
        const char* previous = std::getenv(kName);
        m_bHadPrevious = previous != nullptr;
        if (m_bHadPrevious)
            m_previous = previous;
        if (!bOn) {
            Unset();
            return;
        }
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_path = (std::filesystem::temp_directory_path() / ("kxsdk_bench_" + std::to_string(stamp) + ".log")).string();
        Set(m_path.c_str());
    }
    ~ReportLogVariable()
    {
        if (m_bHadPrevious)
            Set(m_previous.c_str());
        else
            Unset();
        if (!m_path.empty())
            std::filesystem::remove(m_path);
    }
    ReportLogVariable(const ReportLogVariable&) = delete;
    ReportLogVariable& operator=(const ReportLogVariable&) = delete;

private:
    static void Set(const char* value)
    {
#if defined(_WIN32)
        _putenv_s(kName, value);
#else
        setenv(kName, value, 1);
#endif
    }
    static void Unset()
    {
#if defined(_WIN32)
        _putenv_s(kName, "");
#else
        unsetenv(kName);
#endif
    }

    static constexpr const char* kName = "KX_REPORT_LOG";
    bool m_bHadPrevious = false;
    std::string m_previous;
    std::string m_path;
};

void BM_ChannelWrite(benchmark::State& state)
{
    const bool bExtended = state.range(0) != 0;
    const bool bLogOn = state.range(1) != 0;
    ReportLogVariable variable(bLogOn);
    CountedWheel wheel;
    if (!wheel.Ok()) {
        state.SkipWithError("no simulated wheel base");
        return;
    }
    uint8_t report[64] = {};
    report[0] = bExtended ? 0xFF : 0x01;
    report[1] = bExtended ? 0x7E : 0x08;
    for (size_t i = 2; i < sizeof(report); ++i)
        report[i] = static_cast<uint8_t>(i);
    uint32_t written = 0;
    for (auto _ : state) {
        report[2] = static_cast<uint8_t>(report[2] + 1);
        if (!wheel.m_pChannel->Write(report, sizeof(report), &written, nullptr)) {
            state.SkipWithError("a write failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(LogLabel());
}
BENCHMARK(BM_ChannelWrite)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"extended", "log"});

} // namespace
