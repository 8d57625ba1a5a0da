// Arithmetic the force models share: limits, truncation, the envelope
// interpolation and the projection of a force onto the wheel's axis.
#pragma once

#include <cstdint>

namespace KXUtil {
namespace Effect {

constexpr int32_t kForceMax = 10000;
constexpr double kPi = 3.141592653589793;

// True for the condition effects the wheel base computes itself (ids and
// type numbers 7 to 10).
bool IsHardwareEffect(uint32_t dwType);

// v limited to lo..hi.
int32_t Clamp(int64_t v, int32_t lo, int32_t hi);

// v truncated toward zero; values beyond the 32-bit range give the nearest
// limit and NaN gives 0, so untrusted records never convert out of range.
int32_t TruncateToInt32(double v);

// (level * r) + (m * (1 - r)) with r = x / max(T, 1), each product truncated
// toward zero.
int32_t EnvelopeInterpolate(uint32_t x, uint32_t T, uint32_t level, int32_t m);

// The part of m along the wheel's axis (sine) and across it (minus cosine)
// for a direction in hundredths of a degree; only whole degrees count, and
// the result is limited to -10000..10000.
int32_t AxisComponentGet(int32_t m, int32_t lDirection);
int32_t CrossComponentGet(int32_t m, int32_t lDirection);

} // namespace Effect
} // namespace KXUtil
