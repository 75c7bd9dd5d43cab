// Copying bytes from one stream into another.
#pragma once

#include <cstdint>

#include "data/stream.h"

// Copies count bytes from the source's position to the destination's position
// (count 0: everything from the source's position to its end) and returns the
// number of bytes written. Stops early when the source ends or the destination
// takes fewer bytes than it was given.
std::uint32_t CopyStream(IKStream* destination, IKStream* source, std::uint32_t count);
