// The registry through the kit's platform layer and its registry functions,
// always in the 32-bit view, on the real Windows registry.
#include <string>

#include "core/KXDebugTrace.h"
#include "core/KXRegistry.h"
#include "platform/KXPlatform.h"

namespace {
// The kit's own values of the predefined keys, named before <windows.h>
// turns these names into macros.
const KXOs::HKEY kKitLocalMachine = KXOs::HKEY_LOCAL_MACHINE;
// Calls into KXOs take these two constants, while the scratch keys and the direct Windows calls
// take the Windows macros of the same names.
const KXOs::HKEY kKitCurrentUser = KXOs::HKEY_CURRENT_USER;
} // namespace

#include "KXWin32TestSupport.h"

namespace {

using KXWin32Test::DwordBytes;
using KXWin32Test::QwordBytes;
using KXWin32Test::ScratchKey;

// Gives a test one scratch key in the machine's hive and one in the user's, both at the same path,
// so that a value tells which hive a read went to. The tests act through the kit and check through
// Windows directly, or the other way round, so a mistake in the kit's choice of view cannot hide
// itself.
class KXWin32RegistryTest : public KXWin32Test::LoggedTest {
protected:
    KXWin32RegistryTest() : m_key(HKEY_LOCAL_MACHINE, TestName()), m_userKey(HKEY_CURRENT_USER, TestName()) {}

    static std::wstring TestName()
    {
        // Google Test has a current test only while one runs, which includes the construction of
        // its fixture. Called at any other time, this would dereference null.
        const char* name = testing::UnitTest::GetInstance()->current_test_info()->name();
        // Widens char by char, which is enough because a test's name is a C++ identifier in plain
        // ASCII.
        return std::wstring(name, name + std::char_traits<char>::length(name));
    }

    // Opens a key of the kit's hive below the scratch key, in the given view.
    static LONG RawOpen(HKEY hive, const std::wstring& path, REGSAM view)
    {
        HKEY hKey = nullptr;
        // The registry functions return their error instead of setting the last error, so this
        // status is the whole answer. The handle is closed at once, as callers only ask whether
        // the key is there.
        const LONG status = ::RegOpenKeyExW(hive, path.c_str(), 0, KEY_READ | view, &hKey);
        if (status == ERROR_SUCCESS)
            ::RegCloseKey(hKey);
        return status;
    }

    ScratchKey m_key;
    ScratchKey m_userKey;
};

TEST_F(KXWin32RegistryTest, CreateKeyMakesTheKeyInThe32BitViewOnly)
{
    const std::wstring path = m_key.Path() + L"\\Device Parameters";
    KXOs::HKEY hKey = nullptr;
    KXOs::DWORD disposition = 0;
    // The view is chosen by the KEY_WOW64_32KEY bit in the access mask, not by the path. The
    // subkey must not exist yet, or the disposition would already report an existing key.
    ASSERT_EQ(KXOs::RegCreateKeyExW(kKitLocalMachine, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_READ | KEY_WOW64_32KEY, nullptr, &hKey, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<KXOs::DWORD>(REG_CREATED_NEW_KEY));
    EXPECT_EQ(KXOs::RegCloseKey(hKey), ERROR_SUCCESS);
    // The same call again opens the key instead of failing; only the disposition tells the two
    // cases apart.
    ASSERT_EQ(KXOs::RegCreateKeyExW(kKitLocalMachine, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_READ | KEY_WOW64_32KEY, nullptr, &hKey, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<KXOs::DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(KXOs::RegCloseKey(hKey), ERROR_SUCCESS);

    EXPECT_EQ(RawOpen(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY), ERROR_SUCCESS);
    EXPECT_EQ(RawOpen(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY), ERROR_FILE_NOT_FOUND)
        << "the 64-bit view must not see the key";

    EXPECT_EQ(KXOs::RegOpenKeyExW(kKitLocalMachine, (m_key.Path() + L"\\Missing").c_str(), 0,
                                  KEY_READ | KEY_WOW64_32KEY, &hKey),
              ERROR_FILE_NOT_FOUND);
    // A null handle comes back as an error status, not as a crash or a silent success.
    EXPECT_EQ(KXOs::RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(KXWin32RegistryTest, QueriesReportTypeAndSizeAndRefuseShortBuffers)
{
    ASSERT_TRUE(m_key.ValueSet(L"", L"Rotation", REG_DWORD, DwordBytes(900)));
    ASSERT_TRUE(m_key.ValueSet(L"", L"Wide", REG_QWORD, QwordBytes(0x1122334455667788ull)));
    KXOs::HKEY hKey = nullptr;
    // Opened with the query right alone, which the refused write at the end of this test depends
    // on.
    ASSERT_EQ(KXOs::RegOpenKeyExW(kKitLocalMachine, m_key.Path().c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &hKey),
              ERROR_SUCCESS);

    uint32_t value = 0;
    KXOs::DWORD type = 0;
    KXOs::DWORD cbValue = sizeof(value);
    // The lower-case name finds "Rotation" because registry value names ignore case. cbValue goes
    // in as the buffer's capacity and comes out as the size of the data.
    EXPECT_EQ(
        KXOs::RegQueryValueExW(hKey, L"rotation", nullptr, &type, reinterpret_cast<KXOs::BYTE*>(&value), &cbValue),
        ERROR_SUCCESS);
    EXPECT_EQ(value, 900u);
    EXPECT_EQ(type, static_cast<KXOs::DWORD>(REG_DWORD));
    EXPECT_EQ(cbValue, 4u);

    value = 7;
    cbValue = sizeof(value);
    // Eight bytes do not fit the 4-byte buffer: the call fails, yet still reports the type and the
    // 8 bytes needed, so a caller can retry with a larger buffer.
    EXPECT_EQ(KXOs::RegQueryValueExW(hKey, L"Wide", nullptr, &type, reinterpret_cast<KXOs::BYTE*>(&value), &cbValue),
              ERROR_MORE_DATA);
    EXPECT_EQ(cbValue, 8u) << "the size the value needs";
    EXPECT_EQ(type, static_cast<KXOs::DWORD>(REG_QWORD));

    cbValue = 0;
    // Without a data buffer the call is a pure size query, so a capacity of 0 is no error here.
    EXPECT_EQ(KXOs::RegQueryValueExW(hKey, L"Wide", nullptr, nullptr, nullptr, &cbValue), ERROR_SUCCESS);
    EXPECT_EQ(cbValue, 8u);
    EXPECT_EQ(KXOs::RegQueryValueExW(hKey, L"Absent", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);

    const uint32_t written = 0x0133;
    // Rights are fixed when the handle is opened, so the write is refused even if the process
    // itself may write to the key.
    EXPECT_EQ(KXOs::RegSetValueExW(hKey, L"Firmware", 0, REG_DWORD, reinterpret_cast<const KXOs::BYTE*>(&written), 4),
              ERROR_ACCESS_DENIED)
        << "a key opened to query does not take writes";
    EXPECT_EQ(KXOs::RegCloseKey(hKey), ERROR_SUCCESS);
}

TEST_F(KXWin32RegistryTest, SettingsFunctionsReadAndWriteThroughThe32BitView)
{
    const std::wstring path = m_key.Path() + L"\\Device Parameters";
    const uint32_t rotation = 540;
    // The key does not exist yet; the set creates it on the way to writing the value.
    ASSERT_TRUE(KXUtil::Windows::RegistrySettingSet(path, L"WheelRotation", reinterpret_cast<const uint8_t*>(&rotation),
                                                     sizeof(rotation), REG_DWORD));
    EXPECT_EQ(RawOpen(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY), ERROR_FILE_NOT_FOUND);

    uint32_t value = 900;
    // The last argument picks the hive: false reads the local machine, true the current user. The
    // preset 900 differs from the stored 540, so an untouched output would show.
    EXPECT_TRUE(KXUtil::Windows::RegistrySettingGet(path, L"WheelRotation", &value, false));
    EXPECT_EQ(value, 540u);

    // A missing value, and one of more than 4 bytes, leave the caller's preset.
    ASSERT_TRUE(m_key.ValueSet(L"Device Parameters", L"Wide", REG_QWORD, QwordBytes(5)));
    for (const wchar_t* name : {L"Absent", L"Wide"}) {
        value = 900;
        EXPECT_FALSE(KXUtil::Windows::RegistrySettingGet(path, name, &value, false));
        EXPECT_EQ(value, 900u);
    }
    // One message for each of the two failed reads above; the successful read before them adds
    // none.
    EXPECT_EQ(KXWin32Test::DebugCount(">> [KXUtil::Windows::RegistrySettingGet] RegQueryValueEx Failed! "), 2u);

    // Reading through a missing key creates it.
    const std::wstring created = m_key.Path() + L"\\Created";
    EXPECT_FALSE(KXUtil::Windows::RegistrySettingGet(created, L"Absent", &value, false));
    EXPECT_EQ(RawOpen(HKEY_LOCAL_MACHINE, created, KEY_WOW64_32KEY), ERROR_SUCCESS);

    // The current user's hive holds its own value under the same path.
    ASSERT_TRUE(m_userKey.ValueSet(L"Device Parameters", L"WheelRotation", REG_DWORD, DwordBytes(1080)));
    // One path, two answers: 1080 from the user's hive, then 540 from the machine's, which the
    // user's value leaves untouched.
    EXPECT_TRUE(KXUtil::Windows::RegistrySettingGet(path, L"WheelRotation", &value, true));
    EXPECT_EQ(value, 1080u);
    EXPECT_TRUE(KXUtil::Windows::RegistrySettingGet(path, L"WheelRotation", &value, false));
    EXPECT_EQ(value, 540u);
    KXOs::HKEY hUserKey = nullptr;
    EXPECT_EQ(KXOs::RegOpenKeyExW(kKitCurrentUser, m_userKey.Path().c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &hUserKey),
              ERROR_SUCCESS);
    EXPECT_EQ(KXOs::RegCloseKey(hUserKey), ERROR_SUCCESS);
}

// As the wheel configuration subscribes: the key opened with notify access,
// changes of its own values, one signal per subscription.
TEST_F(KXWin32RegistryTest, ChangeNotificationSignalsOncePerSubscriptionForTheKeysOwnValues)
{
    ASSERT_TRUE(m_key.ValueSet(L"", L"WheelRotation", REG_DWORD, DwordBytes(900)));
    ASSERT_TRUE(m_key.ValueSet(L"Sub", L"Other", REG_DWORD, DwordBytes(1)));
    KXOs::HKEY hNotify = nullptr;
    ASSERT_EQ(KXOs::RegOpenKeyExW(kKitLocalMachine, m_key.Path().c_str(), 0, KEY_NOTIFY | KEY_WOW64_32KEY, &hNotify),
              ERROR_SUCCESS);
    // Auto-reset and initially unsignaled: a wait that succeeds consumes the signal, so the next
    // wait can only be met by a new one.
    KXOs::HANDLE hEvent = KXOs::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(hEvent, nullptr);
    auto subscribe = [&] {
        // The first FALSE leaves subkeys out, and the final TRUE makes the call return at once and
        // report through the event. Without it the call would block until a change.
        return KXOs::RegNotifyChangeKeyValue(hNotify, FALSE, REG_NOTIFY_CHANGE_LAST_SET, hEvent, TRUE);
    };

    ASSERT_EQ(subscribe(), ERROR_SUCCESS);
    // Subscribing must not signal by itself, nor may the values written before it count as
    // changes.
    EXPECT_EQ(KXOs::WaitForSingleObject(hEvent, 50), static_cast<KXOs::DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(m_key.ValueSet(L"", L"WheelRotation", REG_DWORD, DwordBytes(540)));
    EXPECT_EQ(KXOs::WaitForSingleObject(hEvent, 2000), static_cast<KXOs::DWORD>(WAIT_OBJECT_0));
    ASSERT_TRUE(m_key.ValueSet(L"", L"WheelRotation", REG_DWORD, DwordBytes(360)));
    EXPECT_EQ(KXOs::WaitForSingleObject(hEvent, 100), static_cast<KXOs::DWORD>(WAIT_TIMEOUT))
        << "no signal without a new subscription";

    ASSERT_EQ(subscribe(), ERROR_SUCCESS);
    ASSERT_TRUE(m_key.ValueSet(L"Sub", L"Other", REG_DWORD, DwordBytes(2)));
    EXPECT_EQ(KXOs::WaitForSingleObject(hEvent, 100), static_cast<KXOs::DWORD>(WAIT_TIMEOUT))
        << "a subkey's values are not watched";
    ASSERT_TRUE(m_key.ValueDelete(L"", L"WheelRotation"));
    EXPECT_EQ(KXOs::WaitForSingleObject(hEvent, 2000), static_cast<KXOs::DWORD>(WAIT_OBJECT_0))
        << "a deleted value counts as a change";

    // Closing a key signals the event of a subscription still outstanding on it, so the key is
    // closed before the event.
    EXPECT_EQ(KXOs::RegCloseKey(hNotify), ERROR_SUCCESS);
    KXOs::CloseHandle(hEvent);
}

// The start-up read of the log mask went through the 32-bit view: the run
// wrote it there only.
TEST_F(KXWin32RegistryTest, LogMaskCameFromThe32BitViewBeforeMain)
{
    EXPECT_EQ(g_DebugLevel, KXWin32Test::kLogMask);
    DWORD value = 0;
    DWORD cbValue = sizeof(value);
    // Reads past the kit, with the 32-bit view named explicitly and any type but a DWORD refused.
    EXPECT_EQ(::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Korvane Vessa AG", L"DebugLevelMeridianSdk",
                             RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6432KEY, nullptr, &value, &cbValue),
              ERROR_SUCCESS);
    EXPECT_EQ(value, KXWin32Test::kLogMask);
    // The 64-bit view lacks the whole key, so the mask cannot have been read from there.
    EXPECT_EQ(RawOpen(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Korvane Vessa AG", KEY_WOW64_64KEY), ERROR_FILE_NOT_FOUND);
}

} // namespace
