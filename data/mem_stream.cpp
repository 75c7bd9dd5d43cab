/*
 * Keeps a stream's bytes in a table of kBlockSize-byte blocks, so growth moves the table but not
 * the bytes. One position serves reads, writes and Peek: divided by kBlockSize it picks the block,
 * and the remainder is the offset inside it. A growable stream leaves slots empty until a transfer
 * reaches them, so each transfer first has MakeBlocksPresent fill its range. A view gets its
 * blocks in the constructor, pointing into the caller's memory.
 */
#include "data/mem_stream.h"

#include <algorithm>
#include <cstring>

KLibMemStream::MemBlock::~MemBlock() {
    if (owned) delete[] data;
}

KLibMemStream::KLibMemStream(void* data, std::uint32_t size) : m_fixed(1), m_size(size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    // Rounds up in 64 bits, since adding kBlockSize - 1 could wrap a size near the 32-bit limit. A
    // size of 25000 gives 3 blocks, the last with only 4520 bytes behind it; ReadableCount keeps
    // transfers within them.
    const std::uint32_t count = static_cast<std::uint32_t>((std::uint64_t{size} + kBlockSize - 1) / kBlockSize);
    m_blocks.resize(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        m_blocks[k] = MemPtr(ptr_holder<MemBlock>(new MemBlock(bytes + std::size_t{k} * kBlockSize, false)));
    }
}

std::uint32_t KLibMemStream::ReadableCount(std::uint32_t n) const {
    if (m_position >= m_size) return 0;
    return std::min(n, m_size - m_position);
}

void KLibMemStream::MakeBlocksPresent(std::uint32_t start, std::uint32_t end) {
    // A transfer ending exactly on a block boundary also creates the next block: 10240 bytes from
    // position 0 give last = 1.
    const std::uint32_t last = end / kBlockSize;
    if (last >= m_blocks.size()) m_blocks.resize(std::size_t{last} + kSlotStep);
    for (std::uint32_t k = start / kBlockSize; k <= last; ++k) {
        if (m_blocks[k].IsValid()) continue;
        // The () zeroes the block, which gaps left by a Seek past the end rely on.
        m_blocks[k] = MemPtr(ptr_holder<MemBlock>(new MemBlock(new std::uint8_t[kBlockSize](), true)));
    }
}

std::uint32_t KLibMemStream::Read(void* destination, std::uint32_t n) {
    const std::uint32_t count = ReadableCount(n);
    if (count == 0) return 0;
    if (!m_fixed) MakeBlocksPresent(m_position, m_position + count);
    auto* out = static_cast<std::uint8_t*>(destination);
    std::uint32_t left = count;
    while (left > 0) {
        const std::uint32_t offset = m_position % kBlockSize;
        const std::uint32_t step = std::min(left, kBlockSize - offset);
        std::memcpy(out, m_blocks[m_position / kBlockSize]->data + offset, step);
        out += step;
        m_position += step;
        left -= step;
    }
    return count;
}

std::uint32_t KLibMemStream::Write(const void* source, std::uint32_t n) {
    std::uint32_t count = n;
    if (m_fixed) {
        count = ReadableCount(n);
    } else if (std::uint64_t{m_position} + n > UINT32_MAX) {
        // Its end cannot be described as a 32-bit position: nothing is stored.
        return 0;
    }
    // An empty write after such a Seek returns here and does not stretch m_size.
    if (count == 0) return 0;
    if (!m_fixed) MakeBlocksPresent(m_position, m_position + count);
    const auto* in = static_cast<const std::uint8_t*>(source);
    std::uint32_t left = count;
    while (left > 0) {
        const std::uint32_t offset = m_position % kBlockSize;
        const std::uint32_t step = std::min(left, kBlockSize - offset);
        std::memcpy(m_blocks[m_position / kBlockSize]->data + offset, in, step);
        in += step;
        m_position += step;
        left -= step;
    }
    m_size = std::max(m_size, m_position);
    return count;
}

std::uint32_t KLibMemStream::Peek(const std::uint8_t** data, std::uint32_t n) {
    const std::uint32_t offset = m_position % kBlockSize;
    // Also stops at the block's end: at position 10200 at most 40 bytes are given.
    const std::uint32_t count = std::min(ReadableCount(n), kBlockSize - offset);
    if (count == 0) return 0;
    if (!m_fixed) MakeBlocksPresent(m_position, m_position + count);
    *data = m_blocks[m_position / kBlockSize]->data + offset;
    return count;
}

std::uint32_t KLibMemStream::Seek(std::uint32_t position) {
    m_position = position;
    return 0;
}

void KLibMemStream::Clear() {
    m_blocks.clear();
    m_fixed = 0;
    m_position = 0;
    m_size = 0;
}

std::size_t KLibMemStream::BlockCountForTesting() const {
    return static_cast<std::size_t>(std::count_if(m_blocks.begin(), m_blocks.end(),
                                                  [](const MemPtr& block) { return block.IsValid(); }));
}
