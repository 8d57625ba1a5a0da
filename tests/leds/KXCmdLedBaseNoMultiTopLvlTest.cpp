/*
 * Checks the LED control that gives each LED one bit for red, one for green and one for blue, on a
 * wheel opened with a single collection. A test takes an object from the command factory as a rev
 * or a flag view, changes LEDs through it and submits; the whole state then travels as one report
 * with four bytes of flag bits. Wire() hands over the reports written since its last call, so the
 * tests call it both to compare and to discard. A living object holds a reference on the device,
 * and its Release writes dark reports of its own.
 */
#include <functional>

#include "IKXCmdLedFlag.h"
#include "IKXCmdLedRevs.h"
#include "device/KXCommandFactory.h"
#include "support/KXControlTestRig.h"

namespace {

using KXTest::DebugCount;

constexpr uint16_t kSingleCollectionWheel = 0x0001;

class KXCmdLedNoMultiTopLvlTest : public KXTest::KXControlTest {
protected:
    void SetUp() override
    {
        // GoogleTest runs this override in place of the rig's, so the rig's own SetUp must be
        // called from here.
        KXControlTest::SetUp();
        WheelOpen(kSingleCollectionWheel);
    }
    // The two views of one object, as the device hands them out.
    IKXCmdLedRevs* Revs() { return KXCommandFactory::CreateLedRevNoMultiTopLvl(m_pBase, 0); }
    // Flag LEDs run downwards from start bit 17: LED 0 takes bits 15 to 17 and LED 5 bits 0 to 2,
    // with red the lowest of the three. Rev LEDs run upwards from bit 0, so LED n takes bits 3n to
    // 3n + 2.
    IKXCmdLedFlag* Flags() { return KXCommandFactory::CreateLedFlagNoMultiTopLvl(m_pBase, 17); }
};

struct FlagBitsCase {
    const char* name;
    bool bRevs;
    // Gets both views of the same object: switching and submitting go through the control base,
    // colours through the flag view.
    std::function<void(IKXCmdControlBase*, IKXCmdLedFlag*)> act;
    // The four bytes after the command byte hold flag bits 0 to 31, lowest byte first.
    std::vector<std::vector<int>> wire;
};

TEST_F(KXCmdLedNoMultiTopLvlTest, ColourFlagsReportAtEverySubmission)
{
    // Switching on without a colour uses a default by position: rev LEDs 0 to 2 get red and green,
    // 3 to 5 red, 6 to 8 blue. For all nine that is bits 0, 1, 3, 4, 6, 7 (0xDB), bits 9, 12, 15
    // (0x92), bits 20 and 23 (0x90) and bit 26 (0x04).
    const FlagBitsCase cases[] = {
        {"rev LED 0", true, [](IKXCmdControlBase* p, IKXCmdLedFlag*) { p->ItemSetOn(0); p->SubmitToDevice(); },
         {{0xF8, 0x09, 0x0A, 0x03, 0x00, 0x00, 0x00}}},
        {"all rev LEDs", true, [](IKXCmdControlBase* p, IKXCmdLedFlag*) { p->ItemSetOn(-1); p->SubmitToDevice(); },
         {{0xF8, 0x09, 0x0A, 0xDB, 0x92, 0x90, 0x04}}},
        {"red without intensity", true,
         [](IKXCmdControlBase* p, IKXCmdLedFlag* f) {
             // One bit per component cannot hold a level, so intensity 0 still lights the LED. Red
             // of LED 2 is bit 3 * 2 = 6, which is 0x40 in the first flag byte.
             f->ItemSetColor(2, 0xFF0000, 0);
             p->SubmitToDevice();
             // A level of 30 is enough to set the bit: red of LED 3 is bit 9, 0x02 in the second
             // flag byte. LED 2 keeps its bit, so the second report shows both.
             f->ItemSetColor(3, 30, 0, 0);
             p->SubmitToDevice();
         },
         {{0xF8, 0x09, 0x0A, 0x40, 0x00, 0x00, 0x00}, {0xF8, 0x09, 0x0A, 0x40, 0x02, 0x00, 0x00}}},
        {"every colour of the table", true,
         [](IKXCmdControlBase* p, IKXCmdLedFlag* f) {
             // The last value, 0x424242, is not a colour the control knows; it counts as black and
             // LED 6 adds no bits.
             const int32_t colours[] = {0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF, 0x424242};
             for (int32_t i = 0; i < 7; ++i)
                 f->ItemSetColor(i, colours[i], 100);
             p->SubmitToDevice();
         },
         // red, green, blue of LEDs 0 to 6 from bit 0 on: 010 001 110 011 101 111 000
         {{0xF8, 0x09, 0x0A, 0xE2, 0xDC, 0x03, 0x00}}},
        {"unchanged state is sent again", true,
         [](IKXCmdControlBase* p, IKXCmdLedFlag*) {
             // The default of LED 8 is blue, bit 26, so 0x04 in the last byte. Nothing changes
             // between the two submissions, yet both must write a report.
             p->ItemSetOn(8);
             p->SubmitToDevice();
             p->SubmitToDevice();
         },
         {{0xF8, 0x09, 0x0A, 0x00, 0x00, 0x00, 0x04}, {0xF8, 0x09, 0x0A, 0x00, 0x00, 0x00, 0x04}}},
        {"all off after lit LEDs", true,
         [](IKXCmdControlBase* p, IKXCmdLedFlag*) {
             p->ItemSetOn(-1);
             p->SubmitToDevice();
             p->ItemSetOff(-1);
             p->SubmitToDevice();
         },
         {{0xF8, 0x09, 0x0A, 0xDB, 0x92, 0x90, 0x04}, {0xF8, 0x09, 0x0A, 0x00, 0x00, 0x00, 0x00}}},
        {"flag LED 0", false, [](IKXCmdControlBase* p, IKXCmdLedFlag*) { p->ItemSetOn(0); p->SubmitToDevice(); },
         {{0xF8, 0x09, 0x0B, 0x00, 0x80, 0x01, 0x00}}},
        {"blue on flag LED 5", false,
         [](IKXCmdControlBase* p, IKXCmdLedFlag* f) { f->ItemSetColor(5, 0x0000FF, 100); p->SubmitToDevice(); },
         {{0xF8, 0x09, 0x0B, 0x04, 0x00, 0x00, 0x00}}},
        {"all flag LEDs, then one off", false,
         [](IKXCmdControlBase* p, IKXCmdLedFlag*) {
             p->ItemSetOn(-1);
             p->SubmitToDevice();
             // Takes bits 15 and 16 away again: 0xB6 becomes 0x36 and the 0x01 of the third byte
             // becomes 0.
             p->ItemSetOff(0);
             p->SubmitToDevice();
         },
         // LEDs 3 to 5 red (bits 6, 3, 0), LEDs 0 to 2 red and green (bits 9/10, 12/13, 15/16)
         {{0xF8, 0x09, 0x0B, 0x49, 0xB6, 0x01, 0x00}, {0xF8, 0x09, 0x0B, 0x49, 0x36, 0x00, 0x00}}},
    };
    for (const FlagBitsCase& c : cases) {
        SCOPED_TRACE(c.name);
        IKXCmdLedFlag* pFlagView = nullptr;
        IKXCmdControlBase* pControl = nullptr;
        IKXCmdLedRevs* pRevs = nullptr;
        if (c.bRevs) {
            pRevs = Revs();
            // A cast across to the other interface of the same object. It yields null if the
            // object does not implement that interface, hence the assertion before the pointer is
            // used.
            pFlagView = dynamic_cast<IKXCmdLedFlag*>(pRevs);
            pControl = pRevs;
        } else {
            pFlagView = Flags();
            pControl = pFlagView;
        }
        ASSERT_NE(pFlagView, nullptr);
        c.act(pControl, pFlagView);
        EXPECT_EQ(Wire(), Ps(c.wire));
        // Ends the object, so neither view may be used after this.
        pControl->Release();
        // Drops the dark reports written by Release, which would otherwise be compared with the
        // next case.
        Wire();
    }
}

TEST_F(KXCmdLedNoMultiTopLvlTest, BothViewsLeadToTheSameOperations)
{
    IKXCmdLedRevs* pRevs = Revs();
    IKXCmdLedFlag* pFlags = dynamic_cast<IKXCmdLedFlag*>(pRevs);
    ASSERT_NE(pFlags, nullptr);
    IKXCmdControlBase* pRevsBase = pRevs;
    IKXCmdControlBase* pFlagsBase = pFlags;
    // Each view contains its own control base, so the two base pointers differ although they
    // belong to one object. The casts to void* make this a plain comparison of addresses.
    ASSERT_NE(static_cast<void*>(pRevsBase), static_cast<void*>(pFlagsBase));
    EXPECT_EQ(pRevsBase->ItemCountGet(), 9);
    EXPECT_EQ(pFlagsBase->ItemCountGet(), 9);
    // Changes made through either view must meet in one state: LED 0 gives bits 0 and 1, blue on
    // LED 1 gives bit 5, together 0x23.
    EXPECT_TRUE(pFlagsBase->ItemSetOn(0));
    EXPECT_TRUE(pRevs->ItemSetColor(1, 0x0000FF, 100));
    EXPECT_TRUE(pRevsBase->SubmitToDevice());
    // Zero levels clear bit 5 again, which leaves 0x03.
    EXPECT_TRUE(pFlags->ItemSetColor(1, 0, 0, 0));
    EXPECT_TRUE(pFlagsBase->SubmitToDevice());
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, 0x0A, 0x23, 0x00, 0x00, 0x00}, {0xF8, 0x09, 0x0A, 0x03, 0x00, 0x00, 0x00}}));
    pFlagsBase->Release(); // ends the object through either view
    Wire();
    EXPECT_EQ(RefCount(), 1);
}

TEST_F(KXCmdLedNoMultiTopLvlTest, RevViewWhiteLedAndMirror)
{
    IKXCmdLedRevs* pRevs = Revs();
    EXPECT_FALSE(pRevs->RimToBaseRevLedsMirrorEnable(true));
    pRevs->RimWhiteLEDSet(true);
    EXPECT_EQ(Wire(), std::vector<std::string>{});
    // The stored white LED state goes out ahead of the flag bits, and the flag bits are sent
    // although no LED was touched.
    EXPECT_TRUE(pRevs->SubmitToDevice());
    EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, 0x02, 0x01}, {0xF8, 0x09, 0x0A}}));
    pRevs->Release();
}

TEST_F(KXCmdLedNoMultiTopLvlTest, IndexErrors)
{
    IKXCmdLedRevs* pRevs = Revs();
    IKXCmdLedFlag* pFlags = Flags();
    EXPECT_EQ(pFlags->ItemCountGet(), 6);
    // The highest valid index is one below the item count, 8 for rev and 5 for flag LEDs.
    // ItemSetOn and ItemSetOff take -1 as all LEDs, so -2 is the first negative error there, while
    // ItemSetColor refuses -1 as well.
    EXPECT_FALSE(pRevs->ItemSetOn(9));
    EXPECT_FALSE(pFlags->ItemSetOn(6));
    EXPECT_FALSE(pFlags->ItemSetOn(-2));
    EXPECT_FALSE(pRevs->ItemSetOff(9));
    EXPECT_FALSE(pRevs->ItemSetColor(9, 100, 0, 0));
    EXPECT_FALSE(pFlags->ItemSetColor(-1, 0xFF0000, 100));
    EXPECT_EQ(DebugCount("KXCmdLedBaseNoMultiTopLvl::ItemSetOn failed! LedIndex: 9\n"), 1u);
    EXPECT_EQ(DebugCount("KXCmdLedBaseNoMultiTopLvl::ItemSetOn failed! LedIndex: 6\n"), 1u);
    EXPECT_EQ(DebugCount("KXCmdLedBaseNoMultiTopLvl::ItemSetOn failed! LedIndex: -2\n"), 1u);
    EXPECT_EQ(DebugCount("KXCmdLedBaseNoMultiTopLvl::ItemSetOff failed! LedIndex: 9\n"), 1u);
    EXPECT_EQ(DebugCount("KXCmdLedBaseNoMultiTopLvl::ItemSetColor failed! LedIndex: 9\n"), 1u);
    EXPECT_EQ(DebugCount("KXCmdLedBaseNoMultiTopLvl::ItemSetColor failed! LedIndex: -1\n"), 1u);
    pRevs->Release();
    pFlags->Release();
}

TEST_F(KXCmdLedNoMultiTopLvlTest, StartBitOutsideTheFieldStaysInside)
{
    // Only 0 and 17 come from the device; any other start must not write
    // outside the 32 flag bits.
    IKXCmdLedRevs* pRevs = KXCommandFactory::CreateLedRevNoMultiTopLvl(m_pBase, 40);
    pRevs->ItemSetOn(-1);
    EXPECT_TRUE(pRevs->SubmitToDevice());
    pRevs->Release();
    IKXCmdLedFlag* pFlags = KXCommandFactory::CreateLedFlagNoMultiTopLvl(m_pBase, -9);
    pFlags->ItemSetOn(-1);
    EXPECT_TRUE(pFlags->SubmitToDevice());
    pFlags->Release();
    // Each object writes one report when submitted and two when released: 2 * (1 + 2) = 6.
    EXPECT_EQ(Wire().size(), 6u);
    EXPECT_EQ(RefCount(), 1);
}

TEST_F(KXCmdLedNoMultiTopLvlTest, ReleaseSendsTwoDarkReports)
{
    const struct {
        bool bRevs;
        int command;
    } variants[] = {{true, 0x0A}, {false, 0x0B}};
    for (const auto& v : variants) {
        SCOPED_TRACE(v.command);
        // Both branches are cast to the common base because the two interface pointers have no
        // common type for the conditional operator.
        IKXCmdControlBase* pLeds = v.bRevs ? static_cast<IKXCmdControlBase*>(Revs())
                                           : static_cast<IKXCmdControlBase*>(Flags());
        EXPECT_EQ(RefCount(), 2);
        pLeds->ItemSetOn(-1);
        pLeds->SubmitToDevice();
        // Takes the lit report off the wire so that only those of Release are compared.
        Wire();
        pLeds->Release();
        EXPECT_EQ(Wire(), Ps({{0xF8, 0x09, v.command}, {0xF8, 0x09, v.command}}));
        EXPECT_EQ(RefCount(), 1);
    }
}

} // namespace
