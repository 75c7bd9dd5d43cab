// Decoders of compressed picture rows: an LZSS decoder over a ring the
// caller keeps from call to call, rebuilders of 32-bit rows from byte planes
// of horizontal deltas, and decoders of a Golomb-coded stream of byte
// residuals. Each is bounded by the sizes it is given: nothing is read
// outside the source or stream, nothing written outside the destination.
#pragma once

#include <cstdint>

namespace portable {

// LZSS over a 4096-byte ring whose 12-bit position the caller carries.
// Flag bytes (least significant bit first; each call starts with a fresh
// one): 0 copies one literal byte; 1 reads b0, b1, a reference to ring
// position b0 + (b1 & 15) * 256 of (b1 >> 4) + 3 bytes, or of e + 18 bytes
// when the length nibble is 15 and e is the next byte. Every byte goes to the
// destination and into the ring. The call ends when the source is consumed,
// when it ends inside a reference, or when dstCapacity bytes are written;
// `written` receives the bytes written. Returns the new ring position.
int LzssRingDecode(std::uint8_t* dst, const std::uint8_t* src, int srcLength, std::uint8_t* ring, int position,
                   int dstCapacity, int* written);

// Running byte sums from 0: sB += plane0 + plane1, sG += plane1,
// sR += plane2 + plane1 (and sA += plane3); each output pixel is the previous
// row's pixel plus the sums per byte, alpha 255 in the three-plane form.
void DeltaPlanes3Line(std::uint32_t* dst, const std::uint32_t* prev, const std::uint8_t* const* planes, int count);
void DeltaPlanes4Line(std::uint32_t* dst, const std::uint32_t* prev, const std::uint8_t* const* planes, int count);

// The Golomb-coded residuals of one channel, read least significant bit
// first: runs of zeros and runs of values alternate (the first bit says which
// comes first); a run's length is z zero bits, a 1 and z bits v: 2^z + v.
// Each value is an adaptive Golomb-Rice code (the parameter from
// RunClassTable by a running sum and a countdown) standing for a byte
// residual: odd v gives (v >> 1) + 1, even v gives -((v >> 1) + 1).
//
// GolombDecodeWords writes count words (the byte in the low 8 bits, zero
// runs as 0); GolombDecodeLane writes byte 0 of count 4-byte pixels (zero
// runs as 0), leaving the other bytes. Decoding stops after count values,
// also inside a run. False when the stream ends before the values are
// decoded or the running sum leaves RunClassTable; true otherwise.
bool GolombDecodeWords(std::uint32_t* dst, int count, const std::uint8_t* stream, int streamLength);
bool GolombDecodeLane(std::uint8_t* dst, int count, const std::uint8_t* stream, int streamLength);

}  // namespace portable

// The byte a coded number stands for.
inline constexpr std::uint8_t GolombResidual(std::uint32_t v) {
    return static_cast<std::uint8_t>((v & 1) ? (v >> 1) + 1 : 0u - ((v >> 1) + 1));
}
