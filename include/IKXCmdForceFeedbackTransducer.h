/// @file
/// Vibration effects of a transducer (interface type
/// KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER). Each call sends one report;
/// the device plays the effect itself.
#pragma once

#include <cstdint>

/// A transducer effect, as DownloadEffect takes it.
struct KX_TD_EFFECT {
    /// Intensity in percent of full scale, 0 to 15.
    uint16_t wIntensity; // percent of full scale; above 15 is taken as 15
    /// Frequency in hertz, 2 to 510.
    uint16_t wFrequency; // limited to 2..510
    /// Duration in milliseconds, sent in steps of 10 ms (the rest is cut off).
    /// Values above 65534, 0xFFFFFFFF included, reach the device as 65530 ms,
    /// so the device cannot tell "infinite" from about 65.5 s.
    uint32_t dwDuration; // 0xFFFFFFFF = infinite; other values above 65534 are taken as 65534
};

static_assert(sizeof(KX_TD_EFFECT) == 8, "the transducer effect record is 8 bytes");

/// The first transducer effect id.
constexpr int32_t KX_TD_EFFECTID_MIN = 1;
/// The last transducer effect id.
constexpr int32_t KX_TD_EFFECTID_MAX = 3;

/// DownloadEffect flag: start the transducer right after the download.
constexpr uint32_t KX_TD_DL_START = 0x1;

/// The transducer of a device that has one (KX_DEVCAPS_TRANSDUCER).
///
/// The device keeps three effects (ids 1 to 3); the transducer is started and
/// stopped as a whole. The object keeps no state of its own: each call builds
/// one report and queues it, so calls may come from several threads at once.
/// Obtained with IKXDevice::QueryInterface; every query returns the same
/// object; end it once with Destroy. After the device is unplugged the calls
/// still succeed and their reports are dropped.
class IKXCmdForceFeedbackTransducer {
public:
    /// Sends an effect to the device: intensity, frequency and duration of
    /// effect TdEffectId, limited as KX_TD_EFFECT says.
    /// @param TdEffectId  KX_TD_EFFECTID_MIN to KX_TD_EFFECTID_MAX.
    /// @param pTdEffect   the effect (not null).
    /// @param dwFlags     KX_TD_DL_START also starts the transducer; other bits
    ///                    are ignored.
    /// @return KX_SUCCESS, also when the report could not be queued (no HID
    ///         channel, or IKXCmdUsbHid::HidSendCommand refused it), which is
    ///         only logged;
    ///         KX_ERROR_INVALID_PARAMETER for an id outside 1 to 3 or a null
    ///         record (nothing is sent).
    virtual int32_t DownloadEffect(int32_t TdEffectId, const KX_TD_EFFECT* pTdEffect, uint32_t dwFlags) = 0;
    /// Starts the transducer with the effects downloaded.
    /// @return true when the report was queued; false when it could not be
    ///         (no HID channel, or IKXCmdUsbHid::HidSendCommand refused it).
    virtual bool StartEffect() = 0;
    /// Stops the transducer.
    /// @return true when the report was queued; false when it could not be
    ///         (no HID channel, or IKXCmdUsbHid::HidSendCommand refused it).
    virtual bool StopEffect() = 0;
    /// Ends the object and gives back its reference on the device. Nothing is
    /// sent: call StopEffect first to stop a playing transducer.
    virtual void Destroy() = 0;
};
