// Moving bytes between streams and buffers: copying one stream into another,
// and packing a block of bytes into a buffer with the engine's LZSS and back.
#pragma once

#include <cstdint>

#include "data/buffer.h"
#include "data/stream.h"
#include "kernel/ref_ptr.h"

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

// The length bytes at source packed with KLibLZSS into a new buffer exactly as
// long as the packed data (an empty buffer for no bytes). Empty when the
// memory cannot be had.
ref_ptr<IKBuffer> PackToBuffer(const void* source, std::uint32_t length);

// The packed bytes (length of them) unpacked into a new buffer of
// unpackedLength bytes; unpackedLength 0 measures the size from the data
// first. Never reads past length bytes nor writes past unpackedLength. Empty
// unless the packed bytes are whole items that decode to exactly that many
// bytes (data cut short, running past the size, or ending in a lone flag byte
// is damaged), or when the memory cannot be had.
ref_ptr<IKBuffer> UnpackToBuffer(const void* source, std::uint32_t length, std::uint32_t unpackedLength);
