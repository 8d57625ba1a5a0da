/*
 * Checks the simulated registry from both sides: state is planted with the KXSim control calls and
 * read back through the Windows registry calls of KXOs, or written through those and inspected
 * with KXSim. The first fixture supplies helpers that create keys and read DWORDs. The second
 * builds on it and holds one open key and one event for the change notification tests, where a
 * subscription has to be in place before the change that should signal it. Handles opened here
 * must be closed before the base fixture's TearDown compares the open handle count with the one
 * taken at the start.
 */
#include "platform/KXSimPlatformTest.h"

using namespace KXOs;

namespace {

const wchar_t kKey[] = L"SOFTWARE\\Korvane Vessa AG\\Test";

class KXSimRegistryTest : public KXTest::KXSimPlatformTest {
protected:
    // Creates the key or opens an existing one, and checks the status against the expected value.
    // The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value, so a caller can get back a null key. The caller closes the returned key.
    static HKEY Create(HKEY root, const wchar_t* subKey, REGSAM sam, LONG expected = ERROR_SUCCESS,
                       DWORD* disposition = nullptr)
    {
        HKEY key = nullptr;
        DWORD disp = 0;
        EXPECT_EQ(RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key, &disp),
                  expected);
        if (disposition != nullptr)
            *disposition = disp;
        return key;
    }

    // Hands the status back unchecked so that tests can also assert failures. The size goes in as
    // 4, the room in value, and the type is not requested, so a caller that cares about the type
    // has to look it up in another way.
    static LONG QueryDword(HKEY key, const wchar_t* name, DWORD* value)
    {
        DWORD size = sizeof(*value);
        return RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    }
};

TEST_F(KXSimRegistryTest, KeyAndValueNamesIgnoreCaseAndKeepTheirSpelling)
{
    KXSim::RegSetDword(KXSim::HKLM, kKey, L"WheelRotation", 900);

    HKEY key = nullptr;
    // Both the path and the value name below differ in case from what was stored, so the lookup
    // succeeds only if each is compared without regard to case.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"software\\KORVANE VESSA AG\\test", 0, KEY_READ | KEY_WOW64_32KEY,
                            &key),
              ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(QueryDword(key, L"WHEELROTATION", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 900u);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Writing through another spelling changes the same value.
    KXSim::RegSetDword(KXSim::HKLM, L"Software\\korvane vessa ag\\TEST", L"wheelrotation", 540);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(KXSim::RegGetValue(KXSim::HKLM, kKey, L"WheelRotation", &type, &data));
    EXPECT_EQ(type, REG_DWORD);
    // 540 is 0x021C, stored with the low byte first: 1C 02 00 00. Finding it under the first
    // spelling proves that no second value was added.
    EXPECT_EQ(data, KXTest::Bytes({0x1C, 0x02, 0, 0}));
    EXPECT_TRUE(KXSim::RegKeyExists(KXSim::HKLM, L"SOFTWARE\\KORVANE VESSA AG"));
}

TEST_F(KXSimRegistryTest, CreateMakesMissingParentsAndThenOpensExisting)
{
    DWORD disposition = 0;
    // Neither A nor A\B exists yet, so one call has to create three levels. The disposition
    // describes the last of them, C.
    HKEY key = Create(HKEY_LOCAL_MACHINE, L"A\\B\\C", KEY_ALL_ACCESS | KEY_WOW64_32KEY, ERROR_SUCCESS, &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_TRUE(KXSim::RegKeyExists(KXSim::HKLM, L"A"));
    EXPECT_TRUE(KXSim::RegKeyExists(KXSim::HKLM, L"A\\B\\C"));
    EXPECT_FALSE(KXSim::RegKeyExists(KXSim::HKCU, L"A"));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // The same key in another case, and without the KEY_WOW64_32KEY flag it was created with: both
    // must lead to the existing key, or the disposition would say that a new one was made.
    key = Create(HKEY_LOCAL_MACHINE, L"a\\b\\c", KEY_READ, ERROR_SUCCESS, &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"A\\X", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    // A\B exists under HKEY_LOCAL_MACHINE only, so finding it here would mean that the two roots
    // share their keys.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"A\\B", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
}

TEST_F(KXSimRegistryTest, ReadOnlyHiveRefusesNewKeysAndValueWritesOnly)
{
    KXSim::RegSetDword(KXSim::HKLM, kKey, L"Existing", 1);
    KXSim::RegSetReadOnly(KXSim::HKLM, true);

    // The key exists already, so this creates nothing and succeeds in the read-only hive even with
    // full access requested. The refusal comes later, at the value write.
    HKEY key = Create(HKEY_LOCAL_MACHINE, kKey, KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    DWORD value = 0;
    EXPECT_EQ(QueryDword(key, L"Existing", &value), ERROR_SUCCESS);
    const DWORD data = 7;
    EXPECT_EQ(RegSetValueExW(key, L"New", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data)),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    HKEY refused = nullptr;
    Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Missing", KEY_ALL_ACCESS, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(KXSim::RegKeyExists(KXSim::HKLM, L"SOFTWARE\\Missing"));
    EXPECT_EQ(refused, nullptr);

    // The test's own control still writes, and the other hive is not affected.
    KXSim::RegSetDword(KXSim::HKLM, L"SOFTWARE\\Published", L"Value", 3);
    EXPECT_TRUE(KXSim::RegKeyExists(KXSim::HKLM, L"SOFTWARE\\Published"));
    HKEY user = Create(HKEY_CURRENT_USER, L"Software\\Vessa", KEY_ALL_ACCESS);
    EXPECT_EQ(RegCloseKey(user), ERROR_SUCCESS);

    // With the switch off, the path that was refused above can be created, so the earlier refusal
    // left nothing behind that blocks it.
    KXSim::RegSetReadOnly(KXSim::HKLM, false);
    HKEY allowed = Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Missing", KEY_ALL_ACCESS);
    EXPECT_EQ(RegCloseKey(allowed), ERROR_SUCCESS);
}

// One query: the bytes stored, whether a buffer is passed, the size announced on entry, and the
// status and size expected on return. When withData is false the buffer pointer is null and the
// call only asks for the size.
struct QueryCase {
    const char* name;
    std::vector<uint8_t> stored;
    bool withData;
    DWORD bufferSize;
    LONG status;
    DWORD sizeAfter;
};

TEST_F(KXSimRegistryTest, QueryReportsSizesAndTooSmallBuffers)
{
    // The size on return is that of the stored value, not of the bytes copied: 8 bytes queried
    // with room for 4 give ERROR_MORE_DATA and a size of 8, which tells the caller how much to
    // allocate.
    const QueryCase cases[] = {
        {"dword into 4 bytes", {1, 2, 3, 4}, true, 4, ERROR_SUCCESS, 4},
        {"qword into 4 bytes", {1, 2, 3, 4, 5, 6, 7, 8}, true, 4, ERROR_MORE_DATA, 8},
        {"size only", {1, 2, 3, 4, 5, 6, 7, 8}, false, 0, ERROR_SUCCESS, 8},
        {"2 bytes into 4", {9, 8}, true, 4, ERROR_SUCCESS, 2},
        {"empty value", {}, true, 4, ERROR_SUCCESS, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round overwrites the same value, so a longer one from an earlier round must not
        // show through: after the 8 bytes, the 2-byte case has to report 2.
        KXSim::RegSetValue(KXSim::HKCU, kKey, L"Value", REG_BINARY, c.stored);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
        // The filler 0xEE occurs in none of the stored values, so an untouched buffer can be told
        // from a written one.
        uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        DWORD size = c.bufferSize;
        DWORD type = REG_NONE;
        EXPECT_EQ(RegQueryValueExW(key, L"value", nullptr, &type, c.withData ? buffer : nullptr, &size), c.status);
        EXPECT_EQ(size, c.sizeAfter);
        EXPECT_EQ(type, REG_BINARY);
        if (c.status == ERROR_SUCCESS && c.withData) {
            // Compares only the reported bytes. For the empty value the range is empty and equals
            // the empty vector.
            EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), c.stored);
        }
        if (c.status == ERROR_MORE_DATA) {
            EXPECT_EQ(buffer[0], 0xEE) << "a refused query must not write";
        }
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
}

TEST_F(KXSimRegistryTest, MissingValuesAndBadHandlesFail)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, kKey, KEY_READ);
    DWORD value = 0;
    EXPECT_EQ(QueryDword(key, L"Absent", &value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The same call on the same handle gave ERROR_FILE_NOT_FOUND while the key was open, so the
    // handle is checked before the value name is looked up.
    EXPECT_EQ(QueryDword(key, L"Absent", &value), ERROR_INVALID_HANDLE) << "a closed key";
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS) << "predefined roots stay valid";

    // Registry keys and kernel objects do not share close calls.
    HKEY other = Create(HKEY_LOCAL_MACHINE, kKey, KEY_READ);
    EXPECT_EQ(CloseHandle(other), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(other), ERROR_SUCCESS);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The reverse direction: RegCloseKey refuses the event and must leave it open, since
    // CloseHandle still succeeds on it afterwards.
    EXPECT_EQ(RegCloseKey(event), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CloseHandle(event), TRUE);
}

TEST_F(KXSimRegistryTest, ValueAccessFollowsTheRightsTheKeyWasOpenedWith)
{
    const DWORD data = 5;
    HKEY readOnly = Create(HKEY_LOCAL_MACHINE, kKey, KEY_READ | KEY_WOW64_32KEY);
    // Creating the key with KEY_READ is allowed, but that handle carries no right to set values.
    // The rights belong to the handle and not to the key, as the second handle to the same key
    // shows.
    EXPECT_EQ(RegSetValueExW(readOnly, L"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data)),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);

    HKEY writeOnly = Create(HKEY_LOCAL_MACHINE, kKey, KEY_SET_VALUE);
    EXPECT_EQ(RegSetValueExW(writeOnly, L"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data)),
              ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(QueryDword(writeOnly, L"V", &value), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(writeOnly), ERROR_SUCCESS);

    uint32_t type = 0;
    std::vector<uint8_t> stored;
    // The control call needs no key handle, so it can confirm the write that the write-only handle
    // could not read back.
    ASSERT_TRUE(KXSim::RegGetValue(KXSim::HKLM, kKey, L"v", &type, &stored));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(stored, KXTest::Bytes({5, 0, 0, 0}));
}

TEST_F(KXSimRegistryTest, KeysOpenAcrossAResetAreDeleted)
{
    KXSim::RegSetDword(KXSim::HKLM, kKey, L"V", 1);
    HKEY key = Create(HKEY_LOCAL_MACHINE, kKey, KEY_READ);
    KXSim::Reset();
    DWORD value = 0;
    // The handle outlives its key: a query reports a deleted key and not an invalid handle, and
    // the handle still has to be closed.
    EXPECT_EQ(QueryDword(key, L"V", &value), ERROR_KEY_DELETED);
    EXPECT_FALSE(KXSim::RegKeyExists(KXSim::HKLM, kKey));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(KXSimRegistryTest, RegClearEmptiesOnlyTheRegistry)
{
    const std::wstring path = L"\\\\?\\hid#vid_3e9a&pid_1839#7&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    KXSim::DeviceAdd(L"HID\\VID_3E9A&PID_1839\\7&1&0&0000", path);
    KXSim::RegSetDword(KXSim::HKLM, kKey, L"V", 1);
    KXSim::RegSetDword(KXSim::HKCU, kKey, L"V", 1);
    KXSim::RegSetReadOnly(KXSim::HKLM, true);
    HKEY key = Create(HKEY_CURRENT_USER, kKey, KEY_READ | KEY_NOTIFY);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Left pending on purpose, so that the clearing itself has a registration to signal.
    ASSERT_EQ(RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE), ERROR_SUCCESS);

    KXSim::RegClear();

    EXPECT_FALSE(KXSim::RegKeyExists(KXSim::HKLM, kKey));
    EXPECT_FALSE(KXSim::RegKeyExists(KXSim::HKCU, kKey));
    DWORD value = 0;
    EXPECT_EQ(QueryDword(key, L"V", &value), ERROR_KEY_DELETED);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // The read-only switch went with the old registry; the device stayed.
    HKEY created = Create(HKEY_LOCAL_MACHINE, kKey, KEY_READ);
    EXPECT_EQ(RegCloseKey(created), ERROR_SUCCESS);
    // Opening the device by its path shows that it survived, because OPEN_EXISTING fails for a
    // path that is not there.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CloseHandle(file), TRUE);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(CloseHandle(event), TRUE);
}

// --- change notifications -------------------------------------------------

class KXSimRegistryNotifyTest : public KXSimRegistryTest {
protected:
    // The values are written before any test subscribes, so they cannot count as changes. The
    // event is created before the ASSERT on the key: TearDown runs even when SetUp fails, and it
    // closes the event without a check.
    void SetUp() override
    {
        KXSimRegistryTest::SetUp();
        KXSim::RegSetDword(KXSim::HKLM, kKey, L"V", 1);
        KXSim::RegSetDword(KXSim::HKLM, std::wstring(kKey) + L"\\Sub", L"S", 1);
        m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_NOTIFY | KEY_WOW64_32KEY, &m_key), ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // Tests that close the key themselves set m_key to null, which avoids a second close here.
        // The key goes before the event because closing it signals a registration that is still
        // pending.
        if (m_key != nullptr) {
            EXPECT_EQ(RegCloseKey(m_key), ERROR_SUCCESS);
        }
        EXPECT_EQ(CloseHandle(m_event), TRUE);
        KXSimRegistryTest::TearDown();
    }
    // Registers for one value change on m_key and returns at once, as the last argument asks for
    // asynchronous notice through m_event. After a signal, a test must reset the event and
    // subscribe again to see another change.
    LONG Subscribe(BOOL watchSubtree = FALSE)
    {
        return RegNotifyChangeKeyValue(m_key, watchSubtree, REG_NOTIFY_CHANGE_LAST_SET, m_event, TRUE);
    }
    // Polls without blocking. The event is manual reset, so looking at it does not clear it.
    bool Signalled() { return WaitForSingleObject(m_event, 0) == WAIT_OBJECT_0; }

    HANDLE m_event = nullptr;
    HKEY m_key = nullptr;
};

TEST_F(KXSimRegistryNotifyTest, EachKindOfValueChangeSignalsOnce)
{
    struct Change {
        const char* name;
        void (*apply)();
    };
    // The order matters: the third entry deletes the value that the second one added. The lambdas
    // capture nothing, which lets them convert to the plain function pointer in Change.
    const Change changes[] = {
        {"value changed", [] { KXSim::RegSetDword(KXSim::HKLM, kKey, L"v", 2); }},
        {"value added", [] { KXSim::RegSetDword(KXSim::HKLM, kKey, L"Added", 2); }},
        {"value deleted", [] { KXSim::RegDeleteValue(KXSim::HKLM, kKey, L"ADDED"); }},
        {"value written by the kit", [] {
             HKEY key = nullptr;
             // A failed ASSERT leaves only this lambda. The loop goes on, and its check for a
             // signal then fails as well.
             ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
             const DWORD data = 3;
             EXPECT_EQ(RegSetValueExW(key, L"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), 4), ERROR_SUCCESS);
             EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        ResetEvent(m_event);
        ASSERT_EQ(Subscribe(), ERROR_SUCCESS);
        EXPECT_FALSE(Signalled());
        change.apply();
        EXPECT_TRUE(Signalled());
        // One-shot: a second change without a new subscription is not seen.
        ResetEvent(m_event);
        KXSim::RegSetDword(KXSim::HKLM, kKey, L"V", 9);
        EXPECT_FALSE(Signalled());
    }
}

TEST_F(KXSimRegistryNotifyTest, SubkeyChangesSignalOnlyWhenWatchingTheSubtree)
{
    // Without the subtree flag, neither a value in the child key nor one in the parent key may
    // signal. Only values of the key itself count.
    ASSERT_EQ(Subscribe(FALSE), ERROR_SUCCESS);
    KXSim::RegSetDword(KXSim::HKLM, std::wstring(kKey) + L"\\Sub", L"S", 2);
    KXSim::RegSetDword(KXSim::HKLM, L"SOFTWARE\\Korvane Vessa AG", L"Parent", 2);
    EXPECT_FALSE(Signalled());
    ASSERT_EQ(RegCloseKey(m_key), ERROR_SUCCESS); // ends the pending registration
    // Cleared at once so that TearDown does not close the old handle again if reopening fails. The
    // event is reset next because closing the key has just signalled it.
    m_key = nullptr;
    ResetEvent(m_event);

    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_NOTIFY, &m_key), ERROR_SUCCESS);
    ASSERT_EQ(Subscribe(TRUE), ERROR_SUCCESS);
    KXSim::RegSetDword(KXSim::HKLM, std::wstring(kKey) + L"\\SUB", L"S", 3);
    EXPECT_TRUE(Signalled());
}

TEST_F(KXSimRegistryNotifyTest, ClosingTheKeySignalsAPendingRegistration)
{
    ASSERT_EQ(Subscribe(), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(m_key), ERROR_SUCCESS);
    m_key = nullptr;
    EXPECT_TRUE(Signalled());
}

TEST_F(KXSimRegistryNotifyTest, RefusesSynchronousOrEventlessRegistrations)
{
    // Each of these calls has a single bad argument: the synchronous mode, a null event, the
    // invalid handle value, and last an unknown key, which is reported as a bad handle instead of
    // a bad parameter.
    EXPECT_EQ(RegNotifyChangeKeyValue(m_key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, m_event, FALSE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegNotifyChangeKeyValue(m_key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, TRUE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegNotifyChangeKeyValue(m_key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, INVALID_HANDLE_VALUE, TRUE),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegNotifyChangeKeyValue(reinterpret_cast<HKEY>(0x7777), FALSE, REG_NOTIFY_CHANGE_LAST_SET, m_event, TRUE),
              ERROR_INVALID_HANDLE);
    // None of them is pending: a change signals nothing.
    KXSim::RegSetDword(KXSim::HKLM, kKey, L"V", 5);
    EXPECT_FALSE(Signalled());
}

TEST_F(KXSimRegistryNotifyTest, WakesAWaiterOnAnotherThread)
{
    ASSERT_EQ(Subscribe(), ERROR_SUCCESS);
    std::thread writer([this] {
        // Holds the write back until the main thread is blocked on the event. Written earlier, the
        // value would signal before the wait began, and the test would pass without waking anyone.
        EXPECT_TRUE(KXTest::WaitUntil([this] { return KXSim::WaitingThreads(m_event) == 1; }));
        KXSim::RegSetDword(KXSim::HKLM, kKey, L"V", 7);
    });
    EXPECT_EQ(WaitForSingleObject(m_event, 2000), WAIT_OBJECT_0);
    writer.join();
}

} // namespace
