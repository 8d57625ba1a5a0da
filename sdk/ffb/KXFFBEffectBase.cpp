#include "ffb/KXFFBEffectBase.h"

#include <cmath>
#include <initializer_list>

#include "core/KXDebugTrace.h"
#include "ffb/KXEffectMath.h"

KXFFBEffectBase::KXFFBEffectBase(uint32_t dwHandle, uint32_t dwLayer) : m_dwLayer(dwLayer), m_dwHandle(dwHandle)
{
    m_cs.Initialize();
}

KXFFBEffectBase::~KXFFBEffectBase()
{
    m_cs.Delete();
}

bool KXFFBEffectBase::CurrentForceValuesSWGet(int32_t*, int32_t*)
{
    return false;
}

bool KXFFBEffectBase::CurrentForceValuesHWGet(int32_t*, int32_t*, int32_t*, int32_t*, uint32_t*)
{
    return false;
}

bool KXFFBEffectBase::Start(uint32_t dwIterations)
{
    if (dwIterations == 0)
        return false;
    const int64_t llCurrentTime = static_cast<int64_t>(TimeMicrosecondsGet());
    if (llCurrentTime < 0) {
        DebugTrace(TRACE_ERROR, "KXFFBEffectBase::Start failed! llCurrentTime < 0\n");
        return false;
    }
    KXAutoLock lock(m_cs);
    m_llStartTime = llCurrentTime;
    m_dwStatus = m_dwStartDelay == 0 ? KX_ES_PLAYING : KX_ES_DELAYED;
    m_dwIterations = dwIterations;
    PrivateEndUpdate();
    return true;
}

void KXFFBEffectBase::Stop()
{
    KXAutoLock lock(m_cs);
    // A stop must not undo a destroy: the command thread deletes only
    // effects still marked for destruction, and an effect it never deletes
    // keeps its handle and its layer for the manager's whole life.
    if (m_dwStatus != KX_ES_DESTROYING)
        m_dwStatus = KX_ES_STOPPED;
}

void KXFFBEffectBase::DestroyMark()
{
    KXAutoLock lock(m_cs);
    m_dwStatus = KX_ES_DESTROYING;
}

uint32_t KXFFBEffectBase::StatusGet()
{
    KXAutoLock lock(m_cs);
    return m_dwStatus;
}

bool KXFFBEffectBase::InitOrUpdate(const KX_FFB_EFFECT* pFFBEffect, uint32_t dwFlags)
{
    if (pFFBEffect == nullptr) {
        DebugTrace(TRACE_ERROR, "KVCmdFFB::InitOrUpdate failed! NULL == pFFBEffect\n");
        return false;
    }
    KXAutoLock lock(m_cs);
    if (dwFlags & KX_DL_DURATION)
        m_dwDuration = pFFBEffect->dwDuration;
    if (dwFlags & KX_DL_GAIN)
        m_dGain = pFFBEffect->dwGain / 10000.0;
    if (dwFlags & KX_DL_DIRECTION) {
        m_lDirection = pFFBEffect->dwDirectionType == KX_FFB_DIRECTION_CARTESIAN
                           ? DirectionFromCartesian(pFFBEffect->lDirection[0], pFFBEffect->lDirection[1])
                           : pFFBEffect->lDirection[0];
        m_dAxisFactor = KXUtil::Effect::AxisFactorGet(m_lDirection);
        m_dCrossFactor = KXUtil::Effect::CrossFactorGet(m_lDirection);
    }
    if ((dwFlags & KX_DL_ENVELOPE) && pFFBEffect->pEnvelope != nullptr)
        m_Envelope = *pFFBEffect->pEnvelope;
    if ((dwFlags & KX_DL_TYPESPECIFICPARAMS) && pFFBEffect->pTypeSpecificParams != nullptr)
        UpdateParams(pFFBEffect->pTypeSpecificParams);
    m_dwStartDelay = pFFBEffect->dwStartDelay;
    PrivateEndUpdate();
    ++m_dwVersion;
    return true;
}

uint32_t KXFFBEffectBase::UpdateAndGetStatus(int64_t llCurrentTime)
{
    KXAutoLock lock(m_cs);
    return StatusAdvanceLocked(llCurrentTime, 0, nullptr);
}

void KXFFBEffectBase::PassAdvance(int64_t llCurrentTime, uint32_t dwType, KXPassValues* pValues)
{
    const bool bHardware = KXUtil::Effect::IsHardwareEffect(dwType);
    KXAutoLock lock(m_cs);
    pValues->dwStatus = StatusAdvanceLocked(llCurrentTime, dwType, &pValues->qwChangeTime);
    pValues->dwVersion = m_dwVersion;
    if (pValues->dwStatus != KX_ES_PLAYING)
        return;
    if (bHardware && pValues->bVersionHeld && pValues->dwVersionHeld == m_dwVersion) {
        pValues->bValues = true;
        return;
    }
    pValues->bValuesRead = true;
    pValues->bValues = bHardware ? CurrentForceValuesHWGet(&pValues->lSum, &pValues->lDifference,
                                                           &pValues->lPosCoefficient, &pValues->lNegCoefficient,
                                                           &pValues->dwSaturation)
                                 : CurrentForceValuesSWGet(&pValues->lMagnitude, &pValues->lDirection);
}

uint32_t KXFFBEffectBase::StatusAdvanceLocked(int64_t llCurrentTime, uint32_t dwType, uint64_t* pqwChangeTime)
{
    uint32_t dwStatus = m_dwStatus;
    if (dwStatus != KX_ES_DELAYED && dwStatus != KX_ES_PLAYING)
        return dwStatus;

    // A start after the caller read the clock puts the effect at its very
    // beginning; a negative difference must not wrap into a huge elapsed time
    // that would stop it at once. Times are 64 bits wide: neither a long
    // play nor many iterations of a long effect wrap.
    const int64_t llElapsed =
        static_cast<int64_t>(static_cast<uint64_t>(llCurrentTime) - static_cast<uint64_t>(m_llStartTime));
    const uint64_t qwElapsed = llElapsed < 0 ? 0 : static_cast<uint64_t>(llElapsed);
    const uint64_t qwEnd = m_qwEnd;
    const bool bFinite = qwEnd != kNeverChanges;
    // The next change as an elapsed time: the end of the delay while
    // delayed, the next change of the values while playing, the end of the
    // last iteration at the latest.
    uint64_t qwChange = kNeverChanges;
    if (bFinite && qwElapsed > qwEnd) {
        dwStatus = KX_ES_STOPPED;
    } else if (qwElapsed < m_dwStartDelay) {
        qwChange = m_dwStartDelay;
    } else {
        uint64_t qwPosition = qwElapsed - m_dwStartDelay;
        // A duration of 0 has a single position, 0.
        if (m_dwDuration != KX_FFB_INFINITE)
            qwPosition = m_dwDuration != 0 ? qwPosition % m_dwDuration : 0;
        // The message keeps its 32-bit fields.
        DebugTrace(TRACE_FLOW, "KXFFBEffectBase::UpdateAndGetStatus ElapsedTime:%d CurrentPos:%d Duration:%d\n",
                   static_cast<uint32_t>(qwElapsed), static_cast<uint32_t>(qwPosition), m_dwDuration);
        UpdateForceValues(qwPosition);
        dwStatus = KX_ES_PLAYING;
        if (pqwChangeTime != nullptr) {
            const uint64_t qwSteady = ValuesSteadyFor(dwType, qwPosition);
            qwChange = qwSteady == kNeverChanges ? kNeverChanges : qwElapsed + qwSteady;
            if (bFinite && qwChange > qwEnd)
                qwChange = qwEnd + 1; // the first moment past the end: stopped
        }
    }
    m_dwStatus = dwStatus;
    if (pqwChangeTime != nullptr)
        *pqwChangeTime = qwChange == kNeverChanges ? kNeverChanges : static_cast<uint64_t>(m_llStartTime) + qwChange;
    return dwStatus;
}

void KXFFBEffectBase::PrivateEndUpdate()
{
    const bool bFinite = m_dwDuration != KX_FFB_INFINITE && m_dwIterations != KX_FFB_INFINITE;
    m_qwEnd = bFinite ? static_cast<uint64_t>(m_dwDuration) * m_dwIterations + m_dwStartDelay : kNeverChanges;
}

uint64_t KXFFBEffectBase::ValuesSteadyFor(uint32_t dwType, uint64_t t) const
{
    // Conditions hand their record to the wheel base, which does the rest;
    // ramps and periodic forces move all the time (every tick, as a pass
    // every millisecond would see them).
    if (KXUtil::Effect::IsHardwareEffect(dwType))
        return kNeverChanges;
    if (dwType != KX_EFFECTID_CONSTANTFORCE)
        return kChangingStepMicroseconds;
    return EnvelopeSteadyFor(t);
}

uint64_t KXFFBEffectBase::EnvelopeSteadyFor(uint64_t t) const
{
    const KX_FFB_ENVELOPE& envelope = m_Envelope;
    // A duration of 0 has the single position 0.
    if (m_dwDuration == 0)
        return kNeverChanges;
    const bool bAttack = envelope.dwAttackTime != 0;
    if (bAttack && t < envelope.dwAttackTime)
        return kChangingStepMicroseconds;
    // An infinite iteration has no fade and no next iteration (EnvelopeApply).
    const bool bFade = envelope.dwFadeTime != 0;
    if (m_dwDuration == KX_FFB_INFINITE || (!bAttack && !bFade))
        return kNeverChanges;
    // Finite iterations keep t below the duration, so 32 bits hold it.
    const uint32_t dwPosition = static_cast<uint32_t>(t);
    const uint32_t dwFadeStart = m_dwDuration - envelope.dwFadeTime;
    if (bFade && dwPosition >= dwFadeStart)
        return kChangingStepMicroseconds;
    // Steady until the fade starts, or the next iteration starts over.
    uint64_t qwSteady = m_dwDuration - dwPosition;
    if (bFade && dwFadeStart - dwPosition < qwSteady)
        qwSteady = dwFadeStart - dwPosition;
    return qwSteady;
}

bool KXFFBEffectBase::CurrentForceValuesGet(int32_t* plMagnitude, int32_t* plDirection, int32_t* plSum,
                                            int32_t* plDifference, int32_t* plPosCoefficient,
                                            int32_t* plNegCoefficient, uint32_t* pdwSaturation,
                                            uint32_t dwDeviceGain)
{
    const uint32_t dwType = TypeGet();
    bool bResult = false;
    {
        KXAutoLock lock(m_cs);
        if (KXUtil::Effect::IsHardwareEffect(dwType))
            bResult = CurrentForceValuesHWGet(plSum, plDifference, plPosCoefficient, plNegCoefficient, pdwSaturation);
        else
            bResult = CurrentForceValuesSWGet(plMagnitude, plDirection);
    }
    const double dDeviceGain = dwDeviceGain / 10000.0;
    for (int32_t* pValue : {plMagnitude, plNegCoefficient, plPosCoefficient}) {
        if (pValue != nullptr)
            *pValue = KXUtil::Effect::GainApply(*pValue, dDeviceGain);
    }
    return bResult;
}

uint32_t KXFFBEffectBase::RecordSizeGet()
{
    const uint32_t dwType = TypeGet();
    if (dwType == KX_EFFECTID_CONSTANTFORCE)
        return sizeof(KX_FFB_CONSTANTFORCE);
    if (dwType == KX_EFFECTID_RAMPFORCE)
        return sizeof(KX_FFB_RAMPFORCE);
    if (KXUtil::Effect::IsHardwareEffect(dwType))
        return sizeof(KX_FFB_CONDITIONAL);
    return sizeof(KX_FFB_PERIODIC);
}

int32_t KXFFBEffectBase::DirectionFromCartesian(int32_t x, int32_t y)
{
    if (y == 0)
        return x >= 0 ? 9000 : -9000;
    if (x == 0)
        return y < 0 ? 0 : 18000;
    const double dRatio = std::fabs(static_cast<double>(y)) / std::fabs(static_cast<double>(x));
    const double a = std::atan(dRatio) * 180.0 / KXUtil::Effect::kPi;
    double theta = 0.0;
    if (x > 0)
        theta = y < 0 ? 90.0 - a : 90.0 + a;
    else
        theta = y > 0 ? 270.0 - a : 270.0 + a;
    return KXUtil::Effect::TruncateToInt32(theta * 100.0);
}

int32_t KXFFBEffectBase::AxisComponent(int32_t m) const
{
    return KXUtil::Effect::ProjectedComponent(m_dAxisFactor, m);
}

int32_t KXFFBEffectBase::CrossComponent(int32_t m) const
{
    return KXUtil::Effect::ProjectedComponent(m_dCrossFactor, m);
}

int32_t KXFFBEffectBase::EnvelopeApply(int32_t m, uint64_t t) const
{
    const KX_FFB_ENVELOPE& envelope = m_Envelope;
    if (envelope.dwAttackTime != 0 && t <= envelope.dwAttackTime)
        m = KXUtil::Effect::EnvelopeInterpolate(envelope.dwAttackTime - static_cast<uint32_t>(t),
                                                envelope.dwAttackTime, envelope.dwAttackLevel, m);
    // A finite iteration's positions stay below its duration, so the fade
    // works on 32-bit values.
    if (m_dwDuration == KX_FFB_INFINITE)
        return m;
    const uint32_t dwFadeStart = m_dwDuration - envelope.dwFadeTime;
    if (envelope.dwFadeTime != 0 && t >= dwFadeStart)
        m = KXUtil::Effect::EnvelopeInterpolate(static_cast<uint32_t>(t) - dwFadeStart, envelope.dwFadeTime,
                                                envelope.dwFadeLevel, m);
    return m;
}
