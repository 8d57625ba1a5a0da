/*
 * Translates numbers, characters and raw segment patterns into 24 on/off items and sends them as
 * one byte per digit. The digit and display setters work on the requested set, mostly through
 * PrivatePatternApply, which marks the segments that differ. SubmitToDevice takes the marked
 * changes over into the sent set, lets the two mode flags decide between an items report, an
 * all-off report and no report, and builds the items report from the sent set. DisplaySetMode
 * stands apart: it queues its own report without touching either set.
 */
#include "leds/KXCmdLedSevenSegmentDisplayThreeDigits.h"

#include "KXInterfaceTypes.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"
#include "leds/KXControlItems.h"

namespace {

constexpr int32_t kDigitCount = 3;
// Seven segments and the decimal point, so that a digit fills one byte. Item index = digit * 8 +
// segment: segment c (bit 2) of digit 1 is item 10.
constexpr int32_t kSegmentsPerDigit = 8;
constexpr int32_t kSegmentCount = kDigitCount * kSegmentsPerDigit;
constexpr uint8_t kDecimalPoint = 0x80;
constexpr int32_t kNumberMax = 999;

// Segment bytes of the decimal digits 0 to 9 (segment a in bit 0).
constexpr uint8_t kDecimalDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// One character and its segment byte, with the same bit order as kDecimalDigits and the decimal
// point in bit 7.
struct FontEntry {
    wchar_t Character;
    uint8_t Segments;
};

// Characters the display can show, matched case-sensitively.
constexpr FontEntry kFont[] = {
    {L'A', 0x77}, {L'B', 0x7C}, {L'C', 0x58}, {L'D', 0x5E}, {L'E', 0x79}, {L'F', 0x71}, {L'G', 0x7D},
    {L'H', 0x76}, {L'I', 0x06}, {L'J', 0x06}, {L'K', 0x75}, {L'L', 0x38}, {L'M', 0x37}, {L'N', 0x54},
    {L'O', 0x5C}, {L'P', 0x73}, {L'Q', 0x67}, {L'R', 0x50}, {L'S', 0x6D}, {L'T', 0x78}, {L'U', 0x3E},
    {L'V', 0x18}, {L'W', 0x7E}, {L'X', 0x76}, {L'Y', 0x6E}, {L'Z', 0x5B}, {L'*', 0x02}, {L'%', 0x0D},
    {L'>', 0x62}, {L'0', 0x3F}, {L'1', 0x06}, {L'2', 0x5B}, {L'3', 0x4F}, {L'4', 0x66}, {L'5', 0x6D},
    {L'6', 0x7D}, {L'7', 0x07}, {L'8', 0x7F}, {L'9', 0x6F}, {L'+', 0x70}, {L'_', 0x08}, {L'.', 0x80},
    {L',', 0x10}, {L';', 0x04}, {L':', 0x41}, {L'/', 0x52}, {L'\\', 0x64}, {L'^', 0x03}, {L'(', 0x21},
    {L')', 0x0C}, {L'[', 0x39}, {L']', 0x0F}, {L'!', 0x09}, {L'?', 0x53}, {L'#', 0x46}, {L'&', 0x62},
    {L'=', 0x48}, {L'<', 0x14},
};

} // namespace

KXCmdLedSevenSegmentDisplayThreeDigits::KXCmdLedSevenSegmentDisplayThreeDigits(KXDeviceBaseCommon* pDevice,
                                                                               bool bOledTranslator)
    : m_pDevice(pDevice), m_bOledTranslator(bOledTranslator)
{
    // Bytes 1 to 4 lead the items and all-off reports. Byte 5 is the mode flag and starts at 0, so
    // no report goes out before some segment is switched on.
    const uint8_t CmdBaseWheel[6] = {0x00, 0xF8, 0x09, 0x01, 0x02, 0x00};
    const _COMPONENT_LED NewLed{};
    KXUtil::ItemSetsBuild(&m_CommandSent, &m_CommandRequested, CmdBaseWheel, kSegmentCount, NewLed);
    m_pICmdUsbHid = KXUtil::ChannelAttach(pDevice,
                                          "KXCmdLedSevenSegmentDisplayThreeDigits::KXCmdLedSevenSegmentDisplayThreeDigits",
                                          "KXCmdLedSevenSegmentDisplayThreeDigits::KXCmdLedSevenSegmentDisplayThreeDigits "
                                          "QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
}

KXCmdLedSevenSegmentDisplayThreeDigits::~KXCmdLedSevenSegmentDisplayThreeDigits()
{
    // ChannelAttach took a device reference in the constructor even if the channel query failed,
    // so what is tested here is the device and not the channel.
    if (m_pDevice != nullptr) {
        if (m_bOledTranslator)
            m_pDevice->Release();
        else
            m_pDevice->InterfaceRelease(KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY);
    }
    DebugTrace(TRACE_FLOW,
               "KXCmdLedSevenSegmentDisplayThreeDigits::~KXCmdLedSevenSegmentDisplayThreeDigits exited.\n");
}

int32_t KXCmdLedSevenSegmentDisplayThreeDigits::ItemCountGet()
{
    return static_cast<int32_t>(m_CommandRequested.Leds.size());
}

int32_t KXCmdLedSevenSegmentDisplayThreeDigits::DigitCountGet()
{
    return kDigitCount;
}

// Index -1 lights all segments, also when they are lit already: clearing the sent states makes the
// next submission count 24 changes, enough for an items report. A single segment that is already
// requested on gives false.
bool KXCmdLedSevenSegmentDisplayThreeDigits::ItemSetOn(int32_t index)
{
    if (index == -1) {
        m_CommandRequested.Header[KX_COMMAND_HEADER_MODE] = 1;
        for (size_t k = 0; k < m_CommandRequested.Leds.size(); ++k) {
            m_CommandRequested.Leds[k].bOn = 1;
            m_CommandRequested.Leds[k].bChanged = 1;
            // Every segment counts as switched on at the next submission.
            m_CommandSent.Leds[k].bOn = 0;
        }
        return true;
    }
    if (index < 0 || index >= ItemCountGet() || m_CommandRequested.Leds[index].bOn != 0)
        return false;
    m_CommandRequested.Header[KX_COMMAND_HEADER_MODE] = 1;
    m_CommandRequested.Leds[index].bOn = 1;
    m_CommandRequested.Leds[index].bChanged = 1;
    return true;
}

bool KXCmdLedSevenSegmentDisplayThreeDigits::ItemSetOff(int32_t index)
{
    if (index == -1) {
        m_CommandRequested.Header[KX_COMMAND_HEADER_MODE] = 0;
        // Marking all the segments lets the next submission bring the sent set to off as well.
        // Otherwise a segment lit again later would look unchanged and not be sent.
        for (_COMPONENT_LED& led : m_CommandRequested.Leds) {
            led.bOn = 0;
            led.bChanged = 1;
        }
        return true;
    }
    if (index < 0 || index >= ItemCountGet() || m_CommandRequested.Leds[index].bOn != 1)
        return false;
    // One dark segment still needs the items report, since mode 0 would blank all three digits.
    m_CommandRequested.Header[KX_COMMAND_HEADER_MODE] = 1;
    m_CommandRequested.Leds[index].bOn = 0;
    m_CommandRequested.Leds[index].bChanged = 1;
    return true;
}

bool KXCmdLedSevenSegmentDisplayThreeDigits::PrivateDigitValid(int32_t digit) const
{
    return digit >= 0 && digit < kDigitCount;
}

// Marks only the segments that change. Going from 8 (0x7F) to 3 (0x4F) differs in 0x30, so just
// segments e and f are marked. The digit must be checked by the caller, because it is used as an
// index without a test.
void KXCmdLedSevenSegmentDisplayThreeDigits::PrivatePatternApply(int32_t digit, uint8_t pattern)
{
    for (int32_t s = 0; s < kSegmentsPerDigit; ++s) {
        _COMPONENT_LED& led = m_CommandRequested.Leds[digit * kSegmentsPerDigit + s];
        const uint8_t bOn = (pattern >> s) & 1;
        // If no segment differs, the mode flag keeps its value too: a blank pattern after
        // ItemSetOff(-1) leaves the all-off request in place.
        if (led.bOn == bOn)
            continue;
        led.bOn = bOn;
        led.bChanged = 1;
        m_CommandRequested.Header[KX_COMMAND_HEADER_MODE] = 1;
    }
}

bool KXCmdLedSevenSegmentDisplayThreeDigits::DigitSetSegments(int32_t digit, bool a, bool b, bool c, bool d, bool e,
                                                              bool f, bool g, bool point)
{
    if (!PrivateDigitValid(digit))
        return false;
    // The array order fixes the bits: a becomes bit 0 and the decimal point bit 7.
    const bool segments[kSegmentsPerDigit] = {a, b, c, d, e, f, g, point};
    uint8_t pattern = 0;
    for (int32_t s = 0; s < kSegmentsPerDigit; ++s) {
        if (segments[s])
            pattern = static_cast<uint8_t>(pattern | (1u << s));
    }
    PrivatePatternApply(digit, pattern);
    return true;
}

bool KXCmdLedSevenSegmentDisplayThreeDigits::DigitSetValue(int32_t digit, int32_t value, bool point)
{
    if (!PrivateDigitValid(digit) || value < 0 || value > 9)
        return false;
    // The point belongs to the pattern, so point = false clears one that was lit. A 7 with point
    // gives 0x07 | 0x80 = 0x87.
    PrivatePatternApply(digit, static_cast<uint8_t>(kDecimalDigits[value] | (point ? kDecimalPoint : 0)));
    return true;
}

bool KXCmdLedSevenSegmentDisplayThreeDigits::DigitSetOff(int32_t digit)
{
    if (!PrivateDigitValid(digit))
        return false;
    for (int32_t s = 0; s < kSegmentsPerDigit; ++s) {
        _COMPONENT_LED& led = m_CommandRequested.Leds[digit * kSegmentsPerDigit + s];
        if (led.bOn != 1)
            continue;
        led.bOn = 0;
        led.bChanged = 1;
    }
    // Set even if the digit was dark already. If nothing has been lit yet, ModeActionDecide puts
    // the flag back to 0 and no report goes out.
    m_CommandRequested.Header[KX_COMMAND_HEADER_MODE] = 1;
    return true;
}

// Numbers outside 0 to 999 are clamped: 1234 shows 999 and -5 shows 000. Leading zeros stay
// visible, so 42 shows 042, and any decimal points go dark.
bool KXCmdLedSevenSegmentDisplayThreeDigits::DisplaySetNumber(int32_t number)
{
    if (number > kNumberMax)
        number = kNumberMax;
    if (number < 0)
        number = 0;
    DigitSetValue(0, number / 100, false);
    DigitSetValue(1, (number % 100) / 10, false);
    DigitSetValue(2, number % 10, false);
    return true;
}

// The character replaces the whole digit, decimal point included; L'.' leaves just the point lit.
// False means a bad digit index only.
bool KXCmdLedSevenSegmentDisplayThreeDigits::DigitSetChar(int32_t digit, wchar_t character)
{
    if (!PrivateDigitValid(digit))
        return false;
    for (const FontEntry& entry : kFont) {
        if (entry.Character == character) {
            PrivatePatternApply(digit, entry.Segments);
            return true;
        }
    }
    // A character without a font entry, such as a space, a lower-case letter or the terminator,
    // blanks the digit.
    DigitSetOff(digit);
    return true;
}

bool KXCmdLedSevenSegmentDisplayThreeDigits::DisplaySetText(const wchar_t* text)
{
    // Reading stops at the terminator: the digits after a short text's end
    // get the terminator, which blanks them. A null text blanks all three.
    bool bEnded = text == nullptr;
    // At most three characters are read; longer text is cut off.
    for (int32_t digit = 0; digit < kDigitCount; ++digit) {
        const wchar_t character = bEnded ? L'\0' : text[digit];
        bEnded = bEnded || character == L'\0';
        DigitSetChar(digit, character);
    }
    return true;
}

bool KXCmdLedSevenSegmentDisplayThreeDigits::SubmitToDevice()
{
    if (!KXUtil::ChannelCheck(m_pICmdUsbHid, "KXCmdLedSevenSegmentDisplayThreeDigits::SubmitToDevice"))
        return false;
    const bool bResult = InternalSendCmdLeds();
    if (!bResult)
        DebugTrace(TRACE_ERROR, "KXCmdLedSevenSegmentDisplayThreeDigits::SubmitToDevice InternalSendCmdLeds failed!\n");
    return bResult;
}

bool KXCmdLedSevenSegmentDisplayThreeDigits::InternalSendCmdLeds()
{
    DebugTrace(TRACE_FLOW, "IKXCmdLedRevs::InternalSendCmdLeds >>\n");
    int32_t iOnCheck = 0;
    int32_t iCheckforChanges = 0;
    // This has to run before the mode decision, which needs both counts, and before the report is
    // built, which reads the sent set. The counts are added to, so they start at 0.
    KXUtil::SwitchesTakeOver(&m_CommandSent, &m_CommandRequested, &iOnCheck, &iCheckforChanges);
    DebugTrace(TRACE_FLOW, "IKXCmdLedRevs::InternalSendCmdLeds iOnCheck = %d\n", iOnCheck);
    DebugTrace(TRACE_FLOW, "IKXCmdLedRevs::InternalSendCmdLeds iCheckforChanges = %d\n", iCheckforChanges);

    switch (KXUtil::ModeActionDecide(&m_CommandSent.Header[KX_COMMAND_HEADER_MODE],
                                     &m_CommandRequested.Header[KX_COMMAND_HEADER_MODE], iOnCheck, iCheckforChanges)) {
    case KXUtil::KXModeAction::Items:
        return InternalSendCmdLedSevenSegment3digitMapValues();
    case KXUtil::KXModeAction::AllOff:
        // No early return when nothing changed: the all-off report repeats.
        return InternalSendCmdAllOff();
    // Having nothing to send counts as success.
    default:
        return true;
    }
}

bool KXCmdLedSevenSegmentDisplayThreeDigits::InternalSendCmdAllOff()
{
    const uint8_t* h = m_CommandSent.Header;
    _KX_HID_COMMAND Buffer;
    // CommandBuild zeroes the rest of the record, so the three digit bytes after the header are 0
    // and all segments go dark.
    KXUtil::CommandBuild(&Buffer, {0x00, h[1], h[2], h[3], h[4]});
    const bool bResult = KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer);
    if (!bResult) {
        KXUtil::HidCommandTrace(TRACE_FLOW, "", Buffer);
        DebugTrace(TRACE_ERROR, "KXCmdLedSevenSegmentDisplayThreeDigits::InternalSendCmdLeds failed!\n");
    }
    return bResult;
}

// Packs all 24 sent states, not just the changed ones, because the report replaces the three
// digits together. Items 9 and 10 on give digits[1] = 0x02 | 0x04 = 0x06, which shows a 1.
bool KXCmdLedSevenSegmentDisplayThreeDigits::InternalSendCmdLedSevenSegment3digitMapValues()
{
    uint8_t digits[kDigitCount] = {};
    for (int32_t i = 0; i < kDigitCount; ++i) {
        for (int32_t s = 0; s < kSegmentsPerDigit; ++s) {
            if (m_CommandSent.Leds[i * kSegmentsPerDigit + s].bOn != 0)
                digits[i] = static_cast<uint8_t>(digits[i] | (1u << s));
        }
    }
    const uint8_t* h = m_CommandSent.Header;
    _KX_HID_COMMAND Buffer;
    // The digit bytes start at byte 5, where the header keeps its mode flag; the flag itself is
    // not sent.
    KXUtil::CommandBuild(&Buffer, {0x00, h[1], h[2], h[3], h[4], digits[0], digits[1], digits[2]});
    const bool bResult = KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer);
    if (!bResult) {
        KXUtil::HidCommandTrace(TRACE_FLOW, "", Buffer);
        DebugTrace(TRACE_ERROR,
                   "KXCmdLedSevenSegmentDisplayThreeDigits::InternalSendCmdLedSevenSegment3digitMapValues failed!\n");
    }
    return bResult;
}

bool KXCmdLedSevenSegmentDisplayThreeDigits::DisplaySetMode(bool mode)
{
    if (!KXUtil::ChannelCheck(m_pICmdUsbHid, "KXCmdLedSevenSegmentDisplayThreeDigits::DisplaySetMode"))
        return false;
    _KX_HID_COMMAND Buffer;
    // This differs from the segment reports in byte 4, and byte 5 carries the mode as 2 or 1.
    // Pending segment changes still wait for SubmitToDevice.
    KXUtil::CommandBuild(&Buffer, {0x00, 0xF8, 0x09, 0x01, 0x18, static_cast<uint8_t>(mode ? 2 : 1)});
    if (!KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer)) {
        DebugTrace(TRACE_ERROR,
                   "KXCmdLedSevenSegmentDisplayThreeDigits::InternalSendCmdLedSevenSegment3digitMapValues failed!\n");
        return false;
    }
    return true;
}

void KXCmdLedSevenSegmentDisplayThreeDigits::Release()
{
    // The off request must come before the submission. If no segment was ever sent, both mode
    // flags are 0 and no report is queued.
    ItemSetOff(-1);
    SubmitToDevice();
    delete this;
}
