/*
 * Keeps two sets of four LED records, one requested and one last sent, and turns their differences
 * into colour reports. The setters change only the requested set; nothing goes out until
 * SubmitToDevice, which compares the sets and queues at most one report. A caller that coloured
 * several LEDs therefore has to submit repeatedly. A mode flag in each set's header tells whether
 * the ring as a whole is on (1) or off (0). Release requests off, submits and destroys the object.
 */
#include "leds/KXCmdLedRingOfLight.h"

#include "KXInterfaceTypes.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"
#include "leds/KXControlItems.h"

namespace {

constexpr uint32_t kRingLedCount = 4;
// Header byte of the sent set that names the LED last found changed.
constexpr uint32_t kHeaderLedIndex = 4;

} // namespace

KXCmdLedRingOfLight::KXCmdLedRingOfLight(KXDeviceBaseCommon* pDevice) : m_pDevice(pDevice)
{
    const uint8_t CmdBaseWheel[6] = {0x00, 0xF8, 0x09, 0x11, 0x00, 0x00};
    // Both sets start with red at 255 but switched off. ItemSetColor(0, 100, 0, 0) thus requests
    // levels equal to the sent ones, and only the differing bOn gets that first colour sent.
    _COMPONENT_LED NewLed{};
    NewLed.Red = 255;
    KXUtil::ItemSetsBuild(&m_CommandSent, &m_CommandRequested, CmdBaseWheel, kRingLedCount, NewLed);
    m_pICmdUsbHid = KXUtil::ChannelAttach(
        pDevice, "KXCmdLedRingOfLight::KXCmdLedRingOfLight",
        "KXCmdLedRingOfLight::KXCmdLedRingOfLight QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
}

KXCmdLedRingOfLight::~KXCmdLedRingOfLight()
{
    // The constructor accepts a null device, so the pointer is tested here too.
    if (m_pDevice != nullptr)
        m_pDevice->InterfaceRelease(KX_INTERFACETYPE_LED_RING_OF_LIGHT);
    DebugTrace(TRACE_FLOW, "KXCmdLedRingOfLight::~KXCmdLedRingOfLight exited.\n");
}

int32_t KXCmdLedRingOfLight::ItemCountGet()
{
    return static_cast<int32_t>(m_CommandRequested.Leds.size());
}

// Index -1 switches the ring as a whole through the mode flag and leaves the LED records alone.
// For a single LED, false means an index out of range or a state that is already requested.
bool KXCmdLedRingOfLight::PrivateLedSwitch(int32_t index, uint8_t bOn)
{
    if (index == -1) {
        m_CommandRequested.Header[KX_COMMAND_HEADER_MODE] = bOn;
        return true;
    }
    if (index < 0 || index >= ItemCountGet() || m_CommandRequested.Leds[index].bOn == bOn)
        return false;
    _COMPONENT_LED& led = m_CommandRequested.Leds[index];
    led.bOn = bOn;
    led.bChanged = 1;
    m_CommandRequested.Header[KX_COMMAND_HEADER_MODE] = 1;
    return true;
}

bool KXCmdLedRingOfLight::ItemSetOn(int32_t index)
{
    return PrivateLedSwitch(index, 1);
}

bool KXCmdLedRingOfLight::ItemSetOff(int32_t index)
{
    return PrivateLedSwitch(index, 0);
}

// The colour arrives in percent: 50 becomes 127, as 127.5 is truncated. The LED is switched on as
// well, even for 0, 0, 0.
bool KXCmdLedRingOfLight::ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue)
{
    if (index < 0 || index >= ItemCountGet())
        return false;
    _COMPONENT_LED& led = m_CommandRequested.Leds[index];
    led.bChanged = 1;
    led.bOn = 1;
    led.Red = KXUtil::PercentToLevel(red, 255);
    led.Green = KXUtil::PercentToLevel(green, 255);
    led.Blue = KXUtil::PercentToLevel(blue, 255);
    led.bColorChanged = 1;
    m_CommandRequested.Header[KX_COMMAND_HEADER_MODE] = 1;
    return true;
}

bool KXCmdLedRingOfLight::SubmitToDevice()
{
    if (!KXUtil::ChannelCheck(m_pICmdUsbHid, "KXCmdLedRingOfLight::SubmitToDevice"))
        return false;
    const bool bResult = InternalSendCmdLedColorChange();
    if (!bResult)
        DebugTrace(TRACE_ERROR, "KXCmdLedRingOfLight::SubmitToDevice InternalSendCmdLedColorChange failed!\n");
    return bResult;
}

// Searches upward for the first coloured LED that differs from the sent set and copies it there,
// so that the next submission moves on. With new colours on LEDs 1 and 3, the first call sends LED
// 1 and the second LED 3. False also covers the case that no LED differs.
bool KXCmdLedRingOfLight::InternalSendCmdLedColorChange()
{
    _KX_HID_COMMAND Buffer;
    KXUtil::CommandBuild(&Buffer, {});
    uint8_t* b = KXUtil::RecordBytes(&Buffer);
    uint8_t& modeSent = m_CommandSent.Header[KX_COMMAND_HEADER_MODE];
    const uint8_t modeRequested = m_CommandRequested.Header[KX_COMMAND_HEADER_MODE];
    bool bSend = false;
    for (uint32_t k = 0; k < m_CommandSent.Leds.size(); ++k) {
        const _COMPONENT_LED& requested = m_CommandRequested.Leds[k];
        _COMPONENT_LED& sent = m_CommandSent.Leds[k];
        // Only LEDs that were given a colour take part; their marks stay set.
        if (requested.bChanged == 0 || requested.bColorChanged == 0)
            continue;
        if (sent.Blue == requested.Blue && sent.Red == requested.Red && sent.Green == requested.Green &&
            sent.bOn == requested.bOn)
            continue;
        m_CommandSent.Header[kHeaderLedIndex] = static_cast<uint8_t>(k);
        DebugTrace(TRACE_FLOW, "KXCmdLedRingOfLight::InternalSendCmdLedColorChange There are Changes!\n");
        sent.Blue = requested.Blue;
        sent.Red = requested.Red;
        sent.Green = requested.Green;
        sent.bOn = requested.bOn;

        if (modeSent == modeRequested && modeRequested == 0)
            return true;
        if (modeSent != modeRequested && modeRequested == 0) {
            bSend = true; // the levels stay 0
            break;
        }
        if (sent.bOn == 0) {
            if (modeSent != modeRequested)
                return true;
            continue;
        }
        modeSent = 1;
        b[5] = sent.Red;
        b[6] = sent.Green;
        b[7] = sent.Blue;
        bSend = true;
        break;
    }
    if (!bSend)
        return false;

    // The copy ends at byte 4: header byte 5 is the mode flag, while byte 5 of the report already
    // holds the red level.
    for (uint32_t i = 1; i <= kHeaderLedIndex; ++i)
        b[i] = m_CommandSent.Header[i];
    DebugTrace(TRACE_FLOW, "R = %d\n", b[5]);
    DebugTrace(TRACE_FLOW, "G = %d\n", b[6]);
    DebugTrace(TRACE_FLOW, "B = %d\n", b[7]);
    const bool bResult = KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer);
    if (!bResult) {
        KXUtil::HidCommandTrace(TRACE_FLOW, "", Buffer);
        DebugTrace(TRACE_ERROR, "KXCmdLedRingOfLight::InternalSendCmdLedColorChange HidSendCommand failed!\n");
    }
    return bResult;
}

void KXCmdLedRingOfLight::Release()
{
    ItemSetOff(-1);
    SubmitToDevice();
    // The object must come from new, and none of its members may be used after this.
    delete this;
}
