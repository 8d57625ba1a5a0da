// The vibration transducer: each call builds one report for the device's
// extended collection and queues it; the device plays the effect itself.
#pragma once

#include <cstdint>

#include "IKXCmdForceFeedbackTransducer.h"
#include "KXHidCommand.h"
#include "core/KXCriticalSection.h"

class IKXCmdUsbHid;
class KXDeviceBaseCommon;

class KXCmdFFBTransducer : public IKXCmdForceFeedbackTransducer {
public:
    explicit KXCmdFFBTransducer(KXDeviceBaseCommon* pDevice);

    int32_t DownloadEffect(int32_t TdEffectId, const KX_TD_EFFECT* pTdEffect, uint32_t dwFlags) override;
    bool StartEffect() override;
    bool StopEffect() override;
    void Destroy() override;
    virtual ~KXCmdFFBTransducer();

    KXCmdFFBTransducer(const KXCmdFFBTransducer&) = delete;
    KXCmdFFBTransducer& operator=(const KXCmdFFBTransducer&) = delete;

    // The report values of a record.
    static uint16_t IntensityValueGet(uint16_t wIntensity);
    static uint16_t FrequencyValueGet(uint16_t wFrequency);
    static uint16_t DurationValueGet(uint32_t dwDuration);

private:
    bool PrivateValidateEffectParams(int32_t TdEffectId, const KX_TD_EFFECT* pTdEffect);
    bool PrivateEffectStartStop(bool bStart);
    bool PrivateSend(_KX_HID_COMMAND* pBuffer);

    KXDeviceBaseCommon* m_pDevice = nullptr;
    IKXCmdUsbHid* m_pICmdUsbHid = nullptr;
    KXCriticalSection m_cs;
};
