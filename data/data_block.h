// KLibData: the owner of one heap byte block with two further words kept for
// derived classes (a string keeps its text length in `length`). The base of
// the engine's string object and of the XML reader's elements and parameters.
#pragma once

#include <cstdint>

class KLibData {
public:
    KLibData() = default;
    KLibData(const KLibData& other) { CopyFrom(other); }
    KLibData& operator=(const KLibData& other) {
        CopyFrom(other);
        return *this;
    }

    // Frees the current block and allocates n bytes, not initialised.
    // Returns the new block.
    virtual std::uint8_t* Alloc(std::uint32_t n);
    // A new block of n bytes holding the first min(n, size) bytes of the old
    // one (the rest not initialised). Returns the new block.
    virtual std::uint8_t* Resize(std::uint32_t n);
    // Frees the block and zeroes every field.
    virtual void Clear();
    // Takes a copy of the other's block (none when its size is 0), length and
    // extra. A copy from itself changes nothing.
    virtual void Copy(const KLibData& other);
    // Frees the block: derived objects are deleted through this class.
    virtual ~KLibData();

    std::uint8_t* GetData() const { return m_data; }
    std::uint32_t GetSize() const { return m_size; }
    std::uint32_t GetLength() const { return m_length; }
    std::uint32_t GetExtra() const { return m_extra; }
    void SetLength(std::uint32_t length) { m_length = length; }
    void SetExtra(std::uint32_t extra) { m_extra = extra; }

protected:
    std::uint8_t* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_length = 0;
    std::uint32_t m_extra = 0;

private:
    void CopyFrom(const KLibData& other);
    void FreeBlock();
};
