/*
 * Exercises the simulated machine's device side through the Windows calls in KXOs: HID collections
 * as files, their enumeration through SetupAPI, and the filter driver's control request. The tests
 * act as the program under Windows, with CreateFileW, ReadFile and WriteFile, while KXSim calls
 * play the hardware: they push input, unplug, wedge or fail a collection, and show what was
 * written. Log, input queue and injected faults belong to a collection, found by its path, and
 * handles opened on it share them. Tests that need a blocked thread first wait until the machine
 * reports it as pending, and only then act.
 */
#include "platform/KXSimPlatformTest.h"

#include <atomic>
#include <cstring>
#include <cwctype>
#include <thread>

using namespace KXOs;

namespace {

// Gives the same path in another letter case. Tests pass it to one call and the plain path to the
// next, so a lookup that compared case would miss the device.
std::wstring Upper(std::wstring text)
{
    for (auto& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// Shares reading and writing, so that a test can hold two handles on one collection. OPEN_EXISTING
// makes an absent path fail with INVALID_HANDLE_VALUE; the result is handed on unchecked.
HANDLE Open(const std::wstring& path)
{
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Callers read GetLastError() right after this returns, so no other API call may come after
// WriteFile here. The count is copied out on failure too, replacing whatever the caller's variable
// held.
BOOL Write(HANDLE file, std::vector<uint8_t> bytes, DWORD* written = nullptr)
{
    DWORD count = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr);
    if (written != nullptr)
        *written = count;
    return ok;
}

// The extended collection is written and fed with 64-byte reports in these tests. resize() fills
// with zeros, so {0xFF, 3, 2} becomes those three bytes followed by 61 zeros.
std::vector<uint8_t> Report64(std::initializer_list<int> head)
{
    std::vector<uint8_t> report = KXTest::Bytes(head);
    report.resize(64);
    return report;
}

class KXSimFileTest : public KXTest::KXSimPlatformTest {
protected:
    // The base fixture is set up first, and the wheel is then plugged in, so every test here
    // starts with its collections present.
    void SetUp() override
    {
        KXSimPlatformTest::SetUp();
        m_wheel = KXTest::AddWheel(0x0006);
    }
    // Holds the paths, which stay usable as text after a DeviceRemove() or Reset(); tests rely on
    // that to try the old path again or to plug a device in under it.
    KXTest::SimWheel m_wheel;
};

TEST_F(KXSimFileTest, WritesAreRecordedExactlyAndPerCollection)
{
    HANDLE primary = Open(Upper(m_wheel.primaryPath)); // paths ignore case
    ASSERT_NE(primary, INVALID_HANDLE_VALUE);
    HANDLE extended = Open(m_wheel.extendedPath);
    ASSERT_NE(extended, INVALID_HANDLE_VALUE);

    // Each WriteFile becomes one log entry with exactly the bytes given. The two-byte write is
    // neither padded to eight nor joined to the one before it.
    DWORD written = 0;
    EXPECT_EQ(Write(primary, KXTest::Bytes({1, 0xF8, 0x81, 0x84, 3, 0, 0, 0}), &written), TRUE);
    EXPECT_EQ(written, 8u);
    EXPECT_EQ(Write(extended, Report64({0xFF, 3, 2}), &written), TRUE);
    EXPECT_EQ(written, 64u);
    EXPECT_EQ(Write(primary, KXTest::Bytes({1, 2}), &written), TRUE);
    EXPECT_EQ(written, 2u);

    const auto primaryWrites = KXSim::Writes(Upper(m_wheel.primaryPath));
    ASSERT_EQ(primaryWrites.size(), 2u);
    EXPECT_EQ(primaryWrites[0], KXTest::Bytes({1, 0xF8, 0x81, 0x84, 3, 0, 0, 0}));
    EXPECT_EQ(primaryWrites[1], KXTest::Bytes({1, 2}));
    ASSERT_EQ(KXSim::Writes(m_wheel.extendedPath).size(), 1u);
    EXPECT_EQ(KXSim::Writes(m_wheel.extendedPath)[0], Report64({0xFF, 3, 2}));
    // Two writes are already counted, so a wait with a zero timeout succeeds at once. A third
    // never comes, so the second call has to run out its timeout and return false.
    EXPECT_TRUE(KXSim::WaitForWrites(m_wheel.primaryPath, 2, 0));
    EXPECT_FALSE(KXSim::WaitForWrites(m_wheel.primaryPath, 3, 20));

    // Takes no path: one call empties the logs of both collections.
    KXSim::WritesClear();
    EXPECT_TRUE(KXSim::Writes(m_wheel.primaryPath).empty());
    EXPECT_TRUE(KXSim::Writes(m_wheel.extendedPath).empty());
    EXPECT_EQ(CloseHandle(primary), TRUE);
    EXPECT_EQ(CloseHandle(extended), TRUE);
}

TEST_F(KXSimFileTest, WaitForWritesWakesOnAWriteFromAnotherThread)
{
    HANDLE primary = Open(m_wheel.primaryPath);
    // The short sleep lets the main thread enter its wait first, so that the write has to wake it.
    // Should the write win the race, the wait still succeeds, because the count is already
    // reached.
    std::thread writer([&] {
        KXOs::Sleep(20);
        Write(primary, KXTest::Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    });
    EXPECT_TRUE(KXSim::WaitForWrites(m_wheel.primaryPath, 1, 2000));
    // The writer uses the handle through a reference, so it must have ended before the handle is
    // closed.
    writer.join();
    EXPECT_EQ(CloseHandle(primary), TRUE);
}

TEST_F(KXSimFileTest, AbsentPathsDoNotOpen)
{
    // Clears any error left by earlier calls, so the code checked below must come from this failed
    // open.
    SetLastError(0);
    EXPECT_EQ(Open(L"\\\\?\\hid#vid_3e9a&pid_0099#7&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}"),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // After removal the path answers just as one that was never added: same handle value, same
    // error.
    KXSim::DeviceRemove(m_wheel.primaryPath);
    EXPECT_EQ(Open(m_wheel.primaryPath), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(KXSimFileTest, ReadsReturnPushedReportsInOrder)
{
    HANDLE extended = Open(m_wheel.extendedPath);
    // Both reports are queued before any read, one through the plain path and one through the
    // upper-case path. They must end up in one queue, in the order pushed.
    KXSim::InputPush(m_wheel.extendedPath, Report64({0xFF, 3, 1}));
    KXSim::InputPush(Upper(m_wheel.extendedPath), Report64({0xFF, 5, 2}));
    const auto first = KXTest::ReadWithin(extended, m_wheel.extendedPath, 64);
    ASSERT_TRUE(first.completed && first.ok);
    EXPECT_EQ(first.data, Report64({0xFF, 3, 1}));
    // A shorter buffer takes what fits.
    const auto second = KXTest::ReadWithin(extended, m_wheel.extendedPath, 2);
    ASSERT_TRUE(second.completed && second.ok);
    // Byte 1 is 5, not 3: the first read took its report off the queue, and this one sees the head
    // of the second report.
    EXPECT_EQ(second.data, KXTest::Bytes({0xFF, 5}));
    EXPECT_EQ(CloseHandle(extended), TRUE);
}

// The log and the input queue belong to the collection and not to the handle. Writes through
// either handle land in one log, and a report pushed once can be read through the handle that did
// not push or write it.
TEST_F(KXSimFileTest, HandlesOnOneCollectionShareItsLogAndInput)
{
    HANDLE writer = Open(m_wheel.extendedPath);
    HANDLE reader = Open(Upper(m_wheel.extendedPath));
    EXPECT_EQ(Write(writer, Report64({0xFF, 1})), TRUE);
    EXPECT_EQ(Write(reader, Report64({0xFF, 2})), TRUE);
    ASSERT_EQ(KXSim::Writes(m_wheel.extendedPath).size(), 2u);
    KXSim::InputPush(m_wheel.extendedPath, Report64({0xFF, 3, 4}));
    const auto read = KXTest::ReadWithin(reader, m_wheel.extendedPath, 64);
    ASSERT_TRUE(read.completed && read.ok);
    EXPECT_EQ(read.data[2], 4);
    EXPECT_EQ(CloseHandle(writer), TRUE);
    EXPECT_EQ(CloseHandle(reader), TRUE);
}

TEST_F(KXSimFileTest, FirmwareHookAnswersOnTheWritingThreadWithoutMachineLocks)
{
    std::thread::id hookThread;
    // The hook holds the test's locals by reference. It is removed further down, before they go
    // out of scope.
    KXSim::OnWrite(m_wheel.extendedPath, [&](const std::vector<uint8_t>& report) {
        hookThread = std::this_thread::get_id();
        // Calls back into the machine, which must not be locked here.
        EXPECT_EQ(KXSim::Writes(m_wheel.extendedPath).back(), report) << "the write is recorded first";
        // The answer is the written report with byte 2 changed from 2 to 0x77, so the read below
        // can tell it from an echo of the command.
        std::vector<uint8_t> answer = report;
        answer[2] = 0x77;
        KXSim::InputPush(m_wheel.extendedPath, answer);
    });
    HANDLE extended = Open(m_wheel.extendedPath);
    EXPECT_EQ(Write(extended, Report64({0xFF, 3, 2})), TRUE);
    // WriteFile has returned, so the hook has already run and hookThread needs no lock. A hook run
    // on a thread of the machine's own would leave a different id here.
    EXPECT_EQ(hookThread, std::this_thread::get_id());
    const auto read = KXTest::ReadWithin(extended, m_wheel.extendedPath, 64);
    ASSERT_TRUE(read.completed && read.ok);
    EXPECT_EQ(read.data[2], 0x77);

    KXSim::OnWrite(m_wheel.extendedPath, nullptr); // hook removed
    EXPECT_EQ(Write(extended, Report64({0xFF, 3, 2})), TRUE);
    // The second write is still logged: removing the hook stops the answers, not the recording.
    EXPECT_EQ(KXSim::Writes(m_wheel.extendedPath).size(), 2u);
    EXPECT_EQ(CloseHandle(extended), TRUE);
}

TEST_F(KXSimFileTest, BlockedReadWakesForInput)
{
    HANDLE extended = Open(m_wheel.extendedPath);
    std::thread device([&] {
        // Pushing only once the read is pending makes this the wake-up case. A report pushed
        // earlier would simply be waiting in the queue, as in the tests above.
        EXPECT_TRUE(KXTest::WaitUntil([&] { return KXSim::PendingReads(m_wheel.extendedPath) == 1; }));
        KXSim::InputPush(m_wheel.extendedPath, Report64({0xFF, 3, 9}));
    });
    const auto read = KXTest::ReadWithin(extended, m_wheel.extendedPath, 64);
    device.join();
    ASSERT_TRUE(read.completed && read.ok);
    EXPECT_EQ(read.data[2], 9);
    EXPECT_EQ(CloseHandle(extended), TRUE);
}

TEST_F(KXSimFileTest, UnplugFailsBlockedReadsAndLaterWrites)
{
    HANDLE extended = Open(m_wheel.extendedPath);
    HANDLE primary = Open(m_wheel.primaryPath);
    std::thread unplug([&] {
        // The unplug must find the read already blocked. If it came first, the read would fail on
        // entry and the wake-up would go untested.
        EXPECT_TRUE(KXTest::WaitUntil([&] { return KXSim::PendingReads(m_wheel.extendedPath) == 1; }));
        KXSim::DeviceRemove(Upper(m_wheel.extendedPath));
    });
    const auto read = KXTest::ReadWithin(extended, m_wheel.extendedPath, 64);
    unplug.join();
    EXPECT_TRUE(read.completed) << "the unplug ends the blocked read";
    EXPECT_EQ(read.ok, FALSE);
    // The blocked read gets the same error as a write begun after the unplug, so a caller can
    // treat both as the loss of the device.
    EXPECT_EQ(read.error, ERROR_DEVICE_NOT_CONNECTED);

    EXPECT_EQ(Write(extended, Report64({0xFF})), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(Write(primary, KXTest::Bytes({1})), TRUE) << "other collections stay";

    // A replug is a new device: the old handle stays dead.
    KXSim::DeviceAdd(L"HID\\VID_3E9A&PID_0006&COL03\\7&2A1B3C4D&0&0002", m_wheel.extendedPath);
    // A handle is tied to the device it was opened on and not to the path. The path is present
    // again, yet only a handle opened after the replug reaches the new device.
    EXPECT_EQ(Write(extended, Report64({0xFF})), FALSE);
    HANDLE again = Open(m_wheel.extendedPath);
    EXPECT_EQ(Write(again, Report64({0xFF})), TRUE);
    EXPECT_EQ(CloseHandle(again), TRUE);
    EXPECT_EQ(CloseHandle(extended), TRUE);
    EXPECT_EQ(CloseHandle(primary), TRUE);
}

// A read or a write on a thread the kit created, as the kit's worker
// threads do them.
struct BlockingCall {
    // The test fills in file and bWrite before it starts the thread, and reads ok and error only
    // after waiting for the thread to end. That order is what makes plain fields enough.
    HANDLE file = nullptr;
    bool bWrite = false;
    // Serves both directions: a read fills it, and a write sends it as a report of 64 zeros.
    uint8_t buffer[64] = {};
    // Starts as TRUE with error 0, the opposite of what the cancel tests expect, so a call that
    // never ran cannot pass for a cancelled one.
    BOOL ok = TRUE;
    DWORD error = 0;
};

// The parameter points at a BlockingCall on the stack of the test that made the thread. That test
// has to wait for the thread before the object goes out of scope.
DWORD BlockingCallRoutine(void* parameter)
{
    auto* call = static_cast<BlockingCall*>(parameter);
    DWORD count = 0;
    call->ok = call->bWrite ? WriteFile(call->file, call->buffer, 64, &count, nullptr)
                            : ReadFile(call->file, call->buffer, 64, &count, nullptr);
    // The last error is kept per thread, so it must be saved here; the test's own GetLastError()
    // would not show it.
    call->error = call->ok ? 0 : GetLastError();
    return 0;
}

TEST_F(KXSimFileTest, CancelSynchronousIoEndsTheReadOrWriteAThreadIsBlockedIn)
{
    // The read goes first and blocks because no input is queued. A write normally completes at
    // once, so the second pass wedges the collection to make it block.
    for (const bool bWrite : {false, true}) {
        SCOPED_TRACE(bWrite ? "write to a wedged collection" : "read");
        if (bWrite)
            KXSim::WriteBlock(m_wheel.extendedPath, true);
        BlockingCall call;
        call.file = Open(m_wheel.extendedPath);
        call.bWrite = bWrite;
        // CancelSynchronousIo takes the handle of the thread to interrupt, which is why the thread
        // is made with CreateThread here and not with std::thread.
        HANDLE thread = CreateThread(nullptr, 0, BlockingCallRoutine, &call, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        auto pending = [&] {
            const std::wstring& path = m_wheel.extendedPath;
            return (bWrite ? KXSim::PendingWrites(path) : KXSim::PendingReads(path)) == 1;
        };
        // Cancelling works only on a call already in progress. Sent too early it would fail with
        // ERROR_NOT_FOUND, and the thread would then block with nobody to end it.
        ASSERT_TRUE(KXTest::WaitUntil(pending));
        EXPECT_EQ(CancelSynchronousIo(thread), TRUE);
        // The wait bounds the test if the cancel does not work, and it must come before call is
        // read, since the thread writes to it until it ends.
        EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
        EXPECT_EQ(call.ok, FALSE);
        EXPECT_EQ(call.error, ERROR_OPERATION_ABORTED);
        EXPECT_FALSE(pending());
        // The thread has ended but its handle is still open, so the answer is "nothing to cancel"
        // and not "invalid handle". Clearing the error first shows that this call set it.
        SetLastError(0);
        EXPECT_EQ(CancelSynchronousIo(thread), FALSE) << "nothing is pending any more";
        EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
        EXPECT_EQ(CloseHandle(thread), TRUE);
        EXPECT_EQ(CloseHandle(call.file), TRUE);
        // Lifts the wedge set for the write pass; after the read pass there is none to lift.
        KXSim::WriteBlock(m_wheel.extendedPath, false);
    }
    EXPECT_TRUE(KXSim::Writes(m_wheel.extendedPath).empty()) << "the cancelled write reached no device";
    // A value that is no handle at all gives a different error from a valid thread with nothing
    // pending.
    EXPECT_EQ(CancelSynchronousIo(reinterpret_cast<HANDLE>(0x7777)), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(KXSimFileTest, ACancelledReadLeavesTheReportForTheNextRead)
{
    BlockingCall call;
    call.file = Open(m_wheel.extendedPath);
    HANDLE thread = CreateThread(nullptr, 0, BlockingCallRoutine, &call, 0, nullptr);
    ASSERT_TRUE(KXTest::WaitUntil([&] { return KXSim::PendingReads(m_wheel.extendedPath) == 1; }));
    EXPECT_EQ(CancelSynchronousIo(thread), TRUE);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(call.error, ERROR_OPERATION_ABORTED);
    // Pushed only after the cancel. If the machine still counted the cancelled read as waiting,
    // that read would swallow this report and the next one would stay blocked.
    KXSim::InputPush(m_wheel.extendedPath, Report64({0xFF, 3, 7}));
    const auto read = KXTest::ReadWithin(call.file, m_wheel.extendedPath, 64);
    ASSERT_TRUE(read.completed && read.ok);
    EXPECT_EQ(read.data[2], 7);
    EXPECT_EQ(CloseHandle(thread), TRUE);
    EXPECT_EQ(CloseHandle(call.file), TRUE);
}

TEST_F(KXSimFileTest, AWedgedCollectionHoldsWritesUntilClearedOrUnplugged)
{
    // The wedge is set before the collection is opened and through the upper-case path: it belongs
    // to the collection, so a handle opened later is held as well.
    KXSim::WriteBlock(Upper(m_wheel.primaryPath), true);
    HANDLE primary = Open(m_wheel.primaryPath);
    std::atomic<BOOL> ok{FALSE};
    std::thread writer([&] { ok = Write(primary, KXTest::Bytes({1, 2})); });
    ASSERT_TRUE(KXTest::WaitUntil([&] { return KXSim::PendingWrites(m_wheel.primaryPath) == 1; }));
    // A held write is pending but not yet logged. It enters the log only when the wedge is lifted
    // and the write completes.
    EXPECT_TRUE(KXSim::Writes(m_wheel.primaryPath).empty());
    EXPECT_EQ(KXSim::PendingWrites(m_wheel.extendedPath), 0u) << "other collections are not wedged";
    // Lifting the wedge lets the held write finish as a normal success; the caller does not have
    // to send it again.
    KXSim::WriteBlock(m_wheel.primaryPath, false);
    writer.join();
    EXPECT_EQ(ok.load(), TRUE);
    EXPECT_EQ(KXSim::Writes(m_wheel.primaryPath).size(), 1u);

    KXSim::WriteBlock(m_wheel.primaryPath, true);
    DWORD error = 0;
    std::thread lost([&] {
        ok = Write(primary, KXTest::Bytes({1, 3}));
        // Taken on the writing thread, because the last error is per thread. The main thread reads
        // this plain variable only after join().
        error = GetLastError();
    });
    ASSERT_TRUE(KXTest::WaitUntil([&] { return KXSim::PendingWrites(m_wheel.primaryPath) == 1; }));
    // The collection is still wedged here, so it is the unplug alone that releases the write, and
    // it does so with an error.
    KXSim::DeviceRemove(m_wheel.primaryPath);
    lost.join();
    EXPECT_EQ(ok.load(), FALSE);
    EXPECT_EQ(error, ERROR_DEVICE_NOT_CONNECTED);
    // The count stays at 1: the lost write {1, 3} was not recorded, and the earlier {1, 2} can
    // still be read although the device is gone.
    EXPECT_EQ(KXSim::Writes(m_wheel.primaryPath).size(), 1u);
    EXPECT_EQ(CloseHandle(primary), TRUE);
}

TEST_F(KXSimFileTest, WriteFailureCanBeInjectedPerCollection)
{
    HANDLE primary = Open(m_wheel.primaryPath);
    HANDLE extended = Open(m_wheel.extendedPath);
    // Unlike a wedge, which holds the caller, this makes the write return at once with an error.
    // It too is set by path and applies to one collection only.
    KXSim::WriteFail(Upper(m_wheel.primaryPath), true);
    // Starts at a value that is neither 0 nor the two bytes asked for, so the check below shows
    // that it was replaced.
    DWORD written = 5;
    EXPECT_EQ(Write(primary, KXTest::Bytes({1, 2}), &written), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(KXSim::Writes(m_wheel.primaryPath).empty()) << "a failed write reaches no device";
    EXPECT_EQ(Write(extended, Report64({0xFF})), TRUE);
    KXSim::WriteFail(m_wheel.primaryPath, false);
    EXPECT_EQ(Write(primary, KXTest::Bytes({1, 2})), TRUE);
    EXPECT_EQ(KXSim::Writes(m_wheel.primaryPath).size(), 1u);
    EXPECT_EQ(CloseHandle(primary), TRUE);
    EXPECT_EQ(CloseHandle(extended), TRUE);
}

TEST_F(KXSimFileTest, ResetUnplugsEverythingAndClearsCaptures)
{
    HANDLE primary = Open(m_wheel.primaryPath);
    EXPECT_EQ(Write(primary, KXTest::Bytes({1})), TRUE);
    // Installed after the first write, so it has nothing to report until a later one. It would
    // fire at the write to the replugged wheel below if Reset() had kept it.
    KXSim::OnWrite(m_wheel.primaryPath, [](const std::vector<uint8_t>&) { ADD_FAILURE() << "hook survived Reset"; });
    KXSim::Reset();
    EXPECT_TRUE(KXSim::Writes(m_wheel.primaryPath).empty());
    EXPECT_EQ(Write(primary, KXTest::Bytes({1})), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    // The same product id gives the same paths again, so the paths stored in m_wheel still open
    // the new device.
    KXTest::AddWheel(0x0006);
    HANDLE again = Open(m_wheel.primaryPath);
    EXPECT_EQ(Write(again, KXTest::Bytes({1})), TRUE);
    EXPECT_EQ(CloseHandle(again), TRUE);
    EXPECT_EQ(CloseHandle(primary), TRUE);
}

// --- SetupAPI -----------------------------------------------------------------

class KXSimSetupApiTest : public KXTest::KXSimPlatformTest {
protected:
    // Returns a list of the HID interfaces present at the time of the call. The caller owns it and
    // must end it with SetupDiDestroyDeviceInfoList.
    static HDEVINFO OpenSet()
    {
        GUID guid;
        HidD_GetHidGuid(&guid);
        return SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    }

    static std::wstring InstanceId(HDEVINFO set, DWORD index)
    {
        SP_DEVINFO_DATA info = {};
        info.cbSize = sizeof(info);
        if (!SetupDiEnumDeviceInfo(set, index, &info))
            return L"<none>";
        ULONG length = 0;
        EXPECT_EQ(CM_Get_Device_ID_Size(&length, info.DevInst, 0), CR_SUCCESS);
        // The reported length leaves out the terminator, hence one more character both in the
        // buffer and in the size passed on.
        std::vector<wchar_t> buffer(length + 1);
        EXPECT_EQ(CM_Get_Device_IDW(info.DevInst, buffer.data(), length + 1, 0), CR_SUCCESS);
        return std::wstring(buffer.data());
    }

    // Finds the interface at a position and reads its path with the usual pair of calls, one to
    // learn the size and one to fill the buffer.
    static std::wstring InterfacePath(HDEVINFO set, DWORD index)
    {
        GUID guid;
        HidD_GetHidGuid(&guid);
        SP_DEVICE_INTERFACE_DATA data = {};
        data.cbSize = sizeof(data);
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &guid, index, &data))
            return L"<none>";
        DWORD required = 0;
        // This call is meant to fail: with no buffer it only reports the size needed, so its
        // result is not looked at.
        SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
        std::vector<uint8_t> buffer(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // cbSize is the size of the structure's fixed part, whatever the length of the buffer. The
        // path runs on past the declared array into the rest of the buffer.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        EXPECT_EQ(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr), TRUE);
        return std::wstring(detail->DevicePath);
    }
};

TEST_F(KXSimSetupApiTest, HidGuidIsTheStandardOne)
{
    GUID guid = {};
    HidD_GetHidGuid(&guid);
    EXPECT_EQ(guid.Data1, 0x4D1E55B2u);
    EXPECT_EQ(guid.Data2, 0xF16F);
    EXPECT_EQ(guid.Data3, 0x11CF);
    // Data4 is a byte array and is compared in the order written, while the three fields before it
    // are integers. The whole is the GUID that closes the HID paths in these tests.
    const uint8_t tail[8] = {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30};
    EXPECT_EQ(std::memcmp(guid.Data4, tail, 8), 0);
}

TEST_F(KXSimSetupApiTest, MembersShareTheirPositionUntilTheEndOfTheList)
{
    // The order of adding decides the positions: the pedals take 0 and the wheel's three
    // collections take 1 to 3. The device list and the interface list must agree on them, since a
    // caller pairs the two by index.
    const std::wstring pedals = KXTest::AddAddOn(0x1839);
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006);
    HDEVINFO set = OpenSet();
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    KXSim::DeviceAdd(L"HID\\VID_3E9A&PID_1A92\\7&0&0000", L"\\\\?\\later"); // not in the snapshot

    const std::wstring expectedIds[] = {
        L"HID\\VID_3E9A&PID_1839\\7&1F2E3D4C&0&0000", L"HID\\VID_3E9A&PID_0006&COL01\\7&2A1B3C4D&0&0000",
        L"HID\\VID_3E9A&PID_0006&COL02\\7&2A1B3C4D&0&0001", L"HID\\VID_3E9A&PID_0006&COL03\\7&2A1B3C4D&0&0002"};
    for (DWORD i = 0; i < 4; ++i)
        EXPECT_EQ(InstanceId(set, i), expectedIds[i]) << i;
    EXPECT_EQ(InterfacePath(set, 0), pedals);
    EXPECT_EQ(InterfacePath(set, 1), wheel.primaryPath);
    EXPECT_EQ(InterfacePath(set, 3), wheel.extendedPath);

    SP_DEVINFO_DATA info = {};
    info.cbSize = sizeof(info);
    // Index 4 is one past the four members. The device added after the set was opened would appear
    // here if the list followed the machine instead of keeping its state at the time of opening.
    EXPECT_EQ(SetupDiEnumDeviceInfo(set, 4, &info), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    GUID guid;
    HidD_GetHidGuid(&guid);
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof(data);
    EXPECT_EQ(SetupDiEnumDeviceInterfaces(set, nullptr, &guid, 4, &data), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);

    EXPECT_EQ(SetupDiDestroyDeviceInfoList(set), TRUE);
    // The first call ended the list, so its handle is no longer known and a second destroy is
    // refused.
    EXPECT_EQ(SetupDiDestroyDeviceInfoList(set), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(KXSimSetupApiTest, RecordSizesAndBuffersAreChecked)
{
    const std::wstring path = KXTest::AddAddOn(0x1839);
    HDEVINFO set = OpenSet();

    SP_DEVINFO_DATA info = {};
    // A record size that differs from the structure's is refused before anything is filled in;
    // callers therefore have to set cbSize before each first use.
    info.cbSize = sizeof(info) + 4;
    EXPECT_EQ(SetupDiEnumDeviceInfo(set, 0, &info), FALSE);
    EXPECT_EQ(GetLastError(), 1784u) << "ERROR_INVALID_USER_BUFFER";
    info.cbSize = sizeof(info);
    ASSERT_EQ(SetupDiEnumDeviceInfo(set, 0, &info), TRUE);

    ULONG length = 0;
    ASSERT_EQ(CM_Get_Device_ID_Size(&length, info.DevInst, 0), CR_SUCCESS);
    const std::wstring id = L"HID\\VID_3E9A&PID_1839\\7&1F2E3D4C&0&0000";
    EXPECT_EQ(length, id.size()) << "without the terminator";
    std::vector<wchar_t> buffer(length + 1, L'#');
    // length counts only the characters of the id. A buffer of just that many has no room for the
    // terminator, so the call must refuse it; one more character is enough.
    EXPECT_EQ(CM_Get_Device_IDW(info.DevInst, buffer.data(), length, 0), CR_BUFFER_SMALL);
    EXPECT_EQ(CM_Get_Device_IDW(info.DevInst, buffer.data(), length + 1, 0), CR_SUCCESS);
    EXPECT_EQ(std::wstring(buffer.data()), id);
    // A device number that belongs to no member must give an error and not some other device's id.
    EXPECT_NE(CM_Get_Device_ID_Size(&length, info.DevInst + 1000, 0), CR_SUCCESS);

    GUID guid;
    HidD_GetHidGuid(&guid);
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof(data);
    ASSERT_EQ(SetupDiEnumDeviceInterfaces(set, nullptr, &guid, 0, &data), TRUE);
    // The size needed is the offset of the path plus its characters and terminator. With an offset
    // of 4, two-byte characters and a path of 10, that is 4 + 11 * 2 = 26. Using sizeof(wchar_t)
    // keeps the sum right where characters are wider.
    const DWORD expected =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * sizeof(wchar_t));
    DWORD required = 0;
    EXPECT_EQ(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(required, expected);

    // Sixteen bytes more than needed, filled with 0xAB, so that a write past the stated size would
    // show.
    std::vector<uint8_t> detailBuffer(required + 16, 0xAB);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detailBuffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    // One byte short is already too little; the path is not cut to fit.
    EXPECT_EQ(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required - 1, &required, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // A common mistake on the caller's side: the length of the whole buffer in cbSize. It is
    // refused although the buffer itself is large enough.
    detail->cbSize = required;
    EXPECT_EQ(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), 1784u) << "cbSize is the fixed part's size";
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    ASSERT_EQ(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr), TRUE);
    EXPECT_EQ(std::wstring(detail->DevicePath), path);
    EXPECT_EQ(detailBuffer[required], 0xAB) << "nothing written past the required size";
    EXPECT_EQ(SetupDiDestroyDeviceInfoList(set), TRUE);
}

TEST_F(KXSimSetupApiTest, OtherClassesAreEmptyAndFailureCanBeInjected)
{
    KXTest::AddAddOn(0x1839);
    GUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    HDEVINFO set = SetupDiGetClassDevsW(&other, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    // A class without devices gives a valid, empty list, which must still be destroyed. Only a
    // failed call gives INVALID_HANDLE_VALUE, as the injected failure below does.
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA info = {};
    info.cbSize = sizeof(info);
    EXPECT_EQ(SetupDiEnumDeviceInfo(set, 0, &info), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(SetupDiDestroyDeviceInfoList(set), TRUE);

    KXSim::SetupApiFail(true);
    EXPECT_EQ(OpenSet(), INVALID_HANDLE_VALUE);
    // The failure lasts until it is switched off, and the devices are untouched by it: the same
    // pedals are listed again.
    KXSim::SetupApiFail(false);
    set = OpenSet();
    EXPECT_EQ(InstanceId(set, 0), L"HID\\VID_3E9A&PID_1839\\7&1F2E3D4C&0&0000");
    EXPECT_EQ(SetupDiDestroyDeviceInfoList(set), TRUE);
}

// --- filter driver ------------------------------------------------------------

class KXSimFilterDriverTest : public KXTest::KXSimPlatformTest {
protected:
    // Opens the driver by its device name and not by a HID path. It succeeds only while the test
    // has a driver set with FilterDriverSet().
    static HANDLE OpenDriver()
    {
        return CreateFileW(L"\\\\.\\ZEVodiveVad", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // The one control code the driver answers in these tests; a neighbouring code is refused with
    // ERROR_INVALID_FUNCTION.
    static constexpr DWORD kIoctl = 0x226028;
};

TEST_F(KXSimFilterDriverTest, AbsentDriverDoesNotOpen)
{
    EXPECT_EQ(OpenDriver(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Setting and then removing the driver must leave the machine as if there had never been one.
    KXSim::FilterDriverSet(L"\\REGISTRY\\MACHINE\\X");
    KXSim::FilterDriverRemove();
    EXPECT_EQ(OpenDriver(), INVALID_HANDLE_VALUE);
}

TEST_F(KXSimFilterDriverTest, ReplyCarriesTheKeyPathAfterFourUnusedBytes)
{
    const std::wstring path = L"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\HID\\VID_3E9A&PID_0006\\7&1\\Device Parameters";
    KXSim::FilterDriverSet(path);
    // Spelled in lower case, unlike OpenDriver(), because device names ignore case just as HID
    // paths do.
    HANDLE driver = CreateFileW(L"\\\\.\\zevodivevad", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(driver, INVALID_HANDLE_VALUE);
    // Filled with 0xCC so that bytes the driver sets to zero can be told from bytes it left alone.
    // Of the 1028 bytes, four come before the path and 1024 remain for it.
    std::vector<uint8_t> reply(1028, 0xCC);
    DWORD returned = 0;
    ASSERT_EQ(DeviceIoControl(driver, kIoctl, nullptr, 0, reply.data(), 1028, &returned, nullptr), TRUE);
    EXPECT_EQ(returned, 1028u);
    EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + 4), KXTest::Bytes({0, 0, 0, 0}));
    std::wstring text(reinterpret_cast<const wchar_t*>(reply.data() + 4));
    EXPECT_EQ(text, path);
    // This is the first byte after the path's terminator. For a path of 10 two-byte characters it
    // would be at 4 + 11 * 2 = 26.
    EXPECT_EQ(reply[4 + (path.size() + 1) * sizeof(wchar_t)], 0) << "the rest is zero";

    struct Case {
        const char* name;
        DWORD code;
        DWORD size;
        DWORD error;
    };
    // 1027 is one byte less than the full reply. The driver refuses it although the path itself
    // would fit, so a caller has to offer all 1028 bytes.
    for (const Case& c : {Case{"wrong control code", 0x226024, 1028, ERROR_INVALID_FUNCTION},
                          Case{"buffer too small", kIoctl, 1027, ERROR_INSUFFICIENT_BUFFER}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceIoControl(driver, c.code, nullptr, 0, reply.data(), c.size, &returned, nullptr), FALSE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Acts on a handle that is already open: the open succeeded earlier, and only the request
    // fails.
    KXSim::FilterDriverFailRequest(true);
    EXPECT_EQ(DeviceIoControl(driver, kIoctl, nullptr, 0, reply.data(), 1028, &returned, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(CloseHandle(driver), TRUE);
}

TEST_F(KXSimFilterDriverTest, RawReplyIsPassedExactly)
{
    KXSim::FilterDriverSet(L"\\REGISTRY\\MACHINE\\X");
    // Replaces the whole reply, including the four leading bytes and the filling up to 1028, so a
    // test can hand the caller a short or malformed answer.
    KXSim::FilterDriverSetRawReply(KXTest::Bytes({1, 2, 3}));
    HANDLE driver = OpenDriver();
    std::vector<uint8_t> reply(1028, 0xCC);
    DWORD returned = 0;
    ASSERT_EQ(DeviceIoControl(driver, kIoctl, nullptr, 0, reply.data(), 1028, &returned, nullptr), TRUE);
    EXPECT_EQ(returned, 3u);
    // Three bytes were returned and the fourth is still 0xCC: a raw reply is not padded, and the
    // rest of the caller's buffer is left alone.
    EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + 4), KXTest::Bytes({1, 2, 3, 0xCC}));
    EXPECT_EQ(CloseHandle(driver), TRUE);
}

TEST_F(KXSimFilterDriverTest, HidCollectionsHaveNoControlRequest)
{
    const std::wstring path = KXTest::AddAddOn(0x1839);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    uint8_t reply[1028];
    DWORD returned = 0;
    // The same code that the filter driver answers is refused here, since what a request does
    // depends on the kind of object behind the handle.
    EXPECT_EQ(DeviceIoControl(file, kIoctl, nullptr, 0, reply, sizeof(reply), &returned, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(CloseHandle(file), TRUE);
}

} // namespace

namespace {

// A thread blocked on one object sleeps through everything that happens to
// the others: events set, reports written, a report pushed to another
// collection, a write to a wedged collection. Each wake-up that finds its
// wait unsatisfied is counted, and none may happen here.
TEST_F(KXSimFileTest, ABlockedThreadIsWokenOnlyByWhatItWaitsFor)
{
    // Both events reset themselves when a wait succeeds and start unsignalled, so the waiter
    // blocks at once and stays blocked until the SetEvent near the end.
    HANDLE awaited = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE other = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE primary = Open(m_wheel.primaryPath);
    HANDLE extended = Open(m_wheel.extendedPath);
    ASSERT_NE(primary, INVALID_HANDLE_VALUE);
    ASSERT_NE(extended, INVALID_HANDLE_VALUE);

    // Starts as a failure, as readOk does, so a thread that did not get through its call cannot
    // look like a success.
    DWORD waitResult = WAIT_FAILED;
    std::thread waiter([&] { waitResult = WaitForSingleObject(awaited, INFINITE); });
    BOOL readOk = FALSE;
    std::vector<uint8_t> read(64);
    std::thread reader([&] {
        DWORD count = 0;
        readOk = ReadFile(extended, read.data(), 64, &count, nullptr);
    });
    // Both threads must be asleep before the noise begins, or the loop would run past them and
    // prove nothing.
    ASSERT_TRUE(KXTest::WaitUntil([&] { return KXSim::WaitingThreads(awaited) == 1; }));
    ASSERT_TRUE(KXTest::WaitUntil([&] { return KXSim::PendingReads(m_wheel.extendedPath) == 1; }));

    const std::wstring pedals = KXTest::AddAddOn(0x1839);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(SetEvent(other), TRUE);
        // Takes the signal back with a zero timeout, so each of the 200 rounds sets the event anew
        // instead of finding it already set.
        EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_OBJECT_0);
        EXPECT_EQ(Write(primary, KXTest::Bytes({1, 0xF8, 0x81, i, 3, 0, 0, 0})), TRUE);
        KXSim::InputPush(pedals, KXTest::Bytes({0, 1, 2}));
    }
    // Read while both threads are still blocked. Anything above 0 means that one of them was woken
    // by an event, write or report that was not its own.
    EXPECT_EQ(KXSim::WaitWakeups(), 0u);

    KXSim::InputPush(m_wheel.extendedPath, Report64({0xFF, 0x03}));
    EXPECT_EQ(SetEvent(awaited), TRUE);
    waiter.join();
    reader.join();
    EXPECT_EQ(waitResult, WAIT_OBJECT_0);
    EXPECT_EQ(readOk, TRUE);
    EXPECT_EQ(read[1], 0x03);
    // Still 0 after the two real wake-ups, because each of those found its wait satisfied and is
    // not counted.
    EXPECT_EQ(KXSim::WaitWakeups(), 0u);
    for (HANDLE handle : {awaited, other, primary, extended})
        EXPECT_EQ(CloseHandle(handle), TRUE);
}

// The write log keeps the newest 65536 reports of each collection and counts
// every one; a test that needs every write asks for them all.
TEST_F(KXSimFileTest, TheWriteLogKeepsTheNewestReportsAndCountsEvery)
{
    constexpr int kKept = 65536;
    constexpr int kMore = 5;
    HANDLE primary = Open(m_wheel.primaryPath);
    ASSERT_NE(primary, INVALID_HANDLE_VALUE);
    // Spreads the number over three bytes, lowest first, so each report in the run is distinct.
    // Number 65540 is 0x10004 and gives 0x04, 0x00, 0x01; two bytes would make it equal to number
    // 4.
    auto report = [](int i) { return KXTest::Bytes({1, 0xF8, i & 0xFF, (i >> 8) & 0xFF, (i >> 16) & 0xFF, 0, 0, 0}); };
    for (int i = 0; i < kKept + kMore; ++i)
        ASSERT_EQ(Write(primary, report(i)), TRUE);
    std::vector<std::vector<uint8_t>> writes = KXSim::Writes(m_wheel.primaryPath);
    ASSERT_EQ(writes.size(), static_cast<size_t>(kKept));
    // 65541 reports, numbered 0 to 65540, were written and 65536 kept. The five oldest, 0 to 4,
    // are gone, so the log now starts at number 5.
    EXPECT_EQ(writes.front(), report(kMore));
    EXPECT_EQ(writes.back(), report(kKept + kMore - 1));
    EXPECT_EQ(KXSim::WriteCount(m_wheel.primaryPath), static_cast<uint64_t>(kKept + kMore));
    EXPECT_TRUE(KXSim::WaitForWrites(m_wheel.primaryPath, kKept + kMore, 0)) << "the count, not the log, is waited for";
    EXPECT_EQ(KXSim::WriteCount(m_wheel.extendedPath), 0u);

    // Kept whole, the log grows past the limit in order; back to the limit,
    // it keeps the newest.
    KXSim::WritesKeepAll(true);
    // Adds numbers 65541 to 65545. Nothing is dropped now, so the log still starts at 5 and holds
    // 65541 reports; the five lost before do not come back.
    for (int i = 0; i < kMore; ++i)
        ASSERT_EQ(Write(primary, report(kKept + kMore + i)), TRUE);
    writes = KXSim::Writes(m_wheel.primaryPath);
    ASSERT_EQ(writes.size(), static_cast<size_t>(kKept + kMore));
    EXPECT_EQ(writes.front(), report(kMore));
    EXPECT_EQ(writes.back(), report(kKept + 2 * kMore - 1));
    // The log is cut back at once and not at the next write: five more of the oldest go, and it
    // now runs from number 10 to 65545.
    KXSim::WritesKeepAll(false);
    writes = KXSim::Writes(m_wheel.primaryPath);
    ASSERT_EQ(writes.size(), static_cast<size_t>(kKept));
    EXPECT_EQ(writes.front(), report(2 * kMore));
    ASSERT_EQ(Write(primary, report(0)), TRUE);
    EXPECT_EQ(KXSim::Writes(m_wheel.primaryPath).back(), report(0));

    // Clears the running count together with the log, so WaitForWrites() counts from zero again
    // afterwards.
    KXSim::WritesClear();
    EXPECT_TRUE(KXSim::Writes(m_wheel.primaryPath).empty());
    EXPECT_EQ(KXSim::WriteCount(m_wheel.primaryPath), 0u);
    EXPECT_EQ(CloseHandle(primary), TRUE);
}

} // namespace
