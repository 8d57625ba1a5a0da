// The item model shared by LEDs, displays and rumble motors: every LED,
// display segment and motor is an item. Callers change items in memory and
// SubmitToDevice sends reports only for what changed since the last call.
#pragma once

#include <cstdint>
#include <vector>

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

constexpr uint32_t KX_LED_NAME_CHARS = 512;
constexpr uint32_t KX_COMMAND_HEADER_BYTES = 6;
// Byte of the command header that holds the mode flag.
constexpr uint32_t KX_COMMAND_HEADER_MODE = 5;

#pragma pack(push, 1)
// One LED or display segment.
struct _COMPONENT_LED {
    uint8_t bOn;
    uint8_t bChanged;
    wchar_t szName[KX_LED_NAME_CHARS];
    uint8_t bColorChanged;
    uint8_t Red;
    uint8_t Green;
    uint8_t Blue;
};

// One rumble motor.
struct _COMPONENT_MOTOR {
    uint8_t bOn;
    uint8_t bChanged;
    wchar_t szName[KX_LED_NAME_CHARS];
    uint8_t bVibChanged;
    uint8_t Vibration;
};
#pragma pack(pop)

// One complete item set: the command header (byte 0 the route, bytes 1 to 4
// the leading command bytes, byte 5 the mode flag) and one entry per item.
struct _COMMAND_LEDS {
    uint8_t Header[KX_COMMAND_HEADER_BYTES];
    std::vector<_COMPONENT_LED> Leds;
};

// The motor set of a rumble-motor object, with the same header layout.
struct _COMMAND_MOTORS {
    uint8_t Header[KX_COMMAND_HEADER_BYTES];
    std::vector<_COMPONENT_MOTOR> Motors;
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

// Which components a colour lights (1) or leaves dark (0). A class that takes
// an intensity gives each lit component that intensity.
struct KX_LED_COLOR_COMPONENTS {
    int32_t Color;
    uint8_t Red;
    uint8_t Green;
    uint8_t Blue;
};

inline constexpr KX_LED_COLOR_COMPONENTS KX_LED_COLOR_TABLE[] = {
    {KX_LED_COLOR_RED, 1, 0, 0},    {KX_LED_COLOR_GREEN, 0, 1, 0},   {KX_LED_COLOR_BLUE, 0, 0, 1},
    {KX_LED_COLOR_YELLOW, 1, 1, 0}, {KX_LED_COLOR_CYAN, 0, 1, 1},    {KX_LED_COLOR_MAGENTA, 1, 0, 1},
    {KX_LED_COLOR_WHITE, 1, 1, 1},
};
