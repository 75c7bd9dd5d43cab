// The WAV decoder: reads RIFF WAVE files through KLibWavStream. Linear PCM
// passes through unchanged (the file's own bits and channels); every other
// coding goes through the platform's converter into 16-bit PCM, in chunks
// of about 100000 output bytes kept in a ring buffer. What the output cannot
// take (samples wider than 16 bits, float, more than two channels, the
// extensible format's PCM and float) is made into 16-bit mono or stereo
// last; a format that cannot be made playable fails the open with a line in
// the device log. Loops, seeks and cuts
// work on whole blocks of the source; IMA ADPCM loops and ends to the exact
// sample frame (its fact chunk gives the count).
//
// Byte offsets computed from sample frames (loop start, seek position,
// block offsets) are 64-bit and bounded by the data size. A format whose
// fields could make later arithmetic divide by zero is refused at open.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "device/pcm_decoder.h"
#include "device/sound/pcm_format_adapter.h"
#include "device/sound/ring_buffer.h"
#include "device/sound/wav_stream.h"
#include "kernel/ref_ptr.h"
#include "platform/sound/sound_converter.h"

class KLibPcmDecorder final : public KLibCounted<IKPcmDecoder> {
public:
    // Output bytes the converter is asked to fill per chunk.
    static constexpr DWORD kOutputChunkBytes = 100000;

    KLibPcmDecorder();
    ~KLibPcmDecorder() override;

    // 0 for linear PCM, 1 for a converted coding, E_FAIL when the stream
    // has no usable format.
    HRESULT OpenStream(IKStream* stream) override;
    HRESULT Open(const char* name) override;
    HRESULT Close() override;
    // From the cue labelled "loop", else from the start.
    HRESULT SetLoop(bool loop) override;
    HRESULT SetLoopEx(bool loop, std::uint32_t loopStart) override;
    // PCM and IMA ADPCM jump to the position's block; other codings restart.
    HRESULT Seek(std::uint32_t position) override;
    std::int32_t Read(void* buffer, std::int32_t size) override;
    const platform::WAVEFORMATEX* GetFormat() override { return &m_outputFormat; }
    // PCM: data bytes / block align; converted: the fact chunk's count, else
    // whole blocks x samples per block.
    std::uint32_t GetLength() override;
    std::uint32_t GetBufferSize(std::uint32_t seconds) override;

private:
    // GetBufferSize in the decoded format.
    std::uint32_t DecodedBufferSize(std::uint32_t seconds);
    // What one Read carries from refill to refill.
    struct ReadState {
        bool endReached = false;
        bool rewound = false;
        std::uint32_t skipFrames = 0;
    };

    // The open's end: the output format, made playable when the output
    // cannot take the decoded one; false (logged) when that is impossible.
    bool SetUpOutput(PcmFormatAdapter::SampleKind kind, std::uint32_t channelMask);
    // Fails the open: the format (if any) goes to the device log.
    HRESULT RefuseFormat();
    bool OpenConverter();
    bool IsImaAdpcm() const;
    std::uint32_t SourceBlockAlign() const;
    std::uint32_t ImaSamplesPerBlock() const;
    // Byte offset of a sample frame in PCM data, rounded down to the block.
    std::uint64_t PcmFrameOffset(std::uint32_t frame) const;
    void SeekData(std::uint64_t offset);

    // Decoded bytes in the decoded format (before the output's adaptation).
    std::int32_t ReadDecoded(std::uint8_t* buffer, std::int32_t size);
    std::int32_t ReadAdapted(std::uint8_t* buffer, std::int32_t size);
    std::int32_t ReadPassThrough(std::uint8_t* buffer, std::int32_t size);
    std::int32_t ReadConverted(std::uint8_t* buffer, std::int32_t size);
    void Rewind(ReadState& state);
    // Converts the next chunk into the ring; false when the conversion failed.
    bool Refill(ReadState& state);
    // Puts a kept loop pass into the ring and the data where its refill
    // left it; false when none is kept.
    bool ReplayLoopPass(ReadState& state);
    bool Convert(std::uint32_t bytes);

    platform::HACMSTREAM m_acm = nullptr;
    bool m_passThrough = false;
    bool m_loop = false;
    std::uint32_t m_loopStart = 0;
    ref_ptr<KLibWavStream> m_wav;
    // Borrowed from the reader.
    platform::WaveFormatBlock m_sourceFormat;
    // What pass-through or the converter gives, and what Read gives.
    platform::WAVEFORMATEX m_decodedFormat{};
    platform::WAVEFORMATEX m_outputFormat{};
    std::unique_ptr<PcmFormatAdapter> m_adapter;
    std::vector<std::uint8_t> m_decodedScratch;
    platform::ACMSTREAMHEADER m_header{};
    std::uint32_t m_sourceBlockSize = 0;
    std::unique_ptr<std::uint8_t[]> m_sourceBlock;
    std::uint32_t m_outputBlockSize = 0;
    std::unique_ptr<std::uint8_t[]> m_outputBlock;
    ref_ptr<KLibRingBuffer> m_ring;
    // A loop pass that one refill held whole, from the loop start to the
    // end: the converter keeps no state from block to block, so every later
    // pass gives the same bytes and replays them instead of decoding again
    // (a short loop section would otherwise be decoded once per pass).
    // Dropped when the loop start changes and at close.
    struct LoopPass {
        bool kept = false;
        std::vector<std::uint8_t> output;
        std::uint32_t dataPosition = 0;
    };
    LoopPass m_loopPass;
};
