/*
 * Checks the lookups that turn a product id, a HID interface path or a wheel type into catalogue
 * data such as names, device types and capability masks. Two tables of expected rows drive the
 * main tests: one feeds the functions keyed by id, the other the functions that look for a known
 * pattern in the path. The remaining tests cover buffer limits, null pointers and the order of
 * checks, and read the failure messages back from the simulator's debug text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "KXDeviceTypes.h"
#include "discovery/KXDeviceCatalogue.h"
#include "support/KXTestRig.h"

namespace {

using namespace KXUtil::Device;

// What the functions keyed by id must return for one product. A row that expects KXDeviceUnknown
// still describes a successful call, with type 0, mask 0, wheel type 1, pedal type 0 and no
// motors.
struct ProductCase {
    uint16_t productId;
    const wchar_t* name;
    int32_t deviceType;
    uint32_t capsById;
    int32_t wheelType;
    bool multiTopLvl;
    uint32_t pedalType;
    uint8_t rumbleMotors;
};

// Every single-id row, both ends of every run, and ids just outside them.
const ProductCase kProductCases[] = {
    {0x0000, L"KXDeviceUnknown", 0, 0x00, 1, false, 0, 0},
    {0x0001, L"KXDeviceWheelTRX", 1, 0x3F, 10, false, 0, 2},
    {0x0002, L"KXDeviceWheelMVB", 1, 0x3F, 11, false, 0, 2},
    {0x0003, L"KXDeviceUnknown", 0, 0x00, 1, false, 0, 0},
    {0x0004, L"KXDeviceWheelTRX", 1, 0x3F, 13, true, 0, 2},
    {0x0005, L"KXDeviceWheelMVB", 1, 0x3F, 12, true, 0, 2},
    {0x0006, L"KXDeviceWheelQZ", 1, 0x77, 14, true, 0, 2},
    {0x0007, L"KXDeviceWheelQZ", 1, 0x77, 15, true, 0, 2},
    {0x0008, L"KXDeviceWheelTRX", 1, 0x3F, 13, true, 0, 2},
    {0x0010, L"KXDeviceWheelTRX", 1, 0x3F, 13, true, 0, 2},
    {0x0011, L"KXDeviceWheelHKN", 1, 0x07, 1, false, 0, 2},
    {0x0012, L"KXDeviceWheelTRX", 1, 0x3F, 13, true, 0, 2},
    {0x001E, L"KXDeviceWheelTRX", 1, 0x3F, 13, true, 0, 2},
    {0x001F, L"KXDeviceUnknown", 0, 0x00, 1, false, 0, 0},
    {0x0197, L"KXDeviceWheelValmont", 1, 0x07, 1, false, 0, 2},
    {0x038E, L"KXDeviceWheelTRX", 1, 0x3F, 9, false, 0, 2},
    {0x0E02, L"KXDeviceUnknown", 0, 0x00, 1, false, 0, 0},
    {0x0E03, L"KXDeviceWheelMVB", 1, 0x3F, 11, false, 0, 2},
    {0x0E04, L"KXDeviceWheelMVB", 1, 0x3F, 12, true, 0, 2},
    {0x0E05, L"KXDeviceWheelQZ", 1, 0x77, 16, true, 0, 2},
    {0x0E06, L"KXDeviceWheelMVB", 1, 0x3F, 12, true, 0, 2},
    {0x0E09, L"KXDeviceWheelMVB", 1, 0x3F, 12, true, 0, 2},
    {0x0E0A, L"KXDeviceWheelMVB", 1, 0x3F, 12, false, 0, 2},
    {0x0E30, L"KXDeviceWheelMVB", 1, 0x3F, 12, false, 0, 2},
    {0x0E31, L"KXDeviceUnknown", 0, 0x00, 1, false, 0, 0},
    {0x1839, L"KXDevicePedalGYT", 2, 0x02, 1, false, 2, 1},
    {0x183B, L"KXDevicePedalGYT", 2, 0x02, 1, false, 3, 2},
    {0x1A92, L"KXDeviceShifter", 3, 0x00, 1, false, 0, 0},
    {0x1A93, L"KXDeviceHandbrake", 4, 0x00, 1, false, 0, 0},
    {0x1A94, L"KXDeviceUnknown", 0, 0x00, 1, false, 0, 0},
    {0x1A95, L"KXDevicePedalMVB", 2, 0x00, 1, false, 5, 0},
    {0x6204, L"KXDevicePedalMVB", 2, 0x00, 1, false, 4, 0},
    {0x6DFF, L"KXDeviceUnknown", 0, 0x00, 1, false, 0, 0},
    {0x6E00, L"KXDeviceWheelMVB", 2, 0x02, 1, false, 0, 2},
    {0x6E02, L"KXDeviceWheelMVB", 2, 0x02, 1, false, 0, 2},
    {0x6E03, L"KXDeviceWheelMVB", 3, 0x00, 1, false, 0, 0},
    {0x6E05, L"KXDeviceWheelMVB", 3, 0x00, 1, false, 0, 0},
    {0x6E06, L"KXDeviceWheelMVB", 4, 0x00, 1, false, 0, 0},
    {0x6E08, L"KXDeviceWheelMVB", 4, 0x00, 1, false, 0, 0},
    {0x6E09, L"KXDeviceUnknown", 0, 0x00, 1, false, 0, 0},
    {0xFFFF, L"KXDeviceUnknown", 0, 0x00, 1, false, 0, 0},
};

class KXDeviceCatalogueTest : public KXTest::KXSimTest {};

TEST_F(KXDeviceCatalogueTest, EveryFunctionKeyedByIdReturnsItsRow)
{
    for (const ProductCase& c : kProductCases) {
        SCOPED_TRACE(testing::Message() << "product id 0x" << std::hex << c.productId);
        wchar_t name[KX_DEVICE_NAME_CHARS];
        // ASSERT and not EXPECT, because the name buffer starts uninitialised and may only be read
        // after a successful call. A failed ASSERT also ends the test, so the rows behind it go
        // unchecked.
        ASSERT_TRUE(KXUtilCommon::GetDeviceNameByPID(c.productId, name));
        EXPECT_EQ(std::wstring(c.name), std::wstring(name));

        // No row expects -1, so a call that returns true without writing its output fails the
        // comparison. The wheel type below is preset for the same reason.
        int32_t deviceType = -1;
        ASSERT_TRUE(GetDeviceTypeByPID(c.productId, &deviceType));
        EXPECT_EQ(c.deviceType, deviceType);

        // The mask is replaced, never merged with what the caller held.
        uint32_t caps = 0xFFFFFFFF;
        ASSERT_TRUE(GetDeviceCapsByPID(c.productId, &caps));
        EXPECT_EQ(c.capsById, caps);

        int32_t wheelType = -1;
        ASSERT_TRUE(GetWheelTypeByPID(c.productId, &wheelType));
        EXPECT_EQ(c.wheelType, wheelType);

        // These three return their value directly and so have no way to report failure: an unknown
        // id such as 0x0E31 gives false, 0 and 0.
        EXPECT_EQ(c.multiTopLvl, IsMultiTopLvlByPID(c.productId));
        EXPECT_EQ(c.pedalType, GetPedalTypeByPID(c.productId));
        EXPECT_EQ(c.rumbleMotors, GetRumbleMotorCountByPID(c.productId));
    }
}

TEST_F(KXDeviceCatalogueTest, NameCopyStaysInsideTheBuffer)
{
    // The function is handed no length, so eight extra characters behind the agreed size catch a
    // copy or padding that runs too far.
    wchar_t buffer[KX_DEVICE_NAME_CHARS + 8];
    // The fill holds no zero, so the string comparison below relies on the copy writing its own
    // terminator.
    for (wchar_t& c : buffer)
        c = L'#';
    // 0x0197 has the longest name in kProductCases, 20 characters, which brings the copy closest
    // to the limit.
    ASSERT_TRUE(KXUtilCommon::GetDeviceNameByPID(0x0197, buffer));
    EXPECT_EQ(std::wstring(L"KXDeviceWheelValmont"), std::wstring(buffer));
    for (size_t i = KX_DEVICE_NAME_CHARS; i < KX_DEVICE_NAME_CHARS + 8; ++i)
        EXPECT_EQ(L'#', buffer[i]) << "written past the buffer at " << i;
}

TEST_F(KXDeviceCatalogueTest, NullOutputsFailWithTheirMessages)
{
    // Id 1 has a row in the catalogue, so only the null output can make these calls fail.
    EXPECT_FALSE(KXUtilCommon::GetDeviceNameByPID(1, nullptr));
    EXPECT_FALSE(GetDeviceCapsByPID(1, nullptr));
    EXPECT_FALSE(GetWheelTypeByPID(1, nullptr));
    EXPECT_FALSE(GetDeviceTypeByPID(1, nullptr));
    // A refused call must leave the caller's mask as it was, unlike a successful one, which
    // replaces it.
    uint32_t caps = 0xFFFFFFFF;
    EXPECT_FALSE(GetDeviceCapsBySymbolicLinkName(nullptr, &caps));
    EXPECT_EQ(0xFFFFFFFFu, caps);
    // This function has no status to return: 0 stands for a null path just as it does for a path
    // that matches no pattern.
    EXPECT_EQ(0, GetDevicePIDBySymbolicLinkName(nullptr));

    const std::string log = KXTest::DebugText();
    EXPECT_NE(std::string::npos, log.find("KXUtilCommon::GetDeviceNameByPID failed! NULL == lpDeviceNameOut\n"));
    EXPECT_NE(std::string::npos, log.find("KXUtil::Device::GetDeviceCapsByPID failed! NULL == pDevCapsOut\n"));
    EXPECT_NE(std::string::npos, log.find("KXUtil::Device::GetWheelTypeByPID failed! NULL == pWheelTypeOut\n"));
    EXPECT_NE(std::string::npos, log.find("KXUtil::Device::GetDeviceTypeByPID failed! NULL == pDeviceTypeOut\n"));
    EXPECT_NE(std::string::npos,
              log.find("KXUtil::Device::GetDeviceCapsBySymbolicLinkName failed! NULL == m_HidSymbolicLink\n"));
    EXPECT_NE(std::string::npos,
              log.find("KXUtil::Device::GetDevicePIDBySymbolicLinkName failed! NULL == m_HidSymbolicLink\n"));
}

TEST_F(KXDeviceCatalogueTest, CapsByLinkTestsTheOutputPointerFirst)
{
    KXSim::DebugOutputClear();
    // With both pointers null, the single message shows which check ran first. The same call with
    // a valid output pointer reports m_HidSymbolicLink instead, as the test above expects.
    EXPECT_FALSE(GetDeviceCapsBySymbolicLinkName(nullptr, nullptr));
    EXPECT_EQ("KXUtil::Device::GetDeviceCapsBySymbolicLinkName failed! NULL == pDevCapsOut\n", KXTest::DebugText());
}

// capsByLink is kept apart from ProductCase::capsById because the masks differ for many products:
// 0x0001 has 0x3F by id but 0x1F by path, while 0x0197 has 0x07 both ways.
struct LinkCase {
    const wchar_t* path;
    uint16_t productId;
    uint32_t capsByLink;
};

// The id found need not be the one spelled in the path: pid_0008 to pid_000C all give 0x0004.
// Matching depends on case, and the accepted spelling varies by pattern: pid_000A is found and
// pid_000a is not, whereas pid_0e03 is found and pid_0E03 is not.
const LinkCase kLinkCases[] = {
    {L"\\\\?\\hid#vid_3e9a&pid_0197#7&1&0000#{guid}", 0x0197, 0x07},
    {L"\\\\?\\hid#vid_3e9a&pid_0011#7&1&0000#{guid}", 0x0011, 0x07},
    {L"\\\\?\\hid#vid_3e9a&pid_038e#7&1&0000#{guid}", 0x038E, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_0001#7&1&0000#{guid}", 0x0001, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_0002#7&1&0000#{guid}", 0x0002, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_0004&col01#7&1&0000#{guid}", 0x0004, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_0005&col01#7&1&0000#{guid}", 0x0005, 0x1F},
    // Caps by id are 0x77 here: the path mapping reports the older mask.
    {L"\\\\?\\hid#vid_3e9a&pid_0006&col01#7&1&0000#{guid}", 0x0006, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_0007&col01#7&1&0000#{guid}", 0x0007, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_0008&col01#7&1&0000#{guid}", 0x0004, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_0009&col01#7&1&0000#{guid}", 0x0004, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_000A&col01#7&1&0000#{guid}", 0x0004, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_000B&col01#7&1&0000#{guid}", 0x0004, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_000C&col01#7&1&0000#{guid}", 0x0004, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_000a&col01#7&1&0000#{guid}", 0, 0},
    {L"\\\\?\\hid#vid_3e9a&pid_000b&col01#7&1&0000#{guid}", 0, 0},
    {L"\\\\?\\hid#vid_3e9a&pid_000c&col01#7&1&0000#{guid}", 0, 0},
    {L"\\\\?\\hid#vid_3e9a&pid_0e03#7&1&0000#{guid}", 0x0E03, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_0e04&col01#7&1&0000#{guid}", 0x0E04, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_0e05&col01#7&1&0000#{guid}", 0x0E05, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_0e06&col01#7&1&0000#{guid}", 0x0E06, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_0e07&col01#7&1&0000#{guid}", 0x0E07, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_0e08&col01#7&1&0000#{guid}", 0x0E08, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_0e09&col01#7&1&0000#{guid}", 0x0E09, 0x1F},
    {L"\\\\?\\hid#vid_3e9a&pid_1839#7&1&0000#{guid}", 0x1839, 0x02},
    {L"\\\\?\\hid#vid_3e9a&pid_183b#7&1&0000#{guid}", 0x183B, 0x02},
    {L"\\\\?\\hid#vid_3e9a&pid_6204#7&1&0000#{guid}", 0x6204, 0},
    {L"\\\\?\\hid#vid_3e9a&pid_1a95#7&1&0000#{guid}", 0x1A95, 0},
    {L"\\\\?\\hid#vid_3e9a&pid_1a92#7&1&0000#{guid}", 0x1A92, 0},
    {L"\\\\?\\hid#vid_3e9a&pid_1a93#7&1&0000#{guid}", 0x1A93, 0},
    // Upper-case spellings of the lower-case patterns match nothing.
    {L"\\\\?\\HID#VID_3E9A&PID_0001#7&1&0000#{guid}", 0, 0},
    {L"\\\\?\\hid#vid_3e9a&pid_183B#7&1&0000#{guid}", 0, 0},
    {L"\\\\?\\hid#vid_3e9a&pid_0E03#7&1&0000#{guid}", 0, 0},
    {L"\\\\?\\hid#VID_3E9A&pid_0006&col01#7&1&0000#{guid}", 0, 0},
    // Ids with a catalogue row but no pattern, and foreign devices.
    {L"\\\\?\\hid#vid_3e9a&pid_0010&col01#7&1&0000#{guid}", 0, 0},
    {L"\\\\?\\hid#vid_3e9a&pid_6e00#7&1&0000#{guid}", 0, 0},
    {L"\\\\?\\hid#vid_046d&pid_0001#7&1&0000#{guid}", 0, 0},
    {L"", 0, 0},
    // The first pattern of the search order decides, wherever it stands.
    {L"vid_3e9a&pid_0002 vid_3e9a&pid_0001", 0x0001, 0x1F},
    {L"vid_3e9a&pid_1a93 vid_3e9a&pid_0197", 0x0197, 0x07},
    {L"vid_3e9a&pid_0008 vid_3e9a&pid_0007", 0x0007, 0x1F},
};

TEST_F(KXDeviceCatalogueTest, PathMapsToProductAndItsLinkMask)
{
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(testing::Message() << "path " << testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(c.productId, GetDevicePIDBySymbolicLinkName(c.path));
        uint32_t caps = 0xFFFFFFFF;
        // A path without a match is still a success here, with mask 0 written over the preset; a
        // null path, by contrast, makes the call return false.
        ASSERT_TRUE(GetDeviceCapsBySymbolicLinkName(c.path, &caps));
        EXPECT_EQ(c.capsByLink, caps);
    }
}

TEST_F(KXDeviceCatalogueTest, WheelBaseRevLedCountByWheelType)
{
    // The argument is a wheel type, not a product id: product 0x0002 first becomes type 11 through
    // GetWheelTypeByPID, and 11 then gives 9 LEDs. In kProductCases, types 11 and 12 belong only
    // to rows named KXDeviceWheelMVB; the other values listed here, -1 and 0 included, must give
    // 0.
    const struct {
        int32_t wheelType;
        uint32_t count;
    } cases[] = {{-1, 0}, {0, 0}, {1, 0}, {10, 0}, {11, 9}, {12, 9}, {13, 0}, {14, 0}, {16, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.count, GetWheelBaseRevLedCount(c.wheelType)) << "wheel type " << c.wheelType;
}

} // namespace
