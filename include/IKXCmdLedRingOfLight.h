/// @file
/// The four colour LEDs of the ring of light.
#pragma once

#include "IKXCmdControlBase.h"

/// The ring of light (KX_INTERFACETYPE_LED_RING_OF_LIGHT): four LEDs, 0 to 3,
/// each with its own red, green and blue level (0 to 255 on the wire).
///
/// Only ItemSetColor gives an LED something to send: an LED takes part in
/// SubmitToDevice once it has been given a colour. Each SubmitToDevice sends
/// at most one LED, the lowest one that changed; the others follow at the next
/// calls. To darken an LED give it the colour 0, 0, 0: ItemSetOff changes the
/// model but usually sends nothing.
///
/// Obtained with IKXDevice::QueryInterface; every query returns the same
/// object; end it once with Release, which switches every LED off first
/// (IKXCmdControlBase gives the item operations).
///
/// Threads: the object is not locked; use it from one thread at a time.
class IKXCmdLedRingOfLight : public IKXCmdControlBase {
public:
    /// Sets an LED's colour; it is sent by a later SubmitToDevice.
    /// @param index  0 to 3 (-1 is not accepted here).
    /// @param red    percent, 0 to 100 (values beyond are limited); 100 is 255
    ///               on the wire, 50 is 127.
    /// @param green  percent, as red.
    /// @param blue   percent, as red.
    /// @return true; false for an index outside 0 to 3 (nothing changes).
    virtual bool ItemSetColor(int32_t index, int32_t red, int32_t green, int32_t blue) = 0;
};
