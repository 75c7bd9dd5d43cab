// The standard CRC-32 (zlib's, PNG's) of a stretch of a stream, read in chunks
// so that a caller can report progress between them.
#pragma once

#include <cstdint>

#include "data/buffer.h"
#include "data/stream.h"
#include "kernel/ref_ptr.h"

class KLibMemStream;

class KLibStreamCrc {
public:
    // Covers `length` bytes from the stream's position (0: to its end; never
    // more than the stream holds, nothing when the position lies past the
    // end), read `chunkSize` bytes at a time. No stream: nothing to read.
    KLibStreamCrc(IKStream* stream, std::uint32_t length, std::uint32_t chunkSize);

    // Reads and checks one chunk and returns its size; 0 when nothing is left,
    // without a stream, with a chunk size of 0, when the stream ends early, or
    // when the chunk buffer cannot be had (then Failed tells). The stream's
    // position moves forward by what was read.
    std::uint32_t Step();
    // Steps until nothing is left or a step reads nothing; the CRC so far.
    std::uint32_t Run();
    // The check could not go on (no interface manager to make the chunk
    // buffer, or no memory for it): the CRC covers only part of the stretch
    // and means nothing. Every later step reads nothing.
    bool Failed() const { return m_failed; }
    // Sets the chunk size (no more than the stream holds after the start) and
    // returns it.
    std::uint32_t SetChunkSize(std::uint32_t n);

    // The CRC of the bytes read so far (0 before the first).
    std::uint32_t GetCrc() const { return m_crc; }
    std::uint32_t GetLength() const { return m_length; }
    std::uint32_t GetRemaining() const { return m_remaining; }
    std::uint32_t GetChunkSize() const { return m_chunkSize; }

private:
    // Largest piece a chunk is read in.
    static constexpr std::uint32_t kPieceSize = 64 * 1024;

    std::uint32_t BytesAfterStart();
    std::uint32_t StepInPlace(KLibMemStream& memory);
    // The chunk buffer, `size` bytes; null (and Failed) when it cannot be had.
    std::uint8_t* ChunkOf(std::uint32_t size);

    ref_ptr<IKStream> m_stream;
    std::uint32_t m_start = 0;
    std::uint32_t m_length = 0;
    std::uint32_t m_chunkSize = 0;
    std::uint32_t m_remaining = 0;
    std::uint32_t m_crc = 0;
    bool m_failed = false;
    ref_ptr<IKBuffer> m_chunk;
};
