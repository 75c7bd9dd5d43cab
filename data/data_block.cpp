/*
 * Manages a single owned heap block whose pointer and size change together. Releasing goes through
 * FreeBlock, while the length and extra words change separately: Alloc and Resize leave them
 * alone.
 */
#include "data/data_block.h"

#include <algorithm>
#include <cstring>

KLibData::~KLibData() { FreeBlock(); }

std::uint8_t* KLibData::Alloc(std::uint32_t n) {
    FreeBlock();
    m_data = new std::uint8_t[n];
    m_size = n;
    return m_data;
}

std::uint8_t* KLibData::Resize(std::uint32_t n) {
    // Allocated before the old block is released, because its bytes are still to be copied.
    auto* block = new std::uint8_t[n];
    if (m_data) {
        std::memcpy(block, m_data, std::min(n, m_size));
        FreeBlock();
    }
    m_data = block;
    m_size = n;
    return m_data;
}

void KLibData::Clear() {
    FreeBlock();
    m_length = 0;
    m_extra = 0;
}

void KLibData::Copy(const KLibData& other) { CopyFrom(other); }

void KLibData::CopyFrom(const KLibData& other) {
    // Releasing first would free the very bytes to be copied.
    if (&other == this) return;
    FreeBlock();
    if (other.m_size != 0 && other.m_data) {
        m_data = new std::uint8_t[other.m_size];
        std::memcpy(m_data, other.m_data, other.m_size);
        m_size = other.m_size;
    }
    m_length = other.m_length;
    m_extra = other.m_extra;
}

void KLibData::FreeBlock() {
    delete[] m_data;
    // Nulled so that a later release finds nothing to free.
    m_data = nullptr;
    m_size = 0;
}
