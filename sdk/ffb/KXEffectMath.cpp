#include "ffb/KXEffectMath.h"

#include <cmath>
#include <limits>

namespace KXUtil {
namespace Effect {
namespace {

int32_t ProjectedComponent(double dFactor, int32_t m)
{
    double v = dFactor * m;
    if (v > kForceMax)
        v = kForceMax;
    if (v < -kForceMax)
        v = -kForceMax;
    return TruncateToInt32(v);
}

double DirectionRadians(int32_t lDirection)
{
    const int32_t degrees = lDirection / 100;
    return degrees * kPi / 180.0;
}

} // namespace

bool IsHardwareEffect(uint32_t dwType)
{
    return dwType >= 7 && dwType <= 10;
}

int32_t Clamp(int64_t v, int32_t lo, int32_t hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return static_cast<int32_t>(v);
}

int32_t TruncateToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t EnvelopeInterpolate(uint32_t x, uint32_t T, uint32_t level, int32_t m)
{
    const uint32_t tDivisor = T >= 1 ? T : 1;
    const double r = static_cast<double>(x) / static_cast<double>(tDivisor);
    const int64_t levelPart = TruncateToInt32(static_cast<double>(level) * r);
    const int64_t magnitudePart = TruncateToInt32(static_cast<double>(m) * (1.0 - r));
    return Clamp(levelPart + magnitudePart, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

int32_t AxisComponentGet(int32_t m, int32_t lDirection)
{
    return ProjectedComponent(std::sin(DirectionRadians(lDirection)), m);
}

int32_t CrossComponentGet(int32_t m, int32_t lDirection)
{
    return ProjectedComponent(-std::cos(DirectionRadians(lDirection)), m);
}

} // namespace Effect
} // namespace KXUtil
