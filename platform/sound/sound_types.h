// The records and numbers the engine's sound code speaks in: the wave-format
// header as sound files and sound buffers describe samples, and the buffer
// description, flags and results of the sound output (platform/sound/sound_output.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/system/wintypes.h"

namespace platform {

// The wave-format header. Files hold it as 18 little-endian bytes with these
// very offsets; in memory two bytes of padding follow (the fields stay
// naturally aligned), so a header is copied out of a file's bytes, never
// pointed into them.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;  // extra bytes that follow the header
};
static_assert(offsetof(WAVEFORMATEX, cbSize) == 16);

// Bytes of the header in a file.
inline constexpr std::uint32_t kWaveFormatHeaderSize = 18;

// Format tags.
inline constexpr WORD WAVE_FORMAT_PCM = 0x0001;
inline constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;  // Microsoft ADPCM
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 0x0003;
inline constexpr WORD WAVE_FORMAT_ALAW = 0x0006;
inline constexpr WORD WAVE_FORMAT_MULAW = 0x0007;
inline constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x0011;

// A format block as a file holds it: the header, then its extra bytes (the
// block may be shorter or longer than the header's cbSize claims).
struct WaveFormatBlock {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;

    // The header; bytes the block lacks read 0.
    WAVEFORMATEX Header() const {
        WAVEFORMATEX header{};
        if (data) std::memcpy(&header, data, size < kWaveFormatHeaderSize ? size : kWaveFormatHeaderSize);
        return header;
    }
    // The extra bytes the header announces, cut to what the block holds.
    std::span<const std::uint8_t> Extra() const {
        if (!data || size <= kWaveFormatHeaderSize) return {};
        const std::uint32_t held = size - kWaveFormatHeaderSize;
        const std::uint32_t announced = Header().cbSize;
        return {data + kWaveFormatHeaderSize, announced < held ? announced : held};
    }
};

// Sound buffer description. dwSize is 20 or 36 (the two layouts the engine
// was written against; nothing beyond the format pointer is read).
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
};

struct DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};

// Buffer flags.
inline constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
inline constexpr DWORD DSBCAPS_STATIC = 0x00000002;
inline constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
inline constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
inline constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
inline constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
inline constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;

inline constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
inline constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
inline constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;
inline constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;
inline constexpr DWORD DSSCL_PRIORITY = 0x00000002;

// Limits of a secondary buffer.
inline constexpr DWORD DSBSIZE_MIN = 4;
inline constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;
inline constexpr DWORD DSBFREQUENCY_MIN = 100;
inline constexpr DWORD DSBFREQUENCY_MAX = 200000;
inline constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
inline constexpr LONG DSBVOLUME_MIN = -10000;
inline constexpr LONG DSBVOLUME_MAX = 0;
inline constexpr LONG DSBPAN_LEFT = -10000;
inline constexpr LONG DSBPAN_RIGHT = 10000;

// Results.
inline constexpr HRESULT DS_OK = 0;
inline constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
inline constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
inline constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);

}  // namespace platform
