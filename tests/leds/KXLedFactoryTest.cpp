/*
 * Builds LED and display objects through the factory with a null device and checks how they fail.
 * Creation still succeeds, with a logged message, and a later send returns false and logs which
 * method had no channel. Reports that go out without a submission are covered separately, as is
 * the one creation that returns null.
 */
#include <functional>

#include "IKXCmdLedFlag.h"
#include "IKXCmdLedRevs.h"
#include "IKXCmdLedRingOfLight.h"
#include "IKXCmdLedSevenSegmentDisplayThreeDigits.h"
#include "IKXCmdOLEDDisplay.h"
#include "device/KXCommandFactory.h"
#include "support/KXTestRig.h"

namespace {

using KXTest::DebugCount;

class KXLedWithoutChannelTest : public KXTest::KXSimTest {};

// An object without a device has no channel: every send fails, is logged and
// never reaches for the missing channel; the model still works.
TEST_F(KXLedWithoutChannelTest, SendsFailWithoutAChannel)
{
    // The expected text names the class that does the sending, which needn't be the one created:
    // both kinds of rev LEDs log as KXCmdLedRevsBase, and the OLED display logs through its
    // seven-segment object.
    const struct {
        const char* name;
        std::function<IKXCmdControlBase*()> create;
        const char* message;
    } cases[] = {
        {"rim rev LEDs", [] { return KXCommandFactory::CreateLedRevsWheelRim(nullptr, 12, 7); },
         "KXCmdLedRevsBase::SubmitToDevice failed! NULL == m_pICmdUsbHid\n"},
        {"base rev LEDs", [] { return KXCommandFactory::CreateLedRevsWheelBase(nullptr, 12, 2); },
         "KXCmdLedRevsBase::SubmitToDevice failed! NULL == m_pICmdUsbHid\n"},
        {"RGB rev LEDs", [] { return KXCommandFactory::CreateLedRevsWheelRimRGB(nullptr, 14, 12); },
         "KXCmdRGBLedRevs::SubmitToDevice failed! NULL == m_pICmdUsbHid\n"},
        {"single-collection rev LEDs", [] { return KXCommandFactory::CreateLedRevNoMultiTopLvl(nullptr, 0); },
         "KXCmdLedBaseNoMultiTopLvl::SubmitToDevice failed! NULL == m_pICmdUsbHid\n"},
        {"single-collection flag LEDs", [] { return KXCommandFactory::CreateLedFlagNoMultiTopLvl(nullptr, 17); },
         "KXCmdLedBaseNoMultiTopLvl::SubmitToDevice failed! NULL == m_pICmdUsbHid\n"},
        {"flag LEDs", [] { return KXCommandFactory::CreateLedFlag(nullptr); },
         "KXCmdLedFLag::SubmitToDevice failed! NULL == m_pICmdUsbHid\n"},
        {"ring of light", [] { return KXCommandFactory::CreateRingOfLight(nullptr); },
         "KXCmdLedRingOfLight::SubmitToDevice failed! NULL == m_pICmdUsbHid\n"},
        {"seven-segment display", [] { return KXCommandFactory::CreateSevenSegmentDisplay(nullptr, false); },
         "KXCmdLedSevenSegmentDisplayThreeDigits::SubmitToDevice failed! NULL == m_pICmdUsbHid\n"},
        {"OLED display",
         [] {
             // The seven-segment object is handed over to the display; the loop releases just the
             // display.
             return KXCommandFactory::CreateOledDisplay(nullptr,
                                                        KXCommandFactory::CreateSevenSegmentDisplay(nullptr, true));
         },
         "KXCmdLedSevenSegmentDisplayThreeDigits::SubmitToDevice failed! NULL == m_pICmdUsbHid\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The messages are counted, so output from the previous case has to go first.
        KXSim::DebugOutputClear();
        IKXCmdControlBase* pObject = c.create();
        ASSERT_NE(pObject, nullptr);
        // Logged during creation. The text ends differently from the submission's message, which
        // names m_pICmdUsbHid, so the two counts don't mix.
        EXPECT_NE(DebugCount("failed! NULL == m_pDevice\n"), 0u);
        pObject->ItemSetOn(0);
        // The channel is checked before the changes: a ring LED without a colour has nothing to
        // send, yet the message is the one about the channel.
        EXPECT_FALSE(pObject->SubmitToDevice());
        // Counted before Release, whose own submission could log the same text again.
        EXPECT_EQ(DebugCount(c.message), 1u);
        pObject->Release();
    }
}

TEST_F(KXLedWithoutChannelTest, ImmediateReportsFailWithoutAChannel)
{
    IKXCmdLedRevs* pRevs = KXCommandFactory::CreateLedRevsWheelRim(nullptr, 12, 2);
    // Fails in the call itself, with no SubmitToDevice, because this setting is sent at once.
    EXPECT_FALSE(pRevs->RimToBaseRevLedsMirrorEnable(false));
    EXPECT_EQ(DebugCount("KXCmdLedRevsBase::RimToBaseRevLedsMirrorEnable failed! NULL == m_pICmdUsbHid\n"), 1u);
    pRevs->Release();

    IKXCmdOLEDDisplay* pOled =
        KXCommandFactory::CreateOledDisplay(nullptr, KXCommandFactory::CreateSevenSegmentDisplay(nullptr, true));
    EXPECT_TRUE(pOled->DisplaySetMode(true)); // the display drops the result
    // With the result dropped, this message is the only sign that the mode wasn't sent.
    EXPECT_EQ(DebugCount("KXCmdLedSevenSegmentDisplayThreeDigits::DisplaySetMode failed! NULL == m_pICmdUsbHid\n"),
              1u);
    pOled->Release();
}

TEST_F(KXLedWithoutChannelTest, OledDisplayNeedsASevenSegmentObject)
{
    // A null device still yields an object, but a null seven-segment object yields none, so this
    // result must be checked before use.
    EXPECT_EQ(KXCommandFactory::CreateOledDisplay(nullptr, nullptr), nullptr);
}

} // namespace
