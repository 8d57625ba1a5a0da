/*
 * Checks the three-digit display object by the segment bytes that reach a simulated wheel. Text,
 * numbers, single characters and single segments all change the same three digit bytes, and
 * SubmitToDevice sends them as one report when they differ from what was sent last. Switching
 * everything on or off with index -1 follows its own rules, which the change-detection test steps
 * through. Wire() returns the reports since its previous call, so its position decides which
 * submissions an expectation covers.
 */
#include <functional>

#include "IKXCmdLedSevenSegmentDisplayThreeDigits.h"
#include "device/KXCommandFactory.h"
#include "support/KXControlTestRig.h"

namespace {

using KXTest::DebugCount;

constexpr uint16_t kSingleCollectionWheel = 0x0001;

class KXCmdLedSevenSegmentTest : public KXTest::KXControlTest {
protected:
    void SetUp() override
    {
        KXControlTest::SetUp();
        WheelOpen(kSingleCollectionWheel);
    }
    // The caller owns the returned object and must release it, since it holds a device reference
    // until then.
    IKXCmdLedSevenSegmentDisplayThreeDigits* Create()
    {
        return KXCommandFactory::CreateSevenSegmentDisplay(m_pBase, false);
    }
    // Digits occupy bytes 5 to 7 from left to right. Within a digit, bit 7 is the point: a 9 is
    // 0x6F, and 0xEF with its point.
    std::vector<std::string> Digits(int d0, int d1, int d2) const
    {
        return Ps({{0xF8, 0x09, 0x01, 0x02, d0, d1, d2}});
    }
    // On the wire, all off looks the same as three blank digits, so a test can't tell from the
    // bytes which of the two was sent.
    std::vector<std::string> AllOff() const { return Digits(0, 0, 0); }
};

TEST_F(KXCmdLedSevenSegmentTest, DigitOperationsOnANewDisplay)
{
    using Display = IKXCmdLedSevenSegmentDisplayThreeDigits;
    // The expected bytes show the rules. Numbers are clamped to 0 to 999 and padded with zeros, so
    // 1234 shows 999 and 5 shows 005. Text fills from the left and stops after three characters. A
    // segment index is digit times 8 plus bit: 15 is digit 1, bit 7, hence 0x80 in the middle
    // byte. In the "segments" case only the fourth flag is false, which clears bit 3 and leaves
    // 0xF7.
    const struct {
        const char* name;
        std::function<void(Display*)> act;
        int d0, d1, d2;
    } cases[] = {
        {"888", [](Display* p) { p->DisplaySetNumber(888); }, 0x7F, 0x7F, 0x7F},
        {"leading zeros", [](Display* p) { p->DisplaySetNumber(5); }, 0x3F, 0x3F, 0x6D},
        {"above 999", [](Display* p) { p->DisplaySetNumber(1234); }, 0x6F, 0x6F, 0x6F},
        {"below 0", [](Display* p) { p->DisplaySetNumber(-7); }, 0x3F, 0x3F, 0x3F},
        {"value with point", [](Display* p) { p->DigitSetValue(0, 9, true); }, 0xEF, 0x00, 0x00},
        {"segments", [](Display* p) { p->DigitSetSegments(1, true, true, true, false, true, true, true, true); }, 0x00,
         0xF7, 0x00},
        {"text", [](Display* p) { p->DisplaySetText(L"ABC"); }, 0x77, 0x7C, 0x58},
        {"long text", [](Display* p) { p->DisplaySetText(L"9876543210"); }, 0x6F, 0x7F, 0x07},
        {"spaces are blank", [](Display* p) { p->DisplaySetText(L" 5 "); }, 0x00, 0x6D, 0x00},
        {"text to the right", [](Display* p) { p->DisplaySetText(L"  N"); }, 0x00, 0x00, 0x54},
        {"short text", [](Display* p) { p->DisplaySetText(L"R"); }, 0x50, 0x00, 0x00},
        {"font characters", [](Display* p) { p->DisplaySetText(L"[\\?"); }, 0x39, 0x64, 0x53},
        {"more font characters", [](Display* p) { p->DisplaySetText(L"%<>"); }, 0x0D, 0x14, 0x62},
        {"lower case is blank", [](Display* p) { p->DisplaySetText(L"8a8"); }, 0x7F, 0x00, 0x7F},
        {"every segment", [](Display* p) { p->ItemSetOn(-1); }, 0xFF, 0xFF, 0xFF},
        {"single segments", [](Display* p) { p->ItemSetOn(0); p->ItemSetOn(15); p->ItemSetOn(23); }, 0x01, 0x80, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new display for every case, so digits that the operation doesn't touch are expected as
        // 0.
        Display* pDisplay = Create();
        c.act(pDisplay);
        EXPECT_TRUE(pDisplay->SubmitToDevice());
        EXPECT_EQ(Wire(), Digits(c.d0, c.d1, c.d2));
        pDisplay->Release();
        // Drops the all-off report that Release sends after digits were shown.
        Wire();
    }
}

TEST_F(KXCmdLedSevenSegmentTest, ChangeDetectionAndTheRepeatedAllOff)
{
    // One object lives through the whole test, and each block starts from the state the previous
    // one left. Moving a block changes what the later ones should send.
    IKXCmdLedSevenSegmentDisplayThreeDigits* pDisplay = Create();
    pDisplay->DisplaySetText(L"123");
    pDisplay->SubmitToDevice();
    EXPECT_EQ(Wire(), Digits(0x06, 0x5B, 0x4F));

    // The same digits again queue nothing.
    pDisplay->DisplaySetNumber(123);
    // Having nothing to send counts as success here, unlike on the ring of light, where the
    // submission returns false.
    EXPECT_TRUE(pDisplay->SubmitToDevice());
    EXPECT_EQ(Wire(), std::vector<std::string>{});

    // A character outside the font blanks its digit only.
    EXPECT_TRUE(pDisplay->DigitSetChar(1, L'a'));
    pDisplay->SubmitToDevice();
    EXPECT_EQ(Wire(), Digits(0x06, 0x00, 0x4F));

    // Every segment on is sent even when some were already on.
    pDisplay->ItemSetOn(-1);
    pDisplay->SubmitToDevice();
    pDisplay->ItemSetOn(-1);
    pDisplay->SubmitToDevice();
    // Digits returns a vector with one string, so [0] takes the report out to build a list of two.
    EXPECT_EQ(Wire(), (std::vector<std::string>{Digits(0xFF, 0xFF, 0xFF)[0], Digits(0xFF, 0xFF, 0xFF)[0]}));

    // After a digits report the all-off report repeats at every submission.
    pDisplay->ItemSetOff(-1);
    EXPECT_TRUE(pDisplay->SubmitToDevice());
    EXPECT_TRUE(pDisplay->SubmitToDevice());
    EXPECT_EQ(Wire(), (std::vector<std::string>{AllOff()[0], AllOff()[0]}));

    // A segment switched on ends all-off mode.
    pDisplay->ItemSetOn(8);
    pDisplay->SubmitToDevice();
    // Segment 8 is digit 1, bit 0, and the only one lit; switching it off brings the zero report
    // back.
    pDisplay->ItemSetOff(8);
    pDisplay->SubmitToDevice();
    EXPECT_EQ(Wire(), (std::vector<std::string>{Digits(0x00, 0x01, 0x00)[0], AllOff()[0]}));

    // Digit off; switching off what is already off sends nothing.
    pDisplay->DisplaySetNumber(777);
    // Digit 2 is cleared before the submission, so 777 never goes out in full: the one report is
    // already 07 07 00.
    pDisplay->DigitSetOff(2);
    pDisplay->SubmitToDevice();
    pDisplay->DigitSetOff(2);
    pDisplay->SubmitToDevice();
    // Read after both submissions, so a single report proves that the second one sent nothing.
    EXPECT_EQ(Wire(), Digits(0x07, 0x07, 0x00));
    pDisplay->Release();
}

TEST_F(KXCmdLedSevenSegmentTest, AllOffOnANewDisplaySendsNothing)
{
    // The sent mode starts in all-off mode: only after digits were sent does
    // an all-off request differ from it.
    IKXCmdLedSevenSegmentDisplayThreeDigits* pDisplay = Create();
    pDisplay->ItemSetOff(-1);
    EXPECT_TRUE(pDisplay->SubmitToDevice());
    EXPECT_EQ(Wire(), std::vector<std::string>{});
    pDisplay->Release();
    // Release clears only a display that was sent digits; this one never was, so it stays silent.
    EXPECT_EQ(Wire(), std::vector<std::string>{});
}

TEST_F(KXCmdLedSevenSegmentTest, ArgumentErrors)
{
    IKXCmdLedSevenSegmentDisplayThreeDigits* pDisplay = Create();
    // Three digits of eight segments each, the point included, which makes 23 the last valid
    // segment index.
    EXPECT_EQ(pDisplay->ItemCountGet(), 24);
    EXPECT_EQ(pDisplay->DigitCountGet(), 3);
    EXPECT_FALSE(pDisplay->DigitSetValue(3, 1, false));
    EXPECT_FALSE(pDisplay->DigitSetValue(0, 10, false));
    EXPECT_FALSE(pDisplay->DigitSetValue(0, -1, false));
    EXPECT_FALSE(pDisplay->DigitSetSegments(-1, true, true, true, true, true, true, true, true));
    EXPECT_FALSE(pDisplay->DigitSetOff(3));
    EXPECT_FALSE(pDisplay->DigitSetChar(3, L'A'));
    EXPECT_FALSE(pDisplay->ItemSetOn(24));
    EXPECT_FALSE(pDisplay->ItemSetOn(-2));
    EXPECT_FALSE(pDisplay->ItemSetOff(0)); // already off
    EXPECT_TRUE(pDisplay->ItemSetOn(0));
    EXPECT_FALSE(pDisplay->ItemSetOn(0)); // already on
    // Null text blanks the display. Segment 0 was just switched on, and had the call been ignored,
    // the submission below would send 0x01 in the first digit.
    EXPECT_TRUE(pDisplay->DisplaySetText(nullptr));
    EXPECT_TRUE(pDisplay->SubmitToDevice());
    EXPECT_EQ(Wire(), std::vector<std::string>{});
    // Rejected arguments are reported by the result alone and leave no message in the debug
    // output.
    EXPECT_EQ(DebugCount("failed!"), 0u);
    pDisplay->Release();
}

TEST_F(KXCmdLedSevenSegmentTest, ReleaseClearsTheDisplay)
{
    IKXCmdLedSevenSegmentDisplayThreeDigits* pDisplay = Create();
    EXPECT_EQ(RefCount(), 2);
    pDisplay->DisplaySetNumber(42);
    pDisplay->SubmitToDevice();
    Wire();
    pDisplay->Release();
    // The number itself was read away above, so this is exactly what Release sent: one all-off
    // report.
    EXPECT_EQ(Wire(), AllOff());
    EXPECT_EQ(DebugCount("KXCmdLedSevenSegmentDisplayThreeDigits::~KXCmdLedSevenSegmentDisplayThreeDigits exited.\n"), 1u);
    EXPECT_EQ(RefCount(), 1);
}

} // namespace
