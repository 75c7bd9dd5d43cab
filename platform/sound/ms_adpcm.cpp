// Microsoft ADPCM blocks: per channel a predictor index, then per channel
// the delta, sample 1 (the newer) and sample 2 (the older), 16 bits each.
// A block's output starts with sample 2, then sample 1, then one sample per
// 4-bit code, high nibble first, channels interleaved.
#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include "platform/sound/sound_codecs.h"

namespace platform {
namespace {

// Factors in 256ths by which a code changes delta: 230 shrinks it to about nine tenths, 768
// triples it. Indexed by the raw code, so the middle entries belong to the largest magnitudes, 7
// and -8.
constexpr std::array<std::int32_t, 16> kAdaptationTable{230, 230, 230, 230, 307, 409, 512, 614,
                                                         768, 614, 512, 409, 307, 230, 230, 230};
// One byte of predictor index and three 16-bit values.
constexpr std::uint32_t kAdpcmHeaderBytesPerChannel = 7;
constexpr std::uint32_t kMinimumCoefficients = 7;
// Without a floor, the truncating shift could bring delta down to 0, where it would stay.
constexpr std::int32_t kMinimumDelta = 16;
// Beyond this the next adaptation would leave 32 bits; a damaged block
// saturates instead.
constexpr std::int32_t kMaximumDelta = INT_MAX / 768;

// Weights in 256ths for the newer and the older sample; 256 and 0 would simply repeat the newer
// one.
struct Coefficients {
    std::int32_t first;
    std::int32_t second;
};

struct AdpcmChannelState {
    Coefficients coefficients;
    std::int32_t delta;
    std::int32_t sample1;
    std::int32_t sample2;

    // Predicts from the last two samples, then corrects by the signed code times delta. With
    // weights 512 and -256, samples 100 and 90 and delta 16, the prediction is 110; code 5 makes
    // it 190, and delta becomes 409 * 16 >> 8 = 25.
    std::int16_t Step(std::uint32_t code) {
        // Two products of 16-bit values can add up to 2^31, one more than 32 signed bits hold.
        const std::int64_t predicted =
            (static_cast<std::int64_t>(sample1) * coefficients.first +
             static_cast<std::int64_t>(sample2) * coefficients.second) >> 8;
        const std::int32_t signedCode = static_cast<std::int32_t>(code) - (code >= 8 ? 16 : 0);
        const std::int64_t value = std::clamp<std::int64_t>(predicted + static_cast<std::int64_t>(signedCode) * delta,
                                                            -32768, 32767);
        // The old sample1 has to move on before it is overwritten.
        sample2 = sample1;
        sample1 = static_cast<std::int32_t>(value);
        delta = static_cast<std::int32_t>((static_cast<std::int64_t>(kAdaptationTable[code]) * delta) >> 8);
        delta = std::clamp(delta, kMinimumDelta, kMaximumDelta);
        return static_cast<std::int16_t>(value);
    }
};

class MsAdpcmDecoder final : public FixedBlockDecoder {
public:
    MsAdpcmDecoder(std::uint32_t channels, std::uint32_t blockAlign, std::uint32_t framesPerBlock,
                   std::vector<Coefficients> coefficients)
        : FixedBlockDecoder(channels, blockAlign, framesPerBlock), m_coefficients(std::move(coefficients)) {}

private:
    void DecodeBlock(const std::uint8_t* block, std::int16_t* out) const override {
        const std::size_t samples = static_cast<std::size_t>(m_framesPerBlock) * m_channels;
        // Two states are enough because MakeMsAdpcmDecoder accepts only one or two channels.
        std::array<AdpcmChannelState, 2> states{};
        for (std::uint32_t c = 0; c < m_channels; ++c) {
            const std::uint32_t predictor = block[c];
            // A block naming a predictor the format does not have is
            // damaged: it sounds as silence.
            if (predictor >= m_coefficients.size()) {
                // Fills the whole block, since an earlier channel may already have written its two
                // header samples.
                std::fill(out, out + samples, std::int16_t{0});
                return;
            }
            AdpcmChannelState& state = states[c];
            state.coefficients = m_coefficients[predictor];
            // Header fields are grouped by kind, not by channel. In stereo the deltas are at bytes
            // 2 and 4, sample 1 at 6 and 8, sample 2 at 10 and 12, and the codes start at 14.
            state.delta = static_cast<std::int16_t>(ReadLe16(block + m_channels + 2 * c));
            state.sample1 = static_cast<std::int16_t>(ReadLe16(block + 3 * m_channels + 2 * c));
            state.sample2 = static_cast<std::int16_t>(ReadLe16(block + 5 * m_channels + 2 * c));
            out[c] = static_cast<std::int16_t>(state.sample2);
            out[m_channels + c] = static_cast<std::int16_t>(state.sample1);
        }
        const std::uint8_t* codes = block + kAdpcmHeaderBytesPerChannel * m_channels;
        // Codes follow the interleaved output order, so in stereo a byte's high half is channel 0
        // and its low half channel 1; in mono they are two samples in a row.
        for (std::size_t i = 2 * m_channels; i < samples; ++i) {
            const std::size_t nibble = i - 2 * m_channels;
            const std::uint32_t byte = codes[nibble / 2];
            const std::uint32_t code = (nibble & 1) ? byte & 0x0F : byte >> 4;
            out[i] = states[i % m_channels].Step(code);
        }
    }

    std::vector<Coefficients> m_coefficients;
};

}  // namespace

// The extra bytes hold the frames per block, the number of coefficient pairs, then the pairs as
// signed 16-bit values.
std::unique_ptr<BlockDecoder> MakeMsAdpcmDecoder(const WAVEFORMATEX& header, std::span<const std::uint8_t> extra) {
    const std::uint32_t channels = header.nChannels;
    const std::uint32_t blockAlign = header.nBlockAlign;
    if (header.wBitsPerSample != 4 || (channels != 1 && channels != 2) || extra.size() < 4) return nullptr;
    if (blockAlign <= kAdpcmHeaderBytesPerChannel * channels) return nullptr;
    const std::uint32_t framesPerBlock = ReadLe16(extra.data());
    // Two codes a byte plus the two header samples: a mono block of 256 bytes makes 249 * 2 + 2 =
    // 500 frames.
    if (framesPerBlock != (blockAlign - kAdpcmHeaderBytesPerChannel * channels) * 2 / channels + 2) return nullptr;
    const std::uint32_t count = ReadLe16(extra.data() + 2);
    // The declared count is checked against the bytes present before the loop reads the pairs.
    if (count < kMinimumCoefficients || extra.size() < 4 + 4 * static_cast<std::size_t>(count)) return nullptr;
    std::vector<Coefficients> coefficients(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* pair = extra.data() + 4 + 4 * static_cast<std::size_t>(i);
        coefficients[i] = {static_cast<std::int16_t>(ReadLe16(pair)), static_cast<std::int16_t>(ReadLe16(pair + 2))};
    }
    return std::make_unique<MsAdpcmDecoder>(channels, blockAlign, framesPerBlock, std::move(coefficients));
}

}  // namespace platform
