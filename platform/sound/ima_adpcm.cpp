// IMA ADPCM blocks: per channel a 4-byte header (first sample, step index,
// a reserved byte), then 4-byte groups of eight 4-bit codes, channel by
// channel, low nibble first.
#include <algorithm>
#include <array>

#include "platform/sound/sound_codecs.h"

namespace platform {
namespace {

// Step sizes by index, each about a tenth larger than the one before once past the small values.
constexpr std::array<std::int32_t, 89> kStepTable{
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Change of the step index by code. Codes with a small magnitude shrink the step and large ones
// grow it; bit 3 is only the sign, so both halves are alike.
constexpr std::array<std::int32_t, 16> kIndexTable{-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

constexpr std::uint32_t kHeaderBytesPerChannel = 4;
constexpr std::uint32_t kGroupBytes = 4;  // eight codes of one channel

struct ChannelState {
    std::int32_t predictor;
    std::int32_t index;

    // Adds up parts of the step by the code's three low bits, plus an eighth for rounding. From
    // predictor 0 and index 0, code 7 has step 7 and adds 0 + 1 + 3 + 7 = 11; the index moves to
    // 8, so the next step is 16.
    std::int16_t Step(std::uint32_t code) {
        const std::int32_t step = kStepTable[static_cast<std::size_t>(index)];
        std::int32_t difference = step >> 3;
        if (code & 1) difference += step >> 2;
        if (code & 2) difference += step >> 1;
        if (code & 4) difference += step;
        predictor += (code & 8) ? -difference : difference;
        // The stored value is clamped, not just the returned one, because the next code builds on
        // it.
        predictor = std::clamp(predictor, -32768, 32767);
        // Keeps the next lookup inside the 89 entries.
        index = std::clamp(index + kIndexTable[code], 0, 88);
        return static_cast<std::int16_t>(predictor);
    }
};

class ImaAdpcmDecoder final : public FixedBlockDecoder {
public:
    ImaAdpcmDecoder(std::uint32_t channels, std::uint32_t blockAlign, std::uint32_t framesPerBlock)
        : FixedBlockDecoder(channels, blockAlign, framesPerBlock) {}

private:
    void DecodeBlock(const std::uint8_t* block, std::int16_t* out) const override {
        const std::uint32_t groups = (m_blockAlign - kHeaderBytesPerChannel * m_channels) / (kGroupBytes * m_channels);
        for (std::uint32_t c = 0; c < m_channels; ++c) {
            const std::uint8_t* header = block + kHeaderBytesPerChannel * c;
            // The step index comes straight from the data, so it is capped before Step uses it.
            ChannelState state{static_cast<std::int16_t>(ReadLe16(header)), std::min<std::int32_t>(header[2], 88)};
            // The header's sample is itself frame 0 of the output.
            out[c] = static_cast<std::int16_t>(state.predictor);
            const std::uint8_t* data = block + kHeaderBytesPerChannel * m_channels + kGroupBytes * c;
            for (std::uint32_t g = 0; g < groups; ++g, data += kGroupBytes * m_channels) {
                for (std::uint32_t k = 0; k < 2 * kGroupBytes; ++k) {
                    const std::uint32_t byte = data[k / 2];
                    const std::uint32_t code = (k & 1) ? byte >> 4 : byte & 0x0F;
                    // Frame 0 came from the header, hence the 1. In stereo, channel 1 with g = 1
                    // and k = 3 reads the high half of block byte 21 and writes frame 12, which is
                    // out[25].
                    const std::size_t frame = 1 + static_cast<std::size_t>(g) * 2 * kGroupBytes + k;
                    out[frame * m_channels + c] = state.Step(code);
                }
            }
        }
    }
};

}  // namespace

std::unique_ptr<BlockDecoder> MakeImaAdpcmDecoder(const WAVEFORMATEX& header, std::span<const std::uint8_t> extra) {
    const std::uint32_t channels = header.nChannels;
    const std::uint32_t blockAlign = header.nBlockAlign;
    if (header.wBitsPerSample != 4 || (channels != 1 && channels != 2) || extra.size() < 2) return nullptr;
    // Also keeps the unsigned subtraction below from wrapping.
    if (blockAlign <= kHeaderBytesPerChannel * channels) return nullptr;
    const std::uint32_t dataBytes = blockAlign - kHeaderBytesPerChannel * channels;
    // DecodeBlock reads whole groups for each channel, so a partial one is refused.
    if (dataBytes % (kGroupBytes * channels) != 0) return nullptr;
    const std::uint32_t framesPerBlock = ReadLe16(extra.data());
    // Two codes a byte plus the header's sample: a mono block of 256 bytes holds 252 * 2 + 1 = 505
    // frames. This match means DecodeBlock fills exactly the samples that Decode steps over.
    if (framesPerBlock != dataBytes * 2 / channels + 1) return nullptr;
    return std::make_unique<ImaAdpcmDecoder>(channels, blockAlign, framesPerBlock);
}

}  // namespace platform
