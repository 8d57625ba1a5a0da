// The layout of the records that applications and the kit exchange, as a
// 64-bit Windows compiler lays them out: 16-bit wide characters, 32-bit
// fields at natural alignment, 8-byte pointers. A change that moves a field
// stops this build.
#include <cstddef>

#include "IKXCmdForceFeedbackTransducer.h"
#include "KXDeviceTypes.h"
#include "KXFfbTypes.h"
#include "KXHidCommand.h"

namespace {

static_assert(sizeof(wchar_t) == 2, "Windows wide characters are 16 bits");
static_assert(sizeof(void*) == 8, "these offsets are those of 64-bit Windows");

// One HID report: 64 bytes, the payload right after the report id, and no
// padding, so that the bytes go to the device exactly as they stand.
static_assert(sizeof(_KX_HID_COMMAND) == 64, "");
static_assert(alignof(_KX_HID_COMMAND) == 1, "");
static_assert(offsetof(_KX_HID_COMMAND, ReportId) == 0, "");
static_assert(offsetof(_KX_HID_COMMAND, u) == 1, "");
static_assert(sizeof(_KX_HID_COMMAND::u.Raw) == 63, "");

// The record a device is made from: the path, then the product id, with no
// gap between them.
static_assert(offsetof(KX_HID_DEVICE_DETAIL, HidSymbolicLink) == 0, "");
static_assert(sizeof(KX_HID_DEVICE_DETAIL::HidSymbolicLink) == 512, "");
static_assert(offsetof(KX_HID_DEVICE_DETAIL, ProductId) == 512, "");
static_assert(sizeof(KX_HID_DEVICE_DETAIL) == 514, "");

// The device information: the name, the 16-bit product id, two bytes of
// alignment, nine 32-bit fields, four 8-bit flags.
static_assert(offsetof(KX_DEVICE_INFO, szDeviceName) == 0, "");
static_assert(sizeof(KX_DEVICE_INFO::szDeviceName) == 1024, "");
static_assert(offsetof(KX_DEVICE_INFO, wProductId) == 1024, "");
static_assert(offsetof(KX_DEVICE_INFO, dwDeviceType) == 1028, "");
static_assert(offsetof(KX_DEVICE_INFO, dwFirmwareVersion) == 1032, "");
static_assert(offsetof(KX_DEVICE_INFO, dwFirmwareVersionMinor) == 1036, "");
static_assert(offsetof(KX_DEVICE_INFO, dwWheelType) == 1040, "");
static_assert(offsetof(KX_DEVICE_INFO, dwRimType) == 1044, "");
static_assert(offsetof(KX_DEVICE_INFO, dwSystemConfigType) == 1048, "");
static_assert(offsetof(KX_DEVICE_INFO, dwReserved) == 1052, "");
static_assert(offsetof(KX_DEVICE_INFO, dwFirmwareVersionRim) == 1056, "");
static_assert(offsetof(KX_DEVICE_INFO, dwFirmwareVersionMotor) == 1060, "");
static_assert(offsetof(KX_DEVICE_INFO, bReserved) == 1064, "");
static_assert(offsetof(KX_DEVICE_INFO, bSystemConfigFlag) == 1065, "");
static_assert(offsetof(KX_DEVICE_INFO, bButtonModuleConnected) == 1066, "");
static_assert(offsetof(KX_DEVICE_INFO, bRimLedModule) == 1067, "");
static_assert(sizeof(KX_DEVICE_INFO) == 1068, "");

// Force feedback: the parameter records are packed 32-bit fields.
static_assert(sizeof(KX_FFB_ENVELOPE) == 16, "");
static_assert(offsetof(KX_FFB_ENVELOPE, dwAttackLevel) == 0, "");
static_assert(offsetof(KX_FFB_ENVELOPE, dwAttackTime) == 4, "");
static_assert(offsetof(KX_FFB_ENVELOPE, dwFadeLevel) == 8, "");
static_assert(offsetof(KX_FFB_ENVELOPE, dwFadeTime) == 12, "");
static_assert(sizeof(KX_FFB_CONSTANTFORCE) == 4, "");
static_assert(offsetof(KX_FFB_CONSTANTFORCE, lMagnitude) == 0, "");
static_assert(sizeof(KX_FFB_RAMPFORCE) == 8, "");
static_assert(offsetof(KX_FFB_RAMPFORCE, lStart) == 0, "");
static_assert(offsetof(KX_FFB_RAMPFORCE, lEnd) == 4, "");
static_assert(sizeof(KX_FFB_PERIODIC) == 16, "");
static_assert(offsetof(KX_FFB_PERIODIC, dwMagnitude) == 0, "");
static_assert(offsetof(KX_FFB_PERIODIC, lOffset) == 4, "");
static_assert(offsetof(KX_FFB_PERIODIC, dwPhase) == 8, "");
static_assert(offsetof(KX_FFB_PERIODIC, dwPeriod) == 12, "");
static_assert(sizeof(KX_FFB_CONDITIONAL) == 24, "");
static_assert(offsetof(KX_FFB_CONDITIONAL, lOffset) == 0, "");
static_assert(offsetof(KX_FFB_CONDITIONAL, lPositiveCoefficient) == 4, "");
static_assert(offsetof(KX_FFB_CONDITIONAL, lNegativeCoefficient) == 8, "");
static_assert(offsetof(KX_FFB_CONDITIONAL, dwPositiveSaturation) == 12, "");
static_assert(offsetof(KX_FFB_CONDITIONAL, dwNegativeSaturation) == 16, "");
static_assert(offsetof(KX_FFB_CONDITIONAL, lDeadBand) == 20, "");

// The common effect record: three 32-bit fields, then the envelope pointer
// at its 8-byte alignment.
static_assert(offsetof(KX_FFB_EFFECT, dwDuration) == 0, "");
static_assert(offsetof(KX_FFB_EFFECT, dwStartDelay) == 4, "");
static_assert(offsetof(KX_FFB_EFFECT, dwGain) == 8, "");
static_assert(offsetof(KX_FFB_EFFECT, pEnvelope) == 16, "");
static_assert(offsetof(KX_FFB_EFFECT, dwDirectionType) == 24, "");
static_assert(offsetof(KX_FFB_EFFECT, lDirection) == 28, "");
static_assert(sizeof(KX_FFB_EFFECT::lDirection) == 8, "");
static_assert(offsetof(KX_FFB_EFFECT, TypeSpecificParamsSize) == 36, "");
static_assert(offsetof(KX_FFB_EFFECT, pTypeSpecificParams) == 40, "");
static_assert(sizeof(KX_FFB_EFFECT) == 48, "");

// The transducer effect.
static_assert(offsetof(KX_TD_EFFECT, wIntensity) == 0, "");
static_assert(offsetof(KX_TD_EFFECT, wFrequency) == 2, "");
static_assert(offsetof(KX_TD_EFFECT, dwDuration) == 4, "");
static_assert(sizeof(KX_TD_EFFECT) == 8, "");

} // namespace
