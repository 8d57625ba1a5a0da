// The Windows headers for the win32 backend, in the one order that works:
// the kit's platform declarations first, then <windows.h>, whose macros
// (TRUE, INFINITE, ERROR_SUCCESS, HKEY_LOCAL_MACHINE, ...) would otherwise
// rewrite the names the kit declares in namespace KXOs. After this header a
// backend source names the Windows API with a leading :: and the kit's
// layer with KXOs::.
#pragma once

#include "platform/KXPlatform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
