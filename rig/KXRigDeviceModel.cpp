#include "rig/KXRigDeviceModel.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "KXDeviceTypes.h"
#include "rig/KXRigJournal.h"

namespace KXRig {
namespace {

constexpr size_t kPrimaryReportSize = 8;
constexpr size_t kExtendedReportSize = 64;
constexpr uint8_t kExtendedReportId = 0xFF;
constexpr size_t kUnknownKept = 32;
constexpr int kExtendedCollection = 3;
constexpr size_t kHudEntriesPerRequest = 12;
constexpr uint16_t kHudRemove = 0xFFFF;
constexpr uint16_t kHudUnitBit = 0x8000;

// The colours of the mono rev LEDs by position: green, red, blue.
constexpr uint32_t kRevLedColours[9] = {0x00FF00, 0x00FF00, 0x00FF00, 0xFF0000, 0xFF0000,
                                        0xFF0000, 0x0000FF, 0x0000FF, 0x0000FF};

std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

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

uint8_t Scale(uint32_t level, uint32_t max)
{
    return static_cast<uint8_t>((level * 255 + max / 2) / max);
}

// A colour word: red in bits 0 to 4, green in bits 5 to 10, blue in 11 to 15.
KXSim::RigLed LedFromWord(uint16_t word)
{
    KXSim::RigLed led;
    led.on = word != 0;
    led.rgb = static_cast<uint32_t>(Scale(word & 0x1F, 31)) << 16 | static_cast<uint32_t>(Scale((word >> 5) & 0x3F, 63))
                                                                          << 8 |
              Scale((word >> 11) & 0x1F, 31);
    return led;
}

KXSim::RigLed LedFromFlags(bool red, bool green, bool blue)
{
    KXSim::RigLed led;
    led.on = red || green || blue;
    led.rgb = (red ? 0xFF0000u : 0) | (green ? 0x00FF00u : 0) | (blue ? 0x0000FFu : 0);
    return led;
}

// One letter per LED: its colour, '.' when dark.
std::string LedLetters(const KXSim::RigLed* leds, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = leds[i].rgb;
        const bool r = (c >> 16) != 0, g = ((c >> 8) & 0xFF) != 0, b = (c & 0xFF) != 0;
        static const char kLetters[] = ".BGCRMYW"; // by red, green, blue bits
        text.push_back(leds[i].on ? kLetters[(r ? 4 : 0) | (g ? 2 : 0) | (b ? 1 : 0)] : '.');
    }
    return text;
}

// The firmware's font, for the journal's reading of the digits.
struct Glyph {
    uint8_t segments;
    char character;
};
const Glyph kGlyphs[] = {
    {0x00, ' '}, {0x3F, '0'}, {0x06, '1'}, {0x5B, '2'}, {0x4F, '3'}, {0x66, '4'}, {0x6D, '5'}, {0x7D, '6'},
    {0x07, '7'}, {0x7F, '8'}, {0x6F, '9'}, {0x77, 'A'}, {0x7C, 'B'}, {0x58, 'C'}, {0x5E, 'D'}, {0x79, 'E'},
    {0x71, 'F'}, {0x76, 'H'}, {0x75, 'K'}, {0x38, 'L'}, {0x37, 'M'}, {0x54, 'N'}, {0x5C, 'O'}, {0x73, 'P'},
    {0x67, 'Q'}, {0x50, 'R'}, {0x78, 'T'}, {0x3E, 'U'}, {0x18, 'V'}, {0x7E, 'W'}, {0x6E, 'Y'}, {0x02, '*'},
    {0x0D, '%'}, {0x70, '+'}, {0x08, '_'}, {0x10, ','}, {0x04, ';'}, {0x41, ':'}, {0x52, '/'}, {0x64, '\\'},
    {0x03, '^'}, {0x21, '('}, {0x0C, ')'}, {0x39, '['}, {0x0F, ']'}, {0x09, '!'}, {0x53, '?'}, {0x46, '#'},
    {0x62, '&'}, {0x48, '='}, {0x14, '<'},
};

std::string DigitsText(const uint8_t* digits)
{
    std::string text;
    for (int i = 0; i < 3; ++i) {
        const uint8_t segments = digits[i] & 0x7F;
        char character = '?';
        for (const Glyph& glyph : kGlyphs) {
            if (glyph.segments == segments) {
                character = glyph.character;
                break;
            }
        }
        text.push_back(digits[i] == 0x80 ? '.' : character);
        if (digits[i] & 0x80 && segments != 0)
            text.push_back('.');
    }
    return text;
}

// The force word back on the kit's scale: 0x8000 no force, 0xFFFF +10000, 0 -10000.
int32_t ForceFromWord(uint16_t word)
{
    if (word == 0x8000)
        return 0;
    const double half = 32767.5;
    const double value = word > 0x8000 ? word - half : -((65535.0 - word) - half);
    return static_cast<int32_t>(std::lround(value * 10000.0 / half));
}

int32_t PositionFromByte(uint8_t value)
{
    return static_cast<int32_t>(std::lround((static_cast<int>(value) - 128) * 10000.0 / 128.0));
}

int32_t CoefficientFromNibble(uint8_t nibble, bool negative)
{
    const int32_t magnitude = static_cast<int32_t>(std::lround(nibble * 10000.0 / 15.0));
    return negative ? -magnitude : magnitude;
}

uint32_t SaturationFromByte(uint8_t value)
{
    return static_cast<uint32_t>(std::lround(value * 10000.0 / 255.0));
}

std::string HudValueText(uint8_t format, const uint8_t* payload, size_t length)
{
    const uint8_t type = format & 0x0F;
    if (type == 0x1) {
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text.push_back(payload[i] >= 0x20 && payload[i] < 0x7F ? static_cast<char>(payload[i]) : '?');
        return text;
    }
    if (type == 0x8 || type == 0xA) {
        uint8_t bytes[4] = {};
        std::memcpy(bytes, payload, std::min<size_t>(length, 4));
        const uint32_t bits = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        float value = 0;
        std::memcpy(&value, &bits, sizeof(value));
        return Format("%g", static_cast<double>(value));
    }
    return length == 0 ? std::string() : Format("%u", payload[0]);
}

std::string PrintableText(const uint8_t* payload, size_t length)
{
    return HudValueText(0x1, payload, length);
}

} // namespace

DeviceModel::DeviceModel(const RigDeviceLayout& layout, std::vector<std::wstring> paths)
    : m_layout(layout), m_product(RigProductFind(layout.productId)), m_paths(std::move(paths))
{
    for (const std::wstring& path : m_paths)
        m_pathKeys.push_back(RigLower(path));
    if (layout.collections == kExtendedCollection)
        m_extendedPath = RigExtendedPath(layout);
    m_state.label = layout.label;
    m_state.productId = layout.productId;
    m_state.name = m_product.name;
    m_state.deviceType = m_product.deviceType;
    m_state.primaryPath = m_paths.empty() ? std::wstring() : m_paths.front();
    if (HasTuningMenu()) {
        m_state.tuningMenu = true;
        m_saved = layout.tuningSetups;
        m_state.tuningActive = layout.tuningActive;
        m_working = m_saved[layout.tuningActive - 1];
    }
}

bool DeviceModel::HasPath(const std::wstring& pathKey) const
{
    return std::find(m_pathKeys.begin(), m_pathKeys.end(), pathKey) != m_pathKeys.end();
}

bool DeviceModel::HasTuningMenu() const
{
    return m_product.Accepts(kFamilyExtended) && !m_extendedPath.empty();
}

void DeviceModel::ReportWritten(int collection, const std::vector<uint8_t>& report)
{
    std::lock_guard<std::mutex> lock(m_mx);
    ++m_state.reports;
    Decoded decoded;
    if (collection == kExtendedCollection)
        decoded = DecodeExtended(report);
    else if (collection <= 1)
        decoded = DecodePrimary(report);
    else
        decoded.text = "this collection takes no reports";
    if (!decoded.known) {
        ++m_state.unknownCount;
        KXSim::RigReport kept;
        kept.collection = collection;
        kept.bytes = report;
        m_state.unknown.push_back(kept);
        if (m_state.unknown.size() > kUnknownKept)
            m_state.unknown.erase(m_state.unknown.begin());
        decoded.text = "unknown report" + (decoded.text.empty() ? std::string() : " (" + decoded.text + ")") + ": " +
                       HexBytes(report);
    }
    Journal(collection, !decoded.known, false, decoded.text, report);
    for (const auto& answer : m_outbox) {
        KXSim::InputPush(m_extendedPath, answer.second);
        Journal(kExtendedCollection, false, true, answer.first, answer.second);
    }
    m_outbox.clear();
}

void DeviceModel::Journal(int collection, bool bUnknown, bool bSent, const std::string& text,
                          const std::vector<uint8_t>& report)
{
    KXSim::RigEvent event;
    event.device = m_state.label;
    event.collection = collection;
    event.unknown = bUnknown;
    event.sent = bSent;
    event.text = text;
    event.report = report;
    TheRigJournal().Append(std::move(event));
}

KXSim::RigDeviceState DeviceModel::State()
{
    std::lock_guard<std::mutex> lock(m_mx);
    KXSim::RigDeviceState state = m_state;
    if (state.tuningMenu) {
        state.tuningWorking.assign(m_working.begin(), m_working.end());
        for (const TuningRecord& record : m_saved)
            state.tuningSaved.emplace_back(record.begin(), record.end());
    }
    return state;
}

// --- primary collection ---------------------------------------------------------

DeviceModel::Decoded DeviceModel::DecodePrimary(const std::vector<uint8_t>& r)
{
    if (r.size() != kPrimaryReportSize)
        return {false, Format("%u bytes; the primary collection takes 8", static_cast<unsigned>(r.size()))};
    const uint8_t reportId = m_product.reportId;
    if (r[0] != reportId)
        return {false, Format("report id %u; this product's is %u", r[0], reportId)};
    if (m_product.Accepts(kFamilyPedalMotors))
        return DecodePedals(r);
    if (!m_product.Accepts(kFamilyWheelCommands))
        return {false, "this product takes no reports"};
    if (r[1] == 0xF8)
        return DecodeWheelCommand(r);
    if ((r[1] == 0xF4 || r[1] == 0xF5) && AllZero(r, 2, 8)) {
        m_state.autocenter = r[1] == 0xF4;
        return {true, Format("autocenter %s", OnOff(r[1] == 0xF4))};
    }
    const bool bAllOn = std::all_of(r.begin() + 1, r.end(), [](uint8_t b) { return b == 0xFF; });
    if (bAllOn || AllZero(r, 1, 8)) {
        m_state.controlObject = bAllOn;
        return {true, Format("control device object %s", OnOff(bAllOn))};
    }
    return DecodeForce(r);
}

DeviceModel::Decoded DeviceModel::DecodeWheelCommand(const std::vector<uint8_t>& r)
{
    switch (r[2]) {
    case 0x81:
        if (!AllZero(r, 5, 8))
            return {};
        m_state.angle = r[3] | r[4] << 8;
        return {true, Format("wheel angle %d deg", *m_state.angle)};
    case 0x09:
        return DecodeF809(r);
    case 0x13: {
        if (!IsFlag(r[4]) || !AllZero(r, 5, 8))
            return {};
        uint32_t mask = 0;
        for (int k = 0; k < 9; ++k) {
            const bool on = k < 8 ? ((r[3] >> k) & 1) != 0 : r[4] != 0;
            m_state.baseRevs[k].on = on;
            m_state.baseRevs[k].rgb = on ? kRevLedColours[k] : 0;
            mask |= (on ? 1u : 0u) << (8 - k);
        }
        return {true, Format("base rev LEDs mask 0x%03X", mask)};
    }
    case 0x14:
        if ((r[3] != 0x00 && r[3] != 0xFF) || !AllZero(r, 4, 8))
            return {};
        m_state.rimToBaseMirror = r[3] == 0x00;
        return {true, Format("rim-to-base rev LED mirror %s", OnOff(r[3] == 0x00))};
    default:
        return {};
    }
}

DeviceModel::Decoded DeviceModel::DecodeF809(const std::vector<uint8_t>& r)
{
    switch (r[3]) {
    case 0x01:
        return DecodeF80901(r);
    case 0x08: {
        const uint32_t mask = static_cast<uint32_t>(r[4]) << 8 | r[5];
        if (mask > 0x1FF || !AllZero(r, 6, 8))
            return {};
        for (int k = 0; k < 9; ++k) {
            const bool on = ((mask >> (8 - k)) & 1) != 0;
            m_state.rimRevs[k].on = on;
            m_state.rimRevs[k].rgb = on ? kRevLedColours[k] : 0;
        }
        return {true, Format("rim rev LEDs mask 0x%03X", mask)};
    }
    case 0x07:
        if (!IsFlag(r[4]) || !AllZero(r, 5, 8))
            return {};
        m_state.rimRevTranslator = r[4] == 1;
        return {true, Format("rim rev LED translator %s", OnOff(r[4] == 1))};
    case 0x02:
        if (!IsFlag(r[4]) || !AllZero(r, 5, 8))
            return {};
        m_state.rimWhiteLed = r[4] == 1;
        return {true, Format("rim white LED %s", OnOff(r[4] == 1))};
    case 0x0A:
    case 0x0B: {
        // One flag per colour: bit b of the field is bit b mod 8 of byte 4 + b / 8.
        const uint32_t bits = r[4] | r[5] << 8 | r[6] << 16 | static_cast<uint32_t>(r[7]) << 24;
        const bool bRevs = r[3] == 0x0A;
        if ((bRevs && bits >> 27 != 0) || (!bRevs && bits >> 18 != 0))
            return {};
        auto bit = [bits](int b) { return ((bits >> b) & 1) != 0; };
        if (bRevs) {
            for (int k = 0; k < 9; ++k)
                m_state.rimRevs[k] = LedFromFlags(bit(3 * k), bit(3 * k + 1), bit(3 * k + 2));
            return {true, "rim rev LEDs colour flags " + LedLetters(m_state.rimRevs, 9)};
        }
        for (int k = 0; k < 6; ++k)
            m_state.flags[k] = LedFromFlags(bit(15 - 3 * k), bit(16 - 3 * k), bit(17 - 3 * k));
        return {true, "flag LEDs colour flags " + LedLetters(m_state.flags, 6)};
    }
    case 0x11: {
        if (r[4] > 3)
            return {};
        KXSim::RigLed& led = m_state.ring[r[4]];
        led.rgb = static_cast<uint32_t>(r[5]) << 16 | static_cast<uint32_t>(r[6]) << 8 | r[7];
        led.on = led.rgb != 0;
        return {true, Format("ring of light LED %u colour %02X %02X %02X", r[4], r[5], r[6], r[7])};
    }
    default:
        return {};
    }
}

DeviceModel::Decoded DeviceModel::DecodeF80901(const std::vector<uint8_t>& r)
{
    switch (r[4]) {
    case 0x02:
        std::memcpy(m_state.digits, &r[5], 3);
        return {true, Format("display digits %02X %02X %02X \"%s\"", r[5], r[6], r[7], DigitsText(m_state.digits).c_str())};
    case 0x18:
        if ((r[5] != 1 && r[5] != 2) || !AllZero(r, 6, 8))
            return {};
        m_state.displayMode = r[5];
        return {true, Format("display mode %u", r[5])};
    case 0x03:
    case 0x04: {
        if (!IsFlag(r[7]))
            return {};
        const bool bRim = r[4] == 0x03;
        uint8_t* levels = bRim ? m_state.rimMotors : m_state.pedalMotors;
        levels[0] = r[6];
        levels[1] = r[5];
        (bRim ? m_state.rimMotorsOn : m_state.pedalMotorsOn) = r[7] == 1;
        return {true, Format("%s motors big %u small %u %s", bRim ? "rim" : "pedal", r[6], r[5], OnOff(r[7] == 1))};
    }
    case 0x06:
        if (AllZero(r, 5, 8)) {
            ++m_state.reportTriggers;
            if (!m_product.Accepts(kFamilyButtonIllumination))
                return {true, "report trigger"};
            m_state.buttonIllumination = true;
            return {true, "report trigger (button illumination on)"};
        }
        if (r[5] == 0x02 && AllZero(r, 6, 8)) {
            m_state.buttonIllumination = false;
            return {true, "button illumination off"};
        }
        if (r[5] == 0xFF && r[6] == 0x01 && r[7] == 0) {
            ++m_state.buttonModuleRequests;
            return {true, "button module request"};
        }
        return {};
    case 0xFE:
        if (r[5] != 0x03 || !AllZero(r, 6, 8))
            return {};
        ++m_state.configReports;
        return {true, "configuration report"};
    case 0x17:
        if (!AllZero(r, 6, 8))
            return {};
        m_state.mpsFunction = r[5];
        return {true, Format("MPS function %u", r[5])};
    case 0xA0:
        if (!AllZero(r, 6, 8))
            return {};
        m_state.hostHello = r[5];
        return {true, Format("host hello 0x%02X", r[5])};
    default:
        return {};
    }
}

DeviceModel::Decoded DeviceModel::DecodeForce(const std::vector<uint8_t>& r)
{
    const uint8_t operation = r[1] & 0x0F;
    const unsigned layer = r[1] >> 4;
    if (operation != 0x1 && operation != 0x3)
        return {};
    const bool bPlay = operation == 0x1;
    switch (r[2]) {
    case 0x08:
        if (!bPlay) {
            if (!AllZero(r, 3, 8))
                return {};
            m_state.constantPlaying = false;
            return {true, layer == 0 ? std::string("constant force stop") : Format("constant force layer %u stop", layer)};
        }
        if (layer != 0 || r[5] != 0 || r[6] != 0 || r[7] != 1)
            return {};
        m_state.constantPlaying = true;
        m_state.constantWord = static_cast<uint16_t>(r[3] | r[4] << 8);
        m_state.constantForce = ForceFromWord(m_state.constantWord);
        return {true, m_state.constantForce == 0 ? std::string("constant force 0")
                                                 : Format("constant force %+d", m_state.constantForce)};
    case 0x0B: {
        KXSim::RigCondition& spring = m_state.springs[layer];
        if (!bPlay) {
            if (!AllZero(r, 3, 8))
                return {};
            spring.playing = false;
            spring.report.assign(r.begin() + 1, r.end());
            return {true, Format("spring layer %u stop", layer)};
        }
        if ((r[6] & 0xEE) != 0)
            return {};
        spring.playing = true;
        spring.report.assign(r.begin() + 1, r.end());
        spring.lowerEdge = PositionFromByte(r[3]);
        spring.upperEdge = PositionFromByte(r[4]);
        spring.positiveCoefficient = CoefficientFromNibble(r[5] >> 4, (r[6] & 0x10) != 0);
        spring.negativeCoefficient = CoefficientFromNibble(r[5] & 0x0F, (r[6] & 0x01) != 0);
        spring.saturation = SaturationFromByte(r[7]);
        return {true, Format("spring layer %u play edges %d..%d k+ %d k- %d sat %u", layer, spring.lowerEdge,
                             spring.upperEdge, spring.positiveCoefficient, spring.negativeCoefficient,
                             spring.saturation)};
    }
    case 0x0C: {
        KXSim::RigCondition& damper = m_state.dampers[layer];
        if (!bPlay) {
            damper.playing = false;
            damper.report.assign(r.begin() + 1, r.end());
            return {true, Format("damper layer %u stop", layer)};
        }
        if (r[3] > 15 || r[5] > 15 || !IsFlag(r[4]) || !IsFlag(r[6]))
            return {};
        damper.playing = true;
        damper.report.assign(r.begin() + 1, r.end());
        damper.negativeCoefficient = CoefficientFromNibble(r[3], r[4] == 1);
        damper.positiveCoefficient = CoefficientFromNibble(r[5], r[6] == 1);
        damper.saturation = SaturationFromByte(r[7]);
        return {true, Format("damper layer %u play k+ %d k- %d sat %u", layer, damper.positiveCoefficient,
                             damper.negativeCoefficient, damper.saturation)};
    }
    default:
        return {};
    }
}

// Pedals take their motors' levels and the routing through the wheel base.
DeviceModel::Decoded DeviceModel::DecodePedals(const std::vector<uint8_t>& r)
{
    if (r[1] != 0xF8 || r[2] != 0x09 || r[3] != 0x01 || !IsFlag(r[7]))
        return {};
    if (r[4] == 0x04) {
        m_state.pedalMotors[0] = r[6];
        m_state.pedalMotors[1] = r[5];
        m_state.pedalMotorsOn = r[7] == 1;
        return {true, Format("pedal motors big %u small %u %s", r[6], r[5], OnOff(r[7] == 1))};
    }
    if (r[4] == 0x03 && r[5] == 0 && r[6] == 0) {
        m_state.pedalRumbleViaWheelBase = r[7] == 1;
        return {true, Format("pedal rumble via wheel base %s", OnOff(r[7] == 1))};
    }
    return {};
}

// --- extended collection ----------------------------------------------------------

DeviceModel::Decoded DeviceModel::DecodeExtended(const std::vector<uint8_t>& r)
{
    if (r.size() != kExtendedReportSize)
        return {false, Format("%u bytes; the extended collection takes 64", static_cast<unsigned>(r.size()))};
    if (r[0] != kExtendedReportId)
        return {false, Format("report id %u; the extended collection's is 255", r[0])};
    if (!m_product.Accepts(kFamilyExtended))
        return {false, "this product takes no reports"};
    switch (r[1]) {
    case 0x01:
        return DecodeColourWords(r);
    case 0x03:
        return DecodeTuningMenu(r);
    case 0x05:
        return DecodeHud(r);
    case 0x06:
        return DecodeTransducer(r);
    default:
        return {};
    }
}

// The RGB rev LEDs (nine words from byte 3) and the flag LEDs (six words,
// LED 0 in bytes 13 and 14), most significant byte first.
DeviceModel::Decoded DeviceModel::DecodeColourWords(const std::vector<uint8_t>& r)
{
    if (r[2] > 1)
        return {};
    const bool bRevs = r[2] == 0;
    const size_t count = bRevs ? 9 : 6;
    if (!AllZero(r, 3 + 2 * count, r.size()))
        return {};
    KXSim::RigLed* leds = bRevs ? m_state.rimRevs : m_state.flags;
    std::string words;
    for (size_t k = 0; k < count; ++k) {
        const size_t at = bRevs ? 3 + 2 * k : 13 - 2 * k;
        const uint16_t word = static_cast<uint16_t>(r[at] << 8 | r[at + 1]);
        leds[k] = LedFromWord(word);
        words += Format(" %04X", word);
    }
    return {true, std::string(bRevs ? "rim rev LEDs colours" : "flag LEDs colours") + words};
}

DeviceModel::Decoded DeviceModel::DecodeTuningMenu(const std::vector<uint8_t>& r)
{
    if (!HasTuningMenu())
        return {false, "this product has no tuning menu"};
    const uint8_t setup = r[3];
    const bool bSetupValid = setup >= 1 && setup <= kTuningSetupCount;
    switch (r[2]) {
    case 0: // set data: the record from byte 2 on, one byte later
        if (!bSetupValid)
            return {true, Format("tuning menu set for setup %u refused", setup)};
        TuningSetupActivate(setup);
        for (size_t i = 3; i + 1 < r.size(); ++i)
            m_working[i] = r[i + 1];
        TuningAnswer();
        return {true, Format("tuning menu set setup %u", setup)};
    case 1:
        if (!bSetupValid)
            return {true, Format("tuning menu select setup %u refused", setup)};
        TuningSetupActivate(setup);
        TuningAnswer();
        return {true, Format("tuning menu select setup %u", setup)};
    case 2:
        TuningAnswer();
        return {true, "tuning menu request"};
    case 3:
        m_saved[m_state.tuningActive - 1] = m_working;
        return {true, Format("tuning menu save setup %u", m_state.tuningActive)};
    case 4:
        m_working = m_layout.tuningSetups[m_state.tuningActive - 1];
        TuningAnswer();
        return {true, Format("tuning menu reset setup %u", m_state.tuningActive)};
    default:
        return {};
    }
}

// A switch to another setup drops the unsaved edits of the active one.
void DeviceModel::TuningSetupActivate(uint8_t setup)
{
    if (setup == m_state.tuningActive)
        return;
    m_state.tuningActive = setup;
    m_working = m_saved[setup - 1];
}

// Queues the data report the wheel answers with.
void DeviceModel::TuningAnswer()
{
    std::vector<uint8_t> report(m_working.begin(), m_working.end());
    report[0] = kExtendedReportId;
    report[1] = 0x03;
    report[2] = m_state.tuningActive;
    m_outbox.emplace_back(Format("tuning menu data report setup %u angle %u deg", m_state.tuningActive,
                                 report[3] * 10u),
                          report);
}

DeviceModel::Decoded DeviceModel::DecodeHud(const std::vector<uint8_t>& r)
{
    switch (r[2]) {
    case 1:
        return DecodeHudItems(r, false);
    case 3:
        return DecodeHudItems(r, true);
    case 2: {
        if (!IsFlag(r[3]) || !AllZero(r, 4, r.size()))
            return {};
        const bool bWasOn = m_state.hudTelemetry.value_or(false);
        m_state.hudTelemetry = r[3] == 1;
        if (r[3] == 1 && !bWasOn && m_layout.hudSend == HudSendTrigger::TelemetryEnabled && !m_layout.hud.empty())
            HudSubscriptionsPushLocked();
        return {true, Format("HUD telemetry %s", OnOff(r[3] == 1))};
    }
    case 4:
        if (r[3] > 5 || !AllZero(r, 4, r.size()))
            return {};
        m_state.hudMode4 = r[3];
        return {true, Format("HUD mode 4 value %u", r[3])};
    default:
        return {};
    }
}

KXSim::RigHudItem* DeviceModel::HudItemFind(uint16_t handle)
{
    for (KXSim::RigHudItem& item : m_state.hud) {
        if ((item.handle & ~kHudUnitBit) == (handle & ~kHudUnitBit))
            return &item;
    }
    return nullptr;
}

// Items from byte 3: handle (little-endian), length, payload; zeros end them.
DeviceModel::Decoded DeviceModel::DecodeHudItems(const std::vector<uint8_t>& r, bool bUnits)
{
    struct Item {
        uint16_t handle;
        size_t at;
        size_t length;
    };
    std::vector<Item> items;
    size_t at = 3;
    while (at + 3 <= r.size()) {
        const uint16_t handle = static_cast<uint16_t>(r[at] | r[at + 1] << 8);
        const size_t length = r[at + 2];
        if (handle == 0 && length == 0)
            break;
        if (at + 3 + length > r.size())
            return {false, "an item runs past the report's end"};
        if (((handle & kHudUnitBit) != 0) != bUnits)
            return {false, bUnits ? "a unit item's handle lacks bit 15" : "a value item's handle has bit 15"};
        items.push_back({handle, at + 3, length});
        at += 3 + length;
    }
    if (!AllZero(r, at, r.size()))
        return {false, "bytes after the last item"};
    std::string text = bUnits ? "HUD units" : "HUD values";
    for (const Item& item : items) {
        KXSim::RigHudItem* pTarget = HudItemFind(item.handle);
        if (pTarget == nullptr) {
            KXSim::RigHudItem stray;
            stray.handle = item.handle;
            m_state.hud.push_back(stray);
            pTarget = &m_state.hud.back();
        }
        const uint8_t* payload = &r[item.at];
        if (bUnits) {
            pTarget->hasUnit = true;
            pTarget->unit = PrintableText(payload, item.length);
            text += Format(" #%04X \"%s\"", item.handle, pTarget->unit.c_str());
        } else {
            pTarget->hasValue = true;
            pTarget->value = pTarget->subscribed ? HudValueText(pTarget->format, payload, item.length)
                                                 : HexBytes(std::vector<uint8_t>(payload, payload + item.length));
            text += Format(" #%04X = %s", item.handle, pTarget->value.c_str());
        }
        if (!pTarget->subscribed)
            text += " (not subscribed)";
    }
    return {true, text};
}

DeviceModel::Decoded DeviceModel::DecodeTransducer(const std::vector<uint8_t>& r)
{
    if (r[2] == 0x00 && (r[3] == 0xFF || r[3] == 0x00) && AllZero(r, 4, r.size())) {
        m_state.transducerPlaying = r[3] == 0xFF;
        return {true, r[3] == 0xFF ? "transducer start" : "transducer stop"};
    }
    if (r[2] != 0x01 || r[3] != 0x01 || r[4] < 1 || r[4] > 3 || !AllZero(r, 11, r.size()))
        return {};
    KXSim::RigTransducerEffect& effect = m_state.transducer[r[4]];
    effect.downloaded = true;
    effect.intensity = static_cast<uint16_t>(r[5] | r[6] << 8);
    effect.frequency = static_cast<uint16_t>(r[7] | r[8] << 8);
    effect.duration = static_cast<uint16_t>(r[9] | r[10] << 8);
    return {true, Format("transducer effect %u intensity %ld%% %u Hz %u ms", r[4],
                         std::lround(effect.intensity * 100.0 / 65535.0), effect.frequency, effect.duration * 10u)};
}

// --- the displays' subscriptions ----------------------------------------------------

bool DeviceModel::HudSubscriptionsSend()
{
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_extendedPath.empty() || m_layout.hud.empty() || !m_product.Accepts(kFamilyExtended))
        return false;
    HudSubscriptionsPushLocked();
    for (const auto& request : m_outbox) {
        KXSim::InputPush(m_extendedPath, request.second);
        Journal(kExtendedCollection, false, true, request.first, request.second);
    }
    m_outbox.clear();
    return true;
}

// The subscriptions as HUD requests of up to twelve entries each; the
// displays' own list changes as the kit's will.
void DeviceModel::HudSubscriptionsPushLocked()
{
    for (size_t first = 0; first < m_layout.hud.size(); first += kHudEntriesPerRequest) {
        std::vector<uint8_t> request(kExtendedReportSize, 0);
        request[0] = kExtendedReportId;
        request[1] = 0x05;
        std::string text = "HUD displays subscribe";
        const size_t last = std::min(first + kHudEntriesPerRequest, m_layout.hud.size());
        for (size_t i = first; i < last; ++i) {
            const RigHudSubscription& entry = m_layout.hud[i];
            uint8_t* p = &request[3 + 5 * (i - first)];
            p[0] = static_cast<uint8_t>(entry.handle);
            p[1] = static_cast<uint8_t>(entry.handle >> 8);
            p[2] = static_cast<uint8_t>(entry.paramId);
            p[3] = static_cast<uint8_t>(entry.paramId >> 8);
            p[4] = entry.format;
            if (entry.paramId == kHudRemove) {
                text += Format(" #%04X removed", entry.handle);
                m_state.hud.erase(std::remove_if(m_state.hud.begin(), m_state.hud.end(),
                                                 [&](const KXSim::RigHudItem& item) {
                                                     return item.subscribed && item.handle == entry.handle;
                                                 }),
                                  m_state.hud.end());
                continue;
            }
            text += Format(" #%04X param %u format 0x%02X", entry.handle, entry.paramId, entry.format);
            const bool bKnown = std::any_of(m_state.hud.begin(), m_state.hud.end(), [&](const KXSim::RigHudItem& item) {
                return item.subscribed && item.handle == entry.handle;
            });
            if (bKnown)
                continue;
            KXSim::RigHudItem item;
            item.handle = entry.handle;
            item.paramId = entry.paramId;
            item.format = entry.format;
            item.subscribed = true;
            m_state.hud.push_back(item);
        }
        m_outbox.emplace_back(text, request);
    }
}

} // namespace KXRig
