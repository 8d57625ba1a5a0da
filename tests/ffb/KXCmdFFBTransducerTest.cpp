// The transducer's reports byte for byte on the extended collection.
#include <gtest/gtest.h>

#include <vector>

#include "IKXCmdForceFeedbackTransducer.h"
#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "device/KXCommandFactory.h"
#include "support/KXDeviceTestUtil.h"
#include "ffb/KXCmdFFBTransducer.h"

namespace {

// A 64-byte extended report: the bytes given, then zeros.
std::vector<uint8_t> Extended(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> report(64, 0);
    size_t i = 0;
    for (int b : bytes)
        report[i++] = static_cast<uint8_t>(b);
    return report;
}

// The wheel, its device and the transducer under test. SetUp empties the write log as its last
// step before asking for the transducer, so a test can address its own reports by index from 0.
class FfbTransducerTest : public KXTest::KXSimTest {
protected:
    void SetUp() override
    {
        KXTest::KXSimTest::SetUp();
        m_wheel = KXTest::AddWheel(0x0006);
        m_pDevice = KXTest::OpenFirstDevice();
        ASSERT_NE(m_pDevice, nullptr);
        // The three writes on the primary path must be in before the log is cleared. One arriving
        // later would break the check that the primary path stays empty.
        KXTest::SettleWrites(m_wheel.primaryPath, 3);
        KXSim::WritesClear();
        ASSERT_EQ(m_pDevice->QueryInterface(KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER,
                                            reinterpret_cast<void**>(&m_pTransducer)),
                  KX_SUCCESS);
        ASSERT_NE(m_pTransducer, nullptr);
    }
    // The transducer goes first because it holds a reference to the device. Either pointer can be
    // null: a fatal assertion may end SetUp early, and one test destroys the transducer itself.
    void TearDown() override
    {
        if (m_pTransducer != nullptr)
            m_pTransducer->Destroy();
        if (m_pDevice != nullptr)
            m_pDevice->Release();
        KXTest::KXSimTest::TearDown();
    }
    // Returns the whole log of the extended path since SetUp cleared it, not just the newest
    // reports, so the indexes in a test keep counting up from one call to the next.
    std::vector<std::vector<uint8_t>> Writes(size_t count)
    {
        EXPECT_TRUE(KXSim::WaitForWrites(m_wheel.extendedPath, count, 2000));
        return KXSim::Writes(m_wheel.extendedPath);
    }

    KXTest::SimWheel m_wheel;
    KXDeviceBaseCommon* m_pDevice = nullptr;
    IKXCmdForceFeedbackTransducer* m_pTransducer = nullptr;
};

TEST_F(FfbTransducerTest, DownloadStartAndStopReports)
{
    const KX_TD_EFFECT effect{10, 50, 1000};
    EXPECT_EQ(m_pTransducer->DownloadEffect(2, &effect, 0), KX_SUCCESS);
    // The fifth byte is the effect id. The values follow low byte first: intensity 10 becomes 6553
    // = 0x1999, frequency 50 stays 0x0032, and duration 1000 becomes 100 = 0x0064.
    EXPECT_EQ(Writes(1)[0], Extended({0xFF, 0x06, 0x01, 0x01, 0x02, 0x99, 0x19, 0x32, 0x00, 0x64, 0x00}));

    // With the start flag one call sends two reports, the download and then the start, so the log
    // grows from one entry to three.
    EXPECT_EQ(m_pTransducer->DownloadEffect(3, &effect, KX_TD_DL_START), KX_SUCCESS);
    const auto writes = Writes(3);
    EXPECT_EQ(writes[1], Extended({0xFF, 0x06, 0x01, 0x01, 0x03, 0x99, 0x19, 0x32, 0x00, 0x64, 0x00}));
    EXPECT_EQ(writes[2], Extended({0xFF, 0x06, 0x00, 0xFF}));

    // Stop and start differ only in the fourth byte, 0x00 against 0xFF. Neither names an effect
    // id.
    EXPECT_TRUE(m_pTransducer->StopEffect());
    EXPECT_EQ(Writes(4)[3], Extended({0xFF, 0x06, 0x00, 0x00}));
    EXPECT_TRUE(m_pTransducer->StartEffect());
    EXPECT_EQ(Writes(5)[4], Extended({0xFF, 0x06, 0x00, 0xFF}));
    EXPECT_TRUE(KXSim::Writes(m_wheel.primaryPath).empty());
}

TEST_F(FfbTransducerTest, InvalidIdsAndRecordsAreRefused)
{
    const KX_TD_EFFECT effect{10, 50, 1000};
    // Ids 1 to 3 are the valid ones, so 0 and 4 test both edges and -1 a negative id. The null
    // record comes with a valid id, so that only the pointer can be the reason for the refusal.
    EXPECT_EQ(m_pTransducer->DownloadEffect(0, &effect, 0), KX_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(m_pTransducer->DownloadEffect(4, &effect, KX_TD_DL_START), KX_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(m_pTransducer->DownloadEffect(-1, &effect, 0), KX_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(m_pTransducer->DownloadEffect(1, nullptr, 0), KX_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(KXTest::DebugCount("KXCmdFFBTransducer::PrivateValidateEffectParams failed! TdEffectId = 0\n"), 1u);
    EXPECT_EQ(KXTest::DebugCount("KXCmdFFBTransducer::PrivateValidateEffectParams failed! TdEffectId = 4\n"), 1u);
    EXPECT_EQ(KXTest::DebugCount("KXCmdFFBTransducer::PrivateValidateEffectParams failed! NULL == pTdEffect\n"), 1u);
    // DownloadEffect adds its own message to each of the four refusals, on top of the one that
    // names the reason.
    EXPECT_EQ(KXTest::DebugCount("KXCmdFFBTransducer::DownloadEffect PrivateValidateEffectParams failed!\n"), 4u);
    // This wait is meant to time out: a refused download sends nothing, not even the start that id
    // 4 asked for.
    EXPECT_FALSE(KXSim::WaitForWrites(m_wheel.extendedPath, 1, 30));
}

TEST_F(FfbTransducerTest, ReportValuesAreLimitedAndScaled)
{
    // Intensity counts as a percentage of 65535, cut to a whole number and capped at 15: 10 gives
    // 6553.5, so 6553, and 15 or more gives 9830.
    const struct {
        uint16_t wIntensity;
        uint16_t expected;
    } intensities[] = {{0, 0}, {1, 655}, {10, 6553}, {15, 9830}, {20, 9830}, {0xFFFF, 9830}};
    for (const auto& c : intensities)
        EXPECT_EQ(KXCmdFFBTransducer::IntensityValueGet(c.wIntensity), c.expected) << c.wIntensity;
    // Frequencies are held between 2 and 510 and otherwise pass unchanged.
    const struct {
        uint16_t wFrequency;
        uint16_t expected;
    } frequencies[] = {{0, 2}, {1, 2}, {2, 2}, {50, 50}, {510, 510}, {600, 510}};
    for (const auto& c : frequencies)
        EXPECT_EQ(KXCmdFFBTransducer::FrequencyValueGet(c.wFrequency), c.expected) << c.wFrequency;
    // Durations are divided by 10 without rounding, so 5 becomes 0. The result stops at 6553,
    // however long the duration.
    const struct {
        uint32_t dwDuration;
        uint16_t expected;
    } durations[] = {{0, 0}, {5, 0}, {1000, 100}, {65534, 6553}, {70000, 6553}, {0xFFFFFFFF, 6553}};
    for (const auto& c : durations)
        EXPECT_EQ(KXCmdFFBTransducer::DurationValueGet(c.dwDuration), c.expected) << c.dwDuration;

    // Limited values give the same report as the limit.
    const KX_TD_EFFECT high{20, 600, 70000};
    const KX_TD_EFFECT limit{15, 510, 0xFFFFFFFF};
    EXPECT_EQ(m_pTransducer->DownloadEffect(1, &high, 0), KX_SUCCESS);
    EXPECT_EQ(m_pTransducer->DownloadEffect(1, &limit, 0), KX_SUCCESS);
    const auto writes = Writes(2);
    EXPECT_EQ(writes[0], writes[1]);
    // The three limits, low byte first: 9830 = 0x2666, 510 = 0x01FE and 6553 = 0x1999.
    EXPECT_EQ(writes[0], Extended({0xFF, 0x06, 0x01, 0x01, 0x01, 0x66, 0x26, 0xFE, 0x01, 0x99, 0x19}));
}

TEST_F(FfbTransducerTest, HoldsOneDeviceReferenceAndFailsWithoutAChannel)
{
    const int32_t refs = m_pDevice->RefCountGet();
    m_pTransducer->Destroy();
    // Cleared so that TearDown does not destroy the transducer a second time.
    m_pTransducer = nullptr;
    EXPECT_EQ(m_pDevice->RefCountGet(), refs - 1);
    EXPECT_EQ(KXTest::DebugCount("KXCmdFFBTransducer::Destroy\n"), 1u);

    // Creation succeeds without a device. The failure shows only once something has to be sent.
    IKXCmdForceFeedbackTransducer* pLonely = KXCommandFactory::CreateForceFeedbackTransducer(nullptr);
    ASSERT_NE(pLonely, nullptr);
    const KX_TD_EFFECT effect{10, 50, 1000};
    EXPECT_EQ(pLonely->DownloadEffect(1, &effect, 0), KX_SUCCESS); // 0 also when the send failed
    // The logged bytes leave out the leading 0xFF of the report and end with the low byte of the
    // frequency.
    EXPECT_EQ(KXTest::DebugCount("KXCmdFFBTransducer::DownloadEffect HidSendCommand failed! 06 01 01 01 99 19 32\n"),
              1u);
    EXPECT_FALSE(pLonely->StartEffect());
    EXPECT_FALSE(pLonely->StopEffect());
    // Start and stop share one helper, so its message appears twice, while the public methods log
    // once each.
    EXPECT_EQ(KXTest::DebugCount("KXCmdFFBTransducer::PrivateEffectStartStop Write failed!\n"), 2u);
    EXPECT_EQ(KXTest::DebugCount("KXCmdFFBTransducer::StartEffect PrivateEffectStartStop failed!\n"), 1u);
    EXPECT_EQ(KXTest::DebugCount("KXCmdFFBTransducer::StopEffect PrivateEffectStartStop failed!\n"), 1u);
    pLonely->Destroy();
}

} // namespace
