// How kxrig shows the rig: the devices as the application found them, each
// device's decoded state as text (in colour for a terminal), in a wide form
// and a compact one, and one line per journal event.
#pragma once

#include <string>
#include <vector>

#include "KXDeviceTypes.h"
#include "KXSim.h"

namespace KXRig {

// Columns the wide form needs; the compact form fits 80.
constexpr int kWideColumns = 100;

// A device as the application found it, with its device information.
struct DeviceEntry {
    int32_t index = 0;
    bool bInfo = false; // false: its device information could not be read
    KX_DEVICE_INFO info = {};
    uint32_t caps = 0;
};

// The device on one line, every field of its information.
std::string DeviceLine(const DeviceEntry& device);
// The same on two lines that fit kWideColumns.
std::vector<std::string> DeviceLinesWide(const DeviceEntry& device);
// The main fields on one line of at most 80 columns.
std::string DeviceLineCompact(const DeviceEntry& device);

// A device's state: one item per line (the final state, the wide view) ...
std::vector<std::string> StateLines(const KXSim::RigDeviceState& state, bool bColour);
// ... or packed into lines of at most 80 columns.
std::vector<std::string> StateLinesCompact(const KXSim::RigDeviceState& state, bool bColour);

// A journal event, its colours named.
std::string EventLine(const KXSim::RigEvent& event);
// The three digits as three rows of segments.
std::vector<std::string> DigitRows(const uint8_t* digits);

} // namespace KXRig
