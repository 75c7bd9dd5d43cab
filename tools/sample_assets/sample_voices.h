// The sample game's voices: short generated tones, one per line that "hana"
// speaks and one per title greeting, written as PCM WAV (44100 Hz, 16-bit mono). The game reaches them
// as "voice/" + the page's voice cell.
#pragma once

#include <cstdint>
#include <vector>

namespace sample_assets {

inline constexpr std::uint32_t kVoiceRate = 44100;

struct SampleVoice {
    // The file name at the archive's root.
    const char* file;
    // The tone's pitch (MIDI note) and length.
    int note;
    std::uint32_t frames;
};

// Every voice of the sample; "hana_003#.wav" is the variant the game prefers
// while the protagonist's name is changed ("namemod/enable"); "sys_s2" to
// "sys_a2" are the title's greetings, "sys_s1" to "sys_a1" the opening's.
const std::vector<SampleVoice>& SampleVoices();

// The voice's tone as samples, faded in and out so it starts and ends
// silent.
std::vector<std::int16_t> SynthesizeVoice(const SampleVoice& voice);

// The voice as a PCM WAV file.
std::vector<std::uint8_t> MakeVoiceWav(const SampleVoice& voice);

}  // namespace sample_assets
