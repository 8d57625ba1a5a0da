/*
 * Prepares the numbers of a condition effect, which depend on the record and the gain and not on
 * the playing position. UpdateParams copies and limits the record, UpdateForceValues derives the
 * two dead band edges, the scaled coefficients and the saturation, and CurrentForceValuesHWGet
 * hands them out as last computed. CalculatePosition stands apart from that path: it works only on
 * its arguments and touches no member.
 */
#include "ffb/KXCmdFFBEffectPosition.h"

#include <cstring>
#include <limits>

#include "core/KXDebugTrace.h"
#include "ffb/KXEffectMath.h"

using namespace KXUtil::Effect;

namespace {

constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

bool AnyNull(const void* p1, const void* p2, const void* p3, const void* p4, const void* p5)
{
    return p1 == nullptr || p2 == nullptr || p3 == nullptr || p4 == nullptr || p5 == nullptr;
}

// The product of two 32-bit values fits in 64 bits, so only the quotient needs limiting, as a
// percentage above 100 can push it out of range. 4000 at 50 percent gives 2000.
int32_t Percent(int64_t llValue, uint32_t dwPercentage)
{
    return Clamp(llValue * dwPercentage / 100, kInt32Min, kInt32Max);
}

} // namespace

KXCmdFFBEffectPositionBase::KXCmdFFBEffectPositionBase(uint32_t dwHandle, uint32_t dwLayer)
    : KXFFBEffectBase(dwHandle, dwLayer)
{
}

KXCmdFFBEffectPositionBase::~KXCmdFFBEffectPositionBase() = default;

// The sum, which is the upper edge for a dead band of zero or more, comes first.
// GetFFBHidReportSpring takes the lower edge first, so a caller that joins the two must swap them.
bool KXCmdFFBEffectPositionBase::CurrentForceValuesHWGet(int32_t* plSumOut, int32_t* plDifferenceOut,
                                                         int32_t* plPosCoefficientOut, int32_t* plNegCoefficientOut,
                                                         uint32_t* pdwSaturationOut)
{
    if (AnyNull(plSumOut, plDifferenceOut, plPosCoefficientOut, plNegCoefficientOut, pdwSaturationOut)) {
        DebugTrace(TRACE_ERROR, "KXCmdFFBEffectPositionBase::CurrentForceValuesHWGet failed! invalid Parameter\n");
        return false;
    }
    *plSumOut = lSum;
    *plDifferenceOut = lDifference;
    *plPosCoefficientOut = lPosCoefficient;
    *plNegCoefficientOut = lNegCoefficient;
    *pdwSaturationOut = dwSaturation;
    return true;
}

void KXCmdFFBEffectPositionBase::UpdateForceValues(uint64_t)
{
    // The values depend on the record and the gain alone, which change only
    // with the version: a playing condition computes them once.
    if (m_bValuesCurrent && m_dwValuesVersion == VersionGet())
        return;
    m_bValuesCurrent = true;
    m_dwValuesVersion = VersionGet();
    const int64_t llOffset = m_Condition.lOffset;
    // A dead band far below zero would take the edges past the 32-bit range.
    lDifference = Clamp(llOffset - m_Condition.lDeadBand, kInt32Min, kInt32Max);
    // An offset of 2000 with a dead band of 500 gives the edges 1500 and 2500.
    lSum = Clamp(llOffset + m_Condition.lDeadBand, kInt32Min, kInt32Max);
    lPosCoefficient = GainApply(m_Condition.lPositiveCoefficient, m_dGain);
    lNegCoefficient = GainApply(m_Condition.lNegativeCoefficient, m_dGain);
    dwSaturation = m_Condition.dwPositiveSaturation;
}

void KXCmdFFBEffectPositionBase::UpdateParams(const void* pTypeSpecificParams)
{
    // The version may be the same as at the last computation, and then only this flag makes
    // UpdateForceValues work with the new record.
    m_bValuesCurrent = false;
    std::memcpy(&m_Condition, pTypeSpecificParams, sizeof(m_Condition));
    m_Condition.lOffset = Clamp(m_Condition.lOffset, -kForceMax, kForceMax);
    m_Condition.lPositiveCoefficient = Clamp(m_Condition.lPositiveCoefficient, -kForceMax, kForceMax);
    m_Condition.lNegativeCoefficient = Clamp(m_Condition.lNegativeCoefficient, -kForceMax, kForceMax);
    if (m_Condition.dwPositiveSaturation > 10000)
        m_Condition.dwPositiveSaturation = 10000;
    if (m_Condition.dwNegativeSaturation > 10000)
        m_Condition.dwNegativeSaturation = 10000;
    // Only the top is limited here; values below zero pass through, which is why the edges are
    // computed in 64 bits.
    if (m_Condition.lDeadBand > 10000)
        m_Condition.lDeadBand = 10000;
}

KXCmdFFBEffectPositionSpring::~KXCmdFFBEffectPositionSpring() = default;

// Writes just the first two outputs, yet all five pointers must be valid, because the check is
// shared with the damper. The 64-bit sums are limited, so extreme inputs saturate instead of
// wrapping.
void KXCmdFFBEffectPositionSpring::CalculatePosition(int32_t a, int32_t b, int32_t* plOut1, int32_t* plOut2,
                                                     int32_t* plOut3, int32_t* plOut4, uint32_t* pdwOut5, uint32_t)
{
    if (AnyNull(plOut1, plOut2, plOut3, plOut4, pdwOut5)) {
        DebugTrace(TRACE_ERROR, "KXCmdFFBEffectPositionSpring::CalculatePosition failed! invalid Parameter\n");
        return;
    }
    *plOut1 = Clamp(static_cast<int64_t>(a) - b, kInt32Min, kInt32Max);
    *plOut2 = Clamp(static_cast<int64_t>(a) + b, kInt32Min, kInt32Max);
}

KXCmdFFBEffectPositionDamper::~KXCmdFFBEffectPositionDamper() = default;

// The last three pointers are both input and output: the caller must fill them beforehand, and a
// second call scales the already scaled values again. The first two are not written but still must
// not be null.
void KXCmdFFBEffectPositionDamper::CalculatePosition(int32_t, int32_t, int32_t* plOut1, int32_t* plOut2,
                                                     int32_t* plOut3, int32_t* plOut4, uint32_t* pdwOut5,
                                                     uint32_t dwPercentage)
{
    if (AnyNull(plOut1, plOut2, plOut3, plOut4, pdwOut5)) {
        DebugTrace(TRACE_ERROR, "KXCmdFFBEffectPositionDamper::CalculatePosition failed! invalid Parameter\n");
        return;
    }
    *plOut3 = Percent(*plOut3, dwPercentage);
    *plOut4 = Percent(*plOut4, dwPercentage);
    *pdwOut5 = static_cast<uint32_t>(static_cast<uint64_t>(*pdwOut5) * dwPercentage / 100);
}
