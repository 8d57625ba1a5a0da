/*
 * Checks the rev LED control of rims whose nine LEDs each have a 16-bit colour word. Changes
 * gather in the object until SubmitToDevice, which writes the white LED report first if that LED
 * was set, then one report with all nine colours if one of them changed. These two kinds of report
 * go to different collections, and so does the mirror report that ends each Release.
 */
#include <functional>

#include "IKXCmdLedRevs.h"
#include "device/KXCommandFactory.h"
#include "support/KXControlTestRig.h"

namespace {

using KXTest::DebugCount;

constexpr uint16_t kMultiCollectionWheel = 0x0006;

class KXCmdLedRevsRGBTest : public KXTest::KXControlTest {
protected:
    void SetUp() override
    {
        KXControlTest::SetUp();
        WheelOpen(kMultiCollectionWheel);
    }
    IKXCmdLedRevs* Create() { return KXCommandFactory::CreateLedRevsWheelRimRGB(m_pBase, 14, 12); }
    // The colour report: colour words of LEDs 0 to 8 from byte 3 on.
    std::string Colours(const std::vector<std::pair<int, int>>& bytes) const
    {
        return XAt({0x01, 0x00}, bytes);
    }
};

TEST_F(KXCmdLedRevsRGBTest, EveryColourReportCarriesAllNineLeds)
{
    using Bytes = std::vector<std::pair<int, int>>;
    // The cases build on each other's state on one object. LED n lies in bytes 3 + 2n and 4 + 2n,
    // high byte first, red in the low five bits, green in the middle six, blue in the top five.
    // The defaults are 0x07FF for LEDs 0 to 2, 0x001F for 3 to 5 and 0xF800 for 6 to 8. Half red
    // is 15 of 31, so 0x000F. Switching on LED 4 while it is green keeps the green and sends
    // nothing.
    const struct {
        const char* name;
        std::function<void(IKXCmdLedRevs*)> act;
        bool bWhiteLed; // the white-LED report goes first, on the primary collection
        bool bColours;  // a colour report follows with these bytes
        Bytes bytes;
    } cases[] = {
        {"default colours", [](IKXCmdLedRevs* p) { p->ItemSetOn(-1); }, false, true,
         {{3, 0x07}, {4, 0xFF}, {5, 0x07}, {6, 0xFF}, {7, 0x07}, {8, 0xFF}, {10, 0x1F}, {12, 0x1F}, {14, 0x1F},
          {15, 0xF8}, {17, 0xF8}, {19, 0xF8}}},
        {"off is black", [](IKXCmdLedRevs* p) { p->ItemSetOff(-1); }, false, true, {}},
        {"green on LED 4", [](IKXCmdLedRevs* p) { p->ItemSetColor(4, 0, 100, 0); }, false, true,
         {{11, 0x07}, {12, 0xE0}}},
        {"white on LED 0 keeps LED 4", [](IKXCmdLedRevs* p) { p->ItemSetColor(0, 100, 100, 100); }, false, true,
         {{3, 0xFF}, {4, 0xFF}, {11, 0x07}, {12, 0xE0}}},
        {"half red", [](IKXCmdLedRevs* p) { p->ItemSetColor(0, 0xFF0000, 50); }, false, true,
         {{4, 0x0F}, {11, 0x07}, {12, 0xE0}}},
        {"same colour again", [](IKXCmdLedRevs* p) { p->ItemSetColor(0, 0xFF0000, 50); }, false, false, {}},
        {"on an LED that is on", [](IKXCmdLedRevs* p) { p->ItemSetOn(4); }, false, false, {}},
        {"off an LED that is off", [](IKXCmdLedRevs* p) { p->ItemSetOff(2); }, false, false, {}},
        {"unknown colour is black", [](IKXCmdLedRevs* p) { p->ItemSetColor(4, 0x808080, 100); }, false, true,
         {{4, 0x0F}}},
        {"white LED first",
         [](IKXCmdLedRevs* p) {
             p->RimWhiteLEDSet(true);
             // Blue on LED 8 is 0xF800, so 0xF8 in byte 19. LED 0 keeps its half red from an
             // earlier case.
             p->ItemSetColor(8, 0, 0, 100);
         },
         true, true, {{4, 0x0F}, {19, 0xF8}}},
        {"white LED alone", [](IKXCmdLedRevs* p) { p->RimWhiteLEDSet(false); }, true, false, {}},
    };
    IKXCmdLedRevs* pLeds = Create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(pLeds);
        EXPECT_TRUE(pLeds->SubmitToDevice());
        std::vector<std::string> expected;
        // The table switches the white LED on in the case with colours and off in the case
        // without, so bColours also gives its expected value. A new case that breaks this pairing
        // needs a field of its own.
        if (c.bWhiteLed)
            expected.push_back(P({0xF8, 0x09, 0x02, c.bColours ? 0x01 : 0x00}));
        if (c.bColours)
            expected.push_back(Colours(c.bytes));
        EXPECT_EQ(Wire(), expected);
    }
    pLeds->Release();
}

TEST_F(KXCmdLedRevsRGBTest, ResultsAndIndexErrors)
{
    IKXCmdLedRevs* pLeds = Create();
    EXPECT_EQ(pLeds->ItemCountGet(), 9);
    EXPECT_TRUE(pLeds->SubmitToDevice()); // nothing changed
    EXPECT_EQ(DebugCount("m_CommandRGBLedRevsBase::InternalSendCmdRGBLedsChanges no changes...\n"), 1u);
    EXPECT_TRUE(pLeds->ItemSetOn(2));
    // Success here means a valid index, not a change: an LED that is already on, or already off as
    // LED 5 below, still returns true.
    EXPECT_TRUE(pLeds->ItemSetOn(2));
    EXPECT_TRUE(pLeds->ItemSetOff(5));
    EXPECT_FALSE(pLeds->ItemSetOn(9));
    EXPECT_FALSE(pLeds->ItemSetOff(-2));
    EXPECT_EQ(DebugCount("KXCmdRGBLedRevs::ItemSetOn failed! LedIndex: 9\n"), 1u);
    EXPECT_EQ(DebugCount("KXCmdRGBLedRevs::ItemSetOn failed! LedIndex: -2\n"), 1u);
    EXPECT_FALSE(pLeds->ItemSetColor(9, 100, 100, 100));
    EXPECT_FALSE(pLeds->ItemSetColor(-1, 100, 100, 100));
    EXPECT_FALSE(pLeds->ItemSetColor(-1, 0xFF0000, 100));
    EXPECT_EQ(DebugCount("KXCmdRGBLedRevs::ItemSetColor failed! LedIndex: 9\n"), 1u);
    // Two messages, one from the overload with three levels and one from the overload with colour
    // and intensity.
    EXPECT_EQ(DebugCount("KXCmdRGBLedRevs::ItemSetColor failed! LedIndex: -1\n"), 2u);
    EXPECT_FALSE(pLeds->RimToBaseRevLedsMirrorEnable(true));
    pLeds->RimWhiteLEDSet(true);
    Wire();
    EXPECT_TRUE(pLeds->SubmitToDevice());
    // LED 2 shows its default 0x07FF in bytes 7 and 8; LED 5 was switched off while dark and adds
    // nothing.
    EXPECT_EQ(Wire(), (std::vector<std::string>{P({0xF8, 0x09, 0x02, 0x01}), XAt({0x01, 0x00}, {{7, 0x07}, {8, 0xFF}})}));
    pLeds->Release();
}

TEST_F(KXCmdLedRevsRGBTest, ReleaseSendsLitLedsBlackThenTheMirror)
{
    IKXCmdLedRevs* pLeds = Create();
    EXPECT_EQ(RefCount(), 2);
    pLeds->ItemSetOn(1);
    pLeds->SubmitToDevice();
    Wire();
    pLeds->Release();
    // The black colour report has to come before the mirror report.
    EXPECT_EQ(Wire(), (std::vector<std::string>{X({0x01, 0x00}), P({0xF8, 0x14, 0x00})}));
    EXPECT_EQ(RefCount(), 1);

    // Without lit LEDs the black report is left out, but the mirror report is still written.
    IKXCmdLedRevs* pDark = Create();
    pDark->Release();
    EXPECT_EQ(Wire(), (std::vector<std::string>{P({0xF8, 0x14, 0x00})}));
    EXPECT_EQ(RefCount(), 1);
}

} // namespace
