/*
 * Plays fixed patterns on LEDs, displays and rumble motors, and drives the tuning menu through two
 * global pointers. A typical step changes items through the interface, sends the change with
 * SubmitToDevice and pauses in Wait, which scales the pauses by one shared percentage. The public
 * routines check their pointers and choose patterns by rim and wheel type; the helpers in the
 * unnamed namespace rely on that check and use the pointer at once. The tuning-menu routines
 * depend on each other: TestFunction2 looks at the subscription's pointer before it destroys its
 * own.
 */
#include "TestClient/KXTestRoutines.h"

#include <initializer_list>

#include "KXDeviceTypes.h"
#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "platform/KXPlatform.h"

IKXCmdWheelTuningMenu* g_pTuningMenu = nullptr;
// TestFunction2 leaves this null when it returns, so its next call queries the device afresh.
IKXCmdWheelTuningMenu* g_pTuningMenu2 = nullptr;
tm_data g_TuningMenuData = {};
std::atomic<bool> g_bCallbackCalled{false};

namespace {

constexpr int32_t kRed = 0xFF0000;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kBlue = 0x0000FF;
constexpr int32_t kYellow = 0xFFFF00;
constexpr int32_t kCyan = 0x00FFFF;
constexpr int32_t kMagenta = 0xFF00FF;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0;
constexpr int32_t kAllItems = -1;
constexpr int32_t kFlagLedCount = 6;

// Atomic, so that a change made on another thread while a routine runs takes effect at its next
// Wait.
std::atomic<uint32_t> g_waitPercent{100};

void Wait(uint32_t milliseconds)
{
    // The product is formed in 64 bits, so a long wait cannot overflow before the division. The
    // division rounds down: at 50 percent 300 ms becomes 150, while at 5 percent 16 ms gives 80 /
    // 100 = 0 and the sleep is left out.
    const uint32_t scaled = static_cast<uint32_t>(static_cast<uint64_t>(milliseconds) * g_waitPercent.load() / 100);
    if (scaled != 0)
        KXOs::Sleep(scaled);
}

// Rims whose rev LEDs show one colour at a time through LED 0.
bool IsColourRim(int32_t rimType)
{
    return rimType == 7 || rimType == 8;
}

// Shows seven colours on LED 0 for 700 ms each, 4.9 s at 100 percent. The closing calls must run
// on every path, or the rim keeps the test's mirror and white LED settings. They set fixed values,
// not the ones found at the start.
void RevLedsColourSequence(IKXCmdLedRevs* pRim)
{
    pRim->RimToBaseRevLedsMirrorEnable(false);
    pRim->RimWhiteLEDSet(true);
    pRim->SubmitToDevice();
    for (int32_t colour : {kGreen, kYellow, kRed, kMagenta, kBlue, kCyan, kWhite}) {
        pRim->ItemSetColor(0, colour, 100);
        pRim->SubmitToDevice();
        Wait(700);
    }
    pRim->ItemSetColor(0, kBlack, 100);
    pRim->SubmitToDevice();
    pRim->RimToBaseRevLedsMirrorEnable(true);
    pRim->RimWhiteLEDSet(false);
    pRim->SubmitToDevice();
}

// Going up, each LED is cleared before the next is lit, so a single light travels. Coming back
// nothing is cleared, so the bar fills from the last LED down: with three LEDs it shows 2, then 2
// and 1, then all. The final off for all items ends that state.
void RevLedsWalk(IKXCmdLedRevs* pRim)
{
    const int32_t count = pRim->ItemCountGet();
    for (int32_t i = 0; i < count; ++i) {
        pRim->ItemSetOn(i);
        pRim->SubmitToDevice();
        Wait(200);
        pRim->ItemSetOff(i);
        pRim->SubmitToDevice();
    }
    for (int32_t i = count - 1; i >= 0; --i) {
        pRim->ItemSetOn(i);
        pRim->SubmitToDevice();
        Wait(200);
    }
    pRim->ItemSetOff(kAllItems);
    pRim->SubmitToDevice();
    Wait(20);
}

// Uses two forms of ItemSetColor: three separate components to light an LED, and one colour value
// followed by 100 to blacken it. The LEDs fill upwards and then go dark from the last one down.
void RevLedsRgbSequence(IKXCmdLedRevs* pRim)
{
    ConsolePrint("\nTesting new RGB RevLEDs...\n");
    const int32_t count = pRim->ItemCountGet();
    for (int32_t i = 0; i < count; ++i) {
        Wait(200);
        pRim->ItemSetColor(i, 100, 100, 100);
        pRim->SubmitToDevice();
    }
    for (int32_t i = count - 1; i >= 0; --i) {
        Wait(200);
        pRim->ItemSetColor(i, kBlack, 100);
        pRim->SubmitToDevice();
    }
    Wait(20);
    pRim->ItemSetOff(kAllItems);
    pRim->SubmitToDevice();
    Wait(20);
}

// Fills the base's LEDs upwards and empties them from the last one down. The waits add up to 200
// ms per LED plus 120 ms, so nine LEDs take 1920 ms at 100 percent.
void BaseRevLedsSequence(IKXCmdLedRevs* pBase)
{
    ConsolePrint("Testing Wheel Base RevLEDs...\n");
    pBase->RimToBaseRevLedsMirrorEnable(false);
    const int32_t count = pBase->ItemCountGet();
    for (int32_t i = 0; i < count; ++i) {
        Wait(100);
        pBase->ItemSetOn(i);
        pBase->SubmitToDevice();
    }
    Wait(100);
    for (int32_t i = count - 1; i >= 0; --i) {
        Wait(100);
        pBase->ItemSetOff(i);
        pBase->SubmitToDevice();
    }
    Wait(20);
    pBase->RimToBaseRevLedsMirrorEnable(true);
}

// Gives the motors ten half-second rounds in turn: motor 0 at 100 in even rounds, motor 1 in odd
// ones. Round 9 leaves motor 1 at 100, so a caller has to follow with RumbleStop.
void RumbleRounds(IKXCmdRumbleMotors* pRumbleMotors)
{
    for (int32_t i = 0; i < 10; ++i) {
        const bool bEven = i % 2 == 0;
        pRumbleMotors->ItemSetVibration(0, bEven ? 100 : 0);
        pRumbleMotors->ItemSetVibration(1, bEven ? 0 : 100);
        pRumbleMotors->SubmitToDevice();
        Wait(500);
    }
}

void RumbleStop(IKXCmdRumbleMotors* pRumbleMotors)
{
    pRumbleMotors->ItemSetVibration(0, 0);
    pRumbleMotors->ItemSetVibration(1, 0);
    pRumbleMotors->SubmitToDevice();
}

} // namespace

void TestRoutinesWaitPercentSet(uint32_t percent)
{
    g_waitPercent = percent;
}

// A null rim interface ends the whole routine, even when the base interface is set. The patterns
// add up: rim type 10 on wheel type 12 with a base interface runs the walk, the RGB sequence and
// the base sequence, while rim type 7 on wheel type 11 runs the colour sequence and then the base
// sequence.
void TestLedRevs(IKXCmdLedRevs* pLedRevsRim, IKXCmdLedRevs* pLedRevsBase, int32_t rimType, int32_t wheelType)
{
    if (pLedRevsRim == nullptr)
        return;
    ConsolePrint("\nTesting Wheel RevLEDs...\n");
    if (IsColourRim(rimType))
        RevLedsColourSequence(pLedRevsRim);
    else
        RevLedsWalk(pLedRevsRim);
    if (rimType == 10 && wheelType >= 12)
        RevLedsRgbSequence(pLedRevsRim);
    // Only these wheel bases have rev LEDs of their own.
    if ((wheelType == 11 || wheelType == 12) && pLedRevsBase != nullptr)
        BaseRevLedsSequence(pLedRevsBase);
}

void TestLedFlagColors(IKXDevice* pDevice, IKXCmdLedFlag* pLedFlag, int32_t rimType)
{
    if (pLedFlag == nullptr)
        return;
    // Zeroed, so that without a device bButtonModuleConnected reads false: rim type 12 is then
    // turned away, while rim type 10 still runs.
    KX_DEVICE_INFO DeviceInfo = {};
    if (pDevice != nullptr)
        pDevice->GetDeviceInfo(&DeviceInfo);
    if (rimType != 10 && !(rimType == 12 && DeviceInfo.bButtonModuleConnected))
        return;
    // Each colour replaces the previous one LED by LED. Six steps and a pause of 300 ms make 2.1 s
    // per colour, 14.7 s for all seven; switching off adds 1.8 s.
    for (int32_t colour : {kRed, kGreen, kBlue, kYellow, kCyan, kMagenta, kWhite}) {
        for (int32_t i = 0; i < kFlagLedCount; ++i) {
            pLedFlag->ItemSetColor(i, colour, 100);
            pLedFlag->SubmitToDevice();
            Wait(300);
        }
        Wait(300);
    }
    for (int32_t i = 0; i < kFlagLedCount; ++i) {
        pLedFlag->ItemSetOff(i);
        pLedFlag->SubmitToDevice();
        Wait(300);
    }
}

void TestSevenSegmentDisplay(IKXCmdLedSevenSegmentDisplayThreeDigits* pSevenSegment)
{
    if (pSevenSegment == nullptr)
        return;
    ConsolePrint("Testing Seven Segment Display...\n");
    const int32_t count = pSevenSegment->ItemCountGet();
    for (int32_t i = 0; i < count; ++i) {
        pSevenSegment->ItemSetOn(i);
        pSevenSegment->SubmitToDevice();
    }
    // The items are already lit from the loop above, so this one empties the display from the last
    // item down. The off for item 0 has no further pass to carry it and leaves with the digit
    // patterns below.
    for (int32_t i = count - 1; i >= 0; --i) {
        Wait(100);
        pSevenSegment->ItemSetOn(i);
        pSevenSegment->SubmitToDevice();
        pSevenSegment->ItemSetOff(i); // goes out with the next submission
    }
    for (int32_t digit = 0; digit < 3; ++digit)
        pSevenSegment->DigitSetSegments(digit, true, true, true, false, true, true, true, true);
    pSevenSegment->SubmitToDevice();
    Wait(1000);
    pSevenSegment->DisplaySetNumber(888);
    pSevenSegment->SubmitToDevice();
    Wait(1000);
    for (int32_t digit = 0; digit < 3; ++digit)
        pSevenSegment->DigitSetValue(digit, 9, true);
    pSevenSegment->SubmitToDevice();
    Wait(600);
    pSevenSegment->ItemSetOn(kAllItems);
    pSevenSegment->SubmitToDevice();
    Wait(400);
    pSevenSegment->ItemSetOff(kAllItems);
    pSevenSegment->SubmitToDevice();
}

void TestOledDisplay(IKXCmdOLEDDisplay* pOledDisplay)
{
    if (pOledDisplay == nullptr)
        return;
    ConsolePrint("Testing OLED Display...\n");
    for (const wchar_t* text : {L"123", L"9876543210", L"ABC", L"R", L" 5 ", L"  N"}) {
        pOledDisplay->DisplaySetText(text);
        pOledDisplay->SubmitToDevice();
        Wait(1000);
    }
    // Goes over positions 0 to 2 twice, one character per submission: a bracketed 9 is built in
    // three steps, then overwritten in place by a space, A and Z. The display is not blanked
    // afterwards.
    const struct {
        int32_t position;
        wchar_t character;
    } kChars[] = {{0, L'['}, {1, L'9'}, {2, L']'}, {0, L' '}, {1, L'A'}, {2, L'Z'}};
    for (const auto& entry : kChars) {
        pOledDisplay->DigitSetChar(entry.position, entry.character);
        pOledDisplay->SubmitToDevice();
        Wait(1000);
    }
}

// Sends no off and has no waits, so the four colours are set in quick succession and left in place
// on return.
void TestLedRingOfLight(IKXCmdLedRingOfLight* pRingOfLight)
{
    if (pRingOfLight == nullptr)
        return;
    ConsolePrint("TestLedRingOfLight running...\n");
    const int32_t kColours[4][3] = {{255, 0, 0}, {0, 0, 255}, {255, 0, 0}, {0, 255, 0}};
    for (int32_t i = 0; i < 4; ++i) {
        pRingOfLight->ItemSetColor(i, kColours[i][0], kColours[i][1], kColours[i][2]);
        pRingOfLight->SubmitToDevice();
    }
}

void TestRumbleMotorsWheel(IKXCmdRumbleMotors* pRumbleMotors)
{
    if (pRumbleMotors == nullptr)
        return;
    ConsolePrint("Testing Wheel Vibration Motors...\n");
    RumbleRounds(pRumbleMotors);
    RumbleStop(pRumbleMotors);
    Wait(20);
}

void TestRumbleMotorsPedals(IKXCmdRumbleMotors* pRumbleMotors)
{
    if (pRumbleMotors == nullptr)
        return;
    ConsolePrint("Testing GYT Vibration Motors via USB...\n");
    RumbleRounds(pRumbleMotors);
    // The pause comes before the stop here, so motor 1, still on from the last round, runs 20 ms
    // longer.
    Wait(20);
    RumbleStop(pRumbleMotors);
}

void TestLedFlagSequence(IKXCmdLedFlag* pLedFlag)
{
    if (pLedFlag == nullptr)
        return;
    const int32_t kColours[kFlagLedCount] = {kRed, kGreen, kBlue, kYellow, kCyan, kMagenta};
    for (int32_t i = 0; i < kFlagLedCount; ++i) {
        pLedFlag->ItemSetColor(i, kColours[i], 100);
        pLedFlag->SubmitToDevice();
    }
    // The colours stay for this wait only; when scaling rounds it down to 0, the off follows at
    // once.
    Wait(16);
    pLedFlag->ItemSetOff(kAllItems);
    pLedFlag->SubmitToDevice();
}

void TestAllItemsFlash(IKXCmdControlBase* pControl)
{
    if (pControl == nullptr)
        return;
    pControl->ItemSetOn(kAllItems);
    pControl->SubmitToDevice();
    Wait(12);
    pControl->ItemSetOff(kAllItems);
    pControl->SubmitToDevice();
}

// While a menu is held, a further call skips the query and subscribes on the held object, even if
// pDevice is a different device. Call TestTuningMenuSubscribeEnd first to change devices.
void TestTuningMenuSubscribe(IKXDevice* pDevice)
{
    if (pDevice == nullptr)
        return;
    if (g_pTuningMenu == nullptr)
        pDevice->QueryInterface(KX_INTERFACETYPE_WHEEL_TUNING_MENU, reinterpret_cast<void**>(&g_pTuningMenu));
    // A device without a tuning menu leaves the pointer empty.
    if (g_pTuningMenu != nullptr)
        g_pTuningMenu->DataChangeEventSubscribe(CallbackTuningMenuDataChanged);
}

void TestTuningMenuSubscribeEnd()
{
    if (g_pTuningMenu == nullptr)
        return;
    g_pTuningMenu->Destroy();
    // Lets the next subscription query again, and keeps TestFunction2 from comparing its menu with
    // a destroyed one.
    g_pTuningMenu = nullptr;
}

void TestFunction2(IKXDevice* pDevice)
{
    if (pDevice == nullptr)
        return;
    ConsolePrint("TestFunction2\n");
    if (g_pTuningMenu2 == nullptr)
        pDevice->QueryInterface(KX_INTERFACETYPE_WHEEL_TUNING_MENU, reinterpret_cast<void**>(&g_pTuningMenu2));
    // Without a tuning menu there is no record to read or angle to show.
    if (g_pTuningMenu2 == nullptr)
        return;
    g_pTuningMenu2->DataReportRead(&g_TuningMenuData);
    // The byte counts in steps of ten, so a raw 90 prints as 900.
    ConsolePrint("angle = %d\n", g_TuningMenuData.Raw[KX_TM_BYTE_ROTATION_ANGLE] * 10);
    ConsolePrint("\n");
    g_pTuningMenu2->DataSave();
    // The device hands out one tuning menu: when TestTuningMenuSubscribe
    // holds the same object, destroying it would pull it from under that
    // routine's subscription.
    if (g_pTuningMenu2 != g_pTuningMenu)
        g_pTuningMenu2->Destroy();
    g_pTuningMenu2 = nullptr;
}

void CallbackTuningMenuDataChanged()
{
    ConsolePrint("Call Back Funtion Called!\n");
    // None of the routines sets this back to false; a caller that waits for a further change has
    // to clear it first.
    g_bCallbackCalled = true;
}
