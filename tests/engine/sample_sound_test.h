// The sample bench with the engine's sound device on the manual output (mixed
// by the test, nothing played), and a decoder's whole file read at once.
#pragma once

#include <cstdint>
#include <vector>

#include "device/pcm_decoder.h"
#include "kernel/ref_ptr.h"
#include "platform/sound/sound_output.h"
#include "tests/engine/sample_data_test.h"

class SampleSoundTest : public SampleDataTest {
protected:
    void SetUp() override {
        SampleDataTest::SetUp();
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Manual);
    }
    void TearDown() override {
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Sdl);
        SampleDataTest::TearDown();
    }
};

// Every sample of the file the decoder opens at `path`; none when it fails
// to open.
inline std::vector<std::int16_t> ReadAllSamples(IKPcmDecoder& decoder, const char* path) {
    std::vector<std::int16_t> samples;
    if (FAILED(decoder.Open(path))) return samples;
    std::vector<std::int16_t> piece(8192);
    for (;;) {
        const std::int32_t read = decoder.Read(piece.data(), static_cast<std::int32_t>(piece.size() * 2));
        if (read <= 0) break;
        samples.insert(samples.end(), piece.begin(), piece.begin() + read / 2);
    }
    return samples;
}
