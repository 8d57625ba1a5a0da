// The report log (KX_REPORT_LOG): the lines a follower reads, from the
// default rig's devices and from a channel driven directly, and the ways the
// log stays out of the kit's way (unset, unopenable, shared, failing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "IKXCmdUsbHid.h"
#include "IKXCmdWheelTuningMenu.h"
#include "KXDeviceEnumerator.h"
#include "KXInterfaceTypes.h"
#include "KXSdkVersion.h"
#include "KXStatus.h"
#include "support/KXScopedEnvironmentVariable.h"
#include "support/KXTestRig.h"
#include "transport/KXWinCmdUsbHid.h"

namespace {

using KXTest::ScopedEnvironmentVariable;

const char kVariable[] = "KX_REPORT_LOG";

std::string Header()
{
    return std::string("KX_REPORT_LOG 1 kxsdk ") + KX_SDK_VERSION_STRING;
}

std::string Hex(const std::vector<uint8_t>& bytes, size_t count = 256)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size() && i < count; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0xF]);
    }
    return text;
}

// The reports' bytes in sorted order: two threads writing to one collection
// (the output thread and a direct write) may log in the other order than
// their writes reach the device.
std::vector<std::string> SortedHex(const std::vector<std::vector<uint8_t>>& reports)
{
    std::vector<std::string> texts;
    for (const auto& report : reports)
        texts.push_back(Hex(report));
    std::sort(texts.begin(), texts.end());
    return texts;
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path)
{
    return std::ifstream(path, std::ios::binary).is_open();
}

// The lines that are complete (a line being appended right now is not).
std::vector<std::string> CompleteLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A report line's six fields, as text.
struct ReportLine {
    std::string time, product, collection, direction, length, bytes;
    std::string Key() const { return product + " " + collection + " " + direction; }
};

bool IsDecimal(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsUpperHex(const std::string& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// Exactly six fields apart by single spaces, each of its form.
::testing::AssertionResult Parse(const std::string& line, ReportLine* pOut)
{
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, ' ');)
        fields.push_back(field);
    if (fields.size() != 6 || line.back() == ' ')
        return ::testing::AssertionFailure() << "not six fields: \"" << line << "\"";
    *pOut = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    const bool bForm = IsDecimal(pOut->time) && pOut->product.size() == 4 && IsUpperHex(pOut->product) &&
                       pOut->collection.size() == 1 && IsDecimal(pOut->collection) &&
                       (pOut->direction == "out" || pOut->direction == "in") && IsDecimal(pOut->length) &&
                       !pOut->bytes.empty() && IsUpperHex(pOut->bytes) &&
                       pOut->bytes.size() == 2 * std::min<size_t>(std::stoul(pOut->length), 256);
    if (!bForm)
        return ::testing::AssertionFailure() << "a field out of form: \"" << line << "\"";
    return ::testing::AssertionSuccess();
}

class ReportLogTest : public KXTest::KXSimTest {
protected:
    void SetUp() override
    {
        KXTest::KXSimTest::SetUp();
        m_path = PathFor(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        for (const std::string& path : m_created)
            std::remove(path.c_str());
        KXTest::KXSimTest::TearDown();
    }
    // A log file of the test's own, removed at the end.
    std::string PathFor(const std::string& name)
    {
        const std::string path = KXTest::TempFilePath(name + ".log");
        std::remove(path.c_str());
        m_created.push_back(path);
        return path;
    }
    std::vector<std::string> Lines() const { return CompleteLines(FileText(m_path)); }

    std::string m_path;
    std::vector<std::string> m_created;
};

// What a follower sees of a session with the default rig: the pedals' and the
// wheel base's writes on every collection, and the wheel's tuning-menu answers
// read on its extended collection, each under its product and collection.
TEST_F(ReportLogTest, TheDefaultRigsDevicesLogEveryReportTheyWriteAndRead)
{
    ScopedEnvironmentVariable variable(kVariable, m_path.c_str());
    KXSim::LoadDefaultRig();
    const std::wstring wheelPath = KXSim::DefaultRigWheelPath();
    const std::wstring pedalsPath = KXSim::DefaultRigPedalsPath();
    IKXDevice* pPedals = KXDeviceEnumerator::EnumerateInstance(pedalsPath.c_str());
    IKXDevice* pWheel = KXDeviceEnumerator::EnumerateInstance(wheelPath.c_str());
    ASSERT_NE(pPedals, nullptr);
    ASSERT_NE(pWheel, nullptr);
    IKXCmdUsbHid* pPedalsChannel = nullptr;
    ASSERT_EQ(pPedals->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&pPedalsChannel)),
              KX_SUCCESS);
    _KX_HID_COMMAND record{};
    record.u.Raw[0] = 0xF8;
    record.u.Raw[1] = 0x13;
    EXPECT_TRUE(pPedalsChannel->HidSendCommand(&record));
    IKXCmdWheelTuningMenu* pMenu = nullptr;
    ASSERT_EQ(pWheel->QueryInterface(KX_INTERFACETYPE_WHEEL_TUNING_MENU, reinterpret_cast<void**>(&pMenu)), KX_SUCCESS);
    tm_data data{};
    pMenu->DataReportRead(&data);
    ASSERT_TRUE(KXTest::WaitUntil([&] {
        const std::vector<std::string> lines = Lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" in ") != l.npos; });
    }));
    pMenu->Destroy();
    pPedals->Release();
    pWheel->Release(); // the last channel: the file is complete

    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], Header());
    std::map<std::string, std::vector<std::string>> written;
    std::vector<std::string> read;
    size_t firstRequest = lines.size();
    size_t firstAnswer = lines.size();
    for (size_t i = 1; i < lines.size(); ++i) {
        ReportLine line;
        ASSERT_TRUE(Parse(lines[i], &line)) << "line " << i;
        if (line.direction == "out")
            written[line.Key()].push_back(line.bytes);
        else
            read.push_back(line.Key() + " " + line.length + " " + line.bytes);
        if (line.Key() == "0006 3 out" && line.bytes.compare(0, 4, "FF03") == 0)
            firstRequest = std::min(firstRequest, i);
        if (line.direction == "in")
            firstAnswer = std::min(firstAnswer, i);
    }
    for (auto& collection : written)
        std::sort(collection.second.begin(), collection.second.end());
    const std::map<std::string, std::vector<std::string>> expected = {
        {"1839 0 out", SortedHex(KXSim::Writes(pedalsPath))},
        {"0006 1 out", SortedHex(KXSim::Writes(wheelPath))},
        {"0006 3 out", SortedHex(KXSim::Writes(KXSim::DefaultRigWheelExtendedPath()))},
    };
    EXPECT_EQ(written, expected) << "every write under its product and collection, and nothing else";
    EXPECT_FALSE(written["1839 0 out"].empty());
    EXPECT_LT(firstRequest, firstAnswer) << "an answer is logged after the request it answers";

    // The wheel's answers in the order it sent them; the answer to the stop's
    // wake-up may come too late to be read.
    std::vector<std::string> sent;
    for (const KXSim::RigEvent& event : KXSim::RigEvents()) {
        if (event.sent)
            sent.push_back("0006 3 in " + std::to_string(event.report.size()) + " " + Hex(event.report));
    }
    ASSERT_FALSE(read.empty());
    ASSERT_LE(read.size(), sent.size());
    EXPECT_EQ(read, std::vector<std::string>(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(read.size())));
}

// Each field from a channel driven directly: the clock, the product id as
// given (leading zero, upper case), the collection of each report, the
// length written (a primary report padded to 8 bytes) or read, and at most
// the first 256 bytes of a longer report. A refused write logs nothing.
TEST_F(ReportLogTest, EachFieldOfALineComesFromTheReportAsWrittenOrRead)
{
    ScopedEnvironmentVariable variable(kVariable, m_path.c_str());
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006, false);
    const std::wstring pedals = KXTest::AddAddOn(0x1839);
    KXSim::ClockSetManual(5000);
    KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, wheel.primaryPath.c_str(), 1, 0x0A5C);
    KXWinCmdUsbHid* single = new KXWinCmdUsbHid(nullptr, pedals.c_str(), 0, 0x1839);
    uint8_t primary[3] = {7, 0xF8, 0x09};
    uint32_t count = 0;
    EXPECT_TRUE(channel->Write(primary, sizeof(primary), &count, nullptr));
    EXPECT_FALSE(channel->Write(primary, 0, &count, nullptr));
    primary[0] = 7;
    EXPECT_TRUE(single->Write(primary, sizeof(primary), &count, nullptr));
    KXSim::ClockAdvance(2);
    std::vector<uint8_t> extended(300);
    for (size_t i = 0; i < extended.size(); ++i)
        extended[i] = static_cast<uint8_t>(i * 7);
    extended[0] = 0xFF;
    EXPECT_TRUE(channel->Write(extended.data(), static_cast<uint32_t>(extended.size()), &count, nullptr));
    std::vector<uint8_t> input(64, 0xA5);
    input[0] = 0xFF;
    input[1] = 0x03;
    KXSim::InputPush(wheel.extendedPath, input);
    uint8_t buffer[64] = {};
    EXPECT_TRUE(channel->Read(buffer, sizeof(buffer), &count, nullptr));
    channel->Destroy();
    single->Destroy();

    EXPECT_EQ(KXSim::Writes(wheel.extendedPath), std::vector<std::vector<uint8_t>>{extended});
    EXPECT_EQ(FileText(m_path), Header() + "\n" +
                                    "5000000 0A5C 1 out 8 01F8090000000000\n"
                                    "5000000 1839 0 out 8 00F8090000000000\n"
                                    "5002000 0A5C 3 out 300 " + Hex(extended) + "\n" +
                                    "5002000 0A5C 3 in 64 " + Hex(input) + "\n");
}

TEST_F(ReportLogTest, WithoutTheVariableNoFileIsMade)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006, false);
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnvironmentVariable variable(kVariable, value);
        KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, wheel.primaryPath.c_str(), 1, 0x0006);
        uint8_t report[8] = {1, 0xF8, 0x09};
        uint32_t count = 0;
        EXPECT_TRUE(channel->Write(report, sizeof(report), &count, nullptr));
        channel->Destroy();
    }
    EXPECT_EQ(KXSim::Writes(wheel.primaryPath).size(), 2u);
    EXPECT_FALSE(FileExists(m_path));
}

// A log that cannot be opened is reported once, however many channels try,
// and the reports reach the device all the same.
TEST_F(ReportLogTest, AnUnopenablePathIsReportedOnceAndTheKitWorksOn)
{
    static int s_run = 0; // the message is once per path and process: a path of each run's own
    const std::string path = KXTest::TempFilePath("no-such-folder-" + std::to_string(++s_run)) + "/report.log";
    ScopedEnvironmentVariable variable(kVariable, path.c_str());
    KXSim::LoadDefaultRig();
    for (int device = 0; device < 2; ++device) {
        IKXDevice* pWheel = KXDeviceEnumerator::EnumerateInstance(KXSim::DefaultRigWheelPath().c_str());
        ASSERT_NE(pWheel, nullptr);
        pWheel->Release();
    }
    EXPECT_GE(KXSim::Writes(KXSim::DefaultRigWheelPath()).size(), 2u) << "each wheel's start-up reports";
    EXPECT_EQ(KXTest::DebugCount("KXReportLog::Acquire HostFileOpenForAppend failed! 3 \"" + path + "\""), 1u);
    EXPECT_EQ(KXTest::DebugCount("KXReportLog::"), 1u);
    EXPECT_FALSE(FileExists(path));
}

// Channels made while the variable names one path share one open file and
// its header; the last one closes it. A later channel appends a session of
// its own, and one made after the variable changed writes to the new file.
// The log's file is no handle of the simulated machine.
TEST_F(ReportLogTest, ChannelsOnOnePathShareOneFileAndALaterOpenAppends)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006, false);
    const std::wstring pedals = KXTest::AddAddOn(0x1839);
    uint8_t report[8] = {1, 0xF8, 0x09};
    uint32_t count = 0;
    ScopedEnvironmentVariable variable(kVariable, nullptr);
    const size_t handles = KXSim::OpenHandleCount();
    KXWinCmdUsbHid* unlogged = new KXWinCmdUsbHid(nullptr, pedals.c_str(), 0, 0x1839);
    const size_t channelHandles = KXSim::OpenHandleCount() - handles;
    unlogged->Destroy();

    variable.Set(m_path.c_str());
    KXWinCmdUsbHid* first = new KXWinCmdUsbHid(nullptr, wheel.primaryPath.c_str(), 1, 0x0006);
    KXWinCmdUsbHid* second = new KXWinCmdUsbHid(nullptr, pedals.c_str(), 0, 0x1839);
    EXPECT_EQ(Lines(), std::vector<std::string>{Header()}) << "one header for both";
    const std::string otherPath = PathFor("other");
    variable.Set(otherPath.c_str());
    KXWinCmdUsbHid* other = new KXWinCmdUsbHid(nullptr, pedals.c_str(), 0, 0x1839);
    EXPECT_EQ(KXSim::OpenHandleCount() - handles, 3 * channelHandles + 2) << "two more collections on the wheel";
    EXPECT_TRUE(first->Write(report, sizeof(report), &count, nullptr));
    first->Destroy();
    EXPECT_TRUE(second->Write(report, sizeof(report), &count, nullptr)) << "the file stays open for the second";
    second->Destroy();
    EXPECT_TRUE(other->Write(report, sizeof(report), &count, nullptr));
    other->Destroy();
    variable.Set(m_path.c_str());
    KXWinCmdUsbHid* later = new KXWinCmdUsbHid(nullptr, pedals.c_str(), 0, 0x1839);
    EXPECT_TRUE(later->Write(report, sizeof(report), &count, nullptr));
    later->Destroy();
    EXPECT_EQ(KXSim::OpenHandleCount(), handles);

    std::vector<std::string> keys;
    for (const std::string& line : Lines())
        keys.push_back(line.compare(0, 14, "KX_REPORT_LOG ") == 0 ? "header" : line.substr(line.find(' ') + 1, 10));
    EXPECT_EQ(keys, (std::vector<std::string>{"header", "0006 1 out", "1839 0 out", "header", "1839 0 out"}));
    const std::vector<std::string> otherLines = CompleteLines(FileText(otherPath));
    ASSERT_EQ(otherLines.size(), 2u);
    EXPECT_EQ(otherLines[0], Header());
}

// A log whose appends fail (a full device) costs one message for the open
// file and nothing else: every write still succeeds.
TEST_F(ReportLogTest, FailingAppendsAreReportedOnceAndNeverFailAWrite)
{
    if (!std::ofstream("/dev/full").is_open())
        GTEST_SKIP() << "no /dev/full on this host";
    ScopedEnvironmentVariable variable(kVariable, "/dev/full");
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006, false);
    KXWinCmdUsbHid* channel = new KXWinCmdUsbHid(nullptr, wheel.primaryPath.c_str(), 1, 0x0006);
    uint8_t report[64] = {1, 0xF8, 0x09};
    uint32_t count = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(channel->Write(report, sizeof(report), &count, nullptr));
    channel->Destroy();
    EXPECT_EQ(KXSim::Writes(wheel.primaryPath).size(), 3u);
    EXPECT_EQ(KXTest::DebugCount("KXReportLog::Append HostFileAppend failed! 112 \"/dev/full\""), 1u);
    EXPECT_EQ(KXTest::DebugCount("KXReportLog::"), 1u);
}

} // namespace
