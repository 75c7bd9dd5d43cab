// WAV files in formats the sound output cannot take as they are (samples
// wider than 16 bits, float, more than two channels), each a sine of a
// given number of frames at 44100 Hz, for the sounds' tests that play them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/wav_writer.h"

namespace sound_test {

struct WideFormatFile {
    std::string name;
    wav_fixture::Bytes bytes;
    // Channels of the decoded output.
    std::uint16_t outputChannels;
};

inline std::vector<WideFormatFile> WideFormatFiles(std::uint32_t frames) {
    using namespace wav_fixture;
    const auto integers = [frames](std::uint16_t channels, int bytesPerSample) {
        std::vector<std::int64_t> values;
        for (const std::int16_t sample : Sine(frames, channels, 60.0, 12000.0))
            values.push_back(static_cast<std::int64_t>(sample) * (std::int64_t{1} << (8 * (bytesPerSample - 2))));
        return IntegerBytes(values, bytesPerSample);
    };
    const auto floats = [frames](std::uint16_t channels) {
        std::vector<double> values;
        for (const std::int16_t sample : Sine(frames, channels, 60.0, 12000.0)) values.push_back(sample / 32768.0);
        return FloatBytes(values, false);
    };
    return {
        {"24-bit stereo", Riff({Fmt(PcmFormat(2, 24)), Data(integers(2, 3))}), 2},
        {"32-bit mono", Riff({Fmt(PcmFormat(1, 32)), Data(integers(1, 4))}), 1},
        {"float stereo", Riff({Fmt(FloatFormat(2, 32)), Data(floats(2))}), 2},
        {"float 6 channels", Riff({Fmt(FloatFormat(6, 32)), Data(floats(6))}), 2},
        {"3 channels", Riff({Fmt(PcmFormat(3, 16)), Data(Pcm16Bytes(Sine(frames, 3, 60.0, 12000.0)))}), 2},
        {"6 channels", Riff({Fmt(PcmFormat(6, 16)), Data(Pcm16Bytes(Sine(frames, 6, 60.0, 12000.0)))}), 2},
        {"6 channels of 24 bits", Riff({Fmt(PcmFormat(6, 24)), Data(integers(6, 3))}), 2},
        {"extensible 24-bit 5.1", Riff({Fmt(ExtensibleFormat(6, 24, 1, 0x3F)), Data(integers(6, 3))}), 2},
    };
}

// Mixed output frames in [from, to) with a sample other than 0.
inline std::size_t SoundingFrames(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t to) {
    std::size_t sounding = 0;
    for (std::size_t frame = from; frame < to && frame * 2 + 1 < stereo.size(); ++frame)
        sounding += stereo[frame * 2] != 0 || stereo[frame * 2 + 1] != 0 ? 1 : 0;
    return sounding;
}

}  // namespace sound_test
