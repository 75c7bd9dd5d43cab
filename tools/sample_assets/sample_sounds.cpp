#include "tools/sample_assets/sample_sounds.h"

#include <cmath>

#include "tests/fixtures/wav_writer.h"

namespace sample_assets {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Frames over which the click decays to a thousandth of its start.
constexpr double kDecayFrames = kInterfaceSoundRate / 150.0;

}  // namespace

const std::vector<InterfaceSound>& InterfaceSounds() {
    // The selection is the lighter, shorter click; the confirmation lower
    // and a little longer; the screen capture's shutter the highest and
    // shortest.
    static const std::vector<InterfaceSound> sounds = {
        {"se_select01.wav", 2400.0, kInterfaceSoundRate * 30 / 1000},
        {"se_confirm01.wav", 1200.0, kInterfaceSoundRate * 60 / 1000},
        {"sys_shot.wav", 3600.0, kInterfaceSoundRate * 25 / 1000},
    };
    return sounds;
}

std::vector<std::int16_t> SynthesizeClick(const InterfaceSound& sound) {
    std::vector<std::int16_t> samples(sound.frames);
    for (std::uint32_t i = 0; i < sound.frames; ++i) {
        const double envelope = std::exp(-6.9 * i / kDecayFrames);
        // The last frame is silent, so the click ends without a step.
        const double tail = i + 1 == sound.frames ? 0.0 : 1.0;
        const double value = 0.5 * tail * envelope * std::sin(2.0 * kPi * sound.hz * i / kInterfaceSoundRate);
        samples[i] = static_cast<std::int16_t>(std::lround(value * 32767.0));
    }
    return samples;
}

std::vector<std::uint8_t> MakeInterfaceSoundWav(const InterfaceSound& sound) {
    return wav_fixture::PcmFile(SynthesizeClick(sound), 1, kInterfaceSoundRate);
}

}  // namespace sample_assets
