/*
 * Answers questions about a product from constant tables. The lookups by id go through
 * ProductRowGet, which falls back to a row for unknown products, so an id without a row yields
 * defaults and not an error. A device path is first turned into an id by substring search, and its
 * capability mask is then read from a separate column of the same row. Nothing here changes after
 * compilation, so there is no call order to keep.
 */
#include "discovery/KXDeviceCatalogue.h"

#include <cwchar>

#include "KXDeviceTypes.h"
#include "core/KXDebugTrace.h"

namespace {

// One product, or a run of product ids that share every property.
struct KX_PRODUCT_ROW {
    // Both ends of the run are inclusive; a single product repeats its id in both fields.
    uint16_t wFirstId;
    uint16_t wLastId;
    const wchar_t* szName;
    int32_t lDeviceType;
    // The mask reported when the id itself is known. It can be set where dwCapsByLink is 0, as in
    // the run 0x0E0A..0x0E30.
    uint32_t dwCapsById;
    // What a device path that maps to the id reports: the older mask, without
    // the flag and transducer bits. Runs that no path maps to carry 0.
    uint32_t dwCapsByLink;
    // kNoWheelType where the product has no numbered model, which includes two rows whose device
    // type is wheel.
    int32_t lWheelType;
    bool bMultiTopLvl;
    uint32_t dwPedalType;
    uint8_t bRumbleMotorCount;
};

constexpr uint32_t kCapsWheel = 0x3F;
// Has bits 0x20 and 0x40 that kCapsWheelByLink lacks, but not its bit 0x08, so for these products
// neither mask can be derived from the other by clearing bits.
constexpr uint32_t kCapsWheelQZ = 0x77;
constexpr uint32_t kCapsWheelByLink = 0x1F;
constexpr uint32_t kCapsWheelSimple = 0x07;
constexpr uint32_t kCapsRumble = KX_DEVCAPS_RUMBLE_MOTORS;
// The value for none is 1, not 0, so a test for zero does not detect it.
constexpr int32_t kNoWheelType = 1;

// Rows are tried in order and the first whose run holds the id decides, so
// product 0x0011 stands ahead of the run 0x0008..0x001E that surrounds it.
constexpr KX_PRODUCT_ROW kProductRows[] = {
    {0x0001, 0x0001, L"KXDeviceWheelTRX", KX_DEVTYPE_WHEEL, kCapsWheel, kCapsWheelByLink, 10, false, 0, 2},
    {0x0002, 0x0002, L"KXDeviceWheelMVB", KX_DEVTYPE_WHEEL, kCapsWheel, kCapsWheelByLink, 11, false, 0, 2},
    {0x0004, 0x0004, L"KXDeviceWheelTRX", KX_DEVTYPE_WHEEL, kCapsWheel, kCapsWheelByLink, 13, true, 0, 2},
    {0x0005, 0x0005, L"KXDeviceWheelMVB", KX_DEVTYPE_WHEEL, kCapsWheel, kCapsWheelByLink, 12, true, 0, 2},
    {0x0006, 0x0006, L"KXDeviceWheelQZ", KX_DEVTYPE_WHEEL, kCapsWheelQZ, kCapsWheelByLink, 14, true, 0, 2},
    {0x0007, 0x0007, L"KXDeviceWheelQZ", KX_DEVTYPE_WHEEL, kCapsWheelQZ, kCapsWheelByLink, 15, true, 0, 2},
    {0x0011, 0x0011, L"KXDeviceWheelHKN", KX_DEVTYPE_WHEEL, kCapsWheelSimple, kCapsWheelSimple, kNoWheelType, false, 0, 2},
    {0x0008, 0x001E, L"KXDeviceWheelTRX", KX_DEVTYPE_WHEEL, kCapsWheel, 0, 13, true, 0, 2},
    {0x0197, 0x0197, L"KXDeviceWheelValmont", KX_DEVTYPE_WHEEL, kCapsWheelSimple, kCapsWheelSimple, kNoWheelType, false, 0, 2},
    {0x038E, 0x038E, L"KXDeviceWheelTRX", KX_DEVTYPE_WHEEL, kCapsWheel, kCapsWheelByLink, 9, false, 0, 2},
    {0x0E03, 0x0E03, L"KXDeviceWheelMVB", KX_DEVTYPE_WHEEL, kCapsWheel, kCapsWheelByLink, 11, false, 0, 2},
    {0x0E04, 0x0E04, L"KXDeviceWheelMVB", KX_DEVTYPE_WHEEL, kCapsWheel, kCapsWheelByLink, 12, true, 0, 2},
    {0x0E05, 0x0E05, L"KXDeviceWheelQZ", KX_DEVTYPE_WHEEL, kCapsWheelQZ, kCapsWheelByLink, 16, true, 0, 2},
    {0x0E06, 0x0E09, L"KXDeviceWheelMVB", KX_DEVTYPE_WHEEL, kCapsWheel, kCapsWheelByLink, 12, true, 0, 2},
    {0x0E0A, 0x0E30, L"KXDeviceWheelMVB", KX_DEVTYPE_WHEEL, kCapsWheel, 0, 12, false, 0, 2},
    {0x1839, 0x1839, L"KXDevicePedalGYT", KX_DEVTYPE_PEDALS, kCapsRumble, kCapsRumble, kNoWheelType, false, 2, 1},
    {0x183B, 0x183B, L"KXDevicePedalGYT", KX_DEVTYPE_PEDALS, kCapsRumble, kCapsRumble, kNoWheelType, false, 3, 2},
    {0x1A92, 0x1A92, L"KXDeviceShifter", KX_DEVTYPE_SHIFTER, 0, 0, kNoWheelType, false, 0, 0},
    {0x1A93, 0x1A93, L"KXDeviceHandbrake", KX_DEVTYPE_HANDBRAKE, 0, 0, kNoWheelType, false, 0, 0},
    {0x1A95, 0x1A95, L"KXDevicePedalMVB", KX_DEVTYPE_PEDALS, 0, 0, kNoWheelType, false, 5, 0},
    {0x6204, 0x6204, L"KXDevicePedalMVB", KX_DEVTYPE_PEDALS, 0, 0, kNoWheelType, false, 4, 0},
    {0x6E00, 0x6E02, L"KXDeviceWheelMVB", KX_DEVTYPE_PEDALS, kCapsRumble, 0, kNoWheelType, false, 0, 2},
    {0x6E03, 0x6E05, L"KXDeviceWheelMVB", KX_DEVTYPE_SHIFTER, 0, 0, kNoWheelType, false, 0, 0},
    {0x6E06, 0x6E08, L"KXDeviceWheelMVB", KX_DEVTYPE_HANDBRAKE, 0, 0, kNoWheelType, false, 0, 0},
};

// Every id that no row holds, 0 included.
constexpr KX_PRODUCT_ROW kUnknownProduct = {0, 0, L"KXDeviceUnknown", KX_DEVTYPE_UNKNOWN, 0, 0, kNoWheelType, false, 0, 0};

struct KX_LINK_PATTERN {
    const wchar_t* szPattern;
    // Need not equal the id spelled in the pattern. The patterns for pid_0008 to pid_000C report
    // 0x0004, whose row has a link mask of 0x1F, while the run 0x0008..0x001E carries 0.
    uint16_t wProductId;
};

// Searched in this order as exact substrings; the first one found decides.
// Ids 000A..000C are spelled in capitals, as their paths spell them.
constexpr KX_LINK_PATTERN kLinkPatterns[] = {
    {L"vid_3e9a&pid_0197", 0x0197}, {L"vid_3e9a&pid_0011", 0x0011}, {L"vid_3e9a&pid_038e", 0x038E},
    {L"vid_3e9a&pid_0001", 0x0001}, {L"vid_3e9a&pid_0004", 0x0004}, {L"vid_3e9a&pid_0002", 0x0002},
    {L"vid_3e9a&pid_0e03", 0x0E03}, {L"vid_3e9a&pid_0005", 0x0005}, {L"vid_3e9a&pid_0006", 0x0006},
    {L"vid_3e9a&pid_0007", 0x0007}, {L"vid_3e9a&pid_0008", 0x0004}, {L"vid_3e9a&pid_0009", 0x0004},
    {L"vid_3e9a&pid_000A", 0x0004}, {L"vid_3e9a&pid_000B", 0x0004}, {L"vid_3e9a&pid_000C", 0x0004},
    {L"vid_3e9a&pid_0e04", 0x0E04}, {L"vid_3e9a&pid_0e05", 0x0E05}, {L"vid_3e9a&pid_0e06", 0x0E06},
    {L"vid_3e9a&pid_0e07", 0x0E07}, {L"vid_3e9a&pid_0e08", 0x0E08}, {L"vid_3e9a&pid_0e09", 0x0E09},
    {L"vid_3e9a&pid_1839", 0x1839}, {L"vid_3e9a&pid_183b", 0x183B}, {L"vid_3e9a&pid_6204", 0x6204},
    {L"vid_3e9a&pid_1a95", 0x1A95}, {L"vid_3e9a&pid_1a92", 0x1A92}, {L"vid_3e9a&pid_1a93", 0x1A93},
};

// Scans the table from the top and returns a reference to a constant row, so the result stays
// valid and is never null. Id 0x0011 stops at its own row, 0x0012 falls through to the run
// 0x0008..0x001E, and 0x0003 matches nothing and gets kUnknownProduct. A new single-id row inside
// a run must stand above that run.
const KX_PRODUCT_ROW& ProductRowGet(uint16_t productId)
{
    for (const KX_PRODUCT_ROW& row : kProductRows) {
        if (productId >= row.wFirstId && productId <= row.wLastId)
            return row;
    }
    return kUnknownProduct;
}

} // namespace

namespace KXUtilCommon {

// An unknown id still succeeds and yields the name KXDeviceUnknown, so the result says nothing
// about whether the product is known.
bool GetDeviceNameByPID(uint16_t productId, wchar_t* lpDeviceNameOut)
{
    if (lpDeviceNameOut == nullptr) {
        DebugTrace(TRACE_ERROR, "KXUtilCommon::GetDeviceNameByPID failed! NULL == lpDeviceNameOut\n");
        return false;
    }
    const wchar_t* szName = ProductRowGet(productId).szName;
    const size_t cchName = std::wcslen(szName);
    // One character is kept back for the terminator, which caps the copy at 511. KXDeviceShifter
    // has 15 characters, so the terminator goes to index 15 and the rest of the buffer keeps its
    // old content.
    const size_t cchCopy = cchName < KX_DEVICE_NAME_CHARS - 1 ? cchName : KX_DEVICE_NAME_CHARS - 1;
    std::wmemcpy(lpDeviceNameOut, szName, cchCopy);
    lpDeviceNameOut[cchCopy] = L'\0';
    return true;
}

} // namespace KXUtilCommon

namespace KXUtil {
namespace Device {

// Returns true with a mask of 0 for an unknown id, the same answer as for the shifter 0x1A92.
bool GetDeviceCapsByPID(uint16_t productId, uint32_t* pDevCapsOut)
{
    if (pDevCapsOut == nullptr) {
        DebugTrace(TRACE_ERROR, "KXUtil::Device::GetDeviceCapsByPID failed! NULL == pDevCapsOut\n");
        return false;
    }
    *pDevCapsOut = ProductRowGet(productId).dwCapsById;
    return true;
}

// Add-ons and unknown ids both give 1 with a true result; the device type is what tells them
// apart.
bool GetWheelTypeByPID(uint16_t productId, int32_t* pWheelTypeOut)
{
    if (pWheelTypeOut == nullptr) {
        DebugTrace(TRACE_ERROR, "KXUtil::Device::GetWheelTypeByPID failed! NULL == pWheelTypeOut\n");
        return false;
    }
    *pWheelTypeOut = ProductRowGet(productId).lWheelType;
    return true;
}

// An id without a row gives KX_DEVTYPE_UNKNOWN and still returns true.
bool GetDeviceTypeByPID(uint16_t productId, int32_t* pDeviceTypeOut)
{
    if (pDeviceTypeOut == nullptr) {
        DebugTrace(TRACE_ERROR, "KXUtil::Device::GetDeviceTypeByPID failed! NULL == pDeviceTypeOut\n");
        return false;
    }
    *pDeviceTypeOut = ProductRowGet(productId).lDeviceType;
    return true;
}

// The flag is not tied to the wheel type: 0x0E09 and 0x0E0A both have type 12, yet the first gives
// true and the second false.
bool IsMultiTopLvlByPID(uint16_t productId)
{
    return ProductRowGet(productId).bMultiTopLvl;
}

// Gives 2 for 0x1839, 3 for 0x183B, 4 for 0x6204 and 5 for 0x1A95. The run 0x6E00..0x6E02 has the
// pedal device type but still gives 0, so 0 does not mean that the product is no pedal.
uint32_t GetPedalTypeByPID(uint16_t productId)
{
    return ProductRowGet(productId).dwPedalType;
}

uint8_t GetRumbleMotorCountByPID(uint16_t productId)
{
    return ProductRowGet(productId).bRumbleMotorCount;
}

// Pass the path as the system spelled it. Changing its case first can lose a match: pid_000A is
// found, pid_000a is not.
uint16_t GetDevicePIDBySymbolicLinkName(const wchar_t* symbolicLink)
{
    if (symbolicLink == nullptr) {
        DebugTrace(TRACE_ERROR, "KXUtil::Device::GetDevicePIDBySymbolicLinkName failed! NULL == m_HidSymbolicLink\n");
        return 0;
    }
    for (const KX_LINK_PATTERN& pattern : kLinkPatterns) {
        if (std::wcsstr(symbolicLink, pattern.szPattern) != nullptr)
            return pattern.wProductId;
    }
    // 0 stands for no match as well as for a null path, and ProductRowGet turns it into the
    // unknown row.
    return 0;
}

// Goes from path to id to row. A path with pid_0009 maps to 0x0004 and gives 0x1F; a path without
// a known pattern maps to 0 and gives a mask of 0, still with a true result.
bool GetDeviceCapsBySymbolicLinkName(const wchar_t* symbolicLink, uint32_t* pDevCapsOut)
{
    if (pDevCapsOut == nullptr) {
        DebugTrace(TRACE_ERROR, "KXUtil::Device::GetDeviceCapsBySymbolicLinkName failed! NULL == pDevCapsOut\n");
        return false;
    }
    if (symbolicLink == nullptr) {
        DebugTrace(TRACE_ERROR, "KXUtil::Device::GetDeviceCapsBySymbolicLinkName failed! NULL == m_HidSymbolicLink\n");
        return false;
    }
    *pDevCapsOut = ProductRowGet(GetDevicePIDBySymbolicLinkName(symbolicLink)).dwCapsByLink;
    return true;
}

uint32_t GetWheelBaseRevLedCount(int32_t wheelType)
{
    constexpr uint32_t kWheelBaseRevLeds = 9;
    // Product 0x0005 has wheel type 12 and so gets 9, while 0x0001 has type 10 and gets 0.
    return (wheelType == 11 || wheelType == 12) ? kWheelBaseRevLeds : 0;
}

} // namespace Device
} // namespace KXUtil
