/// @file
/// Status codes of the kit's operations. Operations that return a signed
/// 32-bit status give 0 (`KX_SUCCESS`) on success and one of these negative
/// codes otherwise; each operation's comment says which codes it returns and
/// when. The force-feedback codes -7 and -8 are in KXFfbTypes.h, the tuning
/// menu's -100 and -102 in IKXCmdWheelTuningMenu.h.
#pragma once

#include <cstdint>

/// The operation did what was asked.
constexpr int32_t KX_SUCCESS = 0;
/// An argument was refused: a null pointer, a pointer that should have held
/// null, a record that failed validation, a count of 0.
constexpr int32_t KX_ERROR_INVALID_PARAMETER = -1;
/// The device does not offer this interface type (its capability bit is clear,
/// or its product, wheel type or rim type has no such feature).
constexpr int32_t KX_ERROR_NOT_SUPPORTED = -3;
/// An object was not created: out of memory, and also an effect id the
/// force-feedback object does not know (above 10).
constexpr int32_t KX_ERROR_NO_MEMORY = -5;
/// A step failed: no device at that index, the device's input thread did not
/// start, an effect could not be started, a tuning-menu report could not be
/// written.
constexpr int32_t KX_ERROR_FAILED = -6;
