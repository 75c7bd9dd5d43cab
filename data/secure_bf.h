// Blowfish in electronic-codebook mode over byte buffers.
//
// Each 8-byte block is enciphered on its own; its two 32-bit halves are read
// and written little-endian (byte 0 least significant), which the engine's
// files depend on. A tail shorter than a block is left plain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/buffer.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

class KLibSecureBf : public KLibCounted<IUnknown> {
public:
    static constexpr std::size_t kBlockSize = 8;
    // Only this many key bytes can have an effect.
    static constexpr std::size_t kLongestKey = 72;
    // Key schedules kept for reuse: the engine works with a handful of keys
    // (the archive index key for every archive written and read, the sealed
    // streams' default key), and making a schedule costs 521 block
    // encipherings.
    static constexpr std::size_t kKeptSchedules = 8;

    explicit KLibSecureBf(const std::string& key);
    KLibSecureBf(const void* key, std::uint32_t length);
    ~KLibSecureBf() override;

    // Takes a new key. An empty key leaves the object without a key: Encode
    // and Decode then return an empty result. The key schedules of the last
    // kKeptSchedules keys are kept for the whole process and shared by every
    // object given the same key bytes (a schedule never changes once made).
    void SetKey(const void* key, std::uint32_t length);
    bool HasKey() const { return m_state != nullptr; }

    // A new buffer holding the first n bytes of the source (0 or more than the
    // source's size: all of it) with the whole blocks enciphered, split over
    // four parallel tasks. The source is never changed. Empty without a key or
    // a source, or when the buffer cannot be made.
    ref_ptr<IKBuffer> Encode(const ref_ptr<IKBuffer>& source, std::uint32_t n);
    // The same with deciphering, on the calling thread.
    ref_ptr<IKBuffer> Decode(const ref_ptr<IKBuffer>& source, std::uint32_t n);

    // Whole blocks of `bytes` (a multiple of 8) from source to destination,
    // which may be the same memory. Require a key.
    void EncipherBlocks(const std::uint8_t* source, std::uint8_t* destination, std::size_t bytes) const;
    void DecipherBlocks(const std::uint8_t* source, std::uint8_t* destination, std::size_t bytes) const;
    // EncipherBlocks split four ways: four tasks of q bytes each, q being a
    // quarter of the bytes rounded down to whole blocks, then the calling
    // thread does the blocks left over. The result equals EncipherBlocks.
    void EncipherBlocksFourWay(const std::uint8_t* source, std::uint8_t* destination, std::size_t bytes) const;

private:
    struct State;

    static std::shared_ptr<const State> MakeSchedule(const std::uint8_t* key, std::uint32_t length);
    // The kept schedule of these key bytes, made and kept when there is none.
    static std::shared_ptr<const State> ScheduleOf(const std::uint8_t* key, std::uint32_t length);

    enum class Direction { Encipher, Decipher };
    ref_ptr<IKBuffer> Transform(const ref_ptr<IKBuffer>& source, std::uint32_t n, Direction direction);

    std::shared_ptr<const State> m_state;
};
