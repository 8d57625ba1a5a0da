/*
 * Matches raw reports against tables of known forms and turns bytes into text for the journal. The
 * two find functions return the first table entry that fits the whole report, trailing zeros
 * included, or null; applying the entry is left to the caller. Table order therefore decides
 * between entries that overlap.
 */
#include "rig/KXRigDecode.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace KXRig {

// Text beyond 511 characters is cut off.
std::string Format(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return text;
}

std::string HexBytes(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i)
        text += Format(i == 0 ? "%02X" : " %02X", bytes[i]);
    return text;
}

bool AllZero(const std::vector<uint8_t>& r, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < r.size(); ++i) {
        if (r[i] != 0)
            return false;
    }
    return true;
}

bool IsFlag(uint8_t value)
{
    return value == 0 || value == 1;
}

const char* OnOff(bool on)
{
    return on ? "on" : "off";
}

const SwitchReport* SwitchReportFind(const SwitchReport* first, const SwitchReport* last,
                                     const std::vector<uint8_t>& r)
{
    for (const SwitchReport* entry = first; entry != last; ++entry) {
        // Byte 0 is not compared. With a prefix of 2, bytes 1 and 2 must match, byte 3 is the
        // switch and the rest must be zero.
        const size_t at = 1 + entry->prefixLength; // the switch byte
        if (r.size() <= at || !std::equal(entry->prefix, entry->prefix + entry->prefixLength, r.begin() + 1))
            continue;
        if ((r[at] == entry->onValue || r[at] == entry->offValue) && AllZero(r, at + 1, r.size()))
            return entry;
    }
    return nullptr;
}

const ValueReport* ValueReportFind(const ValueReport* first, const ValueReport* last, const std::vector<uint8_t>& r)
{
    for (const ValueReport* entry = first; entry != last; ++entry) {
        const size_t at = 1 + entry->prefixLength; // the value byte, or the first zero
        // A request may end right after its prefix, so only a shorter report is refused here;
        // entries with a value check for that byte below.
        if (r.size() < at || !std::equal(entry->prefix, entry->prefix + entry->prefixLength, r.begin() + 1))
            continue;
        if (!entry->hasValue) {
            if (AllZero(r, at, r.size()))
                return entry;
            continue;
        }
        if (r.size() > at && r[at] >= entry->minValue && r[at] <= entry->maxValue && AllZero(r, at + 1, r.size()))
            return entry;
    }
    return nullptr;
}

} // namespace KXRig
