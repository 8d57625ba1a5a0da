// Condition effects (spring and damper): the wheel base computes their force;
// these classes hand it the dead band, the coefficients and the saturation.
#pragma once

#include "ffb/KXFFBEffectBase.h"

class KXCmdFFBEffectPositionBase : public KXFFBEffectBase {
public:
    KXCmdFFBEffectPositionBase(uint32_t dwHandle, uint32_t dwLayer);
    ~KXCmdFFBEffectPositionBase() override;

    bool CurrentForceValuesHWGet(int32_t* plSumOut, int32_t* plDifferenceOut, int32_t* plPosCoefficientOut,
                                 int32_t* plNegCoefficientOut, uint32_t* pdwSaturationOut) override;
    void UpdateForceValues(uint64_t qwCurrPosTime) override;
    void UpdateParams(const void* pTypeSpecificParams) override;
    // Spring: *plOut1 = a - b, *plOut2 = a + b. Damper: the values at plOut3,
    // plOut4 and pdwOut5 scaled by dwPercentage / 100.
    virtual void CalculatePosition(int32_t a, int32_t b, int32_t* plOut1, int32_t* plOut2, int32_t* plOut3,
                                   int32_t* plOut4, uint32_t* pdwOut5, uint32_t dwPercentage) = 0;

private:
    KX_FFB_CONDITIONAL m_Condition{};
    int32_t lDifference = 0;
    int32_t lSum = 0;
    int32_t lPosCoefficient = 0;
    int32_t lNegCoefficient = 0;
    uint32_t dwSaturation = 0;
    // The version the values above were computed for.
    bool m_bValuesCurrent = false;
    uint32_t m_dwValuesVersion = 0;
};

class KXCmdFFBEffectPositionSpring : public KXCmdFFBEffectPositionBase {
public:
    using KXCmdFFBEffectPositionBase::KXCmdFFBEffectPositionBase;
    ~KXCmdFFBEffectPositionSpring() override;
    uint32_t TypeGet() override { return KX_EFFECTID_SPRING; }
    void CalculatePosition(int32_t a, int32_t b, int32_t* plOut1, int32_t* plOut2, int32_t* plOut3, int32_t* plOut4,
                           uint32_t* pdwOut5, uint32_t dwPercentage) override;
};

// Damper, and the inertia and friction ids, which behave exactly like it.
class KXCmdFFBEffectPositionDamper : public KXCmdFFBEffectPositionBase {
public:
    using KXCmdFFBEffectPositionBase::KXCmdFFBEffectPositionBase;
    ~KXCmdFFBEffectPositionDamper() override;
    uint32_t TypeGet() override { return KX_EFFECTID_DAMPER; }
    void CalculatePosition(int32_t a, int32_t b, int32_t* plOut1, int32_t* plOut2, int32_t* plOut3, int32_t* plOut4,
                           uint32_t* pdwOut5, uint32_t dwPercentage) override;
};
