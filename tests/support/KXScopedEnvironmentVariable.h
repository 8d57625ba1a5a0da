// An environment variable of the test process set or unset for a scope, and
// the names of a test's own temporary files.
#pragma once

#include <string>

namespace KXTest {

// Sets the variable (unsets it for a null value) until the end of the scope,
// then restores what it was.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const std::string& name, const char* value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

    // Sets or unsets it again; restored all the same at the end.
    void Set(const char* value);

private:
    std::string m_name;
    bool m_bWasSet = false;
    std::string m_previous;
};

// Part of every temporary file name, so that two test runs on one machine
// never share a file.
long ProcessId();
// A path in the temporary folder: the name with the process id before it.
std::string TempFilePath(const std::string& name);

} // namespace KXTest
