// "KSDB" tree images: a subtree of the settings tree as one self-contained
// block of bytes (save data, global data, picture info blocks, copies).
//
// Layout, all numbers 32-bit little-endian, offsets from the image's first
// byte:
//   header   "KSDB", u32 N entries, u32 T (entry table + name pool), u32 D (data)
//   entries  N x 24 bytes: u32 name offset (in the pool), u32 reserved (0),
//            i32 parent index (-1 for the saved node), i32 type (-1 node,
//            0 none, or a value type code), u32 data offset (in the data
//            area), u32 data length
//   names    zero-terminated names
//   data     per value: integer i32; text u32 L + L bytes; byte block u32 S +
//            S bytes; integer array u32 C + C x i32; text array u32 C + C x
//            (u32 L + L bytes)
// The writer numbers entries in pre-order: a node, its values, then each
// child's subtree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/stream.h"

class KLibCDBNode;

namespace cdb_image {

inline constexpr std::uint32_t kHeaderSize = 16;
inline constexpr std::uint32_t kEntrySize = 24;
inline constexpr std::int32_t kNodeType = -1;
inline constexpr std::int32_t kNoParent = -1;

// The image of the node's subtree; false when it would not fit 32-bit sizes.
bool Build(KLibCDBNode& node, std::vector<std::uint8_t>& image);

// Loads the image at data (size bytes available) into target: the image size,
// or 0 for a damaged image, in which case target is left as it was.
std::uint32_t Load(const std::uint8_t* data, std::size_t size, KLibCDBNode& target);

// The same from the stream's position, which ends after the image when it
// loads.
std::uint32_t Read(IKStream& stream, KLibCDBNode& target);

}  // namespace cdb_image
