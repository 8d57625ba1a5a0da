/*
 * Saves a process environment variable's value before setting a new one, and on destruction writes
 * it back or removes the variable.
 */
#include "KXWin32EnvironmentVariable.h"

namespace KXWin32Test {

EnvironmentVariable::EnvironmentVariable(const std::wstring& name, const wchar_t* value) : m_name(name)
{
    ::SetLastError(ERROR_SUCCESS);
    const DWORD size = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    m_bWasSet = size != 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    if (size > 1) {
        // The size counts the terminating null: "abc" gives 4, then the second call returns 3 and
        // trims it.
        m_previous.resize(size);
        m_previous.resize(::GetEnvironmentVariableW(name.c_str(), &m_previous[0], size));
    }
    Set(value);
}

EnvironmentVariable::~EnvironmentVariable()
{
    Set(m_bWasSet ? m_previous.c_str() : nullptr);
}

bool EnvironmentVariable::Set(const wchar_t* value)
{
    return ::SetEnvironmentVariableW(m_name.c_str(), value) != FALSE;
}

} // namespace KXWin32Test
