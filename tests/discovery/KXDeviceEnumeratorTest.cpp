/*
 * Checks how the enumerator turns the HID devices of a simulated machine into IKXDevice objects,
 * asked for by index or by symbolic link. Tests add instance identifiers and interface paths to
 * the simulator, call the enumerator through the small wrappers below, and then look at the kind,
 * product id, status and debug text. The identifier decides whether a device is recognised, while
 * the path supplies the product id, so some tests vary the two separately. Counting fixed debug
 * messages shows how many searches ran and why entries were skipped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cwctype>
#include <memory>
#include <string>

#include "KXDeviceEnumerator.h"
#include "KXStatus.h"
#include "device/KXDeviceAddOn.h"
#include "device/KXDeviceBaseCommon.h"
#include "device/KXDeviceWheel.h"
#include "support/KXTestRig.h"

namespace {

const wchar_t kHidClassSuffix[] = L"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const char kEndOfList[] = "DSWinSetupApiDeviceInfoSet::EnumDevice SetupDiEnumDeviceInfo failed!\n";
const char kCollectionFound[] = "KXDeviceEnumeratorImpl::_isKorvaneDevice col02/col03 found!";
const char kTooLong[] = "KXDeviceEnumeratorImpl::_GetInstance failed! HidSymbolicLink too long\n";
const char kGetInstanceEntry[] = ">> [KXDeviceEnumeratorImpl::_GetInstance]\n";

// Devices are given back through Release, not delete. unique_ptr does not call its deleter for
// null, so the many null results need no check.
struct DeviceRelease {
    void operator()(IKXDevice* pDevice) const { pDevice->Release(); }
};
using DevicePtr = std::unique_ptr<IKXDevice, DeviceRelease>;

DevicePtr ByIndex(int32_t index, int32_t* pStatus = nullptr)
{
    return DevicePtr(KXDeviceEnumerator::EnumerateInstance(index, pStatus));
}

DevicePtr ByLink(const std::wstring& link)
{
    return DevicePtr(KXDeviceEnumerator::EnumerateInstance(link.c_str()));
}

// The cast is unchecked: the device must not be null, and the tests assert that before they ask.
uint16_t ProductIdOf(const DevicePtr& device)
{
    return static_cast<KXDeviceBaseCommon*>(device.get())->ProductIdGet();
}

// False for null as well as for another type, so a false result says something only after a null
// check.
bool IsWheel(const DevicePtr& device)
{
    return dynamic_cast<KXDeviceWheel*>(device.get()) != nullptr;
}

bool IsAddOn(const DevicePtr& device)
{
    return dynamic_cast<KXDeviceAddOn*>(device.get()) != nullptr;
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
    return text;
}

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
    return text;
}

// The interface path Windows gives an instance: "\\?\" + the identifier with
// '#' for '\', lower case, + the HID class.
std::wstring PathOf(const std::wstring& instanceId)
{
    std::wstring body = Lower(instanceId);
    for (wchar_t& c : body) {
        if (c == L'\\')
            c = L'#';
    }
    return L"\\\\?\\" + body + kHidClassSuffix;
}

// Adds a device as the identifier names it; a wheel base finds its settings.
std::wstring AddDevice(const std::wstring& instanceId)
{
    const std::wstring path = PathOf(instanceId);
    KXSim::DeviceAdd(instanceId, path);
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Enum\\HID\\Test\\Device Parameters";
    // One key serves both calls. The filter driver gets it with \REGISTRY\MACHINE\, the kernel's
    // name for the local machine hive, and the settings go under the same key without that prefix.
    // Building both from one string keeps them in step.
    KXSim::FilterDriverSet(L"\\REGISTRY\\MACHINE\\" + key);
    KXTest::PublishWheelSettings(key, KXTest::WheelSettings());
    return path;
}

std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    // The search is exact in case and only the first occurrence changes. Without a match the text
    // comes back unchanged, with no error.
    const size_t position = text.find(from);
    return position == std::wstring::npos ? text : text.replace(position, from.size(), to);
}

// Handles open before a test (threads other suites left running in the same
// process) are not the enumerator's.
class KXDeviceEnumeratorTest : public KXTest::KXSimTest {
protected:
    void SetUp() override
    {
        KXTest::KXSimTest::SetUp();
        m_handlesBefore = KXSim::OpenHandleCount();
    }
    // Unsigned, so a count below the baseline wraps to a huge number; the comparisons with 0 catch
    // a handle closed too often as well as one left open.
    size_t HandlesOpened() const { return KXSim::OpenHandleCount() - m_handlesBefore; }
    size_t m_handlesBefore = 0;
};

TEST_F(KXDeviceEnumeratorTest, NoMakerDeviceGivesNullAndFailedStatus)
{
    AddDevice(L"HID\\VID_046D&PID_C52B&MI_00\\7&3A1B&0&0000");
    KXSim::DebugOutputClear();

    int32_t status = 12345;
    EXPECT_EQ(nullptr, ByIndex(0, &status));
    EXPECT_EQ(KX_ERROR_FAILED, status);
    // Every scan ends at the end of the list, and the set is closed again.
    EXPECT_EQ(1u, KXTest::DebugCount(kEndOfList));
    EXPECT_EQ(0u, HandlesOpened());

    status = 12345;
    EXPECT_EQ(nullptr, ByIndex(-1, &status));
    EXPECT_EQ(KX_ERROR_FAILED, status);

    KXSim::DebugOutputClear();
    // The answer is -1 and not 0 on this machine, and the same when the set cannot be opened, so
    // callers must not use it as a count unchecked.
    EXPECT_EQ(-1, KXDeviceEnumerator::GetCountDevices());
    EXPECT_EQ(1u, KXTest::DebugCount("[KXDeviceEnumerator::GetCountDevices]\n"));
    EXPECT_EQ(0u, HandlesOpened());
}

TEST_F(KXDeviceEnumeratorTest, IndexCallOnEmptyMachineLogsOneScan)
{
    KXSim::DebugOutputClear();
    // Equality with the whole text fixes the order of events: the helper object is built, searches
    // once, meets the end of the list and is destroyed, all within the one call.
    EXPECT_EQ(nullptr, ByIndex(0));
    EXPECT_EQ(">> [KXDeviceEnumeratorImpl::KXDeviceEnumeratorImpl]\n"
              "<< [KXDeviceEnumeratorImpl::KXDeviceEnumeratorImpl]\n"
              ">> [KXDeviceEnumerator::EnumerateInstance 1]\n"
              ">> [KXDeviceEnumeratorImpl::_GetInstance]\n"
              "DSWinSetupApiDeviceInfoSet::EnumDevice SetupDiEnumDeviceInfo failed!\n"
              ">> [KXDeviceEnumeratorImpl::~KXDeviceEnumeratorImpl]\n",
              KXTest::DebugText());
}

TEST_F(KXDeviceEnumeratorTest, SetThatDoesNotOpenFailsEveryCall)
{
    // A real wheel is present, so the null results below come from the failed open and not from an
    // empty list.
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006);
    KXSim::SetupApiFail(true);
    KXSim::DebugOutputClear();

    int32_t status = 12345;
    EXPECT_EQ(nullptr, ByIndex(0, &status));
    EXPECT_EQ(KX_ERROR_FAILED, status);
    // The failed open does not end the call early: the search still tries the set and the cleanup
    // still runs, and each logs its own failure once.
    EXPECT_EQ(1u, KXTest::DebugCount("DSWinSetupApiDeviceInfoSet::Initialize SetupDiGetClassDevs failed!\n"));
    EXPECT_EQ(1u, KXTest::DebugCount(kEndOfList));
    EXPECT_EQ(1u, KXTest::DebugCount(
                      "DSWinSetupApiDeviceInfoSet::Destroy failed! INVALID_HANDLE_VALUE == m_hDeviceInfoSet\n"));

    EXPECT_EQ(nullptr, ByLink(wheel.primaryPath));
    EXPECT_EQ(-1, KXDeviceEnumerator::GetCountDevices());
    EXPECT_EQ(0u, HandlesOpened());
}

TEST_F(KXDeviceEnumeratorTest, WheelWithThreeCollectionsIsOneDevice)
{
    KXTest::AddWheel(0x0006);

    int32_t status = 12345;
    DevicePtr wheel = ByIndex(0, &status);
    ASSERT_NE(nullptr, wheel);
    EXPECT_EQ(KX_SUCCESS, status);
    EXPECT_TRUE(IsWheel(wheel));
    EXPECT_EQ(0x0006, ProductIdOf(wheel));

    // Index 1 does not exist, so this search has to pass the wheel's other two collections. Each
    // is skipped with one message, which gives the 2 expected below.
    KXSim::DebugOutputClear();
    EXPECT_EQ(nullptr, ByIndex(1, &status));
    EXPECT_EQ(KX_ERROR_FAILED, status);
    EXPECT_EQ(2u, KXTest::DebugCount(kCollectionFound));
}

// The index search skips the second collection of wheel 0x0006 but keeps that of add-on 0x1839, so
// COL01 takes index 0 and COL02 index 1.
TEST_F(KXDeviceEnumeratorTest, AddOnWithTwoCollectionsIsTwoDevices)
{
    const std::wstring first = AddDevice(L"HID\\VID_3E9A&PID_1839&COL01\\7&1F2E3D4C&0&0000");
    const std::wstring second = AddDevice(L"HID\\VID_3E9A&PID_1839&COL02\\7&1F2E3D4C&0&0001");
    KXSim::DebugOutputClear();

    DevicePtr device0 = ByIndex(0);
    DevicePtr device1 = ByIndex(1);
    ASSERT_NE(nullptr, device0);
    ASSERT_NE(nullptr, device1);
    EXPECT_TRUE(IsAddOn(device0));
    EXPECT_TRUE(IsAddOn(device1));
    EXPECT_EQ(0x1839, ProductIdOf(device0));
    EXPECT_EQ(0x1839, ProductIdOf(device1));
    EXPECT_EQ(nullptr, ByIndex(2));
    EXPECT_EQ(0u, KXTest::DebugCount(kCollectionFound));

    // The link form refuses any second collection, an add-on's too.
    EXPECT_EQ(nullptr, ByLink(second));
    DevicePtr byLink = ByLink(first);
    ASSERT_NE(nullptr, byLink);
    EXPECT_TRUE(IsAddOn(byLink));
}

TEST_F(KXDeviceEnumeratorTest, RecognitionByIdentifierPrefix)
{
    enum Kind { None, Wheel, AddOn };
    const struct {
        const wchar_t* instanceId;
        Kind kind;
    } cases[] = {
        {L"HID\\VID_3E9A&PID_0197\\7&1&0&0000", Wheel}, // the first prefix in capitals
        {L"hid\\vid_3e9a&pid_0197\\7&1&0&0000", Wheel},
        {L"HID\\VID_3E9A&PID_0011\\7&1&0&0000", Wheel},
        {L"HID\\VID_3E9A&PID_038E\\7&1&0&0000", Wheel},
        {L"HID\\VID_3E9A&PID_0001\\7&1&0&0000", Wheel},
        {L"HID\\VID_3E9A&PID_0004&COL01\\7&1&0&0000", Wheel},
        {L"HID\\VID_3E9A&PID_0E03\\7&1&0&0000", Wheel},
        {L"HID\\VID_3E9A&PID_0005&COL01\\7&1&0&0000", Wheel},
        {L"HID\\VID_3E9A&PID_0006&COL01\\7&1&0&0000", Wheel},
        {L"HID\\VID_3E9A&PID_0007&COL01\\7&1&0&0000", Wheel},
        {L"HID\\VID_3E9A&PID_0008&COL01\\7&1&0&0000", Wheel},
        {L"HID\\VID_3E9A&PID_0009&COL01\\7&1&0&0000", Wheel},
        {L"HID\\VID_3E9A&PID_000a&COL01\\7&1&0&0000", Wheel},
        {L"HID\\VID_3E9A&PID_1839\\7&1&0&0000", AddOn},
        {L"HID\\VID_3E9A&PID_183b\\7&1&0&0000", AddOn},
        {L"HID\\VID_3E9A&PID_6204\\7&1&0&0000", AddOn},
        {L"HID\\VID_3E9A&PID_1A95\\7&1&0&0000", AddOn},
        {L"HID\\VID_3E9A&PID_1A92\\7&1&0&0000", AddOn},
        {L"hid\\vid_3e9a&pid_1a93\\7&1&0&0000", AddOn},
        // Products the catalogue knows but does not enumerate.
        {L"HID\\VID_3E9A&PID_0002\\7&1&0&0000", None},
        {L"HID\\VID_3E9A&PID_000B&COL01\\7&1&0&0000", None},
        {L"HID\\VID_3E9A&PID_000C&COL01\\7&1&0&0000", None},
        {L"HID\\VID_3E9A&PID_0E04&COL01\\7&1&0&0000", None},
        {L"HID\\VID_3E9A&PID_0E09&COL01\\7&1&0&0000", None},
        {L"HID\\VID_3E9A&PID_6E00\\7&1&0&0000", None},
        // Foreign devices, another bus, a truncated prefix.
        {L"HID\\VID_046D&PID_0001\\7&1&0&0000", None},
        {L"USB\\VID_3E9A&PID_0006\\7&1&0&0000", None},
        {L"HID\\VID_3E9A&PID_019", None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.instanceId)));
        // Index 0 must mean this case's device, so the devices of earlier cases have to go first.
        KXSim::Reset();
        AddDevice(c.instanceId);
        int32_t status = 12345;
        DevicePtr device = ByIndex(0, &status);
        if (c.kind == None) {
            EXPECT_EQ(nullptr, device);
            EXPECT_EQ(KX_ERROR_FAILED, status);
            continue;
        }
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(KX_SUCCESS, status);
        EXPECT_EQ(c.kind == Wheel, IsWheel(device));
        EXPECT_EQ(c.kind == AddOn, IsAddOn(device));
    }
}

TEST_F(KXDeviceEnumeratorTest, OnlyTheFourExactCollectionFormsAreCaught)
{
    const struct {
        const wchar_t* collection;
        bool caught;
    } cases[] = {
        {L"COL02", true}, {L"col02", true}, {L"COL03", true}, {L"col03", true},
        {L"Col02", false}, {L"Col03", false}, {L"cOL02", false}, {L"COL01", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.collection)));
        KXSim::Reset();
        // PathOf turns the whole path to lower case, so Col02 reaches the enumerator as col02 in
        // the path and as Col02 in the identifier. That it is not caught shows that this check
        // reads the identifier.
        AddDevice(std::wstring(L"HID\\VID_3E9A&PID_0006&") + c.collection + L"\\7&2A1B3C4D&0&0001");
        DevicePtr device = ByIndex(0);
        EXPECT_EQ(c.caught, device == nullptr);
        EXPECT_EQ(c.caught ? 1u : 0u, KXTest::DebugCount(kCollectionFound));
    }
}

// Col02 and Col03 are not among the four spellings the index search skips, so each collection
// becomes a wheel of its own. The link form ignores case and would still refuse the paths of the
// last two.
TEST_F(KXDeviceEnumeratorTest, WheelWithMixedCaseCollectionsIsThreeDevices)
{
    AddDevice(L"HID\\VID_3E9A&PID_0005&Col01\\7&2A1B3C4D&0&0000");
    AddDevice(L"HID\\VID_3E9A&PID_0005&Col02\\7&2A1B3C4D&0&0001");
    AddDevice(L"HID\\VID_3E9A&PID_0005&Col03\\7&2A1B3C4D&0&0002");
    for (int32_t index = 0; index < 3; ++index) {
        DevicePtr device = ByIndex(index);
        ASSERT_NE(nullptr, device) << "index " << index;
        EXPECT_TRUE(IsWheel(device));
    }
    EXPECT_EQ(nullptr, ByIndex(3));
}

TEST_F(KXDeviceEnumeratorTest, IndexesSkipForeignDevicesAndUseTheMembersOwnPath)
{
    AddDevice(L"HID\\VID_046D&PID_C52B&MI_00\\7&3A1B&0&0000");
    KXTest::AddAddOn(0x1A92);
    AddDevice(L"HID\\VID_045E&PID_0040\\7&9C&0&0000");
    KXTest::AddWheel(0x0011, true, KXTest::WheelSettings(), L"7&5E6F7A8B&0");

    DevicePtr shifter = ByIndex(0);
    DevicePtr wheel = ByIndex(1);
    ASSERT_NE(nullptr, shifter);
    ASSERT_NE(nullptr, wheel);
    EXPECT_TRUE(IsAddOn(shifter));
    // The shifter is second in the list but has index 0. A path taken from list position 0 would
    // belong to the foreign device and could not give 0x1A92, so the id shows that the path is the
    // shifter's own.
    EXPECT_EQ(0x1A92, ProductIdOf(shifter));
    EXPECT_TRUE(IsWheel(wheel));
    EXPECT_EQ(0x0011, ProductIdOf(wheel));
    EXPECT_EQ(nullptr, ByIndex(2));
}

TEST_F(KXDeviceEnumeratorTest, SymbolicLinkFindsTheSameDeviceAsTheIndexInAnyCase)
{
    KXTest::AddAddOn(0x1839);
    const KXTest::SimWheel qz = KXTest::AddWheel(0x0006);
    const KXTest::SimWheel hkn = KXTest::AddWheel(0x0011, true, KXTest::WheelSettings(), L"7&5E6F7A8B&0");

    const struct {
        std::wstring link;
        int32_t index;
    } cases[] = {
        {qz.primaryPath, 1},
        {Upper(qz.primaryPath), 1},
        {Replaced(qz.primaryPath, L"hid#vid_3e9a", L"HID#Vid_3E9a"), 1},
        {Upper(hkn.primaryPath), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.link));
        DevicePtr byLink = ByLink(c.link);
        DevicePtr byIndex = ByIndex(c.index);
        ASSERT_NE(nullptr, byLink);
        ASSERT_NE(nullptr, byIndex);
        // The three products have different ids, so equal ids mean that both calls found the same
        // device.
        EXPECT_EQ(ProductIdOf(byIndex), ProductIdOf(byLink));
        EXPECT_EQ(IsWheel(byIndex), IsWheel(byLink));
    }
}

TEST_F(KXDeviceEnumeratorTest, SymbolicLinkOfAnotherCollectionFailsAtOnce)
{
    const KXTest::SimWheel wheel = KXTest::AddWheel(0x0006);
    const std::wstring second = Replaced(wheel.primaryPath, L"col01", L"col02");
    // The message reports where each collection name starts, or -1 if absent. In a path beginning
    // \\?\hid#vid_3e9a&pid_0006&col02 that is position 26, counted from 0. A change of case keeps
    // the positions, so the rows in other spellings expect the same number.
    const int col02 = static_cast<int>(second.find(L"col02"));
    const int col03 = static_cast<int>(wheel.extendedPath.find(L"col03"));

    const struct {
        std::wstring link;
        std::string message;
    } cases[] = {
        {second, "col02: " + std::to_string(col02) + "  col03: -1"},
        {Upper(second), "col02: " + std::to_string(col02) + "  col03: -1"},
        {Replaced(second, L"col02", L"CoL02"), "col02: " + std::to_string(col02) + "  col03: -1"},
        {wheel.extendedPath, "col02: -1  col03: " + std::to_string(col03)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.link));
        KXSim::DebugOutputClear();
        EXPECT_EQ(nullptr, ByLink(c.link));
        EXPECT_EQ(1u, KXTest::DebugCount("KXDeviceEnumerator::EnumerateInstance " + c.message));
        // The link is refused on its text alone: no search starts, so no device is created or
        // compared.
        EXPECT_EQ(0u, KXTest::DebugCount(kGetInstanceEntry));
    }
}

TEST_F(KXDeviceEnumeratorTest, SymbolicLinkNullOrUnknownGivesNull)
{
    KXSim::DebugOutputClear();
    EXPECT_EQ(nullptr, DevicePtr(KXDeviceEnumerator::EnumerateInstance(static_cast<const wchar_t*>(nullptr))));
    EXPECT_EQ(1u, KXTest::DebugCount("KXDeviceEnumerator::EnumerateInstance failed! NULL == SymbolicLink"));

    KXTest::AddAddOn(0x1839);
    KXTest::AddWheel(0x0006);
    KXSim::DebugOutputClear();
    EXPECT_EQ(nullptr, ByLink(L"\\\\?\\hid#vid_3e9a&pid_1a93#7&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}"));
    // Both recognised devices were created, compared, released; the third search ended the list.
    EXPECT_EQ(3u, KXTest::DebugCount(kGetInstanceEntry));
    // The rejected devices count here too: handles opened while creating them must be closed once
    // they are released.
    EXPECT_EQ(0u, HandlesOpened());
}

TEST_F(KXDeviceEnumeratorTest, ProductIdComesFromThePathSpelling)
{
    const KXTest::SimWheel lowerCase = KXTest::AddWheel(0x000A);
    ASSERT_NE(std::wstring::npos, lowerCase.primaryPath.find(L"pid_000a"));
    DevicePtr wheel = ByIndex(0);
    ASSERT_NE(nullptr, wheel);
    EXPECT_TRUE(IsWheel(wheel));
    // The identifier makes this a wheel, but the catalogue matches only the spelling pid_000A in a
    // path, so the lower-case path gives product id 0. The device is still returned.
    EXPECT_EQ(0, ProductIdOf(wheel));
    wheel.reset();

    KXSim::Reset();
    const std::wstring id = L"HID\\VID_3E9A&PID_000A&COL01\\7&2A1B3C4D&0&0000";
    // Added directly because AddDevice would make the path lower case. With pid_000A the pattern
    // matches, and the catalogue maps it to 0x0004.
    KXSim::DeviceAdd(id, Replaced(PathOf(id), L"pid_000a", L"pid_000A"));
    wheel = ByIndex(0);
    ASSERT_NE(nullptr, wheel);
    EXPECT_EQ(0x0004, ProductIdOf(wheel));

    // Product 0008 reports itself as product 4.
    KXSim::Reset();
    KXTest::AddWheel(0x0008);
    wheel = ByIndex(0);
    ASSERT_NE(nullptr, wheel);
    EXPECT_EQ(0x0004, ProductIdOf(wheel));
}

TEST_F(KXDeviceEnumeratorTest, StatusPointerIsOptional)
{
    KXTest::AddAddOn(0x1A93);
    // The call succeeds here and fails at index 1 below, so both outcomes must cope with a null
    // status pointer.
    DevicePtr device = ByIndex(0, nullptr);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(0x1A93, ProductIdOf(device));
    EXPECT_EQ(nullptr, ByIndex(1, nullptr));
}

// A path of the given length naming a shifter of the instance.
std::wstring ShifterPath(size_t length, wchar_t instance)
{
    std::wstring path = std::wstring(L"\\\\?\\hid#vid_3e9a&pid_1a92#7&") + instance + L"&";
    const std::wstring suffix = kHidClassSuffix;
    // The part before the padding is 30 characters and the suffix 39, so length must be at least
    // 69, or the subtraction wraps. A length of 80 gives 11 zeros, 255 gives 186.
    path.append(length - path.size() - suffix.size(), L'0');
    return path + suffix;
}

TEST_F(KXDeviceEnumeratorTest, PathTooLongForTheRecordIsRefusedAndKeepsItsIndex)
{
    // 255 and 256 characters stand on either side of the limit. The identifiers below stay short,
    // so only the path length can cause the refusal.
    const std::wstring longest = ShifterPath(255, L'a');
    const std::wstring tooLong = ShifterPath(256, L'b');
    const std::wstring after = ShifterPath(80, L'c');
    KXSim::DeviceAdd(L"HID\\VID_3E9A&PID_1A92\\7&A&0000", longest);
    KXSim::DeviceAdd(L"HID\\VID_3E9A&PID_1A92\\7&B&0000", tooLong);
    KXSim::DeviceAdd(L"HID\\VID_3E9A&PID_1A92\\7&C&0000", after);

    DevicePtr first = ByIndex(0);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0x1A92, ProductIdOf(first));

    KXSim::DebugOutputClear();
    int32_t status = 12345;
    // The refused device still uses up index 1, and the one behind it stays at 2. Null therefore
    // does not always mean the end of the list; the status is the same in both cases, and only the
    // message tells them apart.
    EXPECT_EQ(nullptr, ByIndex(1, &status));
    EXPECT_EQ(KX_ERROR_FAILED, status);
    EXPECT_EQ(1u, KXTest::DebugCount(kTooLong));

    DevicePtr third = ByIndex(2);
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(nullptr, ByIndex(3));

    // The link search passes over the refused device to the ones behind it.
    EXPECT_NE(nullptr, ByLink(longest));
    EXPECT_NE(nullptr, ByLink(after));
    EXPECT_EQ(nullptr, ByLink(tooLong));
}

} // namespace
