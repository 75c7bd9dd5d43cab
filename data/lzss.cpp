#include "data/lzss.h"

#include <algorithm>
#include <bit>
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

template <class Sink>
bool KLibLZSS::EncodeGroups(const std::uint8_t* source, std::uint32_t sourceLength, Sink&& sink) {
    LzssMatchFinder& finder = m_finder;
    finder.Reset();
    std::uint8_t* const window = finder.m_window;
    int s = 0;
    int r = kWindowStart;
    std::uint32_t in = 0;
    int len = 0;
    for (; len < kLongestMatch && in < sourceLength; ++len) finder.Store(r + len, source[in++]);
    if (len == 0) return true;
    for (int i = 1; i <= kLongestMatch; ++i) finder.Insert(r - i, window + r - i, false);
    finder.Insert(r, window + r, true);

    std::uint8_t group[kLargestGroupSource];
    std::uint32_t used = 1;
    unsigned mask = 1;
    group[0] = 0;
    do {
        int matchLength = std::min(finder.m_matchLength, len);
        if (matchLength < kShortestMatch) {
            matchLength = 1;
            group[0] |= mask;
            group[used++] = window[r];
        } else {
            const int position = finder.m_matchPosition;
            group[used++] = static_cast<std::uint8_t>(position);
            group[used++] =
                static_cast<std::uint8_t>(((position >> 4) & 0xF0) | ((matchLength - kShortestMatch) ^ 0x0F));
        }
        mask <<= 1;
        if (mask == 0x100) {
            if (!sink(group, used)) return false;
            group[0] = 0;
            used = 1;
            mask = 1;
        }
        // Only the match found for the last string inserted here is used.
        const int fromSource = static_cast<int>(std::min<std::uint32_t>(matchLength, sourceLength - in));
        int i = 0;
        for (; i < fromSource; ++i) {
            finder.Remove(s);
            finder.Store(s, source[in++]);
            s = (s + 1) & kWindowMask;
            r = (r + 1) & kWindowMask;
            // While input remains the string at r is the last 18 bytes read:
            // reading them from the source spares loads of bytes just stored.
            finder.Insert(r, source + in - kLongestMatch, i == matchLength - 1);
        }
        for (; i < matchLength; ++i) {
            finder.Remove(s);
            s = (s + 1) & kWindowMask;
            r = (r + 1) & kWindowMask;
            if (--len) finder.Insert(r, window + r, i == matchLength - 1);
        }
    } while (len > 0);
    if (used > 1) return sink(group, used);
    return true;
}

// The match finder.

namespace {

constexpr int kLeft = 0;
constexpr int kRight = 1;
constexpr int kRootBase = KLibLZSS::kWindowSize + 1;
constexpr std::uint16_t kNoPosition = 0xFFFF;
// Steps along the sorted list from a hint before the tree is used instead.
constexpr int kWalkLimit = 8;
// Strings sharing the match's start looked at before the tree is used instead.
constexpr int kScanLimit = 24;

inline std::uint64_t BigEndianWord(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

struct Comparison {
    int order;   // < 0: a sorts before b; 0: equal
    int shared;  // leading bytes in common, 0 to 18
};

// Compares two 18-byte strings known to share their first `known` bytes,
// eight bytes at a time (the last word overlaps the one before it).
inline Comparison CompareStrings(const std::uint8_t* a, const std::uint8_t* b, int known) {
    constexpr int kLastWord = KLibLZSS::kLongestMatch - 8;
    for (;;) {
        const int at = std::min(known, kLastWord);
        const std::uint64_t x = BigEndianWord(a + at);
        const std::uint64_t y = BigEndianWord(b + at);
        if (x != y) return {x < y ? -1 : 1, at + (std::countl_zero(x ^ y) >> 3)};
        if (at == kLastWord) return {0, KLibLZSS::kLongestMatch};
        known = at + 8;
    }
}

inline unsigned RecentSlot(const std::uint8_t* key) {
    std::uint32_t start;
    std::memcpy(&start, key, sizeof start);
    return ((start & 0xFFFFFFu) * 2654435761u) >> 20;
}

}  // namespace

// Where a string goes: between two list neighbours (a root when there is none
// on that side), or onto an equal string.
struct LzssMatchFinder::Place {
    int before;
    int after;
    int sharedBefore = 0;
    int sharedAfter = 0;
    int equal = kAbsent;
};

void LzssMatchFinder::Reset() {
    for (int root = kRootBase; root < kRootBase + 256; ++root) {
        m_nodes[root].child[kRight] = kAbsent;
        m_nodes[root].previous = m_nodes[root].next = static_cast<std::uint16_t>(root);
    }
    std::fill(std::begin(m_nodeAt), std::end(m_nodeAt), kAbsent);
    m_nodes[kAbsent].position = kNoPosition;
    for (int i = 0; i < kWindowSize; ++i) m_freeNodes[i] = static_cast<std::uint16_t>(kWindowSize - 1 - i);
    m_freeCount = kWindowSize;
    // The whole window starts cleared, so that comparisons past the input's
    // end see the same bytes on every call.
    std::memset(m_window, 0, sizeof m_window);
    m_clock = 0;
    m_lastInserted = -1;
    m_lastMatchLength = 0;
    m_matchLength = 0;
}

inline void LzssMatchFinder::Insert(int position, const std::uint8_t* key, bool matchUsed) {
    constexpr int kMask = kWindowSize - 1;
    const bool follows = m_lastInserted == ((position - 1) & kMask);
    m_lastInserted = position;
    // Inside a run of strings equal to earlier ones: the string after the last
    // one's equal shares 17 bytes with this one, and is equal when the last
    // byte is.
    if (follows && m_lastMatchLength == kLongestMatch) {
        const int next = (m_lastMatch + 1) & kMask;
        if (key[kLongestMatch - 1] == m_window[next + kLongestMatch - 1]) {
            m_recent[RecentSlot(key)] = static_cast<std::uint16_t>(position);
            TakeOver(m_nodeAt[next], position);
            return;
        }
    }
    const int root = kRootBase + key[0];
    Place place{root, root};
    if (!(follows && FindNearLastMatch(key, root, place)) && !FindNearRecent(key, root, place)) {
        DescendToPlace(key, root, place);
    }
    m_recent[RecentSlot(key)] = static_cast<std::uint16_t>(position);
    if (place.equal != kAbsent) {
        TakeOver(place.equal, position);
        return;
    }
    AddNode(position, place, root);
    const int length = std::max(place.sharedBefore, place.sharedAfter);
    m_matchLength = length;
    m_lastMatchLength = length;
    m_lastMatch = StringOf(place.sharedBefore >= place.sharedAfter ? place.before : place.after);
    if (matchUsed && length >= KLibLZSS::kShortestMatch) {
        m_matchPosition = StringOf(OldestSharing(key, root, place, length));
    }
}

// The string after the last one's best neighbour shares all but the first of
// their common bytes with this one, so this one sorts right beside it. That
// string, or an equal one that took its slot, is always in the trees.
inline bool LzssMatchFinder::FindNearLastMatch(const std::uint8_t* key, int root, Place& place) const {
    constexpr int kMask = kWindowSize - 1;
    if (m_lastMatchLength < 2) return false;
    const int hint = (m_lastMatch + 1) & kMask;
    const Comparison c = CompareStrings(m_window + hint, key, m_lastMatchLength - 1);
    return WalkToPlace(m_nodeAt[hint], c.order, c.shared, key, root, place);
}

// The last string inserted with the same first three bytes (by hash; checked).
inline bool LzssMatchFinder::FindNearRecent(const std::uint8_t* key, int root, Place& place) const {
    const int hint = m_recent[RecentSlot(key)];
    const int node = m_nodeAt[hint];
    if (node == kAbsent) return false;
    const Comparison c = CompareStrings(m_window + hint, key, 0);
    if (c.shared < 3) return false;
    return WalkToPlace(node, c.order, c.shared, key, root, place);
}

// From a node of the key's tree whose string compares to the key as `order`
// with `shared` common bytes, along the list to the key's place. The bytes a
// list neighbour shares with its predecessor often decide its side without
// reading it: fewer than the walker shares with the key puts it past the key.
inline bool LzssMatchFinder::WalkToPlace(int start, int order, int shared, const std::uint8_t* key, int root,
                                  Place& place) const {
    if (order == 0) {
        place.equal = start;
        return true;
    }
    int at = start;
    if (order < 0) {
        for (int step = 0; step < kWalkLimit; ++step) {
            const int next = m_nodes[at].next;
            if (next == root) {
                place = {at, next, shared, 0};
                return true;
            }
            const int between = m_nodes[at].sharedWithNext;
            if (between == shared) {
                const Comparison c = CompareStrings(m_window + StringOf(next), key, shared);
                if (c.order == 0) {
                    place.equal = next;
                    return true;
                }
                if (c.order > 0) {
                    place = {at, next, shared, c.shared};
                    return true;
                }
                shared = c.shared;
            } else if (between < shared) {
                place = {at, next, shared, between};
                return true;
            }
            at = next;
        }
        return false;
    }
    for (int step = 0; step < kWalkLimit; ++step) {
        const int previous = m_nodes[at].previous;
        if (previous == root) {
            place = {previous, at, 0, shared};
            return true;
        }
        const int between = m_nodes[previous].sharedWithNext;
        if (between == shared) {
            const Comparison c = CompareStrings(m_window + StringOf(previous), key, shared);
            if (c.order == 0) {
                place.equal = previous;
                return true;
            }
            if (c.order < 0) {
                place = {previous, at, c.shared, shared};
                return true;
            }
            shared = c.shared;
        } else if (between < shared) {
            place = {previous, at, between, shared};
            return true;
        }
        at = previous;
    }
    return false;
}

// The classic search down the key's tree. The key shares with every string
// between two bounds at least what it shares with the nearer of them.
void LzssMatchFinder::DescendToPlace(const std::uint8_t* key, int root, Place& place) const {
    int node = m_nodes[root].child[kRight];
    while (node != kAbsent) {
        const Comparison c =
            CompareStrings(key, m_window + StringOf(node), std::min(place.sharedBefore, place.sharedAfter));
        if (c.order == 0) {
            place.equal = node;
            return;
        }
        if (c.order > 0) {
            place.before = node;
            place.sharedBefore = c.shared;
        } else {
            place.after = node;
            place.sharedAfter = c.shared;
        }
        node = m_nodes[node].child[c.order > 0];
    }
}

// An equal string: the newer position takes the older one's node.
inline void LzssMatchFinder::TakeOver(int node, int position) {
    const int older = StringOf(node);
    m_nodes[node].position = static_cast<std::uint16_t>(position);
    m_nodeAt[position] = static_cast<std::uint16_t>(node);
    m_matchPosition = older;
    m_matchLength = kLongestMatch;
    m_lastMatch = older;
    m_lastMatchLength = kLongestMatch;
}

// A new leaf: the right child of the string before it when that has none,
// else the left child of the string after it (one of the two is below the
// other, and the lower one has the free side).
inline void LzssMatchFinder::AddNode(int position, const Place& place, int root) {
    const int node = m_freeNodes[--m_freeCount];
    // Branch-free: which one it is follows the data, not a pattern.
    const bool underBefore = (place.before != root) & (m_nodes[place.before].child[kRight] == kAbsent);
    const int parent = underBefore | (place.after == root) ? place.before : place.after;
    m_nodes[parent].child[parent == place.before] = static_cast<std::uint16_t>(node);
    Node& added = m_nodes[node];
    added.position = static_cast<std::uint16_t>(position);
    added.parent = static_cast<std::uint16_t>(parent);
    added.child[kLeft] = added.child[kRight] = kAbsent;
    added.previous = static_cast<std::uint16_t>(place.before);
    added.next = static_cast<std::uint16_t>(place.after);
    added.sharedWithNext = static_cast<std::uint8_t>(place.sharedAfter);
    m_nodes[place.before].next = static_cast<std::uint16_t>(node);
    m_nodes[place.before].sharedWithNext = static_cast<std::uint8_t>(place.sharedBefore);
    m_nodes[place.after].previous = static_cast<std::uint16_t>(node);
    m_nodeAt[position] = static_cast<std::uint16_t>(node);
    m_age[node] = ++m_clock;
}

// The strings sharing `length` bytes with the key sit together around its
// place; the highest node among them is the first one a walk down the tree
// meets, and the oldest. A long run of them is left to that walk.
int LzssMatchFinder::OldestSharing(const std::uint8_t* key, int root, const Place& place, int length) const {
    std::uint64_t oldestAge = UINT64_MAX;
    int oldest = kAbsent;
    int budget = kScanLimit;
    if (place.sharedBefore == length) {
        for (int node = place.before;; node = m_nodes[node].previous) {
            if (m_age[node] < oldestAge) {
                oldestAge = m_age[node];
                oldest = node;
            }
            const int previous = m_nodes[node].previous;
            if (previous == root || m_nodes[previous].sharedWithNext < length) break;
            if (--budget == 0) return FirstOnPathSharing(key, root, length);
        }
    }
    if (place.sharedAfter == length) {
        for (int node = place.after;; node = m_nodes[node].next) {
            if (m_age[node] < oldestAge) {
                oldestAge = m_age[node];
                oldest = node;
            }
            if (m_nodes[node].next == root || m_nodes[node].sharedWithNext < length) break;
            if (--budget == 0) return FirstOnPathSharing(key, root, length);
        }
    }
    return oldest;
}

// The first node on the key's tree path sharing `length` bytes with it. The
// key's own node is below it, so the walk ends before reaching it.
int LzssMatchFinder::FirstOnPathSharing(const std::uint8_t* key, int root, int length) const {
    int sharedBelow = 0;
    int sharedAbove = 0;
    int node = m_nodes[root].child[kRight];
    for (;;) {
        const Comparison c = CompareStrings(key, m_window + StringOf(node), std::min(sharedBelow, sharedAbove));
        if (c.shared >= length) return node;
        (c.order > 0 ? sharedBelow : sharedAbove) = c.shared;
        node = m_nodes[node].child[c.order > 0];
    }
}

// As the classic coder deletes: a node with two children is replaced by the
// right-most node of its left subtree, its neighbour before it in the list,
// which also takes over its age.
inline void LzssMatchFinder::Remove(int position) {
    const int node = m_nodeAt[position];
    m_nodeAt[position] = kAbsent;
    if (StringOf(node) != position) return;  // absent (no valid position), or taken over
    Node& gone = m_nodes[node];
    const int left = gone.child[kLeft];
    const int right = gone.child[kRight];
    int replacement;
    if (left == kAbsent || right == kAbsent) {
        replacement = left ^ right ^ kAbsent;  // the one present, if any
    } else {
        replacement = gone.previous;
        Node& moved = m_nodes[replacement];
        m_age[replacement] = m_age[node];
        if (replacement != left) {
            m_nodes[moved.parent].child[kRight] = moved.child[kLeft];
            m_nodes[moved.child[kLeft]].parent = moved.parent;
            moved.child[kLeft] = static_cast<std::uint16_t>(left);
            m_nodes[left].parent = static_cast<std::uint16_t>(replacement);
        }
        moved.child[kRight] = static_cast<std::uint16_t>(right);
        m_nodes[right].parent = static_cast<std::uint16_t>(replacement);
    }
    m_nodes[replacement].parent = gone.parent;
    Node& parent = m_nodes[gone.parent];
    parent.child[parent.child[kRight] == node] = static_cast<std::uint16_t>(replacement);

    Node& previous = m_nodes[gone.previous];
    previous.sharedWithNext = std::min(previous.sharedWithNext, gone.sharedWithNext);
    previous.next = gone.next;
    m_nodes[gone.next].previous = gone.previous;
    m_freeNodes[m_freeCount++] = static_cast<std::uint16_t>(node);
}
