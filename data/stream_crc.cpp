/*
 * Computes a CRC-32 over part of a stream, chunk by chunk. The constructor fixes the start and
 * length, Step feeds one chunk to zlib's crc32 with m_crc as the running value and lowers
 * m_remaining, and Run repeats Step. Memory streams are checked in place, other streams through a
 * buffer made on first need.
 */
#include "data/stream_crc.h"

#include <zlib.h>

#include <algorithm>

#include "data/mem_stream.h"

KLibStreamCrc::KLibStreamCrc(IKStream* stream, std::uint32_t length, std::uint32_t chunkSize) {
    if (!stream) return;
    m_stream.ResetCom(stream);
    m_start = stream->Tell();
    const std::uint32_t available = BytesAfterStart();
    // With a size of 100 and the position at 40, 60 bytes are available: a length of 0 or 80 gives
    // 60, a length of 10 gives 10.
    m_length = length == 0 ? available : std::min(length, available);
    m_chunkSize = std::min(chunkSize, m_length);
    m_remaining = m_length;
}

std::uint32_t KLibStreamCrc::BytesAfterStart() {
    if (!m_stream) return 0;
    const std::uint32_t size = m_stream->GetSize();
    return m_start < size ? size - m_start : 0;
}

std::uint8_t* KLibStreamCrc::ChunkOf(std::uint32_t size) {
    if (!m_chunk) m_chunk = CreateBuffer();
    if (!m_chunk || (m_chunk->GetSize() != size && FAILED(m_chunk->Alloc(size))) || !m_chunk->GetPointer()) {
        m_failed = true;
        return nullptr;
    }
    return static_cast<std::uint8_t*>(m_chunk->GetPointer());
}

std::uint32_t KLibStreamCrc::Step() {
    if (m_remaining == 0 || !m_stream || m_chunkSize == 0 || m_failed) return 0;
    if (auto* memory = dynamic_cast<KLibMemStream*>(m_stream.Get())) return StepInPlace(*memory);
    // A chunk is read in pieces that stay in the processor's cache between
    // the copy and the check; the CRC is the same whatever the piece size.
    const std::uint32_t pieceSize = std::min(m_chunkSize, kPieceSize);
    std::uint8_t* piece = ChunkOf(pieceSize);
    if (!piece) return 0;

    // With 150,000 bytes left and a chunk size of 100,000, one step reads pieces of 65,536 and
    // 34,464 bytes, the next 50,000 in one piece.
    const std::uint32_t wanted = std::min(m_chunkSize, m_remaining);
    std::uint32_t read = 0;
    while (read < wanted) {
        const std::uint32_t asked = std::min(pieceSize, wanted - read);
        // Bounded by the request, so that crc32 stays inside the piece and m_remaining cannot wrap
        // below zero.
        const std::uint32_t got = std::min(m_stream->Read(piece, asked), asked);
        m_crc = static_cast<std::uint32_t>(crc32(m_crc, piece, got));
        read += got;
        if (got < asked) break;
    }
    m_remaining -= read;
    if (m_remaining == 0) m_chunk->Free();
    return read;
}

// Memory streams are checked where their bytes lie, without a copy.
std::uint32_t KLibStreamCrc::StepInPlace(KLibMemStream& memory) {
    const std::uint32_t wanted = std::min(m_chunkSize, m_remaining);
    std::uint32_t read = 0;
    while (read < wanted) {
        const std::uint8_t* bytes = nullptr;
        const std::uint32_t got = memory.Peek(&bytes, wanted - read);
        if (got == 0) break;
        m_crc = static_cast<std::uint32_t>(crc32(m_crc, bytes, got));
        // Peek does not move the position; without this the loop would check the same bytes again.
        memory.Seek(memory.Tell() + got);
        read += got;
    }
    m_remaining -= read;
    return read;
}

std::uint32_t KLibStreamCrc::Run() {
    while (m_remaining > 0 && Step() > 0) {
    }
    return m_crc;
}

std::uint32_t KLibStreamCrc::SetChunkSize(std::uint32_t n) {
    // Bounded by the stream's end, not by m_length; Step still stops at m_remaining.
    m_chunkSize = std::min(n, BytesAfterStart());
    return m_chunkSize;
}
