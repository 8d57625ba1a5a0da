// Files through the platform layer and the kit's HID channel, on real file
// handles: a named pipe in message mode stands in for a HID collection,
// which also moves whole reports and blocks a read until one arrives.
#include <atomic>
#include <cwctype>
#include <sstream>
#include <string>
#include <vector>

#include "KXHidCommand.h"
#include "KXSdkVersion.h"
#include "core/KXDebugTrace.h"
#include "platform/KXPlatform.h"
#include "transport/KXThreadInputHandler.h"
#include "transport/KXThreadOutputHandler.h"
#include "transport/KXWinCmdUsbHid.h"

#include "KXWin32EnvironmentVariable.h"
#include "KXWin32TestSupport.h"

namespace {

using KXWin32Test::Bytes;
using KXWin32Test::PipeServer;

constexpr DWORD kWaitMs = 5000;

KXOs::HANDLE OpenAsTheChannelDoes(const std::wstring& path)
{
    return KXOs::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

Bytes Report(size_t size, uint8_t first, uint8_t kind)
{
    Bytes report(size, 0);
    report[0] = first;
    if (size > 1)
        report[1] = kind;
    for (size_t i = 2; i < size; ++i)
        report[i] = static_cast<uint8_t>(i);
    return report;
}

// A synchronous read on its own thread, to see whether it blocks.
struct PendingRead {
    KXOs::HANDLE hFile = nullptr;
    uint8_t buffer[64] = {};
    KXOs::DWORD cbRead = 0;
    KXOs::BOOL bResult = FALSE;
    KXOs::DWORD dwError = 0;
    std::atomic<bool> done{false};
};

KXOs::DWORD PendingReadRoutine(void* parameter)
{
    auto* read = static_cast<PendingRead*>(parameter);
    read->bResult = KXOs::ReadFile(read->hFile, read->buffer, sizeof(read->buffer), &read->cbRead, nullptr);
    read->dwError = KXOs::GetLastError();
    read->done = true;
    return 0;
}

std::wstring PipeName(const std::wstring& suffix)
{
    return L"kxsdk-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + suffix;
}

// The collections of a multi-collection product (0006) with the instance as
// written, upper case allowed: the primary one, and the extended one under
// the path the channel derives (lower case, col03 and 0002#), with an
// instance for each of the channel's two handles on it.
struct ProductPipes {
    explicit ProductPipes(const std::wstring& instance)
        : primary(PipeName(L"hid#vid_3e9a&pid_0006&COL01#" + instance + L"&0000#{hid}"), 1),
          extended(PipeName(L"hid#vid_3e9a&pid_0006&col03#" + Lower(instance) + L"&0002#{hid}"), 2)
    {
    }
    static std::wstring Lower(std::wstring text)
    {
        for (auto& c : text)
            c = static_cast<wchar_t>(::towlower(c));
        return text;
    }
    bool Created() const { return primary.Created() && extended.Created(); }
    bool Connected()
    {
        return primary.Connected(0, kWaitMs) && extended.Connected(0, kWaitMs) && extended.Connected(1, kWaitMs);
    }

    PipeServer primary;
    PipeServer extended;
};

using KXWin32FileTest = KXWin32Test::LoggedTest;

TEST_F(KXWin32FileTest, WriteArrivesWholeAndReadBlocksUntilAReportComes)
{
    PipeServer server(PipeName(L"collection"), 1);
    ASSERT_TRUE(server.Created());
    KXOs::HANDLE hFile = OpenAsTheChannelDoes(server.Path());
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(server.Connected(0, kWaitMs));

    const Bytes output = Report(8, 0x01, 0xF8);
    KXOs::DWORD cbWritten = 0;
    ASSERT_NE(KXOs::WriteFile(hFile, output.data(), 8, &cbWritten, nullptr), 0);
    EXPECT_EQ(cbWritten, 8u);
    EXPECT_EQ(server.Read(0, kWaitMs), output);

    PendingRead read;
    read.hFile = hFile;
    KXOs::HANDLE hThread = KXOs::CreateThread(nullptr, 0, &PendingReadRoutine, &read, 0, nullptr);
    ASSERT_NE(hThread, nullptr);
    KXOs::Sleep(100);
    EXPECT_FALSE(read.done.load()) << "the read must wait for the device's report";
    const Bytes input = Report(64, 0xFF, 0x03);
    ASSERT_TRUE(server.Write(0, input));
    ASSERT_EQ(KXOs::WaitForSingleObject(hThread, kWaitMs), static_cast<KXOs::DWORD>(WAIT_OBJECT_0));
    KXOs::CloseHandle(hThread);
    EXPECT_NE(read.bResult, 0);
    EXPECT_EQ(read.cbRead, 64u);
    EXPECT_EQ(Bytes(read.buffer, read.buffer + 64), input);

    // The collection goes away under a pending read: the read fails with
    // the system's reason.
    PendingRead lost;
    lost.hFile = hFile;
    hThread = KXOs::CreateThread(nullptr, 0, &PendingReadRoutine, &lost, 0, nullptr);
    ASSERT_NE(hThread, nullptr);
    KXOs::Sleep(50);
    server.Close(0);
    ASSERT_EQ(KXOs::WaitForSingleObject(hThread, kWaitMs), static_cast<KXOs::DWORD>(WAIT_OBJECT_0));
    KXOs::CloseHandle(hThread);
    EXPECT_EQ(lost.bResult, 0);
    EXPECT_EQ(lost.dwError, static_cast<KXOs::DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_EQ(KXOs::WriteFile(hFile, output.data(), 8, &cbWritten, nullptr), 0);
    EXPECT_NE(KXOs::GetLastError(), static_cast<KXOs::DWORD>(ERROR_SUCCESS));
    EXPECT_NE(KXOs::CloseHandle(hFile), 0);
}

TEST_F(KXWin32FileTest, OpeningAMissingCollectionFailsWithTheSystemsReason)
{
    KXOs::SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(OpenAsTheChannelDoes(L"\\\\.\\pipe\\" + PipeName(L"absent")), INVALID_HANDLE_VALUE);
    EXPECT_EQ(KXOs::GetLastError(), static_cast<KXOs::DWORD>(ERROR_FILE_NOT_FOUND));

    uint8_t reply[16] = {};
    KXOs::DWORD cbReturned = 5;
    EXPECT_EQ(KXOs::DeviceIoControl(INVALID_HANDLE_VALUE, 0x226028, nullptr, 0, reply, sizeof(reply), &cbReturned,
                                    nullptr),
              0);
    EXPECT_EQ(cbReturned, 0u);
    EXPECT_EQ(KXOs::GetLastError(), static_cast<KXOs::DWORD>(ERROR_INVALID_HANDLE));
}

// A product with one collection: queued records reach it in order as 8-byte
// reports with report id 0; a report for the extended collection, which
// such a product does not have, is refused by the system and logged.
TEST_F(KXWin32FileTest, ChannelOfASingleCollectionProductWritesEightByteReportsInOrder)
{
    PipeServer server(PipeName(L"single"), 1);
    ASSERT_TRUE(server.Created());
    auto* channel = new KXWinCmdUsbHid(nullptr, server.Path().c_str(), 0);
    ASSERT_TRUE(server.Connected(0, kWaitMs));

    for (uint8_t i = 1; i <= 3; ++i) {
        _KX_HID_COMMAND command = {};
        command.ReportId = 0x05;
        for (uint8_t b = 0; b < 63; ++b)
            command.u.Raw[b] = static_cast<uint8_t>(i * 16 + b);
        EXPECT_TRUE(channel->HidSendCommand(&command));
    }
    for (uint8_t i = 1; i <= 3; ++i) {
        const Bytes expected = {0x00,
                                static_cast<uint8_t>(i * 16),
                                static_cast<uint8_t>(i * 16 + 1),
                                static_cast<uint8_t>(i * 16 + 2),
                                static_cast<uint8_t>(i * 16 + 3),
                                static_cast<uint8_t>(i * 16 + 4),
                                static_cast<uint8_t>(i * 16 + 5),
                                static_cast<uint8_t>(i * 16 + 6)};
        EXPECT_EQ(server.Read(0, kWaitMs), expected) << "record " << int(i);
    }

    uint8_t extended[64] = {0xFF, 0x03, 0x02};
    uint32_t cbWritten = 0;
    EXPECT_FALSE(channel->Write(extended, sizeof(extended), &cbWritten, nullptr));
    EXPECT_EQ(KXWin32Test::DebugCount("KXWinCmdUsbHid::Write WriteFile failed! 6\n"), 1u);
    EXPECT_FALSE(server.HasMessage(0));
    channel->Destroy();
}

// A report the input thread is handed; counts what arrived.
class ReportSink : public IKXTuningMenuReportTarget {
public:
    void DataReportArrived(const uint8_t* pReport) override
    {
        last.assign(pReport, pReport + 64);
        ++count;
    }
    Bytes last;
    std::atomic<int> count{0};
};

// A multi-collection product: the extended collection's path comes from the
// primary one (lower case, col03 and 0002#), is opened twice, takes 64-byte
// reports unchanged and feeds the input thread, which stops through its
// wake-up report and the device's answer.
TEST_F(KXWin32FileTest, ChannelOfAMultiCollectionProductUsesTheExtendedCollectionBothWays)
{
    ProductPipes pipes(L"7&2A1B3C4D&0");
    ASSERT_TRUE(pipes.Created());
    PipeServer& primary = pipes.primary;
    PipeServer& extended = pipes.extended;
    auto* channel = new KXWinCmdUsbHid(nullptr, primary.Path().c_str(), 1);
    ASSERT_TRUE(pipes.Connected());
    EXPECT_EQ(KXWin32Test::DebugCount("KVDeviceBaseWin::Open CreateFileW failed!"), 0u);

    _KX_HID_COMMAND primaryCommand = {};
    primaryCommand.u.Raw[0] = 0xF8;
    primaryCommand.u.Raw[1] = 0x81;
    EXPECT_TRUE(channel->HidSendCommand(&primaryCommand));
    EXPECT_EQ(primary.Read(0, kWaitMs), (Bytes{0x01, 0xF8, 0x81, 0, 0, 0, 0, 0}));

    // Which instance the write handle holds shows in where the report lands.
    Bytes report = Report(64, 0xFF, 0x07);
    uint32_t cbWritten = 0;
    ASSERT_TRUE(channel->Write(report.data(), 64, &cbWritten, nullptr));
    EXPECT_EQ(cbWritten, 64u);
    for (int i = 0; i < 100 && !extended.HasMessage(0) && !extended.HasMessage(1); ++i)
        KXOs::Sleep(5);
    const size_t writeSide = extended.HasMessage(0) ? 0 : 1;
    const size_t readSide = 1 - writeSide;
    EXPECT_EQ(extended.Read(writeSide, kWaitMs), report);

    ReportSink sink;
    KXThreadInputHandler input;
    ASSERT_TRUE(input.Start(channel));
    input.CmdTuningMenuSet(&sink);
    const Bytes tuningMenu = Report(64, 0x00, 0x03);
    ASSERT_TRUE(extended.Write(readSide, tuningMenu));
    for (int i = 0; i < 500 && sink.count.load() == 0; ++i)
        KXOs::Sleep(2);
    ASSERT_EQ(sink.count.load(), 1);
    EXPECT_EQ(sink.last, tuningMenu);

    input.ExitRequest();
    Bytes wakeUp(64, 0);
    wakeUp[0] = 0xFF;
    wakeUp[1] = 0x03;
    wakeUp[2] = 0x02;
    EXPECT_EQ(extended.Read(writeSide, kWaitMs), wakeUp);
    EXPECT_TRUE(input.IsRunning()) << "the read still waits for the device's answer";
    ASSERT_TRUE(extended.Write(readSide, tuningMenu));
    input.WaitStop();
    EXPECT_FALSE(input.IsRunning());
    EXPECT_EQ(sink.count.load(), 1) << "the answer that ends the read is not dispatched";
    input.CmdTuningMenuSet(nullptr);
    channel->Destroy();
}

// A device that does not answer the wake-up report: the stop cancels the
// pending read with the system's cancel once the limit has passed, and the
// read fails with ERROR_OPERATION_ABORTED.
TEST_F(KXWin32FileTest, StopCancelsThePendingReadOfADeviceThatDoesNotAnswer)
{
    ProductPipes pipes(L"7&5e5e5e5e&0");
    ASSERT_TRUE(pipes.Created());
    auto* channel = new KXWinCmdUsbHid(nullptr, pipes.primary.Path().c_str(), 1);
    ASSERT_TRUE(pipes.Connected());

    KXThreadInputHandler input;
    ASSERT_TRUE(input.Start(channel));
    // Logged after the thread last looked at the exit flag: from here on it
    // is in its read, or about to be.
    for (int i = 0; i < 2500 && KXWin32Test::DebugCount("KXThreadInputHandler waiting for input...\n") == 0; ++i)
        KXOs::Sleep(2);
    ASSERT_EQ(KXWin32Test::DebugCount("KXThreadInputHandler waiting for input...\n"), 1u);
    const uint64_t start = KXOs::GetTickCount64();
    input.ExitRequest();
    input.WaitStop();
    EXPECT_FALSE(input.IsRunning());
    EXPECT_GE(KXOs::GetTickCount64() - start, KXThreadInputHandler::kCancelLimitMs - 16) << "one tick of slack";
    EXPECT_EQ(KXWin32Test::DebugCount("KXThreadInputHandler::WaitStop failed! no report within 200 ms, read cancelled\n"),
              1u);
    EXPECT_EQ(KXWin32Test::DebugCount("KVDeviceBaseWin::PrivateRead ReadFile failed! 995\n"), 1u);
    EXPECT_EQ(KXWin32Test::DebugCount("KXThreadInputHandler::Run exited <<\n"), 1u);
    channel->Destroy();
}

std::string Hex(const Bytes& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0xF]);
    }
    return text;
}

// With KX_REPORT_LOG set, a channel appends a line per report it writes or
// reads to the file, in bytes (no carriage returns): a primary report, an
// extended one and the device's answer read on the extended collection.
TEST_F(KXWin32FileTest, ChannelWithTheReportLogOnAppendsALinePerReportBothWays)
{
    const std::wstring logPath = KXWin32Test::TempFilePath(L"report.log");
    ::DeleteFileW(logPath.c_str());
    KXWin32Test::EnvironmentVariable variable(L"KX_REPORT_LOG", logPath.c_str());
    ProductPipes pipes(L"7&3C3C3C3C&0");
    ASSERT_TRUE(pipes.Created());
    auto* channel = new KXWinCmdUsbHid(nullptr, pipes.primary.Path().c_str(), 1, 0x0006);
    ASSERT_TRUE(pipes.Connected());

    uint8_t primary[8] = {0, 0xF8, 0x81};
    uint32_t count = 0;
    ASSERT_TRUE(channel->Write(primary, sizeof(primary), &count, nullptr));
    EXPECT_EQ(pipes.primary.Read(0, kWaitMs), (Bytes{0x01, 0xF8, 0x81, 0, 0, 0, 0, 0}));
    Bytes extended = Report(64, 0xFF, 0x05);
    ASSERT_TRUE(channel->Write(extended.data(), 64, &count, nullptr));
    for (int i = 0; i < 100 && !pipes.extended.HasMessage(0) && !pipes.extended.HasMessage(1); ++i)
        KXOs::Sleep(5);
    const size_t writeSide = pipes.extended.HasMessage(0) ? 0 : 1;
    EXPECT_EQ(pipes.extended.Read(writeSide, kWaitMs), extended);
    const Bytes answer = Report(64, 0xFF, 0x03);
    ASSERT_TRUE(pipes.extended.Write(1 - writeSide, answer));
    uint8_t buffer[64] = {};
    ASSERT_TRUE(channel->Read(buffer, sizeof(buffer), &count, nullptr));
    channel->Destroy();

    const std::string text = KXWin32Test::FileText(logPath);
    ::DeleteFileW(logPath.c_str());
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line.substr(line.find(' ') + 1)); // the time is this host's clock
    const std::vector<std::string> expected = {
        std::string("1 kxsdk ") + KX_SDK_VERSION_STRING,
        "0006 1 out 8 01F8810000000000",
        "0006 3 out 64 " + Hex(extended),
        "0006 3 in 64 " + Hex(answer),
    };
    EXPECT_EQ(lines, expected);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.compare(0, 14, "KX_REPORT_LOG "), 0);
    EXPECT_EQ(text.back(), '\n');
}

// A device that takes no more reports: the pipe's buffer fills up and the
// output thread's write blocks. The channel's end drains no longer than the
// drain limit, then cancels that write with the system's cancel.
TEST_F(KXWin32FileTest, ChannelEndCancelsTheWriteOfADeviceThatTakesNoMoreReports)
{
    PipeServer server(PipeName(L"wedged"), 1);
    ASSERT_TRUE(server.Created());
    auto* channel = new KXWinCmdUsbHid(nullptr, server.Path().c_str(), 0);
    ASSERT_TRUE(server.Connected(0, kWaitMs));
    _KX_HID_COMMAND command = {};
    command.u.Raw[0] = 0xF8;
    for (int i = 0; i < 2000; ++i) // far more than the pipe's buffer holds
        ASSERT_TRUE(channel->HidSendCommand(&command));
    const uint64_t start = KXOs::GetTickCount64();
    channel->Destroy();
    const uint64_t elapsed = KXOs::GetTickCount64() - start;
    EXPECT_GE(elapsed, KXThreadOutputHandler::kDrainLimitMs - 16) << "one tick of slack";
    EXPECT_LT(elapsed, 30000u);
    EXPECT_EQ(KXWin32Test::DebugCount("KXThreadOutputHandler::WaitStop failed! queue not drained within 1000 ms\n"), 1u);
    EXPECT_EQ(KXWin32Test::DebugCount("KXWinCmdUsbHid::Write WriteFile failed! 995\n"), 1u);
}

} // namespace
