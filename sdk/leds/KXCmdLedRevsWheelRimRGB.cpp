/*
 * Gives each of nine rim LEDs its own colour and sends them in one report. It keeps its own pair
 * of item sets and overrides the setters and SubmitToDevice, so the base's sets stay empty and its
 * mask and colour reports are not used. What it shares with the base is the channel pointer and
 * the base destructor, which still queues the mirror report and releases the interface. Setters
 * record wishes; SubmitToDevice sends a changed white LED first and then the colours.
 */
#include "leds/KXCmdLedRevsWheelRimRGB.h"

#include <cstring>

#include "IKXCmdUsbHid.h"
#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"
#include "leds/KXControlItems.h"

namespace {

constexpr uint32_t kRgbLedCount = 9;
// Colour word of LED k in record bytes 3 + 2k and 4 + 2k.
constexpr uint32_t kFirstColorByte = 3;

// Levels as an LED item stores them, not the percentages that ItemSetColor takes.
struct RgbLevels {
    uint8_t Red;
    uint8_t Green;
    uint8_t Blue;
};

// The colour ItemSetOn gives an LED, by position: yellow, red, blue in threes.
RgbLevels DefaultColorGet(uint32_t index)
{
    if (index < 3)
        return {31, 63, 0};
    if (index < 6)
        return {31, 0, 0};
    return {0, 0, 31};
}

} // namespace

KXCmdLedRevsWheelRimRGB::KXCmdLedRevsWheelRimRGB(KXDeviceBaseCommon* pDevice, int32_t wheelType, int32_t rimType)
    : KXCmdLedRevsBase(pDevice, wheelType, rimType, KX_INTERFACETYPE_LED_REVS_WHEEL_RIM)
{
    const uint8_t CmdBaseWheel[6] = {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00};
    const _COMPONENT_LED NewLed{};
    // Built before the device check, so the object has its nine items even without a device.
    KXUtil::ItemSetsBuild(&m_CommandRGBSent, &m_CommandRGBRequested, CmdBaseWheel, kRgbLedCount, NewLed);
    if (pDevice == nullptr)
        return;
    // The base part holds the same channel; keeping one pointer sends every
    // report of this object, the base's mirror report included, on it.
    IKXCmdUsbHid* pChannel = nullptr;
    // If this query fails, the pointer that the base constructor obtained stays in place.
    if (pDevice->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&pChannel)) != KX_SUCCESS) {
        DebugTrace(TRACE_ERROR, "KXCmdLedFLag::KXCmdLedFLag QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
        return;
    }
    InternalChannelSet(pChannel);
}

// Virtual calls still reach this class here, so the RGB sets are darkened. In the base destructor
// they would reach the base versions with their empty sets.
KXCmdLedRevsWheelRimRGB::~KXCmdLedRevsWheelRimRGB()
{
    ItemSetOff(-1);
    SubmitToDevice();
}

int32_t KXCmdLedRevsWheelRimRGB::ItemCountGet()
{
    return static_cast<int32_t>(m_CommandRGBRequested.Leds.size());
}

// The lowest index tells the callers apart: -1 for switches, where it means the whole set, and 0
// for colours, which need a single LED.
bool KXCmdLedRevsWheelRimRGB::PrivateIndexCheck(int32_t index, int32_t lowest, const char* format)
{
    if (index >= lowest && index < ItemCountGet())
        return true;
    DebugTrace(TRACE_ERROR, format, index);
    return false;
}

// LEDs that are already on are skipped and keep their present colour; unlike in the base class,
// this still gives true.
bool KXCmdLedRevsWheelRimRGB::ItemSetOn(int32_t index)
{
    if (!PrivateIndexCheck(index, -1, "KXCmdRGBLedRevs::ItemSetOn failed! LedIndex: %d\n"))
        return false;
    for (uint32_t k = 0; k < m_CommandRGBRequested.Leds.size(); ++k) {
        _COMPONENT_LED& led = m_CommandRGBRequested.Leds[k];
        if ((index != -1 && static_cast<uint32_t>(index) != k) || led.bOn != 0)
            continue;
        // The levels are written directly, without the percentage conversion of LedColorSet, so
        // the change marks must be set by hand as well.
        const RgbLevels color = DefaultColorGet(k);
        led.bOn = 1;
        led.bChanged = 1;
        led.bColorChanged = 1;
        led.Red = color.Red;
        led.Green = color.Green;
        led.Blue = color.Blue;
    }
    return true;
}

// Off is sent as the colour black, as this report has no on/off bits. LEDs whose bOn is not 1 are
// skipped.
bool KXCmdLedRevsWheelRimRGB::ItemSetOff(int32_t index)
{
    if (!PrivateIndexCheck(index, -1, "KXCmdRGBLedRevs::ItemSetOn failed! LedIndex: %d\n"))
        return false;
    for (uint32_t k = 0; k < m_CommandRGBRequested.Leds.size(); ++k) {
        if ((index != -1 && static_cast<uint32_t>(index) != k) || m_CommandRGBRequested.Leds[k].bOn != 1)
            continue;
        ItemSetColor(static_cast<int32_t>(k), 0, 0, 0);
        // Cleared after the colour call, so it ends up 0 whatever that call stores in the item,
        // and a later ItemSetOn acts on this LED again.
        m_CommandRGBRequested.Leds[k].bOn = 0;
    }
    return true;
}

bool KXCmdLedRevsWheelRimRGB::ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue)
{
    if (!PrivateIndexCheck(index, 0, "KXCmdRGBLedRevs::ItemSetColor failed! LedIndex: %d\n"))
        return false;
    KXUtil::LedColorSet(&m_CommandRGBRequested.Leds[index], red, green, blue);
    return true;
}

bool KXCmdLedRevsWheelRimRGB::ItemSetColor(int32_t index, int32_t color, int32_t intensity)
{
    if (!PrivateIndexCheck(index, 0, "KXCmdRGBLedRevs::ItemSetColor failed! LedIndex: %d\n"))
        return false;
    const KX_LED_COLOR_COMPONENTS c = KXUtil::ColorComponentsGet(color);
    return ItemSetColor(index, c.Red * intensity, c.Green * intensity, c.Blue * intensity);
}

// Mirroring cannot be switched on request for this rim: nothing is queued and the caller gets
// false.
bool KXCmdLedRevsWheelRimRGB::RimToBaseRevLedsMirrorEnable(bool /*enable*/)
{
    return false;
}

void KXCmdLedRevsWheelRimRGB::RimWhiteLEDSet(bool on)
{
    m_bWhiteLedRequested = on;
}

// As in the base class, a white LED report that fails is traced only, and the result is that of
// the colour report.
bool KXCmdLedRevsWheelRimRGB::SubmitToDevice()
{
    if (!KXUtil::ChannelCheck(InternalChannelGet(), "KXCmdRGBLedRevs::SubmitToDevice"))
        return false;
    if (m_bWhiteLedRequested != m_bWhiteLedSent) {
        m_bWhiteLedSent = m_bWhiteLedRequested;
        _KX_HID_COMMAND Buffer;
        KXUtil::WhiteLedCommandBuild(&Buffer, m_bWhiteLedSent);
        if (!KXUtil::HidCommandQueue(InternalChannelGet(), &Buffer))
            KXUtil::HidCommandTrace(TRACE_FLOW, "", Buffer);
    }
    const bool bResult = InternalSendCmdRGBLedsChanges();
    if (!bResult)
        DebugTrace(TRACE_ERROR, "KXCmdRGBLedRevs::SubmitToDevice InternalSendCmdRGBLedsChanges failed!\n");
    return bResult;
}

bool KXCmdLedRevsWheelRimRGB::InternalSendCmdRGBLedsChanges()
{
    _KX_HID_COMMAND Buffer;
    std::memset(&Buffer, 0, sizeof(Buffer));
    // LED 0 goes to bytes 3 and 4, LED 8 to 3 + 16 = 19 and 20. Bytes 0 to 2 stay free for the
    // header, which is copied in only when there is something to send.
    const bool bChanged =
        KXUtil::ColorWordsTakeOver(&m_CommandRGBSent, m_CommandRGBRequested, &Buffer, kFirstColorByte, 2);
    if (!bChanged) {
        DebugTrace(TRACE_LED, "m_CommandRGBLedRevsBase::InternalSendCmdRGBLedsChanges no changes...\n");
        return true;
    }
    std::memcpy(KXUtil::RecordBytes(&Buffer), m_CommandRGBSent.Header, 3);
    const bool bResult = KXUtil::HidCommandQueue(InternalChannelGet(), &Buffer);
    if (!bResult)
        DebugTrace(TRACE_ERROR, "KXCmdLedRevsBase::InternalSendCmdRGBLedsChanges HidSendCommand failed!\n");
    return bResult;
}

// The destructor darkens the LEDs, so deleting is enough; the pointer must not be used afterwards.
void KXCmdLedRevsWheelRimRGB::Release()
{
    delete this;
}
