// Big-endian numbers and byte runs read from a stream for the PSD reader,
// every read checked against a limit (the end of the stream or of the
// section being read), so no length in the file is trusted before it is seen
// to fit.
#pragma once

#include <cstdint>
#include <vector>

#include "data/stream.h"

class PsdInput {
public:
    explicit PsdInput(IKStream* stream);

    IKStream* Stream() const { return m_stream; }
    std::uint64_t Position() const { return m_position; }
    std::uint64_t Size() const { return m_size; }
    // Bytes from the position to `limit` (0 when the position lies past it).
    std::uint64_t RemainingTo(std::uint64_t limit) const {
        return limit > m_position ? limit - m_position : 0;
    }
    // True when n bytes from the position end at or before `limit`.
    bool Fits(std::uint64_t n, std::uint64_t limit) const { return n <= RemainingTo(limit); }

    // Each read fails when its bytes pass `limit` or the stream ends early.
    bool U8(std::uint8_t& value, std::uint64_t limit);
    bool U16(std::uint16_t& value, std::uint64_t limit);
    bool I16(std::int16_t& value, std::uint64_t limit);
    bool U32(std::uint32_t& value, std::uint64_t limit);
    bool I32(std::int32_t& value, std::uint64_t limit);
    bool Bytes(void* destination, std::uint64_t n, std::uint64_t limit);
    bool Bytes(std::vector<std::uint8_t>& out, std::uint64_t n, std::uint64_t limit);
    bool Skip(std::uint64_t n, std::uint64_t limit);
    // Moves to an absolute position no further than the end of the stream.
    bool MoveTo(std::uint64_t position);

private:
    IKStream* m_stream;
    std::uint64_t m_position = 0;
    std::uint64_t m_size = 0;
};
