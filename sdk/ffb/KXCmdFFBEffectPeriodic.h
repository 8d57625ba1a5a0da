// Periodic forces: square, sine, triangle and the two sawtooth waves. The
// base class handles the record, the envelope, the gain and the direction;
// each waveform class gives the wave's value at a position.
#pragma once

#include "ffb/KXFFBEffectBase.h"

// Splits a periodic effect into a common part and a wave shape. The base class keeps the record
// and the last computed magnitude, and its UpdateForceValues calls the derived CalculateWaveform
// with an already enveloped magnitude. A derived class supplies just the effect id and the shape,
// holds no state of its own, and adds the offset itself before it returns.
class KXCmdFFBEffectPeriodicBase : public KXFFBEffectBase {
public:
    KXCmdFFBEffectPeriodicBase(uint32_t dwHandle, uint32_t dwLayer);
    ~KXCmdFFBEffectPeriodicBase() override;

    // Returns false and leaves both outputs untouched if either pointer is null.
    bool CurrentForceValuesSWGet(int32_t* plMagnitudeOut, int32_t* plDirectionOut) override;
    void UpdateForceValues(uint64_t qwCurrPosTime) override;
    // The pointer must lead to a complete KX_FFB_PERIODIC record, which is copied and then
    // limited; null is not checked for.
    void UpdateParams(const void* pTypeSpecificParams) override;
    // The wave's value (plus the offset) at position t of a period.
    virtual int32_t CalculateWaveform(uint64_t t, int32_t M, uint32_t dwPeriod, double dPhase, int32_t lOffset) = 0;

protected:
    // The phase angle in whole degrees, 0..359.
    static int32_t PhaseAngleGet(uint64_t t, uint32_t dwPeriod, double dPhase);

private:
    // Zero until UpdateParams runs, and a zero period makes UpdateForceValues return early.
    KX_FFB_PERIODIC m_diPeriodic{};
    // Holds the value after gain and projection, so reading it costs no wave calculation.
    int32_t m_lCurrentMagnitude = 0;
    int32_t m_lCurrentDirection = 0;
};

// M for angles below 180 degrees, -M from there on.
class KXCmdFFBEffectPeriodicSquare : public KXCmdFFBEffectPeriodicBase {
public:
    using KXCmdFFBEffectPeriodicBase::KXCmdFFBEffectPeriodicBase;
    ~KXCmdFFBEffectPeriodicSquare() override;
    uint32_t TypeGet() override { return KX_EFFECTID_SQUARE; }
    int32_t CalculateWaveform(uint64_t t, int32_t M, uint32_t dwPeriod, double dPhase, int32_t lOffset) override;
};

class KXCmdFFBEffectPeriodicSine : public KXCmdFFBEffectPeriodicBase {
public:
    using KXCmdFFBEffectPeriodicBase::KXCmdFFBEffectPeriodicBase;
    ~KXCmdFFBEffectPeriodicSine() override;
    uint32_t TypeGet() override { return KX_EFFECTID_SINE; }
    int32_t CalculateWaveform(uint64_t t, int32_t M, uint32_t dwPeriod, double dPhase, int32_t lOffset) override;
};

// Starts at -M, peaks at M halfway through the turn and comes back.
class KXCmdFFBEffectPeriodicTriangle : public KXCmdFFBEffectPeriodicBase {
public:
    using KXCmdFFBEffectPeriodicBase::KXCmdFFBEffectPeriodicBase;
    ~KXCmdFFBEffectPeriodicTriangle() override;
    uint32_t TypeGet() override { return KX_EFFECTID_TRIANGLE; }
    int32_t CalculateWaveform(uint64_t t, int32_t M, uint32_t dwPeriod, double dPhase, int32_t lOffset) override;
};

// Climbs from -M towards M over one turn, then drops back at once.
class KXCmdFFBEffectPeriodicSawtoothUp : public KXCmdFFBEffectPeriodicBase {
public:
    using KXCmdFFBEffectPeriodicBase::KXCmdFFBEffectPeriodicBase;
    ~KXCmdFFBEffectPeriodicSawtoothUp() override;
    uint32_t TypeGet() override { return KX_EFFECTID_SAWTOOTHUP; }
    int32_t CalculateWaveform(uint64_t t, int32_t M, uint32_t dwPeriod, double dPhase, int32_t lOffset) override;
};

// Falls from M towards -M over one turn, then jumps back up.
class KXCmdFFBEffectPeriodicSawtoothDown : public KXCmdFFBEffectPeriodicBase {
public:
    using KXCmdFFBEffectPeriodicBase::KXCmdFFBEffectPeriodicBase;
    ~KXCmdFFBEffectPeriodicSawtoothDown() override;
    uint32_t TypeGet() override { return KX_EFFECTID_SAWTOOTHDOWN; }
    int32_t CalculateWaveform(uint64_t t, int32_t M, uint32_t dwPeriod, double dPhase, int32_t lOffset) override;
};
