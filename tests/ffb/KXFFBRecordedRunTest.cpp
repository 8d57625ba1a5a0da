// A recorded run of the command thread: a script of effects of every kind,
// starts, stops, updates, gain changes, destroys, a stop-all and a reset over
// three seconds of the manual clock, stepped a millisecond at a time. Every
// report the wheel base receives, with the tick it arrives at, must equal the
// recording in KXFFBRecordedRun.inc byte for byte, however the thread
// schedules its passes. The recording was made with a thread that ran a pass
// every millisecond.
//
// KX_FFB_RECORDING_OUT=<file> writes the run's reports to the file in the
// recording's form instead of comparing them (to record a new script).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/KXDebugTrace.h"
#include "ffb/KXFFBTestSupport.h"

namespace {

using KXFFBTest::Condition;
using KXFFBTest::Constant;
using KXFFBTest::EffectRecord;
using KXFFBTest::kAllParams;
using KXFFBTest::WaitUntil;

const char kRecording[] =
#include "ffb/KXFFBRecordedRun.inc"
    ;

constexpr uint64_t kStartMs = 1000;
constexpr uint64_t kRunMs = 3150;
// A stop-all and a reset, each made with every effect stopped.
constexpr uint64_t kStopAllAt = 2500;
constexpr uint64_t kResetAt = 3050;

KX_FFB_PERIODIC Periodic(uint32_t dwMagnitude, int32_t lOffset, uint32_t dwPhase, uint32_t dwPeriodMs)
{
    return KX_FFB_PERIODIC{dwMagnitude, lOffset, dwPhase, dwPeriodMs * 1000};
}

// The recording's lines: the tick, then the bytes written, in hex.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

class FfbRecordedRunTest : public KXFFBTest::WheelTest {
protected:
    // Runs the call while no pass runs, so that it lands between two passes
    // as a whole, then lets the thread take it. A thread that is not
    // running (before the first download, after a reset) runs no pass; a
    // call that starts it is made without the pass lock, which a start of
    // the thread must not be made under.
    void Call(const std::function<void()>& call)
    {
        if (!Thread()->IsRunning()) {
            call();
        } else {
            KXAutoLock noPass(KXFFBTestAccess::PassLock(Thread()));
            call();
        }
        Settle();
    }

    // Waits until the thread has acted on everything so far: the clock as
    // it stands and every call made.
    void Settle()
    {
        const uint64_t qwNow = TimeMicrosecondsGet();
        ASSERT_TRUE(WaitUntil([&] { return !Thread()->IsRunning() || Thread()->IsWaitingPast(qwNow); }));
    }

    // Waits until the destroyed effect is gone.
    void Gone(uint32_t dwHandle)
    {
        uint32_t dwStatus = 0;
        ASSERT_TRUE(WaitUntil([&] { return m_pFFB->GetEffectStatus(dwHandle, &dwStatus) == KX_ERROR_INVALID_HANDLE; }));
    }

    // The writes that arrived since the last call, markers left out, as
    // lines of the recording.
    void Collect(uint64_t qwTick, std::string* pOut)
    {
        WritesFlushed();
        const std::vector<std::vector<uint8_t>> writes = KXSim::Writes(m_wheel.primaryPath);
        for (; m_dwSeen < writes.size(); ++m_dwSeen) {
            const std::vector<uint8_t>& write = writes[m_dwSeen];
            if (write.size() > 2 && write[1] == 0xEE && write[2] == 0xEE)
                continue;
            char text[16];
            std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(qwTick));
            *pOut += text;
            for (uint8_t b : write) {
                std::snprintf(text, sizeof(text), " %02x", b);
                *pOut += text;
            }
            *pOut += "\n";
        }
    }

    size_t m_dwSeen = 0;
};

TEST_F(FfbRecordedRunTest, ReportsEqualTheRecording)
{
    EffectRecord<KX_FFB_CONSTANTFORCE> constant(Constant(4000), 1200000);
    constant.EnvelopeSet(KX_FFB_ENVELOPE{1000, 150000, 0, 250000});
    EffectRecord<KX_FFB_CONDITIONAL> spring(Condition(500, 7000, -3000, 8000, 1000));
    EffectRecord<KX_FFB_CONDITIONAL> damper(Condition(0, 4000, -6000, 0, 0));
    damper.Effect.dwStartDelay = 100000;
    EffectRecord<KX_FFB_RAMPFORCE> ramp(KX_FFB_RAMPFORCE{-6000, 6000}, 600000, 10000, 27000);
    ramp.Effect.dwStartDelay = 300000;
    EffectRecord<KX_FFB_PERIODIC> square(Periodic(2000, 0, 0, 120), 500000);
    EffectRecord<KX_FFB_PERIODIC> sine(Periodic(3000, 500, 9000, 250), KX_FFB_INFINITE, 8000);
    EffectRecord<KX_FFB_PERIODIC> triangle(Periodic(2500, -300, 0, 90), 360000);
    triangle.EnvelopeSet(KX_FFB_ENVELOPE{0, 60000, 500, 90000});
    EffectRecord<KX_FFB_PERIODIC> sawUp(Periodic(1800, 0, 4500, 160));
    EffectRecord<KX_FFB_PERIODIC> sawDown(Periodic(1800, 0, 0, 140), 280000);
    sawDown.Effect.dwStartDelay = 50000;
    EffectRecord<KX_FFB_CONDITIONAL> inertia(Condition(0, 3000, 3000, 6000, 0));
    EffectRecord<KX_FFB_CONDITIONAL> friction(Condition(0, -2000, 5000, 0, 0), 800000);
    EffectRecord<KX_FFB_CONDITIONAL> shortSpring(Condition(-1500, 9000, 9000, 10000, 200), 300000);
    EffectRecord<KX_FFB_CONDITIONAL> filler(Condition(0, 1000, 1000, 1000, 0));
    EffectRecord<KX_FFB_CONDITIONAL> shared(Condition(2000, 10000, -10000, 5000, 500));
    EffectRecord<KX_FFB_CONSTANTFORCE> pulse(Constant(3000), 150000);
    pulse.EnvelopeSet(KX_FFB_ENVELOPE{0, 50000, 0, 0});
    pulse.Effect.dwStartDelay = 100000;

    std::map<const char*, uint32_t> h;
    std::map<uint64_t, std::function<void()>> script;
    // The downloads start the thread, which stays idle: nothing is started.
    const auto downloads = [&] {
        h["constant"] = Download(KX_EFFECTID_CONSTANTFORCE, constant);
        h["spring"] = Download(KX_EFFECTID_SPRING, spring);     // layer 1
        h["damper"] = Download(KX_EFFECTID_DAMPER, damper);     // layer 2
        h["inertia"] = Download(KX_EFFECTID_INERTIA, inertia);  // layer 3
        h["friction"] = Download(KX_EFFECTID_FRICTION, friction); // layer 4
        h["shortSpring"] = Download(KX_EFFECTID_SPRING, shortSpring); // layer 5
        for (int i = 0; i < 10; ++i) // layers 6 to 15, never started
            Download(i % 2 ? KX_EFFECTID_DAMPER : KX_EFFECTID_SPRING, filler);
        h["shared"] = Download(KX_EFFECTID_SPRING, shared); // layer 1 again
        h["ramp"] = Download(KX_EFFECTID_RAMPFORCE, ramp);
        h["square"] = Download(KX_EFFECTID_SQUARE, square);
        h["sine"] = Download(KX_EFFECTID_SINE, sine);
        h["triangle"] = Download(KX_EFFECTID_TRIANGLE, triangle);
        h["sawUp"] = Download(KX_EFFECTID_SAWTOOTHUP, sawUp);
        h["sawDown"] = Download(KX_EFFECTID_SAWTOOTHDOWN, sawDown);
        h["pulse"] = Download(KX_EFFECTID_CONSTANTFORCE, pulse);
    };
    script[0] = [&] {
        for (const char* name : {"constant", "spring", "damper", "ramp"})
            m_pFFB->StartEffect(h[name], 0, 1);
    };
    script[200] = [&] { m_pFFB->StartEffect(h["square"], 0, 2); };
    script[250] = [&] { m_pFFB->SetForceFeedbackGain(7000); };
    script[400] = [&] { m_pFFB->StartEffect(h["sine"], 0, 1); };
    script[500] = [&] { m_pFFB->StartEffect(h["inertia"], 0, 1); };
    script[600] = [&] { m_pFFB->StartEffect(h["friction"], 0, 1); };
    script[650] = [&] {
        spring.Params.lPositiveCoefficient = 9000;
        spring.Params.lDeadBand = 0;
        m_pFFB->DownloadEffect(KX_EFFECTID_SPRING, &h["spring"], spring.Get(),
                               KX_DL_TYPESPECIFICPARAMS | KX_DL_UPDATE_ONLY);
    };
    script[700] = [&] { m_pFFB->StartEffect(h["triangle"], 0, 1); };
    script[750] = [&] {
        sine.Params.dwMagnitude = 6000;
        sine.Effect.lDirection[0] = 4500;
        m_pFFB->DownloadEffect(KX_EFFECTID_SINE, &h["sine"], sine.Get(),
                               KX_DL_TYPESPECIFICPARAMS | KX_DL_DIRECTION | KX_DL_UPDATE_ONLY);
    };
    script[800] = [&] { m_pFFB->StartEffect(h["shared"], 0, 1); };
    script[900] = [&] { m_pFFB->StartEffect(h["shortSpring"], 0, 2); };
    script[950] = [&] { m_pFFB->SetForceFeedbackGain(10000); };
    script[1000] = [&] {
        m_pFFB->StopEffect(h["shared"]);
        m_pFFB->StartEffect(h["sawUp"], 0, 1);
    };
    script[1100] = [&] { m_pFFB->StartEffect(h["sawDown"], 0, 3); };
    script[1250] = [&] {
        constant.Params.lMagnitude = -3000;
        m_pFFB->DownloadEffect(KX_EFFECTID_CONSTANTFORCE, &h["constant"], constant.Get(),
                               KX_DL_TYPESPECIFICPARAMS | KX_DL_UPDATE_ONLY | KX_DL_START);
    };
    script[1300] = [&] { m_pFFB->StopEffect(h["sine"]); };
    script[1500] = [&] { m_pFFB->DestroyEffect(h["sawUp"]); };
    script[1600] = [&] { m_pFFB->SetForceFeedbackGain(5000); };
    script[1700] = [&] { m_pFFB->StopEffect(h["inertia"]); };
    script[1800] = [&] { m_pFFB->DestroyEffect(h["spring"]); };
    // From here on one effect changes at a time, each change on its own:
    // the constant's fade and end, then a delayed pulse's delay, attacks,
    // second iteration and end, beside a steady damper.
    script[2000] = [&] { m_pFFB->StopEffect(h["damper"]); };
    script[2550] = [&] {
        m_pFFB->StartEffect(h["damper"], 0, 1);
        m_pFFB->StartEffect(h["pulse"], 0, 2);
    };
    script[3000] = [&] { m_pFFB->StopEffect(h["damper"]); };
    script[3100] = [&] {
        EffectRecord<KX_FFB_CONSTANTFORCE> late(Constant(2500));
        Download(KX_EFFECTID_CONSTANTFORCE, late, kAllParams | KX_DL_START);
    };

    KXSim::ClockSetManual(kStartMs);
    downloads();
    DrainWrites();
    std::string recorded;
    for (uint64_t t = 0; t <= kRunMs; ++t) {
        KXSim::ClockSetManual(kStartMs + t);
        Settle();
        auto step = script.find(t);
        if (step != script.end())
            Call(step->second);
        if (t == 1500)
            Gone(h["sawUp"]);
        if (t == 1800)
            Gone(h["spring"]);
        // A stop-all and a reset with every effect stopped: each forgets the
        // reports sent, so the next ones go out again even if they repeat.
        if (t == kStopAllAt || t == kResetAt) {
            ASSERT_TRUE(WaitUntil([&] { return KXFFBTestAccess::IsIdle(Thread()); }));
            m_pFFB->SendForceFeedbackCommand(t == kStopAllAt ? KX_FFB_COMMAND_STOPALL : KX_FFB_COMMAND_RESET);
        }
        Collect(kStartMs + t, &recorded);
        if (HasFatalFailure())
            return;
    }

    if (const char* out = std::getenv("KX_FFB_RECORDING_OUT")) {
        std::ofstream file(out, std::ios::binary);
        file << "R\"KX(# tick (ms) and the report written to the wheel base's primary collection\n"
             << recorded << ")KX\"\n";
        GTEST_SKIP() << "recording written to " << out;
    }
    const std::vector<std::string> expected = Lines(kRecording);
    const std::vector<std::string> actual = Lines(recorded);
    for (size_t i = 0; i < expected.size() && i < actual.size(); ++i)
        ASSERT_EQ(actual[i], expected[i]) << "report " << i << " differs from the recording";
    EXPECT_EQ(actual.size(), expected.size());
}

} // namespace
