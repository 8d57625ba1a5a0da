// The item model shared by LEDs, displays and rumble motors: every LED,
// display segment and motor is an item. Callers change items in memory and
// SubmitToDevice sends reports only for what changed since the last call.
#pragma once

#include <cstdint>

class IKXCmdControlBase {
public:
    // Number of items; it never changes during the object's life.
    virtual int32_t ItemCountGet() = 0;
    // index 0 to count-1, or -1 for every item; only the requested state changes.
    virtual bool ItemSetOn(int32_t index) = 0;
    virtual bool ItemSetOff(int32_t index) = 0;
    // Queues the reports for everything changed since the previous call.
    virtual bool SubmitToDevice() = 0;
    // Ends the object (each class says what it sends before it goes).
    virtual void Release() = 0;
};

// Colours (0xRRGGBB) the LED classes know; any other value means black.
constexpr int32_t KX_LED_COLOR_RED = 0xFF0000;
constexpr int32_t KX_LED_COLOR_GREEN = 0x00FF00;
constexpr int32_t KX_LED_COLOR_BLUE = 0x0000FF;
constexpr int32_t KX_LED_COLOR_YELLOW = 0xFFFF00;
constexpr int32_t KX_LED_COLOR_CYAN = 0x00FFFF;
constexpr int32_t KX_LED_COLOR_MAGENTA = 0xFF00FF;
constexpr int32_t KX_LED_COLOR_WHITE = 0xFFFFFF;
constexpr int32_t KX_LED_COLOR_BLACK = 0;
