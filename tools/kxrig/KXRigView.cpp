/*
 * Turns device information, decoded device state and journal events into lines of text, printing
 * nothing and keeping no state between calls. A state passes by device type to a wheel builder, a
 * pedal line or bare report counts, and unknown reports follow last. The wide and compact wheel
 * builders append to the caller's vector and share the helpers for LEDs, force, conditions and
 * transducer, so a value reads alike in both and the layouts differ in labels and packing. An
 * optional that is unset reads "-", which keeps it apart from off and from zero.
 */
#include "KXRigView.h"

#include "KXRigColourNames.h"
#include "KXRigText.h"

namespace KXRig {
namespace {

std::string OnOff(const std::optional<bool>& value)
{
    return value ? (*value ? "on" : "off") : "-";
}

// A plain bool picks this overload. Its literal can go straight to a %s, where the optional's
// std::string needs c_str() first.
const char* OnOff(bool value)
{
    return value ? "on" : "off";
}

template <typename T>
std::string Number(const std::optional<T>& value)
{
    // Widening to long long settles on one to_string overload whatever integer type the optional
    // holds.
    return value ? std::to_string(static_cast<long long>(*value)) : "-";
}

const char* DeviceTypeName(int32_t deviceType)
{
    switch (deviceType) {
    case KX_DEVTYPE_WHEEL: return "wheel base";
    case KX_DEVTYPE_PEDALS: return "pedals";
    case KX_DEVTYPE_SHIFTER: return "shifter";
    case KX_DEVTYPE_HANDBRAKE: return "handbrake";
    default: return "unknown";
    }
}

// The letter of the colour its lit components make; '.' when dark.
char ColourLetter(const KXSim::RigLed& led)
{
    if (!led.on)
        return '.';
    // The colour is packed as 0xRRGGBB, and a component counts as lit at any value but zero:
    // 0x010000 is as red as 0xFF0000.
    const bool r = (led.rgb >> 16) != 0, g = ((led.rgb >> 8) & 0xFF) != 0, b = (led.rgb & 0xFF) != 0;
    static const char kLetters[] = ".BGCRMYW";
    // Red adds 4, green 2 and blue 1 to the index. 0xFF8000 has red and green lit, which makes 6
    // and gives 'Y'. An LED that is on with colour 0 gives index 0, the same '.' as a dark one.
    return kLetters[(r ? 4 : 0) | (g ? 2 : 0) | (b ? 1 : 0)];
}

// The array must hold count LEDs. Letters and coloured symbols take one column each with a space
// between, so nine LEDs take 17 columns in either form.
std::string Leds(const KXSim::RigLed* leds, size_t count, bool bColour)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0)
            text += ' ';
        if (!bColour) {
            text += ColourLetter(leds[i]);
        } else if (leds[i].on) {
            // A 24-bit foreground colour around one UTF-8 character of three bytes. The reset
            // after each LED keeps its colour from running into the text that follows.
            text += FormatText("\x1b[38;2;%u;%u;%um\xE2\x97\x8F\x1b[0m", leds[i].rgb >> 16, (leds[i].rgb >> 8) & 0xFF,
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
    // The division drops the remainder: a force of -2500 fills two cells, at indexes 9 and 8 left
    // of the centre at 10, and anything under 1000 either way shows the centre mark alone. The
    // loop's second bound keeps a force beyond 10000 inside the bar.
    const int cells = static_cast<int>((force < 0 ? -force : force) * kHalf / 10000);
    for (int i = 1; i <= cells && i <= kHalf; ++i)
        bar[force < 0 ? kHalf - i : kHalf + i] = '=';
    return "[" + bar + "]";
}

std::string ForceText(const KXSim::RigDeviceState& s)
{
    // The sign and the width of 6 fit -10000 to +10000, so the word after the number stays in
    // place as the force changes. The force is shown while stopped too.
    return FormatText("%s %+6d %s", ForceBar(s.constantForce).c_str(), s.constantForce,
                  s.constantPlaying ? "playing" : "stopped");
}

// The layers a spring or damper report has reached, "-" when none.
std::string ConditionsText(const KXSim::RigCondition* layers, bool bSpring)
{
    // The pointer must lead to 16 layers. A layer counts as reached once its report has bytes, so
    // one that was stopped still reads "layer 3 stop" instead of vanishing.
    std::string text;
    for (int layer = 0; layer < 16; ++layer) {
        const KXSim::RigCondition& c = layers[layer];
        if (c.report.empty())
            continue;
        if (!text.empty())
            text += "; ";
        if (!c.playing)
            text += FormatText("layer %d stop", layer);
        else if (bSpring)
            text += FormatText("layer %d edges %d..%d k+ %d k- %d sat %u", layer, c.lowerEdge, c.upperEdge,
                           c.positiveCoefficient, c.negativeCoefficient, c.saturation);
        else
            text += FormatText("layer %d k+ %d k- %d sat %u", layer, c.positiveCoefficient, c.negativeCoefficient,
                           c.saturation);
    }
    return text.empty() ? "-" : text;
}

std::string TransducerText(const KXSim::RigDeviceState& s)
{
    std::string text;
    // Effects are numbered from 1, so entry 0 of the array is not read.
    for (int id = 1; id <= 3; ++id) {
        const KXSim::RigTransducerEffect& e = s.transducer[id];
        // Adding half of 65535 before the division rounds to the nearest percent: an intensity of
        // 328 gives 1%, 327 gives 0% and 65535 gives 100%. The duration counts steps of 10 ms, so
        // 25 reads 250 ms.
        if (e.downloaded)
            text += FormatText("effect %d %ld%% %u Hz %u ms; ", id, (e.intensity * 100L + 32767) / 65535, e.frequency,
                           e.duration * 10u);
    }
    // The playing state belongs to the transducer as a whole, not to one effect, and is the entire
    // text when no effect is downloaded.
    return text + (s.transducerPlaying ? "playing" : "stopped");
}

// Must hold before TuningText is called. The active setup is numbered from 1 and indexes the five
// saved setups as active - 1, and byte 3 of the working copy is read.
bool HasTuningMenu(const KXSim::RigDeviceState& s)
{
    return s.tuningMenu && s.tuningSaved.size() == 5 && s.tuningWorking.size() > 3 && s.tuningActive >= 1 &&
           s.tuningActive <= 5;
}

// The active format must take two unsigned values, first the setup's number and then its angle.
// Byte 3 of a setup is its angle in tens of degrees, so 54 reads 540.
std::string TuningText(const KXSim::RigDeviceState& s, const char* activeFormat, const char* savedLabel)
{
    std::string saved;
    for (const std::vector<uint8_t>& setup : s.tuningSaved)
        saved += FormatText(" %u", setup[3] * 10u);
    // The whole setups are compared, so an edit to any byte marks them as unsaved, even when the
    // angles shown are equal.
    const bool bEdited = s.tuningWorking != s.tuningSaved[s.tuningActive - 1];
    return FormatText(activeFormat, s.tuningActive, s.tuningWorking[3] * 10u) + (bEdited ? " (unsaved edits)" : "") +
           "; " + savedLabel + saved;
}

// Value and unit are independent: an item with a unit but no value yet reads "-" and then the
// unit.
std::string HudItemValue(const KXSim::RigHudItem& item)
{
    return (item.hasValue ? item.value : "-") + (item.hasUnit ? " " + item.unit : "");
}

std::string UnknownBytes(const KXSim::RigReport& report)
{
    // The collection is decimal and the bytes are hexadecimal: collection 1 with bytes 255 and 10
    // reads "col01 FF 0A".
    std::string bytes = FormatText("col%02d", report.collection);
    for (uint8_t b : report.bytes)
        bytes += FormatText(" %02X", b);
    return bytes;
}

// The wide form: a label column of 15 and one item per line.
std::string WideLine(const char* label, const std::string& text)
{
    // The text starts after 18 columns. An empty label still fills its column, which is how
    // continuation lines sit under the item above. A longer label is not cut but pushes its text
    // right.
    return FormatText("  %-15s %s", label, text.c_str());
}

// Appends 15 lines, one more for a tuning menu and one for each HUD item, so the height depends on
// the state and a caller short of rows has to measure the result. The LED counts given here must
// match the arrays of the state.
void WheelLines(const KXSim::RigDeviceState& s, bool bColour, std::vector<std::string>* lines)
{
    lines->push_back(WideLine("wheel", FormatText("%s deg   autocenter %s   MPS function %s   config reports %u",
                                              Number(s.angle).c_str(), OnOff(s.autocenter).c_str(),
                                              Number(s.mpsFunction).c_str(), s.configReports)));
    lines->push_back(WideLine("rim rev LEDs", FormatText("%s   white LED %s   translator %s   mirror to base %s",
                                                     Leds(s.rimRevs, 9, bColour).c_str(), OnOff(s.rimWhiteLed).c_str(),
                                                     OnOff(s.rimRevTranslator).c_str(),
                                                     OnOff(s.rimToBaseMirror).c_str())));
    lines->push_back(WideLine("base rev LEDs", Leds(s.baseRevs, 9, bColour)));
    lines->push_back(WideLine("flag LEDs", Leds(s.flags, 6, bColour)));
    lines->push_back(WideLine("ring of light", Leds(s.ring, 4, bColour)));
    // The three rows form the digits only when they stand directly under each other, so nothing
    // may be added between these three lines.
    const std::vector<std::string> rows = DigitRows(s.digits);
    lines->push_back(WideLine("display", rows[0] + "   mode " + Number(s.displayMode)));
    lines->push_back(WideLine("", rows[1]));
    lines->push_back(WideLine("", rows[2]));
    lines->push_back(WideLine("rim motors", FormatText("big %u small %u %s", s.rimMotors[0], s.rimMotors[1],
                                                   OnOff(s.rimMotorsOn))));
    lines->push_back(WideLine("pedal motors", FormatText("big %u small %u %s", s.pedalMotors[0], s.pedalMotors[1],
                                                     OnOff(s.pedalMotorsOn))));
    lines->push_back(WideLine("constant force", ForceText(s)));
    lines->push_back(WideLine("springs", ConditionsText(s.springs, true)));
    lines->push_back(WideLine("dampers", ConditionsText(s.dampers, false)));
    lines->push_back(WideLine("transducer", TransducerText(s)));
    if (HasTuningMenu(s))
        lines->push_back(WideLine("tuning menu", TuningText(s, "setup %u active, angle %u deg", "saved angles")));
    lines->push_back(WideLine("HUD", FormatText("telemetry %s, mode 4 value %s", OnOff(s.hudTelemetry).c_str(),
                                            Number(s.hudMode4).c_str())));
    // Items without a subscription are listed too, by handle. The low byte of a handle is its
    // display: 0x0102 is on display 2.
    for (const KXSim::RigHudItem& item : s.hud) {
        const std::string what = item.subscribed ? FormatText("display %u param %u", item.handle & 0xFF, item.paramId)
                                                 : std::string("not subscribed");
        lines->push_back(WideLine("", FormatText("#%04X %s = %s", item.handle, what.c_str(), HudItemValue(item).c_str())));
    }
}

std::string ReportCounts(const KXSim::RigDeviceState& s)
{
    // The casts make the arguments match %llu whatever integer type the counters have on the
    // platform.
    return FormatText("%llu reports, %llu unknown", static_cast<unsigned long long>(s.reports),
                  static_cast<unsigned long long>(s.unknownCount));
}

std::string PedalMotorsText(const KXSim::RigDeviceState& s)
{
    return FormatText("big %u small %u %s   via wheel base %s", s.pedalMotors[0], s.pedalMotors[1],
                  OnOff(s.pedalMotorsOn), OnOff(s.pedalRumbleViaWheelBase).c_str());
}

// The compact form: a label column of 7, several items per line.
std::string CompactLine(const char* label, const std::string& text)
{
    // The text starts after 8 columns, and as in the wide form an empty label keeps it aligned
    // under the line above.
    return FormatText("%-7s %s", label, text.c_str());
}

// Appends ten lines, or eleven with a tuning menu, however many HUD items there are, since those
// share one line. The report counts go on the first line because the compact form has no heading
// line for the device.
void WheelLinesCompact(const KXSim::RigDeviceState& s, bool bColour, std::vector<std::string>* lines)
{
    lines->push_back(CompactLine("wheel", FormatText("%s deg  autocenter %s  MPS %s  config %u  %s",
                                                 Number(s.angle).c_str(), OnOff(s.autocenter).c_str(),
                                                 Number(s.mpsFunction).c_str(), s.configReports,
                                                 ReportCounts(s).c_str())));
    lines->push_back(CompactLine("revs", FormatText("%s  white %s  translator %s  mirror %s",
                                                Leds(s.rimRevs, 9, bColour).c_str(), OnOff(s.rimWhiteLed).c_str(),
                                                OnOff(s.rimRevTranslator).c_str(), OnOff(s.rimToBaseMirror).c_str())));
    lines->push_back(CompactLine("base", FormatText("%s  flags %s  ring %s", Leds(s.baseRevs, 9, bColour).c_str(),
                                                Leds(s.flags, 6, bColour).c_str(), Leds(s.ring, 4, bColour).c_str())));
    const std::vector<std::string> rows = DigitRows(s.digits);
    lines->push_back(CompactLine("display", rows[0] + "  mode " + Number(s.displayMode)));
    // The lower two digit rows leave the rest of their lines free, so the motors and the
    // transducer go there. This relies on each digit row having the same fixed width.
    lines->push_back(CompactLine("", rows[1] + FormatText("  motors rim %u/%u %s  pedal %u/%u %s", s.rimMotors[0],
                                                      s.rimMotors[1], OnOff(s.rimMotorsOn), s.pedalMotors[0],
                                                      s.pedalMotors[1], OnOff(s.pedalMotorsOn))));
    lines->push_back(CompactLine("", rows[2] + "  transducer " + TransducerText(s)));
    lines->push_back(CompactLine("force", ForceText(s)));
    lines->push_back(CompactLine("springs", ConditionsText(s.springs, true)));
    lines->push_back(CompactLine("dampers", ConditionsText(s.dampers, false)));
    if (HasTuningMenu(s))
        lines->push_back(CompactLine("tuning", TuningText(s, "setup %u, %u deg", "saved")));
    std::string hud = FormatText("telemetry %s  mode 4 %s", OnOff(s.hudTelemetry).c_str(), Number(s.hudMode4).c_str());
    for (const KXSim::RigHudItem& item : s.hud) {
        // A subscribed item is named by its parameter. Without a subscription the handle stands
        // in, with a question mark.
        hud += item.subscribed ? FormatText("  p%u %s", item.paramId, HudItemValue(item).c_str())
                               : FormatText("  #%04X? %s", item.handle, HudItemValue(item).c_str());
    }
    lines->push_back(CompactLine("HUD", hud));
}

} // namespace

std::string DeviceLine(const DeviceEntry& d)
{
    // Only the index is shown here: info still holds its zeroes, which would read as a real device
    // with product 0.
    if (!d.bInfo)
        return FormatText("device %d: its device information cannot be read", d.index);
    const KX_DEVICE_INFO& info = d.info;
    // Narrow gives %s plain ASCII whatever character type the name has, with one '?' for each
    // element outside the printable range.
    return FormatText("device %d: %s, product 0x%04X, %s, caps 0x%02X, firmware 0x%04X.%d (motor 0x%04X, rim 0x%04X), "
                  "wheel type %d, rim type %d, system config %d, button module %s, rim LED module %s",
                  d.index, Narrow(info.szDeviceName).c_str(), info.wProductId, DeviceTypeName(info.dwDeviceType),
                  d.caps, info.dwFirmwareVersion, info.dwFirmwareVersionMinor, info.dwFirmwareVersionMotor,
                  info.dwFirmwareVersionRim, info.dwWheelType, info.dwRimType, info.dwSystemConfigType,
                  info.bButtonModuleConnected ? "yes" : "no", info.bRimLedModule ? "yes" : "no");
}

std::vector<std::string> DeviceLinesWide(const DeviceEntry& d)
{
    // An unreadable device gives one line instead of two, so callers must go by the vector's size.
    if (!d.bInfo)
        return {DeviceLine(d)};
    const KX_DEVICE_INFO& info = d.info;
    return {FormatText("device %d: %s, product 0x%04X, %s, caps 0x%02X, wheel type %d, rim type %d", d.index,
                   Narrow(info.szDeviceName).c_str(), info.wProductId, DeviceTypeName(info.dwDeviceType), d.caps,
                   info.dwWheelType, info.dwRimType),
            FormatText("  firmware 0x%04X.%d (motor 0x%04X, rim 0x%04X), config %d, button module %s, rim LED module %s",
                   info.dwFirmwareVersion, info.dwFirmwareVersionMinor, info.dwFirmwareVersionMotor,
                   info.dwFirmwareVersionRim, info.dwSystemConfigType, info.bButtonModuleConnected ? "yes" : "no",
                   info.bRimLedModule ? "yes" : "no")};
}

std::string DeviceLineCompact(const DeviceEntry& d)
{
    if (!d.bInfo)
        return FormatText("%d device information unreadable", d.index);
    const KX_DEVICE_INFO& info = d.info;
    // The minor, motor and rim firmware versions, the system config and the modules are left out
    // to save columns.
    return FormatText("%d %s 0x%04X %s, caps 0x%02X, fw 0x%04X, wheel %d, rim %d", d.index,
                  Narrow(info.szDeviceName).c_str(), info.wProductId, DeviceTypeName(info.dwDeviceType), d.caps,
                  info.dwFirmwareVersion, info.dwWheelType, info.dwRimType);
}

// Reads exactly three bytes, one per digit, and returns exactly three rows, which the callers
// index without a check.
std::vector<std::string> DigitRows(const uint8_t* digits)
{
    // Segment s of a digit is bit s: a top, b upper right, c lower right,
    // d bottom, e lower left, f upper left, g middle, then the point.
    std::vector<std::string> rows(3);
    for (int i = 0; i < 3; ++i) {
        // Each digit adds four columns to every row, blanks included, so the rows stay 12 wide and
        // text appended to them lines up. For 0x5B, bits 0, 1, 3, 4 and 6 are set: the rows are "
        // _  ", " _| " and "|_  ", a 2. The fourth column of the last row is the point.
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
    lines.push_back(FormatText("%s: %s, product 0x%04X, %s", s.label.c_str(), Narrow(s.name).c_str(), s.productId,
                           ReportCounts(s).c_str()));
    // Other device types have only the heading line and their unknown reports.
    if (s.deviceType == KX_DEVTYPE_WHEEL)
        WheelLines(s, bColour, &lines);
    else if (s.deviceType == KX_DEVTYPE_PEDALS)
        lines.push_back(WideLine("pedal motors", PedalMotorsText(s)));
    for (const KXSim::RigReport& report : s.unknown)
        lines.push_back(WideLine("unknown report", UnknownBytes(report)));
    return lines;
}

std::vector<std::string> StateLinesCompact(const KXSim::RigDeviceState& s, bool bColour)
{
    std::vector<std::string> lines;
    if (s.deviceType == KX_DEVTYPE_WHEEL)
        WheelLinesCompact(s, bColour, &lines);
    else if (s.deviceType == KX_DEVTYPE_PEDALS)
        lines.push_back(CompactLine(s.label.c_str(), "motors " + PedalMotorsText(s) + "  " + ReportCounts(s)));
    else
        lines.push_back(CompactLine(s.label.c_str(), ReportCounts(s)));
    // Only the newest unknown report is shown, to hold the height down; the wide form lists each
    // one in the state.
    if (!s.unknown.empty())
        lines.push_back(CompactLine("unknown", "last " + UnknownBytes(s.unknown.back())));
    return lines;
}

std::string EventLine(const KXSim::RigEvent& event)
{
    // The device is padded to 8 columns so that the texts of successive events line up.
    return FormatText("%-8s %s%s", event.device.c_str(), event.sent ? "sends " : "", ColoursNamed(event.text).c_str());
}

} // namespace KXRig
