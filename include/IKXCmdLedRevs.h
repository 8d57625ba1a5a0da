/// @file
/// Rev LEDs of a wheel rim or a wheel base.
#pragma once

#include "IKXCmdControlBase.h"
#include "KXAbi.h"

/// The nine rev LEDs of the rim (KX_INTERFACETYPE_LED_REVS_WHEEL_RIM) or of the
/// wheel base (KX_INTERFACETYPE_LED_REVS_WHEEL_BASE, wheel types 11 and 12).
///
/// Three kinds stand behind the interface, chosen by the device information:
/// - mono rims: LEDs 0 to 2 green, 3 to 5 red, 6 to 8 blue, each on or off; a
///   colour is taken only on rim types 7 and 8, only for LED 0, and shows as
///   the LEDs of that colour being lit;
/// - colour rims on wheel types 12 and up (bRimLedModule): every LED takes any
///   colour (a colour word per LED; the white LED as well);
/// - colour rims on wheel types up to 11: every LED takes each component only
///   on or off (any non-zero percentage lights it).
/// The base's LEDs are mono.
///
/// Obtained with IKXDevice::QueryInterface; every query returns the same
/// object; end it once with Release (its teardown switches every LED off and,
/// on mono rims, the base and colour rims of wheel types 12 and up, lets the
/// base follow the rim again). Threads: not locked; use the object from one
/// thread at a time.
class IKXCmdLedRevs : public IKXCmdControlBase {
public:
    /// The two forms of ItemSetColor, which set an LED's colour in memory; a
    /// later SubmitToDevice sends it. They are declared through
    /// KX_OVERLOADS_IN_SLOT_ORDER (KXAbi.h) so that the table form takes slot 5
    /// and the percentage form slot 6 under every compiler.
    ///
    /// Slot 5, ItemSetColor(index, color, intensity), the table form: only the
    /// seven table colours are known (KX_LED_COLOR_RED to KX_LED_COLOR_WHITE);
    /// any other value is black. Each lit component gets the intensity; on
    /// colour rims of wheel types up to 11 the intensity is not used.
    ///
    /// Slot 6, ItemSetColor(index, red, green, blue), the percentage form:
    /// colour rims of wheel types 12 and up keep red and blue in 32 steps and
    /// green in 64; colour rims up to wheel type 11 light a component for any
    /// non-zero percentage; mono rims (types 7 and 8, LED 0) light the LEDs of
    /// the components that are not 0.
    ///
    /// @param index      both forms: the LED, 0 to 8 (mono rims: only 0).
    /// @param color      table form: 0xRRGGBB, one of the table colours.
    /// @param intensity  table form: percent, 0 to 100 (values beyond are
    ///                   limited).
    /// @param red        percentage form: percent, 0 to 100 (values beyond are
    ///                   limited).
    /// @param green      percentage form: percent, as red.
    /// @param blue       percentage form: percent, as red.
    /// @return both forms: true; false for an index the rim does not colour
    ///         (logged), or on a mono rim whose type is not 7 or 8 (nothing
    ///         changes).
    KX_OVERLOADS_IN_SLOT_ORDER(virtual bool ItemSetColor(int32_t index, int32_t color, int32_t intensity) = 0,
                               virtual bool ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue) = 0);
    /// Lets the wheel base's rev LEDs follow the rim's, or not; the report is
    /// queued at once. Most rev-LED objects switch the mirror on again when they
    /// end.
    /// @param enable  true: the base follows the rim.
    /// @return true when the report was handed to the HID channel (a report
    ///         the channel refuses is only logged); false on rim type 10 and on
    ///         colour rims (nothing sent), or without a HID channel.
    virtual bool RimToBaseRevLedsMirrorEnable(bool enable) = 0;
    /// Switches the rim's white LED on or off; sent, before the LED reports, by
    /// the next SubmitToDevice (only when it changed).
    /// @param on  true lights it.
    virtual void RimWhiteLEDSet(bool on) = 0;
};
