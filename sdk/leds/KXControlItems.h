// Helpers shared by the LED, display and rumble-motor command objects.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <utility>

#include "IKXCmdControlBase.h"
#include "leds/KXControlItemRecords.h"
#include "KXHidCommand.h"

class IKXCmdUsbHid;
class KXDeviceBaseCommon;

namespace KXUtil {

// percent clamped to 0..100, then percent / 100 * max in single precision,
// truncated toward zero; the low 8 bits are kept.
uint8_t PercentToLevel(int32_t percent, int32_t max);
// The byte with its bit order reversed (bit 0 becomes bit 7).
uint8_t Reverse8(uint8_t value);

// The components a 0xRRGGBB colour lights; all 0 for a colour outside the table.
KX_LED_COLOR_COMPONENTS ColorComponentsGet(int32_t color);
// Red in bits 0 to 4, green in bits 5 to 10, blue in bits 11 to 15.
uint16_t ColorWordGet(const _COMPONENT_LED& led);
// Stores the colour word most significant byte first in record bytes
// byteIndex and byteIndex + 1.
void ColorWordPut(_KX_HID_COMMAND* pCommand, uint32_t byteIndex, uint16_t word);

// A colour given in percent: the item is on, its colour changed, and its
// levels are red 0..31, green 0..63, blue 0..31.
void LedColorSet(_COMPONENT_LED* pLed, int32_t red, int32_t green, int32_t blue);

// Change detection of on/off items: every requested item marked changed whose
// state differs from the one last sent gives the sent item its state. Counts
// the items that changed and those of them now on; clears the marks.
void SwitchesTakeOver(_COMMAND_LEDS* pSent, _COMMAND_LEDS* pRequested, int32_t* piOnCheck,
                      int32_t* piCheckforChanges);

// What a submission sends, by the sent and the requested mode flag
// (0 all-off mode, 1 item mode).
enum class KXModeAction {
    Nothing, // nothing to send
    Items,   // the items' report
    AllOff,  // the all-off report; the sent flag is the caller's to keep
};
// Item mode requested without any item switched on falls back to the sent
// mode; the first items report puts the sent flag into item mode.
KXModeAction ModeActionDecide(uint8_t* pModeSent, uint8_t* pModeRequested, int32_t iOnCheck,
                              int32_t iCheckforChanges);

// Colour reports that carry every LED: writes the colour word of each LED,
// LED k at record byte firstByte + step * k, taking over the requested levels
// of the LEDs whose colour was set and differs from the one last sent.
// True when at least one LED changed.
bool ColorWordsTakeOver(_COMMAND_LEDS* pSent, const _COMMAND_LEDS& requested, _KX_HID_COMMAND* pCommand,
                        uint32_t firstByte, int32_t step);

// The record as 64 bytes: byte 0 the route, bytes 1 to 63 the payload.
inline uint8_t* RecordBytes(_KX_HID_COMMAND* pCommand)
{
    return reinterpret_cast<uint8_t*>(pCommand);
}
inline const uint8_t* RecordBytes(const _KX_HID_COMMAND* pCommand)
{
    return reinterpret_cast<const uint8_t*>(pCommand);
}

// Zeroes the record and writes the bytes from record byte 0 on (at most 64).
void CommandBuild(_KX_HID_COMMAND* pCommand, std::initializer_list<uint8_t> bytes);
// The white-LED report of the rims: on or off.
void WhiteLedCommandBuild(_KX_HID_COMMAND* pCommand, bool on);

// Takes the object's reference on the device and asks it for its HID channel.
// Returns the channel, or null (logged) without a device or a channel.
IKXCmdUsbHid* ChannelAttach(KXDeviceBaseCommon* pDevice, const char* ownerName, const char* queryFailedMessage);
// False, with "<operation> failed! NULL == m_pICmdUsbHid", when there is no channel.
bool ChannelCheck(IKXCmdUsbHid* pChannel, const char* operation);
// Queues a copy of the record; false without a channel or when queueing fails.
bool HidCommandQueue(IKXCmdUsbHid* pChannel, _KX_HID_COMMAND* pCommand);
// Logs "<prefix>Buffer.u.Raw = " and record bytes 1 to 7.
void HidCommandTrace(uint32_t categoryMask, const char* prefix, const _KX_HID_COMMAND& command);

// Writes the label of an item (cut to the item's name field).
template <typename TItem>
void ItemNameSet(TItem& item, const wchar_t* name)
{
    // The records are packed: element-wise stores keep the name unaligned-safe.
    uint32_t i = 0;
    for (; name[i] != L'\0' && i + 1 < KX_LED_NAME_CHARS; ++i)
        item.szName[i] = name[i];
    item.szName[i] = L'\0';
}

// Fills both item sets of an object: the header and count items, each a
// copy of pattern. When memory runs out (std::bad_alloc reaches the caller)
// neither set is changed, so the two always have the same length.
void ItemSetsBuild(_COMMAND_LEDS* pSent, _COMMAND_LEDS* pRequested, const uint8_t (&header)[KX_COMMAND_HEADER_BYTES],
                   uint32_t count, const _COMPONENT_LED& pattern);

// A command object for the device's interface query, or null when memory
// runs out, in the allocation or anywhere in the constructor.
template <typename T, typename... Args>
T* CommandObjectCreate(Args&&... args)
{
    try {
        return new (std::nothrow) T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace KXUtil
