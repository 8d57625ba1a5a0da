/// @file
/// Flag LEDs of a wheel rim.
#pragma once

#include "IKXCmdControlBase.h"
#include "KXAbi.h"

/// The rim's six flag LEDs (KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM), 0 to 5.
///
/// On wheel types 12 and up every LED takes a colour (red and blue in 32 steps,
/// green in 64), ItemSetOn lights it red and ItemSetOff darkens it; each
/// SubmitToDevice that finds a changed colour sends all six. On wheel types up
/// to 11 each component is only on or off (any non-zero percentage lights it)
/// and every SubmitToDevice sends the state of every LED touched so far.
///
/// Obtained with IKXDevice::QueryInterface; every query returns the same
/// object; end it once with Release, which darkens every LED first. Threads:
/// not locked; use the object from one thread at a time.
class IKXCmdLedFlag : public IKXCmdControlBase {
public:
    /// The two forms of ItemSetColor, which set an LED's colour in memory; a
    /// later SubmitToDevice sends it. They are declared through
    /// KX_OVERLOADS_IN_SLOT_ORDER (KXAbi.h) so that the table form takes slot 5
    /// and the percentage form slot 6 under every compiler.
    ///
    /// Slot 5, ItemSetColor(index, color, intensity), the table form: only the
    /// seven table colours are known (KX_LED_COLOR_RED to KX_LED_COLOR_WHITE);
    /// any other value is black. Each lit component gets the intensity (not
    /// used on wheel types up to 11).
    ///
    /// Slot 6, ItemSetColor(index, red, green, blue), the percentage form: each
    /// component in percent.
    ///
    /// @param index      both forms: 0 to 5.
    /// @param color      table form: 0xRRGGBB, one of the table colours.
    /// @param intensity  table form: percent, 0 to 100 (values beyond are
    ///                   limited).
    /// @param red        percentage form: percent, 0 to 100 (values beyond are
    ///                   limited).
    /// @param green      percentage form: percent, as red.
    /// @param blue       percentage form: percent, as red.
    /// @return both forms: true; false for an index outside 0 to 5 (logged;
    ///         nothing changes).
    KX_OVERLOADS_IN_SLOT_ORDER(virtual bool ItemSetColor(int32_t index, int32_t color, int32_t intensity) = 0,
                               virtual bool ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue) = 0);
};
