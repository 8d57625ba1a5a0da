// One host-to-device HUD report under construction: items are packed one
// after another from byte 3 while they fit.
#pragma once

#include <cstdint>

#include "KXHidCommand.h"

class KXHudReport {
public:
    explicit KXHudReport(uint8_t mode);

    // Empties the report and gives it the mode.
    void Start(uint8_t mode);
    // Appends the item if it ends before the report's last byte; false when full.
    bool ItemAppend(const uint8_t* pItem, uint32_t cbItem);
    bool HasItems() const;
    // Byte 3 for the reports that carry one value (modes 2 and 4).
    void ValueSet(uint8_t value);
    _KX_HID_COMMAND* Command() { return &m_Command; }

private:
    _KX_HID_COMMAND m_Command;
    uint32_t BufferStartIndex = 0;
};
