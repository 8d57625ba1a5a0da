/// @file
/// Force feedback of a wheel base (interface type KX_INTERFACETYPE_FORCE_FEEDBACK).
#pragma once

#include <cstdint>

#include "KXFfbTypes.h"

/// The force-feedback object of a wheel base (KX_DEVCAPS_FORCE_FEEDBACK).
///
/// Effects are downloaded with a KX_FFB_EFFECT and their parameter record
/// (KXFfbTypes.h gives units, ranges and how each value reaches the wheel),
/// then started, stopped, updated and destroyed by the handle the download
/// returns. A worker thread, started by the first download, computes the
/// playing effects over time: the software effects (ids 0 to 6) are summed
/// into one constant force, each hardware effect (ids 7 to 10) is sent as a
/// spring or damper on a layer of its own. It sends a report only when it
/// differs from the last one of its kind and layer.
///
/// Obtained with IKXDevice::QueryInterface; every query returns the same
/// object; end it once with Destroy.
///
/// Threads: the object locks internally; its operations may be called from
/// several application threads at once. Destroy must not overlap another call
/// on the object.
class IKXCmdForceFeedback {
public:
    /// Creates an effect, or changes one with KX_DL_UPDATE_ONLY.
    ///
    /// A new effect starts with gain 0, direction 0, duration 0, no envelope
    /// and zero parameters; the flags say which parts of the record it takes
    /// over, so a download without KX_DL_GAIN plays with force 0.
    /// dwStartDelay is taken over on every download whatever the flags. A new
    /// hardware effect gets the lowest free layer from 1 to 15 (with all 15
    /// taken, layer 1 again); the layer is freed once the worker thread has
    /// deleted a destroyed effect. Handles count up from 0x4711 and are never
    /// reused.
    /// @param dwEffectId       KX_EFFECTID_* (0 to 10); with KX_DL_UPDATE_ONLY
    ///                         it only selects the size check.
    /// @param pdwEffectHandle  not null: receives the new effect's handle; with
    ///                         KX_DL_UPDATE_ONLY holds the handle of the effect
    ///                         to change.
    /// @param pFFBEffect       the effect record; its TypeSpecificParamsSize
    ///                         must be the size of the effect id's parameter
    ///                         record (4, 8, 16 or 24).
    /// @param dwFlags          KX_DL_* bits.
    /// @return KX_SUCCESS (also for KX_DL_VALIDATE, which creates nothing);
    ///         KX_ERROR_INVALID_PARAMETER for a null pdwEffectHandle (checked
    ///         first), a null record, a null or empty parameter record, a size
    ///         that does not fit the effect id, or an update whose size does
    ///         not fit the stored effect;
    ///         KX_ERROR_INVALID_HANDLE for an update of a handle that names no
    ///         effect; KX_ERROR_NO_MEMORY for an effect id above 10 (it passes
    ///         KX_DL_VALIDATE), an effect that could not be created (its handle
    ///         number is used up), or when every handle has been given out.
    ///         With KX_DL_START the effect is then started once (count 1); a
    ///         start that fails does not change the result.
    virtual int32_t DownloadEffect(uint32_t dwEffectId, uint32_t* pdwEffectHandle, const KX_FFB_EFFECT* pFFBEffect,
                                   uint32_t dwFlags) = 0;
    /// Stops the effect if it is delayed or playing and marks it for deletion;
    /// the worker thread sends its last reports (the stop of a hardware
    /// effect, the sum without a software effect) and deletes it. Until then
    /// GetEffectStatus reports KX_ES_DESTROYING.
    /// @return KX_SUCCESS; KX_ERROR_INVALID_HANDLE when no effect has the handle.
    virtual int32_t DestroyEffect(uint32_t dwEffectHandle) = 0;
    /// Starts an effect, or restarts a playing one from its beginning.
    ///
    /// The effect waits its start delay (KX_ES_DELAYED), then plays
    /// (KX_ES_PLAYING) for dwCount iterations of its duration and then stops
    /// by itself (KX_ES_STOPPED). A start is accepted in every state, also on
    /// an effect already destroyed but not yet deleted, which then plays on.
    /// @param dwEffectHandle  the handle from DownloadEffect.
    /// @param dwFlags         KX_START_SOLO stops every effect first and waits
    ///                        until their stop reports are queued (as
    ///                        KX_FFB_COMMAND_STOPALL); other bits are ignored.
    /// @param dwCount         iterations, 1 or more; KX_FFB_INFINITE repeats
    ///                        without end.
    /// @return KX_SUCCESS; KX_ERROR_INVALID_PARAMETER for a count of 0 (tested
    ///         before the handle); KX_ERROR_INVALID_HANDLE when no effect has
    ///         the handle; KX_ERROR_FAILED when the clock could not be read.
    ///         After KX_FFB_COMMAND_RESET the worker thread is stopped: the
    ///         start succeeds, but no force is sent until the next new download
    ///         starts the thread again.
    virtual int32_t StartEffect(uint32_t dwEffectHandle, uint32_t dwFlags, uint32_t dwCount) = 0;
    /// Stops an effect (KX_ES_STOPPED); the worker thread's next pass sends the
    /// stop. The effect stays downloaded and can be started again. A destroyed
    /// effect stays KX_ES_DESTROYING: a stop never undoes a destroy, so the
    /// effect is still deleted and its handle and layer freed.
    /// @return KX_SUCCESS; KX_ERROR_INVALID_HANDLE when no effect has the handle.
    virtual int32_t StopEffect(uint32_t dwEffectHandle) = 0;
    /// Sets the overall gain of the device's force feedback, applied to the
    /// force of every software effect and to the coefficients of every hardware
    /// effect, on top of each effect's own gain.
    ///
    /// The gain is kept by the device: the worker thread takes it whenever it
    /// starts, also after KX_FFB_COMMAND_RESET and in a force-feedback object
    /// created later for the same device. Until the first call it is 10000.
    /// @param dwGain  0 to 10000 (10000 = unchanged); 0 is taken as 1, values
    ///                above 10000 as 10000.
    /// @return always KX_SUCCESS.
    virtual int32_t SetForceFeedbackGain(uint32_t dwGain) = 0;
    /// Stops every effect, or resets the wheel base's force feedback.
    ///
    /// KX_FFB_COMMAND_STOPALL stops every effect and blocks until the worker
    /// thread has queued their stop reports. KX_FFB_COMMAND_RESET does the
    /// same, then sends a stop for every kind on every layer (48 reports) and
    /// ends the worker thread; destroyed effects are deleted at once, the
    /// others stay downloaded, stopped, and the next new download starts the
    /// thread again (with the gain the device keeps). Either waits at most
    /// 1000 s for the thread, and that long when the thread is not running but
    /// an effect was started since it ended.
    /// @param dwCommand  KX_FFB_COMMAND_RESET or KX_FFB_COMMAND_STOPALL.
    /// @return KX_SUCCESS; KX_ERROR_INVALID_COMMAND for any other command.
    virtual int32_t SendForceFeedbackCommand(uint32_t dwCommand) = 0;
    /// Tells whether effects exist and whether any of them plays.
    /// @param pdwState  not null: receives KX_FFB_STATE_EMPTY (no effect),
    ///                  KX_FFB_STATE_STOPPED (effects, none delayed or
    ///                  playing) or 0 (at least one delayed or playing).
    /// @return KX_SUCCESS; KX_ERROR_INVALID_PARAMETER for a null pdwState.
    virtual int32_t GetForceFeedbackState(uint32_t* pdwState) = 0;
    /// Gives an effect's state.
    /// @param dwEffectHandle  the handle from DownloadEffect.
    /// @param pdwStatus       not null: receives KX_ES_*.
    /// @return KX_SUCCESS; KX_ERROR_INVALID_PARAMETER for a null pdwStatus
    ///         (checked first); KX_ERROR_INVALID_HANDLE when no effect has the
    ///         handle, also for an effect destroyed and deleted since.
    virtual int32_t GetEffectStatus(uint32_t dwEffectHandle, uint32_t* pdwStatus) = 0;
    /// Ends the worker thread, deletes every effect and gives back the
    /// object's reference on the device. No stop report is sent: forces the
    /// wheel base plays keep playing. Send KX_FFB_COMMAND_RESET first to stop
    /// them.
    virtual void Destroy() = 0;
};
