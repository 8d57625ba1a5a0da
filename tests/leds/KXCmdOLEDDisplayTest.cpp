/*
 * Tests the OLED display object, which passes text, characters and segments on to a seven-segment
 * object and so produces the same digit reports. It is obtained by querying the device instead of
 * calling the factory, and the query returns one shared object until that is released. Changes to
 * the digits wait for SubmitToDevice, whereas the mode report doesn't. Releasing the display also
 * takes down the seven-segment object beneath it.
 */
#include "IKXCmdOLEDDisplay.h"
#include "KXInterfaceTypes.h"
#include "support/KXControlTestRig.h"

namespace {

using KXTest::DebugCount;

constexpr uint16_t kSingleCollectionWheel = 0x0001;

class KXCmdOLEDDisplayTest : public KXTest::KXControlTest {
protected:
    void SetUp() override
    {
        KXControlTest::SetUp();
        WheelOpen(kSingleCollectionWheel);
    }
    // The display as applications get it: through the device's interface query.
    IKXCmdOLEDDisplay* Query()
    {
        void* pInterface = nullptr;
        EXPECT_EQ(m_pDevice->QueryInterface(KX_INTERFACETYPE_OLED_DISPLAY, &pInterface), 0);
        return static_cast<IKXCmdOLEDDisplay*>(pInterface);
    }
    std::vector<std::string> Digits(int d0, int d1, int d2) const
    {
        return Ps({{0xF8, 0x09, 0x01, 0x02, d0, d1, d2}});
    }
};

TEST_F(KXCmdOLEDDisplayTest, TextAndCharactersGoOutAsDigits)
{
    IKXCmdOLEDDisplay* pOled = Query();
    ASSERT_NE(pOled, nullptr);
    EXPECT_EQ(pOled->ItemCountGet(), 24);
    EXPECT_TRUE(pOled->DisplaySetText(L"123"));
    EXPECT_TRUE(pOled->SubmitToDevice());
    EXPECT_EQ(Wire(), Digits(0x06, 0x5B, 0x4F));

    // The rows build on each other, starting from 123: each changes one digit, and its expected
    // bytes still hold the digits set by earlier rows. Reordering them breaks the expectations.
    const struct {
        int32_t position;
        wchar_t character;
        int d0, d1, d2;
    } steps[] = {
        {0, L'[', 0x39, 0x5B, 0x4F}, {1, L'9', 0x39, 0x6F, 0x4F}, {2, L']', 0x39, 0x6F, 0x0F},
        {0, L' ', 0x00, 0x6F, 0x0F}, {1, L'A', 0x00, 0x77, 0x0F}, {2, L'Z', 0x00, 0x77, 0x5B},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.position);
        EXPECT_TRUE(pOled->DigitSetChar(step.position, step.character));
        EXPECT_TRUE(pOled->SubmitToDevice());
        EXPECT_EQ(Wire(), Digits(step.d0, step.d1, step.d2));
    }

    // A position outside the display is no error and changes nothing.
    EXPECT_TRUE(pOled->DigitSetChar(5, L'A'));
    // The seven-segment object returns false for such a position, but this one returns true, so
    // its result doesn't show that a character was placed.
    EXPECT_TRUE(pOled->SubmitToDevice());
    EXPECT_EQ(Wire(), std::vector<std::string>{});
    pOled->Release();
}

TEST_F(KXCmdOLEDDisplayTest, ModeReportGoesOutAtOnce)
{
    IKXCmdOLEDDisplay* pOled = Query();
    // No SubmitToDevice follows: each call sends its own report, with 0x02 in byte 5 for true and
    // 0x01 for false.
    EXPECT_TRUE(pOled->DisplaySetMode(true));
    EXPECT_TRUE(pOled->DisplaySetMode(false));
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, 0x01, 0x18, 0x02}, {0xF8, 0x09, 0x01, 0x18, 0x01}}));
    pOled->Release();
}

TEST_F(KXCmdOLEDDisplayTest, ForwardedFailuresAreLogged)
{
    IKXCmdOLEDDisplay* pOled = Query();
    EXPECT_FALSE(pOled->ItemSetOn(24));
    // Segment 0 is already off. The unchanged state comes back as false and is logged as a
    // failure, just like the bad index above.
    EXPECT_FALSE(pOled->ItemSetOff(0));
    EXPECT_EQ(DebugCount("KXCmdOLEDDisplay::ItemSetOn failed!\n"), 1u);
    EXPECT_EQ(DebugCount("KXCmdOLEDDisplay::ItemSetOff failed!\n"), 1u);
    EXPECT_TRUE(pOled->ItemSetOn(3));
    EXPECT_TRUE(pOled->SubmitToDevice());
    // Segment 3 is bit 3 of the first digit, hence 0x08.
    EXPECT_EQ(Wire(), Digits(0x08, 0x00, 0x00));
    pOled->Release();
}

TEST_F(KXCmdOLEDDisplayTest, ReleaseClearsTheDisplayAndBothReferences)
{
    IKXCmdOLEDDisplay* pOled = Query();
    EXPECT_EQ(Query(), pOled); // the same object to every query
    EXPECT_EQ(RefCount(), 3);  // the seven-segment object and the display
    pOled->DisplaySetText(L"R");
    pOled->SubmitToDevice();
    Wire();
    // One release is enough although Query ran twice, because the second query added no reference.
    // A caller must not release once per query.
    pOled->Release();
    EXPECT_EQ(Wire(), Digits(0x00, 0x00, 0x00));
    EXPECT_EQ(DebugCount("KXCmdLedSevenSegmentDisplayThreeDigits::~KXCmdLedSevenSegmentDisplayThreeDigits exited.\n"),
              1u);
    EXPECT_EQ(DebugCount("KXCmdOLEDDisplay::~KXCmdOLEDDisplay exited.\n"), 1u);
    EXPECT_EQ(RefCount(), 1);

    // The next query builds a new pair.
    IKXCmdOLEDDisplay* pNext = Query();
    ASSERT_NE(pNext, nullptr);
    EXPECT_EQ(RefCount(), 3);
    pNext->Release();
    Wire();
    // Both device references have to be back before DeviceRelease, or the device would outlive it
    // and the final message would be missing.
    EXPECT_EQ(RefCount(), 1);
    DeviceRelease();
    EXPECT_EQ(DebugCount("KXDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!\n"), 1u);
}

} // namespace
