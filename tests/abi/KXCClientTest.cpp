// The C client drives kxsdk.dll as a program built with another compiler
// would: every kit call goes through the DLL's C entry points and the
// interfaces' slot tables. This harness, in the same process, only prepares
// the simulated machine and reads what reached the wheel, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "KXCClient.h"
#include "KXSim.h"

namespace {

using Report = std::vector<uint8_t>;

constexpr unsigned kWriteDeadlineMs = 10000;

// An 8-byte report to the wheel's primary collection: report id 1, then bytes 1 to 7.
Report Primary(std::initializer_list<int> bytes1To7)
{
    Report report{1};
    for (int b : bytes1To7)
        report.push_back(static_cast<uint8_t>(b));
    return report;
}

// A 64-byte report to the extended collection: the bytes given, then zeros.
Report Extended(std::initializer_list<int> leadingBytes)
{
    Report report(64, 0);
    size_t i = 0;
    for (int b : leadingBytes)
        report[i++] = static_cast<uint8_t>(b);
    return report;
}

template <class TCondition>
bool WaitUntil(TCondition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteDeadlineMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The writes to one collection from the moment it is made: Expect waits for
// as many new writes as it expects and compares them, so a missing report and
// an extra one both fail.
class WriteWindow {
public:
    explicit WriteWindow(std::wstring path) : m_path(std::move(path)), m_start(KXSim::Writes(m_path).size()) {}
    // Starts the window right behind the given report, which must arrive.
    void StartAfter(const Report& marker)
    {
        ASSERT_TRUE(WaitUntil([&] {
            const auto writes = KXSim::Writes(m_path);
            for (size_t i = writes.size(); i > m_start; --i) {
                if (writes[i - 1] == marker) {
                    m_start = i;
                    return true;
                }
            }
            return false;
        }));
    }
    void Expect(const std::vector<Report>& expected)
    {
        KXSim::WaitForWrites(m_path, m_start + expected.size(), kWriteDeadlineMs);
        const auto writes = KXSim::Writes(m_path);
        const std::vector<Report> fresh(writes.begin() + static_cast<std::ptrdiff_t>(m_start), writes.end());
        EXPECT_EQ(fresh, expected);
        m_start = writes.size();
    }

private:
    std::wstring m_path;
    size_t m_start;
};

// The default rig, but its displays subscribe only when the test asks them
// to, so that every report the HUD test expects follows from its own calls.
const char kRig[] = R"({"devices": [
  {"label": "pedals", "product": "0x1839", "instance": "7&1F2E3D4C&0"},
  {"label": "wheel", "product": "0x0006", "instance": "7&2A1B3C4D&0", "collections": 3,
   "settings": {"WheelType": 15, "RimType": 11, "WheelRotation": 900, "FirmwareVersion": "0x0133",
                "FirmwareVersionMotor": "0x0021", "FirmwareVersionRim": "0x0042", "SystemConfig": "0x02",
                "AutoCenterSpring": 1, "MPSFunction": 1, "DeviceModule": 21, "CompR8Mode": 0},
   "hud": {"send": "on-request", "subscriptions": [
     {"handle": "0x8101", "param": 1, "format": "0x41"},
     {"handle": "0x0201", "param": 4, "format": "0x12"},
     {"handle": "0x0102", "param": 5, "format": "0x48"}]}}
]})";

class CClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KXSim::Reset();
        std::string error;
        ASSERT_TRUE(KXSim::RigLoadText(kRig, "c-client.json", &error)) << error;
        ASSERT_TRUE(KXCClientLoad(L"kxsdk.dll"));
        ASSERT_TRUE(KXCClientWheelOpen(&m_wheelIndex));
    }
    void TearDown() override
    {
        KXCClientWheelClose();
        KXCClientUnload();
        // The wheel's last reference took its collections and threads with it.
        EXPECT_EQ(KXSim::OpenHandleCount(), 0u);
    }

    const std::wstring m_primary = KXSim::DefaultRigWheelPath();
    const std::wstring m_extended = KXSim::DefaultRigWheelExtendedPath();
    int32_t m_wheelIndex = -1;
};

TEST_F(CClientTest, EnumeratesThroughTheCEntryPoints)
{
    EXPECT_EQ(m_wheelIndex, 1); // the pedals come first
    EXPECT_EQ(KXCClientDeviceCount(), -1);

    int32_t status = 1;
    int32_t deviceType = 0;
    uint16_t productId = 0;
    ASSERT_TRUE(KXCClientDeviceProbe(0, &status, &deviceType, &productId));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(deviceType, 2); // pedals
    EXPECT_EQ(productId, 0x1839);
    EXPECT_FALSE(KXCClientDeviceProbe(2, &status, &deviceType, &productId));
    EXPECT_EQ(status, -6);

    ASSERT_TRUE(KXCClientDeviceProbeByLink(m_primary.c_str(), &productId));
    EXPECT_EQ(productId, 0x0006);
    EXPECT_FALSE(KXCClientDeviceProbeByLink(m_extended.c_str(), &productId));
}

TEST_F(CClientTest, ConstantForceStartsAndStops)
{
    WriteWindow primary(m_primary);
    WriteWindow extended(m_extended);
    ASSERT_TRUE(KXCClientConstantForceStart(5000));
    primary.Expect({Primary({0x01, 0x08, 0xFF, 0xBF, 0x00, 0x00, 0x01})});
    ASSERT_TRUE(KXCClientConstantForceStop());
    primary.Expect({Primary({0x03, 0x08, 0, 0, 0, 0, 0})});
    KXCClientForceFeedbackDestroy();
    primary.Expect({});
    extended.Expect({});
}

TEST_F(CClientTest, RevLedsTakeBothColorForms)
{
    WriteWindow extended(m_extended);
    ASSERT_TRUE(KXCClientRevLedsSet());
    // LED 0: 0xFF0000 at 50 percent is red level 15; LED 4: green 100 percent is level 63.
    extended.Expect({Extended({0xFF, 0x01, 0x00, 0x00, 0x0F, 0, 0, 0, 0, 0, 0, 0x07, 0xE0})});
    WriteWindow primary(m_primary);
    KXCClientRevLedsRelease();
    extended.Expect({Extended({0xFF, 0x01, 0x00})});
    primary.Expect({Primary({0xF8, 0x14, 0x00, 0, 0, 0, 0})});
}

TEST_F(CClientTest, FlagLedsTakeBothColorForms)
{
    WriteWindow extended(m_extended);
    ASSERT_TRUE(KXCClientFlagLedsSet());
    // LED 5 (bytes 3 and 4) blue, LED 2 (bytes 9 and 10) green.
    extended.Expect({Extended({0xFF, 0x01, 0x01, 0xF8, 0x00, 0, 0, 0, 0, 0x07, 0xE0})});
    KXCClientFlagLedsRelease();
    extended.Expect({Extended({0xFF, 0x01, 0x01})});
}

TEST_F(CClientTest, HudValuesTakeBothParameterForms)
{
    WriteWindow extended(m_extended);
    ASSERT_TRUE(KXCClientHudOpen());
    // Display 1: parameter 1 as text (handle 0x8101), parameter 4 as one byte
    // (0x0201); display 2: parameter 5 as a float (0x0102).
    ASSERT_TRUE(KXSim::HudSubscriptionsSend(m_extended));
    ASSERT_TRUE(WaitUntil([] { return KXCClientHudPageChanges() == 1; }));
    // Whatever the kit sent for the new page was queued before the callback,
    // so it is written ahead of the enable report.
    ASSERT_TRUE(KXCClientHudEnable());
    extended.StartAfter(Extended({0xFF, 0x05, 0x02, 0x01}));

    ASSERT_TRUE(KXCClientHudParameterSetInt(1, 1234, false));
    ASSERT_TRUE(KXCClientHudParameterSetInt(4, 7, false));
    ASSERT_TRUE(KXCClientHudParameterSetFloat(5, 187.5f, true));
    extended.Expect({Extended({0xFF, 0x05, 0x01,                       // values
                               0x01, 0x01, 0x04, '1', '2', '3', '4',   // parameter 1: "1234"
                               0x01, 0x02, 0x01, 0x07,                 // parameter 4: 7
                               0x02, 0x01, 0x04, 0x00, 0x80, 0x3B, 0x43})}); // parameter 5: 187.5f

    ASSERT_TRUE(KXCClientHudParameterSetFloat(1, 99.6f, false));
    ASSERT_TRUE(KXCClientHudParameterSetInt(4, 5, true));
    extended.Expect({Extended({0xFF, 0x05, 0x01, 0x01, 0x01, 0x02, '9', '9', 0x01, 0x02, 0x01, 0x05})});

    KXCClientHudDestroy();
    extended.Expect({Extended({0xFF, 0x05, 0x02, 0x00})});
}

} // namespace
