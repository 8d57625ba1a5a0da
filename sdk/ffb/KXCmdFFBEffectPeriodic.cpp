/*
 * Computes the force of a repeating wave. UpdateForceValues shapes the magnitude with the
 * envelope, lets the waveform class turn it into a value at the current position, then applies the
 * gain and the axis projection. The waveforms share PhaseAngleGet, which maps position and phase
 * to a whole degree, and WithOffset, which adds the offset within 32 bits. UpdateParams must have
 * stored a record with a period before a force can come out.
 */
#include "ffb/KXCmdFFBEffectPeriodic.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/KXDebugTrace.h"
#include "ffb/KXEffectMath.h"

using namespace KXUtil::Effect;

namespace {

// The wave's value plus the offset; wide arithmetic so that an envelope level
// far beyond full scale cannot overflow (the axis projection limits it).
int32_t WithOffset(int64_t llValue, int32_t lOffset)
{
    return Clamp(llValue + lOffset, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

// sin(p degrees) by the wave's formula; the whole degrees 0 to 359, which
// are all a phase angle can be, are worked out once and looked up.
double SineOfDegree(int32_t p)
{
    // Other angles would index outside the table, so they are computed directly.
    if (p < 0 || p >= 360)
        return std::sin(p * kPi / 180.0);
    struct Table {
        Table()
        {
            for (int32_t degree = 0; degree < 360; ++degree)
                values[degree] = std::sin(degree * kPi / 180.0);
        }
        double values[360];
    };
    // Built on the first call that gets here; C++ guarantees that a local static is initialised
    // once, even if several threads arrive together.
    static const Table table;
    return table.values[p];
}

} // namespace

KXCmdFFBEffectPeriodicBase::KXCmdFFBEffectPeriodicBase(uint32_t dwHandle, uint32_t dwLayer)
    : KXFFBEffectBase(dwHandle, dwLayer)
{
}

KXCmdFFBEffectPeriodicBase::~KXCmdFFBEffectPeriodicBase() = default;

bool KXCmdFFBEffectPeriodicBase::CurrentForceValuesSWGet(int32_t* plMagnitudeOut, int32_t* plDirectionOut)
{
    if (plMagnitudeOut == nullptr || plDirectionOut == nullptr) {
        DebugTrace(TRACE_ERROR, "KXCmdFFBEffectPeriodicBase::CurrentForceValuesSWGet failed! NULL == plMagnitudeOut "
                                "|| NULL == plDirectionOut\n");
        return false;
    }
    *plMagnitudeOut = m_lCurrentMagnitude;
    *plDirectionOut = m_lCurrentDirection;
    return true;
}

void KXCmdFFBEffectPeriodicBase::UpdateForceValues(uint64_t qwCurrPosTime)
{
    // Without a period there is no position in the wave, so the magnitude of the previous update
    // stays in place.
    if (m_diPeriodic.dwPeriod == 0) {
        DebugTrace(TRACE_ERROR, "<< KVEffectPeriodicBase::UpdateForceValues (m_diPeriodic.dwPeriod == 0)\n ");
        return;
    }
    // With neither magnitude nor offset the force is zero, and the envelope is not consulted. A
    // record with just one of the two takes the full path below.
    if (m_diPeriodic.dwMagnitude == 0 && m_diPeriodic.lOffset == 0) {
        DebugTrace(TRACE_ERROR, "<< KVEffectPeriodicBase::UpdateForceValues (m_diPeriodic.dwMagnitude == 0) && "
                                "(m_diPeriodic.lOffset == 0)\n ");
        m_lCurrentMagnitude = 0;
        return;
    }
    // The envelope shapes the magnitude alone; the offset joins inside CalculateWaveform, and the
    // gain then scales both. With an enveloped magnitude of 4000 and an offset of 1000, a square
    // wave swings between 5000 and -3000 before the gain.
    const int32_t M = EnvelopeApply(static_cast<int32_t>(m_diPeriodic.dwMagnitude), qwCurrPosTime);
    int32_t v = CalculateWaveform(qwCurrPosTime, M, m_diPeriodic.dwPeriod, static_cast<double>(m_diPeriodic.dwPhase),
                                  m_diPeriodic.lOffset);
    v = GainApply(v, m_dGain);
    m_lCurrentMagnitude = AxisComponent(v);
}

void KXCmdFFBEffectPeriodicBase::UpdateParams(const void* pTypeSpecificParams)
{
    std::memcpy(&m_diPeriodic, pTypeSpecificParams, sizeof(m_diPeriodic));
    // The field is unsigned, so an upper limit is enough, and it keeps the later cast to int32_t
    // in range.
    if (m_diPeriodic.dwMagnitude > 10000)
        m_diPeriodic.dwMagnitude = 10000;
    // 35999 / 100 truncates to 359, so the phase stays below a full turn.
    if (m_diPeriodic.dwPhase > 35999)
        m_diPeriodic.dwPhase = 35999;
    m_diPeriodic.lOffset = Clamp(m_diPeriodic.lOffset, -kForceMax, kForceMax);
}

int32_t KXCmdFFBEffectPeriodicBase::PhaseAngleGet(uint64_t t, uint32_t dwPeriod, double dPhase)
{
    if (dwPeriod == 0)
        return TruncateToInt32(dPhase / 100.0) % 360;
    // The remainder keeps this part within 0 to 359 and the phase adds at most 359, so the final
    // modulo brings the sum back into one turn. Position 1250, period 1000 and phase 30000 give 90
    // + 300 = 390, which becomes 30.
    const int32_t a = TruncateToInt32(static_cast<double>(t % dwPeriod) * 360.0 / static_cast<double>(dwPeriod));
    const int32_t b = TruncateToInt32(dPhase / 100.0);
    return (a + b) % 360;
}

KXCmdFFBEffectPeriodicSquare::~KXCmdFFBEffectPeriodicSquare() = default;

int32_t KXCmdFFBEffectPeriodicSquare::CalculateWaveform(uint64_t t, int32_t M, uint32_t dwPeriod, double dPhase,
                                                        int32_t lOffset)
{
    // Widened before the sign change, since the negated lowest 32-bit value does not fit in 32
    // bits.
    const int64_t llM = M;
    return WithOffset(PhaseAngleGet(t, dwPeriod, dPhase) < 180 ? llM : -llM, lOffset);
}

KXCmdFFBEffectPeriodicSine::~KXCmdFFBEffectPeriodicSine() = default;

int32_t KXCmdFFBEffectPeriodicSine::CalculateWaveform(uint64_t t, int32_t M, uint32_t dwPeriod, double dPhase,
                                                      int32_t lOffset)
{
    // A magnitude of 6000 with offset 1000 gives 7000 at 90 degrees and -5000 at 270.
    const int32_t p = PhaseAngleGet(t, dwPeriod, dPhase);
    return WithOffset(TruncateToInt32(M * SineOfDegree(p)), lOffset);
}

KXCmdFFBEffectPeriodicTriangle::~KXCmdFFBEffectPeriodicTriangle() = default;

int32_t KXCmdFFBEffectPeriodicTriangle::CalculateWaveform(uint64_t t, int32_t M, uint32_t dwPeriod, double dPhase,
                                                          int32_t lOffset)
{
    const int64_t llM = M;
    const int64_t p = PhaseAngleGet(t, dwPeriod, dPhase);
    int64_t llValue = 0;
    // Four straight pieces of 90 degrees that meet at their ends. For M = 9000 the value is -9000
    // at 0 degrees, -4500 at 45, 0 at 90, 9000 at 180 and 0 at 270. Multiplying before dividing
    // keeps the fraction that integer division would lose.
    if (p < 90)
        llValue = (-llM * (90 - p)) / 90;
    else if (p < 180)
        llValue = (llM * (p - 90)) / 90;
    else if (p < 270)
        llValue = (llM * (270 - p)) / 90;
    else
        llValue = (-llM * (p - 270)) / 90;
    return WithOffset(llValue, lOffset);
}

KXCmdFFBEffectPeriodicSawtoothUp::~KXCmdFFBEffectPeriodicSawtoothUp() = default;

int32_t KXCmdFFBEffectPeriodicSawtoothUp::CalculateWaveform(uint64_t t, int32_t M, uint32_t dwPeriod, double dPhase,
                                                            int32_t lOffset)
{
    const int64_t llM = M;
    const int64_t p = PhaseAngleGet(t, dwPeriod, dPhase);
    // Both halves meet at zero at 180 degrees. For M = 1800 the value is -1800 at 0 degrees, -900
    // at 90, 900 at 270 and 1790 at 359, then it jumps back.
    const int64_t llValue = p < 180 ? (-llM * (180 - p)) / 180 : (llM * (p - 180)) / 180;
    return WithOffset(llValue, lOffset);
}

KXCmdFFBEffectPeriodicSawtoothDown::~KXCmdFFBEffectPeriodicSawtoothDown() = default;

int32_t KXCmdFFBEffectPeriodicSawtoothDown::CalculateWaveform(uint64_t t, int32_t M, uint32_t dwPeriod,
                                                              double dPhase, int32_t lOffset)
{
    const int64_t llM = M;
    const int64_t p = PhaseAngleGet(t, dwPeriod, dPhase);
    // The rising sawtooth with its signs swapped: M = 1800 gives 1800 at 0 degrees, 0 at 180 and
    // -1790 at 359.
    const int64_t llValue = p < 180 ? (llM * (180 - p)) / 180 : (-llM * (p - 180)) / 180;
    return WithOffset(llValue, lOffset);
}
