/*
 * Converts the PGX header between its 32 file bytes and host integers one byte at a time, so that
 * neither byte order nor alignment of the machine matters.
 */
#include "image/pgx_format.h"

#include <cstring>

namespace {

constexpr char kMagic[4] = {'P', 'G', 'X', '\0'};

std::uint32_t Little32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

void StoreLittle32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// A wrong magic leaves the fields as they were. Sizes are not checked against the picture limits
// here; that is left to the caller.
bool PgxHeader::Parse(const std::uint8_t (&bytes)[kSize]) {
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
    head = Little32(bytes + 4);
    width = Little32(bytes + 8);
    height = Little32(bytes + 12);
    flags = Little32(bytes + 16);
    packedSize = Little32(bytes + 20);
    return true;
}

void PgxHeader::Store(std::uint8_t (&bytes)[kSize]) const {
    // Clearing first is what makes bytes 24 to 31 zero, since no store below reaches them.
    std::memset(bytes, 0, kSize);
    std::memcpy(bytes, kMagic, sizeof kMagic);
    StoreLittle32(bytes + 4, head);
    StoreLittle32(bytes + 8, width);
    StoreLittle32(bytes + 12, height);
    StoreLittle32(bytes + 16, flags);
    StoreLittle32(bytes + 20, packedSize);
}
