// Rigs of the simulated machine: the description a rig file gives (parsed and
// checked whole before anything is built), the paths and registry keys the
// devices get, and the building of a rig into the machine through KXSim.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "KXSim.h"

namespace KXRig {

constexpr size_t kTuningRecordSize = 64;
constexpr size_t kTuningSetupCount = 5;
using TuningRecord = std::array<uint8_t, kTuningRecordSize>;

struct RigRegistryValue {
    KXSim::Hive hive = KXSim::HKLM;
    std::wstring key;
    std::wstring name;
    uint32_t value = 0;
};

struct RigSetting {
    std::wstring name;
    uint32_t value = 0;
};

// When the wheel's displays send their subscriptions.
enum class HudSendTrigger { OnRequest, TelemetryEnabled };

struct RigHudSubscription {
    uint16_t handle = 0;
    uint16_t paramId = 0; // 0xFFFF removes the handle's subscription
    uint8_t format = 0;
};

struct RigDeviceLayout {
    std::string label;
    uint16_t vendorId = 0x3E9A;
    uint16_t productId = 0;
    std::wstring instance; // e.g. 7&2A1B3C4D&0
    int collections = 1;   // 1: one collection without a COL part; 2 or 3: COL01...
    bool firmware = true;
    bool filterDriver = false; // the filter driver answers with this device's key
    std::vector<RigSetting> settings;
    uint8_t tuningActive = 1;
    std::array<TuningRecord, kTuningSetupCount> tuningSetups = {};
    HudSendTrigger hudSend = HudSendTrigger::OnRequest;
    std::vector<RigHudSubscription> hud;
};

struct RigLayout {
    std::string name;
    std::string description;
    std::vector<RigDeviceLayout> devices;
    std::vector<RigRegistryValue> registry;
};

// The factory parameters of a user setup (1 to 5) when a rig gives none.
TuningRecord TuningFactorySetup(size_t setup);

// Parses and checks a whole rig file. On an error *error names the file, the
// line and the field, and *layout is not to be used.
bool RigParse(const std::string& text, const std::string& fileName, RigLayout* layout, std::string* error);

// Interface path and instance identifier of a collection (1 to 3; 0 for a
// device with one collection), as SetupAPI reports them.
std::wstring RigCollectionPath(const RigDeviceLayout& device, int collection);
std::wstring RigCollectionInstanceId(const RigDeviceLayout& device, int collection);
// Path of the extended collection as the kit derives it (lower case).
std::wstring RigExtendedPath(const RigDeviceLayout& device);
// The wheel's hardware key below HKLM, where its filter driver publishes.
std::wstring RigHardwareKey(const RigDeviceLayout& device);

// Builds the rig into the machine; it cannot fail once the layout is parsed.
void RigBuild(const RigLayout& layout);

// The built-in default rig (rigs/default.json, embedded at build time).
extern const char g_kxSimDefaultRigJson[];
const RigLayout& DefaultRigLayout();

// The text in lower case, as the machine compares paths.
std::wstring RigLower(const std::wstring& text);

} // namespace KXRig
