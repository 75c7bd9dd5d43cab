// A byte ring of fixed capacity: the WAV decoder's store of converted bytes
// not yet delivered.
#pragma once

#include <cstdint>
#include <memory>

#include "kernel/unknown.h"

class KLibRingBuffer final : public KLibObject {
public:
    explicit KLibRingBuffer(std::int32_t capacity);

    // Copies up to n bytes in behind what is held, wrapping; the rest is
    // dropped. A full ring shows "KLibRingBuffer::AddData :Buffer Overflow"
    // in the error box and takes nothing. The bytes taken.
    std::int32_t AddData(const void* source, std::int32_t n);
    // Takes up to n of the oldest bytes out; the bytes taken.
    std::int32_t GetData(void* destination, std::int32_t n);
    // Empties the ring. Only bytes added since are read: the storage is
    // never cleared, at the ring's making nor here.
    void Reset();

    std::int32_t GetCount() const { return m_count; }
    std::int32_t GetCapacity() const { return m_capacity; }

private:
    std::int32_t m_capacity;
    std::int32_t m_readPosition = 0;
    std::int32_t m_count = 0;
    std::unique_ptr<std::uint8_t[]> m_storage;
};
