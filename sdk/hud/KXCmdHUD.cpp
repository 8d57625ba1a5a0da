/*
 * Keeps the telemetry values and units an application sets and sends them to the displays that
 * subscribed to them. RequestArrived takes in a subscription request, rebuilds the record list,
 * applies defaults and resets the caches; the setters then fill the current caches, and a send
 * pass walks the records and packs items into reports for the HID channel. A value goes out only
 * while it differs from the one last placed for the same display and parameter. The records and
 * the value and unit caches are shared between callers and the request handler under m_cs, while
 * the callback and the telemetry flag are atomic.
 */
#include "hud/KXCmdHUD.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"

namespace {

constexpr uint32_t kTraceHudFlow = TRACE_HUD | TRACE_FLOW;
constexpr uint32_t kTraceHudError = TRACE_HUD | TRACE_ERROR;

// Report modes (byte 2).
constexpr uint8_t kModeValues = 1;
// Carries one byte: 1 switches telemetry on, 0 switches it off.
constexpr uint8_t kModeEnable = 2;
constexpr uint8_t kModeUnits = 3;
constexpr uint8_t kMode4 = 4;
// ReportMode4Send clamps into 0 to this value, so 9 is sent as 5 and -3 as 0.
constexpr int32_t kMode4ValueMax = 5;

// An item: the handle (2 bytes, little-endian), the payload length, the payload.
constexpr uint32_t kItemHeaderSize = 3;
// Sizes the stack buffer in PrivateItemAppend, so a payload must never exceed kPayloadMax.
constexpr uint32_t kItemSizeMax = kItemHeaderSize + KXCmdHUD::kPayloadMax;
// Tells a parameter's unit item from its value item, as both use the same subscribed handle:
// handle 0x0123 goes out as 0x0123 with a value and as 0x8123 with a unit text.
constexpr uint16_t kHandleUnitBit = 0x8000;

constexpr uint8_t kDisplayDeviceIdMain = 1;

// No float compares above plus infinity or below minus infinity, so a range with one open side
// needs no special case in HudValueClamp.
constexpr float kNoLimitHigh = std::numeric_limits<float>::infinity();
constexpr float kNoLimitLow = -std::numeric_limits<float>::infinity();

// Both ids are inclusive; a single parameter has the same first and last id.
struct HudValueLimit {
    int32_t firstId;
    int32_t lastId;
    float low;
    float high;
};

// No id appears in two ranges, so the order of the entries does not matter. Keep it so when adding
// one, because HudValueClamp stops at the first match.
const HudValueLimit kHudValueLimits[] = {
    {1, 1, kNoLimitLow, 9999.0f},       {34, 34, kNoLimitLow, 9999.0f},     {36, 36, kNoLimitLow, 9999.0f},
    {38, 41, kNoLimitLow, 9999.0f},     {66, 69, kNoLimitLow, 9999.0f},     {2, 2, kNoLimitLow, 99999.0f},
    {37, 37, kNoLimitLow, 99999.0f},    {4, 4, kNoLimitLow, 8.0f},          {5, 5, kNoLimitLow, 999.9f},
    {7, 7, kNoLimitLow, 99.0f},         {16, 17, kNoLimitLow, 99.0f},       {27, 27, kNoLimitLow, 99.0f},
    {32, 32, kNoLimitLow, 99.0f},       {8, 8, kNoLimitLow, 1.0f},          {15, 15, kNoLimitLow, 1.0f},
    {19, 19, kNoLimitLow, 1.0f},        {21, 21, kNoLimitLow, 1.0f},        {23, 24, kNoLimitLow, 1.0f},
    {79, 84, kNoLimitLow, 1.0f},        {522, 534, kNoLimitLow, 1.0f},      {18, 18, kNoLimitLow, 20.0f},
    {20, 20, kNoLimitLow, 20.0f},       {22, 22, kNoLimitLow, 20.0f},       {28, 31, kNoLimitLow, 100.0f},
    {76, 76, kNoLimitLow, 100.0f},      {521, 521, kNoLimitLow, 100.0f},    {33, 33, kNoLimitLow, 999.0f},
    {35, 35, kNoLimitLow, 999.0f},      {42, 53, kNoLimitLow, 999.0f},      {501, 506, kNoLimitLow, 999.0f},
    {535, 536, kNoLimitLow, 999.0f},    {1003, 1003, kNoLimitLow, 999.0f},  {1005, 1005, kNoLimitLow, 999.0f},
    {1007, 1007, kNoLimitLow, 999.0f},  {70, 72, -9.9f, 9.9f},              {77, 77, -100.0f, kNoLimitHigh},
    {78, 78, kNoLimitLow, 99999.9f},    {507, 507, kNoLimitLow, 9.0f},
};

// Unit texts by unit index; the "/value" indices are built from the unit value.
const char* const kUnitTexts[KX_HUD_UNIT_COUNT] = {
    "",  "kph", "mph", "m/s", "L",     "G", "kg", "s",   "C",   "F",   "Bar", "kPa",
    "psi", "mm", "Km", "miles", "g", nullptr, nullptr, nullptr, "RPM", "RPS", "%",   "fps",
};

bool IsPerValueUnit(int32_t unitIndex)
{
    return unitIndex >= KX_HUD_UNIT_PER_VALUE_1 && unitIndex <= KX_HUD_UNIT_PER_VALUE_3;
}

// The 64-bit argument takes both signed and unsigned ids without wrapping: -1 stays negative and
// 0xFFFFFFFF stays 4294967295, and both are refused. The upper bound is itself accepted, so the
// caches indexed by id need KX_HUD_ID_NOT_VALID + 1 entries.
bool IsParamIdValid(int64_t paramId)
{
    return paramId >= 0 && paramId <= KX_HUD_ID_NOT_VALID;
}

bool IsUnitIndexValid(int32_t unitIndex)
{
    return unitIndex >= 0 && unitIndex < KX_HUD_UNIT_COUNT;
}

// Truncation toward zero; NaN and values outside the 32-bit range give the
// smallest integer, as the displays expect.
int32_t HudValueToInteger(float value)
{
    // The test is negated so that NaN, for which both comparisons are false, takes this branch
    // too. It must come before the cast, which is undefined for values an int32_t cannot hold;
    // 2147483648.0f is already one too large.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Copies without the terminating zero, because the item header carries the length. The caller must
// provide room for the whole text.
uint32_t TextCopy(const char* pText, uint8_t* pOut)
{
    const uint32_t cbText = static_cast<uint32_t>(std::strlen(pText));
    std::memcpy(pOut, pText, cbText);
    return cbText;
}

} // namespace

KXCmdHUD::KXCmdHUD(KXDeviceBaseCommon* pDevice) : m_pDevice(pDevice)
{
    DebugTrace(kTraceHudFlow, "KXCmdHUD::KXCmdHUD >>\n");
    // Comes before the null check because the destructor deletes the lock even when there is no
    // device, and before CachesReset, which takes it.
    m_cs.Initialize();
    if (!m_pDevice) {
        DebugTrace(TRACE_ERROR, "KXCmdHUD::KXCmdHUD NULL == m_pDevice!\n");
        return;
    }
    m_pDevice->AddRef();
    void* pChannel = nullptr;
    if (m_pDevice->QueryInterface(KX_INTERFACETYPE_USB_HID, &pChannel) != KX_SUCCESS)
        DebugTrace(TRACE_ERROR, "KXCmdHUD::KXCmdHUD QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
    else
        m_pICmdUsbHid = static_cast<IKXCmdUsbHid*>(pChannel);
    std::memset(m_SubscribedParams, 0, sizeof(m_SubscribedParams));
    CachesReset();
}

KXCmdHUD::~KXCmdHUD()
{
    DebugTrace(kTraceHudFlow, "KXCmdHUD::~KXCmdHUD >>\n");
    // Must come before the interface is released, as the switch-off report still goes through the
    // device's HID channel. Nothing is queued when telemetry is already off.
    TelemetryEnableSet(false);
    // The device clears the input thread's target before it lets go of us.
    if (m_pDevice)
        m_pDevice->InterfaceRelease(KX_INTERFACETYPE_WHEEL_HUD);
    // Comes after the release because a request still being handled on the input thread takes this
    // lock.
    m_cs.Delete();
    DebugTrace(kTraceHudFlow, "KXCmdHUD::~KXCmdHUD <<\n");
}

// The object must have been created with new, and the caller must not touch it afterwards.
void KXCmdHUD::Destroy()
{
    DebugTrace(kTraceHudFlow, "KXCmdHUD::Destroy\n");
    delete this;
}

// Limits a value to what its parameter may show: parameter 5 turns 1200 into 999.9, and parameter
// 71 turns -12 into -9.9. An id without a range, such as 3, keeps its value, and NaN passes
// through because neither comparison is true for it.
float KXCmdHUD::HudValueClamp(int32_t paramId, float value)
{
    for (const HudValueLimit& limit : kHudValueLimits) {
        if (paramId < limit.firstId || paramId > limit.lastId)
            continue;
        if (value > limit.high)
            return limit.high;
        if (value < limit.low)
            return limit.low;
        return value;
    }
    return value;
}

// Encodes a value as the display asked for it and returns the payload length. The high four bits
// of the format are the size and the low four the type, so 0x41 means size 4, type 1. The buffer
// must hold kPayloadMax bytes.
uint32_t KXCmdHUD::ValuePayloadBuild(uint8_t format, float value, uint8_t* pPayload)
{
    const uint32_t size = format >> 4;
    const uint8_t type = format & 0x0F;
    const int32_t integer = HudValueToInteger(value);
    if (type == KX_HUD_FORMAT_TYPE_TEXT) {
        // The longest text, "-2147483648", takes 12 bytes with its terminator. Text ignores the
        // size in the format: 42.9 becomes "42", two bytes.
        char text[16];
        std::snprintf(text, sizeof(text), "%d", integer);
        return TextCopy(text, pPayload);
    }
    uint8_t bytes[kPayloadMax] = {};
    if (type == KX_HUD_FORMAT_TYPE_FLOAT || type == KX_HUD_FORMAT_TYPE_FLOAT32) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        // Shifting the bits out gives little-endian order whatever the host's byte order: 1.0f,
        // 0x3F800000, becomes 00 00 80 3F.
        for (uint32_t i = 0; i < sizeof(bits); ++i)
            bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    } else {
        bytes[0] = static_cast<uint8_t>(integer & 0xFF);
    }
    // FLOAT32 is four bytes whatever size the format names; the other types use the named size,
    // with the bytes not filled above left at zero.
    const uint32_t cbPayload = type == KX_HUD_FORMAT_TYPE_FLOAT32 ? 4 : size;
    std::memcpy(pPayload, bytes, cbPayload);
    return cbPayload;
}

// Returns the text length; 0 means an index out of range or the empty text of index 0.
uint32_t KXCmdHUD::UnitTextBuild(int32_t unitIndex, int16_t unitValue, uint8_t* pText)
{
    if (!IsUnitIndexValid(unitIndex))
        return 0;
    // Must be tested before the table is read, because these indices have null entries there. A
    // unit value of 12 gives "/12".
    if (IsPerValueUnit(unitIndex)) {
        char text[16];
        std::snprintf(text, sizeof(text), "/%d", static_cast<int>(unitValue));
        return TextCopy(text, pText);
    }
    return TextCopy(kUnitTexts[unitIndex], pText);
}

bool KXCmdHUD::TelemetryEnableSet(bool bEnable)
{
    KXHudReport report(kModeEnable);
    report.ValueSet(bEnable ? 1 : 0);
    // The exchange sets the flag and tests the old state in one step, so of two threads asking for
    // the same change only one queues a report.
    if (m_bTelemetryEnabled.exchange(bEnable) == bEnable)
        return true;
    return PrivateReportQueue(report);
}

bool KXCmdHUD::TelemetryEnableGet()
{
    return m_bTelemetryEnabled.load();
}

// Copies at most KX_HUD_SUBSCRIBED_PARAMS_MAX records, and the caller's buffer must hold count of
// them. Entries beyond the maximum are left untouched; slots without a subscription read as zero.
bool KXCmdHUD::SubscribedParamsGet(HUD_SUBSCRIBEDPARAMETER* pSubscribeData, uint16_t count)
{
    if (!pSubscribeData) {
        DebugTrace(kTraceHudError, "KXCmdHUD::SubscribedParamsGet failed! NULL == pSubscribeData\n");
        return false;
    }
    KXAutoLock lock(m_cs);
    const uint32_t copied = std::min<uint32_t>(count, KX_HUD_SUBSCRIBED_PARAMS_MAX);
    std::memcpy(pSubscribeData, m_SubscribedParams, copied * sizeof(HUD_SUBSCRIBEDPARAMETER));
    return true;
}

// Holds one callback: a new one replaces the last, and null is refused, so it cannot be removed
// here. RequestArrived calls it on its own thread.
bool KXCmdHUD::ParamsChangedEventSubscribe(cfnHudPageChanged pfnHudPageChanged)
{
    if (!pfnHudPageChanged) {
        DebugTrace(TRACE_ERROR, "KXCmdHUD::ParamsChangedEventSubscribe cfnHudPageChanged invalid!\n");
        return false;
    }
    m_cfnHudPageChanged.store(pfnHudPageChanged);
    return true;
}

// The result tells whether the value was stored, not whether a report went out. Setting several
// values with bSendNow false and then calling ParametersSend packs them into shared reports.
bool KXCmdHUD::ParameterSet(int32_t paramId, float value, bool bSendNow)
{
    if (!PrivateParameterSet(paramId, HudValueClamp(paramId, value)))
        return false;
    if (bSendNow)
        ParametersSend();
    return true;
}

// The value passes through float, which holds whole numbers exactly only up to 16777216: 16777217
// becomes 16777216.
bool KXCmdHUD::ParameterSet(int32_t paramId, int32_t value, bool bSendNow)
{
    return ParameterSet(paramId, static_cast<float>(value), bSendNow);
}

bool KXCmdHUD::PrivateParameterSet(int32_t paramId, float value)
{
    if (!IsParamIdValid(paramId)) {
        DebugTrace(TRACE_ERROR, "KXCmdHUD::PrivateParameterSet paramId < 0 || paramId > KX_HUD_ID_NOT_VALID!\n");
        return false;
    }
    KXAutoLock lock(m_cs);
    m_fValueCurrent[paramId] = value;
    return true;
}

bool KXCmdHUD::ParameterUnitSet(int32_t paramId, int32_t unitIndex, int32_t unitValue, bool bSendNow)
{
    if (!IsParamIdValid(paramId)) {
        DebugTrace(TRACE_ERROR, "KXCmdHUD::PrivateParameterSet paramId < 0 || paramId > KX_HUD_ID_NOT_VALID!\n");
        return false;
    }
    // Unit texts exist for the indices 0 to 23 only.
    if (!IsUnitIndexValid(unitIndex)) {
        DebugTrace(TRACE_ERROR, "KXCmdHUD::ParameterUnitSet unitIndex < 0 || unitIndex >= KX_HUD_UNIT_COUNT!\n");
        return false;
    }
    {
        KXAutoLock lock(m_cs);
        // Several displays may subscribe to the same parameter, so the loop goes on after a match.
        // Id 0 marks the first unused slot, since the list is zeroed before it is filled.
        for (HUD_SUBSCRIBEDPARAMETER& record : m_SubscribedParams) {
            if (record.paramId == 0)
                break;
            if (record.paramId != static_cast<uint32_t>(paramId))
                continue;
            record.unitIndex = unitIndex;
            record.unitValue = static_cast<int16_t>(static_cast<uint16_t>(unitValue));
        }
        // For a fixed unit the index is stored twice, so that a different unitValue, which its
        // text does not show, does not count as a change: index 1 with value 7 is kept as {1, 1}.
        // A per-value unit keeps the value, as its text shows it.
        m_UnitCurrent[paramId] = {unitIndex, IsPerValueUnit(unitIndex) ? unitValue : unitIndex};
    }
    if (bSendNow)
        UnitsSend();
    return true;
}

bool KXCmdHUD::ParametersSend()
{
    PrivateItemsSend(kModeValues, false);
    return true;
}

bool KXCmdHUD::UnitsSend()
{
    PrivateItemsSend(kModeUnits, true);
    return true;
}

bool KXCmdHUD::ReportMode4Send(int32_t value)
{
    KXHudReport report(kMode4);
    report.ValueSet(static_cast<uint8_t>(std::clamp(value, 0, kMode4ValueMax)));
    PrivateReportQueue(report);
    return true;
}

// The cap keeps the record loops inside m_SubscribedParams when more subscriptions are held than
// it has slots.
uint32_t KXCmdHUD::PrivateRecordCountGet()
{
    return std::min<uint32_t>(m_Subscriptions.SubscriptionCountGet(), KX_HUD_SUBSCRIBED_PARAMS_MAX);
}

// Packs the items of the records into as few reports as their order allows. If the sixth item does
// not fit, the report with the first five is queued, and the sixth record is prepared again for
// the next report.
void KXCmdHUD::PrivateItemsSend(uint8_t mode, bool bUnits)
{
    KXHudReport report(mode);
    const uint32_t recordCount = PrivateRecordCountGet();
    for (uint32_t recordIndex = 0; recordIndex < recordCount;) {
        const bool bFull = PrivateRecordPrepare(recordIndex, bUnits, report);
        // A full report goes out and the same record is tried in a new one; an
        // item always fits an empty report, so this cannot repeat forever.
        if (bFull && report.HasItems()) {
            PrivateReportQueue(report);
            report.Start(mode);
            continue;
        }
        ++recordIndex;
    }
    if (report.HasItems())
        PrivateReportQueue(report);
}

// Returns true only when the item did not fit and the record must be tried again; a record with
// nothing to send returns false like one that was placed. The lock is held for one record at a
// time, so it is free while a report is queued.
bool KXCmdHUD::PrivateRecordPrepare(uint32_t recordIndex, bool bUnits, KXHudReport& report)
{
    KXAutoLock lock(m_cs);
    const HUD_SUBSCRIBEDPARAMETER record = m_SubscribedParams[recordIndex];
    const uint32_t sentSlot = PrivateSentSlotGet(recordIndex);
    if (!bUnits)
        return PrivateParameterPrepare(record, sentSlot, report);
    if (record.bUnitRequested != 1)
        return false;
    return PrivateUnitPrepare(record, sentSlot, report);
}

// Finds the first record with the same display and parameter, so that duplicates share one sent
// entry: if records 0 and 3 are alike, both use slot 0, and once record 0 is placed, record 3
// finds its value unchanged. The caller holds m_cs.
uint32_t KXCmdHUD::PrivateSentSlotGet(uint32_t recordIndex) const
{
    const HUD_SUBSCRIBEDPARAMETER& record = m_SubscribedParams[recordIndex];
    for (uint32_t slot = 0; slot < recordIndex; ++slot) {
        const HUD_SUBSCRIBEDPARAMETER& earlier = m_SubscribedParams[slot];
        if (earlier.DisplayDeviceId == record.DisplayDeviceId && earlier.paramId == record.paramId)
            return slot;
    }
    return recordIndex;
}

bool KXCmdHUD::PrivateParameterPrepare(const HUD_SUBSCRIBEDPARAMETER& record, uint32_t sentSlot,
                                       KXHudReport& report)
{
    if (!IsParamIdValid(record.paramId)) {
        DebugTrace(TRACE_ERROR, "KXCmdHUD::PrivateParameterPrepare paramId < 0 || paramId > KX_HUD_ID_NOT_VALID!\n");
        return false;
    }
    const float current = m_fValueCurrent[record.paramId];
    float& sent = m_fValueSent[sentSlot];
    if (current == sent)
        return false;
    const ItemResult result = ValueUpdate(record, current, report);
    // Only a placed item counts as sent. After Full the record must still look changed when it is
    // tried in the next report, and after Skipped when the next send comes.
    if (result == ItemResult::Placed)
        sent = current;
    return result == ItemResult::Full;
}

// Looks up the handle and format this display gave for the parameter; without a subscription the
// record is skipped, which does not hold up the rest of the pass.
KXCmdHUD::ItemResult KXCmdHUD::ValueUpdate(const HUD_SUBSCRIBEDPARAMETER& record, float value, KXHudReport& report)
{
    HUD_SUBSCRIPTIONREQUEST request;
    if (!m_Subscriptions.ParameterHandleGet(record.DisplayDeviceId, record.paramId, &request)) {
        DebugTrace(kTraceHudError, "KXCmdHUD::ValueUpdate ParameterHandleGet failed!\n");
        return ItemResult::Skipped;
    }
    uint8_t payload[kPayloadMax];
    const uint32_t cbPayload = ValuePayloadBuild(request.format, value, payload);
    return PrivateItemAppend(static_cast<uint16_t>(request.AboHandle & ~kHandleUnitBit), payload, cbPayload, report);
}

// The unit counterpart of PrivateParameterPrepare. The text comes from the record, while the test
// for a change compares the unit caches, which ParameterUnitSet updates together with the record.
bool KXCmdHUD::PrivateUnitPrepare(const HUD_SUBSCRIBEDPARAMETER& record, uint32_t sentSlot, KXHudReport& report)
{
    if (!IsParamIdValid(record.paramId)) {
        DebugTrace(TRACE_ERROR, "KXCmdHUD::PrivateUnitPrepare paramId < 0 || paramId > KX_HUD_ID_NOT_VALID!\n");
        return false;
    }
    const int32_t unitIndex = record.unitIndex;
    if (!IsUnitIndexValid(unitIndex))
        return false;
    const HudUnitState current = m_UnitCurrent[record.paramId];
    HudUnitState& sent = m_UnitSent[sentSlot];
    // Display 1 gets a unit text only when it changed; the other displays get
    // theirs on every send, unless the text carries a unit value.
    const bool bOnlyWhenChanged = record.DisplayDeviceId == kDisplayDeviceIdMain || IsPerValueUnit(unitIndex);
    if (bOnlyWhenChanged && current == sent)
        return false;
    HUD_SUBSCRIPTIONREQUEST request;
    if (!m_Subscriptions.ParameterHandleGet(record.DisplayDeviceId, record.paramId, &request)) {
        DebugTrace(kTraceHudError, "KXCmdHUD::PrivateUnitPrepare ParameterHandleGet failed!\n");
        return false;
    }
    uint8_t text[kPayloadMax];
    const uint32_t cbText = UnitTextBuild(unitIndex, record.unitValue, text);
    const ItemResult result =
        PrivateItemAppend(static_cast<uint16_t>(request.AboHandle | kHandleUnitBit), text, cbText, report);
    if (result == ItemResult::Placed)
        sent = current;
    return result == ItemResult::Full;
}

// Lays out one item and offers it to the report. Handle 0x0123 with the text "42" becomes 23 01 02
// 34 32. Full leaves the caller to start a new report.
KXCmdHUD::ItemResult KXCmdHUD::PrivateItemAppend(uint16_t aboHandle, const uint8_t* pPayload, uint32_t cbPayload,
                                                 KXHudReport& report)
{
    uint8_t hudPayload[kItemSizeMax];
    hudPayload[0] = static_cast<uint8_t>(aboHandle & 0xFF);
    hudPayload[1] = static_cast<uint8_t>(aboHandle >> 8);
    hudPayload[2] = static_cast<uint8_t>(cbPayload);
    std::memcpy(&hudPayload[kItemHeaderSize], pPayload, cbPayload);
    return report.ItemAppend(hudPayload, kItemHeaderSize + cbPayload) ? ItemResult::Placed : ItemResult::Full;
}

// Without a HID channel, as when the constructor's query failed, nothing is queued and the result
// is false.
bool KXCmdHUD::PrivateReportQueue(KXHudReport& report)
{
    if (!m_pICmdUsbHid)
        return false;
    return m_pICmdUsbHid->HidSendCommand(report.Command());
}

// Handles a new subscription request. The order matters: the defaults need the new records, and
// the caches are reset before the callback, so that values the application sets in it are not
// wiped. The callback runs without m_cs held.
void KXCmdHUD::RequestArrived(const uint8_t* pReport)
{
    if (!m_Subscriptions.RequestParse(pReport))
        return;
    SubscribedRecordsRefresh();
    SubscriptionDefaultsApply();
    CachesReset();
    // Loaded once, so the pointer tested is the one called even if another thread subscribes in
    // between.
    const cfnHudPageChanged pfnPageChanged = m_cfnHudPageChanged.load();
    if (pfnPageChanged)
        pfnPageChanged();
}

// Clears the list first so that a shorter one leaves no old records behind, and the zero id that
// ends the loop in ParameterUnitSet is there.
void KXCmdHUD::SubscribedRecordsRefresh()
{
    KXAutoLock lock(m_cs);
    std::memset(m_SubscribedParams, 0, sizeof(m_SubscribedParams));
    m_Subscriptions.SubribeParametersGet(m_SubscribedParams);
}

// Sets each subscribed value to 0 and gives parameters 505, 501 and 5 a per-value unit with value
// 0, whose text is "/0", then sends both.
void KXCmdHUD::SubscriptionDefaultsApply()
{
    {
        // Keeps the records unchanged during the loop. ParameterSet and ParameterUnitSet take m_cs
        // again inside it, so the lock must allow the same thread to enter twice. It is released
        // before the sends.
        KXAutoLock lock(m_cs);
        const uint32_t recordCount = PrivateRecordCountGet();
        for (uint32_t recordIndex = 0; recordIndex < recordCount; ++recordIndex) {
            const int32_t paramId = static_cast<int32_t>(m_SubscribedParams[recordIndex].paramId);
            ParameterSet(paramId, 0, false);
            if (paramId == 505)
                ParameterUnitSet(505, KX_HUD_UNIT_PER_VALUE_2, 0, false);
            else if (paramId == 501)
                ParameterUnitSet(501, KX_HUD_UNIT_PER_VALUE_1, 0, false);
            else if (paramId == 5)
                ParameterUnitSet(5, KX_HUD_UNIT_PER_VALUE_3, 0, false);
        }
    }
    UnitsSend();
    ParametersSend();
}

// Forgets both what was set and what was sent. A 0 set afterwards is therefore sent even if 0 was
// the last value sent, and a unit goes to display 1 only after ParameterUnitSet has stored one
// that differs from -1.
void KXCmdHUD::CachesReset()
{
    // All bits one: a NaN for the values (never equal, so every value counts
    // as changed) and -1 for the units (equal, so no unit counts as changed).
    KXAutoLock lock(m_cs);
    std::memset(m_fValueCurrent, 0xFF, sizeof(m_fValueCurrent));
    std::memset(m_fValueSent, 0xFF, sizeof(m_fValueSent));
    std::memset(m_UnitCurrent, 0xFF, sizeof(m_UnitCurrent));
    std::memset(m_UnitSent, 0xFF, sizeof(m_UnitSent));
}
