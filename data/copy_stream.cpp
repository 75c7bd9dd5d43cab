/*
 * Copies bytes from one stream to another, either in a loop over a bounded buffer or with a single
 * read and write. Both ways start at the streams' current positions.
 */
#include "data/copy_stream.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr std::uint32_t kSmallestChunk = 1024;
constexpr std::uint32_t kLargestChunk = 102400;

}  // namespace

std::uint32_t CopyStream(IKStream* destination, IKStream* source, std::uint32_t count) {
    if (!destination || !source) return 0;
    if (count == 0) {
        const std::uint32_t size = source->GetSize();
        const std::uint32_t position = source->Tell();
        // The numbers are unsigned: a position past the end must give 0, not wrap to a huge count.
        count = position < size ? size - position : 0;
    }
    if (count == 0) return 0;
    // A count of 300 gives a 1024-byte buffer; 250000 gives 102400 bytes and, with full reads,
    // passes of 102400, 102400 and 45200.
    std::vector<std::uint8_t> chunk(std::clamp(count, kSmallestChunk, kLargestChunk));
    const auto chunkSize = static_cast<std::uint32_t>(chunk.size());
    std::uint32_t remaining = count;
    while (remaining > 0) {
        const std::uint32_t read = source->Read(chunk.data(), std::min(remaining, chunkSize));
        if (read == 0) break;
        // The cap keeps a write that reports more than it was given from taking too much off
        // remaining.
        const std::uint32_t written = std::min(destination->Write(chunk.data(), read), read);
        remaining -= written;
        // A destination that takes less is full: what follows would be lost.
        if (written < read) break;
    }
    return count - remaining;
}

std::uint32_t CopyWholeStream(IKStream* destination, IKStream* source) {
    if (!destination || !source) return 0;
    const std::uint32_t size = source->GetSize();
    if (size == 0) return 0;
    const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
    if (!buffer) return 0;
    // Bytes the read did not deliver were never the source's: they are not
    // written.
    const std::uint32_t read = std::min(source->Read(buffer.get(), size), size);
    if (read == 0) return 0;
    return destination->Write(buffer.get(), read);
}
