// The performance counter and the high-resolution wait of the simulated
// machine. Its waits keep real time without a system timer to step with, so
// the wait needs no timer of its own; its clock is the millisecond tick.
#include "platform/sim/KXSimMachine.h"

#include <new>

namespace KXOs {

struct HIGH_RESOLUTION_WAIT {
};

uint64_t QueryPerformanceMicroseconds()
{
    return GetTickCount64() * 1000;
}

HIGH_RESOLUTION_WAIT* HighResolutionWaitCreate()
{
    return new (std::nothrow) HIGH_RESOLUTION_WAIT();
}

void HighResolutionWaitFree(HIGH_RESOLUTION_WAIT* wait)
{
    delete wait;
}

DWORD HighResolutionWaitForMultipleObjects(HIGH_RESOLUTION_WAIT* wait, DWORD count, const HANDLE* handles,
                                           uint64_t microseconds)
{
    if (wait == nullptr || count >= MAXIMUM_WAIT_OBJECTS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (microseconds == INFINITE_MICROSECONDS)
        return WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    // Rounded up: the wait never ends before its time.
    const uint64_t milliseconds = microseconds / 1000 + (microseconds % 1000 != 0 ? 1 : 0);
    return WaitForMultipleObjects(count, handles, FALSE,
                                  milliseconds < INFINITE ? static_cast<DWORD>(milliseconds) : INFINITE - 1);
}

} // namespace KXOs
