// The sound format converter: turns compressed WAV codings into 16-bit
// linear PCM, with the contract of the compression manager the engine was
// written against (suggest a format, open a stream, size it, prepare,
// convert whole blocks, unprepare, close). No drivers are loaded: a driver
// handle must be null, and the converter's own table decides which format
// tags convert:
//   0x11 IMA ADPCM, 0x02 Microsoft ADPCM, 0x03 IEEE float, 0x06 A-law,
//   0x07 mu-law.
// A source format whose fields disagree with each other (block align,
// samples per block, bits, channels, coefficients) is refused. Conversion
// never writes past the destination length it is given.
#pragma once

#include <cstdint>

#include "platform/sound/sound_types.h"

namespace platform {

using MMRESULT = std::uint32_t;
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
inline constexpr MMRESULT ACMERR_UNPREPARED = 514;

inline constexpr DWORD ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
inline constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x00000004;
inline constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x00000000;
inline constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 0x00000001;
inline constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;

inline constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

using HACMDRIVER = void*;
struct AcmStream;
using HACMSTREAM = AcmStream*;

// One conversion's buffers. cbStruct must be sizeof(ACMSTREAMHEADER).
struct ACMSTREAMHEADER {
    DWORD cbStruct;
    DWORD fdwStatus;
    std::uintptr_t dwUser;
    std::uint8_t* pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    std::uintptr_t dwSrcUser;
    std::uint8_t* pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    std::uintptr_t dwDstUser;
    std::uintptr_t dwReservedDriver[10];
};

// Fills destination (size bytes, at least sizeof(WAVEFORMATEX)) with the
// converter's output for the source: PCM, 16 bits, the source's rate and
// channels. MMSYSERR_NOTSUPPORTED for a format tag the table lacks or a
// source whose fields disagree.
MMRESULT AcmFormatSuggest(HACMDRIVER driver, WaveFormatBlock source, WAVEFORMATEX* destination, DWORD size,
                          DWORD flags);

// Opens a converter from source to destination (which must be what
// AcmFormatSuggest gives). Only non-real-time conversion is offered.
MMRESULT AcmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, WaveFormatBlock source,
                       const WAVEFORMATEX* destination, DWORD flags);

// By ACM_STREAMSIZEF_DESTINATION: the source bytes of the whole blocks whose
// output fits in input bytes (ACMERR_NOTPOSSIBLE when not one does). By
// ACM_STREAMSIZEF_SOURCE: the output bytes of the whole source blocks in
// input bytes (ACMERR_NOTPOSSIBLE when there is not one).
MMRESULT AcmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags);

MMRESULT AcmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
// Converts the whole source blocks in cbSrcLength whose output fits in
// cbDstLength; reports the bytes used and produced.
MMRESULT AcmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT AcmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT AcmStreamClose(HACMSTREAM stream, DWORD flags);

}  // namespace platform
