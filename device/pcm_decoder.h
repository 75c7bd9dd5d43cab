// A sound decoder: turns a sound file read through a stream into linear PCM
// bytes that a sound buffer holds. Created by class identifier (the WAV
// decoder KLibPcmDecorder, the Ogg Vorbis decoder KLibPcmDecorderOgg) and
// opened before anything else is asked of it.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

struct IKStream;
namespace platform {
struct WAVEFORMATEX;
}

struct IKPcmDecoder : IUnknown {
    // Reads the stream's header; the decoder keeps a reference to it.
    // Negative on failure.
    virtual HRESULT OpenStream(IKStream* stream) = 0;
    // Opens the file by path, then OpenStream; E_FAIL when it does not open.
    virtual HRESULT Open(const char* name) = 0;
    virtual HRESULT Close() = 0;
    // Loops from the file's own loop start.
    virtual HRESULT SetLoop(bool loop) = 0;
    // Loops from the given sample frame.
    virtual HRESULT SetLoopEx(bool loop, std::uint32_t loopStart) = 0;
    // Moves to a sample frame; decoding goes on from there.
    virtual HRESULT Seek(std::uint32_t position) = 0;
    // Up to size bytes of output; the bytes written (fewer at the end of a
    // sound that does not loop, 0 after it).
    virtual std::int32_t Read(void* buffer, std::int32_t size) = 0;
    // The output format (linear PCM), owned by the decoder.
    virtual const platform::WAVEFORMATEX* GetFormat() = 0;
    // The length in sample frames.
    virtual std::uint32_t GetLength() = 0;
    // Output bytes for that many seconds.
    virtual std::uint32_t GetBufferSize(std::uint32_t seconds) = 0;
};
