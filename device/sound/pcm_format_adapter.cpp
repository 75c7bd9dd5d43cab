/*
 * Turns interleaved integer or float frames into 16-bit mono or stereo. Make checks the source
 * once and stores the sample width, the frame stride and, above two channels, one pair of weights
 * per channel; Convert relies on these and checks nothing itself. There SampleAt reads a sample as
 * a double with full scale 1.0, the weights, if any, sum the channels into two sides, and
 * ToSixteenBits rounds the result. Convert keeps nothing between calls, so a sound can be
 * converted in pieces of whole frames.
 */
#include "device/sound/pcm_format_adapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Speaker bits of a channel mask.
enum Speaker : std::uint32_t {
    // The values matter, not just the names: MaskLayout walks them from the lowest bit up to match
    // speakers to channels, and 0 is left free to mean no known place.
    kFrontLeft = 0x1,
    kFrontRight = 0x2,
    kFrontCentre = 0x4,
    kLowFrequency = 0x8,
    kBackLeft = 0x10,
    kBackRight = 0x20,
    kFrontLeftOfCentre = 0x40,
    kFrontRightOfCentre = 0x80,
    kBackCentre = 0x100,
    kSideLeft = 0x200,
    kSideRight = 0x400,
    kTopCentre = 0x800,
    kTopFrontLeft = 0x1000,
    kTopFrontCentre = 0x2000,
    kTopFrontRight = 0x4000,
    kTopBackLeft = 0x8000,
    kTopBackCentre = 0x10000,
    kTopBackRight = 0x20000,
};

// -3 dB: a channel between or behind the listener reaches both sides (or
// its own side) at this weight.
constexpr double kSideWeight = 0.70710678118654752;

using Layout = std::vector<std::uint32_t>;

// The layouts of three to eight channels without a mask, indexed by count.
Layout DefaultLayout(std::uint32_t channels, PcmFormatAdapter::ChannelOrder order) {
    // The order decides which weight a channel gets: of six channels, the second is the centre
    // here but the front right in the Wave order. The default cases stand for eight channels,
    // since Make passes on three to eight.
    if (order == PcmFormatAdapter::ChannelOrder::Vorbis) {
        switch (channels) {
        case 3: return {kFrontLeft, kFrontCentre, kFrontRight};
        case 4: return {kFrontLeft, kFrontRight, kBackLeft, kBackRight};
        case 5: return {kFrontLeft, kFrontCentre, kFrontRight, kBackLeft, kBackRight};
        case 6: return {kFrontLeft, kFrontCentre, kFrontRight, kBackLeft, kBackRight, kLowFrequency};
        case 7:
            return {kFrontLeft, kFrontCentre, kFrontRight, kSideLeft, kSideRight, kBackCentre, kLowFrequency};
        default:
            return {kFrontLeft, kFrontCentre, kFrontRight, kSideLeft,
                    kSideRight, kBackLeft,    kBackRight,  kLowFrequency};
        }
    }
    switch (channels) {
    case 3: return {kFrontLeft, kFrontRight, kFrontCentre};
    case 4: return {kFrontLeft, kFrontRight, kBackLeft, kBackRight};
    case 5: return {kFrontLeft, kFrontRight, kFrontCentre, kBackLeft, kBackRight};
    case 6: return {kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency, kBackLeft, kBackRight};
    case 7: return {kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency, kBackCentre, kSideLeft, kSideRight};
    default:
        return {kFrontLeft, kFrontRight, kFrontCentre, kLowFrequency, kBackLeft, kBackRight, kSideLeft, kSideRight};
    }
}

// The mask's speakers in bit order; channels the mask does not cover sit
// nowhere in particular (0).
Layout MaskLayout(std::uint32_t mask, std::uint32_t channels) {
    Layout layout;
    // The bit becomes 0 once shifted past the top, which ends a walk over a sparse mask. Mask 0x3
    // with three channels gives front left, front right and 0; bits left over once every channel
    // has a speaker are ignored.
    for (std::uint32_t bit = 1; bit != 0 && layout.size() < channels; bit <<= 1)
        if (mask & bit) layout.push_back(bit);
    layout.resize(channels, 0);
    return layout;
}

// The pair is the share for the left and the right side. The low-frequency channel gives nothing
// to either, so it does not lower the scale DownMix works out.
std::array<double, 2> WeightOf(std::uint32_t speaker) {
    switch (speaker) {
    case kFrontLeft:
    case kFrontLeftOfCentre:
        return {1.0, 0.0};
    case kFrontRight:
    case kFrontRightOfCentre:
        return {0.0, 1.0};
    case kLowFrequency:
        return {0.0, 0.0};
    case kBackLeft:
    case kSideLeft:
    case kTopFrontLeft:
    case kTopBackLeft:
        return {kSideWeight, 0.0};
    case kBackRight:
    case kSideRight:
    case kTopFrontRight:
    case kTopBackRight:
        return {0.0, kSideWeight};
    default:  // the centres, and a channel of no known place
        return {kSideWeight, kSideWeight};
    }
}

// The down-mix of the layout, scaled so the louder side's weights sum to
// at most 1.
std::vector<std::array<double, 2>> DownMix(const Layout& layout) {
    std::vector<std::array<double, 2>> weights;
    double left = 0.0;
    double right = 0.0;
    for (const std::uint32_t speaker : layout) {
        weights.push_back(WeightOf(speaker));
        left += weights.back()[0];
        right += weights.back()[1];
    }
    // One scale for both sides keeps their balance. Front pair, centre, low frequency and back
    // pair sum to 1 + 0.7071 + 0.7071 = 2.4142 per side, so the scale is about 0.414 and the
    // centre ends at about 0.293. The 1.0 in the maximum keeps a quiet layout from being amplified
    // and rules out a division by zero.
    const double scale = 1.0 / std::max({left, right, 1.0});
    for (auto& weight : weights) {
        weight[0] *= scale;
        weight[1] *= scale;
    }
    return weights;
}

// SampleAt and Convert step through the bytes by these numbers, so the block align must be exactly
// the packed size: 24-bit samples stored in four bytes each are refused.
bool IsConvertible(const PcmFormatAdapter::Source& source) {
    const platform::WAVEFORMATEX& format = source.format;
    const std::uint32_t bits = format.wBitsPerSample;
    const bool bitsKnown = source.kind == PcmFormatAdapter::SampleKind::Float
                               ? (bits == 32 || bits == 64)
                               : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    return bitsKnown && format.nChannels >= 1 && format.nChannels <= PcmFormatAdapter::kMaxChannels &&
           format.nBlockAlign == format.nChannels * bits / 8;
}

// Full scale is 1.0; beyond it (float samples, infinities) the sample
// stops at the ends, NaN is silence.
std::int16_t ToSixteenBits(double value) {
    // NaN has to go first: clamp would pass it on, and lround has no defined result for it.
    if (std::isnan(value)) return 0;
    // The upper end is one step below 1.0, because 1.0 x 32768 = 32768 does not fit a signed
    // 16-bit sample. A 16-bit source sample comes back unchanged.
    const double clamped = std::clamp(value, -1.0, 32767.0 / 32768.0);
    return static_cast<std::int16_t>(std::lround(clamped * 32768.0));
}

}  // namespace

bool PcmFormatAdapter::IsPlayable(const platform::WAVEFORMATEX& format) {
    const std::uint32_t channels = format.nChannels;
    const std::uint32_t bits = format.wBitsPerSample;
    return format.wFormatTag == platform::WAVE_FORMAT_PCM && (channels == 1 || channels == 2) &&
           (bits == 8 || bits == 16) && format.nBlockAlign == channels * bits / 8;
}

std::unique_ptr<PcmFormatAdapter> PcmFormatAdapter::Make(const Source& source) {
    if (!IsConvertible(source)) return nullptr;
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<PcmFormatAdapter> adapter(new PcmFormatAdapter);
    const platform::WAVEFORMATEX& format = source.format;
    adapter->m_kind = source.kind;
    adapter->m_channels = format.nChannels;
    adapter->m_bytesPerSample = format.wBitsPerSample / 8u;
    adapter->m_sourceFrameBytes = format.nBlockAlign;
    // For one or two channels the weights stay empty, which is Convert's sign to keep the channels
    // apart; a speaker mask on such a source is not looked at.
    if (format.nChannels > 2) {
        const Layout layout = source.channelMask != 0 ? MaskLayout(source.channelMask, format.nChannels)
                                                      : DefaultLayout(format.nChannels, source.order);
        adapter->m_weights = DownMix(layout);
    }
    const WORD outputChannels = format.nChannels > 2 ? 2 : format.nChannels;
    platform::WAVEFORMATEX& output = adapter->m_output;
    output.wFormatTag = platform::WAVE_FORMAT_PCM;
    output.nChannels = outputChannels;
    output.nSamplesPerSec = format.nSamplesPerSec;
    // The output is 16-bit even for an 8-bit source. Six channels of 24 bits at 48000 Hz go from
    // 18 bytes a frame to 4, which makes 192000 bytes a second.
    output.wBitsPerSample = 16;
    output.nBlockAlign = static_cast<WORD>(outputChannels * 2);
    output.nAvgBytesPerSec = output.nSamplesPerSec * output.nBlockAlign;
    return adapter;
}

double PcmFormatAdapter::SampleAt(const std::uint8_t* at) const {
    if (m_kind == SampleKind::Float) {
        // The bytes are copied out rather than read through a cast pointer, since a sample need
        // not be aligned in the source.
        if (m_bytesPerSample == 8) {
            double value;
            std::memcpy(&value, at, sizeof value);
            return value;
        }
        float value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    switch (m_bytesPerSample) {
    case 1:
        // 8-bit samples are unsigned around 128: 0 becomes -1.0, 128 becomes 0 and 255 becomes
        // 127/128.
        return (static_cast<int>(at[0]) - 128) / 128.0;
    case 2:
        // The cast brings back the sign: bytes 00 80 make 0x8000, which is -32768 and so -1.0.
        return static_cast<std::int16_t>(at[0] | (at[1] << 8)) / 32768.0;
    // The three bytes go to the top of the word, and the shift back down spreads the sign: FF FF
    // FF becomes 0xFFFFFF00 and then -1.
    case 3: {
        // Sign-extended from the top byte.
        const std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) << 8 |
                                                             static_cast<std::uint32_t>(at[1]) << 16 |
                                                             static_cast<std::uint32_t>(at[2]) << 24) >>
                                   8;
        return value / 8388608.0;
    }
    default: {
        const std::int32_t value =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                                      static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24);
        return value / 2147483648.0;
    }
    }
}

// The output needs room for frames x OutputFrameBytes() bytes and must not overlap the source:
// 8-bit mono writes two bytes for each one read and would overwrite samples still to come.
void PcmFormatAdapter::Convert(const std::uint8_t* source, std::uint32_t frames, std::uint8_t* output) const {
    // Writes the low byte first and moves output on, so the order of the put calls is the order of
    // the samples.
    const auto put = [&output](double value) {
        const auto sample = static_cast<std::uint16_t>(ToSixteenBits(value));
        *output++ = static_cast<std::uint8_t>(sample);
        *output++ = static_cast<std::uint8_t>(sample >> 8);
    };
    for (std::uint32_t frame = 0; frame < frames; ++frame, source += m_sourceFrameBytes) {
        if (m_weights.empty()) {
            for (std::uint32_t c = 0; c < m_channels; ++c) put(SampleAt(source + c * m_bytesPerSample));
            continue;
        }
        double left = 0.0;
        double right = 0.0;
        for (std::uint32_t c = 0; c < m_channels; ++c) {
            double value = SampleAt(source + c * m_bytesPerSample);
            // Without this one NaN channel would turn the sum into NaN and silence the whole
            // frame; now just that channel drops out.
            if (std::isnan(value)) value = 0.0;
            left += value * m_weights[c][0];
            right += value * m_weights[c][1];
        }
        put(left);
        put(right);
    }
}
