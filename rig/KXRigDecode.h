// What the firmware models' report decoders share: the collections' report
// sizes, text helpers, and the table form of the reports that switch one
// thing on or off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KXSimRig.h"

namespace KXRig {

constexpr size_t kPrimaryReportSize = 8;
constexpr size_t kExtendedReportSize = 64;
constexpr uint8_t kExtendedReportId = 0xFF;
constexpr int kExtendedCollection = 3;

std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// "01 F8 09": each byte in two hex digits.
std::string HexBytes(const std::vector<uint8_t>& bytes);
// Whether bytes from to to (exclusive, within the report) are all zero.
bool AllZero(const std::vector<uint8_t>& r, size_t from, size_t to);
bool IsFlag(uint8_t value);
const char* OnOff(bool on);

// A report that switches one thing: the bytes from byte 1 up to the switch
// byte, the switch byte's two values, and zeros after it to the report's end.
struct SwitchReport {
    uint8_t prefix[6];
    size_t prefixLength;
    uint8_t onValue;
    uint8_t offValue;
    void (*apply)(KXSim::RigDeviceState& state, bool on);
    const char* onText; // the journal's line
    const char* offText;
};

// The entry of the table the report is, or null.
const SwitchReport* SwitchReportFind(const SwitchReport* first, const SwitchReport* last,
                                     const std::vector<uint8_t>& r);

// A report that sets one value or counts one request: the bytes from byte 1
// up to the value byte, the value's range, and zeros after it to the
// report's end. Without a value byte (a request) the prefix is followed by
// zeros alone.
struct ValueReport {
    uint8_t prefix[6];
    size_t prefixLength;
    bool hasValue;
    uint8_t minValue;
    uint8_t maxValue;
    void (*apply)(KXSim::RigDeviceState& state, uint8_t value);
    std::string (*text)(uint8_t value); // the journal's line
};

const ValueReport* ValueReportFind(const ValueReport* first, const ValueReport* last, const std::vector<uint8_t>& r);

} // namespace KXRig
