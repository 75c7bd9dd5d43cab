// LZSS with a 4096-byte window and references of 3 to 18 bytes.
//
// Packed stream: groups of one flag byte and up to eight items, flag bits used
// from the least significant up; 1 = a literal byte, 0 = a reference b0 b1 to
// window position b0 | (b1 & 0xF0) << 4 of length 18 - (b1 & 0x0F). The
// window starts as zeros with the write index at 4078. No end marker: the
// stream ends where its bytes end. Pictures, alpha maps, font files, tables
// and saves depend on this format bit for bit.
//
// Outputs the calls allocate come from new[]; the caller frees them with
// delete[] whatever the result.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"
#include "platform/wintypes.h"

class KLibLZSS : public KLibObject {
public:
    static constexpr int kWindowSize = 4096;
    static constexpr int kLongestMatch = 18;
    static constexpr int kShortestMatch = 3;
    static constexpr int kWindowStart = kWindowSize - kLongestMatch;

    // Decodes the whole source into *output, which holds *outputLength bytes.
    // With *outputLength 0 the decoded size is measured first (allocate must be
    // set). With allocate set the output is allocated and stored in *output.
    // Results: 0 when the source ends after a whole item (*outputLength = bytes
    // produced) or right after a flag byte (*outputLength kept); E_FAIL for no
    // source, a size that cannot be measured, a reference cut short, or a
    // stream that would produce more than *outputLength bytes (decoding stops
    // at that bound).
    HRESULT Decode(const void* source, std::uint32_t sourceLength, std::uint8_t** output,
                   std::uint32_t* outputLength, bool allocate);

    // Bytes the stream decodes to; 0 when it ends right after a flag byte or
    // inside a reference, or would pass 4 GiB.
    std::uint32_t GetDecodedSize(const void* source, std::uint32_t sourceLength);

    // Decodes exactly outputLength bytes, reading no further than sourceLength.
    // 0 when the output is full (also in the middle of a reference); 1 for an
    // outputLength of 0 (nothing done); E_FAIL when the source ends first, the
    // bytes produced being left written. *consumed (when given) receives the
    // source bytes used.
    HRESULT DecodeBounded(const void* source, std::uint32_t sourceLength, std::uint8_t** output,
                          std::uint32_t outputLength, bool allocate, std::uint32_t* consumed = nullptr);

    // Packs into *output of capacity *outputLength (allocate with length 0:
    // 2 x sourceLength, allocated here). 0 with *outputLength = packed size;
    // 1 with no input (nothing touched); E_FAIL when the capacity is too small
    // (an output allocated here is freed and *output set to null).
    HRESULT Encode(const void* source, std::uint32_t sourceLength, std::uint8_t** output,
                   std::uint32_t* outputLength, bool allocate);

    // Packed size of the source (0 for no input).
    std::uint32_t GetEncodedSize(const void* source, std::uint32_t sourceLength);

    // Packs with capacity 2 x sourceLength: with write set into a new output
    // stored in *output, else only counting. 0 with *outputLength = packed
    // size; 1 with no input or when the packed data would reach the capacity
    // (encoding stops there). Nothing is freed on either result.
    HRESULT EncodeTo(const void* source, std::uint8_t** output, std::uint32_t sourceLength,
                     std::uint32_t* outputLength, bool write);

private:
    static constexpr int kAbsent = kWindowSize;

    // Runs the encoder; `sink(group, size)` receives each finished group and
    // returns false to stop. Returns false when stopped.
    template <class Sink>
    bool EncodeGroups(const std::uint8_t* source, std::uint32_t sourceLength, Sink&& sink);
    void InitTrees();
    void InsertNode(int r);
    void DeleteNode(int p);

    std::uint8_t m_window[kWindowSize + kLongestMatch - 1];
    int m_parent[kWindowSize + 1];
    int m_left[kWindowSize + 1];
    int m_right[kWindowSize + 257];
    int m_matchPosition = 0;
    int m_matchLength = 0;
};
