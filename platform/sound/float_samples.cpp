// IEEE float samples (32 or 64 bits): each value clamped to -1...1, times
// 32767, rounded to nearest (halves away from zero); NaN becomes 0.
#include <cmath>
#include <cstring>

#include "platform/sound/sound_codecs.h"

namespace platform {
namespace {

// Both signs use the same scale, so -1.0 becomes -32767 and -32768 does not occur; 0.5 gives
// 16383.5, which rounds to 16384.
std::int16_t ToSample(double value) {
    // Has to come first: both comparisons below are false for NaN, which would then reach lround.
    if (std::isnan(value)) return 0;
    if (value > 1.0) value = 1.0;
    if (value < -1.0) value = -1.0;
    return static_cast<std::int16_t>(std::lround(value * 32767.0));
}

class FloatDecoder final : public BlockDecoder {
public:
    FloatDecoder(std::uint32_t channels, bool wide) : m_channels(channels), m_wide(wide) {}

    std::uint32_t FramesPerBlock() const override { return 1; }

    void Decode(const std::uint8_t* source, std::uint32_t blocks, std::int16_t* out) const override {
        const std::size_t samples = static_cast<std::size_t>(blocks) * m_channels;
        for (std::size_t i = 0; i < samples; ++i) {
            if (m_wide) {
                double value;
                // Copied bytewise because the source need not be aligned for a double or a float.
                std::memcpy(&value, source + 8 * i, sizeof value);
                out[i] = ToSample(value);
            } else {
                float value;
                std::memcpy(&value, source + 4 * i, sizeof value);
                out[i] = ToSample(value);
            }
        }
    }

private:
    std::uint32_t m_channels;
    bool m_wide;
};

}  // namespace

std::unique_ptr<BlockDecoder> MakeFloatDecoder(const WAVEFORMATEX& header) {
    const std::uint32_t bits = header.wBitsPerSample;
    if (bits != 32 && bits != 64) return nullptr;
    // Decode steps by sample size and does not look at the block size, so frames must be packed
    // without padding: stereo 32-bit needs exactly 8 bytes.
    if (header.nBlockAlign != header.nChannels * bits / 8) return nullptr;
    return std::make_unique<FloatDecoder>(header.nChannels, bits == 64);
}

}  // namespace platform
