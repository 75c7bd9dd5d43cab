/*
 * Rewrites rows of 32-bit pixels in place: exchange, reversal, grey and levels. For levels,
 * BuildLevelsTable must first fill all 768 bytes, which LevelsLine and LevelsPmLine then only
 * read. Both use MapColour, the second just for opaque pixels, and LevelsPmByte handles the rest.
 */
#include "pixel/adjust_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pixel/pixel_tables.h"

namespace {

// Gamma above 1 brightens the middle: gamma 2, low 0, high 255 takes 64 to 128.25, stored as 128.
std::uint8_t LevelsEntry(const LevelsChannel& channel, int i) {
    const double scaled = std::pow(i / 255.0, 1.0 / static_cast<double>(channel.gamma));
    const double value = scaled * (static_cast<double>(channel.high) - channel.low) + 0.5 + channel.low;
    if (!(value > 0.0)) return 0;  // NaN too
    // Clamped before the cast, because converting an out-of-range double to a byte is undefined.
    return static_cast<std::uint8_t>(value >= 255.0 ? 255.0 : value);
}

void BuildLevelsMap(std::uint8_t* map, const LevelsChannel& channel) {
    for (int i = 0; i < 256; ++i) map[i] = LevelsEntry(channel, i);
}

std::uint32_t MapColour(std::uint32_t p, const std::uint8_t* table) {
    return (p & 0xff000000u) | static_cast<std::uint32_t>(table[512 + ((p >> 16) & 0xff)]) << 16 |
           static_cast<std::uint32_t>(table[256 + ((p >> 8) & 0xff)]) << 8 | table[p & 0xff];
}

}  // namespace

std::uint32_t LevelsPmByte(std::uint32_t c, std::uint32_t a, const std::uint8_t* map) {
    // Widening lets the shift by 8 stand in for a division by 255: alpha 128 becomes 129, and 255
    // * 129 >> 8 gives 128 again.
    const std::uint32_t widened = a + a / 128;
    // With map[255] 255, c 110 and a 100 give 99 + 10 = 109. At alpha 0 the product is 0, so c
    // comes back unchanged.
    if (c > a) return (map[255] * widened >> 8) + (c - a);
    const std::uint32_t straight = std::min<std::uint32_t>(255, c * Reciprocal15Table[a] >> 8);
    return map[straight] * widened >> 8;
}

namespace portable {

// The ranges must not overlap, as memcpy requires; a count of 0 or less does nothing.
void SwapBytes(std::uint8_t* a, std::uint8_t* b, int bytes) {
    std::uint8_t buffer[256];
    for (int done = 0; done < bytes;) {
        const int chunk = std::min(bytes - done, 256);
        std::memcpy(buffer, a + done, static_cast<std::size_t>(chunk));
        std::memcpy(a + done, b + done, static_cast<std::size_t>(chunk));
        std::memcpy(b + done, buffer, static_cast<std::size_t>(chunk));
        done += chunk;
    }
}

void SwapLine(std::uint32_t* a, std::uint32_t* b, int count) {
    for (int i = 0; i < count; ++i) std::swap(a[i], b[i]);
}

void MirrorLine8(std::uint8_t* row, int count) {
    if (count > 1) std::reverse(row, row + count);
}

void MirrorLine(std::uint32_t* row, int count) {
    if (count > 1) std::reverse(row, row + count);
}

void GreyLine(std::uint32_t* row, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t p = row[i];
        // The weights sum to 256, so white stays 255 and grey never leaves its byte.
        const std::uint32_t grey = (54 * ((p >> 16) & 0xff) + 183 * ((p >> 8) & 0xff) + 19 * (p & 0xff)) >> 8;
        row[i] = (p & 0xff000000u) | grey * 0x010101u;
    }
}

void BuildLevelsTable(std::uint8_t* table, const LevelsParams* params) {
    BuildLevelsMap(table, params->blue);
    BuildLevelsMap(table + 256, params->green);
    BuildLevelsMap(table + 512, params->red);
}

void ReleaseLevelsTable(std::uint8_t* table) {
    // Nothing to do. The empty barrier keeps this function's code apart from
    // the table's do-nothing placeholder, which an optimiser could otherwise
    // fold into the same address.
    __asm__ volatile("" : : "r"(table) : "memory");
}

void LevelsLine(std::uint32_t* row, int count, const std::uint8_t* table) {
    for (int i = 0; i < count; ++i)
        if (row[i] >> 24) row[i] = MapColour(row[i], table);
}

void LevelsPmLine(std::uint32_t* row, int count, const std::uint8_t* table) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t p = row[i];
        const std::uint32_t a = p >> 24;
        if (a == 255) {
            row[i] = MapColour(p, table);
        } else if (p != 0) {
            // Neither branch of LevelsPmByte returns more than the larger of c and a, so no
            // channel carries into the next.
            row[i] = (p & 0xff000000u) | LevelsPmByte((p >> 16) & 0xff, a, table + 512) << 16 |
                     LevelsPmByte((p >> 8) & 0xff, a, table + 256) << 8 | LevelsPmByte(p & 0xff, a, table);
        }
    }
}

}  // namespace portable
