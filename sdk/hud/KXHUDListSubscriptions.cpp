/*
 * Decodes the wheel's subscription requests into a list and answers lookups from it. RequestParse
 * walks a report entry by entry and passes each usable one to SubscriptionInsert or
 * SubscriptionRemove, which key the list by handle alone. ParameterHandleGet and
 * SubribeParametersGet copy data out, so callers hold no reference into the list. Each of these
 * list accesses takes m_csSubscriptions for itself, so a reader may see a report half applied.
 */
#include "hud/KXHUDListSubscriptions.h"

#include <algorithm>
#include <new>

#include "core/KXDebugTrace.h"

namespace {

// Entries of 5 bytes start at byte 3; the last one starts at byte 58.
constexpr uint32_t kEntryFirstOffset = 3;
constexpr uint32_t kEntrySize = 5;
// Exclusive bound on an entry's start: 3, 8 and so on up to 58 make 12 entries, the last ending at
// byte 62.
constexpr uint32_t kEntryOffsetEnd = 59;

constexpr uint16_t kParamIdRemove = 0xFFFF;
constexpr uint16_t kParamIdFirst = 1;
constexpr uint16_t kParamIdLast = 1007;

constexpr uint16_t kUnitRequestBit = 0x8000;

HUD_SUBSCRIPTIONREQUEST EntryRead(const uint8_t* pEntry)
{
    HUD_SUBSCRIPTIONREQUEST request;
    // Both ids arrive low byte first: bytes 02 80 give handle 0x8002, bytes 2C 01 give parameter
    // 300.
    request.AboHandle = static_cast<uint16_t>(pEntry[0] | (pEntry[1] << 8));
    request.paramId = static_cast<uint16_t>(pEntry[2] | (pEntry[3] << 8));
    request.format = pEntry[4];
    return request;
}

uint8_t DisplayDeviceIdOf(uint16_t aboHandle)
{
    return static_cast<uint8_t>(aboHandle & 0xFF);
}

} // namespace

KXHUDListSubscriptions::KXHUDListSubscriptions()
{
    m_csSubscriptions.Initialize();
}

KXHUDListSubscriptions::~KXHUDListSubscriptions()
{
    m_csSubscriptions.Delete();
}

bool KXHUDListSubscriptions::RequestParse(const uint8_t* pBuffer)
{
    if (!pBuffer) {
        DebugTrace(TRACE_ERROR, "KXHUDListSubscriptions::RequestParse NULL == Buffer failed!\n");
        return false;
    }
    bool bChanged = false;
    for (uint32_t offset = kEntryFirstOffset; offset < kEntryOffsetEnd; offset += kEntrySize) {
        const uint8_t* pEntry = pBuffer + offset;
        // A zero handle ends the list; whatever follows it in the report is not read.
        if (pEntry[0] == 0 && pEntry[1] == 0)
            break;
        const HUD_SUBSCRIPTIONREQUEST request = EntryRead(pEntry);
        const uint16_t aboHandle = request.AboHandle;
        const uint16_t paramId = request.paramId;
        // An id that is neither 0xFFFF nor within 1 to 1007 skips only its own entry; the loop
        // goes on.
        if (paramId == kParamIdRemove) {
            SubscriptionRemove(request);
            DebugTrace(TRACE_HUD, "KXHUDListSubscriptions::RequestParse remove DisplayDeviceId:%d, AboHandle:%d, paramId:%d\n",
                       pEntry[0], aboHandle, paramId);
            bChanged = true;
        } else if (paramId >= kParamIdFirst && paramId <= kParamIdLast) {
            SubscriptionInsert(request);
            DebugTrace(TRACE_HUD, "KXHUDListSubscriptions::RequestParse insert DisplayDeviceId:%d, AboHandle:%d, paramId:%d\n",
                       pEntry[0], aboHandle, paramId);
            bChanged = true;
        }
    }
    return bChanged;
}

void KXHUDListSubscriptions::SubscriptionInsert(const HUD_SUBSCRIPTIONREQUEST& request)
{
    KXAutoLock lock(m_csSubscriptions);
    const uint16_t aboHandle = request.AboHandle;
    // A request with a known handle leaves the stored paramId and format as they are until a
    // remove takes the entry out. The lock spans test and push, so a handle cannot be entered
    // twice.
    const bool bPresent = std::any_of(m_Subscriptions.begin(), m_Subscriptions.end(),
                                      [aboHandle](const HUD_SUBSCRIPTIONREQUEST& entry) { return entry.AboHandle == aboHandle; });
    if (bPresent)
        return;
    // Runs on the input thread, where an exception would end the process.
    try {
        m_Subscriptions.push_back(request);
    } catch (const std::bad_alloc&) {
        DebugTrace(TRACE_ERROR, "KXHUDListSubscriptions::SubscriptionInsert failed! No Memory!\n");
    }
}

void KXHUDListSubscriptions::SubscriptionRemove(const HUD_SUBSCRIPTIONREQUEST& request)
{
    KXAutoLock lock(m_csSubscriptions);
    const uint16_t aboHandle = request.AboHandle;
    const auto it = std::find_if(m_Subscriptions.begin(), m_Subscriptions.end(),
                                 [aboHandle](const HUD_SUBSCRIPTIONREQUEST& entry) { return entry.AboHandle == aboHandle; });
    // Handles are unique in the list, so erasing the first match is enough; an unknown handle
    // changes nothing.
    if (it != m_Subscriptions.end())
        m_Subscriptions.erase(it);
}

bool KXHUDListSubscriptions::ParameterHandleGet(uint8_t displayDeviceId, uint32_t paramId,
                                                HUD_SUBSCRIPTIONREQUEST* pOutRequest)
{
    if (!pOutRequest) {
        DebugTrace(TRACE_ERROR, "KXHUDListSubscriptions::ParameterHandleGet NULL == pOutRequest failed!\n");
        return false;
    }
    KXAutoLock lock(m_csSubscriptions);
    for (const HUD_SUBSCRIPTIONREQUEST& entry : m_Subscriptions) {
        // Handles of one display can differ in the high byte, so two entries may match; the
        // earliest one wins. Without a match *pOutRequest stays untouched.
        if (DisplayDeviceIdOf(entry.AboHandle) == displayDeviceId && entry.paramId == paramId) {
            *pOutRequest = entry;
            return true;
        }
    }
    return false;
}

void KXHUDListSubscriptions::SubribeParametersGet(HUD_SUBSCRIBEDPARAMETER* pRecords)
{
    if (!pRecords)
        return;
    KXAutoLock lock(m_csSubscriptions);
    DebugTrace(TRACE_HUD, "KXHUDListSubscriptions::SubribeParametersGet size:%d\n",
               static_cast<int>(m_Subscriptions.size()));
    uint32_t index = 0;
    for (const HUD_SUBSCRIPTIONREQUEST& entry : m_Subscriptions) {
        // pRecords must have room for KX_HUD_SUBSCRIBED_PARAMS_MAX records. Further entries are
        // left out although SubscriptionCountGet counts them, and records past the last entry keep
        // their old content.
        if (index == KX_HUD_SUBSCRIBED_PARAMS_MAX)
            break;
        HUD_SUBSCRIBEDPARAMETER& record = pRecords[index++];
        record.paramId = entry.paramId;
        record.unitIndex = 0;
        // Handle 0x8002 gives bUnitRequested 1 and DisplayDeviceId 2.
        record.bUnitRequested = (entry.AboHandle & kUnitRequestBit) ? 1 : 0;
        record.DisplayDeviceId = DisplayDeviceIdOf(entry.AboHandle);
    }
}

uint32_t KXHUDListSubscriptions::SubscriptionCountGet()
{
    KXAutoLock lock(m_csSubscriptions);
    return static_cast<uint32_t>(m_Subscriptions.size());
}
