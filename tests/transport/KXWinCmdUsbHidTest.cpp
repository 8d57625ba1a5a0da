/*
 * Checks how a channel routes, shapes and queues reports, using simulated devices that record what
 * is written. A first byte of FF sends a report whole to the extended collection; the others
 * tested go to the primary collection as 8 bytes starting with the channel's report id.
 * HidSendCommand queues a record for the output thread, so tests wait for the write or let Destroy
 * drain the queue, while Write sends directly and reports its result at once. Channels are made
 * with new and ended with Destroy, which has to come before a test compares the final writes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cwctype>
#include <string>

#include "support/KXTestRig.h"
#include "transport/KXWinCmdUsbHid.h"

namespace {

// Adds no device of its own, so a test can pick the product, or leave the device out to see the
// opens fail.
class UsbHidTest : public KXTest::KXSimTest {};

// Raw[i] travels as byte i + 1 of the report, because the report id takes byte 0. The four payload
// bytes thus arrive at positions 1 to 4, with zeros after them.
_KX_HID_COMMAND AngleRecord()
{
    _KX_HID_COMMAND record{};
    const uint8_t payload[] = {0xF8, 0x81, 0x84, 0x03};
    for (size_t i = 0; i < sizeof(payload); ++i)
        record.u.Raw[i] = payload[i];
    return record;
}

TEST_F(UsbHidTest, PrimaryReportsCarryTheChannelsReportId)
{
    struct Case {
        uint16_t productId;
        uint8_t multiTopLevel;
        uint8_t reportId;
    };
    for (const Case& c : {Case{0x0006, 1, 1}, Case{0x0001, 0, 0}}) {
        // Removes the previous case's device and writes, so the comparison below sees one report.
        KXSim::Reset();
        const KXTest::SimWheel wheel = KXTest::AddWheel(c.productId, false);
        KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, wheel.primaryPath.c_str(), c.multiTopLevel);
        _KX_HID_COMMAND record = AngleRecord();
        record.ReportId = 0x33; // overwritten by the channel
        record.u.Raw[20] = 0x77; // beyond byte 7: never sent
        EXPECT_TRUE(channel->HidSendCommand(&record));
        ASSERT_TRUE(KXSim::WaitForWrites(wheel.primaryPath, 1, 2000));
        channel->Destroy();
        // Eight bytes are the id and Raw[0] to Raw[6]: for the first case 01 F8 81 84 03 00 00 00.
        // Raw[20] would be byte 21 and is cut off.
        EXPECT_EQ(KXSim::Writes(wheel.primaryPath),
                  std::vector<std::vector<uint8_t>>{KXTest::Bytes({c.reportId, 0xF8, 0x81, 0x84, 0x03, 0, 0, 0})});
    }
}

TEST_F(UsbHidTest, ExtendedReportsGoUnchangedToTheThirdCollection)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006, false);
    KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, wheel.primaryPath.c_str(), 1);
    _KX_HID_COMMAND record{};
    record.ReportId = 0xFF;
    // Gives each byte after the first its own position as value: Raw[62] is 63 and must arrive as
    // byte 63, which shows that the last byte is sent too.
    for (int i = 0; i < 63; ++i)
        record.u.Raw[i] = static_cast<uint8_t>(i + 1);
    channel->HidSendCommand(&record);
    ASSERT_TRUE(KXSim::WaitForWrites(wheel.extendedPath, 1, 2000));
    channel->Destroy();
    const auto writes = KXSim::Writes(wheel.extendedPath);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(writes[0].size(), 64u);
    EXPECT_EQ(writes[0][0], 0xFF);
    EXPECT_EQ(writes[0][63], 63);
    EXPECT_TRUE(KXSim::Writes(wheel.primaryPath).empty());
}

TEST_F(UsbHidTest, DirectWriteSendsEightBytesAndStampsTheCallersBuffer)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006, false);
    KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, wheel.primaryPath.c_str(), 1);
    uint8_t buffer[64] = {5, 0xF8, 0x09, 0x01, 0xFE, 0x03};
    uint32_t written = 0;
    // The count returned is the 8 bytes sent, not the 64 offered. The report id is written into
    // the caller's buffer, 5 becoming 1, so the buffer must be writable.
    EXPECT_TRUE(channel->Write(buffer, 64, &written, nullptr));
    EXPECT_EQ(written, 8u);
    EXPECT_EQ(buffer[0], 1);
    channel->Destroy();
    EXPECT_EQ(KXSim::Writes(wheel.primaryPath),
              std::vector<std::vector<uint8_t>>{KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0xFE, 0x03, 0, 0})});
}

// A primary report is 8 bytes whatever the caller gives; a shorter buffer is
// padded with zeros (under ASan a read past it would be reported), and an
// empty one is refused.
TEST_F(UsbHidTest, ShortDirectWritesArePaddedAndEmptyOnesRefused)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006, false);
    KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, wheel.primaryPath.c_str(), 1);
    // Exactly three bytes on the heap, so that a read of the full 8 would leave the allocation.
    std::vector<uint8_t> shortBuffer = {5, 0xF8, 0x09};
    uint32_t written = 0;
    EXPECT_TRUE(channel->Write(shortBuffer.data(), 3, &written, nullptr));
    // The count includes the padding, so it can exceed the length passed in and must not be
    // compared with it for equality.
    EXPECT_EQ(written, 8u);
    EXPECT_EQ(shortBuffer[0], 1);
    uint8_t one = 0;
    KXSim::DebugOutputClear();
    EXPECT_FALSE(channel->Write(&one, 0, &written, nullptr));
    EXPECT_EQ(KXTest::DebugCount("KXWinCmdUsbHid::Write failed! 0 == cbLength\n"), 1u);
    channel->Destroy();
    EXPECT_EQ(KXSim::Writes(wheel.primaryPath),
              std::vector<std::vector<uint8_t>>{KXTest::Bytes({1, 0xF8, 0x09, 0, 0, 0, 0, 0})});
}

// The path of the extended collection is derived from the primary link, and the search for its
// collection part must ignore case. Were the part not found, the FF report below would have no
// open collection to go to.
TEST_F(UsbHidTest, UpperCaseLinkOpensTheExtendedCollection)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006, false);
    std::wstring upper = wheel.primaryPath;
    for (auto& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, upper.c_str(), 1);
    uint8_t buffer[64] = {0xFF, 0x03, 0x02};
    uint32_t written = 0;
    EXPECT_TRUE(channel->Write(buffer, 64, &written, nullptr));
    channel->Destroy();
    EXPECT_EQ(KXSim::Writes(wheel.extendedPath).size(), 1u);
    // This prefix matches the failure messages of both derived opens, Open 1 and Open 2.
    EXPECT_EQ(KXTest::DebugCount("DeviceExtOpen Open"), 0u);
}

// With 0 as the last constructor argument there is no extended collection to use. An FF report
// must then fail rather than fall back to the primary one, and Read fails as well because it takes
// its input from the extended collection.
TEST_F(UsbHidTest, SingleCollectionDeviceRefusesExtendedReports)
{
    const std::wstring pedals = KXTest::AddAddOn(0x1839);
    KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, pedals.c_str(), 0);
    uint8_t buffer[64] = {0xFF, 0x03};
    uint32_t written = 0;
    EXPECT_FALSE(channel->Write(buffer, 64, &written, nullptr));
    // The message is matched without the error number that follows it.
    EXPECT_EQ(KXTest::DebugCount("KXWinCmdUsbHid::Write WriteFile failed! "), 1u);
    uint32_t read = 0;
    EXPECT_FALSE(channel->Read(buffer, 64, &read, nullptr));
    channel->Destroy();
    EXPECT_TRUE(KXSim::Writes(pedals).empty());
}

TEST_F(UsbHidTest, MissingCollectionsAndClosedHandlesAreReported)
{
    // No device was added, so the primary open and the two derived ones all fail, giving three
    // CreateFileW messages. The constructor still yields an object: its Write returns false and
    // Destroy must work on it.
    KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, L"\\\\?\\hid#vid_3e9a&pid_0006&col01#7&1&0&0000#{x}", 1);
    EXPECT_EQ(KXTest::DebugCount("KVDeviceBaseWin::Open CreateFileW failed! 2\n"), 3u);
    EXPECT_EQ(KXTest::DebugCount("KVDeviceBaseWin::KVDeviceBaseWin KVDeviceBaseWin::Open failed!\n"), 1u);
    EXPECT_EQ(KXTest::DebugCount("KXWinCmdUsbHid::DeviceExtOpen Open 1 failed!\n"), 1u);
    EXPECT_EQ(KXTest::DebugCount("KXWinCmdUsbHid::DeviceExtOpen Open 2 failed!\n"), 1u);
    uint8_t buffer[64] = {0};
    uint32_t count = 0;
    EXPECT_FALSE(channel->Write(buffer, 64, &count, nullptr));
    channel->Destroy();
}

TEST_F(UsbHidTest, OpenIntoAnOccupiedSlotClosesTheNewHandle)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0001, false);
    KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, wheel.primaryPath.c_str(), 0);
    // Taken after construction, so the differences below count just the handles opened through the
    // local slot.
    const size_t handles = KXSim::OpenHandleCount();
    KXOs::HANDLE slot = nullptr;
    EXPECT_TRUE(channel->Open(wheel.primaryPath.c_str(), &slot));
    EXPECT_FALSE(channel->Open(wheel.primaryPath.c_str(), &slot));
    // The second Open did get a handle but had no free slot for it. One extra handle, not two,
    // shows that it was closed again and the first one kept.
    EXPECT_EQ(KXSim::OpenHandleCount(), handles + 1);
    channel->Close(&slot);
    EXPECT_EQ(slot, KXOs::INVALID_HANDLE_VALUE);
    EXPECT_EQ(KXSim::OpenHandleCount(), handles);

    // Drops the message of the Close above, which would otherwise be counted with those of
    // Destroy.
    KXSim::DebugOutputClear();
    channel->Destroy();
    EXPECT_EQ(KXTest::DebugCount("KVDeviceBaseWin::Close"), 3u);
}

// The last argument asks for the extended collections, but the link has no collection part to
// derive their paths from. The channel logs this once and opens none, so an FF report is refused.
TEST_F(UsbHidTest, LinkWithoutCollectionPartLeavesTheExtendedSlotsEmpty)
{
    const std::wstring pedals = KXTest::AddAddOn(0x1839);
    KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, pedals.c_str(), 1);
    EXPECT_EQ(KXTest::DebugCount("KXWinCmdUsbHid::DeviceExtOpen failed! npos == col01Name || npos == col01Port\n"), 1u);
    uint8_t buffer[64] = {0xFF};
    uint32_t count = 0;
    EXPECT_FALSE(channel->Write(buffer, 64, &count, nullptr));
    channel->Destroy();
}

TEST_F(UsbHidTest, NullArgumentsAreRefusedWithTheirMessage)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006, false);
    KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, wheel.primaryPath.c_str(), 1);
    uint8_t buffer[64] = {0xFF, 0x03, 0x02};
    uint32_t count = 0;
    // The lambdas capture nothing, which lets them convert to plain function pointers; the
    // channel, buffer and count are therefore passed in.
    struct Case {
        const char* message;
        bool (*call)(KXWinCmdUsbHid* channel, uint8_t* buffer, uint32_t* count);
    };
    const Case cases[] = {
        {"KXWinCmdUsbHid::HidSendCommand failed! NULL == pCommand\n",
         [](KXWinCmdUsbHid* c, uint8_t*, uint32_t*) { return c->HidSendCommand(nullptr); }},
        {"KXWinCmdUsbHid::Write failed! NULL == pBuffer\n",
         [](KXWinCmdUsbHid* c, uint8_t*, uint32_t* n) { return c->Write(nullptr, 64, n, nullptr); }},
        {"KXWinCmdUsbHid::Write failed! NULL == pcbWritten\n",
         [](KXWinCmdUsbHid* c, uint8_t* b, uint32_t*) { return c->Write(b, 64, nullptr, nullptr); }},
        {"KVDeviceBaseWin::PrivateRead failed! NULL == pBuffer\n",
         [](KXWinCmdUsbHid* c, uint8_t*, uint32_t* n) { return c->Read(nullptr, 64, n, nullptr); }},
        {"KVDeviceBaseWin::PrivateRead failed! NULL == pcbRead\n",
         [](KXWinCmdUsbHid* c, uint8_t* b, uint32_t*) { return c->Read(b, 64, nullptr, nullptr); }},
    };
    KXSim::InputPush(wheel.extendedPath, std::vector<uint8_t>(64, 0x5A)); // a refused read must not take it
    for (const Case& c : cases) {
        KXSim::DebugOutputClear();
        EXPECT_FALSE(c.call(channel, buffer, &count)) << c.message;
        EXPECT_EQ(KXTest::DebugCount(c.message), 1u) << c.message;
    }
    EXPECT_EQ(buffer[0], 0xFF) << "the caller's buffer is left alone";
    // The report pushed before the loop is still there, so neither refused Read consumed it.
    EXPECT_TRUE(channel->Read(buffer, 64, &count, nullptr));
    EXPECT_EQ(buffer[1], 0x5A);
    channel->Destroy();
    EXPECT_TRUE(KXSim::Writes(wheel.primaryPath).empty());
    // The buffer starts with FF, so a Write that checked for the null count too late would show up
    // here.
    EXPECT_TRUE(KXSim::Writes(wheel.extendedPath).empty());
}

TEST_F(UsbHidTest, WithoutAnOutputThreadNothingIsQueued)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006, false);
    // The output thread is started in the constructor, so the failure needs to cover just that
    // call.
    KXSim::ThreadCreateFail(true);
    KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, wheel.primaryPath.c_str(), 1);
    KXSim::ThreadCreateFail(false);
    EXPECT_EQ(KXTest::DebugCount("KXWinCmdUsbHid::KXWinCmdUsbHid m_ThreadOutputHandler Start failed!\n"), 1u);
    _KX_HID_COMMAND record = AngleRecord();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(channel->HidSendCommand(&record));
    EXPECT_EQ(KXTest::DebugCount("KXWinCmdUsbHid::HidSendCommand failed! false == m_bOutputThreadStarted\n"), 1u)
        << "logged once per channel";
    // Direct writes do not need the thread.
    uint8_t buffer[64] = {0, 0xF8, 0x81, 0x84, 0x03};
    uint32_t written = 0;
    EXPECT_TRUE(channel->Write(buffer, 64, &written, nullptr));
    channel->Destroy();
    // One write, the direct one: the three refused records were not kept for Destroy to send.
    EXPECT_EQ(KXSim::Writes(wheel.primaryPath).size(), 1u);
}

// The channel's end writes everything queued before it closes the collections.
TEST_F(UsbHidTest, DestroyWritesEveryQueuedRecordInOrderFirst)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006, false);
    constexpr int kRecords = 100;
    for (int round = 0; round < 20; ++round) {
        KXSim::WritesClear();
        KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, wheel.primaryPath.c_str(), 1);
        // Destroy follows the last record with no wait in between, so it usually meets a queue
        // that is still filled. Repeating the round varies how far the output thread has got by
        // then.
        for (int i = 0; i < kRecords; ++i) {
            _KX_HID_COMMAND record = AngleRecord();
            record.u.Raw[4] = static_cast<uint8_t>(i);
            ASSERT_TRUE(channel->HidSendCommand(&record));
        }
        channel->Destroy();
        const auto writes = KXSim::Writes(wheel.primaryPath);
        // An assertion, because the loop below indexes the list up to kRecords - 1. Raw[4] is byte
        // 5 of the report, so that byte must count from 0 to 99.
        ASSERT_EQ(writes.size(), static_cast<size_t>(kRecords)) << "round " << round;
        for (int i = 0; i < kRecords; ++i)
            EXPECT_EQ(writes[i][5], i) << "round " << round;
    }
}

// A wedged device: the drain stops at its limit, the write it is blocked in
// is cancelled, and the rest of the queue is dropped.
TEST_F(UsbHidTest, AWedgedDeviceHoldsTheDestroyNoLongerThanTheDrainLimit)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006, false);
    const size_t handles = KXSim::OpenHandleCount();
    KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, wheel.primaryPath.c_str(), 1);
    // Blocked after construction and before the first record: one write hangs in the device and
    // the other two records stay queued behind it.
    KXSim::WriteBlock(wheel.primaryPath, true);
    _KX_HID_COMMAND record = AngleRecord();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(channel->HidSendCommand(&record));
    // Makes sure the output thread is inside the blocked write, so that Destroy has a write to
    // cancel.
    ASSERT_TRUE(KXTest::WaitUntil([&] { return KXSim::PendingWrites(wheel.primaryPath) == 1; }));
    const auto start = std::chrono::steady_clock::now();
    channel->Destroy();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(KXThreadOutputHandler::kDrainLimitMs));
    // A loose bound that catches a hang without failing on a slow machine; the lower bound shows
    // that the drain was given its full limit.
    EXPECT_LT(elapsed, std::chrono::seconds(30));
    EXPECT_EQ(KXTest::DebugCount("KXThreadOutputHandler::WaitStop failed! queue not drained within 1000 ms\n"), 1u);
    // A single failed write means the two queued records were dropped without being tried.
    EXPECT_EQ(KXTest::DebugCount("KXWinCmdUsbHid::Write WriteFile failed! 995\n"), 1u) << "the blocked write";
    EXPECT_EQ(KXSim::PendingWrites(wheel.primaryPath), 0u);
    EXPECT_TRUE(KXSim::Writes(wheel.primaryPath).empty());
    // Back to the count from before the channel was made, so the collections are closed even after
    // a failed drain.
    EXPECT_EQ(KXSim::OpenHandleCount(), handles);
}

} // namespace
