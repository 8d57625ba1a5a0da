// The force-feedback object of a wheel base: validates and creates effects,
// keeps them in the effect list it shares with the command thread, and
// changes their states by handle. The command thread builds and sends every
// report.
#pragma once

#include <cstdint>

#include "IKXCmdForceFeedback.h"
#include "core/KXCriticalSection.h"

class KXDeviceBaseCommon;
class KXFFBEffectBase;
class KXFFBListEffects;
class KXThreadFFBCommand;

class KXFFB : public IKXCmdForceFeedback {
public:
    explicit KXFFB(KXDeviceBaseCommon* pDevice);

    int32_t DownloadEffect(uint32_t dwEffectId, uint32_t* pdwEffectHandle, const KX_FFB_EFFECT* pFFBEffect,
                           uint32_t dwFlags) override;
    int32_t DestroyEffect(uint32_t dwEffectHandle) override;
    int32_t StartEffect(uint32_t dwEffectHandle, uint32_t dwFlags, uint32_t dwCount) override;
    int32_t StopEffect(uint32_t dwEffectHandle) override;
    int32_t SetForceFeedbackGain(uint32_t dwGain) override;
    int32_t SendForceFeedbackCommand(uint32_t dwCommand) override;
    int32_t GetForceFeedbackState(uint32_t* pdwState) override;
    int32_t GetEffectStatus(uint32_t dwEffectHandle, uint32_t* pdwStatus) override;
    void Destroy() override;
    virtual ~KXFFB();

    KXFFB(const KXFFB&) = delete;
    KXFFB& operator=(const KXFFB&) = delete;

private:
    friend struct KXFFBTestAccess;

    int32_t PrivateDownloadUpdate(uint32_t dwEffectId, uint32_t dwEffectHandle, const KX_FFB_EFFECT* pFFBEffect,
                                  uint32_t dwFlags);
    int32_t PrivateDownloadNew(uint32_t dwEffectId, uint32_t* pdwEffectHandle, const KX_FFB_EFFECT* pFFBEffect,
                               uint32_t dwFlags);
    bool PrivateGenerateRTHandle(uint32_t* pdwHandle);
    uint32_t PrivateGetAvailableLayer();
    bool PrivateValidateEffectParams(uint32_t dwEffectId, const KX_FFB_EFFECT* pFFBEffect);
    KXFFBEffectBase* PrivateEffectAllocateCreate(uint32_t dwEffectId, uint32_t dwHandle, uint32_t dwLayer);
    void PrivateCommandThreadStart();
    void PrivateStopAllEffects();
    void PrivateReset();
    uint32_t PrivateEffectStatusGet(uint32_t dwEffectHandle);

    KXDeviceBaseCommon* m_pDevice = nullptr;
    KXFFBListEffects* m_pListEffects = nullptr;
    KXThreadFFBCommand* m_pThreadFFBCommandSend = nullptr;
    uint32_t m_dwHandleCounter = 0;
    KXCriticalSection m_cs;
    // Set once every 32-bit handle value has been given out.
    bool m_bHandlesExhausted = false;
    // Serialises starting and stopping the command thread.
    KXCriticalSection m_csThread;
};
