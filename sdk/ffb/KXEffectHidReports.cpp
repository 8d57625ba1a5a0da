/*
 * Packs forces and conditions into the bytes of HID reports. The small conversion functions map
 * values on a scale of -10000 to 10000 to words, bytes or nibbles, and the three report builders
 * place them behind a common command word. A builder fills a local command first and copies it out
 * at the end, so a null output pointer is refused before anything is written. No state is kept
 * between calls.
 */
#include "ffb/KXEffectHidReports.h"

#include <cmath>
#include <cstring>

#include "core/KXDebugTrace.h"
#include "ffb/KXEffectMath.h"

namespace KXUtil {
namespace Effect {
namespace {

constexpr uint8_t kPlay = 1;

// A play value other than 1 produces a stop command. The word goes out low byte first.
void CommandWordPut(_KX_HID_COMMAND& command, uint8_t ucKind, uint32_t dwLayer, uint8_t ucPlay)
{
    const uint16_t wCommand = CommandWordGet(ucKind, dwLayer, ucPlay == kPlay ? kReportOperationPlay : kReportOperationStop);
    command.u.Raw[0] = static_cast<uint8_t>(wCommand & 0xFF);
    command.u.Raw[1] = static_cast<uint8_t>(wCommand >> 8);
}

// Byte n of the report is u.Raw[n - 1].
uint8_t& ReportByte(_KX_HID_COMMAND& command, int n)
{
    return command.u.Raw[n - 1];
}

// |f| + 0.5, added in double and rounded back to single precision, then
// truncated to 8 bits.
uint8_t RoundedByte(float f)
{
    // Adding 0.5 before the truncation rounds to nearest. The sign is lost here, so callers must
    // send it separately where it matters.
    const float rounded = static_cast<float>(static_cast<double>(std::fabs(f)) + 0.5);
    return static_cast<uint8_t>(static_cast<uint32_t>(rounded) & 0xFF);
}

// Expects a pointer already checked for null, as the three builders do, and replaces the whole
// output command.
bool Deliver(const _KX_HID_COMMAND& command, _KX_HID_COMMAND* pCommandOut)
{
    std::memcpy(pCommandOut, &command, sizeof(command));
    return true;
}

} // namespace

// Kind fills the high byte, the layer bits 4 to 7 and the operation the lowest bits. Kind 2, layer
// 3 and operation 1 give 512 + 48 + 1 = 0x0231. Only four layer bits are kept, so layer 16 would
// look like layer 0, and an operation above 15 would spill into the layer.
uint16_t CommandWordGet(uint8_t ucKind, uint32_t dwLayer, uint8_t ucOperation)
{
    return static_cast<uint16_t>((dwLayer & 0x0F) * 16 + ucKind * 256 + ucOperation);
}

uint16_t ForceToReportWord(int32_t v)
{
    // Zero gets the centre word directly; the formula below would truncate 32767.5 to 32767.
    if (v == 0)
        return 0x8000;
    if (v > kForceMax)
        return 0xFFFF;
    if (v < -kForceMax)
        return 0x0000;
    const float fMagnitude = static_cast<float>(v < 0 ? -v : v);
    // Computed in single-precision steps and then truncated, so a different order or precision may
    // shift the word by one. For 5000 this is 16383.75 + 32767.5 = 49151.25, giving 49151.
    float c = 32767.5f * fMagnitude;
    c = c / 10000.0f;
    c = c + 32767.5f;
    uint16_t r = static_cast<uint16_t>(static_cast<uint32_t>(c));
    if (v < 0) {
        // Negative forces mirror the positive result, which keeps both sides symmetrical: -5000
        // gives 65535 - 49151 = 16384.
        const float fMirrored = 65535.0f - static_cast<float>(r);
        r = static_cast<uint16_t>(static_cast<uint32_t>(fMirrored));
    }
    return r;
}

// Puts the centre at 128: -5000 gives 64 and 5000 gives 192. Full scale would reach 256, so it is
// limited to 255.
uint8_t PositionToReportByte(int32_t v)
{
    float x = static_cast<float>(v) * 128.0f;
    x = x / 10000.0f;
    x = x + 128.0f;
    const int32_t i = TruncateToInt32(x);
    if (i > 255)
        return 255;
    if (i < 0)
        return 0;
    return static_cast<uint8_t>(i);
}

// Scales the size of the coefficient to 0 to 15, so 5000 gives 7.5, rounded to 8. The limit keeps
// the result within four bits, which the spring report relies on when it packs two into one byte.
uint8_t CoefficientToNibble(int32_t c)
{
    const int32_t lLimited = Clamp(c, -kForceMax, kForceMax);
    const float f = static_cast<float>(lLimited * 15) / 10000.0f;
    return RoundedByte(f);
}

// Zero is sent as the full value 0xFF. Otherwise 10000 maps to 255 and 5000 to 128. The input
// should not exceed 10000, since the byte would wrap.
uint8_t SaturationToReportByte(uint32_t s)
{
    if (s == 0)
        return 0xFF;
    const float f = static_cast<float>(s * 255u) / 10000.0f;
    return RoundedByte(f);
}

// Carries the signs that CoefficientToNibble drops, in the same layout as the packed coefficients:
// positive side high, negative side low.
uint8_t CoefficientSignsByte(int32_t p, int32_t n)
{
    return static_cast<uint8_t>((p < 0 ? 0x10 : 0x00) | (n < 0 ? 0x01 : 0x00));
}

bool GetFFBHidReportConstant(_KX_HID_COMMAND* pCommandOut, uint8_t ucPlay, uint32_t dwLayer, int32_t lForce)
{
    if (pCommandOut == nullptr) {
        DebugTrace(TRACE_ERROR, "KXUtil::Effect::GetFFBHidReportConstant failed! NULL == pCommandOut\n");
        return false;
    }
    _KX_HID_COMMAND Command{};
    CommandWordPut(Command, kReportKindConstant, dwLayer, ucPlay);
    // A stop report keeps zeros behind the command word.
    if (ucPlay == kPlay) {
        const uint16_t wForce = ForceToReportWord(Clamp(lForce, -kForceMax, kForceMax));
        ReportByte(Command, 3) = static_cast<uint8_t>(wForce & 0xFF);
        ReportByte(Command, 4) = static_cast<uint8_t>(wForce >> 8);
        ReportByte(Command, 7) = 0x01;
    }
    return Deliver(Command, pCommandOut);
}

bool GetFFBHidReportSpring(_KX_HID_COMMAND* pCommandOut, uint8_t ucPlay, uint32_t dwLayer, int32_t lLowerEdge,
                           int32_t lUpperEdge, int32_t lPosCoefficient, int32_t lNegCoefficient,
                           uint32_t dwSaturation)
{
    if (pCommandOut == nullptr) {
        DebugTrace(TRACE_ERROR, "KXUtil::Effect::GetFFBHidReportSpring failed! NULL == pCommandOut\n");
        return false;
    }
    _KX_HID_COMMAND Command{};
    CommandWordPut(Command, kReportKindSpring, dwLayer, ucPlay);
    if (ucPlay == kPlay) {
        ReportByte(Command, 3) = PositionToReportByte(lLowerEdge);
        ReportByte(Command, 4) = PositionToReportByte(lUpperEdge);
        // Coefficients of 10000 and 5000 pack to 15 * 16 + 8 = 0xF8.
        ReportByte(Command, 5) =
            static_cast<uint8_t>(CoefficientToNibble(lPosCoefficient) * 16 + CoefficientToNibble(lNegCoefficient));
        ReportByte(Command, 6) = CoefficientSignsByte(lPosCoefficient, lNegCoefficient);
        ReportByte(Command, 7) = SaturationToReportByte(dwSaturation);
    }
    return Deliver(Command, pCommandOut);
}

bool GetFFBHidReportDamper(_KX_HID_COMMAND* pCommandOut, uint8_t ucPlay, uint32_t dwLayer, int32_t lPosCoefficient,
                           int32_t lNegCoefficient, uint32_t dwSaturation)
{
    if (pCommandOut == nullptr) {
        DebugTrace(TRACE_ERROR, "KXUtil::Effect::GetFFBHidReportDamper failed! NULL == pCommandOut\n");
        return false;
    }
    _KX_HID_COMMAND Command{};
    CommandWordPut(Command, kReportKindDamper, dwLayer, ucPlay);
    // The negative side comes first here, and each coefficient has its own byte followed by a sign
    // byte. These fields are filled in for a stop as well.
    ReportByte(Command, 3) = CoefficientToNibble(lNegCoefficient);
    ReportByte(Command, 4) = lNegCoefficient < 0 ? 1 : 0;
    ReportByte(Command, 5) = CoefficientToNibble(lPosCoefficient);
    ReportByte(Command, 6) = lPosCoefficient < 0 ? 1 : 0;
    ReportByte(Command, 7) = SaturationToReportByte(dwSaturation);
    return Deliver(Command, pCommandOut);
}

} // namespace Effect
} // namespace KXUtil
