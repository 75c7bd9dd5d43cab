// The RIFF WAVE reader: reads a file's chunk list from a stream, then acts
// as a stream of its own whose bytes are exactly the data chunk's. Keeps the
// format block, the fact chunk's sample count and the cue labels (the label
// "loop" gives a sound its loop point). Decodes nothing.
//
// Every size and offset of the file is checked before use: offsets are
// computed in 64 bits and bounded by the file, the chunk walk only moves
// forward, no read leaves its chunk, and a label is cut at its sub-chunk's
// end and at kMaxLabelBytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/stream.h"
#include "kernel/ref_ptr.h"
#include "platform/sound/sound_types.h"

class KLibWavStream final : public KLibCounted<IKStream> {
public:
    static constexpr std::uint32_t kNoLabel = 0xFFFFFFFF;
    static constexpr std::uint32_t kMaxLabelBytes = 1024;
    // A format chunk holds the 18-byte header and at most 65535 extra bytes.
    static constexpr std::uint32_t kMinFormatBytes = 14;
    static constexpr std::uint32_t kMaxFormatBytes = platform::kWaveFormatHeaderSize + 65535;

    KLibWavStream();
    ~KLibWavStream() override;

    // The data chunk's bytes from the position, stopping at its end.
    std::uint32_t Read(void* destination, std::uint32_t n) override;
    std::uint32_t Write(const void*, std::uint32_t) override { return 0; }
    // Clamped to the data size; the source's answer.
    std::uint32_t Seek(std::uint32_t position) override;
    std::uint32_t GetSize() override { return m_dataSize; }
    std::uint32_t Tell() override { return m_position; }

    // Reads the chunk list; true when it was read to its end, the stream then
    // standing at the data's first byte. A failed load keeps what it read
    // (the format block in particular).
    bool Load(IKStream* source);
    // Drops the source and the format block.
    void Close();

    // The sample frame stored for exactly this label, or kNoLabel.
    std::uint32_t FindLabel(const std::string& label) const;

    // An empty block (null data) when no format chunk was read.
    platform::WaveFormatBlock GetFormatBlock() const;
    bool HasFormat() const { return !m_format.empty(); }
    platform::WAVEFORMATEX GetFormatHeader() const { return GetFormatBlock().Header(); }
    bool HasFact() const { return m_hasFact; }
    // 0 without a fact chunk.
    std::uint32_t GetFactSampleCount() const { return m_factSampleCount; }

private:
    struct Cue {
        std::uint32_t position;
        std::uint32_t id;
    };

    bool ReadChunks(std::uint64_t end);
    void ReadFormat(std::uint32_t size);
    void ReadFact(std::uint32_t size);
    void ReadCues(std::uint32_t size);
    void ReadList(std::uint64_t start, std::uint64_t end);
    void EnterLabels();
    bool ReadExactly(void* destination, std::uint32_t n);
    void SeekSource(std::uint64_t offset);

    std::map<std::string, std::uint32_t> m_labels;
    std::vector<std::uint8_t> m_format;
    ref_ptr<IKStream> m_source;
    std::uint32_t m_position = 0;
    std::uint32_t m_dataStart = 0;
    std::uint32_t m_dataSize = 0;
    std::uint32_t m_factSampleCount = 0;
    bool m_hasFact = false;
    // The chunk walk's temporary tables.
    std::vector<Cue> m_cues;
    std::map<std::uint32_t, std::string> m_cueLabels;
};
