/// @file
/// The telemetry display (HUD): the wheel's displays subscribe to parameters,
/// and the application's values and unit texts reach them in the form each
/// display asked for.
#pragma once

#include <cstdint>

#include "KXAbi.h"

/// The highest parameter id ParameterSet and ParameterUnitSet accept; ids run
/// from 0 to this value inclusive. The displays subscribe to ids 1 to 1007.
constexpr int32_t KX_HUD_ID_NOT_VALID = 1008;
/// Subscribed-parameter records the object keeps and hands out: the first 16
/// subscriptions. Later ones are kept but get no values.
constexpr uint32_t KX_HUD_SUBSCRIBED_PARAMS_MAX = 16;

// Value formats a display asks for (HUD_SUBSCRIPTIONREQUEST::format): high 4
// bits = payload size in bytes, low 4 bits = the encoding. Any other encoding
// sends the low 8 bits of the value truncated to an integer, zero-padded to
// the size.
/// Encoding: the decimal text of the value truncated toward zero ("187" for
/// 187.5; the size is not used). NaN, and values beyond the 32-bit range, are
/// sent as -2147483648.
constexpr uint8_t KX_HUD_FORMAT_TYPE_TEXT = 0x1;    // decimal text of the integer value
/// Encoding: the value's IEEE-754 single-precision bytes, little-endian,
/// zero-padded, of which the size's number are sent.
constexpr uint8_t KX_HUD_FORMAT_TYPE_FLOAT = 0x8;   // single-precision bytes, size bytes sent
/// Encoding: the value's 4 single-precision bytes, whatever the size.
constexpr uint8_t KX_HUD_FORMAT_TYPE_FLOAT32 = 0xA; // single-precision bytes, always 4

// Unit indices of ParameterUnitSet and the text each sends: 17 to 19 send "/"
// and the unit value; 0 sends no text.
/// No unit text.
constexpr int32_t KX_HUD_UNIT_NONE = 0;
/// "kph"
constexpr int32_t KX_HUD_UNIT_KPH = 1;
/// "mph"
constexpr int32_t KX_HUD_UNIT_MPH = 2;
/// "m/s"
constexpr int32_t KX_HUD_UNIT_METRES_PER_SECOND = 3;
/// "L"
constexpr int32_t KX_HUD_UNIT_LITRES = 4;
/// "G"
constexpr int32_t KX_HUD_UNIT_G_FORCE = 5;
/// "kg"
constexpr int32_t KX_HUD_UNIT_KG = 6;
/// "s"
constexpr int32_t KX_HUD_UNIT_SECONDS = 7;
/// "C"
constexpr int32_t KX_HUD_UNIT_CELSIUS = 8;
/// "F"
constexpr int32_t KX_HUD_UNIT_FAHRENHEIT = 9;
/// "Bar"
constexpr int32_t KX_HUD_UNIT_BAR = 10;
/// "kPa"
constexpr int32_t KX_HUD_UNIT_KPA = 11;
/// "psi"
constexpr int32_t KX_HUD_UNIT_PSI = 12;
/// "mm"
constexpr int32_t KX_HUD_UNIT_MM = 13;
/// "Km"
constexpr int32_t KX_HUD_UNIT_KM = 14;
/// "miles"
constexpr int32_t KX_HUD_UNIT_MILES = 15;
/// "g"
constexpr int32_t KX_HUD_UNIT_GRAMS = 16;
/// "/" and the unit value, e.g. "/12".
constexpr int32_t KX_HUD_UNIT_PER_VALUE_1 = 17;
/// "/" and the unit value, e.g. "/12".
constexpr int32_t KX_HUD_UNIT_PER_VALUE_2 = 18;
/// "/" and the unit value, e.g. "/12".
constexpr int32_t KX_HUD_UNIT_PER_VALUE_3 = 19;
/// "RPM"
constexpr int32_t KX_HUD_UNIT_RPM = 20;
/// "RPS"
constexpr int32_t KX_HUD_UNIT_RPS = 21;
/// "%"
constexpr int32_t KX_HUD_UNIT_PERCENT = 22;
/// "fps"
constexpr int32_t KX_HUD_UNIT_FPS = 23;
/// Unit indices run from 0 to KX_HUD_UNIT_COUNT - 1; ParameterUnitSet refuses
/// others.
constexpr int32_t KX_HUD_UNIT_COUNT = 24;

#pragma pack(push, 1)

/// One subscription as the wheel's request report carries it (little-endian).
struct HUD_SUBSCRIPTIONREQUEST {
    /// Low byte: the display that asked; bit 15: the unit text is wanted too.
    uint16_t AboHandle;
    /// The parameter, or 0xFFFF to remove the subscription with this handle.
    uint16_t paramId;
    /// The value format: high 4 bits the payload size, low 4 bits the
    /// encoding (KX_HUD_FORMAT_TYPE_*).
    uint8_t format;
};

/// One subscribed parameter as SubscribedParamsGet hands it out.
struct HUD_SUBSCRIBEDPARAMETER {
    /// The parameter id; 0 marks the end of the records in use.
    uint32_t paramId;
    /// The unit index last set for the parameter with ParameterUnitSet; after
    /// each change of the subscriptions 0, except 17 for parameter 501, 18 for
    /// 505 and 19 for 5.
    int32_t unitIndex;
    /// The unit value last set with it (units 17 to 19).
    int16_t unitValue;
    /// 1 when the display wants the unit text as well as the value.
    uint8_t bUnitRequested; // 1 when the display wants the unit text
    /// The display that subscribed (the low byte of its handle); unit texts go
    /// to display 1 only when they changed, to the other displays on every
    /// UnitsSend.
    uint8_t DisplayDeviceId;
};

#pragma pack(pop)

static_assert(sizeof(HUD_SUBSCRIPTIONREQUEST) == 5, "a subscription entry is 5 bytes");
static_assert(sizeof(HUD_SUBSCRIBEDPARAMETER) == 12, "a subscribed-parameter record is 12 bytes");

/// Called on the device's input thread after the displays changed their
/// subscriptions. By then the new subscriptions are in place, the object has
/// sent 0 for every subscribed value and has forgotten every value stored and
/// sent before: the next ParametersSend sends every subscribed value, and one
/// not set again goes out as "not a number" (-2147483648 as text). Set all of
/// them, here or before the next send. The callback may call
/// SubscribedParamsGet, ParameterSet, ParameterUnitSet, ParametersSend,
/// UnitsSend, TelemetryEnableSet and ReportMode4Send. Better not Destroy the
/// HUD object or Release the device here; if that gives back the device's
/// last reference, the call returns at once and the device is torn down on
/// the input thread when the callback has returned. The next report of the
/// wheel is read only after it returns.
using cfnHudPageChanged = void (*)();

/// The telemetry display (KX_INTERFACETYPE_WHEEL_HUD), on wheel bases with an
/// extended HID collection.
///
/// The wheel's displays subscribe to parameters (most once telemetry is
/// enabled); the application stores values and units by parameter id at any
/// time, and ParametersSend and UnitsSend send what changed for the
/// parameters subscribed, in the form each display asked for. Values stored
/// before the subscriptions change are forgotten when they do (see
/// cfnHudPageChanged): set every value, then send, on each frame of the
/// application, or set them again in the page-changed callback.
///
/// Obtained with IKXDevice::QueryInterface (the first query starts the
/// device's input thread); every query returns the same object; end it once
/// with Destroy.
///
/// Threads: the object locks internally; its operations may be called from
/// several application threads and from its callback. After the device is
/// unplugged the calls still succeed and their reports are dropped; the
/// subscriptions stay as they were and the callback is not called any more.
class IKXCmdWheelTelemetry {
public:
    /// Enables or disables telemetry on the wheel's displays; a report is queued
    /// only when the state changes. Destroy disables it.
    /// @param bEnable  true to enable.
    /// @return true when unchanged or queued; false when the report could not
    ///         be queued (no HID channel, or IKXCmdUsbHid::HidSendCommand
    ///         refused it); the new state is kept all the same.
    virtual bool TelemetryEnableSet(bool bEnable) = 0;
    /// @return the state last set with TelemetryEnableSet (false at first).
    virtual bool TelemetryEnableGet() = 0;
    /// Copies the subscribed-parameter records, in the order the displays
    /// subscribed; records past the last subscription have paramId 0.
    /// @param pSubscribeData  room for count records.
    /// @param count           records to copy; at most
    ///                        KX_HUD_SUBSCRIBED_PARAMS_MAX are copied.
    /// @return true; false for a null pointer.
    virtual bool SubscribedParamsGet(HUD_SUBSCRIBEDPARAMETER* pSubscribeData, uint16_t count) = 0;
    /// Sets the callback for changes of the subscriptions; it replaces the
    /// previous one.
    /// @param pfnHudPageChanged  the callback (not null).
    /// @return true; false for a null callback (the previous one stays).
    virtual bool ParamsChangedEventSubscribe(cfnHudPageChanged pfnHudPageChanged) = 0;
    /// Stores a parameter's unit, sent by the next UnitsSend to the displays that
    /// asked for the unit text.
    /// @param paramId    0 to KX_HUD_ID_NOT_VALID.
    /// @param unitIndex  KX_HUD_UNIT_* (0 to 23).
    /// @param unitValue  for KX_HUD_UNIT_PER_VALUE_1 to _3 the number after the
    ///                   "/" (16 bits); not used otherwise.
    /// @param bSendNow   true also calls UnitsSend.
    /// @return true; false for a parameter id or unit index out of range (nothing
    ///         stored).
    virtual bool ParameterUnitSet(int32_t paramId, int32_t unitIndex, int32_t unitValue, bool bSendNow) = 0;
    /// Queues the unit texts of the subscribed parameters whose display asked for
    /// them: to display 1 those that changed since they were last sent, to the
    /// other displays every time (units 17 to 19 only when changed).
    /// @return always true; a report the HID channel refuses is lost, and its
    ///         texts count as sent.
    virtual bool UnitsSend() = 0;
    /// The two forms of ParameterSet, declared through
    /// KX_OVERLOADS_IN_SLOT_ORDER (KXAbi.h) so that the float form takes slot 6
    /// and the integer form slot 7 under every compiler.
    ///
    /// Slot 6, ParameterSet(paramId, float value, bSendNow): stores a
    /// parameter's value, limited to what the displays show (for example
    /// parameter 1 at most 9999, parameter 4 at most 8, parameter 5 at most
    /// 999.9); the next ParametersSend sends it when it is subscribed and
    /// changed.
    ///
    /// Slot 7, ParameterSet(paramId, int32_t value, bSendNow): the same with an
    /// integer value, stored as a float (exact up to 2^24).
    ///
    /// @param paramId   both forms: 0 to KX_HUD_ID_NOT_VALID.
    /// @param value     the value, in the parameter's unit.
    /// @param bSendNow  true also calls ParametersSend.
    /// @return both forms: true; false for a parameter id out of range
    ///         (nothing stored).
    KX_OVERLOADS_IN_SLOT_ORDER(virtual bool ParameterSet(int32_t paramId, float value, bool bSendNow) = 0,
                               virtual bool ParameterSet(int32_t paramId, int32_t value, bool bSendNow) = 0);
    /// Queues the values of the subscribed parameters that changed since they
    /// were last sent, as many to a report as fit (several reports when
    /// needed). Nothing is sent before the displays have subscribed.
    /// @return always true; a report the HID channel refuses is lost, and its
    ///         values count as sent.
    virtual bool ParametersSend() = 0;
    /// Queues a mode-4 report to the displays.
    /// @param value  0 to 5; values beyond are limited.
    /// @return always true, also when the HID channel refused the report.
    virtual bool ReportMode4Send(int32_t value) = 0;
    /// Disables telemetry (when it was enabled), ends the object and gives back
    /// its reference on the device; the callback is not called any more once
    /// Destroy has returned. Better not called from the callback (see
    /// cfnHudPageChanged).
    virtual void Destroy() = 0;
};
