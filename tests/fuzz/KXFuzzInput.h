// A fuzz input read front to back as the fields a target asks for. Past the
// end every field reads as zero, so any input, the empty one included, is a
// complete instruction and a short one simply takes the defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace KXFuzz {

class KXFuzzInput {
public:
    KXFuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_offset >= m_size; }
    size_t Remaining() const { return Empty() ? 0 : m_size - m_offset; }

    uint8_t U8() { return Empty() ? 0 : m_data[m_offset++]; }
    bool Bool() { return (U8() & 1) != 0; }
    // Little-endian, as the devices' reports are.
    uint16_t U16()
    {
        const uint16_t low = U8();
        return static_cast<uint16_t>(low | (U8() << 8));
    }
    uint32_t U32()
    {
        const uint32_t low = U16();
        return low | (static_cast<uint32_t>(U16()) << 16);
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float Float()
    {
        const uint32_t bits = U32();
        float value = 0;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    // A value below count (0 when count is 0).
    uint32_t Below(uint32_t count) { return count == 0 ? 0 : U8() % count; }
    // One entry of a table.
    template <typename T, size_t N>
    const T& Pick(const T (&table)[N])
    {
        return table[Below(N)];
    }
    // Up to count bytes: fewer when the input ends first.
    std::vector<uint8_t> Bytes(size_t count)
    {
        const size_t taken = count < Remaining() ? count : Remaining();
        std::vector<uint8_t> bytes(m_data + m_offset, m_data + m_offset + taken);
        m_offset += taken;
        return bytes;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
};

} // namespace KXFuzz
