/*
 * Changes one process environment variable for a scope: the constructor saves the old value before
 * Set writes the new one, and the destructor writes the saved value back or unsets the variable.
 * Temporary file names carry the process id.
 */
#include "support/KXScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace KXTest {
namespace {

// The C runtime of Windows unsets a variable given an empty value.
void VariableSet(const std::string& name, const char* value)
{
#if defined(_WIN32)
    _putenv_s(name.c_str(), value != nullptr ? value : "");
#else
    if (value != nullptr)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
#endif
}

} // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const std::string& name, const char* value) : m_name(name)
{
    const char* previous = std::getenv(name.c_str());
    m_bWasSet = previous != nullptr;
    // The text is copied because the pointer from getenv may no longer hold once the variable is
    // changed below.
    if (m_bWasSet)
        m_previous = previous;
    Set(value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    VariableSet(m_name, m_bWasSet ? m_previous.c_str() : nullptr);
}

void ScopedEnvironmentVariable::Set(const char* value)
{
    VariableSet(m_name, value);
}

long ProcessId()
{
#if defined(_WIN32)
    return _getpid();
#else
    return getpid();
#endif
}

std::string TempFilePath(const std::string& name)
{
    return testing::TempDir() + "kxsdk_" + std::to_string(ProcessId()) + "_" + name;
}

} // namespace KXTest
