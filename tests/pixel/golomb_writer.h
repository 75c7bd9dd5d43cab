// Writes Golomb-coded residual streams for the decoders' tests: bits least
// significant first, runs of zeros and of values alternating, each value an
// adaptive Golomb-Rice code whose parameter follows the decoders' running
// sum and countdown through RunClassTable (built by the library's set-up).
#pragma once

#include <cstdint>
#include <vector>

#include "pixel/pixel_tables.h"

class GolombWriter {
public:
    void Bit(int bit) {
        if (m_bit == 0) m_bytes.push_back(0);
        if (bit) m_bytes.back() = static_cast<std::uint8_t>(m_bytes.back() | 1u << m_bit);
        m_bit = (m_bit + 1) & 7;
    }
    void Bits(std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i) Bit(static_cast<int>(value >> i & 1));
    }
    void Zeros(int count) {
        for (int i = 0; i < count; ++i) Bit(0);
    }

    // The kind of the first run: 1 values, 0 zeros.
    void Start(bool valuesFirst) { Bit(valuesFirst ? 1 : 0); }

    // z zero bits, a 1, then z bits v: the length 2^z + v.
    void RunLength(std::uint64_t length) {
        int z = 0;
        while ((length >> (z + 1)) != 0) ++z;
        Zeros(z);
        Bit(1);
        Bits(length - (std::uint64_t{1} << z), z);
    }

    // The coded number of a nonzero residual byte: odd for 1..127 (and +128
    // taken as -128 is even), even for the negative ones.
    static std::uint32_t NumberOf(std::uint8_t residual) {
        const int value = residual < 128 ? residual : residual - 256;
        return value > 0 ? 2 * static_cast<std::uint32_t>(value - 1) + 1 : 2 * static_cast<std::uint32_t>(-value - 1);
    }

    // One coded number with the quotient in unary, or escaped (the rest of
    // the window zero, the quotient in the byte after it) when asked or when
    // the unary code would not end inside the window.
    void Value(std::uint32_t v, bool escape = false) {
        const int k = m_sum < 1024 ? RunClassTable[m_sum][m_countdown] : 0;  // past the table: a damaged stream
        const std::uint32_t quotient = v >> k;
        if (escape || static_cast<int>(quotient) >= 32 - m_bit) {
            Zeros(32 - m_bit);  // the rest of the window
            Bits(quotient, 8);  // the byte after it
        } else {
            Zeros(static_cast<int>(quotient));
            Bit(1);
        }
        Bits(v & ((1u << k) - 1), k);
        m_sum += v >> 1;
        if (--m_countdown < 0) {
            m_sum >>= 1;
            m_countdown = 3;
        }
    }

    // A whole row: runs of equal zero-ness, the values coded.
    void Row(const std::vector<std::uint8_t>& residuals) {
        if (residuals.empty()) return;
        Start(residuals[0] != 0);
        for (std::size_t i = 0; i < residuals.size();) {
            std::size_t end = i;
            while (end < residuals.size() && (residuals[end] != 0) == (residuals[i] != 0)) ++end;
            RunLength(end - i);
            if (residuals[i] != 0)
                for (std::size_t j = i; j < end; ++j) Value(NumberOf(residuals[j]));
            i = end;
        }
    }

    int BitInByte() const { return m_bit; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    int m_bit = 0;  // the next bit's place in the last byte (0: a new byte)
    std::uint32_t m_sum = 0;
    int m_countdown = 3;
};
