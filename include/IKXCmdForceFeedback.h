// Force feedback of a wheel base (interface type KX_INTERFACETYPE_FORCE_FEEDBACK).
//
// Effects are downloaded with a KX_FFB_EFFECT and their parameter record,
// then started, stopped, updated and destroyed by the handle the download
// returns. A worker thread computes the playing effects over time and sends
// the resulting reports to the wheel base.
#pragma once

#include <cstdint>

#include "KXFfbTypes.h"

class IKXCmdForceFeedback {
public:
    // New effect: *pdwEffectHandle receives its handle. With KX_DL_UPDATE_ONLY
    // the effect whose handle *pdwEffectHandle holds is changed instead.
    virtual int32_t DownloadEffect(uint32_t dwEffectId, uint32_t* pdwEffectHandle, const KX_FFB_EFFECT* pFFBEffect,
                                   uint32_t dwFlags) = 0;
    // The effect stops and is deleted once its last reports are sent.
    virtual int32_t DestroyEffect(uint32_t dwEffectHandle) = 0;
    // Starts (or restarts) the effect for dwCount iterations (KX_FFB_INFINITE).
    virtual int32_t StartEffect(uint32_t dwEffectHandle, uint32_t dwFlags, uint32_t dwCount) = 0;
    virtual int32_t StopEffect(uint32_t dwEffectHandle) = 0;
    // The overall gain, 1 to 10000; always 0.
    virtual int32_t SetForceFeedbackGain(uint32_t dwGain) = 0;
    // KX_FFB_COMMAND_RESET or KX_FFB_COMMAND_STOPALL.
    virtual int32_t SendForceFeedbackCommand(uint32_t dwCommand) = 0;
    // KX_FFB_STATE_* bits; always 0.
    virtual int32_t GetForceFeedbackState(uint32_t* pdwState) = 0;
    // The effect's KX_ES_* state.
    virtual int32_t GetEffectStatus(uint32_t dwEffectHandle, uint32_t* pdwStatus) = 0;
    virtual void Destroy() = 0;
};
