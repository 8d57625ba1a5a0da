// The host's environment and files. What the kit writes for programs outside
// the simulated machine (a report log a viewer follows) goes to the host's
// real file system, and its environment is the host process's own: these
// calls pass the machine by. One form per host where the host's calls differ.
#include "platform/sim/KXSimMachine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "platform/KXUtf8.h"

namespace KXSimInternal {
namespace {

// A host file handle is the descriptor plus one: never null, and never
// INVALID_HANDLE_VALUE.
HANDLE HandleFromDescriptor(int descriptor)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor) + 1);
}

int DescriptorFromHandle(HANDLE file)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(file) - 1);
}

DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// The host's open and write. The Windows C runtime appends by moving to the
// end and writing, under the descriptor's lock: atomic among the threads of
// the process that share the descriptor, which the kit's one open file per
// path is.
#if defined(_WIN32)
int HostOpenForAppend(const wchar_t* path)
{
    return ::_wopen(path, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int HostWrite(int descriptor, const void* data, DWORD size)
{
    return ::_write(descriptor, data, size);
}

int HostClose(int descriptor)
{
    return ::_close(descriptor);
}
#else
int HostOpenForAppend(const wchar_t* path)
{
    return ::open(KXUtf8::FromWide(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

int HostWrite(int descriptor, const void* data, DWORD size)
{
    return static_cast<int>(::write(descriptor, data, size));
}

int HostClose(int descriptor)
{
    return ::close(descriptor);
}
#endif

} // namespace
} // namespace KXSimInternal

namespace KXOs {

using namespace KXSimInternal;

DWORD GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, DWORD size)
{
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* value = std::getenv(KXUtf8::FromWide(name).c_str());
    if (value == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    const std::wstring wide = KXUtf8::ToWide(value);
    const DWORD length = static_cast<DWORD>(wide.size());
    if (buffer == nullptr || length >= size)
        return length + 1;
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    if (length == 0)
        SetLastError(ERROR_SUCCESS);
    return length;
}

HANDLE HostFileOpenForAppend(const wchar_t* path)
{
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const int descriptor = HostOpenForAppend(path);
    if (descriptor < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    return HandleFromDescriptor(descriptor);
}

BOOL HostFileAppend(HANDLE file, const void* data, DWORD size)
{
    int written = -1;
    do {
        written = HostWrite(DescriptorFromHandle(file), data, size);
    } while (written < 0 && errno == EINTR); // interrupted before it wrote anything
    if (written < 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    if (static_cast<DWORD>(written) != size) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return TRUE;
}

BOOL HostFileClose(HANDLE file)
{
    if (HostClose(DescriptorFromHandle(file)) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

} // namespace KXOs
