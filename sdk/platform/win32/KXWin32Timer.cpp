// The performance counter in microseconds and the high-resolution wait.
// Windows steps the tick count and every time-out with the system timer,
// 15.6 ms unless some program raised it: effects would move at 64 Hz.
#include "platform/win32/KXWin32Api.h"

#include <algorithm>
#include <new>

#include "platform/win32/KXWin32Timer.h"

namespace KXOs {

struct HIGH_RESOLUTION_WAIT {
    ::HANDLE hTimer = nullptr;  // the high-resolution timer; null in the system-period form
    bool bPeriodRaised = false; // timeBeginPeriod(1) held
};

} // namespace KXOs

namespace {

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, which older SDK headers lack.
constexpr ::DWORD kCreateHighResolutionTimer = 0x00000002;
constexpr UINT kPeriodMs = 1;
constexpr UINT kTimerNoError = 0; // TIMERR_NOERROR

// timeBeginPeriod and timeEndPeriod, from winmm loaded only on a system
// without the high-resolution timer. Both null when it cannot be loaded:
// the waits then step with the system timer.
struct KXWin32Period {
    using Call = UINT(WINAPI*)(UINT);
    Call begin = nullptr;
    Call end = nullptr;
};

KXWin32Period::Call PeriodCallFind(HMODULE hWinmm, const char* name)
{
    // Through a function pointer of no type, the one cast that warns nowhere.
    return reinterpret_cast<KXWin32Period::Call>(reinterpret_cast<void (*)()>(::GetProcAddress(hWinmm, name)));
}

const KXWin32Period& Period()
{
    static const KXWin32Period s_period = [] {
        KXWin32Period period;
        const HMODULE hWinmm = ::LoadLibraryW(L"winmm.dll");
        if (hWinmm == nullptr)
            return period;
        period.begin = PeriodCallFind(hWinmm, "timeBeginPeriod");
        period.end = PeriodCallFind(hWinmm, "timeEndPeriod");
        if (period.begin == nullptr || period.end == nullptr)
            period = KXWin32Period();
        return period;
    }();
    return s_period;
}

void PeriodRaise(KXOs::HIGH_RESOLUTION_WAIT* wait)
{
    if (wait->bPeriodRaised || Period().begin == nullptr)
        return;
    wait->bPeriodRaised = Period().begin(kPeriodMs) == kTimerNoError;
}

void PeriodRelease(KXOs::HIGH_RESOLUTION_WAIT* wait)
{
    if (!wait->bPeriodRaised)
        return;
    Period().end(kPeriodMs);
    wait->bPeriodRaised = false;
}

// The handles and the timer after them: the handles win when both are set.
DWORD TimerWait(KXOs::HIGH_RESOLUTION_WAIT* wait, DWORD count, const HANDLE* handles, uint64_t microseconds)
{
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(std::min<uint64_t>(microseconds, INT64_MAX / 10) * 10); // relative, 100 ns
    if (!::SetWaitableTimer(wait->hTimer, &due, 0, nullptr, nullptr, FALSE))
        return WAIT_FAILED;
    HANDLE all[MAXIMUM_WAIT_OBJECTS];
    std::copy(handles, handles + count, all);
    all[count] = wait->hTimer;
    const DWORD dwResult = ::WaitForMultipleObjects(count + 1, all, FALSE, INFINITE);
    if (dwResult == WAIT_OBJECT_0 + count)
        return WAIT_TIMEOUT;
    ::CancelWaitableTimer(wait->hTimer); // a handle came first: no wake-up for nothing
    return dwResult;
}

DWORD MillisecondsRoundedUp(uint64_t microseconds)
{
    const uint64_t milliseconds = microseconds / 1000 + (microseconds % 1000 != 0 ? 1 : 0);
    return static_cast<DWORD>(std::min<uint64_t>(milliseconds, INFINITE - 1));
}

} // namespace

namespace KXOs {

uint64_t QueryPerformanceMicroseconds()
{
    static const uint64_t s_frequency = [] {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency); // cannot fail since Windows XP
        return static_cast<uint64_t>(frequency.QuadPart);
    }();
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    const uint64_t count = static_cast<uint64_t>(counter.QuadPart);
    // In two parts, so that the product cannot overflow.
    return count / s_frequency * 1000000 + count % s_frequency * 1000000 / s_frequency;
}

HIGH_RESOLUTION_WAIT* HighResolutionWaitCreate()
{
    HIGH_RESOLUTION_WAIT* wait = KXWin32::HighResolutionWaitCreateAs(KXWin32::WaitTimer::HighResolution);
    return wait != nullptr ? wait : KXWin32::HighResolutionWaitCreateAs(KXWin32::WaitTimer::SystemPeriod);
}

void HighResolutionWaitFree(HIGH_RESOLUTION_WAIT* wait)
{
    if (wait == nullptr)
        return;
    PeriodRelease(wait);
    if (wait->hTimer != nullptr)
        ::CloseHandle(wait->hTimer);
    delete wait;
}

DWORD HighResolutionWaitForMultipleObjects(HIGH_RESOLUTION_WAIT* wait, DWORD count, const HANDLE* handles,
                                           uint64_t microseconds)
{
    if (wait == nullptr || count == 0 || count >= MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (microseconds == INFINITE_MICROSECONDS) {
        PeriodRelease(wait);
        return ::WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    }
    if (microseconds == 0)
        return ::WaitForMultipleObjects(count, handles, FALSE, 0);
    if (wait->hTimer != nullptr)
        return TimerWait(wait, count, handles, microseconds);
    PeriodRaise(wait);
    return ::WaitForMultipleObjects(count, handles, FALSE, MillisecondsRoundedUp(microseconds));
}

} // namespace KXOs

namespace KXWin32 {

KXOs::HIGH_RESOLUTION_WAIT* HighResolutionWaitCreateAs(WaitTimer timer)
{
    auto* wait = new (std::nothrow) KXOs::HIGH_RESOLUTION_WAIT();
    if (wait == nullptr || timer == WaitTimer::SystemPeriod)
        return wait;
    wait->hTimer = ::CreateWaitableTimerExW(nullptr, nullptr, kCreateHighResolutionTimer,
                                            TIMER_MODIFY_STATE | SYNCHRONIZE);
    if (wait->hTimer == nullptr) {
        delete wait;
        return nullptr;
    }
    return wait;
}

WaitTimer HighResolutionWaitTimerGet(const KXOs::HIGH_RESOLUTION_WAIT* wait)
{
    return wait->hTimer != nullptr ? WaitTimer::HighResolution : WaitTimer::SystemPeriod;
}

bool HighResolutionWaitPeriodRaised(const KXOs::HIGH_RESOLUTION_WAIT* wait)
{
    return wait->bPeriodRaised;
}

} // namespace KXWin32
