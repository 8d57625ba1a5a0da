// The last error, handle closing, the debugger output channel and the
// command processor, each the Windows call of the same name.
#include "platform/win32/KXWin32Api.h"

#include <cstdio>
#include <cstdlib>

namespace KXOs {

DWORD GetLastError()
{
    return ::GetLastError();
}

void SetLastError(DWORD error)
{
    ::SetLastError(error);
}

BOOL CloseHandle(HANDLE object)
{
    return ::CloseHandle(object);
}

void OutputDebugStringW(const wchar_t* text)
{
    ::OutputDebugStringW(text);
}

int SystemCommand(const char* command)
{
    // The command processor writes to the console directly, so what the
    // program printed before must be out first.
    std::fflush(nullptr);
    return std::system(command);
}

} // namespace KXOs
