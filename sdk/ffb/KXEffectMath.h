// Arithmetic the force models share: limits, truncation, the envelope
// interpolation and the projection of a force onto the wheel's axis. The
// small helpers are inline: the command thread runs them for every effect
// on every pass.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace KXUtil {
namespace Effect {

constexpr int32_t kForceMax = 10000;
constexpr double kPi = 3.141592653589793;

// True for the condition effects the wheel base computes itself (ids and
// type numbers 7 to 10).
inline bool IsHardwareEffect(uint32_t dwType)
{
    return dwType >= 7 && dwType <= 10;
}

// v limited to lo..hi.
inline int32_t Clamp(int64_t v, int32_t lo, int32_t hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return static_cast<int32_t>(v);
}

// v truncated toward zero; values beyond the 32-bit range give the nearest
// limit and NaN gives 0, so untrusted records never convert out of range.
inline int32_t TruncateToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// v scaled by a gain factor (gain / 10000), truncated toward zero.
inline int32_t GainApply(int32_t v, double dGainFactor)
{
    return TruncateToInt32(v * dGainFactor);
}

// (level * r) + (m * (1 - r)) with r = x / max(T, 1), each product truncated
// toward zero.
int32_t EnvelopeInterpolate(uint32_t x, uint32_t T, uint32_t level, int32_t m);

// The factors that project a force onto the wheel's axis (sine) and across
// it (minus cosine) for a direction in hundredths of a degree; only whole
// degrees count.
double AxisFactorGet(int32_t lDirection);
double CrossFactorGet(int32_t lDirection);

// m times the factor, limited to -10000..10000 and truncated toward zero.
inline int32_t ProjectedComponent(double dFactor, int32_t m)
{
    double v = dFactor * m;
    if (v > kForceMax)
        v = kForceMax;
    if (v < -kForceMax)
        v = -kForceMax;
    return TruncateToInt32(v);
}

// The part of m along the wheel's axis and across it for a direction.
inline int32_t AxisComponentGet(int32_t m, int32_t lDirection)
{
    return ProjectedComponent(AxisFactorGet(lDirection), m);
}
inline int32_t CrossComponentGet(int32_t m, int32_t lDirection)
{
    return ProjectedComponent(CrossFactorGet(lDirection), m);
}

} // namespace Effect
} // namespace KXUtil
