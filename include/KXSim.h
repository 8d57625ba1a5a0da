// Control of the simulated Windows machine the kit runs on where no real
// hardware (or no Windows) is at hand. Tests, tools and applications use it to
// plug in devices, publish registry values, drive the clock and watch every
// report the kit writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace KXSim {

enum Hive { HKLM, HKCU };

// The machine becomes empty: no devices, empty registry (both hives), no
// filter driver, real clock, every capture and hook cleared.
void Reset();

// Registry. Key and value names compare without regard to case.
void RegSetDword(Hive hive, const std::wstring& key, const std::wstring& name, uint32_t value);
void RegSetValue(Hive hive, const std::wstring& key, const std::wstring& name, uint32_t type,
                 const std::vector<uint8_t>& data);
void RegDeleteValue(Hive hive, const std::wstring& key, const std::wstring& name);
bool RegKeyExists(Hive hive, const std::wstring& key);
bool RegGetValue(Hive hive, const std::wstring& key, const std::wstring& name, uint32_t* type,
                 std::vector<uint8_t>* data);
// While set, creating a key in that hive fails with ERROR_ACCESS_DENIED.
void RegSetReadOnly(Hive hive, bool readOnly);

// The HID device set. Member i's instance identifier and interface path share
// position i. Paths compare without regard to case.
void DeviceAdd(const std::wstring& instanceId, const std::wstring& interfacePath);
// Unplug: open handles fail their next write, a blocked read returns failure.
void DeviceRemove(const std::wstring& interfacePath);

// The writes to a collection since the last WritesClear, in order, each
// exactly as written: the newest 65536 of them, or every one while
// WritesKeepAll is set (Reset clears it), so that a long session stays small.
std::vector<std::vector<uint8_t>> Writes(const std::wstring& interfacePath);
// How many writes the collection took since the last WritesClear, kept or not.
uint64_t WriteCount(const std::wstring& interfacePath);
void WritesKeepAll(bool keepAll);
// True once WriteCount reaches the count within the time.
bool WaitForWrites(const std::wstring& interfacePath, size_t count, unsigned timeoutMs);
void WritesClear();
// The device sends a report: the pending read (or the next one) returns it.
void InputPush(const std::wstring& interfacePath, const std::vector<uint8_t>& report);
// Firmware hook, run on the writing thread after each write is recorded.
void OnWrite(const std::wstring& interfacePath, std::function<void(const std::vector<uint8_t>&)> hook);
void WriteFail(const std::wstring& interfacePath, bool fail);
// A wedged collection: while set, every write to it blocks until it is
// cleared, the collection is unplugged, or the writing thread's I/O is
// cancelled (the write then fails with ERROR_OPERATION_ABORTED).
void WriteBlock(const std::wstring& interfacePath, bool block);
// Threads blocked right now in a read of the collection, or in a write to it
// while it is wedged.
size_t PendingReads(const std::wstring& interfacePath);
size_t PendingWrites(const std::wstring& interfacePath);

// The filter driver answers its control request with this kernel key path.
void FilterDriverSet(const std::wstring& kernelKeyPath);
void FilterDriverRemove();
// The driver answers with exactly these bytes (at most the caller's buffer),
// for replies that are short or carry no terminator.
void FilterDriverSetRawReply(const std::vector<uint8_t>& reply);
// While set, the driver opens but fails its control request (ERROR_GEN_FAILURE).
void FilterDriverFailRequest(bool fail);

// The millisecond tick.
void ClockSetManual(uint64_t ms);
void ClockAdvance(uint64_t ms);
void ClockSetReal();

// The debugger output channel, concatenated in order.
std::wstring DebugOutput();
void DebugOutputClear();

// Failure injection for the platform calls the kit cannot do without.
void SetupApiFail(bool fail);    // SetupDiGetClassDevsW returns INVALID_HANDLE_VALUE
void ThreadCreateFail(bool fail); // CreateThread returns null (ERROR_NOT_ENOUGH_MEMORY)

// Handles (files, events, threads, registry keys, device sets) open right now.
size_t OpenHandleCount();
// Threads in a wait (WaitForSingleObject, WaitForMultipleObjects) on the
// handle's object right now.
size_t WaitingThreads(void* handle);
// How often since the last Reset a thread in a wait was woken while its wait
// was not yet satisfied (a timeout is not counted). A signal, a write or a
// report pushed wakes only the threads waiting for that object.
uint64_t WaitWakeups();
// Threads waiting right now to enter the critical section (a platform
// CRITICAL_SECTION the caller allocated).
size_t CriticalSectionWaiters(const void* section);
// How often the console pause ran since the last Reset.
unsigned PauseCount();

// Events for code that passes one to the kit (settings-change subscription).
void* EventCreate(bool manualReset, bool initialState);
// True when the event was signalled within the time.
bool EventWait(void* event, unsigned timeoutMs);
void EventClose(void* event);

// The built-in default rig: a pedal set ahead of a multi-collection wheel base
// (product 0006, three collections), the filter driver and the wheel's
// registry values, and firmware that answers the tuning-menu data-report
// request. Reset() followed by LoadDefaultRig() gives the start-up machine.
// It is the rig file sdk/platform/sim/rigs/default.json, built into the kit.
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

// The wheel's displays send the rig's HUD subscriptions now. False when the
// device has no model, no extended collection or no subscriptions.
bool HudSubscriptionsSend(const std::wstring& interfacePath);

// Whether standard input or standard output is a terminal.
bool StdinIsTerminal();
bool StdoutIsTerminal();

} // namespace KXSim
