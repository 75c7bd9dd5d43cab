/*
 * Reads big-endian numbers and byte runs from a stream and tracks the position itself in 64 bits.
 * The number reads all go through Bytes, which checks the length against both the caller's limit
 * and the stream's size before it touches the stream. Skip makes the same check and then moves
 * through MoveTo. A failed call returns false and leaves m_position where it was, so callers can
 * chain calls with &&.
 */
#include "data/psd_input.h"

#include <algorithm>

PsdInput::PsdInput(IKStream* stream) : m_stream(stream) {
    // Without a stream the size stays 0 and every read fails, even one of no bytes.
    if (!stream) return;
    m_position = stream->Tell();
    m_size = stream->GetSize();
}

bool PsdInput::Bytes(void* destination, std::uint64_t n, std::uint64_t limit) {
    if (!m_stream || !Fits(n, std::min(limit, m_size))) return false;
    if (n == 0) return true;
    const auto count = static_cast<std::uint32_t>(n);
    if (m_stream->Read(destination, count) != count) return false;
    m_position += n;
    return true;
}

bool PsdInput::Bytes(std::vector<std::uint8_t>& out, std::uint64_t n, std::uint64_t limit) {
    // Checked before the allocation: a length is never taken on trust.
    if (!m_stream || !Fits(n, std::min(limit, m_size))) return false;
    out.resize(static_cast<std::size_t>(n));
    return Bytes(out.data(), n, limit);
}

bool PsdInput::U8(std::uint8_t& value, std::uint64_t limit) { return Bytes(&value, 1, limit); }

bool PsdInput::U16(std::uint16_t& value, std::uint64_t limit) {
    std::uint8_t bytes[2];
    if (!Bytes(bytes, 2, limit)) return false;
    // Built by shifts, so 0x01 0x02 gives 0x0102 whatever the host's byte order.
    value = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
    return true;
}

bool PsdInput::I16(std::int16_t& value, std::uint64_t limit) {
    std::uint16_t raw = 0;
    if (!U16(raw, limit)) return false;
    value = static_cast<std::int16_t>(raw);
    return true;
}

bool PsdInput::U32(std::uint32_t& value, std::uint64_t limit) {
    std::uint8_t bytes[4];
    if (!Bytes(bytes, 4, limit)) return false;
    value = (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
            (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
    return true;
}

bool PsdInput::I32(std::int32_t& value, std::uint64_t limit) {
    std::uint32_t raw = 0;
    if (!U32(raw, limit)) return false;
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool PsdInput::Skip(std::uint64_t n, std::uint64_t limit) {
    if (!Fits(n, std::min(limit, m_size))) return false;
    return MoveTo(m_position + n);
}

bool PsdInput::MoveTo(std::uint64_t position) {
    if (!m_stream || position > m_size) return false;
    // The cast loses nothing: position is at most m_size, which came from a 32-bit GetSize.
    m_stream->Seek(static_cast<std::uint32_t>(position));
    if (m_stream->Tell() != position) return false;
    m_position = position;
    return true;
}
