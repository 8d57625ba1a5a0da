// The kit's window on the operating system.
//
// Every declaration here mirrors one Windows call the kit relies on: same
// arguments, same results, same error conventions (INVALID_HANDLE_VALUE,
// GetLastError values, wait results, STILL_ACTIVE). Two backends implement
// it: sim/ (a simulated Windows machine, the default wherever the host is
// not Windows) and win32/ (the real API). Nothing outside sdk/platform/
// includes an operating-system header.
//
// A win32 backend source includes this header before <windows.h>: the names
// below live in namespace KXOs and would otherwise meet the Windows macros.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KXOs {

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using HANDLE = void*;
using HKEY = void*;
using HDEVINFO = void*;
using DEVINST = uint32_t;
using CONFIGRET = uint32_t;
using REGSAM = uint32_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// Last-error values.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_KEY_DELETED = 1018;

// Waits and threads.
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Files and devices.
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// Registry.
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
constexpr DWORD REG_NOTIFY_CHANGE_NAME = 0x1;
constexpr DWORD REG_NOTIFY_CHANGE_LAST_SET = 0x4;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// SetupAPI and the configuration manager.
constexpr DWORD DIGCF_PRESENT = 0x2;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;
constexpr CONFIGRET CR_SUCCESS = 0;
constexpr CONFIGRET CR_FAILURE = 0x13;
constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DEVINST DevInst;
    uintptr_t Reserved;
};

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    uintptr_t Reserved;
};

struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;
    wchar_t DevicePath[1];
};

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// Last error of the calling thread.
DWORD GetLastError();
void SetLastError(DWORD error);

// HID and SetupAPI.
void HidD_GetHidGuid(GUID* guid);
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const wchar_t* enumerator, void* hwndParent, DWORD flags);
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD memberIndex, SP_DEVINFO_DATA* deviceInfoData);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA* deviceInfoData, const GUID* interfaceClassGuid,
                                 DWORD memberIndex, SP_DEVICE_INTERFACE_DATA* deviceInterfaceData);
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* deviceInterfaceData,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                      DWORD* requiredSize, SP_DEVINFO_DATA* deviceInfoData);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
CONFIGRET CM_Get_Device_ID_Size(ULONG* length, DEVINST devInst, ULONG flags);
CONFIGRET CM_Get_Device_IDW(DEVINST devInst, wchar_t* buffer, ULONG bufferLength, ULONG flags);

// Files and device control. Overlapped I/O is not supported: callers pass null.
HANDLE CreateFileW(const wchar_t* fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped);
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize, void* outBuffer,
                     DWORD outBufferSize, DWORD* bytesReturned, void* overlapped);
BOOL CloseHandle(HANDLE object);
// Cancels the synchronous read or write the thread is blocked in: that call
// fails with ERROR_OPERATION_ABORTED. FALSE with ERROR_NOT_FOUND when the
// thread has no such call pending (it may not have reached it yet).
BOOL CancelSynchronousIo(HANDLE thread);

// Registry. Results are registry status codes (ERROR_SUCCESS on success).
LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM samDesired, HKEY* result);
LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD reserved, wchar_t* keyClass, DWORD options,
                     REGSAM samDesired, void* securityAttributes, HKEY* result, DWORD* disposition);
LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* cbData);
LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);
LONG RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD notifyFilter, HANDLE event, BOOL asynchronous);
LONG RegCloseKey(HKEY key);

// Threads, events and waits.
HANDLE CreateThread(void* securityAttributes, size_t stackSize, LPTHREAD_START_ROUTINE startAddress, void* parameter,
                    DWORD creationFlags, DWORD* threadId);
DWORD ResumeThread(HANDLE thread);
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
HANDLE CreateEventW(void* securityAttributes, BOOL manualReset, BOOL initialState, const wchar_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
void Sleep(DWORD milliseconds);
uint64_t GetTickCount64();

// Time and waits at a worker thread's millisecond pace. On Windows the tick
// count and the time-outs of Sleep and the waits step with the system timer
// (15.6 ms unless raised); these do not.
//
// Microseconds since system start, from the performance counter: steps of a
// microsecond or less.
uint64_t QueryPerformanceMicroseconds();
// A wait for handles or a time-out in microseconds, accurate to about a
// millisecond: through a high-resolution waitable timer where the system has
// one, else with the system timer raised to 1 ms from a timed wait until the
// next untimed one (the thread's idle state) or the free. One per waiting
// thread, used by that thread only; the layout belongs to the backend.
struct HIGH_RESOLUTION_WAIT;
constexpr uint64_t INFINITE_MICROSECONDS = ~static_cast<uint64_t>(0);
// Null when the system has no resources for it.
HIGH_RESOLUTION_WAIT* HighResolutionWaitCreate();
void HighResolutionWaitFree(HIGH_RESOLUTION_WAIT* wait);
// As WaitForMultipleObjects (count, handles, FALSE, time-out) for at most
// MAXIMUM_WAIT_OBJECTS - 1 handles: WAIT_OBJECT_0 + i for the first handle
// signalled, WAIT_TIMEOUT once the time has passed, WAIT_FAILED (with the
// last error) otherwise. INFINITE_MICROSECONDS waits without a time-out.
DWORD HighResolutionWaitForMultipleObjects(HIGH_RESOLUTION_WAIT* wait, DWORD count, const HANDLE* handles,
                                           uint64_t microseconds);

// Critical sections. The object's layout belongs to the backend, so the kit
// allocates it here (null when memory is short) and frees it here.
struct CRITICAL_SECTION;
CRITICAL_SECTION* CriticalSectionAllocate();
void CriticalSectionFree(CRITICAL_SECTION* section);
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Debugger output channel.
void OutputDebugStringW(const wchar_t* text);

// The process environment. The variable's value in the buffer (size in
// characters, the terminator included) and its length without the
// terminator when it fits; the size it needs, terminator included, when it
// does not (the buffer may then be null with size 0); 0 with
// ERROR_ENVVAR_NOT_FOUND when the variable is not set, and 0 for a variable
// set to an empty value.
DWORD GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, DWORD size);

// Host files: files the kit writes for programs outside it (a report log a
// viewer follows). They live in the host's real file system on every
// backend, also on the simulated machine, so their handles are no handles of
// the machine: only the calls below take them, never CloseHandle.
//
// Opens the file for appending, created when missing and never truncated;
// others may read, write and delete it meanwhile. INVALID_HANDLE_VALUE with
// the last error on failure.
HANDLE HostFileOpenForAppend(const wchar_t* path);
// Appends the bytes at the file's end in one system call, so that appends of
// several threads or processes do not interleave. TRUE when every byte was
// written; FALSE with the last error otherwise.
BOOL HostFileAppend(HANDLE file, const void* data, DWORD size);
BOOL HostFileClose(HANDLE file);

// The command processor (the kit runs only "pause"); returns its exit status.
int SystemCommand(const char* command);

} // namespace KXOs
