// A plain block of heap bytes handed between the cipher, the sealed streams,
// the coders and their callers.
#pragma once

#include <cstdint>

#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

struct IKBuffer : IUnknown {
    // Replaces the block by a new, uninitialised one of n bytes.
    virtual HRESULT Alloc(std::uint32_t n) = 0;
    // Sets the size to n, keeping the first bytes; only growing reallocates.
    virtual HRESULT Resize(std::uint32_t n) = 0;
    virtual HRESULT Free() = 0;
    virtual void* GetPointer() = 0;
    virtual std::uint32_t GetSize() = 0;
};

class KLibBuffer : public KLibCounted<IKBuffer> {
public:
    KLibBuffer() = default;
    ~KLibBuffer() override;

    // Both fail (E_FAIL, empty block) only when the memory cannot be had.
    HRESULT Alloc(std::uint32_t n) override;
    HRESULT Resize(std::uint32_t n) override;
    HRESULT Free() override;
    void* GetPointer() override { return m_data; }
    std::uint32_t GetSize() override { return m_size; }

private:
    std::uint8_t* m_data = nullptr;
    std::uint32_t m_size = 0;
};

// A new, empty buffer made through the interface manager by KLibBuffer's class
// identifier (so a test can register its own); empty when that fails.
ref_ptr<IKBuffer> CreateBuffer();
// The same, holding n bytes; empty when they cannot be had.
ref_ptr<IKBuffer> CreateBuffer(std::uint32_t n);
