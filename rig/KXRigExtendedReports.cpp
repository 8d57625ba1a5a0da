// The extended collection of the firmware models: its dispatch by report
// kind, the tuning menu with its five user setups, and the HUD (values,
// units, telemetry and mode reports, and the subscriptions the displays send).
#include "rig/KXRigDeviceModel.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "rig/KXRigDecode.h"

namespace KXRig {
namespace {

// A 64-byte report leaves 61 bytes after its three header bytes: room for twelve entries of five
// bytes (bytes 3 to 62), with one byte over.
constexpr size_t kHudEntriesPerRequest = 12;
// As the parameter of a request entry, this takes the handle's subscription away instead of adding
// one.
constexpr uint16_t kHudRemove = 0xFFFF;
// Set in the handles of a units report and clear in those of a values report; HudItemFind masks it
// so that both reach the same item.
constexpr uint16_t kHudUnitBit = 0x8000;

const SwitchReport kHudSwitches[] = {
    {{0x05, 0x02}, 2, 1, 0, [](KXSim::RigDeviceState& s, bool on) { s.hudTelemetry = on; }, "HUD telemetry on",
     "HUD telemetry off"},
};

const ValueReport kHudValues[] = {
    {{0x05, 0x04}, 2, true, 0, 5, [](KXSim::RigDeviceState& s, uint8_t v) { s.hudMode4 = v; },
     [](uint8_t v) { return Format("HUD mode 4 value %u", v); }},
};

// The low four bits of the format choose the reading, so 0x11 and 0x01 are both text. With type 8
// or A, the payload 00 00 80 3F is little-endian 0x3F800000 and prints as "1".
std::string HudValueText(uint8_t format, const uint8_t* payload, size_t length)
{
    const uint8_t type = format & 0x0F;
    if (type == 0x1) {
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text.push_back(payload[i] >= 0x20 && payload[i] < 0x7F ? static_cast<char>(payload[i]) : '?');
        return text;
    }
    if (type == 0x8 || type == 0xA) {
        // A payload shorter than four bytes is filled with zeros at its high end; bytes past the
        // fourth are ignored.
        uint8_t bytes[4] = {};
        std::memcpy(bytes, payload, std::min<size_t>(length, 4));
        const uint32_t bits = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        float value = 0;
        std::memcpy(&value, &bits, sizeof(value));
        return Format("%g", static_cast<double>(value));
    }
    // The length test comes first because an empty payload has no first byte to read.
    return length == 0 ? std::string() : Format("%u", payload[0]);
}

std::string PrintableText(const uint8_t* payload, size_t length)
{
    return HudValueText(0x1, payload, length);
}

} // namespace

DeviceModel::Decoded DeviceModel::DecodeExtended(const std::vector<uint8_t>& r)
{
    // The size and id are checked before the dispatch, so the decoders below can index the fixed
    // header bytes without a check of their own.
    if (r.size() != kExtendedReportSize)
        return {false, Format("%u bytes; the extended collection takes 64", static_cast<unsigned>(r.size()))};
    if (r[0] != kExtendedReportId)
        return {false, Format("report id %u; the extended collection's is 255", r[0])};
    if (!m_product.Accepts(kFamilyExtended))
        return {false, "this product takes no reports"};
    switch (r[1]) {
    case 0x01:
        return DecodeColourWords(r);
    case 0x03:
        return DecodeTuningMenu(r);
    case 0x05:
        return DecodeHud(r);
    case 0x06:
        return DecodeTransducer(r);
    default:
        // An empty result means not known, with no reason to give; the refusals above carry a text
        // that says why.
        return {};
    }
}

DeviceModel::Decoded DeviceModel::DecodeTuningMenu(const std::vector<uint8_t>& r)
{
    if (!HasTuningMenu())
        return {false, "this product has no tuning menu"};
    // Only set and select name a setup here. Request, save and reset act on the active setup and
    // ignore this byte.
    const uint8_t setup = r[3];
    const bool bSetupValid = setup >= 1 && setup <= kTuningSetupCount;
    switch (r[2]) {
    case 0: // set data: the record from byte 2 on, one byte later
        // A refused setup still counts as a known report: the device understands it, changes
        // nothing and queues no answer.
        if (!bSetupValid)
            return {true, Format("tuning menu set for setup %u refused", setup)};
        // The switch has to come before the copy: it may load the saved record into m_working,
        // which would overwrite the data just received.
        TuningSetupActivate(setup);
        // Byte 4 of the report lands in record byte 3 and byte 63 in record byte 62. The record's
        // bytes 0 to 2 are left alone, as TuningAnswer writes its header over its own copy of
        // them.
        for (size_t i = 3; i + 1 < r.size(); ++i)
            m_working[i] = r[i + 1];
        TuningAnswer();
        return {true, Format("tuning menu set setup %u", setup)};
    case 1:
        if (!bSetupValid)
            return {true, Format("tuning menu select setup %u refused", setup)};
        TuningSetupActivate(setup);
        TuningAnswer();
        return {true, Format("tuning menu select setup %u", setup)};
    case 2:
        TuningAnswer();
        return {true, "tuning menu request"};
    case 3:
        // Setups are numbered from 1 and the arrays from 0, so tuningActive must stay within 1 to
        // 5. A save queues no answer.
        m_saved[m_state.tuningActive - 1] = m_working;
        return {true, Format("tuning menu save setup %u", m_state.tuningActive)};
    case 4:
        // A reset takes the rig layout's setup into the working copy only; m_saved keeps its
        // record until a save follows.
        m_working = m_layout.tuningSetups[m_state.tuningActive - 1];
        TuningAnswer();
        return {true, Format("tuning menu reset setup %u", m_state.tuningActive)};
    default:
        return {};
    }
}

// A switch to another setup drops the unsaved edits of the active one.
void DeviceModel::TuningSetupActivate(uint8_t setup)
{
    // Selecting the setup that is already active must not reload it, or the unsaved edits would be
    // lost.
    if (setup == m_state.tuningActive)
        return;
    m_state.tuningActive = setup;
    m_working = m_saved[setup - 1];
}

// Queues the data report the wheel answers with.
void DeviceModel::TuningAnswer()
{
    // The header goes into a copy, so m_working stays as it is. The answer has its setup in byte 2
    // and its data from byte 3, one byte earlier than a set report. A byte 3 of 90 is noted as 900
    // degrees.
    std::vector<uint8_t> report(m_working.begin(), m_working.end());
    report[0] = kExtendedReportId;
    report[1] = 0x03;
    report[2] = m_state.tuningActive;
    m_outbox.emplace_back(Format("tuning menu data report setup %u angle %u deg", m_state.tuningActive,
                                 report[3] * 10u),
                          report);
}

DeviceModel::Decoded DeviceModel::DecodeHud(const std::vector<uint8_t>& r)
{
    switch (r[2]) {
    case 1:
        return DecodeHudItems(r, false);
    case 3:
        return DecodeHudItems(r, true);
    case 2: {
        const SwitchReport* entry = SwitchReportFind(std::begin(kHudSwitches), std::end(kHudSwitches), r);
        if (entry == nullptr)
            return {};
        // Read before the report is applied, because only a change from off to on sends the
        // subscriptions. A state not yet known counts as off, so a first "on" does send them.
        const bool bWasOn = m_state.hudTelemetry.value_or(false);
        const Decoded decoded = SwitchApply(*entry, r);
        // Displays that send on "telemetry-enabled" subscribe when it comes on.
        if (*m_state.hudTelemetry && !bWasOn && m_layout.hudSend == HudSendTrigger::TelemetryEnabled &&
            !m_layout.hud.empty() && !RecordedAnswers())
            HudSubscriptionsPushLocked();
        return decoded;
    }
    case 4: {
        const ValueReport* entry = ValueReportFind(std::begin(kHudValues), std::end(kHudValues), r);
        return entry == nullptr ? Decoded{} : ValueApply(*entry, r);
    }
    default:
        return {};
    }
}

KXSim::RigHudItem* DeviceModel::HudItemFind(uint16_t handle)
{
    // Bit 15 is ignored on both sides: a unit for 0x8101 finds the item of 0x0101. The pointer
    // leads into m_state.hud and holds only until that vector grows or loses an item.
    for (KXSim::RigHudItem& item : m_state.hud) {
        if ((item.handle & ~kHudUnitBit) == (handle & ~kHudUnitBit))
            return &item;
    }
    return nullptr;
}

// Items from byte 3: handle (little-endian), length, payload; zeros end them.
DeviceModel::Decoded DeviceModel::DecodeHudItems(const std::vector<uint8_t>& r, bool bUnits)
{
    struct Item {
        uint16_t handle;
        size_t at;
        size_t length;
    };
    // Items are collected first and applied after the whole report has passed its checks, so a
    // malformed report leaves the HUD state unchanged.
    std::vector<Item> items;
    size_t at = 3;
    while (at + 3 <= r.size()) {
        const uint16_t handle = static_cast<uint16_t>(r[at] | r[at + 1] << 8);
        const size_t length = r[at + 2];
        // This test must precede the bit 15 test, which would otherwise refuse the zero padding of
        // a units report.
        if (handle == 0 && length == 0)
            break;
        if (at + 3 + length > r.size())
            return {false, "an item runs past the report's end"};
        if (((handle & kHudUnitBit) != 0) != bUnits)
            return {false, bUnits ? "a unit item's handle lacks bit 15" : "a value item's handle has bit 15"};
        items.push_back({handle, at + 3, length});
        at += 3 + length;
    }
    // Here "at" stands on the zero item that ended the loop, or on the last one or two bytes, too
    // few for an item header. Either way the rest must be zero.
    if (!AllZero(r, at, r.size()))
        return {false, "bytes after the last item"};
    std::string text = bUnits ? "HUD units" : "HUD values";
    for (const Item& item : items) {
        KXSim::RigHudItem* pTarget = HudItemFind(item.handle);
        if (pTarget == nullptr) {
            // A handle nobody subscribed to is still recorded, so its value and unit can be seen.
            // The pointer is taken after push_back, since growth may move the items.
            KXSim::RigHudItem stray;
            stray.handle = item.handle;
            m_state.hud.push_back(stray);
            pTarget = &m_state.hud.back();
        }
        const uint8_t* payload = &r[item.at];
        if (bUnits) {
            pTarget->hasUnit = true;
            pTarget->unit = PrintableText(payload, item.length);
            text += Format(" #%04X \"%s\"", item.handle, pTarget->unit.c_str());
        } else {
            pTarget->hasValue = true;
            // Only a subscription tells the payload's format; without one the bytes are shown as
            // hex.
            pTarget->value = pTarget->subscribed ? HudValueText(pTarget->format, payload, item.length)
                                                 : HexBytes(std::vector<uint8_t>(payload, payload + item.length));
            text += Format(" #%04X = %s", item.handle, pTarget->value.c_str());
        }
        if (!pTarget->subscribed)
            text += " (not subscribed)";
    }
    return {true, text};
}

// --- the displays' subscriptions ----------------------------------------------------

bool DeviceModel::HudSubscriptionsSend()
{
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_extendedPath.empty() || m_layout.hud.empty() || !m_product.Accepts(kFamilyExtended))
        return false;
    // The push relies on its caller holding m_mx and must not lock it again, as a std::mutex is
    // not recursive.
    HudSubscriptionsPushLocked();
    OutboxSend();
    return true;
}

// The subscriptions as HUD requests of up to twelve entries each; the
// displays' own list changes as the kit's will.
void DeviceModel::HudSubscriptionsPushLocked()
{
    for (size_t first = 0; first < m_layout.hud.size(); first += kHudEntriesPerRequest) {
        // The zero fill matters twice: byte 2 stays 0, which marks a subscription request, and an
        // unused entry of zeros ends the list. Thirty subscriptions make reports of 12, 12 and 6
        // entries.
        std::vector<uint8_t> request(kExtendedReportSize, 0);
        request[0] = kExtendedReportId;
        request[1] = 0x05;
        const size_t last = std::min(first + kHudEntriesPerRequest, m_layout.hud.size());
        for (size_t i = first; i < last; ++i) {
            const RigHudSubscription& entry = m_layout.hud[i];
            uint8_t* p = &request[3 + 5 * (i - first)];
            p[0] = static_cast<uint8_t>(entry.handle);
            p[1] = static_cast<uint8_t>(entry.handle >> 8);
            p[2] = static_cast<uint8_t>(entry.paramId);
            p[3] = static_cast<uint8_t>(entry.paramId >> 8);
            p[4] = entry.format;
        }
        // The request is applied to the model's own state as it is queued, by the same decoder
        // that reads a recorded one, so live runs and replays build the HUD items alike.
        m_outbox.emplace_back(HudSubscriptionRequestApply(request).text, request);
    }
}

// Entries of five bytes from byte 3 (handle, parameter, format); an empty
// one ends them.
DeviceModel::Decoded DeviceModel::HudSubscriptionRequestApply(const std::vector<uint8_t>& request)
{
    std::string text = "HUD displays subscribe";
    for (size_t at = 3; at + 5 <= request.size(); at += 5) {
        const uint16_t handle = static_cast<uint16_t>(request[at] | request[at + 1] << 8);
        const uint16_t paramId = static_cast<uint16_t>(request[at + 2] | request[at + 3] << 8);
        const uint8_t format = request[at + 4];
        if (handle == 0 && paramId == 0)
            break;
        if (paramId == kHudRemove) {
            text += Format(" #%04X removed", handle);
            // Only a subscribed item with exactly this handle goes; items recorded without a
            // subscription stay.
            m_state.hud.erase(std::remove_if(m_state.hud.begin(), m_state.hud.end(),
                                             [&](const KXSim::RigHudItem& item) {
                                                 return item.subscribed && item.handle == handle;
                                             }),
                              m_state.hud.end());
            continue;
        }
        text += Format(" #%04X param %u format 0x%02X", handle, paramId, format);
        const bool bKnown = std::any_of(m_state.hud.begin(), m_state.hud.end(), [&](const KXSim::RigHudItem& item) {
            return item.subscribed && item.handle == handle;
        });
        // A handle already subscribed gets no second item, so switching telemetry off and on again
        // does not pile up duplicates.
        if (bKnown)
            continue;
        KXSim::RigHudItem item;
        item.handle = handle;
        item.paramId = paramId;
        item.format = format;
        item.subscribed = true;
        m_state.hud.push_back(item);
    }
    return {true, text};
}

// The wheel's answer: the active setup in byte 2, its record from byte 3 on.
DeviceModel::Decoded DeviceModel::TuningDataReportApply(const std::vector<uint8_t>& report)
{
    if (!HasTuningMenu())
        return {false, "this product has no tuning menu"};
    const uint8_t setup = report[2];
    if (setup < 1 || setup > kTuningSetupCount)
        return {false, Format("tuning menu data report of setup %u", setup)};
    // Set directly and not through TuningSetupActivate, because the record arrives in this same
    // report and needs no loading from m_saved.
    m_state.tuningActive = setup;
    std::copy(report.begin() + 3, report.end(), m_working.begin() + 3);
    return {true, Format("tuning menu data report setup %u angle %u deg", setup, report[3] * 10u)};
}

DeviceModel::Decoded DeviceModel::SentDecode(int collection, const std::vector<uint8_t>& report)
{
    if (collection != kExtendedCollection)
        return {false, "the device sends on its extended collection only"};
    // The size test comes first so that the id and the bytes read below exist; the message guards
    // an empty report for the same reason.
    if (report.size() != kExtendedReportSize || report[0] != kExtendedReportId)
        return {false, Format("%u bytes with report id %u; the wheel sends 64 with 255",
                              static_cast<unsigned>(report.size()), report.empty() ? 0u : report[0])};
    // Byte 2 is 0 in the displays' own request, while the kit's HUD reports carry 1 to 4 there.
    if (report[1] == 0x05 && report[2] == 0)
        return HudSubscriptionRequestApply(report);
    if (report[1] == 0x03)
        return TuningDataReportApply(report);
    return {};
}

} // namespace KXRig
