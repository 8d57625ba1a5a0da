// The force family of the firmware models: constant force, springs and
// dampers on the primary collection, transducer effects on the extended one.
#include "rig/KXRigDeviceModel.h"

#include <cmath>
#include <iterator>

#include "rig/KXRigDecode.h"

namespace KXRig {
namespace {

// DecodeTransducer tries this table before it reads a report as an effect. The lambda captures
// nothing and gets the state as an argument, so the table stays constant.
const SwitchReport kTransducerSwitches[] = {
    {{0x06, 0x00}, 2, 0xFF, 0x00, [](KXSim::RigDeviceState& s, bool on) { s.transducerPlaying = on; },
     "transducer start", "transducer stop"},
};

// The force word back on the kit's scale: 0x8000 no force, 0xFFFF +10000, 0 -10000.
int32_t ForceFromWord(uint16_t word)
{
    if (word == 0x8000)
        return 0;
    // Half of 65535, so both ends land exactly on 10000. Both branches amount to word - 32767.5:
    // 0xC000 gives 16384.5, which scales to 5000, and 0x7FFF gives -0.5, which rounds to 0.
    const double half = 32767.5;
    const double value = word > 0x8000 ? word - half : -((65535.0 - word) - half);
    return static_cast<int32_t>(std::lround(value * 10000.0 / half));
}

int32_t PositionFromByte(uint8_t value)
{
    // The range is lopsided around 128: 0 gives -10000, but 255 gives 127 * 10000 / 128, rounded
    // to 9922.
    return static_cast<int32_t>(std::lround((static_cast<int>(value) - 128) * 10000.0 / 128.0));
}

int32_t CoefficientFromNibble(uint8_t nibble, bool negative)
{
    const int32_t magnitude = static_cast<int32_t>(std::lround(nibble * 10000.0 / 15.0));
    return negative ? -magnitude : magnitude;
}

uint32_t SaturationFromByte(uint8_t value)
{
    return static_cast<uint32_t>(std::lround(value * 10000.0 / 255.0));
}

} // namespace

// Each branch checks the report before it changes m_state, so a rejected one returns an empty
// Decoded and leaves the state as it was. r must hold at least 8 bytes, as the branches read up to
// r[7].
DeviceModel::Decoded DeviceModel::DecodeForce(const std::vector<uint8_t>& r)
{
    const uint8_t operation = r[1] & 0x0F;
    // 0x21 plays layer 2 and 0x13 stops layer 1. The layer can reach 15 and indexes springs and
    // dampers directly, so both need 16 entries.
    const unsigned layer = r[1] >> 4;
    if (operation != 0x1 && operation != 0x3)
        return {};
    const bool bPlay = operation == 0x1;
    switch (r[2]) {
    case 0x08:
        if (!bPlay) {
            if (!AllZero(r, 3, 8))
                return {};
            m_state.constantPlaying = false;
            return {true, layer == 0 ? std::string("constant force stop") : Format("constant force layer %u stop", layer)};
        }
        if (layer != 0 || r[5] != 0 || r[6] != 0 || r[7] != 1)
            return {};
        m_state.constantPlaying = true;
        // Low byte first: r[3] = 0x00 and r[4] = 0xC0 make 0xC000, logged as +5000.
        m_state.constantWord = static_cast<uint16_t>(r[3] | r[4] << 8);
        m_state.constantForce = ForceFromWord(m_state.constantWord);
        return {true, m_state.constantForce == 0 ? std::string("constant force 0")
                                                 : Format("constant force %+d", m_state.constantForce)};
    case 0x0B: {
        KXSim::RigCondition& spring = m_state.springs[layer];
        if (!bPlay) {
            if (!AllZero(r, 3, 8))
                return {};
            spring.playing = false;
            // The raw bytes are kept without r[0]; the decoded edges and coefficients stay from
            // the last play.
            spring.report.assign(r.begin() + 1, r.end());
            return {true, Format("spring layer %u stop", layer)};
        }
        // Only the two sign bits may be set. With r[5] = 0xF8 and r[6] = 0x10 the positive
        // coefficient becomes -10000 and the negative one 5333.
        if ((r[6] & 0xEE) != 0)
            return {};
        spring.playing = true;
        spring.report.assign(r.begin() + 1, r.end());
        spring.lowerEdge = PositionFromByte(r[3]);
        spring.upperEdge = PositionFromByte(r[4]);
        spring.positiveCoefficient = CoefficientFromNibble(r[5] >> 4, (r[6] & 0x10) != 0);
        spring.negativeCoefficient = CoefficientFromNibble(r[5] & 0x0F, (r[6] & 0x01) != 0);
        spring.saturation = SaturationFromByte(r[7]);
        return {true, Format("spring layer %u play edges %d..%d k+ %d k- %d sat %u", layer, spring.lowerEdge,
                             spring.upperEdge, spring.positiveCoefficient, spring.negativeCoefficient,
                             spring.saturation)};
    }
    case 0x0C: {
        KXSim::RigCondition& damper = m_state.dampers[layer];
        if (!bPlay) {
            damper.playing = false;
            damper.report.assign(r.begin() + 1, r.end());
            return {true, Format("damper layer %u stop", layer)};
        }
        // Here each coefficient has a whole byte, so values above 15 are refused before the nibble
        // conversion: 16 would give 10667.
        if (r[3] > 15 || r[5] > 15 || !IsFlag(r[4]) || !IsFlag(r[6]))
            return {};
        damper.playing = true;
        damper.report.assign(r.begin() + 1, r.end());
        damper.negativeCoefficient = CoefficientFromNibble(r[3], r[4] == 1);
        damper.positiveCoefficient = CoefficientFromNibble(r[5], r[6] == 1);
        damper.saturation = SaturationFromByte(r[7]);
        return {true, Format("damper layer %u play k+ %d k- %d sat %u", layer, damper.positiveCoefficient,
                             damper.negativeCoefficient, damper.saturation)};
    }
    default:
        return {};
    }
}

DeviceModel::Decoded DeviceModel::DecodeTransducer(const std::vector<uint8_t>& r)
{
    if (const SwitchReport* entry =
            SwitchReportFind(std::begin(kTransducerSwitches), std::end(kTransducerSwitches), r))
        return SwitchApply(*entry, r);
    // The effect number, 1 to 3, is used as the index as it stands, so element 0 is not written
    // here.
    if (r[2] != 0x01 || r[3] != 0x01 || r[4] < 1 || r[4] > 3 || !AllZero(r, 11, r.size()))
        return {};
    KXSim::RigTransducerEffect& effect = m_state.transducer[r[4]];
    effect.downloaded = true;
    effect.intensity = static_cast<uint16_t>(r[5] | r[6] << 8);
    effect.frequency = static_cast<uint16_t>(r[7] | r[8] << 8);
    effect.duration = static_cast<uint16_t>(r[9] | r[10] << 8);
    // A duration of 25 is logged as 250 ms, and an intensity of 32768 as 50%.
    return {true, Format("transducer effect %u intensity %ld%% %u Hz %u ms", r[4],
                         std::lround(effect.intensity * 100.0 / 65535.0), effect.frequency, effect.duration * 10u)};
}

} // namespace KXRig
