/*
 * Drives wheel rim LEDs whose colours are three on/off bits each, packed into one report. The
 * setters change only the requested state; SubmitToDevice copies touched LEDs to m_CommandSent,
 * PrivateBitsWrite lays their bits into m_Bits, and the whole bit field is queued. m_Bits and the
 * running position m_BitPos live on between submits. The two derived classes supply the header and
 * the LED count, and header byte 3 selects the direction in which the bits are laid.
 */
#include "leds/KXCmdLedBaseNoMultiTopLvl.h"

#include <cstring>

#include "KXInterfaceTypes.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"
#include "leds/KXControlItems.h"

namespace {

// Header byte 3 of the flag variant; the rev variant uses 0x0A.
constexpr uint8_t kFlagCommand = 0x0B;
// Where the flag variant's bit position starts again after LED 5.
constexpr int32_t kFlagBitRestart = 17;
constexpr int32_t kBitsPerLed = 3;
// The colour-flags report carries the first 32 bits in record bytes 4 to 7.
constexpr uint32_t kFirstBitsByte = 4;

// The colour flags ItemSetOn gives an LED, by position.
KX_LED_COLOR_COMPONENTS DefaultFlagsGet(uint32_t index)
{
    // LEDs 0 to 2 are yellow, 3 to 5 red, the rest blue: index 4 gives red 1, green 0, blue 0.
    if (index < 3)
        return {KX_LED_COLOR_YELLOW, 1, 1, 0};
    if (index < 6)
        return {KX_LED_COLOR_RED, 1, 0, 0};
    return {KX_LED_COLOR_BLUE, 0, 0, 1};
}

} // namespace

KXCmdLedBaseNoMultiTopLvl::KXCmdLedBaseNoMultiTopLvl(KXDeviceBaseCommon* pDevice, int32_t startBit,
                                                     int32_t interfaceType)
    : m_InterfaceType(interfaceType), m_pDevice(pDevice), m_BitPos(startBit)
{
    m_pICmdUsbHid = KXUtil::ChannelAttach(
        pDevice, "KXCmdLedBaseNoMultiTopLvl::KXCmdLedBaseNoMultiTopLvl",
        "KXCmdLedBaseNoMultiTopLvl::KXCmdLedBaseNoMultiTopLvl QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
}

KXCmdLedBaseNoMultiTopLvl::~KXCmdLedBaseNoMultiTopLvl()
{
    // The all-off report is queued before InterfaceRelease gives this interface type back to the
    // device.
    ItemSetOff(-1);
    SubmitToDevice();
    if (m_pDevice != nullptr)
        m_pDevice->InterfaceRelease(static_cast<uint32_t>(m_InterfaceType));
}

void KXCmdLedBaseNoMultiTopLvl::InternalItemSetsBuild(const uint8_t (&header)[6], uint32_t count)
{
    const _COMPONENT_LED NewLed{};
    KXUtil::ItemSetsBuild(&m_CommandSent, &m_CommandRequested, header, count, NewLed);
}

int32_t KXCmdLedBaseNoMultiTopLvl::ItemCountGet()
{
    return static_cast<int32_t>(m_CommandRequested.Leds.size());
}

bool KXCmdLedBaseNoMultiTopLvl::PrivateIndexCheck(int32_t index, bool bAllowAll, const char* format)
{
    // An index of -1 stands for every LED and passes only where bAllowAll permits it; format must
    // take the index as its one %d.
    if ((bAllowAll && index == -1) || (index >= 0 && index < ItemCountGet()))
        return true;
    DebugTrace(TRACE_ERROR, format, index);
    return false;
}

bool KXCmdLedBaseNoMultiTopLvl::ItemSetOn(int32_t index)
{
    if (!PrivateIndexCheck(index, true, "KXCmdLedBaseNoMultiTopLvl::ItemSetOn failed! LedIndex: %d\n"))
        return false;
    for (uint32_t k = 0; k < m_CommandRequested.Leds.size(); ++k) {
        if (index != -1 && static_cast<uint32_t>(index) != k)
            continue;
        // The default colour replaces whatever ItemSetColor had requested before.
        const KX_LED_COLOR_COMPONENTS flags = DefaultFlagsGet(k);
        _COMPONENT_LED& led = m_CommandRequested.Leds[k];
        led.bOn = 1;
        led.Red = flags.Red;
        led.Green = flags.Green;
        led.Blue = flags.Blue;
    }
    return true;
}

bool KXCmdLedBaseNoMultiTopLvl::ItemSetOff(int32_t index)
{
    if (!PrivateIndexCheck(index, true, "KXCmdLedBaseNoMultiTopLvl::ItemSetOff failed! LedIndex: %d\n"))
        return false;
    // Off is the colour 0, 0, 0 with bOn still set: only LEDs marked bOn get their bits rewritten,
    // so clearing bOn here instead would leave the old colour standing in m_Bits.
    for (int32_t k = 0; k < ItemCountGet(); ++k) {
        if (index == -1 || index == k)
            ItemSetColor(k, 0, 0, 0);
    }
    return true;
}

bool KXCmdLedBaseNoMultiTopLvl::ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue)
{
    if (!PrivateIndexCheck(index, false, "KXCmdLedBaseNoMultiTopLvl::ItemSetColor failed! LedIndex: %d\n"))
        return false;
    _COMPONENT_LED& led = m_CommandRequested.Leds[index];
    led.Red = red != 0 ? 1 : 0;
    led.Green = green != 0 ? 1 : 0;
    led.Blue = blue != 0 ? 1 : 0;
    // Marks the LED as one to be written, whatever its colour, black included.
    led.bOn = 1;
    return true;
}

bool KXCmdLedBaseNoMultiTopLvl::ItemSetColor(int32_t index, int32_t color, int32_t /*intensity*/)
{
    if (!PrivateIndexCheck(index, false, "KXCmdLedBaseNoMultiTopLvl::ItemSetColor failed! LedIndex: %d\n"))
        return false;
    // Each channel is only on or off here: the intensity plays no part.
    const KX_LED_COLOR_COMPONENTS flags = KXUtil::ColorComponentsGet(color);
    return ItemSetColor(index, flags.Red, flags.Green, flags.Blue);
}

bool KXCmdLedBaseNoMultiTopLvl::RimToBaseRevLedsMirrorEnable(bool /*enable*/)
{
    // Mirroring is refused for either argument.
    return false;
}

void KXCmdLedBaseNoMultiTopLvl::RimWhiteLEDSet(bool on)
{
    // Only noted here; the next SubmitToDevice sends it.
    m_bWhiteLedRequested = on;
}

void KXCmdLedBaseNoMultiTopLvl::PrivateBitSet(int32_t position, uint8_t value)
{
    // A start bit outside the field writes nothing rather than past m_Bits.
    if (position >= 0 && position < static_cast<int32_t>(kBitCount))
        m_Bits[position] = value;
}

void KXCmdLedBaseNoMultiTopLvl::PrivateBitsWrite()
{
    // Both directions put red on the lowest bit of an LED's three and blue on the highest. The
    // flag variant counts down: from position 17 the first LED takes 17 for blue, 16 for green and
    // 15 for red, the sixth takes 2 to 0, and the next step, to -1, wraps to 17.
    const bool bFlags = m_CommandSent.Header[3] == kFlagCommand;
    // Nine rev LEDs make this 27: starting from bit 0 the last LED takes bits 24 to 26, and the
    // step to 27 wraps to 0, ready for the next submit.
    const int32_t bitsEnd = kBitsPerLed * ItemCountGet();
    for (_COMPONENT_LED& led : m_CommandSent.Leds) {
        if (bFlags) {
            if (led.bOn == 1) {
                PrivateBitSet(m_BitPos, led.Blue);
                PrivateBitSet(m_BitPos - 1, led.Green);
                PrivateBitSet(m_BitPos - 2, led.Red);
                led.bOn = 0;
            }
            // The position moves on for LEDs that were not written too; otherwise the next LED's
            // colour would land in this one's bits.
            m_BitPos -= kBitsPerLed;
            if (m_BitPos < 0)
                m_BitPos = kFlagBitRestart;
        } else {
            if (led.bOn == 1) {
                PrivateBitSet(m_BitPos, led.Red);
                PrivateBitSet(m_BitPos + 1, led.Green);
                PrivateBitSet(m_BitPos + 2, led.Blue);
                led.bOn = 0;
            }
            m_BitPos += kBitsPerLed;
            if (m_BitPos >= bitsEnd)
                m_BitPos = 0;
        }
    }
}

bool KXCmdLedBaseNoMultiTopLvl::SubmitToDevice()
{
    if (!KXUtil::ChannelCheck(m_pICmdUsbHid, "KXCmdLedBaseNoMultiTopLvl::SubmitToDevice"))
        return false;
    _KX_HID_COMMAND Buffer;
    // The white LED has a command of its own, queued ahead of the colours and only when the
    // requested state differs from the one last taken over.
    if (m_bWhiteLedRequested != m_bWhiteLedSent) {
        m_bWhiteLedSent = m_bWhiteLedRequested;
        KXUtil::WhiteLedCommandBuild(&Buffer, m_bWhiteLedSent);
        if (!KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer))
            KXUtil::HidCommandTrace(TRACE_FLOW, "", Buffer);
    }

    // The requested bOn is never cleared while the sent one is after each
    // write, so every LED ever touched is written again with its flags.
    for (size_t k = 0; k < m_CommandRequested.Leds.size(); ++k) {
        const _COMPONENT_LED& requested = m_CommandRequested.Leds[k];
        _COMPONENT_LED& sent = m_CommandSent.Leds[k];
        if (requested.bOn == sent.bOn)
            continue;
        sent.bOn = requested.bOn;
        sent.Red = requested.Red;
        sent.Green = requested.Green;
        sent.Blue = requested.Blue;
    }
    PrivateBitsWrite();

    const uint8_t* h = m_CommandSent.Header;
    KXUtil::CommandBuild(&Buffer, {h[0], h[1], h[2], h[3]});
    uint8_t* b = KXUtil::RecordBytes(&Buffer);
    for (uint32_t i = 0; i < kBitCount; ++i) {
        // Bit 17 lands in byte 4 + 17 / 8 = 6 with the mask 1 << 1 = 0x02. Since m_Bits keeps what
        // earlier submits wrote, the report carries the state of all LEDs and not just the
        // changes.
        if (m_Bits[i] != 0)
            b[kFirstBitsByte + i / 8] = static_cast<uint8_t>(b[kFirstBitsByte + i / 8] | (1u << (i % 8)));
    }
    const bool bResult = KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer);
    if (!bResult)
        DebugTrace(TRACE_ERROR, "KXCmdRGBLedRevs::SubmitToDevice InternalSendCmdRGBLedsChanges failed!\n");
    return bResult;
}

void KXCmdLedBaseNoMultiTopLvl::Release()
{
    // Needs an object made with new; nothing may use it after this call.
    delete this;
}

KXCmdLedFlagNoMultiTopLvl::KXCmdLedFlagNoMultiTopLvl(KXDeviceBaseCommon* pDevice, int32_t startBit)
    : KXCmdLedBaseNoMultiTopLvl(pDevice, startBit, KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM)
{
    // Byte 3 is what PrivateBitsWrite tests to count downwards. Six LEDs of three bits fill
    // positions 0 to 17, which is why the restart position is 17.
    const uint8_t CmdBaseWheel[6] = {0x00, 0xF8, 0x09, kFlagCommand, 0x00, 0x00};
    InternalItemSetsBuild(CmdBaseWheel, 6);
}

KXCmdLedFlagNoMultiTopLvl::~KXCmdLedFlagNoMultiTopLvl()
{
    ItemSetOff(-1);
    SubmitToDevice();
}

KXCmdLedRevNoMultiTopLvl::KXCmdLedRevNoMultiTopLvl(KXDeviceBaseCommon* pDevice, int32_t startBit)
    : KXCmdLedBaseNoMultiTopLvl(pDevice, startBit, KX_INTERFACETYPE_LED_REVS_WHEEL_RIM)
{
    // With 0x0A in byte 3 PrivateBitsWrite counts upwards, and the LED count of nine sets its wrap
    // bound, so a different count here moves the wrap as well.
    const uint8_t CmdBaseWheel[6] = {0x00, 0xF8, 0x09, 0x0A, 0x00, 0x00};
    InternalItemSetsBuild(CmdBaseWheel, 9);
}

KXCmdLedRevNoMultiTopLvl::~KXCmdLedRevNoMultiTopLvl()
{
    ItemSetOff(-1);
    SubmitToDevice();
}
