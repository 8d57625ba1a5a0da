// The firmware of a simulated device: it decodes every report the kit writes
// to one of its collections into the device's state, notes each in the rig's
// journal, and answers as the device does. The product (from the rig's own
// product table) decides which report families the device understands: a
// wheel base takes the wheel, LED, display, motor, force-feedback,
// transducer, tuning-menu and HUD reports; pedals take their rumble reports;
// shifters and handbrakes take none. The decoders of each family live in a
// file of their own; reports that only switch a thing on or off are rows of
// a family's SwitchReport table.
//
// ReportWritten runs on the kit's writing thread, with no machine lock held.
// In a replay of a report log the model sends nothing itself: the log's own
// reads reach it through ReportSent instead.
// Lock order: the model's lock, then the machine's (answers go through
// KXSim::InputPush) or the journal's.
#pragma once

#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "KXSim.h"
#include "rig/KXRigLayout.h"
#include "rig/KXRigProducts.h"

namespace KXRig {

struct SwitchReport;
struct ValueReport;

class DeviceModel {
public:
    // paths: the collection paths in order (col01..., or the only one).
    DeviceModel(const RigDeviceLayout& layout, std::vector<std::wstring> paths);

    // collection: 1 to 3, or 0 on a device with one collection.
    void ReportWritten(int collection, const std::vector<uint8_t>& report);
    // A report the device sent, as a log recorded it: the model takes what it
    // says (HUD subscriptions, the tuning menu's active setup and data).
    void ReportSent(int collection, const std::vector<uint8_t>& report);
    KXSim::RigDeviceState State();
    bool HudSubscriptionsSend();
    // The path in lower case.
    bool HasPath(const std::wstring& pathKey) const;
    uint16_t ProductId() const { return m_layout.productId; }
    // collection: as ReportWritten takes it.
    bool HasCollection(int collection) const;

private:
    struct Decoded {
        bool known = false;
        std::string text;
    };

    // A switch or value report of one of the families' tables, applied.
    Decoded SwitchApply(const SwitchReport& entry, const std::vector<uint8_t>& r);
    Decoded ValueApply(const ValueReport& entry, const std::vector<uint8_t>& r);

    // Wheel commands and LEDs (KXRigWheelReports.cpp).
    Decoded DecodePrimary(const std::vector<uint8_t>& r);
    Decoded DecodeWheelCommand(const std::vector<uint8_t>& r);
    Decoded DecodeRimCommand(const std::vector<uint8_t>& r);
    Decoded DecodeDisplayMotorHostCommand(const std::vector<uint8_t>& r);
    Decoded DecodePedals(const std::vector<uint8_t>& r);
    Decoded DecodeColourWords(const std::vector<uint8_t>& r);
    // Force feedback and transducer (KXRigForceReports.cpp).
    Decoded DecodeForce(const std::vector<uint8_t>& r);
    Decoded DecodeTransducer(const std::vector<uint8_t>& r);
    // The extended collection: tuning menu and HUD (KXRigExtendedReports.cpp).
    Decoded DecodeExtended(const std::vector<uint8_t>& r);
    Decoded DecodeTuningMenu(const std::vector<uint8_t>& r);
    Decoded DecodeHud(const std::vector<uint8_t>& r);
    Decoded DecodeHudItems(const std::vector<uint8_t>& r, bool bUnits);

    bool HasTuningMenu() const;
    void TuningSetupActivate(uint8_t setup);
    void TuningAnswer();
    void HudSubscriptionsPushLocked();
    // The displays' subscription request, applied to the HUD's items.
    Decoded HudSubscriptionRequestApply(const std::vector<uint8_t>& request);
    Decoded TuningDataReportApply(const std::vector<uint8_t>& report);
    Decoded SentDecode(int collection, const std::vector<uint8_t>& report);
    // Sends and journals the answers queued meanwhile; a replay drops them.
    void OutboxSend();
    KXSim::RigHudItem* HudItemFind(uint16_t handle);
    void Journal(int collection, bool bUnknown, bool bSent, const std::string& text,
                 const std::vector<uint8_t>& report);

    const RigDeviceLayout m_layout;
    const RigProduct& m_product;
    const std::vector<std::wstring> m_paths;
    std::vector<std::wstring> m_pathKeys;
    std::wstring m_extendedPath; // empty without an extended collection

    std::mutex m_mx;
    KXSim::RigDeviceState m_state;
    std::array<TuningRecord, kTuningSetupCount> m_saved = {};
    TuningRecord m_working = {};
    // Reports the device sends once the one it received is noted.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_outbox;
};

// While set, every model sends nothing itself (a replay of a report log);
// the rig's emptying clears it.
void RecordedAnswersSet(bool recorded);
bool RecordedAnswers();

} // namespace KXRig
