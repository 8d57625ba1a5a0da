/*
 * Holds the steps that the command objects share: scaling colours, comparing a requested item set
 * with the sent one, choosing the kind of report, and building and queueing records. An object
 * typically calls ItemSetsBuild and ChannelAttach when constructed. On submission, an on/off
 * display runs SwitchesTakeOver, then ModeActionDecide, then CommandBuild and HidCommandQueue. The
 * functions keep no state of their own; what lasts is in the item sets passed in.
 */
#include "leds/KXControlItems.h"

#include <cstring>

#include "IKXCmdUsbHid.h"
#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"

namespace KXUtil {

uint8_t PercentToLevel(int32_t percent, int32_t max)
{
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    // Truncation rounds halves down: 50 percent of 31 is 15.5 and gives 15, while 100 percent
    // gives exactly max.
    const float level = static_cast<float>(percent) / 100.0f * static_cast<float>(max);
    // |level| <= |max| < 2^31, so the 64-bit conversion is always defined.
    return static_cast<uint8_t>(static_cast<int64_t>(level) & 0xFF);
}

uint8_t Reverse8(uint8_t value)
{
    uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // Bit n moves to bit 7 - n, so 0x06 becomes 0x40 | 0x20 = 0x60.
        if ((value & (1u << bit)) != 0)
            reversed = static_cast<uint8_t>(reversed | (0x80u >> bit));
    }
    return reversed;
}

KX_LED_COLOR_COMPONENTS ColorComponentsGet(int32_t color)
{
    for (const KX_LED_COLOR_COMPONENTS& entry : KX_LED_COLOR_TABLE) {
        if (entry.Color == color)
            return entry;
    }
    return KX_LED_COLOR_COMPONENTS{color, 0, 0, 0};
}

// The levels must fit their fields, as those from LedColorSet do; a larger one would spill into
// the next colour. Red 31, green 31, blue 0 gives 0x001F | 0x03E0 = 0x03FF.
uint16_t ColorWordGet(const _COMPONENT_LED& led)
{
    return static_cast<uint16_t>(led.Red | (led.Green << 5) | (led.Blue << 11));
}

// The index is not checked here, so the caller must make sure that both bytes lie inside the
// record.
void ColorWordPut(_KX_HID_COMMAND* pCommand, uint32_t byteIndex, uint16_t word)
{
    uint8_t* bytes = RecordBytes(pCommand);
    bytes[byteIndex] = static_cast<uint8_t>(word >> 8);
    bytes[byteIndex + 1] = static_cast<uint8_t>(word & 0xFF);
}

void LedColorSet(_COMPONENT_LED* pLed, int32_t red, int32_t green, int32_t blue)
{
    pLed->bChanged = 1;
    pLed->bOn = 1;
    pLed->Red = PercentToLevel(red, 31);
    pLed->Green = PercentToLevel(green, 63);
    pLed->Blue = PercentToLevel(blue, 31);
    pLed->bColorChanged = 1;
}

void SwitchesTakeOver(_COMMAND_LEDS* pSent, _COMMAND_LEDS* pRequested, int32_t* piOnCheck,
                      int32_t* piCheckforChanges)
{
    const size_t count = pSent->Leds.size() < pRequested->Leds.size() ? pSent->Leds.size() : pRequested->Leds.size();
    for (size_t k = 0; k < count; ++k) {
        _COMPONENT_LED& requested = pRequested->Leds[k];
        _COMPONENT_LED& sent = pSent->Leds[k];
        // An item without a mark is skipped even if its states differ, so a setter has to set
        // bChanged.
        if (requested.bChanged != 1)
            continue;
        // Switching on raises both counts, switching off only the change count. An item toggled
        // back before the submission counts as neither, yet loses its mark.
        if (requested.bOn != sent.bOn) {
            sent.bOn = requested.bOn;
            if (sent.bOn == 1)
                ++*piOnCheck;
            ++*piCheckforChanges;
        }
        requested.bChanged = 0;
    }
}

KXModeAction ModeActionDecide(uint8_t* pModeSent, uint8_t* pModeRequested, int32_t iOnCheck,
                              int32_t iCheckforChanges)
{
    // With equal flags, changes matter only in item mode; in all-off mode they cause no report.
    if (*pModeSent == *pModeRequested)
        return *pModeRequested == 1 && iCheckforChanges != 0 ? KXModeAction::Items : KXModeAction::Nothing;
    if (*pModeRequested == 1) {
        // From all-off to item mode with no item newly on, the display would stay dark, so the
        // request is withdrawn.
        if (iOnCheck == 0) {
            *pModeRequested = *pModeSent;
            return KXModeAction::Nothing;
        }
        *pModeSent = 1;
        return KXModeAction::Items;
    }
    // Neither flag is changed here, so the same request gives AllOff again until the caller
    // updates the sent flag or item mode is requested.
    return KXModeAction::AllOff;
}

bool ColorWordsTakeOver(_COMMAND_LEDS* pSent, const _COMMAND_LEDS& requested, _KX_HID_COMMAND* pCommand,
                        uint32_t firstByte, int32_t step)
{
    bool bChanged = false;
    const size_t count = pSent->Leds.size() < requested.Leds.size() ? pSent->Leds.size() : requested.Leds.size();
    for (size_t k = 0; k < count; ++k) {
        const _COMPONENT_LED& wanted = requested.Leds[k];
        _COMPONENT_LED& sent = pSent->Leds[k];
        // Computed in signed 64 bits because step may be negative: from firstByte 17 with step -2,
        // LED 8 lands at byte 1.
        const int64_t byteIndex = static_cast<int64_t>(firstByte) + static_cast<int64_t>(step) * static_cast<int64_t>(k);
        // Byte 0 is the route and a word takes two bytes, so the first LED that does not fit ends
        // the loop.
        if (byteIndex < 1 || byteIndex + 1 >= static_cast<int64_t>(KX_HID_COMMAND_SIZE))
            break;
        if (wanted.bColorChanged == 1 &&
            (wanted.Red != sent.Red || wanted.Green != sent.Green || wanted.Blue != sent.Blue)) {
            sent.Red = wanted.Red;
            sent.Green = wanted.Green;
            sent.Blue = wanted.Blue;
            bChanged = true;
        }
        // Unchanged LEDs are written too; left out, their bytes would not carry the colour they
        // already show.
        ColorWordPut(pCommand, static_cast<uint32_t>(byteIndex), ColorWordGet(sent));
    }
    return bChanged;
}

void CommandBuild(_KX_HID_COMMAND* pCommand, std::initializer_list<uint8_t> bytes)
{
    // Callers rely on the bytes they do not list being 0.
    std::memset(pCommand, 0, sizeof(*pCommand));
    uint8_t* b = RecordBytes(pCommand);
    uint32_t i = 0;
    for (uint8_t value : bytes) {
        if (i >= KX_HID_COMMAND_SIZE)
            break;
        b[i++] = value;
    }
}

void WhiteLedCommandBuild(_KX_HID_COMMAND* pCommand, bool on)
{
    CommandBuild(pCommand, {0x00, 0xF8, 0x09, 0x02, static_cast<uint8_t>(on ? 1 : 0)});
}

IKXCmdUsbHid* ChannelAttach(KXDeviceBaseCommon* pDevice, const char* ownerName, const char* queryFailedMessage)
{
    if (pDevice == nullptr) {
        DebugTrace(TRACE_ERROR, "%s failed! NULL == m_pDevice\n", ownerName);
        return nullptr;
    }
    // The reference is kept even if the query below fails, because the owners' destructors give it
    // back without looking at the channel.
    pDevice->AddRef();
    IKXCmdUsbHid* pChannel = nullptr;
    if (pDevice->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&pChannel)) != KX_SUCCESS) {
        DebugTrace(TRACE_ERROR, "%s", queryFailedMessage);
        return nullptr;
    }
    return pChannel;
}

bool ChannelCheck(IKXCmdUsbHid* pChannel, const char* operation)
{
    if (pChannel != nullptr)
        return true;
    DebugTrace(TRACE_ERROR, "%s failed! NULL == m_pICmdUsbHid\n", operation);
    return false;
}

bool HidCommandQueue(IKXCmdUsbHid* pChannel, _KX_HID_COMMAND* pCommand)
{
    return pChannel != nullptr && pChannel->HidSendCommand(pCommand);
}

void HidCommandTrace(uint32_t categoryMask, const char* prefix, const _KX_HID_COMMAND& command)
{
    const uint8_t* b = RecordBytes(&command);
    DebugTrace(categoryMask, "%sBuffer.u.Raw = %02x %02x %02x %02x %02x %02x %02x\n", prefix, b[1], b[2], b[3], b[4],
               b[5], b[6], b[7]);
}

void ItemSetsBuild(_COMMAND_LEDS* pSent, _COMMAND_LEDS* pRequested, const uint8_t (&header)[KX_COMMAND_HEADER_BYTES],
                   uint32_t count, const _COMPONENT_LED& pattern)
{
    // Both allocations come first, as they are what can throw; the copies and swaps after them
    // cannot fail halfway.
    std::vector<_COMPONENT_LED> sent(count, pattern);
    std::vector<_COMPONENT_LED> requested(count, pattern);
    std::memcpy(pSent->Header, header, sizeof(pSent->Header));
    std::memcpy(pRequested->Header, header, sizeof(pRequested->Header));
    pSent->Leds.swap(sent);
    pRequested->Leds.swap(requested);
}

} // namespace KXUtil
