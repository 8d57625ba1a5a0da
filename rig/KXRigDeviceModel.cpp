/*
 * Models one device's firmware: reports come in from the machine's write hooks or a replayed log,
 * are decoded by collection into the device state, and are journalled. Answers wait in an outbox
 * and go out once the report that caused them is in the journal. Each model guards its state with
 * its own mutex, while the switch for recorded answers is shared by all models.
 */
#include "rig/KXRigDeviceModel.h"

#include <algorithm>
#include <atomic>

#include "rig/KXRigDecode.h"
#include "rig/KXRigJournal.h"

namespace KXRig {
namespace {

constexpr size_t kUnknownKept = 32;

// Atomic because models read it while holding only their own locks.
std::atomic<bool> g_recordedAnswers{false};

// why: what the decoder found wrong, if anything.
std::string UnknownReportText(const std::string& why, const std::vector<uint8_t>& report)
{
    return "unknown report" + (why.empty() ? std::string() : " (" + why + ")") + ": " + HexBytes(report);
}

} // namespace

void RecordedAnswersSet(bool recorded)
{
    g_recordedAnswers = recorded;
}

bool RecordedAnswers()
{
    return g_recordedAnswers;
}

DeviceModel::DeviceModel(const RigDeviceLayout& layout, std::vector<std::wstring> paths)
    : m_layout(layout), m_product(RigProductFind(layout.productId)), m_paths(std::move(paths))
{
    for (const std::wstring& path : m_paths)
        m_pathKeys.push_back(RigLower(path));
    // Has to be set before HasTuningMenu is asked below, which tests this path.
    if (layout.collections == kExtendedCollection)
        m_extendedPath = RigExtendedPath(layout);
    m_state.label = layout.label;
    m_state.productId = layout.productId;
    m_state.name = m_product.name;
    m_state.deviceType = m_product.deviceType;
    m_state.primaryPath = m_paths.empty() ? std::wstring() : m_paths.front();
    if (HasTuningMenu()) {
        m_state.tuningMenu = true;
        m_saved = layout.tuningSetups;
        m_state.tuningActive = layout.tuningActive;
        // Setups count from 1, so active setup 1 is m_saved[0]. The layout must name a setup it
        // contains, or this index is out of range.
        m_working = m_saved[layout.tuningActive - 1];
    }
}

bool DeviceModel::HasPath(const std::wstring& pathKey) const
{
    return std::find(m_pathKeys.begin(), m_pathKeys.end(), pathKey) != m_pathKeys.end();
}

bool DeviceModel::HasCollection(int collection) const
{
    if (m_layout.collections == 1)
        return collection == 0;
    return collection >= 1 && collection <= m_layout.collections;
}

bool DeviceModel::HasTuningMenu() const
{
    return m_product.Accepts(kFamilyExtended) && !m_extendedPath.empty();
}

void DeviceModel::ReportWritten(int collection, const std::vector<uint8_t>& report)
{
    std::lock_guard<std::mutex> lock(m_mx);
    ++m_state.reports;
    Decoded decoded;
    // Collection 3 takes extended reports, 0 and 1 primary ones. Collection 2 takes none, so
    // whatever arrives there is kept as unknown.
    if (collection == kExtendedCollection)
        decoded = DecodeExtended(report);
    else if (collection <= 1)
        decoded = DecodePrimary(report);
    else
        decoded.text = "this collection takes no reports";
    if (!decoded.known) {
        ++m_state.unknownCount;
        KXSim::RigReport kept;
        kept.collection = collection;
        kept.bytes = report;
        m_state.unknown.push_back(kept);
        // With 32 reports held, the next one pushes out the oldest; unknownCount goes on counting.
        if (m_state.unknown.size() > kUnknownKept)
            m_state.unknown.erase(m_state.unknown.begin());
        decoded.text = UnknownReportText(decoded.text, report);
    }
    Journal(collection, !decoded.known, false, decoded.text, report);
    // Comes after the journal entry, so a request stands before its answer in the journal.
    OutboxSend();
}

void DeviceModel::OutboxSend()
{
    if (RecordedAnswers()) {
        // Dropped rather than held back, so stale answers do not go out when the switch is turned
        // off later.
        m_outbox.clear();
        return;
    }
    for (const auto& answer : m_outbox) {
        KXSim::InputPush(m_extendedPath, answer.second);
        Journal(kExtendedCollection, false, true, answer.first, answer.second);
    }
    m_outbox.clear();
}

void DeviceModel::ReportSent(int collection, const std::vector<uint8_t>& report)
{
    std::lock_guard<std::mutex> lock(m_mx);
    Decoded decoded = SentDecode(collection, report);
    // An unknown report from the device is only marked in the journal; this function does not add
    // it to the state's list of unknown reports.
    if (!decoded.known)
        decoded.text = UnknownReportText(decoded.text, report);
    Journal(collection, !decoded.known, true, decoded.text, report);
}

void DeviceModel::Journal(int collection, bool bUnknown, bool bSent, const std::string& text,
                          const std::vector<uint8_t>& report)
{
    KXSim::RigEvent event;
    event.device = m_state.label;
    event.collection = collection;
    event.unknown = bUnknown;
    event.sent = bSent;
    event.text = text;
    event.report = report;
    TheRigJournal().Append(std::move(event));
}

// The setups are kept as records and turned into byte vectors only in the copy. They are appended
// to tuningSaved, so that list must stay empty in m_state or setups would show up twice.
KXSim::RigDeviceState DeviceModel::State()
{
    std::lock_guard<std::mutex> lock(m_mx);
    KXSim::RigDeviceState state = m_state;
    if (state.tuningMenu) {
        state.tuningWorking.assign(m_working.begin(), m_working.end());
        for (const TuningRecord& record : m_saved)
            state.tuningSaved.emplace_back(record.begin(), record.end());
    }
    return state;
}

DeviceModel::Decoded DeviceModel::SwitchApply(const SwitchReport& entry, const std::vector<uint8_t>& r)
{
    // Any value other than onValue reads as off, which holds because SwitchReportFind lets only
    // the entry's two values through.
    const bool on = r[1 + entry.prefixLength] == entry.onValue;
    entry.apply(m_state, on);
    return {true, on ? entry.onText : entry.offText};
}

DeviceModel::Decoded DeviceModel::ValueApply(const ValueReport& entry, const std::vector<uint8_t>& r)
{
    // The find function has already checked that the value byte exists. A request has none and
    // passes 0.
    const uint8_t value = entry.hasValue ? r[1 + entry.prefixLength] : 0;
    entry.apply(m_state, value);
    return {true, entry.text(value)};
}

} // namespace KXRig
