// G.711 A-law and mu-law: one byte per sample, expanded to 16 bits.
#include <array>

#include "platform/sound/sound_codecs.h"

namespace platform {
namespace {

// Codes are stored inverted: a sign bit, three bits of segment and four of step. The bias 0x84 is
// added before the shift and taken off after it. Code 0x00 inverts to 0xFF: (120 + 132) << 7 is
// 32256, so the sample is -32124; code 0xFF gives 0.
std::int16_t ExpandMuLaw(std::uint8_t code) {
    const std::uint32_t inverted = static_cast<std::uint8_t>(~code);
    const std::int32_t magnitude = static_cast<std::int32_t>(((inverted & 0x0F) << 3) + 0x84)
                                   << ((inverted & 0x70) >> 4);
    return static_cast<std::int16_t>((inverted & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

// The XOR undoes the inversion of every other bit; a set top bit then means positive. Code 0xAA
// becomes 0xFF: (240 + 264) << 6 gives 32256. No code gives 0: the quietest are 8 and -8.
std::int16_t ExpandALaw(std::uint8_t code) {
    const std::uint32_t toggled = code ^ 0x55u;
    std::int32_t magnitude = static_cast<std::int32_t>((toggled & 0x0F) << 4);
    const std::uint32_t segment = (toggled & 0x70) >> 4;
    // The lowest segment has no implied leading bit; the 8 places the value in the middle of its
    // step of 16.
    if (segment == 0)
        magnitude += 8;
    else
        magnitude = (magnitude + 0x108) << (segment - 1);
    return static_cast<std::int16_t>((toggled & 0x80) ? magnitude : -magnitude);
}

template <std::int16_t (*Expand)(std::uint8_t)>
std::array<std::int16_t, 256> MakeTable() {
    std::array<std::int16_t, 256> table{};
    for (std::uint32_t code = 0; code < 256; ++code) table[code] = Expand(static_cast<std::uint8_t>(code));
    return table;
}

class G711Decoder final : public BlockDecoder {
public:
    G711Decoder(std::uint32_t channels, bool muLaw) : m_channels(channels), m_table(muLaw ? MuLaw() : ALaw()) {}

    std::uint32_t FramesPerBlock() const override { return 1; }

    void Decode(const std::uint8_t* source, std::uint32_t blocks, std::int16_t* out) const override {
        const std::size_t samples = static_cast<std::size_t>(blocks) * m_channels;
        for (std::size_t i = 0; i < samples; ++i) out[i] = m_table[source[i]];
    }

private:
    // Built on first use, once even when threads race for it, and shared by the decoders through
    // m_table.
    static const std::array<std::int16_t, 256>& MuLaw() {
        static const std::array<std::int16_t, 256> table = MakeTable<&ExpandMuLaw>();
        return table;
    }
    static const std::array<std::int16_t, 256>& ALaw() {
        static const std::array<std::int16_t, 256> table = MakeTable<&ExpandALaw>();
        return table;
    }

    std::uint32_t m_channels;
    const std::array<std::int16_t, 256>& m_table;
};

}  // namespace

std::unique_ptr<BlockDecoder> MakeG711Decoder(const WAVEFORMATEX& header) {
    // Only the mu-law tag is told apart below, so callers must pass no tag but these two.
    if (header.wBitsPerSample != 8 || header.nBlockAlign != header.nChannels) return nullptr;
    return std::make_unique<G711Decoder>(header.nChannels, header.wFormatTag == WAVE_FORMAT_MULAW);
}

}  // namespace platform
