// One 64-byte HID output report as command objects build it. Byte 0 picks the
// route: 0xFF sends all 64 bytes to the extended collection; any other value
// sends an 8-byte report (the channel's report id, then bytes 1 to 7) to the
// primary collection.
#pragma once

#include <cstdint>

constexpr uint32_t KX_HID_COMMAND_SIZE = 64;
constexpr uint8_t KX_HID_REPORT_EXTENDED = 0xFF;

struct _KX_HID_COMMAND {
    uint8_t ReportId;
    union {
        uint8_t Raw[KX_HID_COMMAND_SIZE - 1];
    } u;
};

static_assert(sizeof(_KX_HID_COMMAND) == KX_HID_COMMAND_SIZE, "a HID command is 64 bytes");
