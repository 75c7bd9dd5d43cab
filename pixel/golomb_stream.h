// Reading the Golomb-coded residual streams: bits least significant first
// within each byte, seen through 32-bit little-endian windows that start at
// the current byte. A window is assembled from the bytes that remain, with
// zeros beyond the stream's end, so no read passes the stream.
#pragma once

#include <cstdint>

class GolombBits {
public:
    GolombBits(const std::uint8_t* stream, int length)
        : m_stream(stream), m_length(length > 0 ? static_cast<std::uint64_t>(length) : 0) {}

    std::uint64_t Remaining() const { return m_length * 8 - m_position; }
    std::uint64_t Byte() const { return m_position >> 3; }
    int BitInByte() const { return static_cast<int>(m_position & 7); }

    // The window at the current byte, shifted so that the current bit is
    // bit 0.
    std::uint32_t WindowFromBit() const { return WindowAt(Byte()) >> BitInByte(); }

    std::uint32_t WindowAt(std::uint64_t byte) const {
        std::uint32_t window = 0;
        for (std::uint64_t i = 0; i < 4 && byte + i < m_length; ++i)
            window |= static_cast<std::uint32_t>(m_stream[byte + i]) << (8 * i);
        return window;
    }

    // The byte at an index, when the stream holds it.
    bool ByteAt(std::uint64_t byte, std::uint32_t& value) const {
        if (byte >= m_length) return false;
        value = m_stream[byte];
        return true;
    }

    bool Skip(std::uint64_t bits) {
        if (bits > Remaining()) return false;
        m_position += bits;
        return true;
    }

    // The next `count` bits (0..24), least significant first.
    bool Read(int count, std::uint32_t& value) {
        if (static_cast<std::uint64_t>(count) > Remaining()) return false;
        value = count == 0 ? 0 : WindowFromBit() & ((1u << count) - 1);
        m_position += static_cast<std::uint64_t>(count);
        return true;
    }

    // Moves to bit 0 of a byte inside the stream or just past its end.
    bool MoveToByte(std::uint64_t byte) {
        if (byte > m_length) return false;
        m_position = byte * 8;
        return true;
    }

private:
    const std::uint8_t* m_stream;
    std::uint64_t m_length;
    std::uint64_t m_position = 0;
};

// The adaptive state of one call: a running sum and a countdown.
struct GolombState {
    std::uint32_t sum = 0;
    int countdown = 3;

    void Account(std::uint32_t v) {
        sum += v >> 1;
        if (--countdown < 0) {
            sum >>= 1;
            countdown = 3;
        }
    }
};

// Where the decoders put their values: whole words, or one byte of each
// 4-byte pixel; the lane form may leave zero runs untouched.
struct GolombWordSink {
    std::uint32_t* dst;
    void Value(std::int64_t i, std::uint8_t byte) const { dst[i] = byte; }
    void Zero(std::int64_t i) const { dst[i] = 0; }
};

struct GolombLaneSink {
    std::uint8_t* dst;
    void Value(std::int64_t i, std::uint8_t byte) const { dst[i * 4] = byte; }
    void Zero(std::int64_t i) const { dst[i * 4] = 0; }
};

struct GolombLaneSkipSink {
    std::uint8_t* dst;
    void Value(std::int64_t i, std::uint8_t byte) const { dst[i * 4] = byte; }
    void Zero(std::int64_t) const {}
};
