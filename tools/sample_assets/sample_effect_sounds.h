// The sample game's sound effects, written as PCM WAV (44100 Hz, 16-bit
// mono) at the archive's root, which the game reaches as "se/" + the
// effect line's "file": a short chime played once, and an ambience that
// loops without a seam (every tone in it completes whole cycles).
#pragma once

#include <cstdint>
#include <vector>

namespace sample_assets {

inline constexpr std::uint32_t kEffectSoundRate = 44100;
inline constexpr const char* kChimeFile = "se_chime.wav";
inline constexpr const char* kAmbienceFile = "se_ambience.wav";
// The chime the configuration's sound-effect slider plays when released.
inline constexpr const char* kHomeChimeFile = "chime_home.wav";
// A fifth of a second, and one whole second that repeats.
inline constexpr std::uint32_t kChimeFrames = kEffectSoundRate / 5;
inline constexpr std::uint32_t kAmbienceFrames = kEffectSoundRate;

std::vector<std::int16_t> SynthesizeChime();
std::vector<std::int16_t> SynthesizeAmbience();

std::vector<std::uint8_t> MakeChimeWav();
std::vector<std::uint8_t> MakeAmbienceWav();

}  // namespace sample_assets
