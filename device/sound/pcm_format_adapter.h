// Makes decoded PCM into what the sound output takes: integer samples of 8
// or 16 bits in one or two channels. Wider integer samples and float samples
// become 16-bit; three to eight channels are mixed down to stereo with the
// usual weights (front left and right whole, centre and surrounds at -3 dB,
// the low-frequency channel left out), scaled so a full-scale input on every
// channel cannot clip. The decoders put it behind their own decoding, so a
// sound they open either plays or fails the open.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/sound_types.h"

class PcmFormatAdapter {
public:
    enum class SampleKind { Integer, Float };
    // Where each channel of an interleaved frame sits when no speaker mask
    // tells: the WAV layouts or the Vorbis ones.
    enum class ChannelOrder { Wave, Vorbis };

    struct Source {
        // Channels, rate, bits per sample and block align of the decoded
        // frames (the tag is not read).
        platform::WAVEFORMATEX format{};
        SampleKind kind = SampleKind::Integer;
        // Speaker bits of the channels, lowest first; 0 for the order's
        // default layout of that many channels.
        std::uint32_t channelMask = 0;
        ChannelOrder order = ChannelOrder::Wave;
    };

    static constexpr std::uint32_t kMaxChannels = 8;

    // Whether the output takes the format as it is.
    static bool IsPlayable(const platform::WAVEFORMATEX& format);
    // An adapter for the source; null when its samples or channel count
    // cannot be converted.
    static std::unique_ptr<PcmFormatAdapter> Make(const Source& source);

    const platform::WAVEFORMATEX& Output() const { return m_output; }
    std::uint32_t SourceFrameBytes() const { return m_sourceFrameBytes; }
    std::uint32_t OutputFrameBytes() const { return m_output.nBlockAlign; }
    // Converts frames whole frames from source into output.
    void Convert(const std::uint8_t* source, std::uint32_t frames, std::uint8_t* output) const;
    // The weights (left, right) of each source channel; empty when the
    // channels are kept as they are.
    const std::vector<std::array<double, 2>>& Weights() const { return m_weights; }

private:
    PcmFormatAdapter() = default;
    double SampleAt(const std::uint8_t* at) const;

    SampleKind m_kind = SampleKind::Integer;
    std::uint32_t m_channels = 0;
    std::uint32_t m_bytesPerSample = 0;
    std::uint32_t m_sourceFrameBytes = 0;
    std::vector<std::array<double, 2>> m_weights;
    platform::WAVEFORMATEX m_output{};
};
