/*
 * Turns coded WAV data into 16-bit PCM of the same rate and channel count, through calls shaped
 * like the Windows ACM ones. AcmFormatSuggest names the output format, and AcmStreamOpen accepts
 * no other. An open stream keeps its decoder and the byte sizes of one block on either side, from
 * which sizing and converting both count whole blocks. A header must be prepared before it is
 * converted, and the stream is closed last.
 */
#include "platform/sound/sound_converter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/sound/sound_codecs.h"

namespace platform {

// What an HACMSTREAM points to. Both block sizes are nonzero once AcmStreamOpen succeeds, so the
// later divisions need no check. samples stays between conversions so that its storage can be
// reused.
struct AcmStream {
    std::unique_ptr<BlockDecoder> decoder;
    std::uint32_t sourceBlockBytes = 0;
    std::uint32_t outputBlockBytes = 0;
    std::uint32_t channels = 0;
    std::vector<std::int16_t> samples;
};

namespace {

constexpr DWORD kMaxBytes = std::numeric_limits<DWORD>::max();

std::unique_ptr<BlockDecoder> DecoderFor(WaveFormatBlock source) {
    // The size is checked before the header fields are used.
    if (!source.data || source.size < kWaveFormatHeaderSize) return nullptr;
    return MakeBlockDecoder(source.Header(), source.Extra());
}

// Two bytes per channel and frame: stereo at 22050 Hz gives a block of 4 bytes and 88200 bytes a
// second.
WAVEFORMATEX SuggestedOutput(const WAVEFORMATEX& source) {
    WAVEFORMATEX output{};
    output.wFormatTag = WAVE_FORMAT_PCM;
    output.nChannels = source.nChannels;
    output.nSamplesPerSec = source.nSamplesPerSec;
    output.wBitsPerSample = 16;
    output.nBlockAlign = static_cast<WORD>(source.nChannels * 2);
    output.nAvgBytesPerSec = source.nSamplesPerSec * output.nBlockAlign;
    output.cbSize = 0;
    return output;
}

// Leaves out nAvgBytesPerSec and cbSize, so a caller whose values differ there is still accepted.
bool SameOutput(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.wBitsPerSample == b.wBitsPerSample && a.nBlockAlign == b.nBlockAlign;
}

// count blocks of unit bytes, limited to what a 32-bit byte count holds.
DWORD WholeBlocks(std::uint64_t blocks, std::uint32_t unit) {
    // Limits the count, not the product, so the result stays a multiple of unit: with 1000-byte
    // blocks the most is 4294967000.
    return static_cast<DWORD>(std::min<std::uint64_t>(blocks, kMaxBytes / unit) * unit);
}

}  // namespace

MMRESULT AcmFormatSuggest(HACMDRIVER driver, WaveFormatBlock source, WAVEFORMATEX* destination, DWORD size,
                          DWORD flags) {
    if (driver) return MMSYSERR_INVALHANDLE;
    if (!destination || size < sizeof(WAVEFORMATEX)) return MMSYSERR_INVALPARAM;
    // With this flag the destination's tag is an input, so it is read before the structure is
    // overwritten.
    if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && destination->wFormatTag != WAVE_FORMAT_PCM)
        return MMSYSERR_NOTSUPPORTED;
    // The decoder is built only to learn whether the format is supported, then dropped.
    if (!DecoderFor(source)) return MMSYSERR_NOTSUPPORTED;
    *destination = SuggestedOutput(source.Header());
    return MMSYSERR_NOERROR;
}

MMRESULT AcmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, WaveFormatBlock source,
                       const WAVEFORMATEX* destination, DWORD flags) {
    // Once past this check the handle is nulled, so the refusals further down leave the caller
    // with null.
    if (!stream || !destination) return MMSYSERR_INVALPARAM;
    *stream = nullptr;
    if (driver) return MMSYSERR_INVALHANDLE;
    if (!(flags & ACM_STREAMOPENF_NONREALTIME)) return ACMERR_NOTPOSSIBLE;
    std::unique_ptr<BlockDecoder> decoder = DecoderFor(source);
    if (!decoder) return ACMERR_NOTPOSSIBLE;
    const WAVEFORMATEX header = source.Header();
    // Decoding changes neither rate nor channel count, so nothing but the suggested format will
    // do.
    if (!SameOutput(*destination, SuggestedOutput(header))) return ACMERR_NOTPOSSIBLE;
    auto opened = std::make_unique<AcmStream>();
    opened->channels = header.nChannels;
    opened->sourceBlockBytes = header.nBlockAlign;
    // Worked out in 64 bits so that the range check sees the true product. A mono IMA block of 505
    // frames makes 1010 bytes.
    const std::uint64_t outputBlock = static_cast<std::uint64_t>(decoder->FramesPerBlock()) * header.nChannels * 2;
    if (outputBlock == 0 || outputBlock > kMaxBytes) return ACMERR_NOTPOSSIBLE;
    opened->outputBlockBytes = static_cast<std::uint32_t>(outputBlock);
    opened->decoder = std::move(decoder);
    *stream = opened.release();
    return MMSYSERR_NOERROR;
}

// The flag says which side input measures; the answer is for the other side, with partial blocks
// dropped. For 256-byte blocks that make 1010 bytes, a source of 1000 bytes needs 3030, and a
// destination of 4000 takes 768.
MMRESULT AcmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!output) return MMSYSERR_INVALPARAM;
    if (flags == ACM_STREAMSIZEF_DESTINATION) {
        const std::uint64_t blocks = input / stream->outputBlockBytes;
        // Less than one block is an error, not a size of 0.
        if (blocks == 0) return ACMERR_NOTPOSSIBLE;
        *output = WholeBlocks(blocks, stream->sourceBlockBytes);
        return MMSYSERR_NOERROR;
    }
    if (flags == ACM_STREAMSIZEF_SOURCE) {
        const std::uint64_t blocks = input / stream->sourceBlockBytes;
        if (blocks == 0) return ACMERR_NOTPOSSIBLE;
        *output = WholeBlocks(blocks, stream->outputBlockBytes);
        return MMSYSERR_NOERROR;
    }
    return MMSYSERR_INVALFLAG;
}

MMRESULT AcmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header || header->cbStruct != sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
    // Clears the done mark of an earlier conversion, so a header can be prepared again.
    header->fdwStatus = (header->fdwStatus | ACMSTREAMHEADER_STATUSF_PREPARED) & ~ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT AcmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header || header->cbStruct != sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    // The smaller of what the source holds and what the destination has room for.
    const std::uint32_t blocks = std::min(header->cbSrcLength / stream->sourceBlockBytes,
                                          header->cbDstLength / stream->outputBlockBytes);
    if (blocks > 0 && (!header->pbSrc || !header->pbDst)) return MMSYSERR_INVALPARAM;
    const std::size_t samples =
        static_cast<std::size_t>(blocks) * stream->decoder->FramesPerBlock() * stream->channels;
    // Decoded into the stream's own buffer and then copied, so pbDst need not be aligned for
    // 16-bit samples.
    stream->samples.resize(samples);
    if (blocks > 0) {
        stream->decoder->Decode(header->pbSrc, blocks, stream->samples.data());
        std::memcpy(header->pbDst, stream->samples.data(), samples * sizeof(std::int16_t));
    }
    // With no whole block both counts are 0 and the call still succeeds. Otherwise the caller
    // learns here where the unread rest of the source begins.
    header->cbSrcLengthUsed = blocks * stream->sourceBlockBytes;
    header->cbDstLengthUsed = blocks * stream->outputBlockBytes;
    // The prepared mark stays, so the same header can be converted again.
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT AcmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header || header->cbStruct != sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    // Only the prepared mark goes; the done mark and the used counts remain readable.
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT AcmStreamClose(HACMSTREAM stream, DWORD) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    // Frees the decoder and the sample buffer with it; the handle must not be used afterwards.
    delete stream;
    return MMSYSERR_NOERROR;
}

}  // namespace platform
