// An environment variable of the test process set for a scope with the
// Windows call, which is what the kit reads on this platform.
//
// Included last, as KXWin32TestSupport.h is: it brings in <windows.h>.
#pragma once

#include <string>

#include "platform/win32/KXWin32Api.h"

namespace KXWin32Test {

// Sets the variable (a null value removes it) until the end of the scope,
// then restores what it was.
class EnvironmentVariable {
public:
    EnvironmentVariable(const std::wstring& name, const wchar_t* value);
    ~EnvironmentVariable();
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

    bool Set(const wchar_t* value);

private:
    std::wstring m_name;
    bool m_bWasSet = false;
    std::wstring m_previous;
};

} // namespace KXWin32Test
