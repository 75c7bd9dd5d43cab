// The sample game's music, synthesised and encoded at build time.
#pragma once

#include <cstdint>
#include <vector>

namespace sample_assets {

inline constexpr std::uint32_t kMusicRate = 44100;

// Where "bgm01" loops back to (its row of the sample's "_music" table names
// the same frame): a second of introduction, then three seconds that repeat
// seamlessly.
inline constexpr std::uint32_t kBgm01LoopFrame = 44100;
inline constexpr std::uint32_t kBgm01Frames = 4 * kMusicRate;

// "bgm01" as 44100 Hz 16-bit stereo samples, interleaved.
std::vector<std::int16_t> SynthesizeBgm01();

// "bgm01.ogg": those samples as Ogg Vorbis.
std::vector<std::uint8_t> MakeBgm01();

}  // namespace sample_assets
