// kxrig's command line: the items to run and how to show the rig.
#pragma once

#include <string>
#include <vector>

#include "KXRigItems.h"

namespace KXRig {

// When the view uses colour: --color=auto (the default) colours a terminal's
// view unless NO_COLOR is set to a non-empty value.
enum class ColourMode { Auto, Always, Never };

struct Options {
    std::vector<const Item*> items; // in run order, each once
    std::string rig;                // empty: the rig KX_SIM_RIG chose at start-up
    bool bTrace = false;            // one line per decoded report
    bool bFast = false;             // no routine waits; effects on the simulated clock
    bool bFinal = true;             // print the final state
    bool bListOnly = false;
    bool bHelp = false;
    bool bVersion = false;
    ColourMode colour = ColourMode::Auto;
    // kxrig view [--follow] FILE: a report log replayed instead of items run.
    bool bView = false;
    bool bFollow = false;
    std::string logFile;
};

// False with a message for an unknown option or item.
bool OptionsParse(int argc, char** argv, Options* options, std::string* error);
std::string HelpText();
// Whether the view is in colour, for output to a terminal or not.
bool ColourWanted(ColourMode mode, bool bTerminal);

} // namespace KXRig
