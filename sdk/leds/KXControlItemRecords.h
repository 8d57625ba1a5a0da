// The item records of LEDs, displays and rumble motors: each object keeps two
// item sets of these, the requested one and the one last sent.
#pragma once

#include <cstdint>
#include <vector>

#include "IKXCmdControlBase.h"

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
