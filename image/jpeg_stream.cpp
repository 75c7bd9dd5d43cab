#include "image/jpeg_stream.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kStartOfImage = 0xFFD8;
constexpr std::uint32_t kStartOfScan = 0xFFDA;

// A big-endian 16-bit number; false when fewer than 2 bytes come.
bool ReadBig16(IKStream* stream, std::uint32_t& value) {
    std::uint8_t bytes[2];
    if (stream->Read(bytes, 2) != 2) return false;
    value = std::uint32_t{bytes[0]} << 8 | bytes[1];
    return true;
}

}  // namespace

JPEGStream::JPEGStream(IKStream* stream, std::uint16_t markerCode) { Open(stream, markerCode); }

void JPEGStream::Open(IKStream* stream, std::uint16_t markerCode) {
    m_stream.ResetCom(stream);
    m_markerCode = markerCode;
    m_position = 0;
    m_segments.clear();
    m_total = 0;
    if (!stream) return;
    const std::uint32_t start = stream->Tell();
    ScanSegments();
    stream->Seek(start);
}

// Every marker before the scan is taken to start a segment with a length
// field; the walk stops at the scan, at the end of the stream, or where a
// length points past the end.
void JPEGStream::ScanSegments() {
    IKStream* stream = m_stream.Get();
    std::uint32_t value = 0;
    if (!ReadBig16(stream, value) || value != kStartOfImage) return;
    const std::uint32_t wanted = 0xFF00u | (m_markerCode & 0xFFu);
    const std::uint64_t size = stream->GetSize();
    std::uint32_t marker = 0;
    std::uint32_t length = 0;
    while (ReadBig16(stream, marker) && marker != kStartOfScan && ReadBig16(stream, length)) {
        const std::uint32_t payload = (length - 2) & 0xFFFFu;
        const std::uint64_t offset = stream->Tell();
        if (offset + payload > size) return;
        if (marker == wanted && std::uint64_t{m_total} + payload <= UINT32_MAX) {
            m_segments.push_back({static_cast<std::uint32_t>(offset), payload});
            m_total += payload;
        }
        stream->Seek(static_cast<std::uint32_t>(offset + payload));
    }
}

std::uint32_t JPEGStream::Read(void* destination, std::uint32_t n) {
    if (!m_stream || m_segments.empty() || m_position >= m_total || n == 0) return 0;
    IKStream* stream = m_stream.Get();
    const std::uint32_t kept = stream->Tell();

    // The segment holding the position, and the offset inside it.
    std::size_t index = 0;
    std::uint32_t offset = m_position;
    while (offset >= m_segments[index].length) {
        offset -= m_segments[index].length;
        ++index;
    }
    auto* out = static_cast<std::uint8_t*>(destination);
    std::uint32_t done = 0;
    while (done < n && index < m_segments.size()) {
        const Segment& segment = m_segments[index];
        const std::uint32_t want = std::min(n - done, segment.length - offset);
        stream->Seek(segment.offset + offset);
        const std::uint32_t got = stream->Read(out + done, want);
        done += got;
        m_position += got;
        if (got < want) break;
        ++index;
        offset = 0;
    }
    stream->Seek(kept);
    return done;
}

std::uint32_t JPEGStream::Write(const void*, std::uint32_t) { return 0; }

std::uint32_t JPEGStream::Seek(std::uint32_t position) {
    m_position = std::min(position, m_total);
    return m_position;
}
