#include "data/lzss.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t kWindowMask = KLibLZSS::kWindowSize - 1;
// Most bytes one group can take from the source and give to the output.
constexpr std::uint32_t kLargestGroupSource = 1 + 8 * 2;
// A group produces at most 8 x 18 bytes; the fast reference copy writes up to
// 6 bytes beyond the last one.
constexpr std::uint32_t kFastCopyLength = 24;
constexpr std::uint32_t kLargestGroupOutput = 7 * KLibLZSS::kLongestMatch + kFastCopyLength;

enum class DecodeEnd {
    SourceEnd,     // the source ended after a whole item
    AfterFlag,     // the source ended right after a flag byte
    CutReference,  // the source ended after a reference's first byte
    OutputFull,    // the output bound was reached (bounded decoding)
    Overflow,      // an item would have passed the output bound
};

struct DecodeOutcome {
    std::uint64_t produced;
    std::uint32_t consumed;
    DecodeEnd end;
};

struct Reference {
    std::uint32_t distance;  // 1 ... 4096 bytes back from the write position
    std::uint32_t length;    // 3 ... 18
};

// The window byte a reference reads is the output byte written `distance`
// bytes earlier, or one of the window's initial zeros when that lies before
// the output's start; so decoding needs no window of its own.
inline Reference ReadReference(std::uint8_t b0, std::uint8_t b1, std::uint64_t written) {
    const std::uint32_t position = b0 | ((b1 & 0xF0u) << 4);
    const std::uint32_t r = static_cast<std::uint32_t>((KLibLZSS::kWindowStart + written) & kWindowMask);
    const std::uint32_t distance = (r - position) & kWindowMask;
    return {distance == 0 ? static_cast<std::uint32_t>(KLibLZSS::kWindowSize) : distance,
            static_cast<std::uint32_t>(KLibLZSS::kLongestMatch) - (b1 & 0x0Fu)};
}

inline void CopyReference(std::uint8_t* out, std::uint64_t written, std::uint32_t distance, std::uint32_t length) {
    std::uint8_t* to = out + written;
    if (written >= distance) {
        const std::uint8_t* from = to - distance;
        if (distance >= length) {
            std::memcpy(to, from, length);
        } else {
            for (std::uint32_t k = 0; k < length; ++k) to[k] = from[k];
        }
        return;
    }
    for (std::uint32_t k = 0; k < length; ++k) {
        const std::uint64_t at = written + k;
        to[k] = at >= distance ? out[at - distance] : 0;
    }
}

// Copies a whole reference of up to 18 bytes that starts `distance` bytes
// back, all inside the output, in 8-byte moves: 24 bytes are written, the
// ones past the reference's end being overwritten later. A source closer than
// 8 bytes repeats with the period `distance`, so after the first 8 bytes the
// copy may read from the nearest multiple of it that is 8 or more back.
inline void CopyReferenceFast(std::uint8_t* to, std::uint32_t distance) {
    static constexpr std::uint8_t kPeriod[8] = {0, 8, 8, 9, 8, 10, 12, 14};
    if (distance >= 8) {
        const std::uint8_t* from = to - distance;
        std::memcpy(to, from, 8);
        std::memcpy(to + 8, from + 8, 8);
        std::memcpy(to + 16, from + 16, 8);
        return;
    }
    for (int k = 0; k < 8; ++k) to[k] = to[k - static_cast<int>(distance)];
    const std::uint32_t period = kPeriod[distance];
    std::memcpy(to + 8, to + 8 - period, 8);
    std::memcpy(to + 16, to + 16 - period, 8);
}

// Decodes at most `capacity` bytes into out (kWrite clear: only counts).
// kStopWhenFull: reaching the capacity ends decoding successfully; otherwise
// an item that would pass it is an overflow.
template <bool kWrite, bool kStopWhenFull>
DecodeOutcome DecodeItems(const std::uint8_t* source, std::uint32_t sourceLength, std::uint8_t* out,
                          std::uint64_t capacity) {
    std::uint32_t in = 0;
    std::uint64_t written = 0;
    for (;;) {
        // A whole group fits both ways: no item needs a bound check.
        if (sourceLength - in >= kLargestGroupSource && capacity - written >= kLargestGroupOutput) {
            unsigned flags = source[in++];
            for (int item = 0; item < 8; ++item, flags >>= 1) {
                if (flags & 1) {
                    if constexpr (kWrite) out[written] = source[in];
                    ++written;
                    ++in;
                    continue;
                }
                const Reference ref = ReadReference(source[in], source[in + 1], written);
                in += 2;
                if constexpr (kWrite) {
                    if (written >= ref.distance) {
                        CopyReferenceFast(out + written, ref.distance);
                    } else {
                        CopyReference(out, written, ref.distance, ref.length);
                    }
                }
                written += ref.length;
            }
            continue;
        }

        if (kStopWhenFull && written == capacity) return {written, in, DecodeEnd::OutputFull};
        if (in == sourceLength) return {written, in, DecodeEnd::SourceEnd};
        unsigned flags = source[in++];
        for (int item = 0; item < 8; ++item, flags >>= 1) {
            if (kStopWhenFull && written == capacity) return {written, in, DecodeEnd::OutputFull};
            if (in == sourceLength) return {written, in, item == 0 ? DecodeEnd::AfterFlag : DecodeEnd::SourceEnd};
            if (flags & 1) {
                if (written == capacity) return {written, in, DecodeEnd::Overflow};
                if constexpr (kWrite) out[written] = source[in];
                ++written;
                ++in;
                continue;
            }
            if (in + 1 == sourceLength) return {written, in + 1, DecodeEnd::CutReference};
            const Reference ref = ReadReference(source[in], source[in + 1], written);
            in += 2;
            const auto take = static_cast<std::uint32_t>(std::min<std::uint64_t>(ref.length, capacity - written));
            if constexpr (kWrite) CopyReference(out, written, ref.distance, take);
            written += take;
            if (take < ref.length) {
                return {written, in, kStopWhenFull ? DecodeEnd::OutputFull : DecodeEnd::Overflow};
            }
        }
    }
}

std::uint32_t ClampToU32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, UINT32_MAX));
}

}  // namespace

HRESULT KLibLZSS::Decode(const void* source, std::uint32_t sourceLength, std::uint8_t** output,
                         std::uint32_t* outputLength, bool allocate) {
    if (!source || sourceLength == 0 || !output || !outputLength) return E_FAIL;
    std::uint32_t length = *outputLength;
    if (length == 0) {
        if (!allocate) return E_FAIL;
        length = GetDecodedSize(source, sourceLength);
        if (length == 0) return E_FAIL;
        *outputLength = length;
    }
    std::uint8_t* out = *output;
    if (allocate) {
        out = new (std::nothrow) std::uint8_t[length];
        if (!out) return E_FAIL;
        *output = out;
    }
    if (!out) return E_FAIL;

    const DecodeOutcome outcome =
        DecodeItems<true, false>(static_cast<const std::uint8_t*>(source), sourceLength, out, length);
    switch (outcome.end) {
        case DecodeEnd::SourceEnd:
            *outputLength = static_cast<std::uint32_t>(outcome.produced);
            return S_OK;
        case DecodeEnd::AfterFlag:
            return S_OK;
        default:
            return E_FAIL;
    }
}

std::uint32_t KLibLZSS::GetDecodedSize(const void* source, std::uint32_t sourceLength) {
    if (!source) return 0;
    const DecodeOutcome outcome =
        DecodeItems<false, false>(static_cast<const std::uint8_t*>(source), sourceLength, nullptr, UINT64_MAX);
    if (outcome.end != DecodeEnd::SourceEnd || outcome.produced > UINT32_MAX) return 0;
    return static_cast<std::uint32_t>(outcome.produced);
}

HRESULT KLibLZSS::DecodeBounded(const void* source, std::uint32_t sourceLength, std::uint8_t** output,
                                std::uint32_t outputLength, bool allocate, std::uint32_t* consumed) {
    if (consumed) *consumed = 0;
    if (outputLength == 0) return S_FALSE;
    if (!output || (!source && sourceLength > 0)) return E_FAIL;
    std::uint8_t* out = *output;
    if (allocate) {
        out = new (std::nothrow) std::uint8_t[outputLength];
        if (!out) return E_FAIL;
        *output = out;
    }
    if (!out) return E_FAIL;

    const DecodeOutcome outcome =
        DecodeItems<true, true>(static_cast<const std::uint8_t*>(source), sourceLength, out, outputLength);
    if (consumed) *consumed = outcome.consumed;
    return outcome.end == DecodeEnd::OutputFull ? S_OK : E_FAIL;
}

HRESULT KLibLZSS::Encode(const void* source, std::uint32_t sourceLength, std::uint8_t** output,
                         std::uint32_t* outputLength, bool allocate) {
    if (!source || sourceLength == 0) return S_FALSE;
    if (!output || !outputLength) return E_FAIL;
    std::uint32_t capacity = *outputLength;
    if (allocate && capacity == 0) capacity = ClampToU32(2 * std::uint64_t{sourceLength});
    *outputLength = 0;
    std::uint8_t* out = *output;
    if (allocate) {
        out = new (std::nothrow) std::uint8_t[capacity];
        if (!out) return E_FAIL;
        *output = out;
    }
    if (!out) return E_FAIL;

    std::uint64_t total = 0;
    const bool packed = EncodeGroups(static_cast<const std::uint8_t*>(source), sourceLength,
                                     [&](const std::uint8_t* group, std::uint32_t size) {
                                         total += size;
                                         if (total > capacity) return false;
                                         std::memcpy(out + total - size, group, size);
                                         return true;
                                     });
    *outputLength = ClampToU32(total);
    if (!packed) {
        if (allocate) {
            delete[] out;
            *output = nullptr;
        }
        return E_FAIL;
    }
    return S_OK;
}

std::uint32_t KLibLZSS::GetEncodedSize(const void* source, std::uint32_t sourceLength) {
    if (!source || sourceLength == 0) return 0;
    std::uint64_t total = 0;
    EncodeGroups(static_cast<const std::uint8_t*>(source), sourceLength,
                 [&](const std::uint8_t*, std::uint32_t size) {
                     total += size;
                     return true;
                 });
    return ClampToU32(total);
}

HRESULT KLibLZSS::EncodeTo(const void* source, std::uint8_t** output, std::uint32_t sourceLength,
                           std::uint32_t* outputLength, bool write) {
    if (!source || sourceLength == 0) return S_FALSE;
    if (!outputLength || (write && !output)) return E_FAIL;
    const std::uint64_t capacity = 2 * std::uint64_t{sourceLength};
    std::uint8_t* out = nullptr;
    if (write) {
        out = new (std::nothrow) std::uint8_t[capacity];
        if (!out) return E_FAIL;
        *output = out;
    }

    std::uint64_t total = 0;
    const bool packed = EncodeGroups(static_cast<const std::uint8_t*>(source), sourceLength,
                                     [&](const std::uint8_t* group, std::uint32_t size) {
                                         total += size;
                                         if (total >= capacity) return false;
                                         if (out) std::memcpy(out + total - size, group, size);
                                         return true;
                                     });
    *outputLength = ClampToU32(total);
    return packed ? S_OK : S_FALSE;
}

void KLibLZSS::InitTrees() {
    std::fill(std::begin(m_right) + kWindowSize + 1, std::end(m_right), kAbsent);
    std::fill(std::begin(m_parent), std::begin(m_parent) + kWindowSize, kAbsent);
}

template <class Sink>
bool KLibLZSS::EncodeGroups(const std::uint8_t* source, std::uint32_t sourceLength, Sink&& sink) {
    InitTrees();
    // The whole window starts cleared, so that comparisons past the input's
    // end see the same bytes on every call.
    std::memset(m_window, 0, sizeof(m_window));
    int s = 0;
    int r = kWindowStart;
    std::uint32_t in = 0;
    int len = 0;
    for (; len < kLongestMatch && in < sourceLength; ++len) m_window[r + len] = source[in++];
    if (len == 0) return true;
    for (int i = 1; i <= kLongestMatch; ++i) InsertNode(r - i);
    InsertNode(r);

    std::uint8_t group[kLargestGroupSource];
    std::uint32_t used = 1;
    unsigned mask = 1;
    group[0] = 0;
    do {
        if (m_matchLength > len) m_matchLength = len;
        if (m_matchLength < kShortestMatch) {
            m_matchLength = 1;
            group[0] |= mask;
            group[used++] = m_window[r];
        } else {
            group[used++] = static_cast<std::uint8_t>(m_matchPosition);
            group[used++] = static_cast<std::uint8_t>(((m_matchPosition >> 4) & 0xF0) |
                                                      ((m_matchLength - kShortestMatch) ^ 0x0F));
        }
        mask <<= 1;
        if (mask == 0x100) {
            if (!sink(group, used)) return false;
            group[0] = 0;
            used = 1;
            mask = 1;
        }
        const int consumed = m_matchLength;
        int i = 0;
        for (; i < consumed && in < sourceLength; ++i) {
            DeleteNode(s);
            const std::uint8_t c = source[in++];
            m_window[s] = c;
            // The mirror past the end lets an 18-byte comparison run without wrapping.
            if (s < kLongestMatch - 1) m_window[s + kWindowSize] = c;
            s = (s + 1) & kWindowMask;
            r = (r + 1) & kWindowMask;
            InsertNode(r);
        }
        for (; i < consumed; ++i) {
            DeleteNode(s);
            s = (s + 1) & kWindowMask;
            r = (r + 1) & kWindowMask;
            if (--len) InsertNode(r);
        }
    } while (len > 0);
    if (used > 1) return sink(group, used);
    return true;
}

void KLibLZSS::InsertNode(int r) {
    int cmp = 1;
    const std::uint8_t* key = &m_window[r];
    int p = kWindowSize + 1 + key[0];
    m_right[r] = m_left[r] = kAbsent;
    m_matchLength = 0;
    for (;;) {
        if (cmp >= 0) {
            if (m_right[p] == kAbsent) {
                m_right[p] = r;
                m_parent[r] = p;
                return;
            }
            p = m_right[p];
        } else {
            if (m_left[p] == kAbsent) {
                m_left[p] = r;
                m_parent[r] = p;
                return;
            }
            p = m_left[p];
        }
        int i = 1;
        for (; i < kLongestMatch; ++i) {
            cmp = key[i] - m_window[p + i];
            if (cmp != 0) break;
        }
        if (i > m_matchLength) {
            m_matchPosition = p;
            m_matchLength = i;
            if (i >= kLongestMatch) break;
        }
    }
    // An equal string: the newer position takes the older one's place.
    m_parent[r] = m_parent[p];
    m_left[r] = m_left[p];
    m_right[r] = m_right[p];
    m_parent[m_left[p]] = r;
    m_parent[m_right[p]] = r;
    if (m_right[m_parent[p]] == p) {
        m_right[m_parent[p]] = r;
    } else {
        m_left[m_parent[p]] = r;
    }
    m_parent[p] = kAbsent;
}

void KLibLZSS::DeleteNode(int p) {
    if (m_parent[p] == kAbsent) return;
    int q;
    if (m_right[p] == kAbsent) {
        q = m_left[p];
    } else if (m_left[p] == kAbsent) {
        q = m_right[p];
    } else {
        q = m_left[p];
        if (m_right[q] != kAbsent) {
            do {
                q = m_right[q];
            } while (m_right[q] != kAbsent);
            m_right[m_parent[q]] = m_left[q];
            m_parent[m_left[q]] = m_parent[q];
            m_left[q] = m_left[p];
            m_parent[m_left[p]] = q;
        }
        m_right[q] = m_right[p];
        m_parent[m_right[p]] = q;
    }
    m_parent[q] = m_parent[p];
    if (m_right[m_parent[p]] == p) {
        m_right[m_parent[p]] = q;
    } else {
        m_left[m_parent[p]] = q;
    }
    m_parent[p] = kAbsent;
}
