/// @file
/// One 64-byte HID output report as command objects build it. Byte 0 picks the
/// route: 0xFF sends all 64 bytes to the extended collection; any other value
/// sends an 8-byte report (the channel's report id, then bytes 1 to 7) to the
/// primary collection.
#pragma once

#include <cstdint>

/// Bytes of a _KX_HID_COMMAND.
constexpr uint32_t KX_HID_COMMAND_SIZE = 64;
/// Byte 0 of a report for the device's extended collection (64 bytes sent).
constexpr uint8_t KX_HID_REPORT_EXTENDED = 0xFF;

/// One report: build it zero-filled, so that every byte not set is 0.
struct _KX_HID_COMMAND {
    /// KX_HID_REPORT_EXTENDED for the extended collection; any other value
    /// (normally 0) for the primary collection, where the channel replaces it
    /// with its report id.
    uint8_t ReportId;
    /// The payload: 63 bytes to the extended collection, the first 7 to the
    /// primary collection.
    union {
        /// Bytes 1 to 63 of the report.
        uint8_t Raw[KX_HID_COMMAND_SIZE - 1];
    } u;
};

static_assert(sizeof(_KX_HID_COMMAND) == KX_HID_COMMAND_SIZE, "a HID command is 64 bytes");
