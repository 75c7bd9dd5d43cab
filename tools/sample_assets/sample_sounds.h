// The sample game's interface sounds: the cursor's and the confirmation's
// short clicks, and the screen capture's shutter, written as PCM WAV (44100
// Hz, 16-bit mono). The game's start-up registers the first two as
// "se/se_select01.wav" and "se/se_confirm01.wav"; a capture plays
// "se/sys_shot".
#pragma once

#include <cstdint>
#include <vector>

namespace sample_assets {

inline constexpr std::uint32_t kInterfaceSoundRate = 44100;

struct InterfaceSound {
    // The file name at the archive's root.
    const char* file;
    // The click's pitch and length.
    double hz;
    std::uint32_t frames;
};

const std::vector<InterfaceSound>& InterfaceSounds();

// The click as samples: a tone that starts at once and dies away.
std::vector<std::int16_t> SynthesizeClick(const InterfaceSound& sound);

std::vector<std::uint8_t> MakeInterfaceSoundWav(const InterfaceSound& sound);

}  // namespace sample_assets
