// kxrig's view of the run: one line per journal event (--trace, or when
// standard output is no terminal), or the live view, redrawn in place on the
// terminal's alternate screen in the layout that fits the terminal.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KXRigConsole.h"
#include "KXRigTerminal.h"
#include "KXRigView.h"

namespace KXRig {

class Viewer {
public:
    Viewer(bool bLive, bool bColour);
    ~Viewer();

    // Follows the journal on a thread of its own from now on.
    void Start();
    // Shows what is left, ends the thread and, for the live view, draws the
    // last frame and gives the terminal its normal screen back.
    void Stop();

    // What the run does now ("devices", an item, "done").
    void ActivitySet(const std::string& activity);
    void DeviceAdd(const DeviceEntry& device);
    // A line under the devices ("no wheel base on the rig").
    void NoteAdd(const std::string& note);
    // A line among the journal's, after the events so far (a replay's notes).
    void LineAdd(const std::string& line);

    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

private:
    // A line of the run's own, shown after the journal's events up to after.
    struct QueuedLine {
        uint64_t after = 0;
        std::string text;
        bool bTail = false; // among the live view's journal lines too
    };

    static void Print(const std::string& line);
    void Loop();
    void LineQueue(const std::string& text, bool bTail);
    // Shows the events and the lines queued meanwhile, each line after the
    // events that came before it; true when there was anything.
    bool Show(std::vector<KXSim::RigEvent> events);
    void LineShow(const QueuedLine& line);
    // The console lines printed meanwhile, among the journal lines; true when there were any.
    bool ConsoleLinesTake();
    void TailAdd(const std::string& line);
    void Redraw();
    std::vector<std::string> FrameLines(const TerminalSize& size);
    std::vector<std::string> BodyWide(const std::vector<KXSim::RigDeviceState>& states);
    std::vector<std::string> BodyCompact(const std::vector<KXSim::RigDeviceState>& states);

    const bool m_bLive;
    const bool m_bColour;
    uint64_t m_cursor; // the viewer thread's, and Stop's after the join
    std::deque<std::string> m_tail; // the newest journal lines, likewise
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
    std::unique_ptr<ConsoleCapture> m_pConsole; // the live view's: the terminal and the console lines
    std::unique_ptr<AlternateScreen> m_pScreen;
    std::FILE* m_pOut = stdout; // where frames go, and its descriptor
    int m_outFd = 1;
    std::mutex m_mx; // guards the activity, the devices, the notes and the queued lines
    std::string m_activity;
    std::vector<DeviceEntry> m_devices;
    std::vector<std::string> m_notes;
    std::vector<QueuedLine> m_queued;
};

} // namespace KXRig
