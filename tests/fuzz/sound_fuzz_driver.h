// Drives a sound decoder over a fuzz input as the sounds would: open, the
// format and sizes, then reads of varied sizes with the loop on and off and
// seeks to positions, all chosen by a generator seeded from the input itself
// (so a plain sound file is a seed as it is).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/pcm_decoder.h"
#include "platform/sound/sound_types.h"
#include "tests/fuzz/fuzz_support.h"

class FuzzChoices {
public:
    FuzzChoices(const std::uint8_t* data, std::size_t size) {
        m_state = 1469598103934665603ull;
        for (std::size_t i = 0; i < size; ++i) m_state = (m_state ^ data[i]) * 1099511628211ull;
        if (m_state == 0) m_state = 1;
    }
    std::uint32_t Next(std::uint32_t bound) {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return bound ? static_cast<std::uint32_t>(m_state % bound) : 0;
    }

private:
    std::uint64_t m_state;
};

// At most this much output per input by default, so every run stays short;
// a decoder whose output costs more gives a lower limit of its own.
inline constexpr std::size_t kFuzzSoundOutputMax = 1 << 18;

inline void DriveDecoder(IKPcmDecoder& decoder, const std::uint8_t* data, std::size_t size,
                         std::size_t outputMax = kFuzzSoundOutputMax) {
    const FuzzInputStream source(data, size);
    if (decoder.OpenStream(source.Get()) < 0) return;
    const platform::WAVEFORMATEX* format = decoder.GetFormat();
    const std::uint32_t length = decoder.GetLength();
    decoder.GetBufferSize(4);
    if (!format || format->nBlockAlign == 0) return;
    FuzzChoices choices(data, size);
    std::vector<std::uint8_t> buffer(16384);
    std::size_t produced = 0;
    for (int step = 0; step < 48 && produced < outputMax; ++step) {
        switch (choices.Next(4)) {
        case 0:
            decoder.SetLoop(choices.Next(2) != 0);
            break;
        case 1:
            decoder.SetLoopEx(choices.Next(2) != 0, choices.Next(length + 64));
            break;
        case 2:
            decoder.Seek(choices.Next(2) ? choices.Next(length + 64) : 0xFFFFFFF0u + choices.Next(16));
            break;
        default: {
            const auto wanted = static_cast<std::int32_t>(1 + choices.Next(static_cast<std::uint32_t>(buffer.size())));
            const std::int32_t read = decoder.Read(buffer.data(), wanted);
            if (read < 0 || read > wanted) __builtin_trap();
            produced += static_cast<std::size_t>(read);
            break;
        }
        }
    }
    decoder.Close();
}
