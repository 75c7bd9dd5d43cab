#include "device/sound/wav_stream.h"

#include <algorithm>
#include <cstring>

#include "kernel/error_reporter.h"

namespace {

constexpr std::uint32_t kRiffHeaderBytes = 12;
constexpr std::uint32_t kChunkHeaderBytes = 8;
constexpr std::uint32_t kCuePointBytes = 24;
// RIFF sizes from here up would end the file at 4 GiB or later, past what a
// 32-bit stream holds: they are a streaming writer's "length unknown" mark
// (0xFFFFFFFF mostly).
constexpr std::uint32_t kUnknownRiffSize = 0xFFFFFFF8;
// A chunk list that ends here or earlier holds no chunk.
constexpr std::uint64_t kShortestChunkListEnd = 13;

bool IsId(const std::uint8_t* bytes, const char (&id)[5]) { return std::memcmp(bytes, id, 4) == 0; }

std::uint32_t Le32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Chunks start at even offsets.
std::uint64_t PaddedEnd(std::uint64_t start, std::uint32_t size) { return start + size + (size & 1u); }

}  // namespace

KLibWavStream::KLibWavStream() = default;

KLibWavStream::~KLibWavStream() = default;

std::uint32_t KLibWavStream::Read(void* destination, std::uint32_t n) {
    if (!m_source.IsValid() || !destination) return 0;
    const std::uint32_t wanted = std::min(n, m_dataSize - m_position);
    const std::uint32_t read = m_source->Read(destination, wanted);
    m_position += std::min(read, wanted);
    return std::min(read, wanted);
}

std::uint32_t KLibWavStream::Seek(std::uint32_t position) {
    m_position = std::min(position, m_dataSize);
    if (!m_source.IsValid()) return 0;
    const std::uint64_t target = static_cast<std::uint64_t>(m_dataStart) + m_position;
    return m_source->Seek(static_cast<std::uint32_t>(std::min<std::uint64_t>(target, 0xFFFFFFFFu)));
}

void KLibWavStream::Close() {
    m_source.Reset();
    m_format.clear();
}

std::uint32_t KLibWavStream::FindLabel(const std::string& label) const {
    const auto found = m_labels.find(label);
    return found == m_labels.end() ? kNoLabel : found->second;
}

platform::WaveFormatBlock KLibWavStream::GetFormatBlock() const {
    if (m_format.empty()) return {};
    return {m_format.data(), static_cast<std::uint32_t>(m_format.size())};
}

bool KLibWavStream::ReadExactly(void* destination, std::uint32_t n) {
    return m_source->Read(destination, n) == n;
}

void KLibWavStream::SeekSource(std::uint64_t offset) {
    m_source->Seek(static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, m_source->GetSize())));
}

bool KLibWavStream::Load(IKStream* source) {
    Close();
    m_labels.clear();
    m_position = m_dataStart = m_dataSize = m_factSampleCount = 0;
    m_hasFact = false;
    m_cues.clear();
    m_cueLabels.clear();
    m_source.ResetCom(source);
    if (!m_source.IsValid()) return false;

    std::uint8_t header[kRiffHeaderBytes];
    if (!ReadExactly(header, kRiffHeaderBytes) || !IsId(header, "RIFF") || !IsId(header + 8, "WAVE")) return false;
    // The list ends with the RIFF chunk. A RIFF size past the stream's end
    // makes the walk meet a header cut short there, and the load fail: the
    // file is damaged, though what was read stays usable. A writer that
    // streams does not know the size when it writes the header and marks it
    // unknown: that list ends with the stream.
    const std::uint32_t riffSize = Le32(header + 4);
    const std::uint64_t end = riffSize >= kUnknownRiffSize ? m_source->GetSize()
                                                           : static_cast<std::uint64_t>(riffSize) + 8;
    if (end >= kShortestChunkListEnd && !ReadChunks(end)) {
        // What was read stays usable: the stream stands at the data found.
        Seek(0);
        return false;
    }

    const platform::WAVEFORMATEX format = GetFormatHeader();
    if (HasFormat() && format.wFormatTag == platform::WAVE_FORMAT_IMA_ADPCM && !m_hasFact)
        g_errorReporter.Show("%s", "異常なIMA ADPCMです");
    EnterLabels();
    Seek(0);
    return true;
}

bool KLibWavStream::ReadChunks(std::uint64_t end) {
    std::uint64_t offset = kRiffHeaderBytes;
    while (offset < end) {
        SeekSource(offset);
        std::uint8_t header[kChunkHeaderBytes];
        if (!ReadExactly(header, kChunkHeaderBytes)) return false;
        const std::uint32_t size = Le32(header + 4);
        const std::uint64_t start = offset + kChunkHeaderBytes;
        if (IsId(header, "fmt ")) {
            if (size < kMinFormatBytes || size > kMaxFormatBytes) return false;
            ReadFormat(size);
        } else if (IsId(header, "fact")) {
            ReadFact(size);
        } else if (IsId(header, "data")) {
            m_dataStart = static_cast<std::uint32_t>(std::min<std::uint64_t>(start, m_source->GetSize()));
            m_dataSize = size;
        } else if (IsId(header, "cue ")) {
            ReadCues(size);
        } else if (IsId(header, "LIST")) {
            ReadList(start, std::min(start + size, end));
        }
        // Every step moves at least past the header: the walk ends.
        offset = PaddedEnd(start, size);
    }
    return true;
}

void KLibWavStream::ReadFormat(std::uint32_t size) {
    // Held as at least the 18-byte header; what the file lacks reads 0.
    m_format.assign(std::max(size, platform::kWaveFormatHeaderSize), 0);
    m_source->Read(m_format.data(), size);
}

void KLibWavStream::ReadFact(std::uint32_t size) {
    // Only after the format, and only in its exact size.
    if (!HasFormat() || size != 4) return;
    std::uint8_t count[4];
    if (!ReadExactly(count, 4)) return;
    m_factSampleCount = Le32(count);
    m_hasFact = true;
}

void KLibWavStream::ReadCues(std::uint32_t size) {
    std::uint8_t countBytes[4];
    if (size < 4 || !ReadExactly(countBytes, 4)) return;
    // No more points than the chunk holds.
    const std::uint32_t count = std::min(Le32(countBytes), (size - 4) / kCuePointBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t point[kCuePointBytes];
        if (!ReadExactly(point, kCuePointBytes)) return;
        m_cues.push_back({Le32(point + 4), Le32(point)});
    }
}

void KLibWavStream::ReadList(std::uint64_t start, std::uint64_t end) {
    std::uint8_t type[4];
    if (end < start + 4 || !ReadExactly(type, 4) || !IsId(type, "adtl")) return;
    std::uint64_t offset = start + 4;
    while (offset + kChunkHeaderBytes <= end) {
        SeekSource(offset);
        std::uint8_t header[kChunkHeaderBytes];
        if (!ReadExactly(header, kChunkHeaderBytes)) return;
        const std::uint32_t size = Le32(header + 4);
        const std::uint64_t body = offset + kChunkHeaderBytes;
        // A sub-chunk must fit in what is left of the list.
        if (size > end - body) return;
        if (IsId(header, "labl") && size >= 4) {
            std::vector<std::uint8_t> label(std::min(size, 4 + kMaxLabelBytes));
            const std::uint32_t read = m_source->Read(label.data(), static_cast<std::uint32_t>(label.size()));
            if (read >= 4) {
                const auto text = label.begin() + 4;
                const auto textEnd = std::find(text, label.begin() + read, std::uint8_t{0});
                m_cueLabels[Le32(label.data())] = std::string(text, textEnd);
            }
        }
        offset = PaddedEnd(body, size);
    }
}

void KLibWavStream::EnterLabels() {
    for (const Cue& cue : m_cues) {
        const auto label = m_cueLabels.find(cue.id);
        if (label != m_cueLabels.end() && !label->second.empty()) m_labels[label->second] = cue.position;
    }
    m_cues.clear();
    m_cueLabels.clear();
}
