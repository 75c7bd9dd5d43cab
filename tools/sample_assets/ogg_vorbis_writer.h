// Encodes 16-bit samples into an Ogg Vorbis file in memory (libvorbisenc,
// variable bit rate).
#pragma once

#include <cstdint>
#include <vector>

namespace sample_assets {

// Interleaved samples of channels channels at rate Hz; the whole file, or
// empty when the encoder refuses the parameters.
std::vector<std::uint8_t> EncodeOggVorbis(const std::vector<std::int16_t>& interleaved, int channels, long rate,
                                          float quality);

}  // namespace sample_assets
