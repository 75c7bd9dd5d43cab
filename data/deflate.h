// One-shot zlib inflate and deflate of a memory block.
#pragma once

#include <cstdint>

// Inflates a zlib stream into destination (capacity bytes). With a null
// destination nothing is copied and the call only measures; a capacity of 0
// then means no limit. Returns the bytes produced, 0 on any failure: damaged
// or truncated input, a destination without a capacity, a total past 4 GiB.
// An output that exceeds the capacity also shows the error box.
std::uint32_t InflateBuffer(const void* source, std::uint32_t sourceLength, void* destination,
                            std::uint32_t capacity);

// Deflates at zlib's default level; the same arguments and results.
std::uint32_t DeflateBuffer(const void* source, std::uint32_t sourceLength, void* destination,
                            std::uint32_t capacity);
