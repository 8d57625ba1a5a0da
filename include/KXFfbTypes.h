// Records and constants of force feedback: effect ids, the common effect
// record and its type-specific parameter records, download and start flags,
// effect states, manager states and commands, and the force-feedback status
// codes.
//
// Units: times in microseconds; forces, magnitudes, offsets and coefficients
// from -10000 to 10000 (10000 is full scale); gains and saturations from 0 to
// 10000; angles (direction, phase) in hundredths of a degree.
#pragma once

#include <cstdint>

#include "KXStatus.h"

// Status codes of force feedback (besides those of KXStatus.h).
constexpr int32_t KX_ERROR_INVALID_HANDLE = -7;  // no effect with that handle
constexpr int32_t KX_ERROR_INVALID_COMMAND = -8; // a force-feedback command other than 0 and 1

// Infinite duration or iteration count.
constexpr uint32_t KX_FFB_INFINITE = 0xFFFFFFFF;

// Effect ids, the first argument of DownloadEffect. Ids 0 to 6 are computed
// by the kit (software effects); ids 7 to 10 are condition effects the wheel
// base computes itself (hardware effects); 9 and 10 behave like a damper.
constexpr uint32_t KX_EFFECTID_CONSTANTFORCE = 0;
constexpr uint32_t KX_EFFECTID_RAMPFORCE = 1;
constexpr uint32_t KX_EFFECTID_SQUARE = 2;
constexpr uint32_t KX_EFFECTID_SINE = 3;
constexpr uint32_t KX_EFFECTID_TRIANGLE = 4;
constexpr uint32_t KX_EFFECTID_SAWTOOTHUP = 5;
constexpr uint32_t KX_EFFECTID_SAWTOOTHDOWN = 6;
constexpr uint32_t KX_EFFECTID_SPRING = 7;
constexpr uint32_t KX_EFFECTID_DAMPER = 8;
constexpr uint32_t KX_EFFECTID_INERTIA = 9;
constexpr uint32_t KX_EFFECTID_FRICTION = 10;

// Attack and fade of a software effect.
struct KX_FFB_ENVELOPE {
    uint32_t dwAttackLevel;
    uint32_t dwAttackTime; // microseconds
    uint32_t dwFadeLevel;
    uint32_t dwFadeTime; // microseconds
};

struct KX_FFB_CONSTANTFORCE {
    int32_t lMagnitude;
};

struct KX_FFB_RAMPFORCE {
    int32_t lStart;
    int32_t lEnd;
};

struct KX_FFB_PERIODIC {
    uint32_t dwMagnitude;
    int32_t lOffset;
    uint32_t dwPhase;  // hundredths of a degree
    uint32_t dwPeriod; // microseconds
};

struct KX_FFB_CONDITIONAL {
    int32_t lOffset;
    int32_t lPositiveCoefficient;
    int32_t lNegativeCoefficient;
    uint32_t dwPositiveSaturation;
    uint32_t dwNegativeSaturation;
    int32_t lDeadBand;
};

static_assert(sizeof(KX_FFB_ENVELOPE) == 16, "the envelope is 16 bytes");
static_assert(sizeof(KX_FFB_CONSTANTFORCE) == 4, "the constant-force record is 4 bytes");
static_assert(sizeof(KX_FFB_RAMPFORCE) == 8, "the ramp record is 8 bytes");
static_assert(sizeof(KX_FFB_PERIODIC) == 16, "the periodic record is 16 bytes");
static_assert(sizeof(KX_FFB_CONDITIONAL) == 24, "the condition record is 24 bytes");

// Direction types of KX_FFB_EFFECT: cartesian components (x, y) in
// lDirection; any other value means a polar angle in lDirection[0].
constexpr uint32_t KX_FFB_DIRECTION_CARTESIAN = 1;

// The common effect record.
struct KX_FFB_EFFECT {
    uint32_t dwDuration;   // one iteration, microseconds; KX_FFB_INFINITE
    uint32_t dwStartDelay; // microseconds from StartEffect to the first force
    uint32_t dwGain;       // the effect's own gain, 10000 = unchanged
    KX_FFB_ENVELOPE* pEnvelope;
    uint32_t dwDirectionType;
    int32_t lDirection[2];
    uint32_t TypeSpecificParamsSize;
    void* pTypeSpecificParams;
};

// Download flags (combinable).
constexpr uint32_t KX_DL_DURATION = 0x00000001;
constexpr uint32_t KX_DL_GAIN = 0x00000002;
constexpr uint32_t KX_DL_DIRECTION = 0x00000004;
constexpr uint32_t KX_DL_ENVELOPE = 0x00000008;
constexpr uint32_t KX_DL_TYPESPECIFICPARAMS = 0x00000010;
constexpr uint32_t KX_DL_START = 0x10000000;
constexpr uint32_t KX_DL_UPDATE_ONLY = 0x20000000;
constexpr uint32_t KX_DL_VALIDATE = 0x40000000;

// Effect states (GetEffectStatus).
constexpr uint32_t KX_ES_DOWNLOADED = 0;
constexpr uint32_t KX_ES_DELAYED = 1;
constexpr uint32_t KX_ES_PLAYING = 2;
constexpr uint32_t KX_ES_STOPPED = 3;
constexpr uint32_t KX_ES_DESTROYING = 4;

// StartEffect flags.
constexpr uint32_t KX_START_SOLO = 0x1;

// GetForceFeedbackState bits; 0 means at least one effect is delayed or playing.
constexpr uint32_t KX_FFB_STATE_EMPTY = 0x1;
constexpr uint32_t KX_FFB_STATE_STOPPED = 0x2;

// SendForceFeedbackCommand commands.
constexpr uint32_t KX_FFB_COMMAND_RESET = 0;
constexpr uint32_t KX_FFB_COMMAND_STOPALL = 1;
