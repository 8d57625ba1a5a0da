// A display of three seven-segment digits with decimal points. Items are the
// 24 segments: item = digit * 8 + segment (a, b, c, d, e, f, g, point).
#pragma once

#include "IKXCmdControlBase.h"

class IKXCmdLedSevenSegmentDisplayThreeDigits : public IKXCmdControlBase {
public:
    virtual int32_t DigitCountGet() = 0;
    virtual bool DigitSetSegments(int32_t digit, bool a, bool b, bool c, bool d, bool e, bool f, bool g,
                                  bool point) = 0;
    // value 0 to 9.
    virtual bool DigitSetValue(int32_t digit, int32_t value, bool point) = 0;
    virtual bool DigitSetOff(int32_t digit) = 0;
    // 0 to 999 (clamped), leading zeros shown.
    virtual bool DisplaySetNumber(int32_t number) = 0;
    // A character of the display font; any other character blanks the digit.
    virtual bool DigitSetChar(int32_t digit, wchar_t character) = 0;
    // The first three characters of the text.
    virtual bool DisplaySetText(const wchar_t* text) = 0;
};
