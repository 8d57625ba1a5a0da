/*
 * Turns one constant magnitude into a pair of force values, one along the axis and one across it.
 * UpdateParams stores the limited record, UpdateForceValues runs it through envelope, gain and
 * direction in that order, and CurrentForceValuesSWGet hands out the last pair without computing
 * anything. Until the first update that pair is zero.
 */
#include "ffb/KXCmdFFBEffectConstant.h"

#include <cstring>

#include "core/KXDebugTrace.h"
#include "ffb/KXEffectMath.h"

using namespace KXUtil::Effect;

KXCmdFFBEffectConstant::KXCmdFFBEffectConstant(uint32_t dwHandle, uint32_t dwLayer)
    : KXFFBEffectBase(dwHandle, dwLayer)
{
}

KXCmdFFBEffectConstant::~KXCmdFFBEffectConstant() = default;

bool KXCmdFFBEffectConstant::CurrentForceValuesSWGet(int32_t* plMagnitudeOut, int32_t* plDirectionOut)
{
    if (plMagnitudeOut == nullptr || plDirectionOut == nullptr) {
        DebugTrace(TRACE_ERROR, "KXCmdFFBEffectConstant::CurrentForceValuesSWGet failed! NULL == plMagnitudeOut || "
                                "NULL == plDirectionOut\n");
        return false;
    }
    *plMagnitudeOut = m_lCurrentMagnitude;
    *plDirectionOut = m_lCurrentDirection;
    return true;
}

void KXCmdFFBEffectConstant::UpdateForceValues(uint64_t qwCurrPosTime)
{
    int32_t m = EnvelopeApply(m_ConstantForceParam.lMagnitude, qwCurrPosTime);
    // Outside attack and fade the magnitude stays, and with it the force,
    // until the effect changes: nothing to work out again.
    if (m_bValuesCurrent && m == m_lEnvelopedMagnitude && m_dwValuesVersion == VersionGet())
        return;
    m_bValuesCurrent = true;
    // Remembered before the gain is applied, because the test above compares it with a fresh
    // envelope result.
    m_lEnvelopedMagnitude = m;
    m_dwValuesVersion = VersionGet();
    m = GainApply(m, m_dGain);
    m_lCurrentMagnitude = AxisComponent(m);
    m_lCurrentDirection = CrossComponent(m);
}

void KXCmdFFBEffectConstant::UpdateParams(const void* pTypeSpecificParams)
{
    // Without this, an unchanged version and magnitude would let the values of the old record
    // stand.
    m_bValuesCurrent = false;
    std::memcpy(&m_ConstantForceParam, pTypeSpecificParams, sizeof(m_ConstantForceParam));
    m_ConstantForceParam.lMagnitude = Clamp(m_ConstantForceParam.lMagnitude, -kForceMax, kForceMax);
}
