// Threads, events, waits, critical sections, sleeps and the tick count: the
// Windows calls themselves.
#include "platform/win32/KXWin32Api.h"

#include <new>

namespace KXOs {

struct CRITICAL_SECTION {
    ::CRITICAL_SECTION section;
};

} // namespace KXOs

namespace {

// The kit's thread routine and its parameter, handed to the new thread.
struct KXWin32ThreadStart {
    KXOs::LPTHREAD_START_ROUTINE routine;
    void* parameter;
};

// The entry Windows calls: it takes the start record over and runs the kit's
// routine, whose result becomes the thread's exit code. A thread terminated
// before it ever ran leaves its start record behind, as TerminateThread
// leaves the rest of such a thread's state.
DWORD WINAPI KXWin32ThreadEntry(LPVOID parameter)
{
    const KXWin32ThreadStart start = *static_cast<KXWin32ThreadStart*>(parameter);
    delete static_cast<KXWin32ThreadStart*>(parameter);
    return start.routine(start.parameter);
}

} // namespace

namespace KXOs {

HANDLE CreateThread(void* securityAttributes, size_t stackSize, LPTHREAD_START_ROUTINE startAddress, void* parameter,
                    DWORD creationFlags, DWORD* threadId)
{
    if (startAddress == nullptr) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* start = new (std::nothrow) KXWin32ThreadStart{startAddress, parameter};
    if (start == nullptr) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    ::DWORD dwThreadId = 0;
    HANDLE hThread = ::CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes), stackSize,
                                    &KXWin32ThreadEntry, start, creationFlags, &dwThreadId);
    if (hThread == nullptr) {
        const ::DWORD dwError = ::GetLastError();
        delete start;
        ::SetLastError(dwError);
        return nullptr;
    }
    if (threadId != nullptr)
        *threadId = dwThreadId;
    return hThread;
}

DWORD ResumeThread(HANDLE thread)
{
    return ::ResumeThread(thread);
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode)
{
    return ::TerminateThread(thread, exitCode);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    ::DWORD dwExitCode = 0;
    const ::BOOL bResult = ::GetExitCodeThread(thread, &dwExitCode);
    if (bResult && exitCode != nullptr)
        *exitCode = dwExitCode;
    return bResult;
}

HANDLE CreateEventW(void* securityAttributes, BOOL manualReset, BOOL initialState, const wchar_t* name)
{
    return ::CreateEventW(static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes), manualReset, initialState, name);
}

BOOL SetEvent(HANDLE event)
{
    return ::SetEvent(event);
}

BOOL ResetEvent(HANDLE event)
{
    return ::ResetEvent(event);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return ::WaitForSingleObject(handle, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return ::WaitForMultipleObjects(count, handles, waitAll, milliseconds);
}

void Sleep(DWORD milliseconds)
{
    ::Sleep(milliseconds);
}

uint64_t GetTickCount64()
{
    return ::GetTickCount64();
}

CRITICAL_SECTION* CriticalSectionAllocate()
{
    return new (std::nothrow) CRITICAL_SECTION();
}

void CriticalSectionFree(CRITICAL_SECTION* section)
{
    delete section;
}

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    ::InitializeCriticalSection(&section->section);
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    ::EnterCriticalSection(&section->section);
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    ::LeaveCriticalSection(&section->section);
}

void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    ::DeleteCriticalSection(&section->section);
}

} // namespace KXOs
