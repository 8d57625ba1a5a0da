// kxrig view: a report log fed line by line to the rig's firmware models.
// Each product the log names gets a device when its first line comes; the
// models send nothing themselves, since the log holds what the device sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "KXRigLog.h"
#include "KXRigViewer.h"

namespace KXRig {

class LogReplay {
public:
    // bPaced: between lines, wait as long as the log's times say (pauses of
    // more than a second are cut to one).
    LogReplay(Viewer& viewer, std::string name, bool bPaced);

    // An empty machine and rig for the log.
    void Begin();
    // The log's next line, without its line end. False when the log cannot go
    // on: its first line is no header, or its format is newer than kxrig's.
    bool LineTake(const std::string& text);
    // The file was cut or replaced: the log starts again from its first line.
    void Restart();
    uint64_t Skipped() const { return m_skipped; }
    // What ended the log, for the message.
    const std::string& Error() const { return m_error; }

private:
    bool HeaderTake(const LogLine& line);
    void Skip(const std::string& why);
    bool DeviceFor(uint16_t productId);
    void Pace(uint64_t microseconds);

    Viewer& m_viewer;
    const std::string m_name;
    const bool m_bPaced;
    uint64_t m_lineNumber = 0;
    uint64_t m_skipped = 0;
    bool m_bHeaderSeen = false;
    bool m_bTimeSeen = false;
    uint64_t m_lastMicroseconds = 0;
    std::map<uint16_t, bool> m_devices; // product: whether the rig has a device for it
    std::string m_error;
};

// Feeds the whole file; returns kxrig's exit status.
int LogReplayFile(const std::string& path, LogReplay& replay);
// Feeds the file and then each line as it is appended, until stop is set
// (waiting for the file while it does not exist); returns the exit status.
int LogFollowFile(const std::string& path, LogReplay& replay, const std::atomic<bool>& stop);

} // namespace KXRig
