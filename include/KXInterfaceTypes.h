/// @file
/// Interface types handed out by IKXDevice::QueryInterface. Each names the
/// interface the object is to be cast to, how the application ends it, and
/// the capability bit (IKXDevice::GetDeviceCaps) the device must have.
#pragma once

#include <cstdint>

/// IKXCmdForceFeedback, ended with Destroy; needs KX_DEVCAPS_FORCE_FEEDBACK.
constexpr uint32_t KX_INTERFACETYPE_FORCE_FEEDBACK = 1;
/// IKXCmdForceFeedbackTransducer, ended with Destroy; needs KX_DEVCAPS_TRANSDUCER.
constexpr uint32_t KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER = 2;
/// IKXCmdRumbleMotors of the wheel rim, ended with Release; needs
/// KX_DEVCAPS_RUMBLE_MOTORS and a rim with motors (not rim types 5 to 9, 11).
constexpr uint32_t KX_INTERFACETYPE_RUMBLE_MOTORS_WHEEL = 3;
/// IKXCmdRumbleMotors of the pedals (on a wheel base: of the pedals connected
/// to it), ended with Release; needs KX_DEVCAPS_RUMBLE_MOTORS.
constexpr uint32_t KX_INTERFACETYPE_RUMBLE_MOTORS_PEDALS = 4;
/// IKXCmdLedSevenSegmentDisplayThreeDigits, ended with Release; needs
/// KX_DEVCAPS_SEVEN_SEGMENT.
constexpr uint32_t KX_INTERFACETYPE_SEVEN_SEGMENT_DISPLAY = 5;
/// IKXCmdOLEDDisplay, ended with Release; no capability bit gates it.
constexpr uint32_t KX_INTERFACETYPE_OLED_DISPLAY = 6;
/// IKXCmdLedRevs of the rim, ended with Release; needs KX_DEVCAPS_LED_REVS.
constexpr uint32_t KX_INTERFACETYPE_LED_REVS_WHEEL_RIM = 7;
/// IKXCmdLedFlag of the rim, ended with Release; needs KX_DEVCAPS_LED_FLAG.
constexpr uint32_t KX_INTERFACETYPE_LED_FLAG_WHEEL_RIM = 8;
/// IKXCmdLedRevs of the wheel base, ended with Release; needs
/// KX_DEVCAPS_LED_REVS and a base with rev LEDs (wheel types 11 and 12).
constexpr uint32_t KX_INTERFACETYPE_LED_REVS_WHEEL_BASE = 9;
/// IKXCmdLedRingOfLight, ended with Release; needs KX_DEVCAPS_RING_OF_LIGHT.
constexpr uint32_t KX_INTERFACETYPE_LED_RING_OF_LIGHT = 10;
/// IKXCmdWheel, ended with Destroy; no capability bit gates it (its settings
/// are read from a wheel base's configuration).
constexpr uint32_t KX_INTERFACETYPE_WHEEL = 11;
/// Reserved: the query succeeds and hands out nothing (the pointer stays null).
constexpr uint32_t KX_INTERFACETYPE_USB_HID_SUBINTERFACE = 13;
/// IKXCmdUsbHid, the device's HID channel; owned by the device, never ended by
/// the application.
constexpr uint32_t KX_INTERFACETYPE_USB_HID = 14;
/// IKXCmdWheelConfig, the wheel's settings; wheel bases only; owned by the
/// device, never ended by the application.
constexpr uint32_t KX_INTERFACETYPE_WHEEL_CONFIG = 15;
/// IKXCmdWheelTuningMenu, ended with Destroy; wheel bases with an extended HID
/// collection only.
constexpr uint32_t KX_INTERFACETYPE_WHEEL_TUNING_MENU = 16;
/// IKXCmdWheelTelemetry (the HUD), ended with Destroy; wheel bases with an
/// extended HID collection only.
constexpr uint32_t KX_INTERFACETYPE_WHEEL_HUD = 17;
