// The test client's routines and blink threads, run against the virtual rig:
// what each sends is compared as the device decoded it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "TestClient/KXTestRoutines.h"
#include "TestClient/ThreadLedFlag.h"
#include "TestClient/ThreadRevLed.h"
#include "support/KXRigTestSupport.h"

namespace {

using namespace KXRigTest;
using TextList = std::vector<std::string>;

// Builds the journal's text for a mask report, so 0x1C0 gives "rim rev LEDs mask 0x1C0". Three hex
// digits cover the nine LEDs, whose full mask is 0x1FF, and smaller masks are padded with zeros.
std::string Mask(uint32_t mask, const char* which = "rim")
{
    char text[48];
    std::snprintf(text, sizeof(text), "%s rev LEDs mask 0x%03X", which, mask);
    return text;
}

// Resets the global state of the routines around each test and owns the interfaces a test queries.
// Tests load a rig, call WheelOpen, fetch interfaces through Control, run a routine inside Console
// and then compare the journal with TextsStarting.
class RoutinesTest : public RigTest {
protected:
    void SetUp() override
    {
        RigTest::SetUp();
        // This setting and the globals below outlive a test, so they are put into a known state
        // here; TearDown sets the percentage back to 100.
        TestRoutinesWaitPercentSet(0);
        g_pTuningMenu = nullptr;
        g_pTuningMenu2 = nullptr;
        g_bCallbackCalled = false;
    }
    void TearDown() override
    {
        // The interfaces and the subscription were obtained from the wheel, so they are given up
        // before RigTest::TearDown releases it and resets the machine.
        for (IKXCmdControlBase* pControl : m_controls)
            pControl->Release();
        TestTuningMenuSubscribeEnd();
        TestRoutinesWaitPercentSet(100);
        RigTest::TearDown();
    }

    // The interface, released at the end of the test; null when the device has none.
    template <typename T>
    T* Control(uint32_t interfaceType, IKXDevice* pDevice = nullptr)
    {
        // Only an interface that was obtained is recorded, so TearDown never meets a null. T must
        // derive from IKXCmdControlBase, and a test that releases one itself must also take it off
        // the list.
        void* pInterface = nullptr;
        if ((pDevice != nullptr ? pDevice : m_pWheel)->QueryInterface(interfaceType, &pInterface) != KX_SUCCESS)
            return nullptr;
        m_controls.push_back(static_cast<T*>(pInterface));
        return static_cast<T*>(pInterface);
    }

    // Runs the routine, waits until its reports are in, returns its console text.
    template <typename F>
    std::string Console(F routine)
    {
        // Clearing the journal first means that later calls to TextsStarting see this routine's
        // reports alone. The capture lasts through Quiet, so text printed while the reports drain
        // is included.
        KXSim::RigEventsClear();
        testing::internal::CaptureStdout();
        routine();
        Quiet();
        return testing::internal::GetCapturedStdout();
    }

    std::vector<IKXCmdControlBase*> m_controls;
};

TEST_F(RoutinesTest, NullInterfacesDoNothing)
{
    const std::string output = Console([] {
        TestLedRevs(nullptr, nullptr, 10, 12);
        TestLedFlagColors(nullptr, nullptr, 10);
        TestSevenSegmentDisplay(nullptr);
        TestOledDisplay(nullptr);
        TestLedRingOfLight(nullptr);
        TestRumbleMotorsWheel(nullptr);
        TestRumbleMotorsPedals(nullptr);
        TestLedFlagSequence(nullptr);
        TestAllItemsFlash(nullptr);
        TestTuningMenuSubscribe(nullptr);
        TestFunction2(nullptr);
    });
    // The capture spans all the calls, so one line printed by any of them fails the test.
    EXPECT_EQ(output, "");
    EXPECT_EQ(g_pTuningMenu, nullptr);
    EXPECT_EQ(g_pTuningMenu2, nullptr);
}

// Rim types 7 and 8 show one colour at a time through LED 0, nothing else.
TEST_F(RoutinesTest, RevLedsOfAColourRimShowTheColourSequenceOnly)
{
    RigLoad(WheelRig("0x0004", 14, 6)); // wheel type 13, rim type 7
    WheelOpen();
    auto* pRim = Control<IKXCmdLedRevs>(KX_INTERFACETYPE_LED_REVS_WHEEL_RIM);
    ASSERT_NE(pRim, nullptr);
    EXPECT_EQ(Console([&] { TestLedRevs(pRim, nullptr, 7, 13); }), "\nTesting Wheel RevLEDs...\n");
    // The nine bits move in groups of three: 0x1C0, 0x038 and 0x007. The other masks join groups,
    // as 0x1F8 is 0x1C0 with 0x038 and 0x1C7 is 0x1C0 with 0x007, until 0x1FF lights all and 0
    // ends the sequence. The mirror is off and the white LED on for just this span.
    EXPECT_EQ(TextsStarting("rim"),
              (TextList{"rim-to-base rev LED mirror off", "rim white LED on", Mask(0x1C0), Mask(0x1F8), Mask(0x038),
                        Mask(0x03F), Mask(0x007), Mask(0x1C7), Mask(0x1FF), Mask(0x000),
                        "rim-to-base rev LED mirror on", "rim white LED off"}));
}

// Other rims walk their LEDs; wheel types 11 and 12 then walk the base's own.
TEST_F(RoutinesTest, RevLedsWalkTheRimThenTheBase)
{
    RigLoad(WheelRig("0x0005", 13, 1)); // wheel type 12, rim type 2
    WheelOpen();
    auto* pRim = Control<IKXCmdLedRevs>(KX_INTERFACETYPE_LED_REVS_WHEEL_RIM);
    auto* pBase = Control<IKXCmdLedRevs>(KX_INTERFACETYPE_LED_REVS_WHEEL_BASE);
    ASSERT_TRUE(pRim && pBase);
    EXPECT_EQ(Console([&] { TestLedRevs(pRim, pBase, 2, 12); }),
              "\nTesting Wheel RevLEDs...\nTesting Wheel Base RevLEDs...\n");

    TextList rim;
    // First a single LED moves from bit 8 down to bit 0, with a dark report after each: 0x100, 0,
    // 0x080, 0 and so on to 0x001, 0.
    for (int i = 0; i < 9; ++i) {
        rim.push_back(Mask(0x100u >> i));
        rim.push_back(Mask(0));
    }
    // Then the LEDs fill up from bit 0: 0x001 for i = 8, 0x003 for i = 7, up to 0x1FF for i = 0,
    // before the last dark report.
    for (int i = 8; i >= 0; --i)
        rim.push_back(Mask(0x1FFu >> i));
    rim.push_back(Mask(0));
    // The prefix "rim rev" leaves out the "rim-to-base rev" texts, which are compared on their own
    // below.
    EXPECT_EQ(TextsStarting("rim rev"), rim);

    TextList base;
    // The base fills from bit 8 down: i = 0 gives 0x100, i = 1 gives 0x180 and i = 8 gives 0x1FF.
    // The AND drops the bits shifted beyond the ninth LED.
    for (int i = 0; i < 9; ++i)
        base.push_back(Mask((0x1FFu << (8 - i)) & 0x1FF, "base"));
    // It then empties from bit 0 up: i = 8 gives 0x1FE, i = 7 gives 0x1FC, and i = 0 shifts all
    // nine bits out and leaves 0.
    for (int i = 8; i >= 0; --i)
        base.push_back(Mask((0x1FFu << (9 - i)) & 0x1FF, "base"));
    EXPECT_EQ(TextsStarting("base"), base);
    EXPECT_EQ(TextsStarting("rim-to-base"),
              (TextList{"rim-to-base rev LED mirror off", "rim-to-base rev LED mirror on"}));
}

TEST_F(RoutinesTest, RevLedsOfAnRgbRimAlsoGoWhiteOneByOne)
{
    RigLoad(WheelRig("0x0005", 13, 9)); // wheel type 12, rim type 10: RGB LEDs
    WheelOpen();
    auto* pRim = Control<IKXCmdLedRevs>(KX_INTERFACETYPE_LED_REVS_WHEEL_RIM);
    auto* pBase = Control<IKXCmdLedRevs>(KX_INTERFACETYPE_LED_REVS_WHEEL_BASE);
    ASSERT_TRUE(pRim && pBase);
    EXPECT_EQ(Console([&] { TestLedRevs(pRim, pBase, 10, 12); }),
              "\nTesting Wheel RevLEDs...\n\nTesting new RGB RevLEDs...\nTesting Wheel Base RevLEDs...\n");
    const TextList colours = TextsStarting("rim rev LEDs colours");
    // FFFF is white for one LED, so this text appears only once all nine have turned white. The
    // steps before it are not pinned down here.
    EXPECT_NE(std::find(colours.begin(), colours.end(),
                        "rim rev LEDs colours FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF"),
              colours.end());
    // The journal shows what passed by; the decoded state shows what remains, which must be nine
    // dark LEDs on both rim and base.
    const KXSim::RigDeviceState s = State();
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(s.rimRevs[i].on) << i;
        EXPECT_FALSE(s.baseRevs[i].on) << i;
    }
    EXPECT_FALSE(s.rimToBaseMirror.has_value()) << "rim type 10 sends no mirror report";
}

TEST_F(RoutinesTest, FlagColoursRunOnRimTenOrTwelveWithAButtonModule)
{
    // The last argument replaces the default DeviceModule of 21 with 0.
    RigLoad(WheelRig("0x0006", 15, 11, "", 0)); // rim type 12 without its button module
    WheelOpen();
    auto* pFlags = Control<IKXCmdLedFlag>(KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM);
    ASSERT_NE(pFlags, nullptr);
    EXPECT_EQ(Console([&] { TestLedFlagColors(m_pWheel, pFlags, 12); }), "");
    EXPECT_TRUE(TextsStarting("flag").empty());
    Console([&] { TestLedFlagColors(m_pWheel, pFlags, 11); });
    EXPECT_TRUE(TextsStarting("flag").empty());

    // The wheel is the same as in the two silent calls above, so it is the rim type passed as an
    // argument that lets the routine run.
    Console([&] { TestLedFlagColors(m_pWheel, pFlags, 10); });
    const TextList flags = TextsStarting("flag");
    // Seven colours on six LEDs make 42 reports, and switching off six LEDs makes 48. Colour
    // number c, counted from 0, covers all LEDs at index 6c + 5, hence 5 for the first and 41 for
    // the seventh.
    ASSERT_EQ(flags.size(), 7u * 6 + 6) << "each colour on each LED in turn, then each LED off";
    EXPECT_EQ(flags[5], "flag LEDs colours 001F 001F 001F 001F 001F 001F");
    EXPECT_EQ(flags[41], "flag LEDs colours FFFF FFFF FFFF FFFF FFFF FFFF");
    EXPECT_EQ(flags.back(), "flag LEDs colours 0000 0000 0000 0000 0000 0000");
}

TEST_F(RoutinesTest, SevenSegmentDisplayEndsDarkAfterItsPatterns)
{
    KXSim::LoadDefaultRig();
    WheelOpen();
    auto* pDisplay = Control<IKXCmdLedSevenSegmentDisplayThreeDigits>(KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY);
    ASSERT_NE(pDisplay, nullptr);
    EXPECT_EQ(Console([&] { TestSevenSegmentDisplay(pDisplay); }), "Testing Seven Segment Display...\n");
    const TextList digits = TextsStarting("display digits");
    ASSERT_GE(digits.size(), 5u);
    // Only the last five reports and the first are compared, so the number of patterns between
    // them may change. Bit 7 of a digit is its point: 7F reads "8" and FF reads "8.".
    EXPECT_EQ(TextList(digits.end() - 5, digits.end()),
              (TextList{"display digits F7 F7 F7 \"A.A.A.\"", "display digits 7F 7F 7F \"888\"",
                        "display digits EF EF EF \"9.9.9.\"", "display digits FF FF FF \"8.8.8.\"",
                        "display digits 00 00 00 \"   \""}));
    // One lit segment forms no known character, so the journal decodes it as a question mark.
    EXPECT_EQ(digits.front(), "display digits 01 00 00 \"?  \"") << "the segments come on one by one";
}

TEST_F(RoutinesTest, OledDisplayShowsEachTextAndCharacter)
{
    KXSim::LoadDefaultRig();
    WheelOpen();
    auto* pOled = Control<IKXCmdOLEDDisplay>(KX_INTERFACETYPE_OLED_DISPLAY);
    ASSERT_NE(pOled, nullptr);
    EXPECT_EQ(Console([&] { TestOledDisplay(pOled); }), "Testing OLED Display...\n");
    // Whole texts come first, then single characters that keep their own place with 00 for the
    // blanks, then mixed rows. A character has one code wherever it stands: 9 is 6F in both "987"
    // and "[9N".
    EXPECT_EQ(TextsStarting("display digits"),
              (TextList{"display digits 06 5B 4F \"123\"", "display digits 6F 7F 07 \"987\"",
                        "display digits 77 7C 58 \"ABC\"", "display digits 50 00 00 \"R  \"",
                        "display digits 00 6D 00 \" 5 \"", "display digits 00 00 54 \"  N\"",
                        "display digits 39 00 54 \"[ N\"", "display digits 39 6F 54 \"[9N\"",
                        "display digits 39 6F 0F \"[9]\"", "display digits 00 6F 0F \" 9]\"",
                        "display digits 00 77 0F \" A]\"", "display digits 00 77 5B \" A2\""}));
}

TEST_F(RoutinesTest, RingOfLightTakesFourColours)
{
    RigLoad(WheelRig("0x0005", 13, 1)); // the ring of light is not on product 0006
    WheelOpen();
    auto* pRing = Control<IKXCmdLedRingOfLight>(KX_INTERFACETYPE_LED_RING_OF_LIGHT);
    ASSERT_NE(pRing, nullptr);
    EXPECT_EQ(Console([&] { TestLedRingOfLight(pRing); }), "TestLedRingOfLight running...\n");
    EXPECT_EQ(TextsStarting("ring"),
              (TextList{"ring of light LED 0 colour FF 00 00", "ring of light LED 1 colour 00 00 FF",
                        "ring of light LED 2 colour FF 00 00", "ring of light LED 3 colour 00 FF 00"}));
    // Each LED had a report of its own, so the final state also proves that a later report left
    // the earlier LEDs alone. The journal's bytes FF 00 00 correspond to 0xFF0000 here.
    const KXSim::RigDeviceState s = State();
    const uint32_t expected[4] = {0xFF0000, 0x0000FF, 0xFF0000, 0x00FF00};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.ring[i].rgb, expected[i]) << i;
}

TEST_F(RoutinesTest, RumbleMotorsAlternateAndStop)
{
    KXSim::LoadDefaultRig();
    WheelOpen();
    auto* pWheelMotors = Control<IKXCmdRumbleMotors>(KX_INTERFACETYPE_RUMBLE_MOTORS_WHEEL);
    ASSERT_NE(pWheelMotors, nullptr);
    EXPECT_EQ(Console([&] { TestRumbleMotorsWheel(pWheelMotors); }), "Testing Wheel Vibration Motors...\n");
    TextList wheel;
    // Even steps drive the big motor and odd steps the small one, each at the full level of 255
    // with the other at 0. The eleventh report then stops both.
    for (int i = 0; i < 10; ++i)
        wheel.push_back(i % 2 == 0 ? "rim motors big 255 small 0 on" : "rim motors big 0 small 255 on");
    wheel.push_back("rim motors big 0 small 0 on");
    EXPECT_EQ(TextsStarting("rim motors"), wheel);

    // The pedal set has one motor: the second never takes a level.
    IKXDevice* pPedals = DeviceOpen(KX_DEVTYPE_PEDALS);
    ASSERT_NE(pPedals, nullptr);
    KXSim::RigEventsClear();
    auto* pPedalMotors = Control<IKXCmdRumbleMotors>(KX_INTERFACETYPE_RUMBLE_MOTORS_PEDALS, pPedals);
    ASSERT_NE(pPedalMotors, nullptr);
    EXPECT_EQ(Console([&] { TestRumbleMotorsPedals(pPedalMotors); }), "Testing GYT Vibration Motors via USB...\n");
    TextList pedals;
    // The odd steps would drive the second motor, so here they decode as 0 and 0. The tenth report
    // therefore already leaves the pedals still, and no separate stop report is expected.
    for (int i = 0; i < 10; ++i)
        pedals.push_back(i % 2 == 0 ? "pedal motors big 255 small 0 on" : "pedal motors big 0 small 0 on");
    EXPECT_EQ(TextsStarting("pedal motors", "pedals"), pedals);
    EXPECT_EQ(State("pedals").pedalRumbleViaWheelBase, true) << "switched on when the object was created";
    // Released by hand so that its effect can be seen while the pedals are still open. It was the
    // last interface recorded, so pop_back removes exactly this one and TearDown does not release
    // it again.
    pPedalMotors->Release();
    m_controls.pop_back();
    Quiet();
    EXPECT_EQ(State("pedals").pedalRumbleViaWheelBase, false);
    // RigTest::TearDown releases only m_pWheel, so the test gives back this second device itself,
    // after the interface obtained from it.
    pPedals->Release();
}

TEST_F(RoutinesTest, FlagSequenceAndAllItemsFlash)
{
    KXSim::LoadDefaultRig();
    WheelOpen();
    auto* pFlags = Control<IKXCmdLedFlag>(KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM);
    auto* pDisplay = Control<IKXCmdLedSevenSegmentDisplayThreeDigits>(KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY);
    ASSERT_TRUE(pFlags && pDisplay);
    EXPECT_EQ(Console([&] { TestLedFlagSequence(pFlags); }), "");
    const TextList sequence = TextsStarting("flag");
    ASSERT_EQ(sequence.size(), 7u);
    // Each word holds red in its low five bits, green in the middle six and blue in the top five.
    // Yellow is therefore 001F with 07E0, which makes 07FF, while cyan is FFE0 and magenta F81F.
    EXPECT_EQ(sequence[5], "flag LEDs colours 001F 07E0 F800 07FF FFE0 F81F") << "red, green, blue, yellow, cyan, magenta";
    EXPECT_EQ(sequence[6], "flag LEDs colours 0000 0000 0000 0000 0000 0000");

    // Both flashes share one journal, and the two prefixes below separate them again. Each is
    // expected to be one lit report followed by one dark one.
    Console([&] {
        TestAllItemsFlash(pFlags);
        TestAllItemsFlash(pDisplay);
    });
    EXPECT_EQ(TextsStarting("flag"), (TextList{"flag LEDs colours 001F 001F 001F 001F 001F 001F",
                                               "flag LEDs colours 0000 0000 0000 0000 0000 0000"}));
    EXPECT_EQ(TextsStarting("display"), (TextList{"display digits FF FF FF \"8.8.8.\"", "display digits 00 00 00 \"   \""}));
}

TEST_F(RoutinesTest, TuningMenuSubscriptionCallsBackOnTheWheelsOwnReports)
{
    KXSim::LoadDefaultRig();
    WheelOpen();
    TestTuningMenuSubscribe(m_pWheel);
    ASSERT_NE(g_pTuningMenu, nullptr);
    IKXCmdWheelTuningMenu* pFirst = g_pTuningMenu;
    TestTuningMenuSubscribe(m_pWheel);
    EXPECT_EQ(g_pTuningMenu, pFirst) << "queried once";

    // The same header as the data reports of the wheel: 0xFF, 0x03, then the active setup, here 1.
    // The setup's values all stay 0.
    std::vector<uint8_t> report(64, 0);
    report[0] = 0xFF;
    report[1] = 0x03;
    report[2] = 1;
    // The capture must begin before the report is pushed, or the callback's text could be missed.
    testing::internal::CaptureStdout();
    KXSim::InputPush(KXSim::DefaultRigWheelExtendedPath(), report);
    const bool bCalled = WaitUntil([] { return g_bCallbackCalled.load(); });
    // If the wait times out, this line expects no text, so the missing call is reported by the
    // next check alone.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), bCalled ? "Call Back Funtion Called!\n" : "");
    EXPECT_TRUE(bCalled);

    // Ending it destroys the menu once; a later subscription queries anew.
    TestTuningMenuSubscribeEnd();
    EXPECT_EQ(g_pTuningMenu, nullptr);
    // With no menu left, the second call must do nothing, which the Destroy count of 1 confirms.
    TestTuningMenuSubscribeEnd();
    EXPECT_EQ(KXTest::DebugCount("KXTuningMenu::Destroy\n"), 1u);
    TestTuningMenuSubscribe(m_pWheel);
    EXPECT_NE(g_pTuningMenu, nullptr);
}

TEST_F(RoutinesTest, FunctionTwoPrintsTheAngleAndSavesTheSetup)
{
    KXSim::LoadDefaultRig();
    WheelOpen();
    // On its own it reads, saves and destroys its tuning menu.
    const std::string alone = Console([&] { TestFunction2(m_pWheel); });
    // Only the beginning is compared, so the angle may have any value here; the second run below
    // fixes it at 900.
    EXPECT_EQ(alone.rfind("TestFunction2\nangle = ", 0), 0u) << alone;
    EXPECT_EQ(g_pTuningMenu2, nullptr);
    EXPECT_EQ(KXTest::DebugCount("KXTuningMenu::Destroy\n"), 1u);
    EXPECT_EQ(TextsStarting("tuning menu save"), (TextList{"tuning menu save setup 1"}));

    // Beside TestTuningMenuSubscribe it reads the same menu, which stays.
    TestTuningMenuSubscribe(m_pWheel);
    ASSERT_NE(g_pTuningMenu, nullptr);
    // Waits until the menu holds the wheel's data, since the routine prints what has been read so
    // far. The raw byte counts in tens of degrees: 90 is printed as 900.
    ASSERT_TRUE(WaitUntil([] {
        tm_data data;
        g_pTuningMenu->DataReportRead(&data);
        return data.Raw[KX_TM_BYTE_ROTATION_ANGLE] == 90;
    }));
    EXPECT_EQ(Console([&] { TestFunction2(m_pWheel); }), "TestFunction2\nangle = 900\n\n");
    EXPECT_EQ(g_TuningMenuData.Raw[KX_TM_BYTE_ROTATION_ANGLE], 90);
    EXPECT_EQ(KXTest::DebugCount("KXTuningMenu::Destroy\n"), 1u) << "the subscriber's menu is not destroyed";
    // A successful call on the subscriber's menu shows that it still works after TestFunction2 has
    // ended.
    EXPECT_TRUE(g_pTuningMenu->UserSetupSet(2));
}

// --- ThreadBase and the blink threads ---------------------------------------------

class GateThread : public ThreadBase {
public:
    // Run uses the members declared in this class, so the thread must end before they are
    // destroyed. Waiting in the base destructor would be too late, and without opening the gate
    // first the wait would never return.
    ~GateThread() override
    {
        m_bOpen = true;
        Wait(KXOs::INFINITE);
    }
    void Run() override
    {
        // Counts the times Run is entered, which lets a test tell a second start from a thread
        // that is merely still running.
        ++m_runs;
        while (!m_bOpen)
            KXOs::Sleep(1);
    }
    std::atomic<int> m_runs{0};
    std::atomic<bool> m_bOpen{false};
};

TEST_F(RoutinesTest, StartTwiceRunsOneThread)
{
    // Taken before any thread starts, so that each later count shows just the handles this thread
    // object holds.
    const size_t handles = KXSim::OpenHandleCount();
    GateThread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.Wait(0)) << "no thread yet";
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Start()) << "one thread is recorded already";
    ASSERT_TRUE(WaitUntil([&] { return thread.m_runs.load() == 1; }));
    EXPECT_TRUE(thread.IsRunning());
    // The gate is still closed, so this wait can only time out.
    EXPECT_FALSE(thread.Wait(20));
    EXPECT_EQ(KXSim::OpenHandleCount(), handles + 1) << "the second thread's handle was closed at once";
    thread.m_bOpen = true;
    ASSERT_TRUE(thread.Wait(KXOs::INFINITE));
    EXPECT_EQ(thread.m_runs.load(), 1) << "the second thread never ran";
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.Wait(0)) << "the ended thread's handle stays valid";
    EXPECT_FALSE(thread.Start()) << "until the owner closes it";

    thread.CloseThreadHandle();
    EXPECT_EQ(KXSim::OpenHandleCount(), handles);
    // The gate was left open, so this run returns at once. The test therefore waits for the run
    // count to reach 2 and not for IsRunning, which could already be false again.
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(WaitUntil([&] { return thread.m_runs.load() == 2; }));
}

// A waiter on another thread holds a copy of the handle while the thread
// ends: the copy stays valid and the wait ends signalled.
TEST_F(RoutinesTest, AWaitOverlappingTheThreadsEndSeesItEnd)
{
    // The waiter may enter Wait before, during or after the end of the thread. Repeating the round
    // gives these orders a chance to occur, and each must report the end.
    for (int round = 0; round < 20; ++round) {
        GateThread thread;
        ASSERT_TRUE(thread.Start());
        std::atomic<bool> bWaited{false};
        std::thread waiter([&] { bWaited = thread.Wait(KXOs::INFINITE); });
        thread.m_bOpen = true;
        // The waiter refers to both the thread object and bWaited, so it is joined before either
        // leaves scope.
        waiter.join();
        EXPECT_TRUE(bWaited.load()) << "round " << round;
    }
}

// LED interfaces that record what the blink threads do.
class RecordingLeds : public IKXCmdLedRevs {
public:
    // Nine items, which is why the colour sequences expected of the rev thread run from index 0 to
    // 8.
    int32_t ItemCountGet() override { return 9; }
    bool ItemSetOn(int32_t index) override { return Note("on " + std::to_string(index)); }
    bool ItemSetOff(int32_t index) override { return Note("off " + std::to_string(index)); }
    bool SubmitToDevice() override { return Note("submit"); }
    // The tests own the recorders as local objects, so a release must not delete them.
    void Release() override {}
    bool ItemSetColor(int32_t index, int32_t color, int32_t intensity) override
    {
        char text[48];
        std::snprintf(text, sizeof(text), "colour %d %06X %d", index, static_cast<unsigned>(color), intensity);
        return Note(text);
    }
    // Calls that the blink threads are not expected to make are noted by name, so one that does
    // occur shows up in a comparison of the log.
    bool ItemSetColor(int32_t, int32_t, int32_t, int32_t) override { return Note("percentages"); }
    bool RimToBaseRevLedsMirrorEnable(bool) override { return Note("mirror"); }
    void RimWhiteLEDSet(bool) override { Note("white"); }

    std::vector<std::string> Calls()
    {
        // The blink thread writes while the test reads, so the caller gets a copy made under the
        // lock.
        std::lock_guard<std::mutex> lock(m_mx);
        return m_calls;
    }
    size_t Submits()
    {
        const std::vector<std::string> calls = Calls();
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), "submit"));
    }

private:
    bool Note(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_mx);
        // The log stops growing at 1000 calls, though later ones still report success. Checks that
        // wait for growth rely on staying below that limit.
        if (m_calls.size() < 1000)
            m_calls.push_back(call);
        return true;
    }
    std::mutex m_mx;
    std::vector<std::string> m_calls;
};

// Passes its calls on to a RecordingLeds, so flag and rev threads leave the same kind of log and a
// test can read either through m_leds.
class RecordingFlags : public IKXCmdLedFlag {
public:
    int32_t ItemCountGet() override { return m_leds.ItemCountGet(); }
    bool ItemSetOn(int32_t index) override { return m_leds.ItemSetOn(index); }
    bool ItemSetOff(int32_t index) override { return m_leds.ItemSetOff(index); }
    bool SubmitToDevice() override { return m_leds.SubmitToDevice(); }
    void Release() override {}
    bool ItemSetColor(int32_t index, int32_t color, int32_t intensity) override
    {
        return m_leds.ItemSetColor(index, color, intensity);
    }
    bool ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue) override
    {
        return m_leds.ItemSetColor(index, red, green, blue);
    }
    RecordingLeds m_leds;
};

// Both ends are included: 0 to 2 with FFFF00 gives "colour 0 FFFF00 100" up to "colour 2 FFFF00
// 100". The wording must match RecordingLeds::ItemSetColor, and 100 is the intensity.
std::vector<std::string> ColourCalls(int32_t first, int32_t last, const char* colour)
{
    std::vector<std::string> calls;
    for (int32_t i = first; i <= last; ++i)
        calls.push_back("colour " + std::to_string(i) + " " + colour + " 100");
    return calls;
}

std::string FlagColours(const char* word)
{
    std::string text = "flag LEDs colours";
    for (int i = 0; i < 6; ++i)
        text += std::string(" ") + word;
    return text;
}

// What the wheel's flag LEDs show: red, off, yellow, off, red, ... one
// report per step.
TEST_F(RoutinesTest, FlagBlinkThreadShowsRedOffYellowOffOnTheWheel)
{
    KXSim::LoadDefaultRig();
    WheelOpen();
    auto* pFlags = Control<IKXCmdLedFlag>(KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM);
    ASSERT_NE(pFlags, nullptr);
    ThreadLedFlag thread(pFlags);
    ASSERT_TRUE(thread.Start());
    // Five reports cover the cycle of four steps and its return to red.
    ASSERT_TRUE(WaitUntil([] { return TextsStarting("flag").size() >= 5; }, 10000));
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    // Reports may still be queued when the thread has ended. Letting them arrive keeps the journal
    // and the state read below in agreement.
    Quiet();

    struct Step {
        const char* word;
        uint32_t rgb;
    };
    // Pairs the word sent with the colour the device decodes. The word has red in its low bits and
    // rgb has it in the high ones, so yellow is 07FF in one and FFFF00 in the other.
    const Step steps[] = {{"001F", 0xFF0000}, {"0000", 0}, {"07FF", 0xFFFF00}, {"0000", 0}};
    const TextList flags = TextsStarting("flag");
    ASSERT_GE(flags.size(), 5u);
    for (size_t i = 0; i < flags.size(); ++i)
        EXPECT_EQ(flags[i], FlagColours(steps[i % 4].word)) << "step " << i;
    // The wheel shows the last step's colour.
    const Step& last = steps[(flags.size() - 1) % 4];
    // The number of reports depends on when Stop took effect, so the last step is computed: five
    // reports end on red, six on off.
    const KXSim::RigDeviceState s = State();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.flags[i].on, last.rgb != 0) << i;
        EXPECT_EQ(s.flags[i].rgb, last.rgb) << i;
    }
}

TEST_F(RoutinesTest, RevBlinkThreadAlternatesItsColoursAndOff)
{
    RecordingLeds revs;
    ThreadRevLed thread(&revs);
    ASSERT_TRUE(thread.Start());
    // The second submit completes one cycle of colours and off. More calls may follow before Stop,
    // so only the start of the log is compared.
    ASSERT_TRUE(WaitUntil([&] { return revs.Submits() >= 2; }, 5000));
    thread.Stop();
    // One cycle is 20 calls: three LEDs each in yellow, red and blue, a submit, nine LEDs set to
    // black and another submit.
    std::vector<std::string> expected = ColourCalls(0, 2, "FFFF00");
    for (const auto& part : {ColourCalls(3, 5, "FF0000"), ColourCalls(6, 8, "0000FF"), {std::string("submit")},
                             ColourCalls(0, 8, "000000"), {std::string("submit")}})
        expected.insert(expected.end(), part.begin(), part.end());
    const std::vector<std::string> calls = revs.Calls();
    // Must stop the test when the log is too short, because the iterator range below would
    // otherwise run past its end.
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(expected.size())), expected);
}

// Both blink threads end when stopped and when destroyed, each after the
// step it was in, and leave no handle open.
TEST_F(RoutinesTest, BlinkThreadsStopAndTheirDestructorsEndThem)
{
    // Each case builds its thread on the same recorder type, the rev thread directly on the inner
    // m_leds, so the loop below can check both alike.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ThreadBlink>(RecordingFlags&)> make;
    };
    const Case cases[] = {
        {"flag LEDs", [](RecordingFlags& leds) { return std::make_unique<ThreadLedFlag>(&leds); }},
        {"rev LEDs", [](RecordingFlags& leds) { return std::make_unique<ThreadRevLed>(&leds.m_leds); }},
    };
    const size_t handles = KXSim::OpenHandleCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFlags leds;
        std::unique_ptr<ThreadBlink> thread = c.make(leds);
        ASSERT_TRUE(thread->Start());
        ASSERT_TRUE(WaitUntil([&] { return leds.m_leds.Submits() >= 1; }, 5000));
        thread->Stop();
        EXPECT_FALSE(thread->IsRunning());
        // Counted once the thread has ended, so nothing is added until the next start, and any
        // growth beyond this number comes from the second run.
        const size_t calls = leds.m_leds.Calls().size();
        EXPECT_TRUE(thread->Wait(0));

        // Started again, it blinks again; its destructor ends it.
        thread->CloseThreadHandle();
        ASSERT_TRUE(thread->Start());
        ASSERT_TRUE(WaitUntil([&] { return leds.m_leds.Calls().size() > calls; }, 5000));
        // Destroys the thread object while it is blinking, without a Stop before it. The recorder
        // is declared earlier in the loop body and so outlives the thread that calls it.
        thread.reset();
        EXPECT_EQ(KXSim::OpenHandleCount(), handles) << "the event and the thread's handle are closed";
    }
}

} // namespace
