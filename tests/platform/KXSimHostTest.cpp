// The host's environment and files on the simulated machine: the calls
// answer as Windows does, read the host process's own environment, and
// write the host's real files, outside the machine's handle table.
#include "platform/KXSimPlatformTest.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "support/KXScopedEnvironmentVariable.h"

using namespace KXOs;

namespace {

class KXSimHostTest : public KXTest::KXSimPlatformTest {};

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A UTF-8 value comes back as wide text; the result is the length when it
// fits (an exact fit included) and the size with the terminator when not.
TEST_F(KXSimHostTest, EnvironmentVariableIsTheHostsAndAnswersAsWindowsDoes)
{
    const std::string name = "KXSDK_TEST_" + std::to_string(KXTest::ProcessId());
    const std::wstring wideName(name.begin(), name.end());
    KXTest::ScopedEnvironmentVariable variable(name, "log-\xC3\xA9.txt");
    struct Case {
        DWORD size;
        DWORD result;
    };
    for (const Case& c : {Case{16, 9}, Case{10, 9}, Case{9, 10}, Case{0, 10}}) {
        wchar_t buffer[16] = {L'#'};
        EXPECT_EQ(GetEnvironmentVariableW(wideName.c_str(), buffer, c.size), c.result) << "size " << c.size;
        EXPECT_EQ(std::wstring(buffer), c.result < c.size ? L"log-\u00e9.txt" : L"#") << "size " << c.size;
    }
    variable.Set("");
    wchar_t buffer[4] = {L'#'};
    EXPECT_EQ(GetEnvironmentVariableW(wideName.c_str(), buffer, 4), 0u) << "empty (or, on Windows, removed)";
    variable.Set(nullptr);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetEnvironmentVariableW(wideName.c_str(), buffer, 4), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

// Each append lands at the end whichever open writes it, a later open keeps
// the file, and none of it is a handle of the machine.
TEST_F(KXSimHostTest, HostFilesAppendAtTheEndOutsideTheMachinesHandles)
{
    const std::string path = KXTest::TempFilePath("host-append.log");
    std::remove(path.c_str());
    const std::wstring widePath(path.begin(), path.end());
    const size_t handles = KXSim::OpenHandleCount();
    HANDLE first = HostFileOpenForAppend(widePath.c_str());
    HANDLE second = HostFileOpenForAppend(widePath.c_str());
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(KXSim::OpenHandleCount(), handles);
    EXPECT_TRUE(HostFileAppend(first, "one\n", 4));
    EXPECT_TRUE(HostFileAppend(second, "two\n", 4));
    EXPECT_TRUE(HostFileAppend(first, "three\n", 6));
    EXPECT_TRUE(HostFileClose(first));
    EXPECT_TRUE(HostFileClose(second));
    HANDLE later = HostFileOpenForAppend(widePath.c_str());
    ASSERT_NE(later, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(HostFileAppend(later, "four\n", 5));
    EXPECT_TRUE(HostFileClose(later));
    EXPECT_EQ(FileText(path), "one\ntwo\nthree\nfour\n");
    std::remove(path.c_str());

    SetLastError(ERROR_SUCCESS);
    const std::wstring missing = widePath + L".folder/report.log";
    EXPECT_EQ(HostFileOpenForAppend(missing.c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

} // namespace
