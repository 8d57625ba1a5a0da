// How kxrig shows the rig: a device's decoded state as text (in colour for a
// terminal) and one line per journal event.
#pragma once

#include <string>
#include <vector>

#include "KXSim.h"

namespace KXRig {

std::vector<std::string> StateLines(const KXSim::RigDeviceState& state, bool bColour);
std::string EventLine(const KXSim::RigEvent& event);
// The three digits as three rows of segments.
std::vector<std::string> DigitRows(const uint8_t* digits);

} // namespace KXRig
