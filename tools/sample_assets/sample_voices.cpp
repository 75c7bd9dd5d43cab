#include "tools/sample_assets/sample_voices.h"

#include <algorithm>
#include <cmath>

#include "tests/fixtures/wav_writer.h"

namespace sample_assets {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A quarter of a second: long enough to hear, short enough for a test to
// wait for its end.
constexpr std::uint32_t kShortVoice = kVoiceRate / 4;
// The variant is a little longer, so a test can tell which one opened.
constexpr std::uint32_t kVariantVoice = kVoiceRate * 3 / 10;
constexpr std::uint32_t kEdgeFrames = kVoiceRate / 100;

double NoteHz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

}  // namespace

const std::vector<SampleVoice>& SampleVoices() {
    static const std::vector<SampleVoice> voices = {
        {"hana_001.wav", 72, kShortVoice},  {"hana_002.wav", 74, kShortVoice},
        {"hana_003.wav", 76, kShortVoice},  {"hana_003#.wav", 81, kVariantVoice},
        {"hana_004.wav", 77, kShortVoice},  {"hana_005.wav", 79, kShortVoice},
        {"hana_006.wav", 84, kShortVoice},
        // The title's greetings, one picked when the title opens.
        {"sys_s2.wav", 64, kShortVoice},    {"sys_k2.wav", 66, kShortVoice},
        {"sys_t2.wav", 68, kShortVoice},    {"sys_a2.wav", 70, kShortVoice},
        // The opening's greetings, of different lengths; "sys_a1" outlasts
        // the opening's 2000 ms wait for it, and the opening itself.
        {"sys_s1.wav", 60, kVoiceRate},     {"sys_k1.wav", 62, kVoiceRate * 3 / 2},
        {"sys_t1.wav", 63, kVoiceRate / 2}, {"sys_a1.wav", 65, kVoiceRate * 8},
        // The configuration's sample voice of the other characters.
        {"sys_y1.wav", 62, kShortVoice},
    };
    return voices;
}

std::vector<std::int16_t> SynthesizeVoice(const SampleVoice& voice) {
    std::vector<std::int16_t> samples(voice.frames);
    const double hz = NoteHz(voice.note);
    for (std::uint32_t i = 0; i < voice.frames; ++i) {
        const std::uint32_t edge = std::min(i, voice.frames - 1 - i);
        const double envelope = std::min(1.0, static_cast<double>(edge) / kEdgeFrames);
        const double value = 0.3 * envelope * std::sin(2.0 * kPi * hz * i / kVoiceRate);
        samples[i] = static_cast<std::int16_t>(std::lround(value * 32767.0));
    }
    return samples;
}

std::vector<std::uint8_t> MakeVoiceWav(const SampleVoice& voice) {
    return wav_fixture::PcmFile(SynthesizeVoice(voice), 1, kVoiceRate);
}

}  // namespace sample_assets
