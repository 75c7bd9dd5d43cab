/*
 * Picks the decoder for a format's tag and walks the blocks of the fixed-size codings, moving the
 * source by m_blockAlign bytes and the output by one block of samples after each DecodeBlock. Tags
 * without a case, plain PCM among them, get null.
 */
#include "platform/sound/sound_codecs.h"

namespace platform {

void FixedBlockDecoder::Decode(const std::uint8_t* source, std::uint32_t blocks, std::int16_t* out) const {
    for (std::uint32_t b = 0; b < blocks; ++b) {
        DecodeBlock(source, out);
        source += m_blockAlign;
        out += static_cast<std::size_t>(m_framesPerBlock) * m_channels;
    }
}

std::unique_ptr<BlockDecoder> MakeBlockDecoder(const WAVEFORMATEX& header, std::span<const std::uint8_t> extra) {
    // Lets AcmStreamSize and AcmStreamConvert divide by the block size.
    if (header.nChannels == 0 || header.nBlockAlign == 0) return nullptr;
    switch (header.wFormatTag) {
    case WAVE_FORMAT_IMA_ADPCM:
        return MakeImaAdpcmDecoder(header, extra);
    case WAVE_FORMAT_ADPCM:
        return MakeMsAdpcmDecoder(header, extra);
    case WAVE_FORMAT_IEEE_FLOAT:
        return MakeFloatDecoder(header);
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
        return MakeG711Decoder(header);
    default:
        return nullptr;
    }
}

}  // namespace platform
