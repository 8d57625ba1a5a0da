/// @file
/// Records and constants of force feedback: effect ids, the common effect
/// record and its type-specific parameter records, download and start flags,
/// effect states, manager states and commands, and the force-feedback status
/// codes.
///
/// Units: times in microseconds; forces, magnitudes, offsets and coefficients
/// from -10000 to 10000 (10000 is full scale); gains and saturations from 0 to
/// 10000; angles (direction, phase) in hundredths of a degree.
///
/// Time: effects are timed with the system's millisecond tick, which advances
/// in steps of the system timer (typically 10 to 16 ms on Windows), so a
/// changing force changes at most once per step. Elapsed times and the end
/// of an effect (duration times iterations plus start delay) are 64 bits of
/// microseconds, so neither a long play nor many iterations of a long effect
/// wrap.
///
/// What reaches the wheel: the summed force of the software effects goes out
/// as one 16-bit word (about 0.3 units per step). A hardware effect's
/// condition is quantised: positions to steps of 1/128 of the travel from the
/// centre (78.125 units, rounded down), coefficients to steps of 1/15 of full
/// scale (666.7 units, rounded to the nearest), saturation to steps of 1/255.
/// So a spring with an offset of 0 and a dead band of 200 has its dead-band
/// edges at -234 and 156, and a coefficient of -5000 acts as -5333.
#pragma once

#include <cstdint>

#include "KXStatus.h"

// Status codes of force feedback (besides those of KXStatus.h).
/// No effect has the handle (it was never given out, or the effect has been
/// destroyed and deleted).
constexpr int32_t KX_ERROR_INVALID_HANDLE = -7;  // no effect with that handle
/// SendForceFeedbackCommand was given a command other than
/// KX_FFB_COMMAND_RESET and KX_FFB_COMMAND_STOPALL.
constexpr int32_t KX_ERROR_INVALID_COMMAND = -8; // a force-feedback command other than 0 and 1

/// Infinite duration or iteration count.
constexpr uint32_t KX_FFB_INFINITE = 0xFFFFFFFF;

// Effect ids, the first argument of DownloadEffect. Ids 0 to 6 are computed
// by the kit (software effects); ids 7 to 10 are condition effects the wheel
// base computes itself (hardware effects); 9 and 10 behave like a damper.
/// A constant force; parameter record KX_FFB_CONSTANTFORCE.
constexpr uint32_t KX_EFFECTID_CONSTANTFORCE = 0;
/// A force that moves linearly from lStart to lEnd over each iteration;
/// KX_FFB_RAMPFORCE.
constexpr uint32_t KX_EFFECTID_RAMPFORCE = 1;
/// A square wave: +magnitude for the first half of each period; KX_FFB_PERIODIC.
constexpr uint32_t KX_EFFECTID_SQUARE = 2;
/// A sine wave; KX_FFB_PERIODIC.
constexpr uint32_t KX_EFFECTID_SINE = 3;
/// A triangle wave, from -magnitude at phase 0 to +magnitude at half the
/// period; KX_FFB_PERIODIC.
constexpr uint32_t KX_EFFECTID_TRIANGLE = 4;
/// A rising sawtooth, from -magnitude to +magnitude over each period;
/// KX_FFB_PERIODIC.
constexpr uint32_t KX_EFFECTID_SAWTOOTHUP = 5;
/// A falling sawtooth, from +magnitude to -magnitude over each period;
/// KX_FFB_PERIODIC.
constexpr uint32_t KX_EFFECTID_SAWTOOTHDOWN = 6;
/// A spring the wheel base computes around its dead band; KX_FFB_CONDITIONAL.
constexpr uint32_t KX_EFFECTID_SPRING = 7;
/// A damper the wheel base computes; KX_FFB_CONDITIONAL (only the coefficients
/// and the saturation are sent).
constexpr uint32_t KX_EFFECTID_DAMPER = 8;
/// Accepted and played exactly as KX_EFFECTID_DAMPER.
constexpr uint32_t KX_EFFECTID_INERTIA = 9;
/// Accepted and played exactly as KX_EFFECTID_DAMPER.
constexpr uint32_t KX_EFFECTID_FRICTION = 10;

// Attack and fade of a software effect.
/// Attack and fade of a software effect, within each iteration: the force
/// starts at the attack level and reaches its magnitude after the attack time,
/// and goes from its magnitude to the fade level over the last fade time of
/// the iteration. The levels carry no sign (0 to 10000): a negative force with
/// an attack level of 2000 starts at +2000. Not used by hardware effects.
struct KX_FFB_ENVELOPE {
    /// Level at the start of the attack, 0 to 10000.
    uint32_t dwAttackLevel;
    /// Length of the attack in microseconds; 0 for none.
    uint32_t dwAttackTime; // microseconds
    /// Level at the end of the fade, 0 to 10000.
    uint32_t dwFadeLevel;
    /// Length of the fade in microseconds; 0 for none. With an infinite
    /// duration the fade never begins.
    uint32_t dwFadeTime; // microseconds
};

/// Parameters of KX_EFFECTID_CONSTANTFORCE.
struct KX_FFB_CONSTANTFORCE {
    /// The force, -10000 to 10000 (values beyond are limited).
    int32_t lMagnitude;
};

/// Parameters of KX_EFFECTID_RAMPFORCE.
struct KX_FFB_RAMPFORCE {
    /// Force at the start of each iteration, -10000 to 10000.
    int32_t lStart;
    /// Force at the end of each iteration, -10000 to 10000; with an infinite
    /// duration the force stays at lStart.
    int32_t lEnd;
};

/// Parameters of the periodic effects (ids 2 to 6).
struct KX_FFB_PERIODIC {
    /// Amplitude, 0 to 10000.
    uint32_t dwMagnitude;
    /// Added to the waveform, -10000 to 10000; the force on the axis is then
    /// limited to -10000..10000.
    int32_t lOffset;
    /// Phase shift, 0 to 35999 hundredths of a degree, in whole degrees.
    uint32_t dwPhase;  // hundredths of a degree
    /// Period in microseconds; 0 computes no force (the effect keeps the
    /// force it last had, 0 for a new one).
    uint32_t dwPeriod; // microseconds
};

/// Parameters of the condition effects (ids 7 to 10), computed by the wheel
/// base from positions on its travel (-10000 full left to 10000 full right)
/// and quantised as the file comment says. The effect's gain and the device's
/// gain scale the coefficients.
struct KX_FFB_CONDITIONAL {
    /// Centre of the dead band, -10000 to 10000 (spring only).
    int32_t lOffset;
    /// Coefficient on the positive side of the dead band, -10000 to 10000.
    int32_t lPositiveCoefficient;
    /// Coefficient on the negative side, -10000 to 10000.
    int32_t lNegativeCoefficient;
    /// Greatest force, 0 to 10000; 0 means no limit.
    uint32_t dwPositiveSaturation;
    /// Not used: the positive saturation applies to both sides.
    uint32_t dwNegativeSaturation;
    /// Half width of the dead band, at most 10000 (spring only); the edges are
    /// lOffset - lDeadBand and lOffset + lDeadBand, each limited to the travel.
    /// A negative value swaps the edges.
    int32_t lDeadBand;
};

static_assert(sizeof(KX_FFB_ENVELOPE) == 16, "the envelope is 16 bytes");
static_assert(sizeof(KX_FFB_CONSTANTFORCE) == 4, "the constant-force record is 4 bytes");
static_assert(sizeof(KX_FFB_RAMPFORCE) == 8, "the ramp record is 8 bytes");
static_assert(sizeof(KX_FFB_PERIODIC) == 16, "the periodic record is 16 bytes");
static_assert(sizeof(KX_FFB_CONDITIONAL) == 24, "the condition record is 24 bytes");

// Direction types of KX_FFB_EFFECT: cartesian components (x, y) in
// lDirection; any other value means a polar angle in lDirection[0].
/// KX_FFB_EFFECT::dwDirectionType: lDirection holds cartesian components
/// (x, y); (1, 0) points along the wheel's axis. Any other value: lDirection[0]
/// is a polar angle.
constexpr uint32_t KX_FFB_DIRECTION_CARTESIAN = 1;

// The common effect record.
/// The common effect record of DownloadEffect. Which fields an effect takes
/// over is chosen by the download flags (KX_DL_*), except dwStartDelay, which
/// is taken on every download.
struct KX_FFB_EFFECT {
    /// Length of one iteration in microseconds; KX_FFB_INFINITE for no end.
    uint32_t dwDuration;   // one iteration, microseconds; KX_FFB_INFINITE
    /// Microseconds from StartEffect to the first force.
    uint32_t dwStartDelay; // microseconds from StartEffect to the first force
    /// The effect's own gain: 10000 leaves the effect unchanged, 5000 halves
    /// it; larger values amplify it, and the results are still limited to full
    /// scale.
    uint32_t dwGain;       // the effect's own gain, 10000 = unchanged
    /// Attack and fade (software effects); may be null.
    KX_FFB_ENVELOPE* pEnvelope;
    /// KX_FFB_DIRECTION_CARTESIAN, or any other value for a polar angle.
    uint32_t dwDirectionType;
    /// The direction. Polar: lDirection[0] in hundredths of a degree,
    /// clockwise from -y; the force on the wheel's axis is the magnitude times
    /// the sine of the angle, in whole degrees, so 9000 pushes with the full
    /// force, 27000 (or -9000) with the opposite sign, 0 and 18000 not at all.
    /// Cartesian: (x, y), converted to that angle. Hardware effects ignore it.
    int32_t lDirection[2];
    /// Size in bytes of the record at pTypeSpecificParams: 4 constant, 8 ramp,
    /// 16 periodic, 24 condition.
    uint32_t TypeSpecificParamsSize;
    /// The effect id's parameter record (not null).
    void* pTypeSpecificParams;
};

// Download flags (combinable).
/// Download flag: take over dwDuration.
constexpr uint32_t KX_DL_DURATION = 0x00000001;
/// Download flag: take over dwGain (without it a new effect has gain 0).
constexpr uint32_t KX_DL_GAIN = 0x00000002;
/// Download flag: take over the direction.
constexpr uint32_t KX_DL_DIRECTION = 0x00000004;
/// Download flag: take over the envelope when pEnvelope is not null.
constexpr uint32_t KX_DL_ENVELOPE = 0x00000008;
/// Download flag: take over the parameter record.
constexpr uint32_t KX_DL_TYPESPECIFICPARAMS = 0x00000010;
/// Download flag: start the effect once after the download.
constexpr uint32_t KX_DL_START = 0x10000000;
/// Download flag: change the effect whose handle is passed instead of
/// creating one; a playing effect plays on with the new values.
constexpr uint32_t KX_DL_UPDATE_ONLY = 0x20000000;
/// Download flag: only check the records, create nothing.
constexpr uint32_t KX_DL_VALIDATE = 0x40000000;

// Effect states (GetEffectStatus).
/// Effect state: created, never started.
constexpr uint32_t KX_ES_DOWNLOADED = 0;
/// Effect state: started, still inside its start delay.
constexpr uint32_t KX_ES_DELAYED = 1;
/// Effect state: started and producing force.
constexpr uint32_t KX_ES_PLAYING = 2;
/// Effect state: stopped by a call, or all its iterations have elapsed.
constexpr uint32_t KX_ES_STOPPED = 3;
/// Effect state: destroyed; the worker thread deletes it after its last
/// reports.
constexpr uint32_t KX_ES_DESTROYING = 4;

// StartEffect flags.
/// StartEffect flag: stop every other effect first.
constexpr uint32_t KX_START_SOLO = 0x1;

// GetForceFeedbackState bits; 0 means at least one effect is delayed or playing.
/// GetForceFeedbackState: no effect is downloaded.
constexpr uint32_t KX_FFB_STATE_EMPTY = 0x1;
/// GetForceFeedbackState: effects exist, none is delayed or playing.
constexpr uint32_t KX_FFB_STATE_STOPPED = 0x2;

// SendForceFeedbackCommand commands.
/// SendForceFeedbackCommand: stop every effect, send a stop for every kind on
/// every layer and end the worker thread.
constexpr uint32_t KX_FFB_COMMAND_RESET = 0;
/// SendForceFeedbackCommand: stop every effect.
constexpr uint32_t KX_FFB_COMMAND_STOPALL = 1;
