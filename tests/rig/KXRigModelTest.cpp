// The device models behind the rig, driven through the kit: each report kind
// is decoded into the device's state and the journal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "IKXCmdForceFeedback.h"
#include "IKXCmdForceFeedbackTransducer.h"
#include "discovery/KXDeviceCatalogue.h"
#include "support/KXRigTestSupport.h"

namespace {

using namespace KXRigTest;
using TextList = std::vector<std::string>;

// Builds a full 64-byte report for the extended collection: the given bytes come first and zeros
// fill the rest. The head must not be longer than 64 bytes, as the loop does not check.
std::vector<uint8_t> Extended(std::initializer_list<int> head)
{
    std::vector<uint8_t> report(64, 0);
    size_t i = 0;
    for (int b : head)
        report[i++] = static_cast<uint8_t>(b);
    return report;
}

std::string HexText(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Room for a space, two digits and the closing zero. The first byte goes without the
        // space, so the text matches the journal's wording of unknown reports exactly.
        char byte[4];
        std::snprintf(byte, sizeof(byte), i == 0 ? "%02X" : " %02X", bytes[i]);
        text += byte;
    }
    return text;
}

// A collection of the one-device rigs these tests load (instance 7&3C3C3C3C&0).
std::wstring CollectionPath(uint16_t product, int collection)
{
    // Collection 0 is passed for products that have a single collection.
    return KXTest::CollectionPath(product, collection, L"7&3C3C3C3C&0");
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class RigModelTest : public RigTest {};

TEST_F(RigModelTest, WheelCommandsAndConfigurationReports)
{
    KXSim::LoadDefaultRig();
    m_pWheel = DeviceOpen(KX_DEVTYPE_WHEEL);
    ASSERT_NE(m_pWheel, nullptr);
    Quiet();
    // A snapshot of what opening the wheel has sent by itself. The counts below refer to this and
    // not to any command of the test.
    const KXSim::RigDeviceState opened = State();
    EXPECT_EQ(opened.reportTriggers, 1u);
    EXPECT_GE(opened.configReports, 1u) << "every device-information read sends one";
    EXPECT_EQ(opened.buttonModuleRequests, opened.configReports) << "rim type 12 asks for the button module";
    EXPECT_EQ(opened.controlObject, false) << "the filter-driver query ends with the off report";
    EXPECT_EQ(opened.unknownCount, 0u);

    // Drops the journal lines of the opening, so the exact list at the end holds just the commands
    // that follow.
    KXSim::RigEventsClear();
    auto* pCommands = Query<IKXCmdWheel>(m_pWheel, KX_INTERFACETYPE_WHEEL);
    ASSERT_NE(pCommands, nullptr);
    pCommands->SetWheelAngle(540);
    pCommands->SetAutocenter(1);
    pCommands->SetMpsFunction(0x1234);
    // The wait is for the last of the three commands; the journal shows that they arrive in order,
    // so the angle and autocenter can then be read directly. Only the low byte of 0x1234 is sent:
    // 0x34, which the journal prints as 52.
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.mpsFunction == 0x34; }));
    EXPECT_EQ(State().angle, 540);
    EXPECT_EQ(State().autocenter, true);
    // Destroying the interface puts back the rotation of 900 degrees and MPS function 1. No
    // autocenter line follows in the journal, so that setting stays as the test left it.
    pCommands->Destroy();
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.mpsFunction == 1; }));
    EXPECT_EQ(State().angle, 900) << "the start-up rotation again";
    EXPECT_EQ(Texts(), (TextList{"wheel angle 540 deg", "autocenter on", "MPS function 52", "wheel angle 900 deg",
                               "MPS function 1"}));
}

// Each LED class's reports: RGB words on the extended collection, masks and
// the translator of mono rims, the base's own LEDs, and the colour flags of
// single-collection wheels.
TEST_F(RigModelTest, RevAndFlagLedsOfEveryKind)
{
    KXSim::LoadDefaultRig(); // wheel type 14, rim type 12 with its LED module: RGB LEDs
    WheelOpen();
    auto* pRim = Query<IKXCmdLedRevs>(m_pWheel, KX_INTERFACETYPE_LED_REVS_WHEEL_RIM);
    auto* pFlags = Query<IKXCmdLedFlag>(m_pWheel, KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM);
    ASSERT_TRUE(pRim && pFlags);
    pRim->RimWhiteLEDSet(true);
    pRim->ItemSetColor(4, 0, 100, 0);
    pRim->SubmitToDevice();
    pFlags->ItemSetColor(2, 0x00FF00, 100);
    pFlags->ItemSetColor(0, 0xFF0000, 50);
    pFlags->SubmitToDevice();
    // The flags were submitted last, so once flag 0 is lit the rim's reports have been decoded
    // too.
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.flags[0].on; }));
    KXSim::RigDeviceState s = State();
    EXPECT_EQ(s.rimWhiteLed, true);
    EXPECT_TRUE(s.rimRevs[4].on);
    EXPECT_EQ(s.rimRevs[4].rgb, 0x00FF00u);
    EXPECT_FALSE(s.rimRevs[3].on);
    // Half brightness leaves 15 of the 31 steps of a five-bit channel, and 15 * 255 / 31 is 123,
    // or 0x7B.
    EXPECT_EQ(s.flags[0].rgb, 0x7B0000u) << "red 15 of 31";
    EXPECT_EQ(s.flags[2].rgb, 0x00FF00u);
    EXPECT_EQ(TextsStarting("rim"),
              (TextList{"rim white LED on", "rim rev LEDs colours 0000 0000 0000 0000 07E0 0000 0000 0000 0000"}));
    // In these words red takes the low five bits and green the six bits above them: red 15 is 000F
    // and full green is 07E0.
    EXPECT_EQ(TextsStarting("flag"), (TextList{"flag LEDs colours 000F 0000 07E0 0000 0000 0000"}));
    pRim->Release();
    pFlags->Release();
    m_pWheel->Release();
    m_pWheel = nullptr;

    // Product 0005 with rim type 2 (registry 1): mono rim LEDs, and the base's own (wheel type 12).
    KXSim::Reset();
    // The last two arguments are registry numbers, which differ from the types the kit reports: 13
    // is wheel type 12 and 1 is rim type 2.
    RigLoad(WheelRig("0x0005", 13, 1));
    WheelOpen();
    pRim = Query<IKXCmdLedRevs>(m_pWheel, KX_INTERFACETYPE_LED_REVS_WHEEL_RIM);
    auto* pBase = Query<IKXCmdLedRevs>(m_pWheel, KX_INTERFACETYPE_LED_REVS_WHEEL_BASE);
    ASSERT_TRUE(pRim && pBase);
    KXSim::RigEventsClear();
    pRim->ItemSetOn(3);
    pRim->SubmitToDevice();
    // The mirror is switched off before the base's own LEDs are set, and the journal must show
    // this between the two masks.
    pBase->RimToBaseRevLedsMirrorEnable(false);
    pBase->ItemSetOn(3);
    pBase->ItemSetOn(8);
    pBase->SubmitToDevice();
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.baseRevs[8].on; }));
    s = State();
    // No colour was given: on a mono rim the position decides it.
    EXPECT_EQ(s.rimRevs[3].rgb, 0xFF0000u) << "LEDs 3 to 5 are red";
    EXPECT_EQ(s.rimToBaseMirror, false);
    EXPECT_TRUE(s.baseRevs[3].on);
    EXPECT_FALSE(s.baseRevs[4].on);
    EXPECT_EQ(TextsStarting("rim"), (TextList{"rim rev LEDs mask 0x020", "rim-to-base rev LED mirror off"}));
    // The masks run from the top bit down, with LED 0 at 0x100 and LED 8 at 0x001. LEDs 3 and 8
    // therefore give 0x020 + 0x001 = 0x021.
    EXPECT_EQ(TextsStarting("base"), (TextList{"base rev LEDs mask 0x021"}));
    pRim->Release();
    pBase->Release();
    m_pWheel->Release();
    m_pWheel = nullptr;

    // Product 0004 with rim type 7 (registry 6): a mask turns the translator on, a colour off.
    KXSim::Reset();
    RigLoad(WheelRig("0x0004", 14, 6));
    WheelOpen();
    pRim = Query<IKXCmdLedRevs>(m_pWheel, KX_INTERFACETYPE_LED_REVS_WHEEL_RIM);
    ASSERT_NE(pRim, nullptr);
    KXSim::RigEventsClear();
    pRim->ItemSetOn(0);
    pRim->SubmitToDevice();
    pRim->ItemSetColor(0, 0x00FF00, 100);
    pRim->SubmitToDevice();
    // LED 2 was never set by itself. It lights only with the second submit, which makes it the
    // sign that both have arrived.
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.rimRevs[2].on; }));
    // Setting LED 0 alone gives mask 0x100. Giving it a colour lights its whole group of three:
    // 0x100 + 0x080 + 0x040 = 0x1C0.
    EXPECT_EQ(TextsStarting("rim"), (TextList{"rim rev LED translator on", "rim rev LEDs mask 0x100",
                                            "rim rev LED translator off", "rim rev LEDs mask 0x1C0"}));
    EXPECT_EQ(State().rimRevs[0].rgb, 0x00FF00u) << "LEDs 0 to 2 are green";
    pRim->Release();
    m_pWheel->Release();
    m_pWheel = nullptr;

    // Product 0001 (one collection, wheel type 10) with rim type 10: one flag per colour.
    KXSim::Reset();
    RigLoad(WheelRig("0x0001", 10, 9));
    WheelOpen();
    pRim = Query<IKXCmdLedRevs>(m_pWheel, KX_INTERFACETYPE_LED_REVS_WHEEL_RIM);
    pFlags = Query<IKXCmdLedFlag>(m_pWheel, KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM);
    ASSERT_TRUE(pRim && pFlags);
    KXSim::RigEventsClear();
    // Index -1 stands for all LEDs, hence nine letters in the journal line below.
    pRim->ItemSetOn(-1);
    pRim->SubmitToDevice();
    pFlags->ItemSetColor(5, 0x0000FF, 100);
    pFlags->SubmitToDevice();
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.flags[5].on; }));
    // One letter for each LED, in order: the position fixes the colour, yellow for 0 to 2, red for
    // 3 to 5 and blue for 6 to 8. A dot in the flag line is an LED that is off.
    EXPECT_EQ(TextsStarting("rim"), (TextList{"rim rev LEDs colour flags YYYRRRBBB"}));
    EXPECT_EQ(TextsStarting("flag"), (TextList{"flag LEDs colour flags .....B"}));
    EXPECT_EQ(State().rimRevs[0].rgb, 0xFFFF00u);
    EXPECT_EQ(State().unknownCount, 0u) << "single-collection reports carry report id 0";
    pRim->Release();
    pFlags->Release();
}

TEST_F(RigModelTest, ForceFeedbackLayersTheConstantForceAndTheTransducer)
{
    KXSim::LoadDefaultRig();
    WheelOpen();
    KXSim::ClockSetManual(1000000);
    auto* pFfb = Query<IKXCmdForceFeedback>(m_pWheel, KX_INTERFACETYPE_FORCE_FEEDBACK);
    ASSERT_NE(pFfb, nullptr);
    // Downloads an endless effect, starts it in the same call and returns its handle. The flags
    // have to name each field that is filled in here, so a field added to the structure needs its
    // flag as well.
    auto download = [&](uint32_t id, void* pParams, uint32_t size) {
        KX_FFB_EFFECT effect = {};
        effect.dwDuration = KX_FFB_INFINITE;
        effect.dwGain = 10000;
        effect.lDirection[0] = 9000;
        effect.TypeSpecificParamsSize = size;
        effect.pTypeSpecificParams = pParams;
        uint32_t handle = 0;
        EXPECT_EQ(pFfb->DownloadEffect(id, &handle, &effect,
                                       KX_DL_DURATION | KX_DL_GAIN | KX_DL_DIRECTION | KX_DL_TYPESPECIFICPARAMS |
                                           KX_DL_START),
                  KX_SUCCESS);
        return handle;
    };
    // The coefficients travel in fifteenths of 10000. Half strength, 5000, is 7.5 steps and goes
    // out as 8, which reads back as 5333, while 10000 is all 15 steps and stays exact.
    KX_FFB_CONDITIONAL damper = {0, 5000, -10000, 0, 0, 0};
    const uint32_t hDamper = download(KX_EFFECTID_DAMPER, &damper, sizeof(damper));
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.dampers[1].playing; }));
    KX_FFB_CONDITIONAL spring = {0, 10000, -5000, 10000, 10000, 500};
    const uint32_t hSpring = download(KX_EFFECTID_SPRING, &spring, sizeof(spring));
    KX_FFB_CONSTANTFORCE constant = {5000};
    const uint32_t hConstant = download(KX_EFFECTID_CONSTANTFORCE, &constant, sizeof(constant));
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.springs[2].playing && s.constantPlaying; }));
    KXSim::RigDeviceState s = State();
    // Bytes 0x79 and 0x86 are the edges of the dead band, 121 and 134, counted from the middle
    // 128. At 10000 / 128 a step, 7 below gives -547 and 6 above gives 469. Byte 0xF8 holds the
    // two coefficients as 15 and 8 fifteenths.
    EXPECT_EQ(s.springs[2].report, KXTest::Bytes({0x21, 0x0B, 0x79, 0x86, 0xF8, 0x01, 0xFF}));
    EXPECT_EQ(s.springs[2].lowerEdge, -547);
    EXPECT_EQ(s.springs[2].upperEdge, 469);
    EXPECT_EQ(s.dampers[1].positiveCoefficient, 5333);
    EXPECT_EQ(s.dampers[1].negativeCoefficient, -10000);
    EXPECT_EQ(s.dampers[1].saturation, 10000u) << "no limit";
    // 0xBFFF is 49151, half way from the middle of the 16-bit range to its top, and so 5000 of
    // 10000.
    EXPECT_EQ(s.constantWord, 0xBFFF);
    EXPECT_EQ(s.constantForce, 5000);

    for (uint32_t handle : {hConstant, hSpring, hDamper})
        EXPECT_EQ(pFfb->StopEffect(handle), KX_SUCCESS);
    // Waits for all three together, so the test does not depend on which stop is decoded first.
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) {
        return !s.constantPlaying && !s.springs[2].playing && !s.dampers[1].playing;
    }));
    const TextList texts = Texts();
    // Each line only has to occur somewhere: the order between layers is not part of what is
    // checked.
    for (const char* expected :
         {"damper layer 1 play k+ 5333 k- -10000 sat 10000", "spring layer 2 play edges -547..469 k+ 10000 k- -5333 sat 10000",
          "constant force +5000", "constant force stop", "spring layer 2 stop", "damper layer 1 stop"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    pFfb->Destroy();

    auto* pTransducer = Query<IKXCmdForceFeedbackTransducer>(m_pWheel, KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER);
    ASSERT_NE(pTransducer, nullptr);
    // 10 percent, 50 Hz and 1000 ms. The device receives 65535 / 10 cut to 6553 for the intensity,
    // and the duration in units of 10 ms, so 100.
    const KX_TD_EFFECT effect = {10, 50, 1000};
    KXSim::RigEventsClear();
    EXPECT_EQ(pTransducer->DownloadEffect(2, &effect, KX_TD_DL_START), KX_SUCCESS);
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.transducerPlaying; }));
    const KXSim::RigTransducerEffect played = State().transducer[2];
    EXPECT_TRUE(played.downloaded);
    EXPECT_EQ(played.intensity, 6553);
    EXPECT_EQ(played.frequency, 50);
    EXPECT_EQ(played.duration, 100);
    EXPECT_TRUE(pTransducer->StopEffect());
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return !s.transducerPlaying; }));
    EXPECT_EQ(Texts(), (TextList{"transducer effect 2 intensity 10% 50 Hz 1000 ms", "transducer start", "transducer stop"}));
    pTransducer->Destroy();
}

TEST_F(RigModelTest, TheTuningMenuKeepsFiveSetups)
{
    KXSim::LoadDefaultRig();
    WheelOpen();
    auto* pMenu = Query<IKXCmdWheelTuningMenu>(m_pWheel, KX_INTERFACETYPE_WHEEL_TUNING_MENU);
    ASSERT_NE(pMenu, nullptr);
    // Setups count from 1 in the kit and in tuningActive but from 0 in tuningSaved, so setup 3 is
    // found at tuningSaved[2] below.
    ASSERT_TRUE(pMenu->UserSetupSet(3));
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.tuningActive == 3; }));
    tm_data data = {};
    // The data report is the device's answer and may come late, so the read is repeated until the
    // report belongs to setup 3. Changing an earlier one would edit the values of another setup.
    ASSERT_TRUE(WaitUntil([&] {
        pMenu->DataReportRead(&data);
        return data.Raw[KX_TM_BYTE_USER_SETUP] == 3;
    }));
    EXPECT_EQ(data.Raw[KX_TM_BYTE_ROTATION_ANGLE], 36);
    data.Raw[KX_TM_BYTE_ROTATION_ANGLE] = 45;
    // Changes the working copy only. The saved setup keeps 36 until DataSave, which the next two
    // checks tell apart.
    ASSERT_EQ(pMenu->DataSet(&data), KX_SUCCESS);
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.tuningWorking[3] == 45; }));
    EXPECT_EQ(State().tuningSaved[2][3], 36) << "not saved yet";
    ASSERT_TRUE(pMenu->DataSave());
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.tuningSaved[2][3] == 45; }));
    // Reset brings the factory value 36 back into the working copy and leaves the saved 45 alone.
    ASSERT_TRUE(pMenu->DataReset());
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.tuningWorking[3] == 36; }))
        << "reset gives the setup's factory values";
    // Leaving the setup and coming back loads the working copy from the saved one. Had the reset
    // also overwritten the saved setup, the angle would now be 36 and not 45.
    ASSERT_TRUE(pMenu->UserSetupSet(1));
    ASSERT_TRUE(pMenu->UserSetupSet(3));
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) {
        return s.tuningActive == 3 && s.tuningWorking[3] == 45;
    })) << "the saved setup, not the reset working copy";
    for (const char* expected : {"tuning menu select setup 3", "tuning menu set setup 3", "tuning menu save setup 3",
                                 "tuning menu reset setup 3", "tuning menu select setup 1", "tuning menu request"}) {
        const TextList texts = Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    }
    // Passing true asks for the device's answers instead of the reports it received. The angle is
    // byte 3 times ten, so 45 shows as 450 degrees.
    const TextList answers = Texts("wheel", true);
    EXPECT_NE(std::find(answers.begin(), answers.end(), "tuning menu data report setup 3 angle 450 deg"), answers.end());
    pMenu->Destroy();

    // A rig's own setups and active setup.
    m_pWheel->Release();
    m_pWheel = nullptr;
    KXSim::Reset();
    // The setups may be shorter than a full one: their values fill the bytes from 3 onwards, so
    // [20, 2] puts 20 into the rotation and 2 into byte 4. "active" chooses the setup that is in
    // use from the start.
    RigLoad(WheelRig("0x0006", 15, 11,
                     R"(, "tuning_menu": {"active": 2, "setups": [[10, 1], [20, 2], [30], [40], [50]]})"));
    WheelOpen();
    pMenu = Query<IKXCmdWheelTuningMenu>(m_pWheel, KX_INTERFACETYPE_WHEEL_TUNING_MENU);
    ASSERT_NE(pMenu, nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        pMenu->DataReportRead(&data);
        return data.Raw[KX_TM_BYTE_USER_SETUP] == 2;
    }));
    EXPECT_EQ(data.Raw[KX_TM_BYTE_ROTATION_ANGLE], 20);
    EXPECT_EQ(data.Raw[4], 2);
    pMenu->Destroy();
}

// The callback takes no argument that could lead back to a test, so the count is global, and each
// test that uses it sets it to zero first.
std::atomic<int> g_pages{0};
void OnPage()
{
    ++g_pages;
}

TEST_F(RigModelTest, TheDisplaysSubscribeAndShowValuesAndUnits)
{
    g_pages = 0;
    // The top bit of a handle asks for a unit, so 0x8101 is display item 0101 with a unit. The low
    // byte is the display device, so 0x0102 belongs to device 2.
    RigLoad(WheelRig("0x0006", 15, 11, R"(, "hud": {"send": "telemetry-enabled", "subscriptions": [
        {"handle": "0x8101", "param": 1, "format": "0x41"},
        {"handle": "0x0102", "param": 5, "format": "0x48"},
        {"handle": "0x0201", "param": 4, "format": "0x12"}]})"));
    WheelOpen();
    auto* pHud = Query<IKXCmdWheelTelemetry>(m_pWheel, KX_INTERFACETYPE_WHEEL_HUD);
    ASSERT_NE(pHud, nullptr);
    // Subscribed before telemetry goes on, because switching it on is what makes the displays send
    // their page.
    ASSERT_TRUE(pHud->ParamsChangedEventSubscribe(OnPage));
    ASSERT_TRUE(pHud->TelemetryEnableSet(true));
    ASSERT_TRUE(WaitUntil([] { return g_pages.load() == 1; })) << "telemetry on makes the displays subscribe";
    HUD_SUBSCRIBEDPARAMETER records[3] = {};
    ASSERT_TRUE(pHud->SubscribedParamsGet(records, 3));
    EXPECT_EQ(records[0].paramId, 1u);
    EXPECT_EQ(records[0].bUnitRequested, 1);
    EXPECT_EQ(records[1].paramId, 5u);
    EXPECT_EQ(records[1].DisplayDeviceId, 2);

    pHud->ParameterSet(1, 187.5f, false);
    pHud->ParameterSet(5, 98.5f, false);
    pHud->ParameterSet(4, 3, false);
    pHud->ParameterUnitSet(1, KX_HUD_UNIT_KPH, 0, false);
    pHud->ParametersSend();
    pHud->UnitsSend();
    // The device receives 5 for the 9 given here, since the kit limits the value to the top of the
    // range. It is sent last, so its arrival means that the values and units are there too.
    pHud->ReportMode4Send(9);
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.hudMode4 == 5; }));
    const KXSim::RigDeviceState s = State();
    EXPECT_EQ(s.hudTelemetry, true);
    ASSERT_EQ(s.hud.size(), 3u);
    // 187.5 is shown without its fraction and not rounded up, while the water temperature's format
    // keeps one decimal. The format byte in the rig decides this.
    EXPECT_EQ(s.hud[0].value, "187");
    EXPECT_EQ(s.hud[0].unit, "kph");
    EXPECT_EQ(s.hud[1].value, "98.5");
    EXPECT_FALSE(s.hud[1].hasUnit);
    EXPECT_EQ(s.hud[2].value, "3");
    for (const KXSim::RigHudItem& item : s.hud)
        EXPECT_TRUE(item.subscribed);
    // All three values travel in one journal line. Values are listed under the handle without its
    // top bit, units under the handle with it.
    EXPECT_EQ(TextsStarting("HUD values").back(), "HUD values #0101 = 187 #0102 = 98.5 #0201 = 3");
    EXPECT_EQ(TextsStarting("HUD units").back(), "HUD units #8101 \"kph\"");
    pHud->Destroy();
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.hudTelemetry == false; }));
}

// The README's HUD example on the built-in rig, as a game loop runs it: the
// displays subscribe when telemetry comes on, with no KXSim call, and every
// frame sets the subscribed values and sends what changed.
std::atomic<bool> g_hudPageChanged{false};
// Only leaves a note for the game loop, which fetches the new page itself at the start of its next
// frame.
void OnHudPageChanged()
{
    g_hudPageChanged = true;
}

// A parameter the game does not know gives 0, so a display that subscribes to something else still
// receives a value.
float TelemetryValue(int32_t paramId)
{
    switch (paramId) {
    case 1: return 187.5f; // speed
    case 4: return 3.0f;   // gear
    case 5: return 98.5f;  // water temperature
    default: return 0.0f;
    }
}

TEST_F(RigModelTest, TheBuiltInRigsDisplaysSubscribeWhenTelemetryIsEnabled)
{
    g_hudPageChanged = false;
    KXSim::LoadDefaultRig();
    WheelOpen();
    // The size is tested first, so the items are not touched before all three exist. The built-in
    // rig orders them speed, gear, temperature, unlike the rig of the test above.
    auto shown = [] {
        const KXSim::RigDeviceState s = State();
        return s.hud.size() == 3 && s.hud[0].value == "187" && s.hud[0].unit == "kph" && s.hud[1].value == "3" &&
               s.hud[2].value == "98.5";
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Ends the loop on success and also after five seconds, so a failure cannot hang the test. The
    // assertion after the loop finds out which of the two it was.
    auto racing = [&] { return !shown() && std::chrono::steady_clock::now() < limit; };

    IKXCmdWheelTelemetry* hud = nullptr;
    ASSERT_EQ(m_pWheel->QueryInterface(KX_INTERFACETYPE_WHEEL_HUD, reinterpret_cast<void**>(&hud)), KX_SUCCESS);
    hud->ParamsChangedEventSubscribe(OnHudPageChanged);
    hud->TelemetryEnableSet(true);
    // Starts as zeros, so until the first page has been read the loop over it stops at once on
    // parameter id 0, the mark for the end of the list.
    HUD_SUBSCRIBEDPARAMETER params[KX_HUD_SUBSCRIBED_PARAMS_MAX] = {};
    while (racing()) {
        // Reads and clears the flag in one step. With a separate read and clear, a page that
        // changed in between would be lost.
        if (g_hudPageChanged.exchange(false))
            hud->SubscribedParamsGet(params, KX_HUD_SUBSCRIBED_PARAMS_MAX);
        for (const HUD_SUBSCRIBEDPARAMETER& p : params) {
            if (p.paramId == 0)
                break;
            const int32_t id = static_cast<int32_t>(p.paramId);
            hud->ParameterSet(id, TelemetryValue(id), false);
            // Only the speed's subscription asks for a unit, so a fixed "kph" is enough here.
            if (p.bUnitRequested)
                hud->ParameterUnitSet(id, KX_HUD_UNIT_KPH, 0, false);
        }
        hud->ParametersSend();
        hud->UnitsSend();
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the next frame
    }
    ASSERT_TRUE(shown()) << "the displays show the values without a KXSim call";
    const KXSim::RigDeviceState s = State();
    EXPECT_EQ(s.hudTelemetry, true);
    for (const KXSim::RigHudItem& item : s.hud)
        EXPECT_TRUE(item.subscribed) << "#" << item.handle;
    EXPECT_EQ(TextsStarting("HUD units").back(), "HUD units #8101 \"kph\"");
    EXPECT_FALSE(KXSim::HudSubscriptionsSend(KXSim::DefaultRigPedalsPath())) << "pedals have no displays";
    hud->Destroy();
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.hudTelemetry == false; }));
}

TEST_F(RigModelTest, ARigFileCanStillHaveTheDisplaysSubscribeOnRequest)
{
    g_pages = 0;
    RigLoad(WheelRig("0x0006", 15, 11, R"(, "hud": {"send": "on-request", "subscriptions": [
        {"handle": "0x8101", "param": 1, "format": "0x41"}]})"));
    WheelOpen();
    auto* pHud = Query<IKXCmdWheelTelemetry>(m_pWheel, KX_INTERFACETYPE_WHEEL_HUD);
    ASSERT_NE(pHud, nullptr);
    pHud->ParamsChangedEventSubscribe(OnPage);
    pHud->TelemetryEnableSet(true);
    // Telemetry has to have reached the device before the zero below means anything; otherwise the
    // check could pass simply by being too early.
    ASSERT_TRUE(WaitForState([](const KXSim::RigDeviceState& s) { return s.hudTelemetry == true; }));
    Quiet();
    EXPECT_EQ(g_pages.load(), 0) << "telemetry on alone does not make them subscribe";
    // The request goes to the primary path of the device and returns false for one without
    // displays, as the test above shows for the pedals.
    ASSERT_TRUE(KXSim::HudSubscriptionsSend(State().primaryPath));
    ASSERT_TRUE(WaitUntil([] { return g_pages.load() == 1; }));
    pHud->Destroy();
}

// The reports that switch one thing take exactly their two values, with
// zeros after them: anything else is unknown and changes nothing.
TEST_F(RigModelTest, SwitchReportsTakeTheirTwoValuesOnly)
{
    KXSim::LoadDefaultRig();
    const std::wstring primary = KXSim::DefaultRigWheelPath();
    const std::wstring extended = KXSim::DefaultRigWheelExtendedPath();
    const std::wstring pedals = KXSim::DefaultRigPedalsPath();
    using Field = std::function<std::optional<bool>(const KXSim::RigDeviceState&)>;
    struct Case {
        const char* label;
        std::wstring path;
        std::vector<uint8_t> on, off, wrongValue, dirtyTail; // dirtyTail empty: nothing follows the switch byte
        const char* onText;
        const char* offText;
        // Optional, so a switch that no report has set yet is different from one that is off.
        Field field;
    };
    // Turns a member of the state into the function that reads it, so a row of the table can
    // simply name its field.
    auto opt = [](std::optional<bool> KXSim::RigDeviceState::*member) {
        return Field([member](const KXSim::RigDeviceState& s) { return s.*member; });
    };
    // The bytes for on and off differ from one switch to the next: the mirror is on with 0x00 and
    // off with 0xFF, the transducer the other way round. Autocenter has two commands, F4 and F5,
    // instead of a value byte, so its wrong value is empty. The pedal switch is the last byte, so
    // nothing can follow it.
    const Case cases[] = {
        {"wheel", primary, KXTest::Bytes({1, 0xF4, 0, 0, 0, 0, 0, 0}), KXTest::Bytes({1, 0xF5, 0, 0, 0, 0, 0, 0}),
         {}, KXTest::Bytes({1, 0xF4, 0, 0, 0, 0, 0, 1}), "autocenter on", "autocenter off",
         opt(&KXSim::RigDeviceState::autocenter)},
        {"wheel", primary, KXTest::Bytes({1, 0xF8, 0x14, 0x00, 0, 0, 0, 0}), KXTest::Bytes({1, 0xF8, 0x14, 0xFF, 0, 0, 0, 0}),
         KXTest::Bytes({1, 0xF8, 0x14, 0x01, 0, 0, 0, 0}), KXTest::Bytes({1, 0xF8, 0x14, 0x00, 0, 2, 0, 0}),
         "rim-to-base rev LED mirror on", "rim-to-base rev LED mirror off", opt(&KXSim::RigDeviceState::rimToBaseMirror)},
        {"wheel", primary, KXTest::Bytes({1, 0xF8, 0x09, 0x07, 1, 0, 0, 0}), KXTest::Bytes({1, 0xF8, 0x09, 0x07, 0, 0, 0, 0}),
         KXTest::Bytes({1, 0xF8, 0x09, 0x07, 2, 0, 0, 0}), KXTest::Bytes({1, 0xF8, 0x09, 0x07, 1, 0, 0, 9}),
         "rim rev LED translator on", "rim rev LED translator off", opt(&KXSim::RigDeviceState::rimRevTranslator)},
        {"wheel", primary, KXTest::Bytes({1, 0xF8, 0x09, 0x02, 1, 0, 0, 0}), KXTest::Bytes({1, 0xF8, 0x09, 0x02, 0, 0, 0, 0}),
         KXTest::Bytes({1, 0xF8, 0x09, 0x02, 0xFF, 0, 0, 0}), KXTest::Bytes({1, 0xF8, 0x09, 0x02, 1, 1, 0, 0}),
         "rim white LED on", "rim white LED off", opt(&KXSim::RigDeviceState::rimWhiteLed)},
        {"pedals", pedals, KXTest::Bytes({0, 0xF8, 0x09, 0x01, 0x03, 0, 0, 1}), KXTest::Bytes({0, 0xF8, 0x09, 0x01, 0x03, 0, 0, 0}),
         KXTest::Bytes({0, 0xF8, 0x09, 0x01, 0x03, 0, 0, 2}), {}, "pedal rumble via wheel base on",
         "pedal rumble via wheel base off", opt(&KXSim::RigDeviceState::pedalRumbleViaWheelBase)},
        {"wheel", extended, Extended({0xFF, 0x06, 0x00, 0xFF}), Extended({0xFF, 0x06, 0x00, 0x00}),
         Extended({0xFF, 0x06, 0x00, 0x01}), Extended({0xFF, 0x06, 0x00, 0xFF, 0, 0, 0, 0, 0, 0, 7}),
         "transducer start", "transducer stop",
         Field([](const KXSim::RigDeviceState& s) { return std::optional<bool>(s.transducerPlaying); })},
        {"wheel", extended, Extended({0xFF, 0x05, 0x02, 1}), Extended({0xFF, 0x05, 0x02, 0}),
         Extended({0xFF, 0x05, 0x02, 3}), Extended({0xFF, 0x05, 0x02, 1, 4}), "HUD telemetry on", "HUD telemetry off",
         opt(&KXSim::RigDeviceState::hudTelemetry)},
    };
    // Each row runs on, rejected, off. Rejecting while the switch is on shows that a bad report
    // does not turn it off. The state is read straight after WriteRaw, so a raw write has to be
    // decoded by the time it returns.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onText);
        KXSim::RigEventsClear();
        WriteRaw(c.path, c.on);
        EXPECT_EQ(c.field(State(c.label)), true);
        for (const std::vector<uint8_t>& rejected : {c.wrongValue, c.dirtyTail}) {
            if (!rejected.empty())
                WriteRaw(c.path, rejected);
        }
        EXPECT_EQ(c.field(State(c.label)), true) << "a rejected report changes nothing";
        WriteRaw(c.path, c.off);
        EXPECT_EQ(c.field(State(c.label)), false);
        // The journal must hold exactly these lines: the two switches with the rejected reports
        // between them, each in full as hex text.
        TextList expected{c.onText};
        for (const std::vector<uint8_t>* rejected : {&c.wrongValue, &c.dirtyTail}) {
            if (!rejected->empty())
                expected.push_back("unknown report: " + HexText(*rejected));
        }
        expected.push_back(c.offText);
        EXPECT_EQ(Texts(c.label), expected);
    }
}

// The reports that set one value or count one request: the value within its
// range and zeros after it, or else unknown.
TEST_F(RigModelTest, ValueReportsTakeTheirRangeOnly)
{
    KXSim::LoadDefaultRig();
    const std::wstring primary = KXSim::DefaultRigWheelPath();
    const std::wstring extended = KXSim::DefaultRigWheelExtendedPath();
    using Check = std::function<bool(const KXSim::RigDeviceState&)>;
    struct Case {
        std::wstring path;
        std::vector<uint8_t> accepted;
        const char* text;
        std::vector<std::vector<uint8_t>> rejected;
        Check check;
    };
    // The rejected rows sit just outside the limits: display mode takes 1 and 2, so 0 and 3 fail,
    // and the HUD mode ends at 5, so 6 fails. The others carry a stray byte after the value or a
    // wrong byte in a fixed place.
    const Case cases[] = {
        {primary, KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0x18, 2, 0, 0}), "display mode 2",
         {KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0x18, 3, 0, 0}), KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0x18, 0, 0, 0}),
          KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0x18, 1, 0, 1})},
         [](const KXSim::RigDeviceState& s) { return s.displayMode == 2; }},
        {primary, KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0x17, 200, 0, 0}), "MPS function 200",
         {KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0x17, 3, 1, 0})},
         [](const KXSim::RigDeviceState& s) { return s.mpsFunction == 200; }},
        {primary, KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0xA0, 0x5A, 0, 0}), "host hello 0x5A",
         {KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0xA0, 0x11, 0, 8})},
         [](const KXSim::RigDeviceState& s) { return s.hostHello == 0x5A; }},
        {primary, KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0xFE, 0x03, 0, 0}), "configuration report",
         {KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0xFE, 0x04, 0, 0}), KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0xFE, 0x03, 1, 0})},
         [](const KXSim::RigDeviceState& s) { return s.configReports == 1; }},
        {primary, KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0x06, 0xFF, 0x01, 0}), "button module request",
         {KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0x06, 0xFF, 0x01, 1}), KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0x06, 0xFF, 0x02, 0})},
         [](const KXSim::RigDeviceState& s) { return s.buttonModuleRequests == 1; }},
        {primary, KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0x06, 0x02, 0, 0}), "button illumination off",
         {KXTest::Bytes({1, 0xF8, 0x09, 0x01, 0x06, 0x02, 0, 4})},
         [](const KXSim::RigDeviceState& s) { return s.buttonIllumination == false; }},
        {extended, Extended({0xFF, 0x05, 0x04, 5}), "HUD mode 4 value 5",
         {Extended({0xFF, 0x05, 0x04, 6}), Extended({0xFF, 0x05, 0x04, 1, 0, 0, 1})},
         [](const KXSim::RigDeviceState& s) { return s.hudMode4 == 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new machine for each row, because two of the checks expect a count of exactly 1 and
        // reports of an earlier row must not add to it.
        KXSim::Reset();
        KXSim::LoadDefaultRig();
        KXSim::RigEventsClear();
        TextList expected;
        // The rejected reports go first, while the field is still untouched, so the check below
        // would notice one that had taken effect.
        for (const std::vector<uint8_t>& rejected : c.rejected) {
            WriteRaw(c.path, rejected);
            expected.push_back("unknown report: " + HexText(rejected));
        }
        EXPECT_FALSE(c.check(State())) << "a rejected report changes nothing";
        WriteRaw(c.path, c.accepted);
        expected.push_back(c.text);
        EXPECT_TRUE(c.check(State()));
        EXPECT_EQ(Texts(), expected);
    }
}

TEST_F(RigModelTest, UnknownReportsAreKeptAndShown)
{
    KXSim::LoadDefaultRig();
    const std::wstring primary = KXSim::DefaultRigWheelPath();
    const std::wstring extended = KXSim::DefaultRigWheelExtendedPath();
    std::wstring second = primary;
    // Both places have to change together: the collection number and the last number of the path,
    // which is one lower. The replaced pieces are five characters long, like their replacements.
    second.replace(second.find(L"col01"), 5, L"col02");
    second.replace(second.find(L"0000#"), 5, L"0001#");
    WriteRaw(primary, KXTest::Bytes({1, 0xF8, 0x77, 0, 0, 0, 0, 0}));
    // With report id 1 this would set the wheel angle: 84 03 is 0x0384, or 900, low byte first.
    // The angle must still be unset further down, which shows that the wrong id stopped it.
    WriteRaw(primary, KXTest::Bytes({0, 0xF8, 0x81, 0x84, 0x03, 0, 0, 0}));
    WriteRaw(primary, KXTest::Bytes({1, 0xF8, 0x81, 0x84, 0x03}));
    WriteRaw(extended, Extended({0xFF, 0x09, 1}));
    WriteRaw(second, KXTest::Bytes({2, 1}));
    WriteRaw(KXSim::DefaultRigPedalsPath(), KXTest::Bytes({0, 0xF8, 0x81, 0x84, 0x03, 0, 0, 0}));

    std::string zeros;
    // The extended report is shown at its full 64 bytes: the three given above and 61 zeros.
    for (int i = 0; i < 61; ++i)
        zeros += " 00";
    EXPECT_EQ(Texts(), (TextList{"unknown report: 01 F8 77 00 00 00 00 00",
                                 "unknown report (report id 0; this product's is 1): 00 F8 81 84 03 00 00 00",
                                 "unknown report (5 bytes; the primary collection takes 8): 01 F8 81 84 03",
                                 "unknown report: FF 09 01" + zeros,
                                 "unknown report (this collection takes no reports): 02 01"}));
    EXPECT_EQ(Texts("pedals"), (TextList{"unknown report: 00 F8 81 84 03 00 00 00"}));
    const KXSim::RigDeviceState wheel = State();
    // Five of the six reports went to the wheel. The sixth is counted with the pedals.
    EXPECT_EQ(wheel.unknownCount, 5u);
    EXPECT_EQ(wheel.reports, 5u);
    ASSERT_EQ(wheel.unknown.size(), 5u);
    EXPECT_EQ(wheel.unknown[0].collection, 1);
    EXPECT_EQ(wheel.unknown[0].bytes, KXTest::Bytes({1, 0xF8, 0x77, 0, 0, 0, 0, 0}));
    EXPECT_EQ(wheel.unknown[3].collection, 3);
    EXPECT_EQ(wheel.unknown[4].collection, 2);
    EXPECT_FALSE(wheel.angle.has_value()) << "a report with the wrong id changes nothing";
    for (const KXSim::RigEvent& event : KXSim::RigEvents())
        EXPECT_TRUE(event.unknown);

    // The newest 32 are kept, and every one is counted.
    for (int i = 0; i < 40; ++i)
        WriteRaw(primary, KXTest::Bytes({1, 0xF8, 0x77, i, 0, 0, 0, 0}));
    const KXSim::RigDeviceState many = State();
    EXPECT_EQ(many.unknownCount, 45u);
    ASSERT_EQ(many.unknown.size(), 32u);
    EXPECT_EQ(many.unknown.back().bytes, KXTest::Bytes({1, 0xF8, 0x77, 39, 0, 0, 0, 0}));
}

// Every product of the catalogue has its model: wheel bases take the wheel's
// reports with their report id (and answer the tuning menu on the extended
// collection), pedals their motors, the other products nothing.
TEST_F(RigModelTest, EveryCatalogueProductHasItsModel)
{
    const uint16_t kProducts[] = {0x0001, 0x0002, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0011, 0x0197,
                                  0x038E, 0x0E03, 0x0E04, 0x0E05, 0x0E06, 0x0E0A, 0x1839, 0x183B, 0x1A92,
                                  0x1A93, 0x1A95, 0x6204, 0x6E00, 0x6E03, 0x6E06, 0x1234};
    for (uint16_t product : kProducts) {
        SCOPED_TRACE(product);
        KXSim::Reset();
        char json[96];
        // The instance is the one CollectionPath assumes, so the paths below can be worked out
        // without asking the rig.
        std::snprintf(json, sizeof(json), R"({"devices": [{"product": %u, "instance": "7&3C3C3C3C&0"}]})", product);
        RigLoad(json);
        const std::vector<KXSim::RigDeviceState> states = KXSim::RigDevices();
        ASSERT_EQ(states.size(), 1u);
        const KXSim::RigDeviceState& state = states[0];
        wchar_t name[KX_DEVICE_NAME_CHARS] = {};
        // The expected name and type come from the kit's own lookup and not from a table here, so
        // the rig has to agree with the kit for each product.
        KXUtilCommon::GetDeviceNameByPID(product, name);
        int32_t deviceType = -1;
        KXUtil::Device::GetDeviceTypeByPID(product, &deviceType);
        EXPECT_EQ(state.name, name);
        EXPECT_EQ(state.deviceType, deviceType);

        // Products with several collections take report id 1 on collection 1. The others take id
        // 0, and their path has no collection part.
        const bool bMulti = KXUtil::Device::IsMultiTopLvlByPID(product);
        const int reportId = bMulti ? 1 : 0;
        const std::wstring primary = CollectionPath(product, bMulti ? 1 : 0);
        const std::string label = state.label;
        if (deviceType == KX_DEVTYPE_WHEEL) {
            WriteRaw(primary, KXTest::Bytes({reportId, 0xF8, 0x09, 0x01, 0xFE, 0x03, 0, 0}));
            // The same report with the other id: 1 - reportId turns 0 into 1 and 1 into 0. It must
            // count as unknown and must not raise the configuration count.
            WriteRaw(primary, KXTest::Bytes({1 - reportId, 0xF8, 0x09, 0x01, 0xFE, 0x03, 0, 0}));
            EXPECT_EQ(State(label).configReports, 1u);
            EXPECT_EQ(State(label).unknownCount, 1u) << "the other report id";
            EXPECT_EQ(State(label).tuningMenu, bMulti);
            if (bMulti) {
                // A request for the tuning data. The device answers it at once, so the last answer
                // in the journal is its data report, with setup 1 active and 90 times ten degrees.
                WriteRaw(CollectionPath(product, 3), Extended({0xFF, 0x03, 0x02}));
                const TextList answers = Texts(label, true);
                ASSERT_FALSE(answers.empty());
                EXPECT_EQ(answers.back(), "tuning menu data report setup 1 angle 900 deg");
            }
        } else if (deviceType == KX_DEVTYPE_PEDALS) {
            // The small motor comes before the big one in the report, 0x40 = 64 and 0x80 = 128,
            // while the journal names the big one first. The last byte switches them on.
            WriteRaw(primary, KXTest::Bytes({0, 0xF8, 0x09, 0x01, 0x04, 0x40, 0x80, 1}));
            EXPECT_EQ(Texts(label), (TextList{"pedal motors big 128 small 64 on"}));
        } else {
            // The report that drives pedal motors is sent to the remaining products on purpose:
            // well formed for one device, it must still be unknown to a product that takes no
            // reports.
            WriteRaw(primary, KXTest::Bytes({0, 0xF8, 0x09, 0x01, 0x04, 0x40, 0x80, 1}));
            EXPECT_EQ(Texts(label), (TextList{"unknown report (this product takes no reports): 00 F8 09 01 04 40 80 01"}));
        }
        KXSim::RigEventsClear();
    }
}

} // namespace
