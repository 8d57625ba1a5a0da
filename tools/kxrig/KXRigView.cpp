#include "KXRigView.h"

#include <cstdarg>
#include <cstdio>

#include "KXDeviceTypes.h"

namespace KXRig {
namespace {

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

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    return out;
}

std::string OnOff(const std::optional<bool>& value)
{
    return value ? (*value ? "on" : "off") : "-";
}

template <typename T>
std::string Number(const std::optional<T>& value)
{
    return value ? std::to_string(static_cast<long long>(*value)) : "-";
}

// The letter of the colour its lit components make; '.' when dark.
char ColourLetter(const KXSim::RigLed& led)
{
    if (!led.on)
        return '.';
    const bool r = (led.rgb >> 16) != 0, g = ((led.rgb >> 8) & 0xFF) != 0, b = (led.rgb & 0xFF) != 0;
    static const char kLetters[] = ".BGCRMYW";
    return kLetters[(r ? 4 : 0) | (g ? 2 : 0) | (b ? 1 : 0)];
}

std::string Leds(const KXSim::RigLed* leds, size_t count, bool bColour)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0)
            text += ' ';
        if (!bColour) {
            text += ColourLetter(leds[i]);
        } else if (leds[i].on) {
            text += Format("\x1b[38;2;%u;%u;%um\xE2\x97\x8F\x1b[0m", leds[i].rgb >> 16, (leds[i].rgb >> 8) & 0xFF,
                           leds[i].rgb & 0xFF);
        } else {
            text += "\x1b[2m\xE2\x97\x8B\x1b[0m";
        }
    }
    return text;
}

// -10000 left ... +10000 right, the centre marked.
std::string ForceBar(int32_t force)
{
    constexpr int kHalf = 10;
    std::string bar(2 * kHalf + 1, ' ');
    bar[kHalf] = '|';
    const int cells = static_cast<int>((force < 0 ? -force : force) * kHalf / 10000);
    for (int i = 1; i <= cells && i <= kHalf; ++i)
        bar[force < 0 ? kHalf - i : kHalf + i] = '=';
    return "[" + bar + "]";
}

void Conditions(const char* name, const KXSim::RigCondition* layers, bool bSpring, std::vector<std::string>* lines)
{
    std::string text;
    for (int layer = 0; layer < 16; ++layer) {
        const KXSim::RigCondition& c = layers[layer];
        if (c.report.empty())
            continue;
        if (!text.empty())
            text += "; ";
        if (!c.playing)
            text += Format("layer %d stop", layer);
        else if (bSpring)
            text += Format("layer %d edges %d..%d k+ %d k- %d sat %u", layer, c.lowerEdge, c.upperEdge,
                           c.positiveCoefficient, c.negativeCoefficient, c.saturation);
        else
            text += Format("layer %d k+ %d k- %d sat %u", layer, c.positiveCoefficient, c.negativeCoefficient,
                           c.saturation);
    }
    lines->push_back(Format("  %-15s %s", name, text.empty() ? "-" : text.c_str()));
}

void WheelLines(const KXSim::RigDeviceState& s, bool bColour, std::vector<std::string>* lines)
{
    lines->push_back(Format("  %-15s %s deg   autocenter %s   MPS function %s   config reports %u", "wheel",
                            Number(s.angle).c_str(), OnOff(s.autocenter).c_str(), Number(s.mpsFunction).c_str(),
                            s.configReports));
    lines->push_back(Format("  %-15s %s   white LED %s   translator %s   mirror to base %s", "rim rev LEDs",
                            Leds(s.rimRevs, 9, bColour).c_str(), OnOff(s.rimWhiteLed).c_str(),
                            OnOff(s.rimRevTranslator).c_str(), OnOff(s.rimToBaseMirror).c_str()));
    lines->push_back(Format("  %-15s %s", "base rev LEDs", Leds(s.baseRevs, 9, bColour).c_str()));
    lines->push_back(Format("  %-15s %s", "flag LEDs", Leds(s.flags, 6, bColour).c_str()));
    lines->push_back(Format("  %-15s %s", "ring of light", Leds(s.ring, 4, bColour).c_str()));
    const std::vector<std::string> rows = DigitRows(s.digits);
    lines->push_back(Format("  %-15s %s   mode %s", "display", rows[0].c_str(), Number(s.displayMode).c_str()));
    lines->push_back(Format("  %-15s %s", "", rows[1].c_str()));
    lines->push_back(Format("  %-15s %s", "", rows[2].c_str()));
    lines->push_back(Format("  %-15s big %u small %u %s", "rim motors", s.rimMotors[0], s.rimMotors[1],
                            s.rimMotorsOn ? "on" : "off"));
    lines->push_back(Format("  %-15s big %u small %u %s", "pedal motors", s.pedalMotors[0], s.pedalMotors[1],
                            s.pedalMotorsOn ? "on" : "off"));
    lines->push_back(Format("  %-15s %s %+6d %s", "constant force", ForceBar(s.constantForce).c_str(),
                            s.constantForce, s.constantPlaying ? "playing" : "stopped"));
    Conditions("springs", s.springs, true, lines);
    Conditions("dampers", s.dampers, false, lines);
    std::string transducer;
    for (int id = 1; id <= 3; ++id) {
        const KXSim::RigTransducerEffect& e = s.transducer[id];
        if (e.downloaded)
            transducer += Format("effect %d %ld%% %u Hz %u ms; ", id, (e.intensity * 100L + 32767) / 65535,
                                 e.frequency, e.duration * 10u);
    }
    lines->push_back(Format("  %-15s %s%s", "transducer", transducer.c_str(), s.transducerPlaying ? "playing" : "stopped"));
    if (s.tuningMenu && s.tuningSaved.size() == 5 && s.tuningWorking.size() > 3) {
        std::string saved;
        for (const std::vector<uint8_t>& setup : s.tuningSaved)
            saved += Format(" %u", setup[3] * 10u);
        const bool bEdited = s.tuningWorking != s.tuningSaved[s.tuningActive - 1];
        lines->push_back(Format("  %-15s setup %u active, angle %u deg%s; saved angles%s", "tuning menu",
                                s.tuningActive, s.tuningWorking[3] * 10u, bEdited ? " (unsaved edits)" : "",
                                saved.c_str()));
    }
    lines->push_back(Format("  %-15s telemetry %s, mode 4 value %s", "HUD", OnOff(s.hudTelemetry).c_str(),
                            Number(s.hudMode4).c_str()));
    for (const KXSim::RigHudItem& item : s.hud) {
        const std::string what = item.subscribed ? Format("display %u param %u", item.handle & 0xFF, item.paramId)
                                                 : std::string("not subscribed");
        lines->push_back(Format("  %-15s #%04X %s = %s%s%s", "", item.handle, what.c_str(),
                                item.hasValue ? item.value.c_str() : "-", item.hasUnit ? " " : "",
                                item.hasUnit ? item.unit.c_str() : ""));
    }
}

} // namespace

std::vector<std::string> DigitRows(const uint8_t* digits)
{
    // Segment s of a digit is bit s: a top, b upper right, c lower right,
    // d bottom, e lower left, f upper left, g middle, then the point.
    std::vector<std::string> rows(3);
    for (int i = 0; i < 3; ++i) {
        auto on = [&](int segment) { return ((digits[i] >> segment) & 1) != 0; };
        rows[0] += std::string(" ") + (on(0) ? '_' : ' ') + "  ";
        rows[1] += std::string(1, on(5) ? '|' : ' ') + (on(6) ? '_' : ' ') + (on(1) ? '|' : ' ') + ' ';
        rows[2] += std::string(1, on(4) ? '|' : ' ') + (on(3) ? '_' : ' ') + (on(2) ? '|' : ' ') + (on(7) ? '.' : ' ');
    }
    return rows;
}

std::vector<std::string> StateLines(const KXSim::RigDeviceState& s, bool bColour)
{
    std::vector<std::string> lines;
    lines.push_back(Format("%s: %s, product 0x%04X, %llu reports, %llu unknown", s.label.c_str(),
                           Narrow(s.name).c_str(), s.productId, static_cast<unsigned long long>(s.reports),
                           static_cast<unsigned long long>(s.unknownCount)));
    if (s.deviceType == KX_DEVTYPE_WHEEL) {
        WheelLines(s, bColour, &lines);
    } else if (s.deviceType == KX_DEVTYPE_PEDALS) {
        lines.push_back(Format("  %-15s big %u small %u %s   via wheel base %s", "pedal motors", s.pedalMotors[0],
                               s.pedalMotors[1], s.pedalMotorsOn ? "on" : "off",
                               OnOff(s.pedalRumbleViaWheelBase).c_str()));
    }
    for (const KXSim::RigReport& report : s.unknown) {
        std::string bytes;
        for (uint8_t b : report.bytes)
            bytes += Format(" %02X", b);
        lines.push_back(Format("  %-15s col%02d%s", "unknown report", report.collection, bytes.c_str()));
    }
    return lines;
}

std::string EventLine(const KXSim::RigEvent& event)
{
    return Format("%-8s %s%s", event.device.c_str(), event.sent ? "sends " : "", event.text.c_str());
}

} // namespace KXRig
