#include "KXRigRun.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "KXRigReplay.h"
#include "KXRigSession.h"
#include "KXRigTerminal.h"
#include "KXRigView.h"
#include "KXRigViewer.h"
#include "KXSim.h"
#include "TestClient/KXTestRoutines.h"

namespace KXRig {
namespace {

// With --fast the simulated clock moves only in kxrig's steps, from one day
// of uptime on.
constexpr uint64_t kFastClockStartMs = 24ull * 3600ull * 1000ull;

bool RigLoad(const std::string& rig)
{
    KXSim::Reset();
    if (rig == "empty")
        return true;
    if (rig == "default") {
        KXSim::LoadDefaultRig();
        return true;
    }
    std::string error;
    if (KXSim::RigLoadFile(rig, &error))
        return true;
    std::fprintf(stderr, "kxrig: %s\n", error.c_str());
    return false;
}

// The final state on the normal screen: in the compact form when the
// terminal is too narrow for the wide one.
void FinalStatePrint(bool bColour, bool bTerminal)
{
    const bool bCompact = bTerminal && TerminalSizeGet().columns < kWideColumns;
    std::puts("\nfinal state:");
    for (const KXSim::RigDeviceState& state : KXSim::RigDevices()) {
        for (const std::string& line : bCompact ? StateLinesCompact(state, bColour) : StateLines(state, bColour))
            std::puts(line.c_str());
    }
    std::fflush(stdout);
}

std::atomic<bool> g_followStop{false};

extern "C" void FollowStopOnSignal(int)
{
    g_followStop = true;
}

// Ctrl-C and SIGTERM end a follow with its final state, in place of the
// live view's own handlers while it runs.
class FollowSignals {
public:
    FollowSignals()
        : m_previousInterrupt(std::signal(SIGINT, FollowStopOnSignal)),
          m_previousTerminate(std::signal(SIGTERM, FollowStopOnSignal))
    {
    }
    ~FollowSignals()
    {
        std::signal(SIGINT, m_previousInterrupt == SIG_ERR ? SIG_DFL : m_previousInterrupt);
        std::signal(SIGTERM, m_previousTerminate == SIG_ERR ? SIG_DFL : m_previousTerminate);
    }
    FollowSignals(const FollowSignals&) = delete;
    FollowSignals& operator=(const FollowSignals&) = delete;

private:
    void (*m_previousInterrupt)(int);
    void (*m_previousTerminate)(int);
};

int View(const Options& options, bool bTerminal, bool bColour, bool bTrace)
{
    Viewer viewer(!bTrace, bColour);
    viewer.Start();
    viewer.ActivitySet((options.bFollow ? "following " : "replaying ") + options.logFile);
    LogReplay replay(viewer, options.logFile, !bTrace && !options.bFast && !options.bFollow);
    int status = 0;
    if (options.bFollow) {
        FollowSignals signals;
        status = LogFollowFile(options.logFile, replay, g_followStop);
    } else {
        status = LogReplayFile(options.logFile, replay);
    }
    viewer.ActivitySet("done");
    viewer.Stop();
    if (options.bFinal && status == 0)
        FinalStatePrint(bColour, bTerminal);
    if (replay.Skipped() > 0)
        std::fprintf(stderr, "kxrig: %llu line%s of %s skipped\n", static_cast<unsigned long long>(replay.Skipped()),
                     replay.Skipped() == 1 ? "" : "s", options.logFile.c_str());
    return status;
}

} // namespace

int Run(const Options& options)
{
    if (options.bView) {
        const bool bTerminal = KXSim::StdoutIsTerminal();
        return View(options, bTerminal, ColourWanted(options.colour, bTerminal), options.bTrace || !bTerminal);
    }
    if (!options.rig.empty() && !RigLoad(options.rig))
        return 1;
    const bool bTerminal = KXSim::StdoutIsTerminal();
    const bool bTrace = options.bTrace || !bTerminal;
    const bool bColour = ColourWanted(options.colour, bTerminal);
    if (options.bFast) {
        TestRoutinesWaitPercentSet(0);
        KXSim::ClockSetManual(kFastClockStartMs);
    }
    Viewer viewer(!bTrace, bColour);
    viewer.Start();
    Session session(options.bFast, viewer);
    viewer.ActivitySet("devices");
    session.DevicesList();
    Settle();
    const bool bItems = !options.bListOnly && !options.items.empty();
    if (bItems && session.HasWheel()) {
        for (const Item* item : options.items)
            session.ItemRun(*item);
    }
    Settle();
    // The final state is what the devices show once the application ended.
    viewer.ActivitySet("ending");
    session.Close();
    viewer.ActivitySet("done");
    viewer.Stop();
    // Messages wait for the normal screen, where they stay readable.
    int status = 0;
    if (bItems && !session.HasWheel()) {
        std::fprintf(stderr, "kxrig: the rig has no wheel base to run the items on\n");
        status = 1;
    }
    if (options.bFinal)
        FinalStatePrint(bColour, bTerminal);
    return status;
}

} // namespace KXRig
