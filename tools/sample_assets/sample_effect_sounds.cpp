#include "tools/sample_assets/sample_effect_sounds.h"

#include <algorithm>
#include <cmath>

#include "tests/fixtures/wav_writer.h"

namespace sample_assets {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::uint32_t kEdgeFrames = kEffectSoundRate / 100;

std::int16_t ToSample(double value) { return static_cast<std::int16_t>(std::lround(value * 32767.0)); }

double Tone(double hz, std::uint32_t frame) { return std::sin(2.0 * kPi * hz * frame / kEffectSoundRate); }

}  // namespace

std::vector<std::int16_t> SynthesizeChime() {
    std::vector<std::int16_t> samples(kChimeFrames);
    for (std::uint32_t i = 0; i < kChimeFrames; ++i) {
        // A quick attack, then an exponential ring-out to silence.
        const double attack = std::min(1.0, static_cast<double>(i) / kEdgeFrames);
        const double decay = std::exp(-5.0 * i / kChimeFrames) * (1.0 - static_cast<double>(i) / kChimeFrames);
        samples[i] = ToSample(0.3 * attack * decay * (Tone(1046.5, i) + 0.5 * Tone(1568.0, i)) / 1.5);
    }
    return samples;
}

std::vector<std::int16_t> SynthesizeAmbience() {
    // Whole-hertz tones over one second and a 2 Hz swell: the last frame
    // leads back into the first without a click.
    std::vector<std::int16_t> samples(kAmbienceFrames);
    for (std::uint32_t i = 0; i < kAmbienceFrames; ++i) {
        const double swell = 0.75 + 0.25 * Tone(2.0, i);
        samples[i] = ToSample(0.2 * swell * (Tone(110.0, i) + 0.6 * Tone(165.0, i) + 0.3 * Tone(330.0, i)) / 1.9);
    }
    return samples;
}

std::vector<std::uint8_t> MakeChimeWav() { return wav_fixture::PcmFile(SynthesizeChime(), 1, kEffectSoundRate); }

std::vector<std::uint8_t> MakeAmbienceWav() {
    return wav_fixture::PcmFile(SynthesizeAmbience(), 1, kEffectSoundRate);
}

}  // namespace sample_assets
