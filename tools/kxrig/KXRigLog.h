// The report log a program's kit writes when KX_REPORT_LOG names a file: a
// header line, then one line per report written or read. kxrig reads it back
// line by line; a line that is not what the kit writes is named and skipped.
//
//   KX_REPORT_LOG 1 kxsdk 3.3.0
//   86400000123 0006 1 out 8 01F8090384000000
//
// Report lines: time in microseconds, product id (4 hex digits), collection
// (0 the only one, 1 the primary of three, 3 the extended one), out or in,
// length in bytes, the bytes in hex (at most 256 of them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KXRig {

// The format version this kxrig reads.
constexpr int kReportLogVersion = 1;
// How many bytes of a report a line shows at most.
constexpr size_t kReportLogBytesShown = 256;

struct LogLine {
    bool bHeader = false; // a session's first line; its version in version
    int version = 0;
    uint64_t microseconds = 0;
    uint16_t productId = 0;
    int32_t collection = 0;
    bool bRead = false; // in: the device sent it
    std::vector<uint8_t> bytes;
};

// False with what is wrong with the line (without its number).
bool LogLineParse(const std::string& text, LogLine* line, std::string* error);

} // namespace KXRig
