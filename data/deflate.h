// One-shot zlib inflate and deflate of a memory block.
#pragma once

#include <cstdint>
#include <vector>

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

// Deflates at zlib's default level in one pass, the same bytes as
// DeflateBuffer's, into packed (replaced); false, packed untouched, on any
// failure.
bool DeflateToVector(const void* source, std::uint32_t sourceLength, std::vector<std::uint8_t>& packed);
