// The wheel family of the firmware models: the primary collection's wheel
// commands, LEDs, displays and motors, the pedals' rumble reports, and the
// colour words of the rim's LEDs on the extended collection.
#include "rig/KXRigDeviceModel.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "rig/KXRigDecode.h"

namespace KXRig {
namespace {

using State = KXSim::RigDeviceState;

// The wheel base's primary-collection switches.
const SwitchReport kWheelSwitches[] = {
    {{}, 0, 0xF4, 0xF5, [](State& s, bool on) { s.autocenter = on; }, "autocenter on", "autocenter off"},
    {{0xF8, 0x14}, 2, 0x00, 0xFF, [](State& s, bool on) { s.rimToBaseMirror = on; },
     "rim-to-base rev LED mirror on", "rim-to-base rev LED mirror off"},
    {{0xF8, 0x09, 0x07}, 3, 1, 0, [](State& s, bool on) { s.rimRevTranslator = on; }, "rim rev LED translator on",
     "rim rev LED translator off"},
    {{0xF8, 0x09, 0x02}, 3, 1, 0, [](State& s, bool on) { s.rimWhiteLed = on; }, "rim white LED on",
     "rim white LED off"},
};

// The wheel base's values and requests under F8 09 01.
const ValueReport kWheelValues[] = {
    {{0xF8, 0x09, 0x01, 0x18}, 4, true, 1, 2, [](State& s, uint8_t v) { s.displayMode = v; },
     [](uint8_t v) { return Format("display mode %u", v); }},
    {{0xF8, 0x09, 0x01, 0x17}, 4, true, 0, 0xFF, [](State& s, uint8_t v) { s.mpsFunction = v; },
     [](uint8_t v) { return Format("MPS function %u", v); }},
    {{0xF8, 0x09, 0x01, 0xA0}, 4, true, 0, 0xFF, [](State& s, uint8_t v) { s.hostHello = v; },
     [](uint8_t v) { return Format("host hello 0x%02X", v); }},
    {{0xF8, 0x09, 0x01, 0xFE, 0x03}, 5, false, 0, 0, [](State& s, uint8_t) { ++s.configReports; },
     [](uint8_t) { return std::string("configuration report"); }},
    {{0xF8, 0x09, 0x01, 0x06, 0xFF, 0x01}, 6, false, 0, 0, [](State& s, uint8_t) { ++s.buttonModuleRequests; },
     [](uint8_t) { return std::string("button module request"); }},
    {{0xF8, 0x09, 0x01, 0x06, 0x02}, 5, false, 0, 0, [](State& s, uint8_t) { s.buttonIllumination = false; },
     [](uint8_t) { return std::string("button illumination off"); }},
};

// The pedals' routing of their rumble through the wheel base.
const SwitchReport kPedalSwitches[] = {
    {{0xF8, 0x09, 0x01, 0x03, 0x00, 0x00}, 6, 1, 0, [](State& s, bool on) { s.pedalRumbleViaWheelBase = on; },
     "pedal rumble via wheel base on", "pedal rumble via wheel base off"},
};

// The colours of the mono rev LEDs by position: green, red, blue.
constexpr uint32_t kRevLedColours[9] = {0x00FF00, 0x00FF00, 0x00FF00, 0xFF0000, 0xFF0000,
                                        0xFF0000, 0x0000FF, 0x0000FF, 0x0000FF};

// Maps a level in 0 to max onto 0 to 255, rounding to nearest by adding half of max before the
// division. Scale(16, 31) is (4080 + 15) / 31 = 132. The level must not exceed max, or the result
// no longer fits the byte, and max must not be 0.
uint8_t Scale(uint32_t level, uint32_t max)
{
    return static_cast<uint8_t>((level * 255 + max / 2) / max);
}

// A colour word: red in bits 0 to 4, green in bits 5 to 10, blue in 11 to 15.
KXSim::RigLed LedFromWord(uint16_t word)
{
    KXSim::RigLed led;
    // Only the word 0 is dark. Red sits in the low bits, so 0x001F gives rgb 0xFF0000, 0x07E0
    // gives 0x00FF00 and 0xF800 gives 0x0000FF.
    led.on = word != 0;
    led.rgb = static_cast<uint32_t>(Scale(word & 0x1F, 31)) << 16 | static_cast<uint32_t>(Scale((word >> 5) & 0x3F, 63))
                                                                          << 8 |
              Scale((word >> 11) & 0x1F, 31);
    return led;
}

// Each flag switches its colour fully on or off, so there are eight results; red and green
// together give 0xFFFF00, which LedLetters shows as 'Y'.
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
        // Any non-zero level counts as the full colour, so a dim 0x080000 reads the same as
        // 0xFF0000.
        const bool r = (c >> 16) != 0, g = ((c >> 8) & 0xFF) != 0, b = (c & 0xFF) != 0;
        // The index weighs red 4, green 2 and blue 1: red with blue is 5, the letter 'M'. The
        // order of the letters must follow these weights.
        static const char kLetters[] = ".BGCRMYW"; // by red, green, blue bits
        text.push_back(leds[i].on ? kLetters[(r ? 4 : 0) | (g ? 2 : 0) | (b ? 1 : 0)] : '.');
    }
    return text;
}

// The firmware's font, for the journal's reading of the digits.
struct Glyph {
    // Bits 0 to 6 only. DigitsText strips bit 7, the decimal point, before it compares, so an
    // entry with bit 7 set would never match.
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

// Reads three bytes and returns three to six characters, since a digit with its point set adds a
// '.' of its own. A pattern that is not in kGlyphs reads as '?'.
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
        // A byte of 0x80 is a point alone: its segments are 0, which the table would show as a
        // space, so it becomes '.' here and the test below adds no second one. 0x86 gives "1." and
        // 0x00 gives a space.
        text.push_back(digits[i] == 0x80 ? '.' : character);
        if (digits[i] & 0x80 && segments != 0)
            text.push_back('.');
    }
    return text;
}

} // namespace

DeviceModel::Decoded DeviceModel::DecodePrimary(const std::vector<uint8_t>& r)
{
    // The length is settled first because this method and the decoders it calls index up to byte 7
    // without checking again.
    if (r.size() != kPrimaryReportSize)
        return {false, Format("%u bytes; the primary collection takes 8", static_cast<unsigned>(r.size()))};
    const uint8_t reportId = m_product.reportId;
    if (r[0] != reportId)
        return {false, Format("report id %u; this product's is %u", r[0], reportId)};
    // Pedals leave here, so the wheel tables and commands below never see their reports. A row of
    // the product table with both families would be decoded as pedals alone.
    if (m_product.Accepts(kFamilyPedalMotors))
        return DecodePedals(r);
    if (!m_product.Accepts(kFamilyWheelCommands))
        return {false, "this product takes no reports"};
    // Both tables are consulted before the F8 commands because many of their rows start with F8
    // too. DecodeWheelCommand has no case for F8 14, for instance, and would give back an empty
    // result.
    if (const SwitchReport* entry = SwitchReportFind(std::begin(kWheelSwitches), std::end(kWheelSwitches), r))
        return SwitchApply(*entry, r);
    if (const ValueReport* entry = ValueReportFind(std::begin(kWheelValues), std::end(kWheelValues), r))
        return ValueApply(*entry, r);
    if (r[1] == 0xF8)
        return DecodeWheelCommand(r);
    // Bytes 1 to 7 all FF or all zero switch the control object. This stands before the force
    // feedback test, so products without that family take it as well and DecodeForce never
    // receives these two patterns.
    const bool bAllOn = std::all_of(r.begin() + 1, r.end(), [](uint8_t b) { return b == 0xFF; });
    if (bAllOn || AllZero(r, 1, 8)) {
        m_state.controlObject = bAllOn;
        return {true, Format("control device object %s", OnOff(bAllOn))};
    }
    if (!m_product.Accepts(kFamilyForceFeedback))
        return {};
    return DecodeForce(r);
}

DeviceModel::Decoded DeviceModel::DecodeWheelCommand(const std::vector<uint8_t>& r)
{
    switch (r[2]) {
    case 0x81:
        // The unused tail must be zero, and this is tested before the state is written, so a
        // refused report leaves the state as it was. The other commands here keep the same order.
        if (!AllZero(r, 5, 8))
            return {};
        // Low byte first: 84 03 is 0x0384, an angle of 900.
        m_state.angle = r[3] | r[4] << 8;
        return {true, Format("wheel angle %d deg", *m_state.angle)};
    case 0x09:
        return DecodeRimCommand(r);
    case 0x13: {
        if (!IsFlag(r[4]) || !AllZero(r, 5, 8))
            return {};
        uint32_t mask = 0;
        for (int k = 0; k < 9; ++k) {
            // LEDs 0 to 7 come from bits 0 to 7 of byte 3 and LED 8 from byte 4. The journal's
            // mask runs the other way, with LED 0 at bit 8, to match the rim command's mask: byte
            // 3 = 0x07 lights LEDs 0 to 2 and is logged as 0x1C0.
            const bool on = k < 8 ? ((r[3] >> k) & 1) != 0 : r[4] != 0;
            m_state.baseRevs[k].on = on;
            m_state.baseRevs[k].rgb = on ? kRevLedColours[k] : 0;
            mask |= (on ? 1u : 0u) << (8 - k);
        }
        return {true, Format("base rev LEDs mask 0x%03X", mask)};
    }
    default:
        return {};
    }
}

// F8 09: the rim's LEDs and the ring of light; F8 09 01 leads the displays,
// motors and the host's requests.
DeviceModel::Decoded DeviceModel::DecodeRimCommand(const std::vector<uint8_t>& r)
{
    switch (r[3]) {
    case 0x01:
        return DecodeDisplayMotorHostCommand(r);
    case 0x08: {
        // Unlike the base's LEDs, this mask arrives high byte first with LED 0 at bit 8, so bytes
        // 01 C0 light LEDs 0 to 2. Nine LEDs leave 0x1FF as the highest mask.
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
    case 0x0A:
    case 0x0B: {
        // One flag per colour: bit b of the field is bit b mod 8 of byte 4 + b / 8.
        const uint32_t bits = r[4] | r[5] << 8 | r[6] << 16 | static_cast<uint32_t>(r[7]) << 24;
        const bool bRevs = r[3] == 0x0A;
        // Nine rev LEDs use 27 bits and six flag LEDs use 18, at three bits each; a bit set above
        // those refuses the report before any LED changes.
        if ((bRevs && bits >> 27 != 0) || (!bRevs && bits >> 18 != 0))
            return {};
        auto bit = [bits](int b) { return ((bits >> b) & 1) != 0; };
        if (bRevs) {
            // Rev LED k takes red, green and blue from bits 3k to 3k + 2. Byte 4 = 0x09 sets bits
            // 0 and 3, which is red on LEDs 0 and 1 and reads "RR.......".
            for (int k = 0; k < 9; ++k)
                m_state.rimRevs[k] = LedFromFlags(bit(3 * k), bit(3 * k + 1), bit(3 * k + 2));
            return {true, "rim rev LEDs colour flags " + LedLetters(m_state.rimRevs, 9)};
        }
        // The flag LEDs are packed in reverse: LED 0 has bits 15 to 17 and LED 5 bits 0 to 2. Byte
        // 5 = 0x80 is bit 15 and turns LED 0 red.
        for (int k = 0; k < 6; ++k)
            m_state.flags[k] = LedFromFlags(bit(15 - 3 * k), bit(16 - 3 * k), bit(17 - 3 * k));
        return {true, "flag LEDs colour flags " + LedLetters(m_state.flags, 6)};
    }
    case 0x11: {
        // Byte 4 indexes the ring directly, so this bound must hold before the element is taken.
        if (r[4] > 3)
            return {};
        KXSim::RigLed& led = m_state.ring[r[4]];
        led.rgb = static_cast<uint32_t>(r[5]) << 16 | static_cast<uint32_t>(r[6]) << 8 | r[7];
        // Black means off; the ring has no separate on flag in its report.
        led.on = led.rgb != 0;
        return {true, Format("ring of light LED %u colour %02X %02X %02X", r[4], r[5], r[6], r[7])};
    }
    default:
        return {};
    }
}

// F8 09 01: the display's digits, the motors and the report trigger; its
// values and requests (display mode, MPS function, host hello, configuration
// report, button module) are rows of kWheelValues.
DeviceModel::Decoded DeviceModel::DecodeDisplayMotorHostCommand(const std::vector<uint8_t>& r)
{
    switch (r[4]) {
    case 0x02:
        // The raw bytes are kept, point bit included, and any pattern is accepted; DigitsText only
        // serves the journal line.
        std::memcpy(m_state.digits, &r[5], 3);
        return {true, Format("display digits %02X %02X %02X \"%s\"", r[5], r[6], r[7], DigitsText(m_state.digits).c_str())};
    case 0x03:
    case 0x04: {
        if (!IsFlag(r[7]))
            return {};
        // Selector 03 addresses the rim's motors and 04 the pedals' motors reached through the
        // wheel base; both share one layout.
        const bool bRim = r[4] == 0x03;
        uint8_t* levels = bRim ? m_state.rimMotors : m_state.pedalMotors;
        // The report carries the small motor before the big one, while the state holds big at
        // index 0 and small at index 1. The levels are stored even when byte 7 says off.
        levels[0] = r[6];
        levels[1] = r[5];
        (bRim ? m_state.rimMotorsOn : m_state.pedalMotorsOn) = r[7] == 1;
        return {true, Format("%s motors big %u small %u %s", bRim ? "rim" : "pedal", r[6], r[5], OnOff(r[7] == 1))};
    }
    case 0x06:
        // Only a 06 followed by zeros is the trigger. The other 06 requests are rows of
        // kWheelValues, and DecodePrimary tries those first.
        if (AllZero(r, 5, 8)) {
            ++m_state.reportTriggers;
            if (!m_product.Accepts(kFamilyButtonIllumination))
                return {true, "report trigger"};
            // The illumination stays on until the F8 09 01 06 02 row of kWheelValues clears it.
            m_state.buttonIllumination = true;
            return {true, "report trigger (button illumination on)"};
        }
        return {};
    default:
        return {};
    }
}

// Pedals take their motors' levels and the routing through the wheel base.
DeviceModel::Decoded DeviceModel::DecodePedals(const std::vector<uint8_t>& r)
{
    // The same bytes mean different things by product: F8 09 01 03 00 00 01 turns on the routing
    // here, whereas a wheel base reads 03 as its rim motors at level 0.
    if (const SwitchReport* entry = SwitchReportFind(std::begin(kPedalSwitches), std::end(kPedalSwitches), r))
        return SwitchApply(*entry, r);
    if (r[1] != 0xF8 || r[2] != 0x09 || r[3] != 0x01 || r[4] != 0x04 || !IsFlag(r[7]))
        return {};
    // Same byte order and state order as the 04 command of a wheel base, so either route leaves
    // pedalMotors filled alike.
    m_state.pedalMotors[0] = r[6];
    m_state.pedalMotors[1] = r[5];
    m_state.pedalMotorsOn = r[7] == 1;
    return {true, Format("pedal motors big %u small %u %s", r[6], r[5], OnOff(r[7] == 1))};
}

// The RGB rev LEDs (nine words from byte 3) and the flag LEDs (six words,
// LED 0 in bytes 13 and 14), most significant byte first.
DeviceModel::Decoded DeviceModel::DecodeColourWords(const std::vector<uint8_t>& r)
{
    // Byte 2 selects the LEDs: 0 for rev, 1 for flag. The words are read without a length check
    // here, so the caller must pass at least 21 bytes for the rev LEDs and 15 for the flag LEDs.
    if (r[2] > 1)
        return {};
    const bool bRevs = r[2] == 0;
    const size_t count = bRevs ? 9 : 6;
    // The words end at byte 20 for rev LEDs and byte 14 for flag LEDs; the rest of the report must
    // be zero.
    if (!AllZero(r, 3 + 2 * count, r.size()))
        return {};
    KXSim::RigLed* leds = bRevs ? m_state.rimRevs : m_state.flags;
    std::string words;
    for (size_t k = 0; k < count; ++k) {
        // Rev LED k starts at byte 3 + 2k, but the flag LEDs run backwards: LED 0 starts at byte
        // 13 and LED 5 at byte 3.
        const size_t at = bRevs ? 3 + 2 * k : 13 - 2 * k;
        const uint16_t word = static_cast<uint16_t>(r[at] << 8 | r[at + 1]);
        leds[k] = LedFromWord(word);
        words += Format(" %04X", word);
    }
    return {true, std::string(bRevs ? "rim rev LEDs colours" : "flag LEDs colours") + words};
}

} // namespace KXRig
