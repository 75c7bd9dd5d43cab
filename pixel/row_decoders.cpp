/*
 * Unpacks compressed rows in three ways: references into a 4096-byte ring, byte deltas held in
 * separate planes, and alternating runs of zeros and coded numbers in a bit stream. The bit stream
 * decoder is one template whose sink stores either words or single bytes; its reader and its
 * adaptive state pass through the helpers, so numbers have to be decoded strictly in order. The
 * ring belongs to the caller, and the returned position lets a later call go on where this one
 * stopped.
 */
#include "pixel/row_decoders.h"

#include <algorithm>

#include "pixel/byte_lanes.h"
#include "pixel/golomb_stream.h"
#include "pixel/pixel_tables.h"

namespace {

constexpr int kRingMask = 4095;

// The number of zero bits before the next 1 bit, found 12 bits at a time
// through LowestSetBitTable; the 1 bit is consumed. False when the stream
// ends first.
bool ReadUnary(GolombBits& bits, std::uint64_t& zeros) {
    zeros = 0;
    while (bits.Remaining() > 0) {
        // The entry is used as the position of the lowest 1 bit counted from 1, with 0 for none. A
        // window ending in 1000 gives 4: three zeros, and four bits to consume.
        const int lowest = LowestSetBitTable[bits.WindowFromBit() & 0xfff];
        if (lowest == 0) {
            // Near the end fewer than 12 bits may be left; the step stops at the last of them, and
            // the loop then ends with false.
            const std::uint64_t step = std::min<std::uint64_t>(12, bits.Remaining());
            zeros += step;
            bits.Skip(step);
            continue;
        }
        zeros += static_cast<std::uint64_t>(lowest - 1);
        return bits.Skip(static_cast<std::uint64_t>(lowest));
    }
    return false;
}

// A run's length: z zero bits, a 1, then z bits v; 2^z + v. A length of
// 2^32 or more stands for "longer than any row".
bool ReadRunLength(GolombBits& bits, std::uint64_t& length) {
    std::uint64_t zeros = 0;
    if (!ReadUnary(bits, zeros)) return false;
    if (zeros >= 32) {
        // The exact length no longer matters, as an int count is always smaller, but the value
        // bits must still be skipped so that the stream stays in step.
        length = std::uint64_t{1} << 32;
        return bits.Skip(zeros);
    }
    std::uint32_t low = 0, high = 0;
    const int z = static_cast<int>(zeros);
    // The value bits are read in two parts of at most 16, the low part first: 20 bits are read as
    // 16 and 4. With z = 3 and a value of 5 the length is 8 + 5 = 13.
    if (!bits.Read(std::min(z, 16), low) || !bits.Read(std::max(z - 16, 0), high)) return false;
    length = (std::uint64_t{1} << z) + low + (static_cast<std::uint64_t>(high) << 16);
    return true;
}

// One coded number: a unary quotient (or, when the window from the current
// bit holds no 1, the escape: the byte four bytes on, reading going on at the
// byte after it), then k bits.
bool ReadValue(GolombBits& bits, GolombState& state, std::uint32_t& v) {
    // The sum is an index into RunClassTable, so it is refused before the lookup.
    if (state.sum >= 1024) return false;
    const int k = RunClassTable[state.sum][state.countdown];
    std::uint64_t quotient = 0;
    if (bits.WindowFromBit() == 0) {
        std::uint32_t escaped = 0;
        if (!bits.ByteAt(bits.Byte() + 4, escaped) || !bits.MoveToByte(bits.Byte() + 5)) return false;
        quotient = escaped;
    } else if (!ReadUnary(bits, quotient)) {
        return false;
    }
    std::uint32_t r = 0;
    if (!bits.Read(k, r)) return false;
    // With k = 2, a quotient of 3 and r = 1 this gives 13. The state takes in the number
    // afterwards, so it affects the k of the next number and not of this one.
    v = static_cast<std::uint32_t>(quotient << k) + r;
    state.Account(v);
    return true;
}

template <typename Sink>
bool DecodeGolomb(Sink sink, int count, const std::uint8_t* stream, int streamLength) {
    if (count <= 0) return true;
    GolombBits bits(stream, streamLength);
    std::uint32_t first = 0;
    if (!bits.Read(1, first)) return false;
    bool valueRun = first != 0;
    // Lives across all runs of the row; only coded numbers change it, zero runs do not.
    GolombState state;
    std::int64_t done = 0;
    while (done < count) {
        std::uint64_t length = 0;
        if (!ReadRunLength(bits, length)) return false;
        // A run that passes the count is cut there and still succeeds: done = 6, count = 8 and a
        // length of 5 stop at 8. A length is at least 1, so each pass of the outer loop moves on.
        const std::int64_t end = done + static_cast<std::int64_t>(std::min<std::uint64_t>(length, count - done));
        for (; done < end; ++done) {
            if (!valueRun) {
                sink.Zero(done);
                continue;
            }
            std::uint32_t v = 0;
            if (!ReadValue(bits, state, v)) return false;
            sink.Value(done, GolombResidual(v));
        }
        valueRun = !valueRun;
    }
    return true;
}

// The byte deltas (B, G, R, A) of pixel i.
std::uint32_t PlaneDeltas(const std::uint8_t* const* planes, int i, bool withAlpha) {
    const std::uint32_t green = planes[1][i];
    // Planes 0 and 2 hold their deltas less the green one, so green is added back to both; the
    // alpha plane is taken as it is.
    const std::uint32_t deltas = AddBytes(planes[0][i], green) | green << 8 | AddBytes(planes[2][i], green) << 16;
    return withAlpha ? deltas | static_cast<std::uint32_t>(planes[3][i]) << 24 : deltas;
}

void RebuildFromPlanes(std::uint32_t* dst, const std::uint32_t* prev, const std::uint8_t* const* planes, int count,
                       bool withAlpha) {
    std::uint32_t sums = 0;
    for (int i = 0; i < count; ++i) {
        // The deltas add up along the row, starting from 0, and the sum is put on the pixel above.
        // With a byte of 10 in both previous pixels, deltas of 2 and 3 give 12 and 15.
        sums = AddBytes(sums, PlaneDeltas(planes, i, withAlpha));
        const std::uint32_t pixel = AddBytes(prev[i], sums);
        // Without an alpha plane the alpha is forced to 255, whatever the previous row held.
        dst[i] = withAlpha ? pixel : pixel | 0xff000000u;
    }
}

}  // namespace

namespace portable {

int LzssRingDecode(std::uint8_t* dst, const std::uint8_t* src, int srcLength, std::uint8_t* ring, int position,
                   int dstCapacity, int* written) {
    int pos = position & kRingMask;
    int out = 0;
    int in = 0;
    unsigned flags = 0;
    int flagsLeft = 0;
    while (in < srcLength && out < dstCapacity) {
        if (flagsLeft == 0) {
            flags = src[in++];
            flagsLeft = 8;
            // Goes back through the loop test, so a flag byte that ends the source is not followed
            // by a read past it.
            continue;
        }
        const bool reference = (flags & 1) != 0;
        flags >>= 1;
        --flagsLeft;
        if (!reference) {
            const std::uint8_t byte = src[in++];
            dst[out++] = byte;
            ring[pos] = byte;
            pos = (pos + 1) & kRingMask;
            continue;
        }
        // A reference cut off by the end of the source ends the decoding; what was written before
        // it stays and is counted.
        if (srcLength - in < 2) break;
        // Twelve bits of offset, four of length: the bytes 0x34 0x52 give offset 0x234 and length
        // 5 + 3 = 8.
        int offset = src[in] | (src[in + 1] & 15) << 8;
        int length = (src[in + 1] >> 4) + 3;
        in += 2;
        // 18 is the largest length four bits can give and means that another byte follows, which
        // extends the range to 18 through 273.
        if (length == 18) {
            if (in >= srcLength) break;
            length = src[in++] + 18;
        }
        // Each byte goes into the ring before the next is read, so a reference starting one byte
        // behind the position repeats that byte. At the capacity both copies stop, and the ring
        // holds only what was also written out.
        for (int j = 0; j < length && out < dstCapacity; ++j) {
            const std::uint8_t byte = ring[offset];
            dst[out++] = byte;
            ring[pos] = byte;
            offset = (offset + 1) & kRingMask;
            pos = (pos + 1) & kRingMask;
        }
    }
    if (written) *written = out;
    return pos;
}

void DeltaPlanes3Line(std::uint32_t* dst, const std::uint32_t* prev, const std::uint8_t* const* planes, int count) {
    RebuildFromPlanes(dst, prev, planes, count, false);
}

void DeltaPlanes4Line(std::uint32_t* dst, const std::uint32_t* prev, const std::uint8_t* const* planes, int count) {
    RebuildFromPlanes(dst, prev, planes, count, true);
}

bool GolombDecodeWords(std::uint32_t* dst, int count, const std::uint8_t* stream, int streamLength) {
    return DecodeGolomb(GolombWordSink{dst}, count, stream, streamLength);
}

bool GolombDecodeLane(std::uint8_t* dst, int count, const std::uint8_t* stream, int streamLength) {
    return DecodeGolomb(GolombLaneSink{dst}, count, stream, streamLength);
}

}  // namespace portable
