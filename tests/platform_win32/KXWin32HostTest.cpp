// The process environment and host files through the platform layer, on
// the real Windows calls: what the report log relies on.
#include <algorithm>
#include <iterator>
#include <string>

#include "platform/KXPlatform.h"

#include "KXWin32EnvironmentVariable.h"
#include "KXWin32TestSupport.h"

namespace {

std::wstring VariableName()
{
    return L"KXSDK_TEST_" + std::to_wstring(::GetCurrentProcessId());
}

// The value's length when it fits (an exact fit included), the size needed
// with the terminator when it does not, 0 and ERROR_ENVVAR_NOT_FOUND once
// the variable is gone.
TEST(KXWin32HostTest, EnvironmentVariableGivesItsValueOrTheSizeItNeeds)
{
    const std::wstring name = VariableName();
    KXWin32Test::EnvironmentVariable variable(name, L"log-\u00e9.txt");
    wchar_t buffer[16];
    struct Case {
        KXOs::DWORD size;
        KXOs::DWORD result;
    };
    for (const Case& c : {Case{16, 9}, Case{10, 9}, Case{9, 10}, Case{1, 10}}) {
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        EXPECT_EQ(KXOs::GetEnvironmentVariableW(name.c_str(), buffer, c.size), c.result) << "size " << c.size;
        if (c.result < c.size) {
            EXPECT_EQ(std::wstring(buffer), L"log-\u00e9.txt");
        }
    }
    EXPECT_EQ(KXOs::GetEnvironmentVariableW(name.c_str(), nullptr, 0), 10u);
    ASSERT_TRUE(variable.Set(nullptr));
    KXOs::SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(KXOs::GetEnvironmentVariableW(name.c_str(), buffer, 16), 0u);
    EXPECT_EQ(KXOs::GetLastError(), static_cast<KXOs::DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

// Two opens of one file append each write at the end, whichever handle
// writes; a later open keeps what is there; a missing folder is the
// system's error.
TEST(KXWin32HostTest, HostFileAppendsOfTwoOpensKeepEveryLine)
{
    const std::wstring path = KXWin32Test::TempFilePath(L"append.log");
    ::DeleteFileW(path.c_str());
    KXOs::HANDLE first = KXOs::HostFileOpenForAppend(path.c_str());
    KXOs::HANDLE second = KXOs::HostFileOpenForAppend(path.c_str());
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(KXOs::HostFileAppend(first, "one\n", 4));
    EXPECT_TRUE(KXOs::HostFileAppend(second, "two\n", 4));
    EXPECT_TRUE(KXOs::HostFileAppend(first, "three\n", 6));
    EXPECT_TRUE(KXOs::HostFileClose(first));
    EXPECT_TRUE(KXOs::HostFileClose(second));
    KXOs::HANDLE later = KXOs::HostFileOpenForAppend(path.c_str());
    ASSERT_NE(later, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(KXOs::HostFileAppend(later, "four\n", 5));
    EXPECT_TRUE(KXOs::HostFileClose(later));
    EXPECT_EQ(KXWin32Test::FileText(path), "one\ntwo\nthree\nfour\n");
    ::DeleteFileW(path.c_str());

    KXOs::SetLastError(ERROR_SUCCESS);
    const std::wstring missing = KXWin32Test::TempFilePath(L"no-such-folder") + L"\\report.log";
    EXPECT_EQ(KXOs::HostFileOpenForAppend(missing.c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(KXOs::GetLastError(), static_cast<KXOs::DWORD>(ERROR_PATH_NOT_FOUND));
}

} // namespace
