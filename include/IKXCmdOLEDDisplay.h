/// @file
/// The rim's OLED display: three character positions driven like the
/// seven-segment display.
#pragma once

#include "IKXCmdControlBase.h"

/// The rim's OLED display (KX_INTERFACETYPE_OLED_DISPLAY).
///
/// It shows three characters, positions 0 to 2 from the left, and is driven
/// exactly like the seven-segment display: its items are the same 24
/// segments, its characters those of the seven-segment font
/// (IKXCmdLedSevenSegmentDisplayThreeDigits), and changes reach it with the
/// next SubmitToDevice. It sends through an object of its own, independent of
/// the one KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY hands out.
///
/// Obtained with IKXDevice::QueryInterface; every query returns the same
/// object; end it once with Release, which clears the display first.
///
/// Threads: the object is not locked; use it from one thread at a time.
class IKXCmdOLEDDisplay : public IKXCmdControlBase {
public:
    /// Shows a character of the font at a position; any other character, the
    /// space among them, leaves the position dark.
    /// @param position   0 to 2 from the left; another position changes
    ///                   nothing.
    /// @param character  the character, matched exactly (case-sensitive).
    /// @return always true, also for a position outside 0 to 2.
    virtual bool DigitSetChar(int32_t position, wchar_t character) = 0;
    /// Shows the first three characters of a text ("9876543210" shows "987");
    /// the positions after the end of a shorter text are darkened.
    /// @param text  NUL-terminated; null darkens all three positions.
    /// @return always true.
    virtual bool DisplaySetText(const wchar_t* text) = 0;
    /// Sends the display-mode report at once (not with SubmitToDevice).
    /// @param mode  true or false, the display's two modes.
    /// @return always true; a report that could not be queued is only logged.
    virtual bool DisplaySetMode(bool mode) = 0;
};
