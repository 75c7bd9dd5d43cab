// The Ogg Vorbis decoder: libvorbisfile reading the stream through four
// callbacks, giving little-endian signed 16-bit PCM. Loops from sample frame
// 0 unless SetLoopEx gives a start. More than two channels are mixed down to
// stereo. A chained file whose later link has another rate or channel count
// than the first ends at that link (the sound is described by the first),
// with a line in the device log.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "device/pcm_decoder.h"
#include "device/sound/pcm_format_adapter.h"
#include "kernel/ref_ptr.h"
#include "platform/sound/sound_types.h"

struct OggVorbis_File;

class KLibPcmDecorderOgg final : public KLibCounted<IKPcmDecoder> {
public:
    // Damaged stretches (holes) skipped in a row before a read gives up.
    static constexpr int kMaxHolesInARow = 32;

    KLibPcmDecorderOgg();
    ~KLibPcmDecorderOgg() override;

    HRESULT OpenStream(IKStream* stream) override;
    HRESULT Open(const char* name) override;
    HRESULT Close() override;
    HRESULT SetLoop(bool loop) override;
    HRESULT SetLoopEx(bool loop, std::uint32_t loopStart) override;
    // Beyond the end: folded into the loop section when looping, else the end.
    HRESULT Seek(std::uint32_t position) override;
    std::int32_t Read(void* buffer, std::int32_t size) override;
    const platform::WAVEFORMATEX* GetFormat() override { return &m_outputFormat; }
    std::uint32_t GetLength() override;
    std::uint32_t GetBufferSize(std::uint32_t seconds) override;

private:
    // Frames of the links that share the first link's format.
    std::uint64_t PlayableFrames();
    // Decoded bytes (the stream's own channels) up to the playable end.
    long ReadDecoded(char* buffer, std::int32_t size);
    std::int32_t ReadAdapted(std::uint8_t* buffer, std::int32_t size);

    std::unique_ptr<OggVorbis_File> m_file;
    bool m_open = false;
    platform::WAVEFORMATEX m_outputFormat{};
    // The decoded frame's bytes (channels x 2).
    std::int32_t m_decodedFrameBytes = 0;
    std::unique_ptr<PcmFormatAdapter> m_adapter;
    std::vector<std::uint8_t> m_decodedScratch;
    // The end of the first links of one format, in frames.
    std::uint64_t m_endFrame = 0;
    // The frame the next read decodes (the library's own count is not
    // reliable before the first read of a chained file).
    std::uint64_t m_position = 0;
    bool m_loop = false;
    std::uint32_t m_loopStart = 0;
    ref_ptr<IKStream> m_stream;
};
