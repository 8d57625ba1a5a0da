// What every downloaded effect shares: gain, direction, envelope, timing,
// handle, layer and state, and the step from the clock to the position within
// the current iteration. Derived classes turn that position into forces.
#pragma once

#include <cstdint>

#include "KXFfbTypes.h"
#include "core/KXCriticalSection.h"

class KXFFBEffectBase {
public:
    // What a pass of the command thread takes from an effect in one locked
    // step (PassAdvance).
    struct KXPassValues {
        // In: the caller holds a hardware effect's values of this version
        // already, so they are not read again while the version stays.
        bool bVersionHeld = false;
        uint32_t dwVersionHeld = 0;

        uint32_t dwStatus = KX_ES_DOWNLOADED;
        // Playing: whether the values are known (read below, or held by the
        // caller), and the values read as the effect gives them, before the
        // device gain.
        bool bValues = false;
        bool bValuesRead = false;
        int32_t lMagnitude = 0;
        int32_t lDirection = 0;
        int32_t lSum = 0;
        int32_t lDifference = 0;
        int32_t lPosCoefficient = 0;
        int32_t lNegCoefficient = 0;
        uint32_t dwSaturation = 0;
        // Changes whenever InitOrUpdate changes the effect: while it stays
        // the same, so do a condition effect's values.
        uint32_t dwVersion = 0;
    };

    KXFFBEffectBase(uint32_t dwHandle, uint32_t dwLayer);
    virtual ~KXFFBEffectBase();
    KXFFBEffectBase(const KXFFBEffectBase&) = delete;
    KXFFBEffectBase& operator=(const KXFFBEffectBase&) = delete;

    virtual uint32_t TypeGet() = 0;
    // Software effects: the force along and across the wheel's axis.
    virtual bool CurrentForceValuesSWGet(int32_t* plMagnitudeOut, int32_t* plDirectionOut);
    // Hardware effects: the condition values for the wheel base.
    virtual bool CurrentForceValuesHWGet(int32_t* plSumOut, int32_t* plDifferenceOut, int32_t* plPosCoefficientOut,
                                         int32_t* plNegCoefficientOut, uint32_t* pdwSaturationOut);
    // Called under the effect's lock with the position in the iteration, in
    // microseconds. Only an infinite duration gives positions of 2^32 and
    // more: the time since the start delay ended, which never wraps.
    virtual void UpdateForceValues(uint64_t qwCurrPosTime) = 0;
    // Takes over the type-specific record, whose size the caller has checked
    // against RecordSizeGet.
    virtual void UpdateParams(const void* pTypeSpecificParams) = 0;

    bool Start(uint32_t dwIterations);
    // Stopped, unless the effect is marked for destruction: that mark stays
    // until the command thread deletes it (only a new Start lifts it).
    void Stop();
    void DestroyMark();
    uint32_t StatusGet();
    uint32_t LayerGet() const { return m_dwLayer; }
    uint32_t HandleGet() const { return m_dwHandle; }
    bool InitOrUpdate(const KX_FFB_EFFECT* pFFBEffect, uint32_t dwFlags);
    uint32_t UpdateAndGetStatus(int64_t llCurrentTime);
    // UpdateAndGetStatus and, for a playing effect, the values that
    // CurrentForceValuesGet reads (the device gain not applied), under one
    // hold of the lock. bHardware: IsHardwareEffect(TypeGet()).
    void PassAdvance(int64_t llCurrentTime, bool bHardware, KXPassValues* pValues);
    bool CurrentForceValuesGet(int32_t* plMagnitude, int32_t* plDirection, int32_t* plSum, int32_t* plDifference,
                               int32_t* plPosCoefficient, int32_t* plNegCoefficient, uint32_t* pdwSaturation,
                               uint32_t dwDeviceGain);

    // Size in bytes of the parameter record of the effect's kind.
    uint32_t RecordSizeGet();

    // The polar angle (hundredths of a degree, clockwise from -y) of the
    // cartesian direction (x, y).
    static int32_t DirectionFromCartesian(int32_t x, int32_t y);

protected:
    // Attack and fade applied to the magnitude m at position t; the caller
    // holds the lock. An infinite iteration has no end to fade towards.
    int32_t EnvelopeApply(int32_t m, uint64_t t) const;
    // The part of m along the wheel's axis and across it, for the effect's
    // direction (the projection factors are worked out once per direction).
    int32_t AxisComponent(int32_t m) const;
    int32_t CrossComponent(int32_t m) const;
    uint32_t VersionGet() const { return m_dwVersion; }

    double m_dGain = 0.0;
    int32_t m_lDirection = 0;
    KX_FFB_ENVELOPE m_Envelope{};
    uint32_t m_dwDuration = 0;

private:
    // UpdateAndGetStatus with the lock held.
    uint32_t StatusAdvanceLocked(int64_t llCurrentTime);

    double m_dAxisFactor = 0.0;   // for direction 0
    double m_dCrossFactor = -1.0;
    uint32_t m_dwVersion = 0;
    const uint32_t m_dwLayer;
    const uint32_t m_dwHandle;
    uint32_t m_dwStartDelay = 0;
    int64_t m_llStartTime = 0;
    uint32_t m_dwIterations = 0;
    uint32_t m_dwStatus = KX_ES_DOWNLOADED;
    KXCriticalSection m_cs;
};
