#include "pixel/row_decoder_twins.h"

#include <algorithm>
#include <cstring>

#include "pixel/golomb_stream.h"
#include "pixel/pixel_tables.h"
#include "pixel/row_decoders.h"

namespace {

constexpr int kRing = 4096;

// Copies n bytes of the ring from `from` (wrapping) to the destination.
void CopyFromRing(std::uint8_t* dst, const std::uint8_t* ring, int from, int n) {
    const int first = std::min(n, kRing - from);
    std::memcpy(dst, ring + from, static_cast<std::size_t>(first));
    std::memcpy(dst + first, ring, static_cast<std::size_t>(n - first));
}

// Copies n bytes into the ring at `at` (wrapping).
void CopyIntoRing(std::uint8_t* ring, int at, const std::uint8_t* src, int n) {
    const int first = std::min(n, kRing - at);
    std::memcpy(ring + at, src, static_cast<std::size_t>(first));
    std::memcpy(ring, src + first, static_cast<std::size_t>(n - first));
}

// A reference of `length` bytes from ring offset `offset` written at ring
// position `position`: byte j is ring[offset + j] as it stands when byte j is
// copied, so once the copy reaches bytes it wrote itself (`distance` behind)
// the output repeats with that period.
void CopyReference(std::uint8_t* out, std::uint8_t* ring, int offset, int position, int length) {
    const int distance = (position - offset) & (kRing - 1);
    if (distance == 0 || distance >= length) {
        CopyFromRing(out, ring, offset, length);
    } else {
        CopyFromRing(out, ring, offset, distance);
        for (int j = distance; j < length; ++j) out[j] = out[j - distance];
    }
    CopyIntoRing(ring, position, out, length);
}

// The unary part of a run length: one bit scan over the window from the
// current bit; false when its 1 bit lies outside the window (or the stream).
bool ReadRunLengthInWindow(GolombBits& bits, std::uint64_t& length) {
    const std::uint32_t window = bits.WindowFromBit();
    if (window == 0) return false;
    const int zeros = __builtin_ctz(window);
    if (!bits.Skip(static_cast<std::uint64_t>(zeros) + 1)) return false;
    // The value bits within the next window.
    if (zeros + bits.BitInByte() > 32) return false;
    std::uint32_t low = 0, high = 0;
    if (!bits.Read(std::min(zeros, 16), low) || !bits.Read(std::max(zeros - 16, 0), high)) return false;
    length = (std::uint64_t{1} << zeros) + low + (static_cast<std::uint64_t>(high) << 16);
    return true;
}

bool ReadValueInWindow(GolombBits& bits, GolombState& state, std::uint32_t& v) {
    if (state.sum >= 1024) return false;
    const int k = RunClassTable[state.sum][state.countdown];
    const std::uint32_t window = bits.WindowFromBit();
    std::uint32_t quotient = 0;
    if (window == 0) {
        if (!bits.ByteAt(bits.Byte() + 4, quotient) || !bits.MoveToByte(bits.Byte() + 5)) return false;
    } else {
        quotient = static_cast<std::uint32_t>(__builtin_ctz(window));
        if (!bits.Skip(quotient + 1)) return false;
    }
    std::uint32_t r = 0;
    if (!bits.Read(k, r)) return false;
    v = (quotient << k) + r;
    state.Account(v);
    return true;
}

template <typename Sink>
bool DecodeGolombX86(Sink sink, int count, const std::uint8_t* stream, int streamLength) {
    if (count <= 0) return true;
    GolombBits bits(stream, streamLength);
    std::uint32_t first = 0;
    if (!bits.Read(1, first)) return false;
    bool valueRun = first != 0;
    GolombState state;
    std::int64_t done = 0;
    while (done < count) {
        std::uint64_t length = 0;
        if (!ReadRunLengthInWindow(bits, length)) return false;
        const bool passes = length > static_cast<std::uint64_t>(count - done);
        const std::int64_t end = passes ? count : done + static_cast<std::int64_t>(length);
        if (!valueRun) {
            for (; done < end; ++done) sink.Zero(done);
        } else {
            for (; done < end; ++done) {
                std::uint32_t v = 0;
                if (!ReadValueInWindow(bits, state, v)) return false;
                sink.Value(done, GolombResidual(v));
            }
        }
        if (passes) return false;
        valueRun = !valueRun;
    }
    return true;
}

}  // namespace

int LzssRingDecodeX86(std::uint8_t* dst, const std::uint8_t* src, int srcLength, std::uint8_t* ring, int position,
                      int dstCapacity, int* written) {
    int pos = position & (kRing - 1);
    int out = 0;
    int in = 0;
    while (in < srcLength && out < dstCapacity) {
        unsigned flags = src[in++];
        for (int bit = 0; bit < 8 && in < srcLength && out < dstCapacity; ++bit, flags >>= 1) {
            if (!(flags & 1)) {
                dst[out++] = ring[pos] = src[in++];
                pos = (pos + 1) & (kRing - 1);
                continue;
            }
            if (srcLength - in < 2) {
                in = srcLength;
                break;
            }
            const int offset = src[in] | (src[in + 1] & 15) << 8;
            int length = (src[in + 1] >> 4) + 3;
            in += 2;
            if (length == 18) {
                if (in >= srcLength) break;
                length = src[in++] + 18;
            }
            length = std::min(length, dstCapacity - out);
            CopyReference(dst + out, ring, offset, pos, length);
            out += length;
            pos = (pos + length) & (kRing - 1);
        }
    }
    if (written) *written = out;
    return pos;
}

bool GolombDecodeWordsX86(std::uint32_t* dst, int count, const std::uint8_t* stream, int streamLength) {
    return DecodeGolombX86(GolombWordSink{dst}, count, stream, streamLength);
}

bool GolombDecodeLaneX86(std::uint8_t* dst, int count, const std::uint8_t* stream, int streamLength) {
    return DecodeGolombX86(GolombLaneSkipSink{dst}, count, stream, streamLength);
}
