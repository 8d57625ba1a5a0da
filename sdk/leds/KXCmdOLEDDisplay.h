// The rim's OLED display: owns no items of its own and forwards every
// operation to a seven-segment object the device created for it.
#pragma once

#include <cstdint>

#include "IKXCmdOLEDDisplay.h"

class KXCmdLedSevenSegmentDisplayThreeDigits;
class KXDeviceBaseCommon;

class KXCmdOLEDDisplay : public IKXCmdOLEDDisplay {
public:
    // Takes over the seven-segment object (not null).
    KXCmdOLEDDisplay(KXDeviceBaseCommon* pDevice, KXCmdLedSevenSegmentDisplayThreeDigits* pTranslator);

    int32_t ItemCountGet() override;
    bool ItemSetOn(int32_t index) override;
    bool ItemSetOff(int32_t index) override;
    bool SubmitToDevice() override;
    void Release() override;
    bool DigitSetChar(int32_t position, wchar_t character) override;
    bool DisplaySetText(const wchar_t* text) override;
    bool DisplaySetMode(bool mode) override;
    virtual ~KXCmdOLEDDisplay();

private:
    KXDeviceBaseCommon* m_pDevice;
    KXCmdLedSevenSegmentDisplayThreeDigits* m_pICmdSegmentOledTranslator;
};
