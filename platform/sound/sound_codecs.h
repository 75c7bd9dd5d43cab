// Inside the sound converter: the block decoders of the WAV codings it
// knows, each built only for a format whose fields agree. Used by
// platform/sound/sound_converter.cpp and the codecs' tests.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/sound/sound_types.h"

namespace platform {

// Decodes whole source blocks (nBlockAlign bytes each) into interleaved
// signed 16-bit samples.
class BlockDecoder {
public:
    virtual ~BlockDecoder() = default;
    // Sample frames one block makes.
    virtual std::uint32_t FramesPerBlock() const = 0;
    // Decodes blocks blocks from source into blocks x FramesPerBlock x
    // channels samples at out.
    virtual void Decode(const std::uint8_t* source, std::uint32_t blocks, std::int16_t* out) const = 0;
};

// A coding whose blocks all have the same size and make the same number of
// sample frames (the ADPCM codings): Decode walks the blocks, DecodeBlock
// does one.
class FixedBlockDecoder : public BlockDecoder {
public:
    std::uint32_t FramesPerBlock() const final { return m_framesPerBlock; }
    void Decode(const std::uint8_t* source, std::uint32_t blocks, std::int16_t* out) const final;

protected:
    FixedBlockDecoder(std::uint32_t channels, std::uint32_t blockAlign, std::uint32_t framesPerBlock)
        : m_channels(channels), m_blockAlign(blockAlign), m_framesPerBlock(framesPerBlock) {}
    // One block of m_blockAlign bytes into m_framesPerBlock x m_channels
    // interleaved samples.
    virtual void DecodeBlock(const std::uint8_t* block, std::int16_t* out) const = 0;

    const std::uint32_t m_channels;
    const std::uint32_t m_blockAlign;
    const std::uint32_t m_framesPerBlock;
};

// The decoder of the format's tag, or null when the table has none or the
// format's fields disagree.
std::unique_ptr<BlockDecoder> MakeBlockDecoder(const WAVEFORMATEX& header, std::span<const std::uint8_t> extra);

// Per coding (each checks its own fields; null when they disagree).
std::unique_ptr<BlockDecoder> MakeImaAdpcmDecoder(const WAVEFORMATEX& header, std::span<const std::uint8_t> extra);
std::unique_ptr<BlockDecoder> MakeMsAdpcmDecoder(const WAVEFORMATEX& header, std::span<const std::uint8_t> extra);
std::unique_ptr<BlockDecoder> MakeFloatDecoder(const WAVEFORMATEX& header);
// A-law (tag 6) and mu-law (tag 7).
std::unique_ptr<BlockDecoder> MakeG711Decoder(const WAVEFORMATEX& header);

// Little-endian reads from a byte array.
inline std::uint16_t ReadLe16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline std::uint32_t ReadLe32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

}  // namespace platform
