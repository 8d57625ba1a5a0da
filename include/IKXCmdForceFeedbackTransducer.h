// Vibration effects of a transducer (interface type
// KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER). Each call sends one report;
// the device plays the effect itself.
#pragma once

#include <cstdint>

// A transducer effect.
struct KX_TD_EFFECT {
    uint16_t wIntensity; // percent of full scale; above 15 is taken as 15
    uint16_t wFrequency; // limited to 2..510
    uint32_t dwDuration; // 0xFFFFFFFF = infinite; other values above 65534 are taken as 65534
};

static_assert(sizeof(KX_TD_EFFECT) == 8, "the transducer effect record is 8 bytes");

// Transducer effect ids are 1 to 3.
constexpr int32_t KX_TD_EFFECTID_MIN = 1;
constexpr int32_t KX_TD_EFFECTID_MAX = 3;

// DownloadEffect flag: start the transducer right after the download.
constexpr uint32_t KX_TD_DL_START = 0x1;

class IKXCmdForceFeedbackTransducer {
public:
    // 0, or KX_ERROR_INVALID_PARAMETER for an id outside 1..3 or a null record.
    virtual int32_t DownloadEffect(int32_t TdEffectId, const KX_TD_EFFECT* pTdEffect, uint32_t dwFlags) = 0;
    virtual bool StartEffect() = 0;
    virtual bool StopEffect() = 0;
    virtual void Destroy() = 0;
};
