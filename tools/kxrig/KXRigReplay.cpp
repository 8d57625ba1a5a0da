/*
 * Drives the simulated rig from a recorded report log, either once through or while the file is
 * still growing. LogReplayFile and LogFollowFile cut the file into lines for LineTake, which
 * checks the header, makes sure the product has a device, waits as long as Pace decides and passes
 * the bytes to KXSim. A line that cannot be used is counted and shown and the replay goes on; a
 * false from LineTake ends it with status 1.
 */
#include "KXRigReplay.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "KXRigText.h"
#include "KXSim.h"

namespace KXRig {
namespace {

constexpr uint64_t kPaceLimitMicroseconds = 1000000;
constexpr unsigned kFollowPollMs = 10;

std::string Hex4(uint16_t value)
{
    return FormatText("%04X", static_cast<unsigned>(value));
}

// The size of the file, or -1 while it cannot be read.
long long FileSize(const std::string& path)
{
    // This overload does not throw, so a missing file gives -1 here.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

} // namespace

LogReplay::LogReplay(Viewer& viewer, std::string name, bool bPaced)
    : m_viewer(viewer), m_name(std::move(name)), m_bPaced(bPaced)
{
}

void LogReplay::Begin()
{
    KXSim::Reset();
    KXSim::RigRecordedAnswers(true);
}

void LogReplay::Restart()
{
    // Begin empties the rig, so m_devices must go too: a product still marked true would get no
    // new device. m_skipped is kept and counts across restarts.
    Begin();
    m_lineNumber = 0;
    m_bHeaderSeen = false;
    m_bTimeSeen = false;
    m_devices.clear();
    m_viewer.LineAdd("log      " + m_name + " started over");
}

bool LogReplay::LineTake(const std::string& text)
{
    ++m_lineNumber;
    LogLine line;
    std::string why;
    const bool bParsed = LogLineParse(text, &line, &why);
    // Until a header has been seen, a bad line ends the replay; later the same parse failure costs
    // just that line.
    if (!m_bHeaderSeen) {
        if (!bParsed || !line.bHeader) {
            m_error = m_name + " is no report log: its first line is not \"KX_REPORT_LOG " +
                      std::to_string(kReportLogVersion) + " ...\"";
            return false;
        }
        return HeaderTake(line);
    }
    if (!bParsed) {
        Skip(why);
        return true;
    }
    if (line.bHeader)
        return HeaderTake(line);
    if (!DeviceFor(line.productId)) {
        Skip("product " + Hex4(line.productId) + " has no device");
        return true;
    }
    // After the device check, so that lines of a product without a device neither wait nor move
    // the last time.
    Pace(line.microseconds);
    const bool bTaken = line.bRead ? KXSim::RigReportSent(line.productId, line.collection, line.bytes)
                                   : KXSim::RigReportWritten(line.productId, line.collection, line.bytes);
    if (!bTaken)
        Skip("product " + Hex4(line.productId) + " has no collection " + std::to_string(line.collection));
    return true;
}

// The first line, or a later session's.
bool LogReplay::HeaderTake(const LogLine& line)
{
    if (line.version > kReportLogVersion) {
        m_error = m_name + " line " + std::to_string(m_lineNumber) + ": format version " +
                  std::to_string(line.version) + ", newer than this kxrig reads (" +
                  std::to_string(kReportLogVersion) + ")";
        return false;
    }
    if (m_bHeaderSeen)
        m_viewer.LineAdd("log      line " + std::to_string(m_lineNumber) + ": a new session");
    m_bHeaderSeen = true;
    m_bTimeSeen = false; // a new process: its clock starts elsewhere
    return true;
}

void LogReplay::Skip(const std::string& why)
{
    ++m_skipped;
    m_viewer.LineAdd("log      line " + std::to_string(m_lineNumber) + " skipped: " + why);
}

// The product's device, added to the rig when the product first appears.
bool LogReplay::DeviceFor(uint16_t productId)
{
    // Failures are remembered like successes: a product that could not be built is not tried
    // again, and its note appears once.
    const auto known = m_devices.find(productId);
    if (known != m_devices.end())
        return known->second;
    // Product 0x1F gives "0x001F" and instance "7&001F0000&0", so different products get different
    // instances.
    const std::string rig = "{\"devices\": [{\"product\": \"0x" + Hex4(productId) + "\", \"instance\": \"7&" +
                            Hex4(productId) + "0000&0\"}]}";
    std::string error;
    const bool bBuilt = KXSim::RigLoadText(rig, m_name, &error);
    m_devices[productId] = bBuilt;
    if (!bBuilt) {
        m_viewer.NoteAdd("product " + Hex4(productId) + ": no device (" + error + ")");
        return false;
    }
    for (const KXSim::RigDeviceState& state : KXSim::RigDevices()) {
        if (state.productId == productId)
            m_viewer.NoteAdd("device " + state.label + ": " + Narrow(state.name.c_str()) + ", product 0x" + Hex4(productId) +
                             ", from the log");
    }
    return true;
}

void LogReplay::Pace(uint64_t microseconds)
{
    // A session's first time has nothing to be measured from, and a time that runs back must not
    // reach the unsigned subtraction, where it would wrap. From 2000000 to 2250000 the pause is
    // 250 ms; from 2000000 to 5000000 it is held at one second.
    const bool bWait = m_bPaced && m_bTimeSeen && microseconds > m_lastMicroseconds;
    const uint64_t pause = bWait ? std::min(microseconds - m_lastMicroseconds, kPaceLimitMicroseconds) : 0;
    m_bTimeSeen = true;
    m_lastMicroseconds = microseconds;
    if (pause > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
}

int LogReplayFile(const std::string& path, LogReplay& replay)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "kxrig: %s cannot be read (%s)\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    replay.Begin();
    // A last line without a line end is still handed over here, unlike in LogFollowFile.
    for (std::string text; std::getline(file, text);) {
        if (!replay.LineTake(text)) {
            std::fprintf(stderr, "kxrig: %s\n", replay.Error().c_str());
            return 1;
        }
    }
    return 0;
}

// Reads what was appended since the last call; a line without its end yet
// waits for the rest.
int LogFollowFile(const std::string& path, LogReplay& replay, const std::atomic<bool>& stop)
{
    replay.Begin();
    std::FILE* file = nullptr;
    long long offset = 0;
    std::string pending;
    std::vector<char> buffer(1 << 16);
    while (!stop) {
        if (file == nullptr)
            file = std::fopen(path.c_str(), "rb");
        const long long size = FileSize(path);
        if (file != nullptr && size >= 0 && size < offset) {
            // Cut or replaced: from its start again.
            std::fclose(file);
            // If this fails, file is null and offset 0, so later passes just try to open it again,
            // without a second Restart.
            file = std::fopen(path.c_str(), "rb");
            offset = 0;
            // Half a line of the old content would otherwise be joined to the new first line,
            // which must be a header.
            pending.clear();
            replay.Restart();
        }
        const size_t count = file == nullptr ? 0 : std::fread(buffer.data(), 1, buffer.size(), file);
        if (count == 0) {
            // The end-of-file mark stays set on a stream; uncleared, it could keep fread from
            // seeing what is appended later.
            if (file != nullptr)
                std::clearerr(file);
            std::this_thread::sleep_for(std::chrono::milliseconds(kFollowPollMs));
            continue;
        }
        offset += static_cast<long long>(count);
        pending.append(buffer.data(), count);
        size_t start = 0;
        // With "A\nB\nC" pending, A and B are fed and start ends at 4, so the erase leaves "C" for
        // the next read.
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            if (!replay.LineTake(pending.substr(start, end - start))) {
                std::fclose(file);
                std::fprintf(stderr, "kxrig: %s\n", replay.Error().c_str());
                return 1;
            }
        }
        pending.erase(0, start);
    }
    if (file != nullptr)
        std::fclose(file);
    return 0;
}

} // namespace KXRig
