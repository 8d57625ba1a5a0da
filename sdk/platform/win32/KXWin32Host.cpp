// The process environment and the host files the kit writes for other
// programs, each through the Windows call that does it.
#include "platform/win32/KXWin32Api.h"

namespace KXOs {

DWORD GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, DWORD size)
{
    return ::GetEnvironmentVariableW(name, buffer, size);
}

// Append access alone (no FILE_WRITE_DATA): every write goes to the end of
// the file as one piece, whoever else appends to it.
HANDLE HostFileOpenForAppend(const wchar_t* path)
{
    return ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL HostFileAppend(HANDLE file, const void* data, DWORD size)
{
    ::DWORD written = 0;
    if (!::WriteFile(file, data, size, &written, nullptr))
        return FALSE;
    if (written != size) {
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return TRUE;
}

BOOL HostFileClose(HANDLE file)
{
    return ::CloseHandle(file);
}

} // namespace KXOs
