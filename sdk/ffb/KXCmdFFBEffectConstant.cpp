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
    m = TruncateToInt32(m * m_dGain);
    m_lCurrentMagnitude = AxisComponentGet(m, m_lDirection);
    m_lCurrentDirection = CrossComponentGet(m, m_lDirection);
}

void KXCmdFFBEffectConstant::UpdateParams(const void* pTypeSpecificParams)
{
    std::memcpy(&m_ConstantForceParam, pTypeSpecificParams, sizeof(m_ConstantForceParam));
    m_ConstantForceParam.lMagnitude = Clamp(m_ConstantForceParam.lMagnitude, -kForceMax, kForceMax);
}
