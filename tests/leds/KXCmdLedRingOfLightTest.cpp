/*
 * Drives the ring-of-light object against a simulated wheel and compares the report bytes it puts
 * out with expected ones. A test changes LEDs in the object's model, calls SubmitToDevice and
 * reads the result with Wire(), which also empties the record, so a bare Wire() call discards
 * reports that are of no interest. One submission carries at most one LED, so several changes need
 * several submissions. Release sends too, and for that reason each object's release is followed by
 * another read.
 */
#include <functional>

#include "IKXCmdLedRingOfLight.h"
#include "device/KXCommandFactory.h"
#include "support/KXControlTestRig.h"

namespace {

using KXTest::DebugCount;

constexpr uint16_t kSingleCollectionWheel = 0x0001;
// Expected in the debug output when a submission finds no changed LED. ResultsAndIndexErrors also
// relies on this text containing "failed!", which is why it counts that word before it submits.
const char kNothingSent[] = "KXCmdLedRingOfLight::SubmitToDevice InternalSendCmdLedColorChange failed!\n";

class KXCmdLedRingOfLightTest : public KXTest::KXControlTest {
protected:
    void SetUp() override
    {
        KXControlTest::SetUp();
        WheelOpen(kSingleCollectionWheel);
    }
};

// One act followed by one SubmitToDevice. The result and the report are separate expectations
// because a submission can return true and still send nothing, as in the cases that stop the pass.
struct RingStep {
    std::function<void(IKXCmdLedRingOfLight*)> act;
    bool bResult;              // of the SubmitToDevice that follows
    std::vector<int> report;   // bytes 1 to 7; empty: nothing sent
};

TEST_F(KXCmdLedRingOfLightTest, OneLedPerSubmission)
{
    // Each case runs on a new object, while the steps inside it share that object's state. Levels
    // are percentages of 255, clamped and truncated: 50 gives 127 (0x7F), 250 gives 0xFF and -5
    // gives 0. Byte 4 is the LED index and bytes 5 to 7 are red, green and blue; trailing zero
    // bytes may be left out of a list.
    const struct {
        const char* name;
        std::vector<RingStep> steps;
    } cases[] = {
        {"red equal to the initial level still goes out",
         {{[](IKXCmdLedRingOfLight* p) { p->ItemSetColor(0, 100, 0, 0); }, true, {0xF8, 0x09, 0x11, 0x00, 0xFF, 0x00, 0x00}}}},
        {"blue on LED 1",
         {{[](IKXCmdLedRingOfLight* p) { p->ItemSetColor(1, 0, 0, 100); }, true, {0xF8, 0x09, 0x11, 0x01, 0x00, 0x00, 0xFF}}}},
        {"levels in percent",
         {{[](IKXCmdLedRingOfLight* p) { p->ItemSetColor(2, 50, 250, -5); }, true, {0xF8, 0x09, 0x11, 0x02, 0x7F, 0xFF, 0x00}}}},
        {"lowest changed LED first",
         {{[](IKXCmdLedRingOfLight* p) {
               // LED 3 is set before LED 1, yet LED 1 goes out first: the index decides, not the
               // order of the calls. The second submission sends LED 3 and the third finds
               // nothing, so it returns false.
               p->ItemSetColor(3, 0, 100, 0);
               p->ItemSetColor(1, 100, 0, 0);
           },
           true, {0xF8, 0x09, 0x11, 0x01, 0xFF, 0x00, 0x00}},
          {[](IKXCmdLedRingOfLight*) {}, true, {0xF8, 0x09, 0x11, 0x03, 0x00, 0xFF, 0x00}},
          {[](IKXCmdLedRingOfLight*) {}, false, {}}}},
        {"nothing to send", {{[](IKXCmdLedRingOfLight*) {}, false, {}}}},
        {"an LED never given a colour", {{[](IKXCmdLedRingOfLight* p) { p->ItemSetOn(2); }, false, {}}}},
        {"off changes the model only, black goes out",
         {{[](IKXCmdLedRingOfLight* p) { p->ItemSetColor(0, 100, 0, 0); }, true, {0xF8, 0x09, 0x11, 0x00, 0xFF}},
          {[](IKXCmdLedRingOfLight* p) { p->ItemSetOff(0); }, false, {}},
          {[](IKXCmdLedRingOfLight* p) { p->ItemSetColor(0, 0, 0, 0); }, true, {0xF8, 0x09, 0x11, 0x00, 0x00}}}},
        {"all off after a colour sends its LED dark",
         {{[](IKXCmdLedRingOfLight* p) { p->ItemSetColor(0, 100, 0, 0); }, true, {0xF8, 0x09, 0x11, 0x00, 0xFF}},
          {[](IKXCmdLedRingOfLight* p) {
               // The colour of LED 2 is overwritten before it is submitted, so its report carries
               // three zero levels.
               p->ItemSetColor(2, 0, 100, 0);
               p->ItemSetOff(-1);
           },
           true, {0xF8, 0x09, 0x11, 0x02}}}},
        {"an LED switched off before it was shown stops the pass",
         {{[](IKXCmdLedRingOfLight* p) {
               // LED 0 is changed but dark again by the time of the submission. That submission
               // returns true without a report, and LED 1 has to wait for the next one.
               p->ItemSetColor(0, 0, 100, 0);
               p->ItemSetOff(0);
               p->ItemSetColor(1, 100, 0, 0);
           },
           true, {}},
          {[](IKXCmdLedRingOfLight*) {}, true, {0xF8, 0x09, 0x11, 0x01, 0xFF}}}},
        {"all off before anything was shown stops the pass",
         {{[](IKXCmdLedRingOfLight* p) {
               p->ItemSetColor(1, 100, 0, 0);
               p->ItemSetOff(-1);
           },
           true, {}},
          {[](IKXCmdLedRingOfLight* p) { p->ItemSetOn(-1); }, false, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IKXCmdLedRingOfLight* pRing = KXCommandFactory::CreateRingOfLight(m_pBase);
        for (const RingStep& step : c.steps) {
            step.act(pRing);
            EXPECT_EQ(pRing->SubmitToDevice(), step.bResult);
            // An empty list stands for no report at all, not for a report full of zeros, so it
            // must not go through Ps.
            EXPECT_EQ(Wire(), step.report.empty() ? std::vector<std::string>{} : Ps({step.report}));
        }
        pRing->Release();
        // Release may have sent a dark report; without this read it would show up in the next
        // case.
        Wire();
    }
}

TEST_F(KXCmdLedRingOfLightTest, ResultsAndIndexErrors)
{
    IKXCmdLedRingOfLight* pRing = KXCommandFactory::CreateRingOfLight(m_pBase);
    // Valid indexes are 0 to 3. ItemSetOn and ItemSetOff also take -1 for all LEDs, but
    // ItemSetColor rejects it.
    EXPECT_EQ(pRing->ItemCountGet(), 4);
    EXPECT_FALSE(pRing->ItemSetColor(4, 100, 100, 100));
    EXPECT_FALSE(pRing->ItemSetColor(-1, 100, 100, 100));
    // False means "nothing changed" as well as "bad index", so a caller can't tell the two apart
    // by the result.
    EXPECT_FALSE(pRing->ItemSetOff(1)); // already off
    EXPECT_TRUE(pRing->ItemSetOn(1));
    EXPECT_FALSE(pRing->ItemSetOn(1)); // already on
    EXPECT_FALSE(pRing->ItemSetOn(4));
    EXPECT_FALSE(pRing->ItemSetOn(-2));
    EXPECT_EQ(DebugCount("failed!"), 0u);
    // LED 1 is on but was never given a colour, so there is still nothing to send.
    EXPECT_FALSE(pRing->SubmitToDevice());
    EXPECT_EQ(DebugCount(kNothingSent), 1u);
    pRing->Release();
}

TEST_F(KXCmdLedRingOfLightTest, ReleaseSendsAPendingChangeDark)
{
    IKXCmdLedRingOfLight* pRing = KXCommandFactory::CreateRingOfLight(m_pBase);
    EXPECT_EQ(RefCount(), 2);
    pRing->ItemSetColor(0, 100, 0, 0);
    pRing->SubmitToDevice();
    // Left unsubmitted on purpose: this is the pending change that Release has to deal with.
    pRing->ItemSetColor(1, 0, 100, 0);
    Wire();
    pRing->Release();
    // Only LED 1 is sent, with zero levels. LED 0, already shown red, gets no report of its own.
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, 0x11, 0x01}}));
    EXPECT_EQ(DebugCount("KXCmdLedRingOfLight::~KXCmdLedRingOfLight exited.\n"), 1u);
    EXPECT_EQ(RefCount(), 1);

    // Nothing pending: the off submission finds nothing to send.
    IKXCmdLedRingOfLight* pShown = KXCommandFactory::CreateRingOfLight(m_pBase);
    pShown->ItemSetColor(0, 100, 0, 0);
    pShown->SubmitToDevice();
    Wire();
    pShown->Release();
    EXPECT_EQ(Wire(), std::vector<std::string>{});
    EXPECT_EQ(RefCount(), 1);
}

} // namespace
