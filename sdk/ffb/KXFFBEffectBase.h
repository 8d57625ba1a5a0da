// What every downloaded effect shares: gain, direction, envelope, timing,
// handle, layer and state, and the step from the clock to the position within
// the current iteration. Derived classes turn that position into forces.
#pragma once

#include <cstdint>

#include "KXFfbTypes.h"
#include "core/KXCriticalSection.h"

class KXFFBEffectBase {
public:
    // A time that never comes: the effect's output does not change by
    // itself any more (only a request can change it).
    static constexpr uint64_t kNeverChanges = ~0ull;
    // The step at which a force that changes all the time is followed: the
    // pass cadence of the clock's millisecond tick.
    static constexpr uint64_t kChangingStepMicroseconds = 1000;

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
        // The earliest clock value (microseconds) at which the effect's
        // status or values can differ from those now, without a request:
        // the end of its start delay, of an attack, the start of a fade, a
        // new iteration, the end of the last one, the next tick of a force
        // that changes all the time; kNeverChanges for a stopped effect and
        // for one whose output stays as it is.
        uint64_t qwChangeTime = kNeverChanges;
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
    // hold of the lock; dwType is TypeGet().
    void PassAdvance(int64_t llCurrentTime, uint32_t dwType, KXPassValues* pValues);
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
    // UpdateAndGetStatus with the lock held; with pqwChangeTime, also the
    // time the status or the values can change next (KXPassValues).
    uint32_t StatusAdvanceLocked(int64_t llCurrentTime, uint32_t dwType, uint64_t* pqwChangeTime);
    // How long from position t on a playing effect's values stay as they
    // are at t, in microseconds (kNeverChanges: for good).
    uint64_t ValuesSteadyFor(uint32_t dwType, uint64_t t) const;
    uint64_t EnvelopeSteadyFor(uint64_t t) const;
    // m_qwEnd from the duration, the count and the start delay.
    void PrivateEndUpdate();

    double m_dAxisFactor = 0.0;   // for direction 0
    double m_dCrossFactor = -1.0;
    uint32_t m_dwVersion = 0;
    const uint32_t m_dwLayer;
    const uint32_t m_dwHandle;
    uint32_t m_dwStartDelay = 0;
    int64_t m_llStartTime = 0;
    uint32_t m_dwIterations = 0;
    // The elapsed time (microseconds) after which the effect has stopped:
    // duration x count + start delay; kNeverChanges when either is infinite.
    uint64_t m_qwEnd = 0;
    uint32_t m_dwStatus = KX_ES_DOWNLOADED;
    KXCriticalSection m_cs;
};
