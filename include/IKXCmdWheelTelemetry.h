// The telemetry display (HUD): the wheel's displays subscribe to parameters,
// and the application's values and unit texts reach them in the form each
// display asked for.
#pragma once

#include <cstdint>

#include "KXAbi.h"

// Parameter ids run from 0 to this value inclusive.
constexpr int32_t KX_HUD_ID_NOT_VALID = 1008;
// Subscribed-parameter records the object keeps and hands out.
constexpr uint32_t KX_HUD_SUBSCRIBED_PARAMS_MAX = 16;

// Value formats a display asks for: high 4 bits = payload size in bytes, low
// 4 bits = one of these encodings (any other: one byte of the integer value).
constexpr uint8_t KX_HUD_FORMAT_TYPE_TEXT = 0x1;    // decimal text of the integer value
constexpr uint8_t KX_HUD_FORMAT_TYPE_FLOAT = 0x8;   // single-precision bytes, size bytes sent
constexpr uint8_t KX_HUD_FORMAT_TYPE_FLOAT32 = 0xA; // single-precision bytes, always 4

// Unit indices of ParameterUnitSet; 17 to 19 show "/" and the unit value.
constexpr int32_t KX_HUD_UNIT_NONE = 0;
constexpr int32_t KX_HUD_UNIT_KPH = 1;
constexpr int32_t KX_HUD_UNIT_MPH = 2;
constexpr int32_t KX_HUD_UNIT_METRES_PER_SECOND = 3;
constexpr int32_t KX_HUD_UNIT_LITRES = 4;
constexpr int32_t KX_HUD_UNIT_G_FORCE = 5;
constexpr int32_t KX_HUD_UNIT_KG = 6;
constexpr int32_t KX_HUD_UNIT_SECONDS = 7;
constexpr int32_t KX_HUD_UNIT_CELSIUS = 8;
constexpr int32_t KX_HUD_UNIT_FAHRENHEIT = 9;
constexpr int32_t KX_HUD_UNIT_BAR = 10;
constexpr int32_t KX_HUD_UNIT_KPA = 11;
constexpr int32_t KX_HUD_UNIT_PSI = 12;
constexpr int32_t KX_HUD_UNIT_MM = 13;
constexpr int32_t KX_HUD_UNIT_KM = 14;
constexpr int32_t KX_HUD_UNIT_MILES = 15;
constexpr int32_t KX_HUD_UNIT_GRAMS = 16;
constexpr int32_t KX_HUD_UNIT_PER_VALUE_1 = 17;
constexpr int32_t KX_HUD_UNIT_PER_VALUE_2 = 18;
constexpr int32_t KX_HUD_UNIT_PER_VALUE_3 = 19;
constexpr int32_t KX_HUD_UNIT_RPM = 20;
constexpr int32_t KX_HUD_UNIT_RPS = 21;
constexpr int32_t KX_HUD_UNIT_PERCENT = 22;
constexpr int32_t KX_HUD_UNIT_FPS = 23;
// Unit indices run from 0 to KX_HUD_UNIT_COUNT - 1.
constexpr int32_t KX_HUD_UNIT_COUNT = 24;

#pragma pack(push, 1)

// One subscription as the wheel's request report carries it (little-endian).
struct HUD_SUBSCRIPTIONREQUEST {
    // Low byte: the display that asked; bit 15: the unit text is wanted too.
    uint16_t AboHandle;
    // The parameter, or 0xFFFF to remove the subscription with this handle.
    uint16_t paramId;
    uint8_t format;
};

// One subscribed parameter as the application reads it.
struct HUD_SUBSCRIBEDPARAMETER {
    uint32_t paramId;
    int32_t unitIndex;
    int16_t unitValue;
    uint8_t bUnitRequested; // 1 when the display wants the unit text
    uint8_t DisplayDeviceId;
};

#pragma pack(pop)

static_assert(sizeof(HUD_SUBSCRIPTIONREQUEST) == 5, "a subscription entry is 5 bytes");
static_assert(sizeof(HUD_SUBSCRIBEDPARAMETER) == 12, "a subscribed-parameter record is 12 bytes");

// Called on the device's input thread after the subscriptions changed. It may
// read the subscriptions and set and send values; it must not destroy the
// HUD object.
using cfnHudPageChanged = void (*)();

class IKXCmdWheelTelemetry {
public:
    virtual bool TelemetryEnableSet(bool bEnable) = 0;
    virtual bool TelemetryEnableGet() = 0;
    // Copies up to count records (at most 16).
    virtual bool SubscribedParamsGet(HUD_SUBSCRIBEDPARAMETER* pSubscribeData, uint16_t count) = 0;
    virtual bool ParamsChangedEventSubscribe(cfnHudPageChanged pfnHudPageChanged) = 0;
    virtual bool ParameterUnitSet(int32_t paramId, int32_t unitIndex, int32_t unitValue, bool bSendNow) = 0;
    // Sends the unit texts that changed.
    virtual bool UnitsSend() = 0;
    // Slot 6 takes the value as a float, slot 7 as an integer.
    KX_OVERLOADS_IN_SLOT_ORDER(virtual bool ParameterSet(int32_t paramId, float value, bool bSendNow) = 0,
                               virtual bool ParameterSet(int32_t paramId, int32_t value, bool bSendNow) = 0);
    // Sends the values that changed.
    virtual bool ParametersSend() = 0;
    // Sends a mode-4 report with the value clamped to 0 to 5.
    virtual bool ReportMode4Send(int32_t value) = 0;
    virtual void Destroy() = 0;
};
