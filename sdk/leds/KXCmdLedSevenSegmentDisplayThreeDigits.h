// Three seven-segment digits with decimal points; the 24 segments are the
// items. Changes go out as one report with one byte per digit.
#pragma once

#include <cstdint>

#include "IKXCmdLedSevenSegmentDisplayThreeDigits.h"
#include "leds/KXControlItemRecords.h"

class IKXCmdUsbHid;
class KXDeviceBaseCommon;

class KXCmdLedSevenSegmentDisplayThreeDigits : public IKXCmdLedSevenSegmentDisplayThreeDigits {
public:
    // bOledTranslator: the object serves the OLED display and gives its device
    // reference back with the device's Release.
    KXCmdLedSevenSegmentDisplayThreeDigits(KXDeviceBaseCommon* pDevice, bool bOledTranslator);

    int32_t ItemCountGet() override;
    bool ItemSetOn(int32_t index) override;
    bool ItemSetOff(int32_t index) override;
    bool SubmitToDevice() override;
    void Release() override;
    int32_t DigitCountGet() override;
    bool DigitSetSegments(int32_t digit, bool a, bool b, bool c, bool d, bool e, bool f, bool g,
                          bool point) override;
    bool DigitSetValue(int32_t digit, int32_t value, bool point) override;
    bool DigitSetOff(int32_t digit) override;
    bool DisplaySetNumber(int32_t number) override;
    bool DigitSetChar(int32_t digit, wchar_t character) override;
    bool DisplaySetText(const wchar_t* text) override;
    virtual ~KXCmdLedSevenSegmentDisplayThreeDigits();

    // Queues the display-mode report at once (used by the OLED display).
    bool DisplaySetMode(bool mode);

private:
    bool InternalSendCmdLeds();
    bool InternalSendCmdLedSevenSegment3digitMapValues();
    bool InternalSendCmdAllOff();
    bool PrivateDigitValid(int32_t digit) const;
    // Segment s of the digit takes bit s of the pattern.
    void PrivatePatternApply(int32_t digit, uint8_t pattern);

    _COMMAND_LEDS m_CommandSent{};
    _COMMAND_LEDS m_CommandRequested{};
    KXDeviceBaseCommon* m_pDevice;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
    bool m_bOledTranslator;
};
