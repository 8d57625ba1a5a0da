/*
 * Keeps a requested and a sent set of six LED colours and brings the device up to date with one
 * HID report. The setters change the requested set alone, so a caller can set several LEDs and
 * then submit once. SubmitToDevice checks the channel and lets KXUtil::ColorWordsTakeOver work on
 * both sets and the buffer; a report is queued only if that call tells of a change. Release
 * requests black, submits and deletes the object, and the destructor gives the interface back to
 * the device.
 */
#include "leds/KXCmdLedFLag.h"

#include <cstring>

#include "KXInterfaceTypes.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"
#include "leds/KXControlItems.h"

namespace {

constexpr uint32_t kFlagLedCount = 6;
// Colour word of LED k in record bytes 13 - 2k and 14 - 2k: LED 5 comes first.
constexpr uint32_t kLed0ColorByte = 13;
// ItemSetOn lights red at full level (any percentage of 100 or more).
constexpr int32_t kFullPercent = 255;

} // namespace

KXCmdLedFLag::KXCmdLedFLag(KXDeviceBaseCommon* pDevice) : m_pDevice(pDevice)
{
    const uint8_t CmdBaseWheel[6] = {0xFF, 0x01, 0x01, 0x00, 0x00, 0x00};
    const _COMPONENT_LED NewLed{};
    KXUtil::ItemSetsBuild(&m_CommandSent, &m_CommandRequested, CmdBaseWheel, kFlagLedCount, NewLed);
    m_pICmdUsbHid = KXUtil::ChannelAttach(pDevice, "KXCmdLedFLag::KXCmdLedFLag",
                                          "KXCmdLedFLag::KXCmdLedFLag QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
}

KXCmdLedFLag::~KXCmdLedFLag()
{
    if (m_pDevice != nullptr)
        m_pDevice->InterfaceRelease(KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM);
    DebugTrace(TRACE_FLOW, "KXCmdLedFLag::~KXCmdLedFLag exited.\n");
}

int32_t KXCmdLedFLag::ItemCountGet()
{
    return static_cast<int32_t>(m_CommandRequested.Leds.size());
}

// Index -1 addresses the whole set and gives true whatever the single calls return. Other indexes
// outside 0 to 5 give false here, before ItemSetColor could trace them.
bool KXCmdLedFLag::PrivateColorSetAll(int32_t index, int32_t red, int32_t green, int32_t blue)
{
    if (index == -1) {
        for (int32_t k = 0; k < ItemCountGet(); ++k)
            ItemSetColor(k, red, green, blue);
        return true;
    }
    if (index < 0 || index >= ItemCountGet())
        return false;
    return ItemSetColor(index, red, green, blue);
}

bool KXCmdLedFLag::ItemSetOn(int32_t index)
{
    return PrivateColorSetAll(index, kFullPercent, 0, 0);
}

bool KXCmdLedFLag::ItemSetOff(int32_t index)
{
    return PrivateColorSetAll(index, 0, 0, 0);
}

bool KXCmdLedFLag::PrivateIndexCheck(int32_t index)
{
    if (index >= 0 && index < ItemCountGet())
        return true;
    DebugTrace(TRACE_ERROR, "KXCmdLedFLag::ItemSetColor failed! LedIndex: %d\n", index);
    return false;
}

bool KXCmdLedFLag::ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue)
{
    if (!PrivateIndexCheck(index))
        return false;
    KXUtil::LedColorSet(&m_CommandRequested.Leds[index], red, green, blue);
    return true;
}

// Each component is multiplied by the intensity, so a component of 0 stays dark at any intensity.
bool KXCmdLedFLag::ItemSetColor(int32_t index, int32_t color, int32_t intensity)
{
    if (!PrivateIndexCheck(index))
        return false;
    const KX_LED_COLOR_COMPONENTS c = KXUtil::ColorComponentsGet(color);
    return ItemSetColor(index, c.Red * intensity, c.Green * intensity, c.Blue * intensity);
}

bool KXCmdLedFLag::SubmitToDevice()
{
    if (!KXUtil::ChannelCheck(m_pICmdUsbHid, "KXCmdLedFLag::SubmitToDevice"))
        return false;
    const bool bResult = InternalSendCmdLedColorChange();
    if (!bResult)
        DebugTrace(TRACE_ERROR, "KXCmdLedFLag::SubmitToDevice InternalSendCmdLedColorChange failed!\n");
    return bResult;
}

bool KXCmdLedFLag::InternalSendCmdLedColorChange()
{
    _KX_HID_COMMAND Buffer;
    // Bytes that neither the colour words nor the header fill go out as zero.
    std::memset(&Buffer, 0, sizeof(Buffer));
    // The step of -2 puts LED 5 at 13 - 10 = 3, so the words fill bytes 3 to 14 and leave bytes 0
    // to 2 to the header.
    const bool bChanged =
        KXUtil::ColorWordsTakeOver(&m_CommandSent, m_CommandRequested, &Buffer, kLed0ColorByte, -2);
    if (!bChanged) {
        DebugTrace(TRACE_LED, "KXCmdLedFLag::InternalSendCmdLedColorChange no changes...\n");
        return true;
    }
    std::memcpy(KXUtil::RecordBytes(&Buffer), m_CommandSent.Header, 3);
    const bool bResult = KXUtil::HidCommandQueue(m_pICmdUsbHid, &Buffer);
    if (!bResult)
        DebugTrace(TRACE_ERROR, "KXCmdLedFLag::InternalSendCmdLedColorChange HidSendCommand failed!\n");
    return bResult;
}

// Darkening happens here and not in the destructor, so it needs the channel and the device still
// alive. The pointer is invalid after the call.
void KXCmdLedFLag::Release()
{
    ItemSetOff(-1);
    SubmitToDevice();
    delete this;
}
