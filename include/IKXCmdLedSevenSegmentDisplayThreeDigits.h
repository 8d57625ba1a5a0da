/// @file
/// A display of three seven-segment digits with decimal points. Items are the
/// 24 segments: item = digit * 8 + segment (a, b, c, d, e, f, g, point).
#pragma once

#include "IKXCmdControlBase.h"

/// The three-digit seven-segment display (KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY).
///
/// Digits are numbered 0 to 2 from the left. The items of IKXCmdControlBase
/// are the 24 segments, digit × 8 + segment, segments in the order a (top),
/// b (upper right), c (lower right), d (bottom), e (lower left), f (upper
/// left), g (middle), decimal point. Every change is made in memory and
/// reaches the display with the next SubmitToDevice, as one report carrying
/// all three digits; setting what is already shown sends nothing. After
/// ItemSetOff(-1), every SubmitToDevice sends the all-off report again until a
/// segment is switched on.
///
/// The font: the digits 0 to 9, the capital letters A to Z and
/// * % > + _ . , ; : / \\ ^ ( ) [ ] ! ? # & = <. Any other character, the
/// space and lower-case letters among them, leaves its digit dark.
///
/// Obtained with IKXDevice::QueryInterface; every query returns the same
/// object; end it once with Release, which switches every segment off first.
///
/// Threads: the object is not locked; use it from one thread at a time.
class IKXCmdLedSevenSegmentDisplayThreeDigits : public IKXCmdControlBase {
public:
    /// @return 3.
    virtual int32_t DigitCountGet() = 0;
    /// Sets the eight segments of a digit (true lights a segment).
    /// @param digit  0 to 2.
    /// @return true; false for another digit (nothing changes).
    virtual bool DigitSetSegments(int32_t digit, bool a, bool b, bool c, bool d, bool e, bool f, bool g,
                                  bool point) = 0;
    /// Shows a decimal digit.
    /// @param digit  0 to 2.
    /// @param value  0 to 9.
    /// @param point  true lights the digit's decimal point.
    /// @return true; false for another digit or value (nothing changes).
    virtual bool DigitSetValue(int32_t digit, int32_t value, bool point) = 0;
    /// Darkens every segment of a digit.
    /// @param digit  0 to 2.
    /// @return true; false for another digit.
    virtual bool DigitSetOff(int32_t digit) = 0;
    /// Shows a number on the three digits, with leading zeros (5 shows "005").
    /// @param number  0 to 999; larger numbers show 999, negative ones 000.
    /// @return always true.
    virtual bool DisplaySetNumber(int32_t number) = 0;
    /// Shows a character of the font on a digit; any other character darkens
    /// the digit.
    /// @param digit      0 to 2.
    /// @param character  the character, matched exactly (case-sensitive).
    /// @return true; false for another digit.
    virtual bool DigitSetChar(int32_t digit, wchar_t character) = 0;
    /// Shows the first three characters of a text, one per digit; the digits
    /// after the end of a shorter text are darkened.
    /// @param text  NUL-terminated; null darkens all three digits.
    /// @return always true.
    virtual bool DisplaySetText(const wchar_t* text) = 0;
};
