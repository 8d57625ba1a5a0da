/*
 * Drives rev LEDs that are switched singly or, on some rims, lit as a colour. Setters record
 * wishes in the requested set; SubmitToDevice first handles the white LED, then moves the changes
 * into the sent set and builds a report from that. A pending colour goes first and takes the place
 * of the mask report, otherwise the mode bytes decide between a mask report, an all-off report and
 * none. The derived constructors must build the item sets, and the derived destructors request
 * darkness before the base destructor gives the interface back. Mirror and translator reports
 * bypass the sets and are queued directly.
 */
#include "leds/KXCmdLedRevsBase.h"

#include <cstring>

#include "KXInterfaceTypes.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"
#include "discovery/KXDeviceCatalogue.h"
#include "leds/KXControlItems.h"

namespace {

constexpr uint8_t kWheelBaseCommand = 0x13;
constexpr int32_t kRimTypeNoMirror = 10;
// The mask report carries the LEDs as the low bits of a 32-bit word at most.
constexpr uint32_t kMaskBits = 32;

// Rev LEDs a colour component lights in the rim mask layout (LED 0 in bit 8,
// LEDs 1 to 8 in bits 7 down to 0): red 3 to 5, green 0 to 2, blue 6 to 8.
constexpr uint32_t kColorMaskRed = 0x038;
constexpr uint32_t kColorMaskGreen = 0x1C0;
constexpr uint32_t kColorMaskBlue = 0x007;

} // namespace

// The wheel type is not used at this level. The item sets stay empty, and ItemCountGet gives 0,
// until the derived constructor calls InternalItemSetsBuild.
KXCmdLedRevsBase::KXCmdLedRevsBase(KXDeviceBaseCommon* pDevice, int32_t /*wheelType*/, int32_t rimType,
                                   int32_t interfaceType)
    : m_InterfaceType(interfaceType), m_RimType(rimType), m_pDevice(pDevice)
{
    m_pICmdUsbHid = KXUtil::ChannelAttach(
        pDevice, "KXCmdLedRevsBase::KXCmdLedRevsBase",
        "KXCmdLedRevsBase::KXCmdLedRevsBase QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
}

// Runs after the derived destructor, so any off reports are already queued. Mirroring is switched
// on and an enabled translator switched off before the interface is released.
KXCmdLedRevsBase::~KXCmdLedRevsBase()
{
    SyncRevLedsCmdSend(true);
    if (m_bTranslatorEnabled) {
        RevLedTranslatorEnable(false);
        m_bTranslatorEnabled = false;
    }
    if (m_pDevice != nullptr)
        m_pDevice->InterfaceRelease(static_cast<uint32_t>(m_InterfaceType));
    DebugTrace(TRACE_FLOW, "IKXCmdLedRevs::~KXCmdLedRevsBase exited.\n");
}

void KXCmdLedRevsBase::InternalItemSetsBuild(const uint8_t (&header)[6], uint32_t count, bool bTranslatorNeeded)
{
    m_bTranslatorNeeded = bTranslatorNeeded;
    _COMPONENT_LED NewLed{};
    KXUtil::ItemNameSet(NewLed, L"RevLed");
    KXUtil::ItemSetsBuild(&m_CommandSent, &m_CommandRequested, header, count, NewLed);
}

int32_t KXCmdLedRevsBase::ItemCountGet()
{
    return static_cast<int32_t>(m_CommandRequested.Leds.size());
}

// The latest request wins: switching an LED drops a colour that was set but not yet submitted. For
// example, ItemSetColor on LED 0 followed by ItemSetOn(-1) and one submit leads to a switch
// request, not a colour report.
void KXCmdLedRevsBase::PrivateLedSwitch(_COMPONENT_LED& led, uint8_t bOn)
{
    led.bOn = bOn;
    led.bChanged = 1;
    led.bColorChanged = 0;
}

// Index -1 marks the whole set as changed, even LEDs that are already on. A single LED that is
// already on gives false and leaves the request as it was, so false does not always mean a bad
// index.
bool KXCmdLedRevsBase::ItemSetOn(int32_t index)
{
    DebugTrace(TRACE_FLOW, "IKXCmdLedRevs::ItemSetOn >>\n");
    if (index == -1) {
        m_CommandRequested.Header[KX_COMMAND_HEADER_MODE] = 1;
        for (_COMPONENT_LED& led : m_CommandRequested.Leds)
            PrivateLedSwitch(led, 1);
        return true;
    }
    if (index < 0 || index >= ItemCountGet() || m_CommandRequested.Leds[index].bOn != 0)
        return false;
    m_CommandRequested.Header[KX_COMMAND_HEADER_MODE] = 1;
    PrivateLedSwitch(m_CommandRequested.Leds[index], 1);
    return true;
}

// Mirrors ItemSetOn, except for the mode byte: only the call for the whole set writes 0, which
// asks for all off. A single LED that is already off gives false.
bool KXCmdLedRevsBase::ItemSetOff(int32_t index)
{
    if (index == -1) {
        m_CommandRequested.Header[KX_COMMAND_HEADER_MODE] = 0;
        for (_COMPONENT_LED& led : m_CommandRequested.Leds)
            PrivateLedSwitch(led, 0);
        return true;
    }
    if (index < 0 || index >= ItemCountGet() || m_CommandRequested.Leds[index].bOn != 1)
        return false;
    // A single LED goes dark through the mask report.
    m_CommandRequested.Header[KX_COMMAND_HEADER_MODE] = 1;
    PrivateLedSwitch(m_CommandRequested.Leds[index], 0);
    return true;
}

// Unlike the switch methods, this does not accept -1. An empty item set fails too, which protects
// the access to Leds[0] in the setters.
bool KXCmdLedRevsBase::PrivateColorIndexCheck(int32_t index)
{
    // Only LED 0 takes a colour.
    if (index == 0 && !m_CommandRequested.Leds.empty())
        return true;
    DebugTrace(TRACE_ERROR, "KXCmdLedFLag::ItemSetColor failed! LedIndex: %d\n", index);
    return false;
}

// The rim type is checked as well as the index, so rims other than types 7 and 8 get false and
// keep their pending switches.
bool KXCmdLedRevsBase::ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue)
{
    if (!PrivateColorIndexCheck(index) || !PrivateRimTakesColor())
        return false;
    KXUtil::LedColorSet(&m_CommandRequested.Leds[0], red, green, blue);
    m_CommandRequested.Header[KX_COMMAND_HEADER_MODE] = 1;
    return true;
}

bool KXCmdLedRevsBase::ItemSetColor(int32_t index, int32_t color, int32_t intensity)
{
    if (!PrivateColorIndexCheck(index) || !PrivateRimTakesColor())
        return false;
    const KX_LED_COLOR_COMPONENTS c = KXUtil::ColorComponentsGet(color);
    return ItemSetColor(index, c.Red * intensity, c.Green * intensity, c.Blue * intensity);
}

// The result speaks for the LED reports alone; a white LED report that cannot be queued is traced
// but does not turn it to false.
bool KXCmdLedRevsBase::SubmitToDevice()
{
    if (!KXUtil::ChannelCheck(m_pICmdUsbHid, "KXCmdLedRevsBase::SubmitToDevice"))
        return false;
    InternalSendCmdRimWhiteLED();
    const bool bResult = InternalSendCmdLeds();
    if (!bResult)
        DebugTrace(TRACE_ERROR, "IKXCmdLedRevs::InternalSendCmdLeds failed!\n");
    return bResult;
}

void KXCmdLedRevsBase::Release()
{
    delete this;
}

// Compares the wish with the state last taken over, so repeated submits with the same wish queue
// nothing.
bool KXCmdLedRevsBase::InternalSendCmdRimWhiteLED()
{
    if (m_bWhiteLedRequested == m_bWhiteLedSent)
        return true;
    m_bWhiteLedSent = m_bWhiteLedRequested;
    DebugTrace(TRACE_ERROR, "KXCmdLedRevsBase::InternalSendCmdRimWhiteLED >>\n");
    _KX_HID_COMMAND Buffer;
    KXUtil::WhiteLedCommandBuild(&Buffer, m_bWhiteLedSent);
    const bool bResult = KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer);
    if (!bResult)
        KXUtil::HidCommandTrace(TRACE_FLOW, "", Buffer);
    return bResult;
}

// Gathers changes from both kinds of request, then chooses at most one LED report for this submit.
// No change at all counts as success.
bool KXCmdLedRevsBase::InternalSendCmdLeds()
{
    DebugTrace(TRACE_FLOW, "IKXCmdLedRevs::InternalSendCmdLeds >>\n");
    int32_t iOnCheck = 0;
    int32_t iCheckforChanges = 0;
    KXUtil::SwitchesTakeOver(&m_CommandSent, &m_CommandRequested, &iOnCheck, &iCheckforChanges);
    // Colours after the switches: each LED's steps touch only that LED.
    for (size_t k = 0; k < m_CommandRequested.Leds.size(); ++k) {
        _COMPONENT_LED& requested = m_CommandRequested.Leds[k];
        if (requested.bColorChanged != 1)
            continue;
        // The whole item moves over, levels included. The mark stays set in the sent set because
        // InternalSendCmdLedColorChange looks for it there; clearing it in the requested set keeps
        // the next submit from taking the same colour again.
        m_CommandSent.Leds[k] = requested;
        m_CommandSent.Leds[k].bColorChanged = 1;
        ++iCheckforChanges;
        requested.bColorChanged = 0;
    }
    DebugTrace(TRACE_FLOW, "IKXCmdLedRevs::InternalSendCmdLeds iOnCheck = %d\n", iOnCheck);
    DebugTrace(TRACE_FLOW, "IKXCmdLedRevs::InternalSendCmdLeds iCheckforChanges = %d\n", iCheckforChanges);
    if (iCheckforChanges == 0)
        return true;
    // A colour is shown on the same LEDs that the mask report switches, so a mask report after it
    // would overwrite it. True here means a colour was pending.
    if (InternalSendCmdLedColorChange())
        return true;

    switch (KXUtil::ModeActionDecide(&m_CommandSent.Header[KX_COMMAND_HEADER_MODE],
                                     &m_CommandRequested.Header[KX_COMMAND_HEADER_MODE], iOnCheck, iCheckforChanges)) {
    case KXUtil::KXModeAction::Items:
        return InternalSendCmdLedRevsWithChanges();
    case KXUtil::KXModeAction::AllOff:
        return InternalSendCmdAllOff();
    default:
        return true;
    }
}

// Header bytes 1 to 3 are enough here; no mask is passed along.
bool KXCmdLedRevsBase::InternalSendCmdAllOff()
{
    const uint8_t* h = m_CommandSent.Header;
    _KX_HID_COMMAND Buffer;
    KXUtil::CommandBuild(&Buffer, {0x00, h[1], h[2], h[3]});
    KXUtil::HidCommandTrace(TRACE_HID, "KXCmdLedRevsBase ", Buffer);
    const bool bResult = KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer);
    if (!bResult)
        DebugTrace(TRACE_ERROR, "IKXCmdLedRevs::InternalSendCmdLeds HidSendCommand failed!\n");
    return bResult;
}

// Builds the full mask from the sent set, not just the changed LEDs, so unchanged LEDs keep their
// state. The third header byte selects the wheel base or the rim layout.
bool KXCmdLedRevsBase::InternalSendCmdLedRevsWithChanges()
{
    DebugTrace(TRACE_FLOW, "IKXCmdLedRevs::InternalSendCmdLedRevsWithChanges >>\n");
    // LED 0 is the most significant of the n bits, LED n-1 is bit 0.
    const size_t n = m_CommandSent.Leds.size();
    uint32_t N = 0;
    for (size_t k = 0; k < n; ++k) {
        // With nine LEDs, LED 0 gets shift 8 and LED 8 gets shift 0. LEDs whose shift would be 32
        // or more are left out, as shifting a 32-bit value that far is undefined.
        const size_t shift = n - 1 - k;
        if (m_CommandSent.Leds[k].bOn != 0 && shift < kMaskBits)
            N |= 1u << shift;
    }
    _KX_HID_COMMAND Buffer;
    std::memset(&Buffer, 0, sizeof(Buffer));
    uint8_t* b = KXUtil::RecordBytes(&Buffer);
    b[1] = m_CommandSent.Header[1];
    b[2] = m_CommandSent.Header[2];
    // The wheel base takes the last LED alone in b[4] and the ones before it in b[3]. With LEDs 0
    // and 8 of nine on, N is 0x101: (N >> 1) & 0xFF is 0x80 before Reverse8, and b[4] is 1.
    if (m_CommandSent.Header[2] == kWheelBaseCommand) {
        b[3] = KXUtil::Reverse8(static_cast<uint8_t>((N >> 1) & 0xFF));
        b[4] = static_cast<uint8_t>(N & 1);
    } else {
        // The rim takes the mask high byte first: N = 0x101 gives 0x01 in b[4] and 0x01 in b[5].
        b[3] = m_CommandSent.Header[3];
        b[4] = static_cast<uint8_t>((N >> 8) & 0xFF);
        b[5] = static_cast<uint8_t>(N & 0xFF);
        // The translator report has to be queued ahead of the mask report it applies to. The flag
        // keeps later mask reports from repeating it until a colour report switches the translator
        // off again.
        if (m_bTranslatorNeeded && !m_bTranslatorEnabled) {
            RevLedTranslatorEnable(true);
            m_bTranslatorEnabled = true;
        }
    }
    KXUtil::HidCommandTrace(TRACE_HID, "KXCmdLedRevsBase ", Buffer);
    const bool bResult = KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer);
    if (!bResult)
        DebugTrace(TRACE_ERROR, "IKXCmdLedRevs::InternalSendCmdLeds HidSendCommand failed!\n");
    DebugTrace(TRACE_FLOW, "IKXCmdLedRevs::InternalSendCmdLedRevsWithChanges <<\n");
    return bResult;
}

// Returns whether a colour was pending, not whether its report was queued; the caller uses this to
// skip the mask report.
bool KXCmdLedRevsBase::InternalSendCmdLedColorChange()
{
    DebugTrace(TRACE_FLOW, "KXCmdLedRevsBase::InternalSendCmdLedColorChange >>\n");
    if (m_CommandSent.Leds.empty() || m_CommandSent.Leds[0].bColorChanged == 0)
        return false;
    // Counterpart of the step before a rim mask report: the translator goes off before the colour
    // report is queued.
    if (m_bTranslatorNeeded && m_bTranslatorEnabled) {
        RevLedTranslatorEnable(false);
        m_bTranslatorEnabled = false;
    }
    // Only whether a level is zero matters; the levels themselves are not sent.
    _COMPONENT_LED& led = m_CommandSent.Leds[0];
    // Nonzero components add their groups of three LEDs. Red and green together give 0x038 | 0x1C0
    // = 0x1F8, sent as 0x01 and 0xF8; black gives 0 and darkens all nine.
    uint32_t mask = 0;
    if (led.Red != 0)
        mask |= kColorMaskRed;
    if (led.Green != 0)
        mask |= kColorMaskGreen;
    if (led.Blue != 0)
        mask |= kColorMaskBlue;
    const uint8_t* h = m_CommandSent.Header;
    _KX_HID_COMMAND Buffer;
    KXUtil::CommandBuild(&Buffer,
                         {0x00, h[1], h[2], h[3], static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask & 0xFF)});
    if (!KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer)) {
        KXUtil::HidCommandTrace(TRACE_FLOW, "", Buffer);
        DebugTrace(TRACE_ERROR, "KXCmdLedRevsBase::InternalSendCmdLedColorChange HidSendCommand failed!\n");
    }
    led.bColorChanged = 0;
    DebugTrace(TRACE_FLOW, "KXCmdLedRevsBase::InternalSendCmdLedColorChange <<\n");
    return true;
}

// Takes effect without SubmitToDevice. Rims of type 10 are refused before the channel is looked
// at, and true says that the report was attempted, since queue failures are only traced.
bool KXCmdLedRevsBase::RimToBaseRevLedsMirrorEnable(bool enable)
{
    DebugTrace(TRACE_FLOW, "IKXCmdLedRevs::RimToBaseRevLedsMirrorEnable <<\n");
    if (m_RimType == kRimTypeNoMirror)
        return false;
    if (!KXUtil::ChannelCheck(m_pICmdUsbHid, "KXCmdLedRevsBase::RimToBaseRevLedsMirrorEnable"))
        return false;
    SyncRevLedsCmdSend(enable);
    DebugTrace(TRACE_FLOW, "IKXCmdLedRevs::RimToBaseRevLedsMirrorEnable <<\n");
    return true;
}

// The last byte is inverted against the parameter: 0x00 enables mirroring and 0xFF disables it.
void KXCmdLedRevsBase::SyncRevLedsCmdSend(bool enable)
{
    DebugTrace(TRACE_FLOW, "KXCmdLedRevsBase::SyncRevLedsCmdSend <<\n");
    _KX_HID_COMMAND Buffer;
    KXUtil::CommandBuild(&Buffer, {0x00, 0xF8, 0x14, static_cast<uint8_t>(enable ? 0x00 : 0xFF)});
    if (!KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer))
        DebugTrace(TRACE_ERROR, "IKXCmdLedRevs::SyncRevLedsCmdSend HidSendCommand failed!\n");
    DebugTrace(TRACE_FLOW, "KXCmdLedRevsBase::SyncRevLedsCmdSend <<\n");
}

// Leaves m_bTranslatorEnabled alone, so each caller must update the flag itself to keep it in step
// with the device.
void KXCmdLedRevsBase::RevLedTranslatorEnable(bool enable)
{
    DebugTrace(TRACE_FLOW, "KXCmdLedRevsBase::RevLedTranslatorEnable %d>>\n", enable ? 1 : 0);
    _KX_HID_COMMAND Buffer;
    KXUtil::CommandBuild(&Buffer, {0x00, 0xF8, 0x09, 0x07, static_cast<uint8_t>(enable ? 1 : 0)});
    if (!KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer))
        DebugTrace(TRACE_ERROR, "IKXCmdLedRevs::RevLedTranslatorEnable HidSendCommand failed!\n");
    DebugTrace(TRACE_FLOW, "KXCmdLedRevsBase::RevLedTranslatorEnable <<\n");
}

// Only records the wish; the next SubmitToDevice compares it with the sent state and queues the
// report.
void KXCmdLedRevsBase::RimWhiteLEDSet(bool on)
{
    DebugTrace(TRACE_FLOW, "KXCmdLedRevsBase::RimWhiteLEDSet >>\n");
    m_bWhiteLedRequested = on;
    DebugTrace(TRACE_FLOW, "KXCmdLedRevsBase::RimWhiteLEDSet <<\n");
}

KXCmdLedRevsWheelRim::KXCmdLedRevsWheelRim(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType)
    : KXCmdLedRevsBase(pDevice, wheelType, rimType, KX_INTERFACETYPE_LED_REVS_WHEEL_RIM)
{
    const uint8_t CmdBaseWheel[6] = {0x00, 0xF8, 0x09, 0x08, 0x00, 0x00};
    // Types 7 and 8 are also the ones that PrivateRimTakesColor accepts, so the translator is
    // switched just on rims that can change between mask and colour reports.
    InternalItemSetsBuild(CmdBaseWheel, 9, rimType == 7 || rimType == 8);
}

// Must submit here, while the base part still holds the item sets and the channel. The base
// destructor then sends its mirror and translator reports and releases the interface.
KXCmdLedRevsWheelRim::~KXCmdLedRevsWheelRim()
{
    RimWhiteLEDSet(false);
    for (int32_t i = 0; i < ItemCountGet(); ++i)
        KXCmdLedRevsBase::ItemSetColor(i, 0, 0, 0);
    ItemSetOff(-1);
    SubmitToDevice();
}

// The 0x13 in the header is what selects the wheel base layout of the mask report. The translator
// is never needed here, so its reports are not sent for a wheel base.
KXCmdLedRevsWheelBase::KXCmdLedRevsWheelBase(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType)
    : KXCmdLedRevsBase(pDevice, wheelType, rimType, KX_INTERFACETYPE_LED_REVS_WHEEL_BASE)
{
    const uint8_t CmdBaseWheel[6] = {0x00, 0xF8, 0x13, 0x00, 0x00, 0x00};
    const uint32_t iCountWheelBaseRevLeds = KXUtil::Device::GetWheelBaseRevLedCount(wheelType);
    DebugTrace(TRACE_FLOW, "KXCmdLedRevsWheelBase::KXCmdLedRevsWheelBase iCountWheelBaseRevLeds = %d\n",
               static_cast<int>(iCountWheelBaseRevLeds));
    InternalItemSetsBuild(CmdBaseWheel, iCountWheelBaseRevLeds, false);
}

// Queues the dark state before the base destructor switches mirroring on and releases the
// interface.
KXCmdLedRevsWheelBase::~KXCmdLedRevsWheelBase()
{
    ItemSetOff(-1);
    SubmitToDevice();
}
