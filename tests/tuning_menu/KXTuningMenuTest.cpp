/*
 * Checks how a tuning menu turns a 64-byte record into wheel commands and the wheel's reports back
 * into a record. Tests of the menu by itself build it through Create, which hands its report
 * target to a simulated firmware; the answers then come back inside the menu's own wait, so
 * command order and stored data can be checked at once. The last test goes through the device and
 * its input thread instead, and has to poll. The callbacks are plain functions, so they report
 * through global atomics that SetUp sets back to zero. Two unit systems meet throughout: the
 * application's values and the wheel's, where some bytes count in tens and byte 3 may carry an
 * offset.
 */
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "IKXCmdWheelTuningMenu.h"
#include "KXStatus.h"
#include "device/KXCommandFactory.h"
#include "tuning_menu/KXTuningMenu.h"
#include "support/KXWheelClientTestRig.h"

namespace {

using KXTest::Report;

std::atomic<int> g_dataChangedCount{0};
std::atomic<int> g_otherCallbackCount{0};
std::atomic<std::thread::id> g_callbackThread{};

void OnDataChanged()
{
    // The thread id is stored before the count goes up. A test that has seen the count reach 1 can
    // therefore read g_callbackThread and get the id of that call, not the empty initial value.
    g_callbackThread.store(std::this_thread::get_id());
    ++g_dataChangedCount;
}

void OnDataChangedOther()
{
    ++g_otherCallbackCount;
}

using ByteValues = std::vector<std::pair<int, int>>;

// Builds a record from index and value pairs. Bytes that are not listed are zero, which matters
// because DataSet compares and sends them too; a later pair for the same index overwrites an
// earlier one.
tm_data Record(const ByteValues& bytes)
{
    tm_data record;
    std::memset(&record, 0, sizeof(record));
    for (const auto& entry : bytes)
        record.Raw[entry.first] = static_cast<uint8_t>(entry.second);
    return record;
}

// Each listed byte of the record holds its value.
void ExpectBytes(const tm_data& record, const ByteValues& expected)
{
    for (const auto& entry : expected)
        EXPECT_EQ(record.Raw[entry.first], entry.second) << "byte " << entry.first;
}

// The commands the object wrote, as "req", "sel<n>", "set", "save", "reset".
std::string Commands(const std::vector<Report>& writes)
{
    // Turns the writes into one line of text so that a test can compare the whole order of
    // commands at once. A write of another size, or without the FF 03 header, becomes "?" and its
    // command byte is not looked at. The setup number is added for "sel" alone; a "set" also
    // carries one in byte 3, which the tests check separately.
    std::string text;
    for (const Report& w : writes) {
        if (!text.empty())
            text += ' ';
        if (w.size() != 64 || w[0] != 0xFF || w[1] != 0x03) {
            text += '?';
            continue;
        }
        switch (w[2]) {
        case 0: text += "set"; break;
        case 1: text += "sel" + std::to_string(w[3]); break;
        case 2: text += "req"; break;
        case 3: text += "save"; break;
        case 4: text += "reset"; break;
        default: text += '?'; break;
        }
    }
    return text;
}

// A 64-byte output report with the command in byte 2 and zeros after it. Save and reset are sent
// in just this form; for a set, the caller fills in the bytes from 3 on.
Report CommandReport(uint8_t command)
{
    Report report(64, 0);
    report[0] = 0xFF;
    report[1] = 0x03;
    report[2] = command;
    return report;
}

class TuningMenuTest : public KXTest::KXWheelClientTest {
protected:
    void SetUp() override
    {
        KXWheelClientTest::SetUp();
        // The counters are globals and outlive the fixture, so without this a test would start
        // with the calls counted by the one before it.
        g_dataChangedCount = 0;
        g_otherCallbackCount = 0;
    }

    void TearDown() override
    {
        // The firmware holds a bare pointer to the last menu's report target, so it is detached
        // before that menu is destroyed. The menus go before the base class tears down the wheel,
        // because a menu keeps a reference on the device until Destroy.
        if (m_firmware)
            m_firmware->AnswerDirect(nullptr);
        for (IKXCmdWheelTuningMenu* pMenu : m_menus)
            pMenu->Destroy();
        m_menus.clear();
        KXWheelClientTest::TearDown();
    }

    // A tuning menu on the opened wheel; the firmware answers it inside its wait.
    KXTuningMenu* Create(int32_t wheelType = 12)
    {
        IKXTuningMenuReportTarget* pTarget = nullptr;
        IKXCmdWheelTuningMenu* pMenu = KXCommandFactory::CreateTuningMenu(m_pBase, wheelType, Config(), &pTarget);
        // EXPECT is used here and not ASSERT, since the fatal form returns without a value and so
        // works only in functions that return void.
        EXPECT_NE(pMenu, nullptr);
        auto* pTuningMenu = static_cast<KXTuningMenu*>(pMenu);
        // KXTuningMenu implements both interfaces, and the two base pointers may hold different
        // addresses. The cast to the target type makes the comparison one between pointers to the
        // same base.
        EXPECT_EQ(pTarget, static_cast<IKXTuningMenuReportTarget*>(pTuningMenu));
        m_menus.push_back(pMenu);
        // Each call moves the direct answers to the newest menu; one created earlier no longer
        // gets them. The writes are cleared last, so a test's command list starts after
        // construction.
        m_firmware->AnswerDirect(pTarget);
        KXSim::WritesClear();
        return pTuningMenu;
    }

    std::vector<IKXCmdWheelTuningMenu*> m_menus;
};

KXTest::WheelSettings Settings(uint32_t firmwareVersion, uint32_t compR8Mode = 0)
{
    KXTest::WheelSettings settings;
    settings.firmwareVersion = firmwareVersion;
    settings.compR8Mode = compR8Mode;
    return settings;
}

// One conversion: byte byteIndex holds in before the call and out after it, on a menu for
// wheelType. Values are raw bytes, so a negative setting appears as its two's complement, such as
// 0xFB for -5.
struct ByteCase {
    int32_t wheelType;
    int byteIndex;
    int in;
    int out;
};

// Firmware 700 with an invalid compatibility mode: only wheel types 14 and 15
// carry the angle coding.
TEST_F(TuningMenuTest, DataInParamNormalizeConvertsAndClampsEachByte)
{
    Open(Settings(700, 2));
    // Byte 3 is held to 9..109 for wheel type 12 and 9..91 for type 13. With the angle coding it
    // gets 129 added modulo 256 and no clamp: 90 gives 219, and 200 gives 329 - 256 = 73. Bytes 5,
    // 10, 11 and 12 are divided by ten with the remainder dropped, so 55 gives 5 and 7 gives 0.
    // Byte 9 is signed and held to -5..5: 0xF7 is -9 and becomes 0xFB. Byte 2 passes through even
    // at 7, because the setup number is checked by DataSet.
    const ByteCase cases[] = {
        {12, 3, 200, 109}, {12, 3, 5, 9},     {12, 3, 109, 109}, {12, 3, 50, 50},   {13, 3, 100, 91},
        {13, 3, 91, 91},   {13, 3, 0, 9},     {14, 3, 90, 219},  {14, 3, 200, 73},  {14, 3, 5, 134},
        {15, 3, 127, 0},   {12, 4, 101, 100}, {12, 4, 100, 100}, {12, 5, 55, 5},    {12, 5, 150, 10},
        {12, 5, 7, 0},     {12, 5, 100, 10},  {12, 5, 101, 10},  {12, 5, 10, 1},    {12, 6, 102, 101},
        {12, 6, 101, 101}, {12, 7, 2, 1},     {12, 7, 1, 1},     {12, 8, 11, 10},   {12, 9, 0xF7, 0xFB},
        {12, 9, 9, 5},     {12, 9, 0xFD, 0xFD}, {12, 9, 0x80, 0xFB}, {12, 10, 121, 12}, {12, 10, 120, 12},
        {12, 11, 9, 0},    {12, 12, 35, 3},   {12, 13, 101, 100}, {12, 14, 255, 255}, {12, 15, 101, 100},
        {12, 16, 200, 100}, {12, 17, 101, 100}, {12, 18, 255, 255}, {12, 19, 255, 255}, {12, 20, 21, 20},
        {12, 20, 20, 20},  {12, 21, 101, 100}, {12, 22, 255, 255}, {12, 63, 255, 255}, {12, 2, 7, 7},
    };
    // Indexed directly by wheel type. The entries for other types stay null, so a case for a new
    // type also needs that type in the list below.
    KXTuningMenu* pByType[16] = {};
    for (int32_t wheelType : {12, 13, 14, 15})
        pByType[wheelType] = Create(wheelType);
    for (const ByteCase& c : cases) {
        SCOPED_TRACE("wheel type " + std::to_string(c.wheelType) + " byte " + std::to_string(c.byteIndex) + " in " +
                     std::to_string(c.in));
        // The other bytes start at zero and may change as well; byte 3, for one, is raised to 9 on
        // a plain wheel. That is why just the case's own byte and the two header bytes, which the
        // conversion fills in, are compared.
        tm_data record = Record({{c.byteIndex, c.in}});
        pByType[c.wheelType]->DataInParamNormalize(&record);
        EXPECT_EQ(record.Raw[c.byteIndex], c.out);
        EXPECT_EQ(record.Raw[0], 0xFF);
        EXPECT_EQ(record.Raw[1], 0x03);
    }
}

TEST_F(TuningMenuTest, DataOutParamNormalizeConvertsToApplicationUnits)
{
    Open(Settings(700, 2));
    // The way back multiplies bytes 5, 10, 11 and 12 by ten within one byte: 3 gives 30, but 26
    // gives 260 - 256 = 4. The angle coding adds 127 modulo 256, which undoes the 129 of the way
    // in: 219 + 127 = 346, and 346 - 256 = 90. Nothing is clamped here, so 200 in byte 4 stays
    // 200, and the header is left alone.
    const ByteCase cases[] = {
        {12, 5, 3, 30},    {12, 10, 12, 120}, {12, 11, 12, 120}, {12, 12, 1, 10}, {12, 5, 26, 4},
        {12, 3, 90, 90},   {14, 3, 219, 90},  {14, 3, 0, 127},   {14, 3, 200, 71}, {12, 4, 200, 200},
        {12, 9, 0xFB, 0xFB}, {12, 0, 0x00, 0x00},
    };
    KXTuningMenu* pPlain = Create(12);
    KXTuningMenu* pCoded = Create(14);
    for (const ByteCase& c : cases) {
        SCOPED_TRACE("wheel type " + std::to_string(c.wheelType) + " byte " + std::to_string(c.byteIndex));
        tm_data record = Record({{c.byteIndex, c.in}});
        (c.wheelType == 14 ? pCoded : pPlain)->DataOutParamNormalize(&record);
        EXPECT_EQ(record.Raw[c.byteIndex], c.out);
    }
    pPlain->DataOutParamNormalize(nullptr);
    EXPECT_EQ(KXTest::DebugCount("KXTuningMenu::DataOutParamNormalize NULL == pMenuData!\n"), 1u);
}

TEST_F(TuningMenuTest, AngleCodingNeedsNewFirmwareAndACompatibleWheel)
{
    struct CodingCase {
        uint32_t firmware;
        int32_t wheelType;
        int qzValue;     // -1: "BaseQZCompR8Enabled" absent
        int compR8Mode;  // -1: "CompR8Mode" absent
        bool bInForce;
    };
    // No case below firmware 664 uses the coding. From 664 on, wheel types 14 and 15 have it
    // without further conditions, type 13 needs a CompR8Mode of 0 or 1, and type 12 needs
    // BaseQZCompR8Enabled set to 1. A missing value counts as a no.
    const CodingCase cases[] = {
        {663, 14, -1, 0, false}, {664, 14, -1, 0, true},  {664, 15, -1, 0, true},  {664, 12, -1, 0, false},
        {664, 12, 1, 0, true},   {664, 12, 0, 0, false},  {663, 12, 1, 0, false},  {664, 13, -1, 0, true},
        {664, 13, -1, 1, true},  {664, 13, -1, 2, false}, {664, 13, -1, -1, false}, {663, 13, -1, 0, false},
    };
    for (const CodingCase& c : cases) {
        SCOPED_TRACE("firmware " + std::to_string(c.firmware) + " wheel type " + std::to_string(c.wheelType) +
                     " qz " + std::to_string(c.qzValue) + " compR8 " + std::to_string(c.compR8Mode));
        // Registry values live in the simulation and not in the menu, so a BaseQZCompR8Enabled set
        // by one case would otherwise still be there for the next.
        KXSim::Reset();
        Open(Settings(c.firmware, c.compR8Mode < 0 ? 0 : static_cast<uint32_t>(c.compR8Mode)));
        // The wheel can only be added with some CompR8Mode, so an absent one is made by deleting
        // it afterwards. This has to happen before Create, as the menu looks at the registry for
        // itself.
        if (c.compR8Mode < 0)
            KXSim::RegDeleteValue(KXSim::HKLM, m_wheel.hardwareKey, L"CompR8Mode");
        if (c.qzValue >= 0)
            KXSim::RegSetDword(KXSim::HKCU, L"Software\\Vessa\\Orbalis\\Device", L"BaseQZCompR8Enabled",
                               static_cast<uint32_t>(c.qzValue));
        KXSim::DebugOutputClear();
        KXTuningMenu* pMenu = Create(c.wheelType);
        EXPECT_EQ(pMenu->IsAngleCodingInForce(), c.bInForce);
        tm_data record = Record({{3, 90}});
        pMenu->DataInParamNormalize(&record);
        EXPECT_EQ(record.Raw[3], c.bInForce ? 219 : 90);
        // The message is expected once although the menu is created, queried and used for a
        // conversion, so the lookup is not repeated for each of them. It is also expected for
        // firmware 663, where the answer cannot change the result.
        EXPECT_EQ(KXTest::DebugCount(">> [KXTuningMenu::IsWheelBaseQZInCompatibilityMode] RegistrySettingGet "
                                     "BaseQZCompR8Enabled failed!\n"),
                  c.qzValue < 0 ? 1u : 0u);
        // Destroyed here because the wheel is closed within the loop. The list has to be emptied
        // too, or TearDown would destroy the same menus a second time.
        pMenu->Destroy();
        m_menus.clear();
        Close();
    }
}

TEST_F(TuningMenuTest, DataSetRefusesNullAndSetupsOutsideOneToFive)
{
    Open();
    KXTuningMenu* pMenu = Create();
    EXPECT_EQ(pMenu->DataSet(nullptr), KX_ERROR_INVALID_PARAMETER);
    // Byte 2 names the setup. 0 and 6 lie just outside the valid range and 255 is the largest
    // byte; they are turned away before any report is written, requests included.
    for (int setup : {0, 6, 255}) {
        tm_data record = Record({{2, setup}, {3, 90}});
        EXPECT_EQ(pMenu->DataSet(&record), KX_ERROR_TM_INVALID_USER_SETUP) << setup;
        EXPECT_EQ(record.Raw[3], 90) << "the record is left as it was";
    }
    EXPECT_TRUE(ExtendedWrites().empty());
}

TEST_F(TuningMenuTest, DataSetConvertsTheCallersRecordAndSendsIt)
{
    Open();
    m_firmware->SetupSet(1, {{3, 90}});
    KXTuningMenu* pMenu = Create(12);
    tm_data record =
        Record({{2, 1}, {3, 200}, {5, 55}, {9, 0xF7}, {10, 150}, {11, 7}, {14, 250}, {22, 0xAB}, {63, 0xCD}});
    ASSERT_EQ(pMenu->DataSet(&record), KX_SUCCESS);

    ExpectBytes(record, {{0, 0xFF}, {1, 0x03}, {3, 109}, {5, 5}, {9, 0xFB}, {10, 12}, {11, 0}, {14, 250}});

    const std::vector<Report> writes = ExtendedWrites();
    // DataSet first finds out what the wheel holds, which takes four requests when the record is
    // for the active setup. Only then does the set go out.
    EXPECT_EQ(Commands(writes), "req req req req set");
    Report expected = CommandReport(0);
    // Record byte n travels as report byte n + 1, since the command takes byte 2. The 61 bytes
    // from Raw[2] to Raw[62] fill the report up to its end, and Raw[63] is not sent. The angle in
    // Raw[3] is thus found at byte 4 of the report.
    std::memcpy(&expected[3], &record.Raw[2], 61);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), expected);
    EXPECT_EQ(writes.back()[4], 109);
    EXPECT_EQ(writes.back()[6], 5);
    EXPECT_EQ(writes.back()[10], 0xFB);
    EXPECT_EQ(writes.back()[23], 0xAB);

    tm_data readBack;
    ASSERT_EQ(pMenu->DataReportRead(&readBack), KX_SUCCESS);
    // Reading back does not return the caller's numbers: 55 was sent as 5 and comes back as 50,
    // and 150 was held to 12 and comes back as 120.
    ExpectBytes(readBack, {{3, 109}, {5, 50}, {10, 120}});
    EXPECT_EQ(KXTest::DebugCount("KXTuningMenu::DataSet <<\n"), 1u);
}

// The wheel's data is compared with the record after its conversion; a write
// is left out only when the wheel already holds exactly the record.
TEST_F(TuningMenuTest, DataSetLeavesOutTheWriteOnlyForUnchangedData)
{
    struct SameCase {
        const char* name;
        ByteValues device;
        ByteValues application;
        bool bWritten;
    };
    // Byte 3 is 90 on both sides in every case. A zero there would be raised to 9 by the
    // conversion and look like a change, which would hide what the other bytes are meant to show.
    const SameCase cases[] = {
        {"identical", {{3, 90}, {4, 33}}, {{2, 1}, {3, 90}, {4, 33}}, false},
        {"changed", {{3, 90}, {4, 33}}, {{2, 1}, {3, 90}, {4, 34}}, true},
        // Unchanged in application units, but the read-back (30) is compared
        // with the wheel's units (3).
        {"steps of ten unchanged", {{3, 90}, {5, 3}}, {{2, 1}, {3, 90}, {5, 30}}, true},
        // 10 becomes 100: the wheel's new 10 meets the application's old 10.
        {"byte 5 from 10 to 100", {{3, 90}, {5, 1}}, {{2, 1}, {3, 90}, {5, 100}}, true},
        {"byte 11 from 10 to 105", {{3, 90}, {11, 1}}, {{2, 1}, {3, 90}, {11, 105}}, true},
    };
    Open();
    KXTuningMenu* pMenu = Create(12);
    for (const SameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The firmware keeps what earlier cases wrote, such as the 34 in byte 4, so the bytes the
        // cases use are zeroed before this case's values go in.
        m_firmware->SetupSet(1, {{3, 0}, {4, 0}, {5, 0}, {11, 0}});
        m_firmware->SetupSet(1, c.device);
        KXSim::WritesClear();
        KXSim::DebugOutputClear();
        tm_data record = Record(c.application);
        EXPECT_EQ(pMenu->DataSet(&record), KX_SUCCESS);
        // When nothing has changed, a fifth request takes the place of the set. In the last case
        // 105 is cut to 10, the same number as the old 1 read in application units, and the set
        // must still go out.
        EXPECT_EQ(Commands(ExtendedWrites()), c.bWritten ? "req req req req set" : "req req req req req");
        EXPECT_EQ(KXTest::DebugCount("KXTuningMenu::DataSet MenuData not changed!\n"), c.bWritten ? 0u : 1u);
        EXPECT_EQ(KXTest::DebugCount("KXTuningMenu::IsSavedTuningMenuDataSame MenuData changed!\n"),
                  c.bWritten ? 1u : 0u);
    }
}

TEST_F(TuningMenuTest, DataSetForAnotherSetupComparesItAndSelectsTheActiveOneAgain)
{
    Open();
    m_firmware->SetupSet(1, {{3, 90}});
    m_firmware->SetupSet(3, {{3, 36}});
    KXTuningMenu* pMenu = Create(12);
    tm_data record = Record({{2, 3}, {3, 50}});
    ASSERT_EQ(pMenu->DataSet(&record), KX_SUCCESS);
    const std::vector<Report> writes = ExtendedWrites();
    // UserSetupSet sends a request of its own before any select, which accounts for the pairs
    // here: one read and that request before sel3, then the same two before sel1. The set can
    // follow sel1 because it names its setup in byte 3, so setup 3 is changed while setup 1 stays
    // active.
    EXPECT_EQ(Commands(writes), "req req sel3 req req sel1 set");
    EXPECT_EQ(writes.back()[3], 3);
    EXPECT_EQ(writes.back()[4], 50);
    EXPECT_EQ(m_firmware->Active(), 1);
}

TEST_F(TuningMenuTest, UserSetupSetClampsAndWritesNothingForTheActiveSetup)
{
    struct SetupCase {
        int32_t requested;
        const char* commands;
    };
    const SetupCase cases[] = {{0, "req sel1"}, {-7, "req sel1"}, {9, "req sel5"}, {3, "req sel3"}, {2, "req"}};
    Open();
    KXTuningMenu* pMenu = Create();
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.requested);
        // Each case has to start from setup 2. Without this the select for 0 would leave setup 1
        // active, and -7, which is also clamped to 1, would then write no select.
        m_firmware->ActiveSet(2);
        KXSim::WritesClear();
        KXSim::DebugOutputClear();
        EXPECT_TRUE(pMenu->UserSetupSet(c.requested));
        EXPECT_EQ(Commands(ExtendedWrites()), c.commands);
        EXPECT_EQ(KXTest::DebugCount("KXTuningMenu::UserSetupSet same!\n"), c.requested == 2 ? 1u : 0u);
    }
}

TEST_F(TuningMenuTest, SaveAndResetWriteTheirCommands)
{
    Open();
    KXTuningMenu* pMenu = Create();
    EXPECT_TRUE(pMenu->DataSave());
    EXPECT_TRUE(pMenu->DataReset());
    const std::vector<Report> expected = {CommandReport(3), CommandReport(4)};
    EXPECT_EQ(ExtendedWrites(), expected);
}

TEST_F(TuningMenuTest, FailedWritesAreReportedAsFailures)
{
    Open();
    KXTuningMenu* pMenu = Create();
    // Failing starts after Create, so the menu itself is built on a working wheel. A refused write
    // is not recorded either, which is why the list of writes is still empty at the end.
    KXSim::WriteFail(m_wheel.extendedPath, true);
    EXPECT_FALSE(pMenu->DataSave());
    EXPECT_FALSE(pMenu->DataReset());
    EXPECT_FALSE(pMenu->UserSetupSet(3));
    EXPECT_FALSE(pMenu->DataReportTrigger());
    tm_data record = Record({{2, 1}, {3, 90}, {4, 1}});
    EXPECT_EQ(pMenu->DataSet(&record), KX_ERROR_FAILED);
    tm_data readBack;
    // A read succeeds even if its request could not be written: it hands out the record stored
    // last. Callers can't tell from the status that the data is fresh.
    EXPECT_EQ(pMenu->DataReportRead(&readBack), KX_SUCCESS);
    for (const char* message :
         {"KXTuningMenu::DataSave Write failed!\n", "KXTuningMenu::DataReset Write failed!\n",
          "KXTuningMenu::UserSetupSet Write failed!\n", "KXTuningMenu::DataSet Write failed!\n",
          "KXTuningMenu::DataReportTrigger Write failed!\n"})
        EXPECT_GE(KXTest::DebugCount(message), 1u) << message;
    EXPECT_TRUE(ExtendedWrites().empty());
}

TEST_F(TuningMenuTest, DataReportReadReturnsTheLatestReportInApplicationUnits)
{
    Open(Settings(700));
    // These are the wheel's units. Bytes 5, 10, 11 and 12 come back times ten, 3 as 30 and 12 as
    // 120, while byte 21 is passed on as it is.
    m_firmware->SetupSet(1, {{3, 90}, {5, 3}, {10, 12}, {11, 12}, {12, 12}, {21, 77}});
    KXTuningMenu* pMenu = Create(12);
    tm_data data;
    ASSERT_EQ(pMenu->DataReportRead(&data), KX_SUCCESS);
    ExpectBytes(data, {{2, 1}, {3, 90}, {5, 30}, {10, 120}, {11, 120}, {12, 120}, {21, 77}});
    EXPECT_EQ(Commands(ExtendedWrites()), "req");

    EXPECT_EQ(pMenu->DataReportRead(nullptr), KX_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(KXTest::DebugCount("KXTuningMenu::DataReportRead failed! NULL == pOutMenuData\n"), 1u);
}

TEST_F(TuningMenuTest, WithoutAnyReportTheZeroRecordIsReadInApplicationUnits)
{
    Open(Settings(700));
    // With the firmware silent, each read waits in vain and falls back on the stored record, which
    // is still all zeros. The conversion is applied to it all the same: times ten leaves zero, but
    // the angle coding makes byte 3 0 + 127 = 127.
    m_firmware->Mute(true);
    KXTuningMenu* pPlain = Create(12);
    KXTuningMenu* pCoded = Create(14);
    tm_data plain;
    tm_data coded;
    ASSERT_EQ(pPlain->DataReportRead(&plain), KX_SUCCESS);
    ASSERT_EQ(pCoded->DataReportRead(&coded), KX_SUCCESS);
    const tm_data zero = Record({});
    EXPECT_EQ(std::memcmp(plain.Raw, zero.Raw, 64), 0);
    tm_data codedZero = Record({{3, 127}});
    EXPECT_EQ(std::memcmp(coded.Raw, codedZero.Raw, 64), 0);
}

TEST_F(TuningMenuTest, AngleCodingAppliesToReadsAndWrites)
{
    Open(Settings(700));
    m_firmware->SetupSet(1, {{3, 219}});
    KXTuningMenu* pMenu = Create(14);
    tm_data data;
    ASSERT_EQ(pMenu->DataReportRead(&data), KX_SUCCESS);
    EXPECT_EQ(data.Raw[3], 90);
    data.Raw[4] = 12;
    ASSERT_EQ(pMenu->DataSet(&data), KX_SUCCESS);
    const std::vector<Report> writes = ExtendedWrites();
    // The first request belongs to DataReportRead and the other four to DataSet. The angle makes
    // the round trip from 219 to 90 and back to 219, so a record that was read can be changed in
    // one byte and handed straight to DataSet.
    ASSERT_EQ(Commands(writes), "req req req req req set");
    EXPECT_EQ(writes.back()[4], 219);
    EXPECT_EQ(writes.back()[5], 12);
}

TEST_F(TuningMenuTest, CallbackFiresOnlyForReportsOutsideTheRequestWindow)
{
    Open();
    m_firmware->SetupSet(1, {{3, 90}, {4, 10}});
    KXTuningMenu* pMenu = Create();
    IKXTuningMenuReportTarget* pTarget = pMenu;

    // Not subscribed: the report is only stored.
    m_firmware->Mute(true);
    // Incoming reports have no command byte, so their bytes sit at the same index as in the
    // record: 44 at report byte 4 is read as Raw[4]. The firmware is silent at this point because
    // its answer, with 10 in that byte, would replace the stored report.
    Report unsolicited = m_firmware->DataReport();
    unsolicited[4] = 44;
    pTarget->DataReportArrived(unsolicited.data());
    tm_data data;
    pMenu->DataReportRead(&data);
    EXPECT_EQ(data.Raw[4], 44);

    EXPECT_FALSE(pMenu->DataChangeEventSubscribe(nullptr));
    EXPECT_EQ(KXTest::DebugCount("KXTuningMenu::DataChangeEventSubscribe cfnTmDataChanged invalid!\n"), 1u);
    ASSERT_TRUE(pMenu->DataChangeEventSubscribe(OnDataChanged));

    // The answer to the object's own request arrives inside its wait.
    m_firmware->Mute(false);
    pMenu->DataReportRead(&data);
    EXPECT_EQ(data.Raw[4], 10);
    EXPECT_EQ(g_dataChangedCount.load(), 0);

    // A report the wheel sends on its own, or an answer that comes late.
    pTarget->DataReportArrived(unsolicited.data());
    EXPECT_EQ(g_dataChangedCount.load(), 1);
    // A null report is ignored: it neither fires the callback nor ends in a crash.
    pTarget->DataReportArrived(nullptr);
    EXPECT_EQ(g_dataChangedCount.load(), 1);

    // A menu holds one callback. The second subscription replaces the first, so the next report
    // raises only the other counter.
    ASSERT_TRUE(pMenu->DataChangeEventSubscribe(OnDataChangedOther));
    pTarget->DataReportArrived(unsolicited.data());
    EXPECT_EQ(g_dataChangedCount.load(), 1);
    EXPECT_EQ(g_otherCallbackCount.load(), 1);
}

// Device reports are external input: whatever bytes they carry, the
// conversions stay inside the record.
TEST_F(TuningMenuTest, HostileReportsConvertWithinTheRecord)
{
    Open(Settings(700));
    KXTuningMenu* pMenu = Create(14);
    m_firmware->Mute(true);
    Report hostile(64, 0xFF);
    pMenu->DataReportArrived(hostile.data());
    tm_data data;
    ASSERT_EQ(pMenu->DataReportRead(&data), KX_SUCCESS);
    // Both results wrap within the byte: 255 + 127 = 382 leaves 126, and 255 * 10 = 2550 leaves
    // 246. The setup byte comes back as 0xFF, which DataSet would refuse, so the test puts a valid
    // setup there before it sends the record.
    EXPECT_EQ(data.Raw[3], static_cast<uint8_t>(0xFF + 127));
    EXPECT_EQ(data.Raw[5], static_cast<uint8_t>(0xFF * 10));
    EXPECT_EQ(data.Raw[63], 0xFF);
    // The record read back is a valid input, whatever the wheel sent.
    data.Raw[2] = 1;
    EXPECT_EQ(pMenu->DataSet(&data), KX_SUCCESS);
    const std::vector<Report> writes = ExtendedWrites();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back()[2], 0) << "the set-data command goes out";
}

TEST_F(TuningMenuTest, WithoutADeviceTheObjectStaysInert)
{
    IKXTuningMenuReportTarget* pTarget = nullptr;
    // Made directly through the factory because Create needs an opened wheel. This menu is not in
    // m_menus, so the test has to destroy it itself.
    IKXCmdWheelTuningMenu* pMenu = KXCommandFactory::CreateTuningMenu(nullptr, 12, nullptr, &pTarget);
    ASSERT_NE(pMenu, nullptr);
    EXPECT_EQ(KXTest::DebugCount("KXTuningMenu::KXTuningMenu NULL == m_pDevice!\n"), 1u);
    EXPECT_FALSE(pMenu->DataSave());
    tm_data data;
    EXPECT_EQ(pMenu->DataReportRead(&data), KX_SUCCESS);
    pMenu->Destroy();
    EXPECT_EQ(KXTest::DebugCount("KXTuningMenu::~KXTuningMenu <<\n"), 1u);
}

// The whole path: the device hands out the menu, starts its input thread, and
// the built-in rig's firmware answers on the extended collection.
TEST_F(TuningMenuTest, ThroughTheDeviceReportsArriveOnTheInputThread)
{
    OpenDefaultRig();
    void* pInterface = nullptr;
    ASSERT_EQ(m_pDevice->QueryInterface(KX_INTERFACETYPE_WHEEL_TUNING_MENU, &pInterface), KX_SUCCESS);
    auto* pMenu = static_cast<IKXCmdWheelTuningMenu*>(pInterface);
    void* pAgain = nullptr;
    ASSERT_EQ(m_pDevice->QueryInterface(KX_INTERFACETYPE_WHEEL_TUNING_MENU, &pAgain), KX_SUCCESS);
    // Asking twice gives the same object, not a second one, so a single Destroy ends it for both
    // pointers.
    EXPECT_EQ(pAgain, pInterface);
    ASSERT_TRUE(pMenu->DataChangeEventSubscribe(OnDataChanged));

    Report unsolicited = CommandReport(0);
    // Byte 2 of an incoming report is the setup number, not a command, so the borrowed header is
    // completed with setup 1.
    unsolicited[2] = 1;
    KXSim::InputPush(m_wheel.extendedPath, unsolicited);
    ASSERT_TRUE(KXTest::WaitUntil([] { return g_dataChangedCount.load() >= 1; }));
    EXPECT_NE(g_callbackThread.load(), std::this_thread::get_id());

    tm_data data;
    ASSERT_EQ(pMenu->DataReportRead(&data), KX_SUCCESS);
    data.Raw[2] = 1;
    data.Raw[4] = 42;
    data.Raw[5] = 70;
    ASSERT_EQ(pMenu->DataSet(&data), KX_SUCCESS);
    bool bSetSeen = false;
    for (const Report& w : ExtendedWrites())
        bSetSeen = bSetSeen || (w[1] == 0x03 && w[2] == 0 && w[3] == 1 && w[5] == 42 && w[6] == 7);
    EXPECT_TRUE(bSetSeen);
    // Answers come from another thread here, and one read may still return the older record. The
    // test therefore keeps reading until the new values show up, with the 7 turned back into 70.
    EXPECT_TRUE(KXTest::WaitUntil([pMenu] {
        tm_data current;
        pMenu->DataReportRead(&current);
        return current.Raw[4] == 42 && current.Raw[5] == 70;
    }));

    ASSERT_TRUE(pMenu->UserSetupSet(3));
    EXPECT_TRUE(KXTest::WaitUntil([pMenu] {
        tm_data current;
        pMenu->DataReportRead(&current);
        return current.Raw[2] == 3;
    }));
    // The menu holds one reference on the device, and Destroy gives it back.
    const int32_t refs = m_pBase->RefCountGet();
    pMenu->Destroy();
    EXPECT_EQ(m_pBase->RefCountGet(), refs - 1);
}

} // namespace
