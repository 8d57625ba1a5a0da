/*
 * Tells what kind of device a product id stands for, from a table of inclusive id ranges. Small
 * constexpr helpers build the rows, so wheel bases and add-ons get consistent collection counts,
 * report ids, motor counts and report families. A lookup returns a reference to a constant row, or
 * to a default one when no range fits, and the row's device type can then be turned into a word
 * for display.
 */
#include "rig/KXRigProducts.h"

#include <iterator>

#include "KXDeviceTypes.h"

namespace KXRig {
namespace {

// Every wheel base's firmware knows the extended collection's reports; they
// reach it where the device has that collection.
constexpr uint32_t kWheelBase = kFamilyWheelCommands | kFamilyForceFeedback | kFamilyExtended;

// A wheel base with one collection (report id 0) or with three (report id 1,
// the third the extended collection).
constexpr RigProduct WheelBase(uint16_t first, uint16_t last, const wchar_t* name, int collections,
                               uint32_t extraFamilies = 0)
{
    // Every wheel base gets 2 motors; extraFamilies is added to the common families and does not
    // replace them.
    return RigProduct{first, last, name, KX_DEVTYPE_WHEEL, collections, static_cast<uint8_t>(collections == 3 ? 1 : 0),
                      2, kWheelBase | extraFamilies};
}

constexpr RigProduct Wheel(uint16_t first, uint16_t last, const wchar_t* name)
{
    return WheelBase(first, last, name, 1);
}

constexpr RigProduct WheelExtended(uint16_t first, uint16_t last, const wchar_t* name)
{
    return WheelBase(first, last, name, 3);
}

constexpr RigProduct AddOn(uint16_t first, uint16_t last, const wchar_t* name, int32_t type, uint8_t motors)
{
    // Pedals get the motor family even with a motor count of 0, as 0x1A95 does; shifters and
    // handbrakes get no family.
    return RigProduct{first, last, name, type, 1, 0, motors, type == KX_DEVTYPE_PEDALS ? kFamilyPedalMotors : 0u};
}

// The ranges do not overlap, so row order does not affect a lookup; keep it so when adding rows. A
// name does not settle the layout: 0x0001 and 0x0004 share one, but have one and three
// collections.
const RigProduct kProducts[] = {
    Wheel(0x0001, 0x0001, L"KXDeviceWheelTRX"),
    Wheel(0x0002, 0x0002, L"KXDeviceWheelMVB"),
    WheelExtended(0x0004, 0x0004, L"KXDeviceWheelTRX"),
    WheelExtended(0x0005, 0x0005, L"KXDeviceWheelMVB"),
    WheelExtended(0x0006, 0x0007, L"KXDeviceWheelQZ"),
    WheelExtended(0x0008, 0x0010, L"KXDeviceWheelTRX"),
    Wheel(0x0011, 0x0011, L"KXDeviceWheelHKN"),
    WheelExtended(0x0012, 0x001E, L"KXDeviceWheelTRX"),
    WheelBase(0x0197, 0x0197, L"KXDeviceWheelValmont", 1, kFamilyButtonIllumination),
    Wheel(0x038E, 0x038E, L"KXDeviceWheelTRX"),
    Wheel(0x0E03, 0x0E03, L"KXDeviceWheelMVB"),
    WheelExtended(0x0E04, 0x0E04, L"KXDeviceWheelMVB"),
    WheelExtended(0x0E05, 0x0E05, L"KXDeviceWheelQZ"),
    WheelExtended(0x0E06, 0x0E09, L"KXDeviceWheelMVB"),
    Wheel(0x0E0A, 0x0E30, L"KXDeviceWheelMVB"),
    AddOn(0x1839, 0x1839, L"KXDevicePedalGYT", KX_DEVTYPE_PEDALS, 1),
    AddOn(0x183B, 0x183B, L"KXDevicePedalGYT", KX_DEVTYPE_PEDALS, 2),
    AddOn(0x1A92, 0x1A92, L"KXDeviceShifter", KX_DEVTYPE_SHIFTER, 0),
    AddOn(0x1A93, 0x1A93, L"KXDeviceHandbrake", KX_DEVTYPE_HANDBRAKE, 0),
    AddOn(0x1A95, 0x1A95, L"KXDevicePedalMVB", KX_DEVTYPE_PEDALS, 0),
    AddOn(0x6204, 0x6204, L"KXDevicePedalMVB", KX_DEVTYPE_PEDALS, 0),
    // Add-ons that carry a wheel base's name.
    AddOn(0x6E00, 0x6E02, L"KXDeviceWheelMVB", KX_DEVTYPE_PEDALS, 2),
    AddOn(0x6E03, 0x6E05, L"KXDeviceWheelMVB", KX_DEVTYPE_SHIFTER, 0),
    AddOn(0x6E06, 0x6E08, L"KXDeviceWheelMVB", KX_DEVTYPE_HANDBRAKE, 0),
};

const RigProduct kUnknownProduct{};

} // namespace

// The reference stays valid for the whole run, and an unknown id is no error: 0x0003 lies in no
// range and gets kUnknownProduct.
const RigProduct& RigProductFind(uint16_t productId)
{
    for (const RigProduct& product : kProducts) {
        // Both ends count, so 0x0006 and 0x0007 both match the row 0x0006 to 0x0007.
        if (productId >= product.firstId && productId <= product.lastId)
            return product;
    }
    return kUnknownProduct;
}

std::string RigProductKindLabel(const RigProduct& product)
{
    // Goes by the type and not the name, so 0x6E00 is labelled pedals although its name is a
    // wheel's.
    switch (product.deviceType) {
    case KX_DEVTYPE_WHEEL: return "wheel";
    case KX_DEVTYPE_PEDALS: return "pedals";
    case KX_DEVTYPE_SHIFTER: return "shifter";
    case KX_DEVTYPE_HANDBRAKE: return "handbrake";
    default: return "device";
    }
}

} // namespace KXRig
