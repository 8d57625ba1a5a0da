// Costs on the force-feedback path: one pass of the command thread, a log
// call whose category is off, and the report rate from HidSendCommand to the
// simulated device's write.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "IKXCmdUsbHid.h"
#include "KXDeviceEnumerator.h"
#include "KXFfbTypes.h"
#include "KXInterfaceTypes.h"
#include "KXSim.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"
#include "ffb/KXCmdFFBEffectConstant.h"
#include "ffb/KXCmdFFBEffectPeriodic.h"
#include "ffb/KXCmdFFBEffectPosition.h"
#include "ffb/KXFFBListEffects.h"
#include "ffb/KXThreadFFBCommand.h"

// The command thread's pass, run here on the benchmark's thread.
struct KXFFBTestAccess {
    static void Pass(KXThreadFFBCommand* pThread, uint32_t dwGain, bool* pbAllStopped, bool* pbSent)
    {
        pThread->PrivateCalculateAndSend(dwGain, pbAllStopped, pbSent);
    }
};

namespace {

constexpr uint32_t kAllParams = KX_DL_DURATION | KX_DL_GAIN | KX_DL_DIRECTION | KX_DL_TYPESPECIFICPARAMS;

// The default rig's wheel base (product 0006), opened by path.
class BenchWheel {
public:
    BenchWheel()
    {
        KXSim::Reset();
        KXSim::LoadDefaultRig();
        KXSim::ClockSetManual(1000);
        m_path = KXSim::DefaultRigWheelPath();
        m_pDevice = static_cast<KXDeviceBaseCommon*>(KXDeviceEnumerator::EnumerateInstance(m_path.c_str()));
        if (m_pDevice != nullptr)
            m_pDevice->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&m_pChannel));
        KXSim::WaitForWrites(m_path, 3, 2000);
        KXSim::WritesClear();
    }
    ~BenchWheel()
    {
        if (m_pDevice != nullptr)
            m_pDevice->Release();
        KXSim::Reset();
    }
    bool Ok() const { return m_pDevice != nullptr && m_pChannel != nullptr; }

    std::wstring m_path;
    KXDeviceBaseCommon* m_pDevice = nullptr;
    IKXCmdUsbHid* m_pChannel = nullptr;
};

void Configure(KXFFBEffectBase* pEffect, void* pParams, uint32_t dwSize)
{
    KX_FFB_EFFECT effect{};
    effect.dwDuration = KX_FFB_INFINITE;
    effect.dwGain = 10000;
    effect.lDirection[0] = 9000;
    effect.TypeSpecificParamsSize = dwSize;
    effect.pTypeSpecificParams = pParams;
    pEffect->InitOrUpdate(&effect, kAllParams);
    pEffect->Start(KX_FFB_INFINITE);
}

// One software effect (a constant force, or a sine when the force is to
// change on every pass) plus hardware effects on layers 1 to n - 1.
void FillList(KXFFBListEffects& list, int64_t count, bool bChanging)
{
    uint32_t dwHandle = 0x4711;
    if (bChanging) {
        KX_FFB_PERIODIC sine{8000, 0, 0, 360000};
        auto* pEffect = new KXCmdFFBEffectPeriodicSine(dwHandle++, 0);
        Configure(pEffect, &sine, sizeof(sine));
        list.EntryInsert(pEffect);
    } else {
        KX_FFB_CONSTANTFORCE constant{5000};
        auto* pEffect = new KXCmdFFBEffectConstant(dwHandle++, 0);
        Configure(pEffect, &constant, sizeof(constant));
        list.EntryInsert(pEffect);
    }
    for (int64_t i = 1; i < count; ++i) {
        KX_FFB_CONDITIONAL condition{0, 6000, -4000, 9000, 9000, 300};
        const uint32_t dwLayer = static_cast<uint32_t>(i);
        KXFFBEffectBase* pEffect = i % 2 ? static_cast<KXFFBEffectBase*>(new KXCmdFFBEffectPositionSpring(dwHandle++, dwLayer))
                                         : new KXCmdFFBEffectPositionDamper(dwHandle++, dwLayer);
        Configure(pEffect, &condition, sizeof(condition));
        list.EntryInsert(pEffect);
    }
}

void RunPasses(benchmark::State& state, bool bChanging)
{
    BenchWheel wheel;
    if (!wheel.Ok()) {
        state.SkipWithError("no simulated wheel base");
        return;
    }
    KXFFBListEffects list;
    FillList(list, state.range(0), bChanging);
    KXThreadFFBCommand thread(wheel.m_pDevice, &list); // not started: the passes run here
    bool bAllStopped = false;
    bool bSent = false;
    KXFFBTestAccess::Pass(&thread, 10000, &bAllStopped, &bSent); // the first reports
    int64_t passes = 0;
    for (auto _ : state) {
        if (bChanging)
            KXSim::ClockAdvance(1);
        bSent = false;
        KXFFBTestAccess::Pass(&thread, 10000, &bAllStopped, &bSent);
        benchmark::DoNotOptimize(bSent);
        if (bChanging && (++passes & 0xFFF) == 0) {
            state.PauseTiming();
            KXSim::WaitForWrites(wheel.m_path, 0x1000, 10000);
            KXSim::WritesClear();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(bChanging ? "one report per pass" : "steady, nothing sent") +
                   ((g_DebugLevel & (TRACE_FLOW | TRACE_FFB)) ? " (log on!)" : ""));
}

// One pass over n playing effects whose reports repeat: the steady state.
void BM_CalculateAndSendPass(benchmark::State& state)
{
    RunPasses(state, false);
}
BENCHMARK(BM_CalculateAndSendPass)->Arg(1)->Arg(4)->Arg(16);

// The same with a software force that changes on every pass, so each pass
// builds and queues one constant-force report.
void BM_CalculateAndSendPassChanging(benchmark::State& state)
{
    RunPasses(state, true);
}
BENCHMARK(BM_CalculateAndSendPassChanging)->Arg(1)->Arg(4)->Arg(16);

// A log call whose category is off: the mask test and nothing else.
void BM_DebugTraceCategoryOff(benchmark::State& state)
{
    uint32_t mask = 0;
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
// thread to the simulated primary collection's write.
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
