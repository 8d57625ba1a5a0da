/*
 * Parses one line of a report log into a LogLine, or says what is wrong with it. LogLineParse
 * resets the result, splits the line at white space and lets the first word decide between
 * HeaderParse and ReportParse. The number and hex helpers accept digits only, so signs and
 * prefixes are refused. After a failure the LogLine may be partly filled and should not be used.
 */
#include "KXRigLog.h"

#include <sstream>

namespace KXRig {
namespace {

constexpr char kHeaderWord[] = "KX_REPORT_LOG";

// The limit must be at least 9, or limit - digit would wrap around. Twenty characters are enough
// for the largest 64-bit value.
bool DecimalParse(const std::string& text, uint64_t limit, uint64_t* value)
{
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    uint64_t result = 0;
    for (char c : text) {
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests for overflow before it can happen. With a limit of 4294967295 and 429496729 read
        // so far, a next digit 5 is accepted, since (limit - 5) / 10 is 429496729, but 6 gives
        // 429496728 and is refused.
        if (result > (limit - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    *value = result;
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool HexParse(const std::string& text, std::vector<uint8_t>* bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        // Both digits are checked before the shift because HexDigit returns -1 for other
        // characters. The bytes parsed up to then stay in the vector.
        if (high < 0 || low < 0)
            return false;
        bytes->push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

// Needs only the word and the version; further words such as the kit's name are ignored. The
// version is stored without being compared with kReportLogVersion.
bool HeaderParse(const std::vector<std::string>& fields, LogLine* line, std::string* error)
{
    uint64_t version = 0;
    if (fields.size() < 2 || !DecimalParse(fields[1], 1000000, &version)) {
        *error = "a header without its version";
        return false;
    }
    line->bHeader = true;
    line->version = static_cast<int>(version);
    return true;
}

bool ReportParse(const std::vector<std::string>& fields, LogLine* line, std::string* error)
{
    if (fields.size() != 6) {
        *error = fields.size() < 6 ? "too few fields (the line is cut short?)" : "too many fields";
        return false;
    }
    uint64_t value = 0;
    if (!DecimalParse(fields[0], UINT64_MAX, &line->microseconds)) {
        *error = "the time \"" + fields[0] + "\" is no number of microseconds";
        return false;
    }
    std::vector<uint8_t> product;
    if (fields[1].size() != 4 || !HexParse(fields[1], &product)) {
        *error = "the product \"" + fields[1] + "\" is not 4 hex digits";
        return false;
    }
    // The four-digit check above guarantees two bytes here, high byte first: "0006" gives 0x00 <<
    // 8 | 0x06 = 6.
    line->productId = static_cast<uint16_t>(product[0] << 8 | product[1]);
    if (fields[2] != "0" && fields[2] != "1" && fields[2] != "2" && fields[2] != "3") {
        *error = "the collection \"" + fields[2] + "\" is not 0 to 3";
        return false;
    }
    line->collection = fields[2][0] - '0';
    if (fields[3] != "out" && fields[3] != "in") {
        *error = "the direction \"" + fields[3] + "\" is neither out nor in";
        return false;
    }
    line->bRead = fields[3] == "in";
    if (!DecimalParse(fields[4], UINT32_MAX, &value) || value == 0) {
        *error = "the length \"" + fields[4] + "\" is no byte count";
        return false;
    }
    if (!HexParse(fields[5], &line->bytes)) {
        *error = "the bytes are not hex digits in pairs";
        return false;
    }
    // A line carries at most 256 bytes, so a length of 300 must come with exactly 256 and a length
    // of 8 with exactly 8.
    const size_t shown = value < kReportLogBytesShown ? static_cast<size_t>(value) : kReportLogBytesShown;
    if (line->bytes.size() != shown) {
        *error = "the length says " + fields[4] + " bytes, the line has " + std::to_string(line->bytes.size()) +
                 (line->bytes.size() < shown ? " (cut short?)" : "");
        return false;
    }
    // Such a line is well formed but still refused, because the rest of the report is not in the
    // log.
    if (value > kReportLogBytesShown) {
        *error = "a report of " + fields[4] + " bytes, of which the log shows only the first " +
                 std::to_string(kReportLogBytesShown);
        return false;
    }
    return true;
}

} // namespace

bool LogLineParse(const std::string& text, LogLine* line, std::string* error)
{
    *line = LogLine();
    std::string body = text;
    if (!body.empty() && body.back() == '\r')
        body.pop_back();
    std::istringstream stream(body);
    std::vector<std::string> fields;
    for (std::string field; stream >> field;)
        fields.push_back(field);
    if (fields.empty()) {
        *error = "an empty line";
        return false;
    }
    if (fields[0] == kHeaderWord)
        return HeaderParse(fields, line, error);
    return ReportParse(fields, line, error);
}

} // namespace KXRig
