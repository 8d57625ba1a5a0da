// The virtual rig's view: the firmware models of the simulated machine's
// devices. The rig uses the machine only through KXSim.h (devices, write
// hooks, input reports, registry and filter driver); tests and tools read
// what the models decoded through the calls below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KXAbi.h"

namespace KXSim KX_SDK_NAMESPACE_API {

// The built-in default rig: a pedal set ahead of a multi-collection wheel base
// (product 0006, three collections), the filter driver and the wheel's
// registry values, and firmware that answers the tuning-menu data-report
// request. Reset() followed by LoadDefaultRig() gives the start-up machine.
// It is the rig file rig/rigs/default.json, built into the kit. Its wheel's
// displays send their HUD subscriptions when telemetry is enabled.
void LoadDefaultRig();

// Paths of the default rig's devices.
std::wstring DefaultRigWheelPath();        // primary collection (col01)
std::wstring DefaultRigWheelExtendedPath(); // extended collection (col03), as the kit opens it
std::wstring DefaultRigPedalsPath();
// The registry key (below HKLM) where the default rig's filter driver publishes.
std::wstring DefaultRigWheelHardwareKey();

// --- The virtual rig ----------------------------------------------------------
//
// A rig file (JSON; // and /* */ comments allowed) describes the devices on
// the bus in their order (product, collections, instance), the registry values
// the filter driver and the maker's other software publish, each wheel's
// tuning-menu setups and the HUD subscriptions its displays send. Every device
// of a rig gets a firmware model: it decodes each report the kit writes into a
// named device state, keeps a journal of what it received, and answers as the
// device does (tuning-menu data reports, HUD subscription requests). A report
// the model does not know is kept and shown as unknown.
//
// KX_SIM_RIG selects the start-up rig: unset, empty or "default" for the
// built-in one (LoadDefaultRig), "empty" for none, or a rig file: a value that
// contains '/' or '\' or ends in ".json". A rig file with an error (reported
// on standard error with the file, line and field) leaves the machine empty.

// The rig KX_SIM_RIG's value names (null for unset), built into the machine;
// the machine's start-up runs it once. An unknown name, or a rig file that
// cannot be read or has an error, is reported on standard error and builds
// nothing.
void RigFromSetting(const char* setting);

// Adds the rig to the machine (call Reset() first for a fresh one). On an
// error nothing is added and *error (when given) names the file, the line
// and the field.
bool RigLoadFile(const std::string& path, std::string* error);
// The same from text; name stands for the file in messages.
bool RigLoadText(const std::string& text, const std::string& name, std::string* error);

// One LED as the device shows it.
struct RigLed {
    bool on = false;
    uint32_t rgb = 0; // 0xRRGGBB, 8 bits per colour
};

// A spring or a damper on one layer of the wheel base, as its last report set it.
struct RigCondition {
    bool playing = false;
    int32_t lowerEdge = 0; // spring dead-band edges, -10000 to 10000
    int32_t upperEdge = 0;
    int32_t positiveCoefficient = 0; // -10000 to 10000
    int32_t negativeCoefficient = 0;
    uint32_t saturation = 0; // 0 to 10000
    std::vector<uint8_t> report; // bytes 1 to 7 as received; empty before the first
};

// One downloaded transducer effect (ids 1 to 3).
struct RigTransducerEffect {
    bool downloaded = false;
    uint16_t intensity = 0;  // report value: percent x 65535 / 100
    uint16_t frequency = 0;  // Hz
    uint16_t duration = 0;   // tens of milliseconds
};

// One HUD subscription of the displays, with what the kit last sent for it.
struct RigHudItem {
    uint16_t handle = 0; // as subscribed: low byte the display, bit 15 the unit wanted
    uint16_t paramId = 0;
    uint8_t format = 0;
    bool subscribed = false; // false: the kit sent an item for a handle nobody subscribed
    bool hasValue = false;
    std::string value; // as the display shows it
    bool hasUnit = false;
    std::string unit;
};

// A report the model does not know, as it arrived.
struct RigReport {
    int32_t collection = 0; // 1 to 3; 0 on a single-collection device
    std::vector<uint8_t> bytes;
};

// What a device shows and holds, decoded from every report it received.
struct RigDeviceState {
    std::string label;        // the rig's name for the device ("wheel", "pedals", ...)
    uint16_t productId = 0;
    std::wstring name;        // catalogue name
    int32_t deviceType = 0;   // KX_DEVTYPE_*
    std::wstring primaryPath; // col01, or the only collection
    uint64_t reports = 0;     // every report received, unknown ones included

    // Wheel commands and configuration reports.
    std::optional<int32_t> angle; // degrees
    std::optional<bool> autocenter;
    std::optional<uint8_t> mpsFunction;
    uint32_t reportTriggers = 0;
    uint32_t configReports = 0;
    uint32_t buttonModuleRequests = 0;
    std::optional<bool> buttonIllumination;
    std::optional<uint8_t> hostHello;
    std::optional<bool> controlObject; // the filter driver's control on/off reports

    // LEDs and displays.
    RigLed rimRevs[9];
    std::optional<bool> rimWhiteLed;
    std::optional<bool> rimRevTranslator;
    std::optional<bool> rimToBaseMirror;
    RigLed baseRevs[9];
    RigLed flags[6];
    RigLed ring[4];
    uint8_t digits[3] = {}; // segment a in bit 0 ... decimal point in bit 7
    std::optional<uint8_t> displayMode;

    // Rumble motors: [0] motor 0 (big), [1] motor 1 (small), levels 0 to 255.
    uint8_t rimMotors[2] = {};
    bool rimMotorsOn = false;
    uint8_t pedalMotors[2] = {};
    bool pedalMotorsOn = false;
    std::optional<bool> pedalRumbleViaWheelBase;

    // Force feedback and transducer.
    bool constantPlaying = false;
    int32_t constantForce = 0; // -10000 to 10000, from the report's force word
    uint16_t constantWord = 0x8000;
    RigCondition springs[16]; // by layer
    RigCondition dampers[16];
    RigTransducerEffect transducer[4]; // by effect id, 1 to 3
    bool transducerPlaying = false;

    // Tuning menu: five user setups (64-byte records in the wheel's units).
    bool tuningMenu = false;
    uint8_t tuningActive = 0; // 1 to 5
    std::vector<uint8_t> tuningWorking; // the active setup as edited, unsaved
    std::vector<std::vector<uint8_t>> tuningSaved;

    // HUD.
    std::optional<bool> hudTelemetry;
    std::optional<uint8_t> hudMode4;
    std::vector<RigHudItem> hud;

    // Reports the model does not know: how many, and the last ones.
    uint64_t unknownCount = 0;
    std::vector<RigReport> unknown;
};

// The modelled devices in bus order.
std::vector<RigDeviceState> RigDevices();
// The device one of whose collections has this path.
bool RigDeviceStateGet(const std::wstring& interfacePath, RigDeviceState* state);

// One line of the rig's journal: a report a device received, decoded, or
// something a device sent on its own.
struct RigEvent {
    uint64_t sequence = 0; // from 1, in the order the devices saw them
    std::string device;    // the device's label
    int32_t collection = 0;
    bool unknown = false;  // a report the device does not know
    bool sent = false;     // sent by the device (an answer or a request)
    std::string text;      // e.g. "rim rev LEDs mask 0x020"
    std::vector<uint8_t> report;
};

// The journal since the last Reset or RigEventsClear (the newest 65536).
std::vector<RigEvent> RigEvents();
// Events newer than the sequence number, waiting up to the time for the first.
std::vector<RigEvent> RigEventsSince(uint64_t sequence, unsigned timeoutMs);
void RigEventsClear();
// The sequence number of the newest event so far (0 before the first); it
// goes on counting across RigEventsClear and Reset. A cursor for
// RigEventsSince, without copying the journal.
uint64_t RigLastSequence();

// The wheel's displays send the rig's HUD subscriptions now. False when the
// device has no model, no extended collection or no subscriptions.
bool HudSubscriptionsSend(const std::wstring& interfacePath);

// --- Replaying a report log ---------------------------------------------------
//
// A report log (KX_REPORT_LOG) records what a program's kit wrote to each
// device and read from it. To show that program's rig, the models take the
// log's reports instead of the machine's writes: build a rig with a device of
// each product the log names, switch the models' own answers off, then hand
// them the log's lines in order.

// While set, the models send nothing themselves (no tuning-menu data
// reports, no HUD subscriptions): the device's own reports come from the log
// through RigReportSent. Reset clears it.
void RigRecordedAnswers(bool recorded);
// The first modelled device of the product takes a report the kit wrote to
// its collection (1 to 3; 0 on a single-collection device), decoded and
// journalled as a write of the machine would be. False when the rig has no
// such device or the device no such collection.
bool RigReportWritten(uint16_t productId, int32_t collection, const std::vector<uint8_t>& report);
// The device sent the report (an answer or a request the kit read): the model
// takes what it says (the displays' HUD subscriptions, the tuning menu's
// active setup and its data) and journals it as sent. False as above.
bool RigReportSent(uint16_t productId, int32_t collection, const std::vector<uint8_t>& report);

} // namespace KXSim
