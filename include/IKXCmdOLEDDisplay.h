// The rim's OLED display: three character positions driven like the
// seven-segment display.
#pragma once

#include "IKXCmdControlBase.h"

class IKXCmdOLEDDisplay : public IKXCmdControlBase {
public:
    // position 0 to 2 from the left.
    virtual bool DigitSetChar(int32_t position, wchar_t character) = 0;
    virtual bool DisplaySetText(const wchar_t* text) = 0;
    // Sent at once.
    virtual bool DisplaySetMode(bool mode) = 0;
};
