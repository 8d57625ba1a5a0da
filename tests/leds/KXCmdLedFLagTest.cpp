/*
 * Checks the flag LED control of a multi-collection wheel, which sends a 16-bit colour word per
 * LED instead of single bits. Switching and colour calls only change the object's state;
 * SubmitToDevice then writes all six words in one report, or nothing if no colour changed. Release
 * sends a last black report when LEDs are still lit and gives back the reference on the device.
 */
#include <functional>

#include "IKXCmdLedFlag.h"
#include "device/KXCommandFactory.h"
#include "support/KXControlTestRig.h"

namespace {

using KXTest::DebugCount;

constexpr uint16_t kMultiCollectionWheel = 0x0006;

class KXCmdLedFLagTest : public KXTest::KXControlTest {
protected:
    void SetUp() override
    {
        KXControlTest::SetUp();
        WheelOpen(kMultiCollectionWheel);
    }
    // The colour report: LED 5 in bytes 3 and 4 up to LED 0 in bytes 13 and 14.
    std::string Colours(const std::vector<std::pair<int, int>>& bytes) const { return XAt({0x01, 0x01}, bytes); }
};

TEST_F(KXCmdLedFLagTest, ColourReportCarriesAllSixLedsInReverseOrder)
{
    // The cases run in order on one object, so an expected report also carries the colours left by
    // earlier cases. LED n lies in bytes 13 - 2n and 14 - 2n, high byte first, with red in the low
    // five bits, green in the middle six and blue in the top five. Levels 100, 50, 100 become 31,
    // 31 of 63 and 31, which is 0xFBFF.
    const struct {
        const char* name;
        std::function<void(IKXCmdLedFlag*)> act;
        bool bSent;
        std::vector<std::pair<int, int>> bytes;
    } cases[] = {
        {"LED 0 on is red", [](IKXCmdLedFlag* p) { p->ItemSetOn(0); }, true, {{13, 0x00}, {14, 0x1F}}},
        {"LED 5 on", [](IKXCmdLedFlag* p) { p->ItemSetOn(5); }, true, {{3, 0x00}, {4, 0x1F}, {14, 0x1F}}},
        {"green on LED 2", [](IKXCmdLedFlag* p) { p->ItemSetColor(2, 0x00FF00, 100); }, true,
         {{4, 0x1F}, {9, 0x07}, {10, 0xE0}, {14, 0x1F}}},
        {"the colour it already has", [](IKXCmdLedFlag* p) { p->ItemSetColor(2, 0, 100, 0); }, false, {}},
        {"unknown colour is black", [](IKXCmdLedFlag* p) { p->ItemSetColor(2, 0x010203, 100); }, true,
         {{4, 0x1F}, {14, 0x1F}}},
        {"levels in percent", [](IKXCmdLedFlag* p) { p->ItemSetColor(1, 100, 50, 100); }, true,
         {{4, 0x1F}, {11, 0xFB}, {12, 0xFF}, {14, 0x1F}}},
        {"on overwrites a colour", [](IKXCmdLedFlag* p) { p->ItemSetOn(1); }, true,
         {{4, 0x1F}, {12, 0x1F}, {14, 0x1F}}},
        {"all off", [](IKXCmdLedFlag* p) { p->ItemSetOff(-1); }, true, {}},
    };
    IKXCmdLedFlag* pLeds = KXCommandFactory::CreateLedFlag(m_pBase);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(pLeds);
        EXPECT_TRUE(pLeds->SubmitToDevice());
        EXPECT_EQ(Wire(), c.bSent ? std::vector<std::string>{Colours(c.bytes)} : std::vector<std::string>{});
    }
    // Counts the one case that sends nothing: green on LED 2 given as levels equals the 0x00FF00
    // already there.
    EXPECT_EQ(DebugCount("KXCmdLedFLag::InternalSendCmdLedColorChange no changes...\n"), 1u);
    pLeds->Release();
}

TEST_F(KXCmdLedFLagTest, IndexErrors)
{
    IKXCmdLedFlag* pLeds = KXCommandFactory::CreateLedFlag(m_pBase);
    EXPECT_EQ(pLeds->ItemCountGet(), 6);
    EXPECT_FALSE(pLeds->ItemSetOn(6));
    EXPECT_FALSE(pLeds->ItemSetOn(-2));
    EXPECT_FALSE(pLeds->ItemSetOff(6));
    // ItemSetOn and ItemSetOff refuse a bad index without a message; ItemSetColor below logs one.
    EXPECT_EQ(DebugCount("failed!"), 0u);
    EXPECT_FALSE(pLeds->ItemSetColor(6, 100, 0, 0));
    EXPECT_FALSE(pLeds->ItemSetColor(-1, 0xFF0000, 100));
    EXPECT_EQ(DebugCount("KXCmdLedFLag::ItemSetColor failed! LedIndex: 6\n"), 1u);
    EXPECT_EQ(DebugCount("KXCmdLedFLag::ItemSetColor failed! LedIndex: -1\n"), 1u);
    // The refused calls left no change behind, so the submission succeeds without a report.
    EXPECT_TRUE(pLeds->SubmitToDevice());
    EXPECT_EQ(Wire(), std::vector<std::string>{});
    pLeds->Release();
}

TEST_F(KXCmdLedFLagTest, ReleaseTurnsLitLedsBlack)
{
    IKXCmdLedFlag* pLeds = KXCommandFactory::CreateLedFlag(m_pBase);
    EXPECT_EQ(RefCount(), 2);
    pLeds->ItemSetOn(-1);
    pLeds->SubmitToDevice();
    Wire();
    pLeds->Release();
    EXPECT_EQ(Wire(), std::vector<std::string>{Colours({})});
    EXPECT_EQ(DebugCount("KXCmdLedFLag::~KXCmdLedFLag exited.\n"), 1u);
    EXPECT_EQ(RefCount(), 1);

    // An object that never lit an LED has nothing to darken, so its Release stays silent.
    IKXCmdLedFlag* pDark = KXCommandFactory::CreateLedFlag(m_pBase);
    pDark->Release();
    EXPECT_EQ(Wire(), std::vector<std::string>{});
    EXPECT_EQ(RefCount(), 1);
}

} // namespace
