/*
 * Moves a force in a straight line from a start to an end magnitude. UpdateParams stores both ends
 * within full scale, and UpdateForceValues mixes them by the remaining share of the duration
 * before envelope, gain and direction are applied. The result is kept for CurrentForceValuesSWGet,
 * which does no work of its own.
 */
#include "ffb/KXCmdFFBEffectRamp.h"

#include <algorithm>
#include <cstring>

#include "core/KXDebugTrace.h"
#include "ffb/KXEffectMath.h"

using namespace KXUtil::Effect;

KXCmdFFBEffectRamp::KXCmdFFBEffectRamp(uint32_t dwHandle, uint32_t dwLayer) : KXFFBEffectBase(dwHandle, dwLayer)
{
}

KXCmdFFBEffectRamp::~KXCmdFFBEffectRamp() = default;

bool KXCmdFFBEffectRamp::CurrentForceValuesSWGet(int32_t* plMagnitudeOut, int32_t* plDirectionOut)
{
    if (plMagnitudeOut == nullptr || plDirectionOut == nullptr) {
        DebugTrace(TRACE_ERROR, "KXCmdFFBEffectRamp::CurrentForceValuesSWGet failed! invalid Parameter\n");
        return false;
    }
    *plMagnitudeOut = m_lCurrentMagnitude;
    *plDirectionOut = m_lCurrentDirection;
    return true;
}

void KXCmdFFBEffectRamp::UpdateForceValues(uint64_t qwCurrPosTime)
{
    // Only an infinite duration reaches positions beyond it: the ramp has
    // arrived at its end and stays there instead of starting over.
    const uint32_t dwCurrPosTime = static_cast<uint32_t>(std::min<uint64_t>(qwCurrPosTime, m_dwDuration));
    // Avoids a division by zero. With a duration of 0 the share below is 0 / 1 = 0, which selects
    // the end magnitude.
    const uint32_t dwDivisor = m_dwDuration >= 1 ? m_dwDuration : 1;
    // The position was limited to the duration above, so this unsigned subtraction cannot wrap and
    // r stays within 0 to 1. Going from 2000 to 8000 over 1000, position 250 gives r = 0.75 and
    // 1500 + 2000 = 3500.
    const double r = static_cast<double>(m_dwDuration - dwCurrPosTime) / static_cast<double>(dwDivisor);
    int32_t m = TruncateToInt32(m_RampForceParam.lStart * r + m_RampForceParam.lEnd * (1.0 - r));
    // The envelope gets the unlimited position, unlike the ramp itself.
    m = EnvelopeApply(m, qwCurrPosTime);
    m = GainApply(m, m_dGain);
    m_lCurrentMagnitude = AxisComponent(m);
    m_lCurrentDirection = CrossComponent(m);
    DebugTrace(TRACE_FFB,
               "KXCmdFFBEffectRamp::UpdateForceValues m_lCurrentMagnitude:%d m_lCurrentDirection: %d "
               "m_RampForceParam.lStart:%d m_RampForceParam.lEnd:%d m_dwDuration:%d dwCurrPosTime:%d\n",
               m_lCurrentMagnitude, m_lCurrentDirection, m_RampForceParam.lStart, m_RampForceParam.lEnd,
               m_dwDuration, dwCurrPosTime);
}

void KXCmdFFBEffectRamp::UpdateParams(const void* pTypeSpecificParams)
{
    std::memcpy(&m_RampForceParam, pTypeSpecificParams, sizeof(m_RampForceParam));
    m_RampForceParam.lStart = Clamp(m_RampForceParam.lStart, -kForceMax, kForceMax);
    m_RampForceParam.lEnd = Clamp(m_RampForceParam.lEnd, -kForceMax, kForceMax);
    DebugTrace(TRACE_FLOW, "KXCmdFFBEffectRamp::UpdateParams m_RampForceParam.lStart:%d m_RampForceParam.lEnd:%d\n",
               m_RampForceParam.lStart, m_RampForceParam.lEnd);
}
