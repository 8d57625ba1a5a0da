// Costs on the force-feedback path: one pass of the command thread, a log
// call whose category is off, and the report rate from HidSendCommand to the
// simulated device's write.
#include <benchmark/benchmark.h>

#include <string>

#include "KXBenchSupport.h"
#include "KXFfbTypes.h"
#include "core/KXDebugTrace.h"
#include "ffb/KXCmdFFBEffectConstant.h"
#include "ffb/KXCmdFFBEffectPeriodic.h"
#include "ffb/KXCmdFFBEffectPosition.h"
#include "ffb/KXCmdFFBEffectRamp.h"
#include "ffb/KXFFBListEffects.h"

using KXBench::BenchWheel;

namespace {

constexpr uint32_t kAllParams =
    KX_DL_DURATION | KX_DL_GAIN | KX_DL_DIRECTION | KX_DL_ENVELOPE | KX_DL_TYPESPECIFICPARAMS;

// Runs one pass of the benchmark's loop. Kept out of line so that a
// callgrind run can count exactly the passes made here, not those of the
// set-up (tools/ffb-callgrind.sh).
[[gnu::noinline]] void TimedPass(KXThreadFFBCommand* pThread, bool* pbAllStopped, bool* pbSent)
{
    KXFFBTestAccess::Pass(pThread, 10000, pbAllStopped, pbSent);
}

// Downloads the record into the effect and starts it for ever: an infinite
// duration, or endless iterations of a finite one.
void Configure(KXFFBEffectBase* pEffect, void* pParams, uint32_t dwSize, uint32_t dwDuration = KX_FFB_INFINITE,
               KX_FFB_ENVELOPE* pEnvelope = nullptr)
{
    const KX_FFB_EFFECT effect = KXBench::EffectRecord(pParams, dwSize, dwDuration, pEnvelope);
    pEffect->InitOrUpdate(&effect, kAllParams);
    pEffect->Start(KX_FFB_INFINITE);
}

// Springs and dampers, alternately, on layers dwFirstLayer onwards.
void ConditionsAdd(KXFFBListEffects& list, uint32_t& dwHandle, uint32_t dwFirstLayer, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        KX_FFB_CONDITIONAL condition{0, 6000, -4000, 9000, 9000, 300};
        const uint32_t dwLayer = dwFirstLayer + static_cast<uint32_t>(i);
        KXFFBEffectBase* pEffect =
            dwLayer % 2 ? static_cast<KXFFBEffectBase*>(new KXCmdFFBEffectPositionSpring(dwHandle++, dwLayer))
                        : new KXCmdFFBEffectPositionDamper(dwHandle++, dwLayer);
        Configure(pEffect, &condition, sizeof(condition));
        list.EntryInsert(pEffect);
    }
}

enum class ListKind { Steady, Changing, Mixed };

// Steady: a constant force and conditions on layers 1 to n - 1, so every
// report repeats. Changing: a sine in place of the constant, so each pass
// (the clock a millisecond further) queues one constant-force report.
// Mixed (16 effects): a constant force with attack and fade, a ramp and the
// five periodic waveforms, each repeating for ever, and nine conditions.
void FillList(KXFFBListEffects& list, int64_t count, ListKind kind)
{
    uint32_t dwHandle = 0x4711;
    if (kind == ListKind::Steady) {
        KX_FFB_CONSTANTFORCE constant{5000};
        auto* pEffect = new KXCmdFFBEffectConstant(dwHandle++, 0);
        Configure(pEffect, &constant, sizeof(constant));
        list.EntryInsert(pEffect);
        ConditionsAdd(list, dwHandle, 1, count - 1);
        return;
    }
    if (kind == ListKind::Changing) {
        KX_FFB_PERIODIC sine{8000, 0, 0, 360000};
        auto* pEffect = new KXCmdFFBEffectPeriodicSine(dwHandle++, 0);
        Configure(pEffect, &sine, sizeof(sine));
        list.EntryInsert(pEffect);
        ConditionsAdd(list, dwHandle, 1, count - 1);
        return;
    }
    KX_FFB_CONSTANTFORCE constant{4000};
    KX_FFB_ENVELOPE envelope{1000, 200000, 500, 300000};
    auto* pConstant = new KXCmdFFBEffectConstant(dwHandle++, 0);
    Configure(pConstant, &constant, sizeof(constant), 1000000, &envelope);
    list.EntryInsert(pConstant);
    KX_FFB_RAMPFORCE ramp{-3000, 3000};
    auto* pRamp = new KXCmdFFBEffectRamp(dwHandle++, 0);
    Configure(pRamp, &ramp, sizeof(ramp), 700000);
    list.EntryInsert(pRamp);
    KXFFBEffectBase* periodic[] = {
        new KXCmdFFBEffectPeriodicSquare(dwHandle++, 0), new KXCmdFFBEffectPeriodicSine(dwHandle++, 0),
        new KXCmdFFBEffectPeriodicTriangle(dwHandle++, 0), new KXCmdFFBEffectPeriodicSawtoothUp(dwHandle++, 0),
        new KXCmdFFBEffectPeriodicSawtoothDown(dwHandle++, 0)};
    uint32_t dwPeriod = 90000;
    for (KXFFBEffectBase* pEffect : periodic) {
        KX_FFB_PERIODIC params{1500, 200, 4500, dwPeriod};
        dwPeriod += 37000;
        Configure(pEffect, &params, sizeof(params));
        list.EntryInsert(pEffect);
    }
    ConditionsAdd(list, dwHandle, 1, count - 7);
}

void RunPasses(benchmark::State& state, ListKind kind)
{
    BenchWheel wheel;
    if (!wheel.Ok()) {
        state.SkipWithError("no simulated wheel base");
        return;
    }
    KXFFBListEffects list;
    FillList(list, state.range(0), kind);
    KXThreadFFBCommand thread(wheel.m_pDevice, &list); // not started: the passes run here
    bool bAllStopped = false;
    bool bSent = false;
    KXFFBTestAccess::Pass(&thread, 10000, &bAllStopped, &bSent); // the first reports
    const bool bClockMoves = kind != ListKind::Steady;
    int64_t passes = 0;
    int64_t passesSending = 0;
    for (auto _ : state) {
        if (bClockMoves)
            KXSim::ClockAdvance(1);
        bSent = false;
        TimedPass(&thread, &bAllStopped, &bSent);
        passesSending += bSent ? 1 : 0;
        // The output thread writes to the simulated device meanwhile; its
        // record of writes is emptied now and then.
        if (bClockMoves && (++passes & 0xFFF) == 0) {
            state.PauseTiming();
            wheel.Flush();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["sending"] = benchmark::Counter(static_cast<double>(passesSending) /
                                                   static_cast<double>(state.iterations() ? state.iterations() : 1));
    const char* labels[] = {"steady, nothing sent", "one report per pass", "mixed, clock +1 ms per pass"};
    state.SetLabel(std::string(labels[static_cast<int>(kind)]) +
                   ((g_DebugLevel & (TRACE_FLOW | TRACE_FFB)) ? " (log on!)" : ""));
}

// One pass over n playing effects whose reports repeat: the steady state.
void BM_CalculateAndSendPass(benchmark::State& state)
{
    RunPasses(state, ListKind::Steady);
}
BENCHMARK(BM_CalculateAndSendPass)->Arg(1)->Arg(4)->Arg(16);

// The same with a software force that changes on every pass, so each pass
// builds and queues one constant-force report.
void BM_CalculateAndSendPassChanging(benchmark::State& state)
{
    RunPasses(state, ListKind::Changing);
}
BENCHMARK(BM_CalculateAndSendPassChanging)->Arg(1)->Arg(4)->Arg(16);

// Sixteen effects of every kind, the clock a millisecond further each pass:
// envelopes, a ramp and periodic forces besides the conditions. The
// "sending" counter is the share of passes that queue a report.
void BM_CalculateAndSendPassMixed(benchmark::State& state)
{
    RunPasses(state, ListKind::Mixed);
}
BENCHMARK(BM_CalculateAndSendPassMixed)->Arg(16);

// A log call whose category is off: the mask test and nothing else. The
// mask is read from memory on every call (volatile), as a call in the kit's
// code reads the level: one load, one AND and a branch.
void BM_DebugTraceCategoryOff(benchmark::State& state)
{
    volatile uint32_t mask = 0;
    for (uint32_t category : {TRACE_FFB, TRACE_FLOW, TRACE_HID, TRACE_LED, TRACE_INFO}) {
        if ((g_DebugLevel & category) == 0) {
            mask = category;
            break;
        }
    }
    if (mask == 0) {
        state.SkipWithError("every category is on; unset KX_SIM_DEBUG_LEVEL");
        return;
    }
    int32_t lValue = 1234;
    for (auto _ : state) {
        DebugTrace(mask, "KXThreadFFBCommand::PrivateCalculateAndSend lMagnitudeTotal:%d lDirectionTotal:%d\n", lValue,
                   lValue + 1);
        benchmark::DoNotOptimize(lValue);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DebugTraceCategoryOff);

// Reports per second from HidSendCommand through the output queue and
// thread to the simulated primary collection's write, its firmware model
// decoding and journaling each report.
void BM_HidSendCommandToWrite(benchmark::State& state)
{
    BenchWheel wheel;
    if (!wheel.Ok()) {
        state.SkipWithError("no simulated wheel base");
        return;
    }
    const int64_t batch = state.range(0);
    _KX_HID_COMMAND command{};
    command.u.Raw[0] = 0x01;
    command.u.Raw[1] = 0x08;
    for (auto _ : state) {
        for (int64_t i = 0; i < batch; ++i) {
            command.u.Raw[2] = static_cast<uint8_t>(i);
            wheel.m_pChannel->HidSendCommand(&command);
        }
        if (!KXSim::WaitForWrites(wheel.m_path, static_cast<size_t>(batch), 10000)) {
            state.SkipWithError("the writes did not arrive");
            break;
        }
        state.PauseTiming();
        KXSim::WritesClear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_HidSendCommandToWrite)->Arg(1)->Arg(1000)->UseRealTime();

} // namespace
