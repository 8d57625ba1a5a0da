// The high-resolution wait of the win32 backend in its two forms, for the
// suite of the real platform: the form HighResolutionWaitCreate picks can be
// made on purpose, and the raised system timer be seen.
#pragma once

#include "platform/KXPlatform.h"

namespace KXWin32 {

enum class WaitTimer {
    HighResolution, // a high-resolution waitable timer (Windows 10 1803 and later)
    SystemPeriod,   // the system timer raised to 1 ms while the thread waits with a time-out
};

// Null when that form is not to be had (no high-resolution timer).
KXOs::HIGH_RESOLUTION_WAIT* HighResolutionWaitCreateAs(WaitTimer timer);
WaitTimer HighResolutionWaitTimerGet(const KXOs::HIGH_RESOLUTION_WAIT* wait);
// Whether the wait holds the system timer at 1 ms right now.
bool HighResolutionWaitPeriodRaised(const KXOs::HIGH_RESOLUTION_WAIT* wait);

} // namespace KXWin32
