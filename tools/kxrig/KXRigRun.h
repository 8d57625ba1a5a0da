// One kxrig run: the rig's devices as an application sees them, the items
// run against them, and the view that follows the journal meanwhile.
#pragma once

#include "KXRigOptions.h"

namespace KXRig {

// Runs the items, or replays the report log for view; returns the exit status.
int Run(const Options& options);

} // namespace KXRig
