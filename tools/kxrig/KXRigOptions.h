// kxrig's command line: the items to run and how to show the rig.
#pragma once

#include <string>
#include <vector>

namespace KXRig {

struct Options {
    std::vector<std::string> items; // canonical item names, in run order
    std::string rig;                // empty: the rig KX_SIM_RIG chose at start-up
    bool bTrace = false;            // one line per decoded report
    bool bFast = false;             // no routine waits; effects on the simulated clock
    bool bFinal = true;             // print the final state
    bool bListOnly = false;
    bool bHelp = false;
};

// False with a message for an unknown option or item.
bool OptionsParse(int argc, char** argv, Options* options, std::string* error);
const char* HelpText();

// The item groups as the run goes through them.
bool IsRoutine(const std::string& item);
bool IsEffect(const std::string& item);

} // namespace KXRig
