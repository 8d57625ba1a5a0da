/*
 * Packs HUD items into one outgoing report: Start clears it and writes kind and mode, then
 * ItemAppend fills it from byte 3, moving BufferStartIndex.
 */
#include "hud/KXHudReport.h"

#include <cstring>

namespace {

constexpr uint8_t kReportKindHud = 5;
constexpr uint32_t kItemsFirstIndex = 3;

} // namespace

KXHudReport::KXHudReport(uint8_t mode)
{
    Start(mode);
}

void KXHudReport::Start(uint8_t mode)
{
    std::memset(&m_Command, 0, sizeof(m_Command));
    m_Command.ReportId = KX_HID_REPORT_EXTENDED;
    m_Command.u.Raw[0] = kReportKindHud;
    m_Command.u.Raw[1] = mode;
    BufferStartIndex = kItemsFirstIndex;
}

// A refused item changes nothing, so it can be appended again after Start.
bool KXHudReport::ItemAppend(const uint8_t* pItem, uint32_t cbItem)
{
    // The last byte of a report never carries an item.
    if (BufferStartIndex + cbItem >= KX_HID_COMMAND_SIZE)
        return false;
    // Report byte n is u.Raw[n - 1].
    std::memcpy(&m_Command.u.Raw[BufferStartIndex - 1], pItem, cbItem);
    BufferStartIndex += cbItem;
    return true;
}

bool KXHudReport::HasItems() const
{
    return BufferStartIndex > kItemsFirstIndex;
}

void KXHudReport::ValueSet(uint8_t value)
{
    // Shares byte 3 with the first item and leaves BufferStartIndex alone, so HasItems does not
    // count it.
    m_Command.u.Raw[kItemsFirstIndex - 1] = value;
}
