/*
 * Follows the event journal on a background thread and merges its events with lines queued by the
 * run, then prints them one by one or redraws a whole frame. The run's calls touch only fields
 * under the mutex and leave output to the loop. The cursor, the journal tail and the output stream
 * belong to the loop while it runs, without a lock. Stop may use them only because it joins the
 * thread first, after which it makes the last pass itself. Lines added before Start wait in the
 * queue.
 */
#include "KXRigViewer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "KXSdkVersion.h"

namespace KXRig {
namespace {

// Also the pause after a live redraw, which holds the view to about 20 frames a second.
constexpr unsigned kRedrawMs = 50;
constexpr size_t kTailKept = 64;   // journal lines kept for the live view
constexpr size_t kTailLinesMin = 4; // journal lines the wide layout must leave room for

} // namespace

// The cursor starts at the journal's present end, so events from before the viewer existed are not
// shown.
Viewer::Viewer(bool bLive, bool bColour) : m_bLive(bLive), m_bColour(bColour), m_cursor(KXSim::RigLastSequence()) {}

Viewer::~Viewer()
{
    m_bStop = true;
    // Destroying a thread that is still joinable would end the program. After Stop there is
    // nothing left to join. The members then go in reverse order, so the screen writes its last
    // text before the console goes.
    if (m_thread.joinable())
        m_thread.join();
}

void Viewer::Start()
{
    if (m_bLive) {
        // The console comes first because its terminal, when it has one, is the stream the screen
        // and the frames are written to; otherwise standard output stays.
        m_pConsole = std::make_unique<ConsoleCapture>();
        if (m_pConsole->Terminal() != nullptr) {
            m_pOut = m_pConsole->Terminal();
            m_outFd = m_pConsole->TerminalDescriptor();
        }
        m_pScreen = std::make_unique<AlternateScreen>(m_pOut, m_outFd);
    }
    // Started last: the loop reads the console and the output stream without a lock, so they must
    // be set by now.
    m_thread = std::thread([this] { Loop(); });
}

void Viewer::Stop()
{
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    // After the join, so that the loop no longer takes console lines while the last ones are
    // collected below.
    if (m_pConsole)
        m_pConsole->Finish();
    ConsoleLinesTake();
    Show(KXSim::RigEventsSince(m_cursor, 0));
    if (!m_bLive)
        return;
    // Drawn even if Show found nothing, since console lines taken just above would otherwise be
    // missing from the last frame.
    Redraw();
    // The screen's destructor writes to the terminal stream, so it must go before the console that
    // supplied it. The output then returns to standard output, leaving no pointer to that stream.
    m_pScreen.reset();
    m_pConsole.reset();
    m_pOut = stdout;
    m_outFd = 1;
}

// In the trace, the run's own lines keep their place among the journal's.
void Viewer::ActivitySet(const std::string& activity)
{
    {
        // The inner scope frees the mutex before LineQueue locks it again; holding it across the
        // call would deadlock. The same goes for devices and notes below.
        std::lock_guard<std::mutex> lock(m_mx);
        m_activity = activity;
    }
    LineQueue("-- " + activity, false);
}

void Viewer::DeviceAdd(const DeviceEntry& device)
{
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_devices.push_back(device);
    }
    LineQueue(DeviceLine(device), false);
}

void Viewer::NoteAdd(const std::string& note)
{
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_notes.push_back(note);
    }
    LineQueue(note, false);
}

void Viewer::LineAdd(const std::string& line)
{
    LineQueue(line, true);
}

// The live view draws the activity, devices and notes in its frame: a line
// queued for them only brings the next redraw forward.
void Viewer::LineQueue(const std::string& text, bool bTail)
{
    // Fixes the line's place: with 12 as the last sequence, it is shown after event 12 and before
    // event 13.
    const uint64_t after = KXSim::RigLastSequence();
    std::lock_guard<std::mutex> lock(m_mx);
    m_queued.push_back({after, text, bTail});
}

void Viewer::Print(const std::string& line)
{
    // The flush makes each line appear at once, also when standard output is a pipe or a file.
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void Viewer::Loop()
{
    while (!m_bStop) {
        const std::vector<KXSim::RigEvent> events = KXSim::RigEventsSince(m_cursor, kRedrawMs);
        const bool bConsole = ConsoleLinesTake();
        const bool bShown = Show(events);
        // Show has already redrawn the live view if it had anything, so this covers a pass with
        // console lines alone. A trace has no console capture and never gets here.
        if (bConsole && !bShown)
            Redraw();
        // Lets a burst of events gather into one frame. A trace prints without this pause.
        if (m_bLive && (bConsole || bShown))
            std::this_thread::sleep_for(std::chrono::milliseconds(kRedrawMs));
    }
}

bool Viewer::ConsoleLinesTake()
{
    if (!m_pConsole)
        return false;
    const std::vector<std::string> lines = m_pConsole->LinesTake();
    for (const std::string& line : lines)
        TailAdd("console  " + line);
    return !lines.empty();
}

void Viewer::TailAdd(const std::string& line)
{
    m_tail.push_back(line);
    if (m_tail.size() > kTailKept)
        m_tail.pop_front();
}

bool Viewer::Show(std::vector<KXSim::RigEvent> events)
{
    std::vector<QueuedLine> lines;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        // Taking the whole queue in one swap keeps the lock short, so the run never waits for the
        // output.
        lines.swap(m_queued);
    }
    // Every event a queued line comes after is in the journal by now.
    if (!lines.empty()) {
        // The events passed in were fetched before the queue was taken. If they end at 12 and a
        // line was queued after 15, events 13 to 15 must be fetched now or the line would come
        // before them. Starting from the last event held avoids repeats.
        const std::vector<KXSim::RigEvent> more =
            KXSim::RigEventsSince(events.empty() ? m_cursor : events.back().sequence, 0);
        events.insert(events.end(), more.begin(), more.end());
    }
    if (events.empty() && lines.empty())
        return false;
    size_t next = 0;
    for (const KXSim::RigEvent& event : events) {
        // The strict comparison puts a line after the event it names: a line queued after 12 waits
        // while event 12 is shown and goes out before 13.
        for (; next < lines.size() && lines[next].after < event.sequence; ++next)
            LineShow(lines[next]);
        if (!m_bLive)
            Print(EventLine(event));
        TailAdd(EventLine(event));
    }
    for (; next < lines.size(); ++next)
        LineShow(lines[next]);
    if (!events.empty())
        m_cursor = events.back().sequence;
    if (m_bLive)
        Redraw();
    return true;
}

// A live line not meant for the tail is dropped here, as the frame's body already shows its text.
void Viewer::LineShow(const QueuedLine& line)
{
    if (!m_bLive)
        Print(line.text);
    else if (line.bTail)
        TailAdd(line.text);
}

void Viewer::Redraw()
{
    // One size serves both the layout and the cut, so a resize in between cannot make them
    // disagree.
    const TerminalSize size = TerminalSizeGet(m_outFd);
    std::fputs(FrameText(FrameLines(size), size).c_str(), m_pOut);
    std::fflush(m_pOut);
}

// The wide layout when the terminal has its columns and room for it and a few
// journal lines, else the compact one; then as many of the newest journal
// lines as the rows leave.
std::vector<std::string> Viewer::FrameLines(const TerminalSize& size)
{
    // Fetched once, so the compact fallback shows the same states the wide attempt measured.
    const std::vector<KXSim::RigDeviceState> states = KXSim::RigDevices();
    std::vector<std::string> lines = BodyWide(states);
    lines.push_back("");
    // Counts the body with its blank line, the heading and four journal lines: with 24 rows the
    // wide form may take 19 lines, blank included.
    if (size.columns < kWideColumns || lines.size() + 1 + kTailLinesMin > static_cast<size_t>(size.rows))
        lines = BodyCompact(states);
    lines.push_back("latest reports:");
    const size_t rows = static_cast<size_t>(size.rows > 0 ? size.rows : 0);
    // The comparison guards the unsigned subtraction: 24 rows and 20 lines leave room for the 4
    // newest, while 10 rows and 14 lines leave none, and FrameText then cuts the surplus.
    const size_t tailLines = rows > lines.size() ? std::min(rows - lines.size(), m_tail.size()) : 0;
    for (size_t i = m_tail.size() - tailLines; i < m_tail.size(); ++i)
        lines.push_back("  " + m_tail[i]);
    return lines;
}

std::vector<std::string> Viewer::BodyWide(const std::vector<KXSim::RigDeviceState>& states)
{
    std::vector<std::string> lines;
    {
        // The lock covers only the fields the run changes; the states are the caller's own and are
        // formatted without it.
        std::lock_guard<std::mutex> lock(m_mx);
        for (const DeviceEntry& device : m_devices) {
            for (const std::string& line : DeviceLinesWide(device))
                lines.push_back(line);
        }
        lines.insert(lines.end(), m_notes.begin(), m_notes.end());
        lines.push_back("");
        lines.push_back("-- " + m_activity);
        lines.push_back("");
    }
    for (const KXSim::RigDeviceState& state : states) {
        for (const std::string& line : StateLines(state, m_bColour))
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Viewer::BodyCompact(const std::vector<KXSim::RigDeviceState>& states)
{
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        // The activity shares the first line with the version, and no blank lines are added, to
        // save rows.
        lines.push_back(std::string("kxrig ") + KX_SDK_VERSION_STRING + " -- " + m_activity);
        for (const DeviceEntry& device : m_devices)
            lines.push_back(DeviceLineCompact(device));
        lines.insert(lines.end(), m_notes.begin(), m_notes.end());
    }
    for (const KXSim::RigDeviceState& state : states) {
        for (const std::string& line : StateLinesCompact(state, m_bColour))
            lines.push_back(line);
    }
    return lines;
}

} // namespace KXRig
