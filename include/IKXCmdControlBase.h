/// @file
/// The item model shared by LEDs, displays and rumble motors: every LED,
/// display segment and motor is an item. Callers change items in memory and
/// SubmitToDevice sends reports only for what changed since the last call.
#pragma once

#include <cstdint>

/// The operations every LED, display and rumble-motor object offers (slots 0
/// to 4 of each of their interfaces).
///
/// The object keeps two copies of its items: the one the item operations
/// change and the one last sent. Nothing reaches the device until
/// SubmitToDevice, which compares the two and queues reports only for what
/// changed. Typical use: ItemSetOn(i), SubmitToDevice(), ItemSetOff(i),
/// SubmitToDevice(); at the end ItemSetOff(-1), SubmitToDevice().
///
/// Every query of an interface type returns the same object; end it once with
/// Release. Before it goes, each object switches its items off on the device:
/// the flag LEDs, the ring of light and the seven-segment display send their
/// off reports, the rev LEDs switch every LED off (most of them also let the
/// base's rev LEDs follow the rim's again), the rumble motors are set to level
/// 0 (the pedals' object also ends the routing through the wheel base), and
/// the OLED display clears its digits. These reports are queued like any
/// other; the device's final Release writes everything still queued, in
/// order, before it closes the device (for at most 1 s).
///
/// Threads: the objects are not locked. Use each object from one thread at a
/// time; one object driven from two threads at once races. Different objects
/// may be used from different threads (their reports are queued in order).
/// After the device is unplugged the calls still succeed and the reports are
/// dropped by the output thread.
class IKXCmdControlBase {
public:
    /// @return the number of items, fixed for the object's life: 9 rim or base
    ///         rev LEDs, 6 flag LEDs, 4 ring LEDs, 24 display segments, 0 to 2
    ///         motors.
    virtual int32_t ItemCountGet() = 0;
    /// Switches an item on in memory; SubmitToDevice sends it.
    ///
    /// Rev LEDs light in the colour of their position (on colour rims: LEDs 0 to
    /// 2 yellow, 3 to 5 red, 6 to 8 blue), flag LEDs in red; a ring LED is sent
    /// only once it has a colour (IKXCmdLedRingOfLight); a motor only changes its
    /// on-state (use IKXCmdRumbleMotors::ItemSetVibration).
    /// @param index  0 to ItemCountGet() - 1, or -1 for every item.
    /// @return true when the item changed, or for -1; false for an index out of
    ///         range. The rev LEDs of mono rims and of the base, the ring and the
    ///         display segments also return false for an item already on (nothing
    ///         changes); the colour rev and flag LEDs return true. The rumble
    ///         motors return true for every index and ignore those outside 1 to
    ///         count - 1.
    virtual bool ItemSetOn(int32_t index) = 0;
    /// Switches an item off in memory; SubmitToDevice sends it. Switching a rev
    /// LED on or off drops a colour set on it before the next SubmitToDevice.
    /// @param index  0 to ItemCountGet() - 1, or -1 for every item.
    /// @return as ItemSetOn, with "already off" for "already on".
    virtual bool ItemSetOff(int32_t index) = 0;
    /// Queues the reports for everything changed since the previous call; they
    /// reach the device in the order queued, after the call returns.
    /// @return true when the reports were queued or nothing had to be sent;
    ///         false when the object has no HID channel or the channel refused
    ///         a report (IKXCmdUsbHid::HidSendCommand: the output queue is full
    ///         or the output thread is not running). The ring of light also
    ///         returns false when it had nothing to send (IKXCmdLedRingOfLight).
    virtual bool SubmitToDevice() = 0;
    /// Switches the items off on the device (see the class), ends the object and
    /// gives back its reference on the device. Call it once, however often the
    /// object was queried.
    virtual void Release() = 0;
};

// The seven colours the LED colour calls that take 0xRRGGBB know. Every other
// value, however close to one of them (0xFE0000, 0x808080), is black.
/// Red, 0xFF0000.
constexpr int32_t KX_LED_COLOR_RED = 0xFF0000;
/// Green, 0x00FF00.
constexpr int32_t KX_LED_COLOR_GREEN = 0x00FF00;
/// Blue, 0x0000FF.
constexpr int32_t KX_LED_COLOR_BLUE = 0x0000FF;
/// Yellow (red and green), 0xFFFF00.
constexpr int32_t KX_LED_COLOR_YELLOW = 0xFFFF00;
/// Cyan (green and blue), 0x00FFFF.
constexpr int32_t KX_LED_COLOR_CYAN = 0x00FFFF;
/// Magenta (red and blue), 0xFF00FF.
constexpr int32_t KX_LED_COLOR_MAGENTA = 0xFF00FF;
/// White (all three), 0xFFFFFF.
constexpr int32_t KX_LED_COLOR_WHITE = 0xFFFFFF;
/// Black (off), 0.
constexpr int32_t KX_LED_COLOR_BLACK = 0;
