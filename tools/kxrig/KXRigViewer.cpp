#include "KXRigViewer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "KXSdkVersion.h"

namespace KXRig {
namespace {

constexpr unsigned kRedrawMs = 50;
constexpr size_t kTailKept = 64;   // journal lines kept for the live view
constexpr size_t kTailLinesMin = 4; // journal lines the wide layout must leave room for

uint64_t LastSequence()
{
    const std::vector<KXSim::RigEvent> events = KXSim::RigEvents();
    return events.empty() ? 0 : events.back().sequence;
}

} // namespace

Viewer::Viewer(bool bLive, bool bColour) : m_bLive(bLive), m_bColour(bColour), m_cursor(LastSequence()) {}

Viewer::~Viewer()
{
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void Viewer::Start()
{
    if (m_bLive) {
        m_pConsole = std::make_unique<ConsoleCapture>();
        if (m_pConsole->Terminal() != nullptr) {
            m_pOut = m_pConsole->Terminal();
            m_outFd = m_pConsole->TerminalDescriptor();
        }
        m_pScreen = std::make_unique<AlternateScreen>(m_pOut, m_outFd);
    }
    m_thread = std::thread([this] { Loop(); });
}

void Viewer::Stop()
{
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_pConsole)
        m_pConsole->Finish();
    ConsoleLinesTake();
    Show(KXSim::RigEventsSince(m_cursor, 0));
    if (!m_bLive)
        return;
    Redraw();
    m_pScreen.reset();
    m_pConsole.reset();
    m_pOut = stdout;
    m_outFd = 1;
}

void Viewer::ActivitySet(const std::string& activity)
{
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_activity = activity;
    }
    if (!m_bLive)
        Print("-- " + activity);
}

void Viewer::DeviceAdd(const DeviceEntry& device)
{
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_devices.push_back(device);
    }
    if (!m_bLive)
        Print(DeviceLine(device));
}

void Viewer::NoteAdd(const std::string& note)
{
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_notes.push_back(note);
    }
    if (!m_bLive)
        Print(note);
}

void Viewer::Print(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void Viewer::Loop()
{
    while (!m_bStop) {
        const std::vector<KXSim::RigEvent> events = KXSim::RigEventsSince(m_cursor, kRedrawMs);
        const bool bConsole = ConsoleLinesTake();
        Show(events);
        if (bConsole && events.empty())
            Redraw();
        if (m_bLive && (bConsole || !events.empty()))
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

void Viewer::Show(const std::vector<KXSim::RigEvent>& events)
{
    if (events.empty())
        return;
    m_cursor = events.back().sequence;
    for (const KXSim::RigEvent& event : events) {
        if (!m_bLive)
            Print(EventLine(event));
        TailAdd(EventLine(event));
    }
    if (m_bLive)
        Redraw();
}

void Viewer::Redraw()
{
    const TerminalSize size = TerminalSizeGet(m_outFd);
    std::fputs(FrameText(FrameLines(size), size).c_str(), m_pOut);
    std::fflush(m_pOut);
}

// The wide layout when the terminal has its columns and room for it and a few
// journal lines, else the compact one; then as many of the newest journal
// lines as the rows leave.
std::vector<std::string> Viewer::FrameLines(const TerminalSize& size)
{
    const std::vector<KXSim::RigDeviceState> states = KXSim::RigDevices();
    std::vector<std::string> lines = BodyWide(states);
    lines.push_back("");
    if (size.columns < kWideColumns || lines.size() + 1 + kTailLinesMin > static_cast<size_t>(size.rows))
        lines = BodyCompact(states);
    lines.push_back("latest reports:");
    const size_t rows = static_cast<size_t>(size.rows > 0 ? size.rows : 0);
    const size_t tailLines = rows > lines.size() ? std::min(rows - lines.size(), m_tail.size()) : 0;
    for (size_t i = m_tail.size() - tailLines; i < m_tail.size(); ++i)
        lines.push_back("  " + m_tail[i]);
    return lines;
}

std::vector<std::string> Viewer::BodyWide(const std::vector<KXSim::RigDeviceState>& states)
{
    std::vector<std::string> lines;
    {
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
