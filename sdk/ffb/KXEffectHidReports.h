// The wheel base's force-feedback reports and the scalings from the kit's
// units to report units.
//
// Bytes 1 and 2 of every report are a little-endian command word:
// layer * 16 + kind * 256 + operation, with the kinds below and the
// operations play (values follow) and stop. Byte 0 stays 0 (the channel puts
// its report id there) and bytes 8 to 63 stay 0.
#pragma once

#include <cstdint>

#include "KXHidCommand.h"

namespace KXUtil {
namespace Effect {

constexpr uint8_t kReportKindConstant = 0x08;
constexpr uint8_t kReportKindSpring = 0x0B;
constexpr uint8_t kReportKindDamper = 0x0C;
constexpr uint8_t kReportOperationPlay = 0x1;
constexpr uint8_t kReportOperationStop = 0x3;
constexpr uint32_t kLayerCount = 16;

uint16_t CommandWordGet(uint8_t ucKind, uint32_t dwLayer, uint8_t ucOperation);

// The force on the 0..65535 scale, 0x8000 meaning no force.
uint16_t ForceToReportWord(int32_t v);
// A position on the wheel's travel, 128 at the centre.
uint8_t PositionToReportByte(int32_t v);
// |c| on a 0..15 scale; coefficients beyond +-10000 count as +-10000.
uint8_t CoefficientToNibble(int32_t c);
// 0 means no limit (0xFF); 10000 gives 255.
uint8_t SaturationToReportByte(uint32_t s);
// 0x10 when p < 0, plus 0x01 when n < 0.
uint8_t CoefficientSignsByte(int32_t p, int32_t n);

// Each builder fills the 64-byte record; ucPlay == 1 plays, anything else
// stops. False (and a log) when pCommandOut is null.
bool GetFFBHidReportConstant(_KX_HID_COMMAND* pCommandOut, uint8_t ucPlay, uint32_t dwLayer, int32_t lForce);
bool GetFFBHidReportSpring(_KX_HID_COMMAND* pCommandOut, uint8_t ucPlay, uint32_t dwLayer, int32_t lLowerEdge,
                           int32_t lUpperEdge, int32_t lPosCoefficient, int32_t lNegCoefficient,
                           uint32_t dwSaturation);
bool GetFFBHidReportDamper(_KX_HID_COMMAND* pCommandOut, uint8_t ucPlay, uint32_t dwLayer, int32_t lPosCoefficient,
                           int32_t lNegCoefficient, uint32_t dwSaturation);

} // namespace Effect
} // namespace KXUtil
