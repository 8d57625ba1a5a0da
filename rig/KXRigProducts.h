// What the virtual rig knows about each of the maker's products: the facts a
// real device has of its own (its name and type, how many HID collections it
// shows, the report id of its primary collection, its rumble motors and the
// report families its firmware accepts). The rig keeps this table itself, so
// that a wrong row in the kit's own catalogue shows up as a device that does
// not understand the kit instead of agreeing with it.
#pragma once

#include <cstdint>
#include <string>

namespace KXRig {

// Report families a product's firmware accepts, as a mask.
enum ReportFamily : uint32_t {
    kFamilyWheelCommands = 0x01,     // the wheel base's commands, LEDs, displays and rim motors
    kFamilyForceFeedback = 0x02,     // constant force, springs and dampers
    kFamilyPedalMotors = 0x04,       // the pedals' own rumble reports
    kFamilyExtended = 0x08,          // tuning menu, HUD, transducer and colour words, on an extended collection
    kFamilyButtonIllumination = 0x10 // a report trigger also lights the buttons
};

struct RigProduct {
    uint16_t firstId = 0; // the row holds the ids firstId to lastId
    uint16_t lastId = 0;
    const wchar_t* name = L"KXDeviceUnknown";
    int32_t deviceType = 0; // KX_DEVTYPE_*
    int collections = 1;    // 1, or 3 on products with an extended collection
    uint8_t reportId = 0;   // byte 0 of every report to the primary collection
    uint8_t rumbleMotors = 0;
    uint32_t families = 0;  // ReportFamily bits

    bool Accepts(ReportFamily family) const { return (families & family) != 0; }
};

// The row of the product; an id of no known product gets the unknown device.
const RigProduct& RigProductFind(uint16_t productId);

// "wheel", "pedals", "shifter", "handbrake" or "device": a device's label
// when the rig file gives none.
std::string RigProductKindLabel(const RigProduct& product);

} // namespace KXRig
