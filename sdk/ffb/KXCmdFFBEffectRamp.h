// Ramp force: from a start to an end magnitude over each iteration.
#pragma once

#include "ffb/KXFFBEffectBase.h"

// Interpolates between two magnitudes by playing position and keeps the resulting force pair, so
// UpdateParams has to come first, then UpdateForceValues, and then the getter returns current
// values.
class KXCmdFFBEffectRamp : public KXFFBEffectBase {
public:
    KXCmdFFBEffectRamp(uint32_t dwHandle, uint32_t dwLayer);
    ~KXCmdFFBEffectRamp() override;

    uint32_t TypeGet() override { return KX_EFFECTID_RAMPFORCE; }
    bool CurrentForceValuesSWGet(int32_t* plMagnitudeOut, int32_t* plDirectionOut) override;
    void UpdateForceValues(uint64_t qwCurrPosTime) override;
    void UpdateParams(const void* pTypeSpecificParams) override;

private:
    KX_FFB_RAMPFORCE m_RampForceParam{};
    int32_t m_lCurrentMagnitude = 0;
    int32_t m_lCurrentDirection = 0;
};
