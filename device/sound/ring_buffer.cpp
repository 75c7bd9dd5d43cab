/*
 * Keeps a read position and a byte count and works out the write position from the two, so a full
 * ring and an empty one stay distinct. Adding and taking each copy at most two pieces, split where
 * the storage ends.
 */
#include "device/sound/ring_buffer.h"

#include <algorithm>
#include <cstring>

#include "kernel/error_reporter.h"

// A negative capacity becomes 0; both copies then return before they reach the modulo by it.
KLibRingBuffer::KLibRingBuffer(std::int32_t capacity)
    : m_capacity(std::max(capacity, 0)),
      m_storage(std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(m_capacity))) {}

std::int32_t KLibRingBuffer::AddData(const void* source, std::int32_t n) {
    const std::int32_t space = m_capacity - m_count;
    if (space < 1) {
        g_errorReporter.Show("%s", "KLibRingBuffer::AddData :Buffer Overflow");
        return 0;
    }
    const std::int32_t taken = std::clamp(n, 0, space);
    if (taken == 0) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    // With capacity 8, read position 6 and count 1, at is 7: five new bytes go in as one at offset
    // 7 and four at offset 0.
    const std::int32_t at = (m_readPosition + m_count) % m_capacity;
    const std::int32_t first = std::min(taken, m_capacity - at);
    std::memcpy(m_storage.get() + at, bytes, static_cast<std::size_t>(first));
    std::memcpy(m_storage.get(), bytes + first, static_cast<std::size_t>(taken - first));
    m_count += taken;
    return taken;
}

std::int32_t KLibRingBuffer::GetData(void* destination, std::int32_t n) {
    const std::int32_t taken = std::clamp(n, 0, m_count);
    if (taken == 0) return 0;
    auto* bytes = static_cast<std::uint8_t*>(destination);
    const std::int32_t first = std::min(taken, m_capacity - m_readPosition);
    std::memcpy(bytes, m_storage.get() + m_readPosition, static_cast<std::size_t>(first));
    std::memcpy(bytes + first, m_storage.get(), static_cast<std::size_t>(taken - first));
    m_readPosition = (m_readPosition + taken) % m_capacity;
    m_count -= taken;
    return taken;
}

void KLibRingBuffer::Reset() {
    m_readPosition = 0;
    m_count = 0;
}
