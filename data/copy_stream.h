// Copying bytes from one stream into another.
#pragma once

#include <cstdint>

#include "data/stream.h"

// Copies count bytes from the source's position to the destination's position
// (count 0: everything from the source's position to its end) and returns the
// number of bytes written. Stops early when the source ends or the destination
// takes fewer bytes than it was given.
std::uint32_t CopyStream(IKStream* destination, IKStream* source, std::uint32_t count);

// Copies a whole stream in one piece: reads as many bytes as the source's
// size from its position into one buffer, writes the bytes the read
// delivered to the destination's position, and returns what that write
// reports. 0 for an empty source, without a stream, or when the buffer cannot
// be had. A source that is not at its start delivers only the bytes after
// its position, and only those are written.
std::uint32_t CopyWholeStream(IKStream* destination, IKStream* source);
