// A stream over memory: growable (in fixed blocks that never move), or a view
// over memory the caller owns.
#pragma once

#include <cstdint>
#include <vector>

#include "data/stream.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

class KLibMemStream : public KLibCounted<IKStream> {
public:
    static constexpr std::uint32_t kBlockSize = 10240;
    // Slots added beyond the one needed whenever the block table grows.
    static constexpr std::uint32_t kSlotStep = 50;

    // One block of kBlockSize bytes, owned (freed with the block) or borrowed
    // from the caller of a view.
    class MemBlock : public KLibObject {
    public:
        MemBlock(std::uint8_t* data, bool owned) : data(data), owned(owned) {}
        ~MemBlock() override;
        MemBlock(const MemBlock&) = delete;
        MemBlock& operator=(const MemBlock&) = delete;

        std::uint8_t* data;
        bool owned;
    };
    using MemPtr = ref_ptr<MemBlock>;

    // An empty growable stream.
    KLibMemStream() = default;
    // A view over size bytes at data; the caller keeps them alive meanwhile.
    // The view never grows: writes stop at its size.
    KLibMemStream(void* data, std::uint32_t size);
    ~KLibMemStream() override = default;

    std::uint32_t Read(void* destination, std::uint32_t n) override;
    // A growable stream stores all n bytes, except that a write whose end would
    // pass the largest 32-bit position stores nothing and returns 0.
    std::uint32_t Write(const void* source, std::uint32_t n) override;
    // Sets any position and returns 0; bytes between the old end and a write
    // past it read back as zero.
    std::uint32_t Seek(std::uint32_t position) override;
    std::uint32_t GetSize() override { return m_size; }
    std::uint32_t Tell() override { return m_position; }

    // Drops every block; the stream is then empty and growable, also when it
    // was a view.
    virtual void Clear();

    // The bytes a Read of up to n would copy first, where they lie: points
    // *data at them and returns how many follow there in one piece (0 at the
    // end). The position does not move. Lets a reader check bytes without
    // copying them.
    std::uint32_t Peek(const std::uint8_t** data, std::uint32_t n);

    bool IsView() const { return m_fixed != 0; }
    std::size_t BlockCountForTesting() const;

private:
    // Makes every block from `start` to `end` (both included) present.
    void MakeBlocksPresent(std::uint32_t start, std::uint32_t end);
    // Bytes a transfer of n at the position may move.
    std::uint32_t ReadableCount(std::uint32_t n) const;

    std::uint32_t m_fixed = 0;
    std::vector<MemPtr> m_blocks;
    std::uint32_t m_position = 0;
    std::uint32_t m_size = 0;
};
