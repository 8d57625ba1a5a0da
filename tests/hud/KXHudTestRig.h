// HUD request reports as the wheel sends them, and the items of the reports
// the kit sends back.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "IKXCmdUsbHid.h"
#include "KXHidCommand.h"
#include "support/KXWheelClientTestRig.h"

namespace KXTest {

struct HudSub {
    uint16_t handle;
    uint16_t paramId;
    uint8_t format;
};

// A request report with the entries from byte 3 (at most 12).
inline Report HudRequest(const std::vector<HudSub>& subs)
{
    Report report(64, 0);
    report[0] = 0xFF;
    report[1] = 0x05;
    size_t offset = 3;
    for (const HudSub& sub : subs) {
        if (offset + 5 > 63)
            break;
        report[offset] = static_cast<uint8_t>(sub.handle & 0xFF);
        report[offset + 1] = static_cast<uint8_t>(sub.handle >> 8);
        report[offset + 2] = static_cast<uint8_t>(sub.paramId & 0xFF);
        report[offset + 3] = static_cast<uint8_t>(sub.paramId >> 8);
        report[offset + 4] = sub.format;
        offset += 5;
    }
    return report;
}

struct HudItem {
    uint16_t handle;
    std::vector<uint8_t> payload;
    bool operator==(const HudItem& other) const { return handle == other.handle && payload == other.payload; }
};

inline std::ostream& operator<<(std::ostream& out, const HudItem& item)
{
    out << "{0x" << std::hex << item.handle << std::dec << ":";
    for (uint8_t b : item.payload)
        out << " " << static_cast<int>(b);
    return out << "}";
}

inline HudItem TextItem(uint16_t handle, const std::string& text)
{
    return {handle, std::vector<uint8_t>(text.begin(), text.end())};
}

// The items of a mode-1 or mode-3 report, read as the wheel reads them; an
// item that would run past byte 62 ends the list (and fails the check).
inline std::vector<HudItem> ItemsOf(const Report& report, bool* pWellFormed = nullptr)
{
    std::vector<HudItem> items;
    bool bWellFormed = report.size() == 64 && report[63] == 0;
    size_t index = 3;
    while (report.size() == 64 && index + 3 <= 63) {
        const uint16_t handle = static_cast<uint16_t>(report[index] | (report[index + 1] << 8));
        const uint8_t length = report[index + 2];
        if (handle == 0 && length == 0)
            break;
        if (index + 3 + length > 63) {
            bWellFormed = false;
            break;
        }
        items.push_back({handle, std::vector<uint8_t>(report.begin() + index + 3, report.begin() + index + 3 + length)});
        index += 3 + length;
    }
    if (pWellFormed)
        *pWellFormed = bWellFormed;
    return items;
}

// Queues a marker behind whatever the kit queued, waits until the output
// thread wrote it, and returns (and forgets) the reports written before it.
inline std::vector<Report> ExtendedReportsFlushed(IKXDevice* pDevice, const std::wstring& extendedPath)
{
    void* pChannel = nullptr;
    if (pDevice->QueryInterface(KX_INTERFACETYPE_USB_HID, &pChannel) != 0 || pChannel == nullptr)
        return {};
    _KX_HID_COMMAND marker = {};
    marker.ReportId = 0xFF;
    marker.u.Raw[0] = 0xEE;
    static_cast<IKXCmdUsbHid*>(pChannel)->HidSendCommand(&marker);
    std::vector<Report> before;
    WaitUntil([&] {
        const std::vector<Report> writes = KXSim::Writes(extendedPath);
        for (size_t i = 0; i < writes.size(); ++i) {
            if (writes[i].size() == 64 && writes[i][0] == 0xFF && writes[i][1] == 0xEE) {
                before.assign(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    });
    KXSim::WritesClear();
    return before;
}

} // namespace KXTest
