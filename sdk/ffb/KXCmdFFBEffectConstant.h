// Constant force: one magnitude, shaped by the envelope, along the direction.
#pragma once

#include "ffb/KXFFBEffectBase.h"

class KXCmdFFBEffectConstant : public KXFFBEffectBase {
public:
    KXCmdFFBEffectConstant(uint32_t dwHandle, uint32_t dwLayer);
    ~KXCmdFFBEffectConstant() override;

    uint32_t TypeGet() override { return KX_EFFECTID_CONSTANTFORCE; }
    bool CurrentForceValuesSWGet(int32_t* plMagnitudeOut, int32_t* plDirectionOut) override;
    void UpdateForceValues(uint64_t qwCurrPosTime) override;
    void UpdateParams(const void* pTypeSpecificParams) override;

private:
    KX_FFB_CONSTANTFORCE m_ConstantForceParam{};
    int32_t m_lCurrentMagnitude = 0;
    int32_t m_lCurrentDirection = 0;
    // The magnitude after the envelope and the version the current values
    // were worked out for.
    bool m_bValuesCurrent = false;
    int32_t m_lEnvelopedMagnitude = 0;
    uint32_t m_dwValuesVersion = 0;
};
