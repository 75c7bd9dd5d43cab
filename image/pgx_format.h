// The PGX file header: the engine's own lossless picture format, the
// picture's 32-bit pixels packed with the engine's LZSS coder.
//
// Layout, little-endian, 32 bytes: "PGX" and a zero byte; the true first four
// bytes of the packed pixels (the file holds four random bytes there); width;
// height; flags; packed size; two zero words. The sealed info block follows
// when the flags say so, then the packed pixels (rows top first, bytes B, G,
// R, fourth byte, no padding).
#pragma once

#include <cstdint>

struct PgxHeader {
    static constexpr std::uint32_t kSize = 32;
    static constexpr std::uint32_t kAlpha = 0x1;
    static constexpr std::uint32_t kInfoBlock = 0x10000000;

    std::uint32_t head = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t flags = 0;
    std::uint32_t packedSize = 0;

    // False when the bytes do not start with the magic.
    bool Parse(const std::uint8_t (&bytes)[kSize]);
    void Store(std::uint8_t (&bytes)[kSize]) const;
};
