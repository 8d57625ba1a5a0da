/*
 * Checks the rev LED controls of wheel rims and wheel bases on a single-collection wheel, where
 * nine LEDs share one on/off mask. Calls that switch LEDs, set the colour or set the white LED
 * wait for SubmitToDevice, which sends only what differs from the last submission; the mirror
 * setting is written at once. Release darkens what is lit and then writes the mirror report. Rim
 * type 7 also needs a translator report whenever it goes from mask to colour or back.
 */
#include <functional>

#include "IKXCmdLedRevs.h"
#include "device/KXCommandFactory.h"
#include "support/KXControlTestRig.h"

namespace {

using KXTest::DebugCount;

constexpr uint16_t kSingleCollectionWheel = 0x0001;

class KXCmdLedRevsTest : public KXTest::KXControlTest {
protected:
    void SetUp() override
    {
        KXControlTest::SetUp();
        WheelOpen(kSingleCollectionWheel);
    }
    IKXCmdLedRevs* Rim(int32_t rimType) { return KXCommandFactory::CreateLedRevsWheelRim(m_pBase, 12, rimType); }
    IKXCmdLedRevs* Base(int32_t wheelType) { return KXCommandFactory::CreateLedRevsWheelBase(m_pBase, wheelType, 2); }
};

struct RevsCase {
    const char* name;
    bool bWheelBase;
    // Used for rims only; the wheel base cases all create the same base.
    int32_t rimType;
    std::function<void(IKXCmdLedRevs*)> act;
    std::vector<std::vector<int>> wire; // bytes 1 to 7 of each report, in order
};

TEST_F(KXCmdLedRevsTest, SubmissionsSendOnlyWhatChanged)
{
    // In the rim mask LED n is bit 8 - n, high byte first: LED 3 is 0x20 and LED 0 is 0x01 in the
    // byte before. A wheel base counts the other way, with LEDs 0 to 7 as bits 0 to 7 of the first
    // byte and LED 8 as bit 0 of the second.
    const RevsCase cases[] = {
        {"single LED in the mask", false, 2, [](IKXCmdLedRevs* p) { p->ItemSetOn(3); p->SubmitToDevice(); },
         {{0xF8, 0x09, 0x08, 0x00, 0x20}}},
        {"all LEDs", false, 2, [](IKXCmdLedRevs* p) { p->ItemSetOn(-1); p->SubmitToDevice(); },
         {{0xF8, 0x09, 0x08, 0x01, 0xFF}}},
        {"on and off before one submission", false, 2,
         [](IKXCmdLedRevs* p) { p->ItemSetOn(4); p->ItemSetOff(4); p->SubmitToDevice(); }, {}},
        {"a single LED goes dark through the mask", false, 2,
         [](IKXCmdLedRevs* p) {
             // LED 0 is bit 8 and LED 8 is bit 0, so the mask is 0x0101, and 0x0001 once LED 0
             // goes off.
             p->ItemSetOn(0);
             p->ItemSetOn(8);
             p->SubmitToDevice();
             p->ItemSetOff(0);
             p->SubmitToDevice();
         },
         {{0xF8, 0x09, 0x08, 0x01, 0x01}, {0xF8, 0x09, 0x08, 0x00, 0x01}}},
        {"all off is sent once", false, 2,
         [](IKXCmdLedRevs* p) {
             p->ItemSetOn(2);
             p->SubmitToDevice();
             // The second round finds the dark mask already sent and must add no report.
             for (int i = 0; i < 2; ++i) {
                 p->ItemSetOff(-1);
                 p->SubmitToDevice();
             }
         },
         {{0xF8, 0x09, 0x08, 0x00, 0x40}, {0xF8, 0x09, 0x08, 0x00, 0x00}}},
        {"all off before any mask sends nothing", false, 2,
         [](IKXCmdLedRevs* p) { p->ItemSetOff(-1); p->SubmitToDevice(); }, {}},
        {"white LED goes first", false, 2,
         [](IKXCmdLedRevs* p) { p->RimWhiteLEDSet(true); p->ItemSetOn(1); p->SubmitToDevice(); },
         {{0xF8, 0x09, 0x02, 0x01}, {0xF8, 0x09, 0x08, 0x00, 0x80}}},
        {"white LED waits for the submission", false, 2, [](IKXCmdLedRevs* p) { p->RimWhiteLEDSet(true); }, {}},
        {"mirror goes out at once", false, 2, [](IKXCmdLedRevs* p) { p->RimToBaseRevLedsMirrorEnable(false); },
         {{0xF8, 0x14, 0xFF}}},
        {"no mirror on rim type 10", false, 10, [](IKXCmdLedRevs* p) { p->RimToBaseRevLedsMirrorEnable(true); }, {}},
        {"translator around mask and colour", false, 7,
         [](IKXCmdLedRevs* p) {
             // The translator goes on before the first mask, off before the colour and on again
             // before the next mask. LED 0 stays on in the mask while the colour is shown, so the
             // last mask is 0x0100 + 0x0080 = 0x0180.
             p->ItemSetOn(0);
             p->SubmitToDevice();
             p->ItemSetColor(0, 0x00FF00, 100);
             p->SubmitToDevice();
             p->ItemSetOn(1);
             p->SubmitToDevice();
         },
         {{0xF8, 0x09, 0x07, 0x01},
          {0xF8, 0x09, 0x08, 0x01, 0x00},
          {0xF8, 0x09, 0x07, 0x00},
          {0xF8, 0x09, 0x08, 0x01, 0xC0},
          {0xF8, 0x09, 0x07, 0x01},
          {0xF8, 0x09, 0x08, 0x01, 0x80}}},
        {"switching drops a colour not yet sent", false, 7,
         [](IKXCmdLedRevs* p) { p->ItemSetColor(0, 0xFF0000, 100); p->ItemSetOff(0); p->SubmitToDevice(); }, {}},
        {"colour refused on other rims", false, 2,
         [](IKXCmdLedRevs* p) { p->ItemSetColor(0, 0xFF0000, 100); p->SubmitToDevice(); }, {}},
        {"base LED 3", true, 2, [](IKXCmdLedRevs* p) { p->ItemSetOn(3); p->SubmitToDevice(); },
         {{0xF8, 0x13, 0x08, 0x00}}},
        {"base LED 8 in byte 4", true, 2,
         [](IKXCmdLedRevs* p) {
             p->ItemSetOn(3);
             p->SubmitToDevice();
             // LED 3 is still lit, so its 0x08 is repeated while LED 8 appears in the next byte.
             p->ItemSetOn(8);
             p->SubmitToDevice();
         },
         {{0xF8, 0x13, 0x08, 0x00}, {0xF8, 0x13, 0x08, 0x01}}},
        {"base all on, then all off", true, 2,
         [](IKXCmdLedRevs* p) {
             p->ItemSetOn(-1);
             p->SubmitToDevice();
             p->ItemSetOff(-1);
             p->SubmitToDevice();
         },
         {{0xF8, 0x13, 0xFF, 0x01}, {0xF8, 0x13, 0x00, 0x00}}},
    };
    for (const RevsCase& c : cases) {
        SCOPED_TRACE(c.name);
        IKXCmdLedRevs* pLeds = c.bWheelBase ? Base(12) : Rim(c.rimType);
        ASSERT_NE(pLeds, nullptr);
        c.act(pLeds);
        EXPECT_EQ(Wire(), Ps(c.wire));
        pLeds->Release();
        // Release writes at least the mirror report, which must not reach the next case.
        Wire();
    }
}

TEST_F(KXCmdLedRevsTest, ColourOfLedZeroLightsRevLedsOfThatColour)
{
    // The nine mask bits are used in groups of three: blue is 0x007, red 0x038 and green 0x1C0.
    // Yellow is therefore 0x1F8, sent as 0x01 and 0xF8. An unknown colour such as 0x123456 still
    // sends a report, with an empty mask.
    const struct {
        int32_t color;
        int byte4;
        int byte5;
    } cases[] = {
        {0xFF0000, 0x00, 0x38}, {0x00FF00, 0x01, 0xC0}, {0x0000FF, 0x00, 0x07}, {0xFFFF00, 0x01, 0xF8},
        {0x00FFFF, 0x01, 0xC7}, {0xFF00FF, 0x00, 0x3F}, {0xFFFFFF, 0x01, 0xFF}, {0x123456, 0x00, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        // A new object per colour, so that each one is a change and gets its report.
        IKXCmdLedRevs* pLeds = Rim(8);
        EXPECT_TRUE(pLeds->ItemSetColor(0, c.color, 100));
        EXPECT_TRUE(pLeds->SubmitToDevice());
        EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, 0x08, c.byte4, c.byte5}}));
        pLeds->Release();
        Wire();
    }
}

TEST_F(KXCmdLedRevsTest, ResultsAndIndexErrors)
{
    IKXCmdLedRevs* pLeds = Rim(7);
    EXPECT_EQ(pLeds->ItemCountGet(), 9);
    EXPECT_TRUE(pLeds->ItemSetOn(3));
    // The result tells whether the state changed, so false does not always mean a bad index.
    EXPECT_FALSE(pLeds->ItemSetOn(3));  // already on
    EXPECT_FALSE(pLeds->ItemSetOff(4)); // already off
    EXPECT_FALSE(pLeds->ItemSetOn(9));
    EXPECT_FALSE(pLeds->ItemSetOn(-2));
    EXPECT_FALSE(pLeds->ItemSetOff(9));
    EXPECT_EQ(DebugCount("failed!"), 0u);
    // The colour belongs to index 0 alone and applies to the LEDs together; other indices are
    // refused and logged.
    EXPECT_FALSE(pLeds->ItemSetColor(1, 100, 0, 0));
    EXPECT_FALSE(pLeds->ItemSetColor(-1, 0xFF0000, 100));
    EXPECT_EQ(DebugCount("KXCmdLedFLag::ItemSetColor failed! LedIndex: 1\n"), 1u);
    EXPECT_EQ(DebugCount("KXCmdLedFLag::ItemSetColor failed! LedIndex: -1\n"), 1u);
    EXPECT_TRUE(pLeds->SubmitToDevice());
    EXPECT_TRUE(pLeds->SubmitToDevice()); // nothing changed
    EXPECT_TRUE(pLeds->RimToBaseRevLedsMirrorEnable(true));
    pLeds->Release();

    IKXCmdLedRevs* pRim10 = Rim(10);
    // Rim type 10 has neither the mirror nor colours, so both calls report failure.
    EXPECT_FALSE(pRim10->RimToBaseRevLedsMirrorEnable(true));
    EXPECT_FALSE(pRim10->ItemSetColor(0, 100, 100, 100));
    pRim10->Release();
}

TEST_F(KXCmdLedRevsTest, WheelBaseWithoutRevLedsHasNoItems)
{
    IKXCmdLedRevs* pLeds = KXCommandFactory::CreateLedRevsWheelBase(m_pBase, 14, 7);
    EXPECT_EQ(pLeds->ItemCountGet(), 0);
    EXPECT_FALSE(pLeds->ItemSetOn(0));
    EXPECT_FALSE(pLeds->ItemSetColor(0, 0xFF0000, 100));
    // Addressing all LEDs succeeds even with none present, while index 0 is already out of range.
    EXPECT_TRUE(pLeds->ItemSetOn(-1));
    EXPECT_TRUE(pLeds->SubmitToDevice());
    EXPECT_EQ(Wire(), std::vector<std::string>{});
    pLeds->Release();
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x14, 0x00}}));
    EXPECT_EQ(RefCount(), 1);
}

TEST_F(KXCmdLedRevsTest, ReleaseSwitchesOffAndGivesTheMirrorBack)
{
    // With nothing lit, Release writes just the mirror report.
    IKXCmdLedRevs* pNew = Rim(2);
    EXPECT_EQ(RefCount(), 2);
    pNew->Release();
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x14, 0x00}}));
    EXPECT_EQ(RefCount(), 1);

    IKXCmdLedRevs* pLit = Rim(2);
    pLit->ItemSetOn(3);
    pLit->SubmitToDevice();
    Wire();
    pLit->Release();
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, 0x08, 0x00, 0x00}, {0xF8, 0x14, 0x00}}));
    EXPECT_EQ(RefCount(), 1);

    // Rim type 7 with the translator on and the white LED lit: the white LED
    // and the LEDs go off, the mirror comes back, then the translator.
    IKXCmdLedRevs* pColour = Rim(7);
    pColour->RimWhiteLEDSet(true);
    pColour->ItemSetOn(0);
    pColour->SubmitToDevice();
    Wire();
    // The two objects released above have left messages too; clearing them makes the counts below
    // belong to this Release alone.
    KXSim::DebugOutputClear();
    pColour->Release();
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, 0x02, 0x00},
                          {0xF8, 0x09, 0x08, 0x00, 0x00},
                          {0xF8, 0x14, 0x00},
                          {0xF8, 0x09, 0x07, 0x00}}));
    EXPECT_EQ(DebugCount("KXCmdLedFLag::ItemSetColor failed! LedIndex: 8\n"), 1u);
    EXPECT_EQ(DebugCount("IKXCmdLedRevs::~KXCmdLedRevsBase exited.\n"), 1u);
    EXPECT_EQ(RefCount(), 1);

    IKXCmdLedRevs* pBase = Base(11);
    EXPECT_EQ(pBase->ItemCountGet(), 9);
    pBase->ItemSetOn(0);
    pBase->SubmitToDevice();
    Wire();
    pBase->Release();
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x13, 0x00, 0x00}, {0xF8, 0x14, 0x00}}));
    EXPECT_EQ(RefCount(), 1);
}

TEST_F(KXCmdLedRevsTest, DeviceReleasedFirstGoesWithTheLastObject)
{
    // The LED object holds its own reference, so the device must outlive DeviceRelease. The lit
    // LED gives the later Release a dark mask to send, for which it still needs the device.
    IKXCmdLedRevs* pLeds = Rim(2);
    pLeds->ItemSetOn(3);
    pLeds->SubmitToDevice();
    DeviceRelease();
    // The message must not appear yet: the device ends only when the LED object drops the last
    // reference.
    EXPECT_EQ(DebugCount("All interface successfully deleted!"), 0u);
    pLeds->Release();
    EXPECT_EQ(DebugCount("KXDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!\n"), 1u);
}

} // namespace
