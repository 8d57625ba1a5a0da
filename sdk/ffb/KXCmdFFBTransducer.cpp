/*
 * Translates transducer calls into HID reports and passes them to the device's USB HID interface,
 * which the constructor obtains. DownloadEffect checks its arguments, limits the record's values
 * to the report's ranges and can follow up with a start; start and stop share one report that
 * differs in a single byte. Each report begins with ReportStart and leaves through PrivateSend.
 */
#include "ffb/KXCmdFFBTransducer.h"

#include "IKXCmdUsbHid.h"
#include "KXInterfaceTypes.h"
#include "KXStatus.h"
#include "core/KXDebugTrace.h"
#include "device/KXDeviceBaseCommon.h"

namespace {

constexpr uint8_t kReportTransducer = 0x06;
constexpr uint8_t kDownload = 0x01;
constexpr uint8_t kStartStop = 0x00;
constexpr uint16_t kIntensityMax = 15;
constexpr uint16_t kFrequencyMin = 2;
constexpr uint16_t kFrequencyMax = 510;
constexpr uint32_t kDurationMax = 65534;
constexpr uint32_t kDurationInfinite = 0xFFFFFFFF;

// Takes the report's byte number, which is one higher than the index into Raw, and stores the low
// byte first. Writing 0x1234 at byte 5 puts 0x34 in Raw[4] and 0x12 in Raw[5].
void WordPut(_KX_HID_COMMAND& command, int byte, uint16_t wValue)
{
    command.u.Raw[byte - 1] = static_cast<uint8_t>(wValue & 0xFF);
    command.u.Raw[byte] = static_cast<uint8_t>(wValue >> 8);
}

// The empty braces zero the whole command, so bytes that a caller does not set go out as 0.
_KX_HID_COMMAND ReportStart(uint8_t ucOperation)
{
    _KX_HID_COMMAND Buffer{};
    Buffer.ReportId = KX_HID_REPORT_EXTENDED;
    Buffer.u.Raw[0] = kReportTransducer;
    Buffer.u.Raw[1] = ucOperation;
    return Buffer;
}

} // namespace

KXCmdFFBTransducer::KXCmdFFBTransducer(KXDeviceBaseCommon* pDevice) : m_pDevice(pDevice)
{
    // Comes before the early return because the destructor deletes the critical section even when
    // there is no device.
    m_cs.Initialize();
    if (m_pDevice == nullptr)
        return;
    m_pDevice->AddRef();
    // A failure is only traced; the object remains usable, but its sends then depend on the null
    // check in PrivateSend.
    if (m_pDevice->QueryInterface(KX_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&m_pICmdUsbHid)) != KX_SUCCESS)
        DebugTrace(TRACE_ERROR,
                   "KXCmdFFBTransducer::KXCmdFFBTransducer QueryInterface KX_INTERFACETYPE_USB_HID failed!\n");
}

KXCmdFFBTransducer::~KXCmdFFBTransducer()
{
    // The constructor accepts a null device, so this has to be checked again here.
    if (m_pDevice != nullptr)
        m_pDevice->InterfaceRelease(KX_INTERFACETYPE_FORCE_FEEDBACK_TRANSDUCER);
    m_cs.Delete();
}

// Limits the input to 15 and scales it as a percentage of 65535: 10 gives 6553, and 15 or more
// gives 9830. The product is formed in 32 bits, as it would not fit in 16.
uint16_t KXCmdFFBTransducer::IntensityValueGet(uint16_t wIntensity)
{
    const uint32_t i = wIntensity > kIntensityMax ? kIntensityMax : wIntensity;
    return static_cast<uint16_t>(i * 65535 / 100);
}

// Values outside 2 to 510 are moved to the nearer limit rather than refused.
uint16_t KXCmdFFBTransducer::FrequencyValueGet(uint16_t wFrequency)
{
    if (wFrequency < kFrequencyMin)
        return kFrequencyMin;
    if (wFrequency > kFrequencyMax)
        return kFrequencyMax;
    return wFrequency;
}

// Limits the duration to 16 bits before dividing by 10, so the result never exceeds 6553. The
// remainder is dropped: 1000 and 1009 both give 100, and anything below 10 gives 0.
uint16_t KXCmdFFBTransducer::DurationValueGet(uint32_t dwDuration)
{
    uint32_t d = dwDuration;
    if (dwDuration == kDurationInfinite)
        d = 65535;
    else if (dwDuration > kDurationMax)
        d = kDurationMax;
    return static_cast<uint16_t>(d / 10);
}

int32_t KXCmdFFBTransducer::DownloadEffect(int32_t TdEffectId, const KX_TD_EFFECT* pTdEffect, uint32_t dwFlags)
{
    if (!PrivateValidateEffectParams(TdEffectId, pTdEffect)) {
        DebugTrace(TRACE_ERROR, "KXCmdFFBTransducer::DownloadEffect PrivateValidateEffectParams failed!\n");
        return KX_ERROR_INVALID_PARAMETER;
    }
    _KX_HID_COMMAND Buffer = ReportStart(kDownload);
    Buffer.u.Raw[2] = 0x01;
    Buffer.u.Raw[3] = static_cast<uint8_t>(TdEffectId & 0xFF);
    // The three words fill Raw[4] to Raw[9] without a gap, right after the effect id in Raw[3].
    WordPut(Buffer, 5, IntensityValueGet(pTdEffect->wIntensity));
    WordPut(Buffer, 7, FrequencyValueGet(pTdEffect->wFrequency));
    WordPut(Buffer, 9, DurationValueGet(pTdEffect->dwDuration));
    if (!PrivateSend(&Buffer)) {
        const uint8_t* b = Buffer.u.Raw;
        DebugTrace(TRACE_ERROR,
                   "KXCmdFFBTransducer::DownloadEffect HidSendCommand failed! %02x %02x %02x %02x %02x %02x %02x\n",
                   b[0], b[1], b[2], b[3], b[4], b[5], b[6]);
    }
    // The start is a separate report, so it has to be sent after the download it refers to.
    if (dwFlags & KX_TD_DL_START)
        StartEffect();
    return KX_SUCCESS;
}

// True means that the report was handed over, not that the device has begun to play.
bool KXCmdFFBTransducer::StartEffect()
{
    if (!PrivateEffectStartStop(true)) {
        DebugTrace(TRACE_ERROR, "KXCmdFFBTransducer::StartEffect PrivateEffectStartStop failed!\n");
        return false;
    }
    return true;
}

bool KXCmdFFBTransducer::StopEffect()
{
    if (!PrivateEffectStartStop(false)) {
        DebugTrace(TRACE_ERROR, "KXCmdFFBTransducer::StopEffect PrivateEffectStartStop failed!\n");
        return false;
    }
    return true;
}

// Deletes the object itself, so it must have been created with new, and no member or pointer to it
// may be used after this call.
void KXCmdFFBTransducer::Destroy()
{
    DebugTrace(TRACE_FLOW, "KXCmdFFBTransducer::Destroy\n");
    delete this;
}

// Both id limits are themselves valid. The record's contents are not judged here, because the
// value functions bring them into range.
bool KXCmdFFBTransducer::PrivateValidateEffectParams(int32_t TdEffectId, const KX_TD_EFFECT* pTdEffect)
{
    if (TdEffectId < KX_TD_EFFECTID_MIN || TdEffectId > KX_TD_EFFECTID_MAX) {
        DebugTrace(TRACE_ERROR, "KXCmdFFBTransducer::PrivateValidateEffectParams failed! TdEffectId = %d\n",
                   TdEffectId);
        return false;
    }
    if (pTdEffect == nullptr) {
        DebugTrace(TRACE_ERROR, "KXCmdFFBTransducer::PrivateValidateEffectParams failed! NULL == pTdEffect\n");
        return false;
    }
    return true;
}

bool KXCmdFFBTransducer::PrivateEffectStartStop(bool bStart)
{
    // This report names no effect: only Raw[2] is set, to 0xFF for start or 0x00 for stop.
    _KX_HID_COMMAND Buffer = ReportStart(kStartStop);
    Buffer.u.Raw[2] = bStart ? 0xFF : 0x00;
    if (!PrivateSend(&Buffer)) {
        DebugTrace(TRACE_ERROR, "KXCmdFFBTransducer::PrivateEffectStartStop Write failed!\n");
        return false;
    }
    return true;
}

bool KXCmdFFBTransducer::PrivateSend(_KX_HID_COMMAND* pBuffer)
{
    // Without a channel the report cannot be queued: a failed send.
    return m_pICmdUsbHid != nullptr && m_pICmdUsbHid->HidSendCommand(pBuffer);
}
