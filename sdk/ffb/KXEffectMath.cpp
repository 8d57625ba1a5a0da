/*
 * Works out the envelope blend and the sine and cosine factors of a direction for the force
 * models.
 */
#include "ffb/KXEffectMath.h"

#include <cmath>

namespace KXUtil {
namespace Effect {
namespace {

double DirectionRadians(int32_t lDirection)
{
    // Integer division drops the hundredths toward zero: 4599 gives 45 degrees and -50 gives 0.
    const int32_t degrees = lDirection / 100;
    return degrees * kPi / 180.0;
}

} // namespace

int32_t EnvelopeInterpolate(uint32_t x, uint32_t T, uint32_t level, int32_t m)
{
    const uint32_t tDivisor = T >= 1 ? T : 1;
    const double r = static_cast<double>(x) / static_cast<double>(tDivisor);
    // With x 250, T 1000, level 0 and m 10000, r is 0.25 and the parts are 0 and 7500. The 64-bit
    // sum cannot overflow before the clamp.
    const int64_t levelPart = TruncateToInt32(static_cast<double>(level) * r);
    const int64_t magnitudePart = TruncateToInt32(static_cast<double>(m) * (1.0 - r));
    return Clamp(levelPart + magnitudePart, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

double AxisFactorGet(int32_t lDirection)
{
    return std::sin(DirectionRadians(lDirection));
}

double CrossFactorGet(int32_t lDirection)
{
    return -std::cos(DirectionRadians(lDirection));
}

} // namespace Effect
} // namespace KXUtil
