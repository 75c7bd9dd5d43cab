#include "data/lzss.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <span>

#include "platform/system/cpu.h"
#include "platform/system/parallel.h"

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

// One coding pass: the window's indices, the finder's cursor and the group
// being filled, so that a pass can stop after any item and go on later.
struct LzssEncodeRun {
    static constexpr int kLongestMatch = KLibLZSS::kLongestMatch;
    static constexpr int kShortestMatch = KLibLZSS::kShortestMatch;

    LzssMatchFinder& finder;
    const std::uint8_t* source;
    std::uint32_t sourceLength;
    LzssMatchFinder::Cursor cursor;
    int s = 0;
    int r = KLibLZSS::kWindowStart;
    std::uint32_t in = 0;
    int len = 0;
    std::uint8_t group[kLargestGroupSource] = {};
    std::uint32_t used = 1;
    unsigned mask = 1;

    LzssEncodeRun(LzssMatchFinder& finder, const std::uint8_t* source, std::uint32_t sourceLength)
        : finder(finder), source(source), sourceLength(sourceLength) {}

    void Start() {
        finder.Reset();
        for (; len < kLongestMatch && in < sourceLength; ++len) finder.Store(r + len, source[in++]);
        if (len == 0) return;
        std::uint8_t* const window = finder.m_window;
        for (int i = 1; i <= kLongestMatch; ++i) finder.Insert(cursor, r - i, window + r - i, false);
        finder.Insert(cursor, r, window + r, true);
        finder.LinkFollowers(r - kLongestMatch, r);
    }

    // Codes items while they start before `stopAt` (a source offset). False
    // when the sink stopped.
    template <class Sink, class Tap>
    bool Continue(std::uint32_t stopAt, Sink& sink, Tap& tap);

    template <class Sink>
    bool Finish(Sink& sink) {
        return used > 1 ? sink(static_cast<const std::uint8_t*>(group), used) : true;
    }
};

// What a plain pass reports: nothing.
struct NoTap {
    static constexpr bool kActive = false;
    std::uint32_t nextCheckpoint = 0;
    void GroupStarts(std::uint32_t) {}
    std::uint32_t Checkpoint(const LzssMatchFinder&, std::uint32_t stopAt) { return stopAt; }
};

template <class Sink, class Tap>
bool LzssEncodeRun::Continue(std::uint32_t stopAt, Sink& sink, Tap& tap) {
    // The state carried from string to string lives here, in registers.
    LzssMatchFinder& finder = this->finder;
    LzssMatchFinder::Cursor cursor = this->cursor;
    std::uint8_t* const window = finder.m_window;
    const std::uint8_t* const source = this->source;
    const std::uint32_t sourceLength = this->sourceLength;
    int s = this->s;
    int r = this->r;
    std::uint32_t in = this->in;
    int len = this->len;
    std::uint32_t used = this->used;
    unsigned mask = this->mask;
    bool going = true;
    while (len > 0 && in - static_cast<std::uint32_t>(len) < stopAt) {
        if constexpr (Tap::kActive) {
            if (mask == 1) tap.GroupStarts(in - static_cast<std::uint32_t>(len));
        }
        int matchLength = std::min(cursor.matchLength, len);
        if (matchLength < kShortestMatch) {
            matchLength = 1;
            group[0] |= mask;
            group[used++] = window[r];
        } else {
            const int position = cursor.matchPosition;
            group[used++] = static_cast<std::uint8_t>(position);
            group[used++] =
                static_cast<std::uint8_t>(((position >> 4) & 0xF0) | ((matchLength - kShortestMatch) ^ 0x0F));
        }
        mask <<= 1;
        if (mask == 0x100) {
            if (!sink(static_cast<const std::uint8_t*>(group), used)) {
                going = false;
                break;
            }
            group[0] = 0;
            used = 1;
            mask = 1;
        }
        // Only the match found for the last string inserted here is used.
        const int fromSource = static_cast<int>(std::min<std::uint32_t>(matchLength, sourceLength - in));
        int i = 0;
        for (; i < fromSource; ++i) {
            finder.Remove(cursor, s);
            finder.Store(s, source[in++]);
            s = (s + 1) & kWindowMask;
            r = (r + 1) & kWindowMask;
            // While input remains the string at r is the last 18 bytes read:
            // reading them from the source spares loads of bytes just stored.
            finder.Insert(cursor, r, source + in - kLongestMatch, i == matchLength - 1);
            if constexpr (Tap::kActive) {
                if (in == tap.nextCheckpoint) stopAt = tap.Checkpoint(finder, stopAt);
            }
        }
        for (; i < matchLength; ++i) {
            finder.Remove(cursor, s);
            s = (s + 1) & kWindowMask;
            r = (r + 1) & kWindowMask;
            if (--len) finder.Insert(cursor, r, window + r, i == matchLength - 1);
        }
    }
    this->cursor = cursor;
    this->s = s;
    this->r = r;
    this->in = in;
    this->len = len;
    this->used = used;
    this->mask = mask;
    return going;
}

namespace {

// Long inputs are coded in several passes at once, each starting at its own
// part of the source. What the finder picks depends on more than the
// window's bytes: the tie rule follows its trees' shape, which remembers
// strings long gone. But from a moment when two passes hold trees of the same
// shape, every later choice is the same in both (the ages behind the tie rule
// only ever matter through the shape, see RecordShape). So each pass after the first
// starts a little early to fill its window, the pass before it and itself
// record the trees' shape at a few points past that, and at the first point
// where the shapes agree and both passes then code an item at the same
// offset, the output goes on from the earlier pass's items to the later
// one's: the bytes one pass alone packs. Where no shape agrees (text and busy
// pictures keep their trees' history long) the earlier pass goes on through
// the later one's part.
constexpr std::uint32_t kDefaultParallelFrom = 1u << 19;
std::atomic<std::uint32_t> parallelFrom{kDefaultParallelFrom};
std::atomic<std::uint32_t> parallelJoins{0};
constexpr int kMostPasses = 4;
// A pass's bytes before the first checkpoint, then between checkpoints; the
// checkpoints span at most a quarter of a pass's part.
constexpr int kMostCheckpoints = 24;
constexpr std::uint32_t kWarmUp = 16384;
constexpr std::uint32_t kCheckpointStep = 16384;
// How far past a checkpoint the earlier pass codes to find an item both
// passes code.
constexpr std::uint32_t kJoinReach = 8192;
// Before a later pass starts, a short one starting this far before it codes
// to its first checkpoints. Where no shape of theirs agrees there and more
// than a few positions still have other parents at the last one, the source
// keeps its trees' history long, and the later pass stops rather than code a
// part that no pass is likely to hand over to. (Parts of wide pictures that
// were handed over came to 18 or fewer; parts of a busy narrow picture that
// never were stayed at 31 to 71, text at 300 and more.)
constexpr std::uint32_t kProbeLead = 8192;
constexpr int kProbeCheckpoints = 4;
constexpr std::ptrdiff_t kProbeGiveUp = 24;
constexpr std::size_t kShapeSize = KLibLZSS::kWindowSize;

std::uint32_t ParallelEncodeThreshold() { return parallelFrom.load(std::memory_order_relaxed); }

// The finders a call codes with (one per pass and one per later pass's short
// pass) and the passes' buffers. Each thread keeps its own set from call to
// call: a finder's tables (140 KB) are set up afresh by every pass anyway,
// and memory the process has just been given costs a page fault on its first
// touch, which for a long source's passes took as long as coding. So a call
// only allocates what earlier calls on its thread did not. A call made on a
// thread while its set is taken (an encoder called from inside one) gets a
// set of its own.
constexpr int kLeasedFinderCount = 1 + 2 * (kMostPasses - 1);
// Buffers beyond this many bytes in all are given back after the call.
constexpr std::size_t kMostKeptBufferBytes = std::size_t{96} << 20;

// A buffer that keeps its room from call to call.
template <class T>
class LzssKeptBuffer {
public:
    // Room for `count` items (the old contents are not kept); null when
    // memory is short.
    T* Room(std::size_t count) {
        if (capacity_ < count) {
            data_.reset();
            capacity_ = 0;
            data_.reset(new (std::nothrow) T[count]);
            if (!data_) return nullptr;
            capacity_ = count;
        }
        return data_.get();
    }
    std::size_t Bytes() const { return capacity_ * sizeof(T); }
    void Release() {
        data_.reset();
        capacity_ = 0;
    }

private:
    std::unique_ptr<T[]> data_;
    std::size_t capacity_ = 0;
};

struct LzssPassBuffers {
    LzssKeptBuffer<std::uint8_t> bytes;
    LzssKeptBuffer<std::uint32_t> groupItem, groupByte;
    LzssKeptBuffer<std::uint16_t> shapes, probe, junctionShapes;

    std::size_t Bytes() const {
        return bytes.Bytes() + groupItem.Bytes() + groupByte.Bytes() + shapes.Bytes() + probe.Bytes() +
               junctionShapes.Bytes();
    }
    void Release() {
        bytes.Release();
        groupItem.Release();
        groupByte.Release();
        shapes.Release();
        probe.Release();
        junctionShapes.Release();
    }
};

struct LzssKeptScratch {
    std::unique_ptr<LzssMatchFinder> finders[kLeasedFinderCount];
    LzssPassBuffers passes[kMostPasses];
    bool taken = false;
};

class LzssScratchLease {
public:
    LzssScratchLease() {
        thread_local LzssKeptScratch kept;
        if (kept.taken) {
            own_ = std::make_unique<LzssKeptScratch>();
            set_ = own_.get();
        } else {
            set_ = &kept;
        }
        set_->taken = true;
    }
    ~LzssScratchLease() {
        std::size_t kept = 0;
        for (const LzssPassBuffers& buffers : set_->passes) kept += buffers.Bytes();
        if (kept > kMostKeptBufferBytes) {
            for (LzssPassBuffers& buffers : set_->passes) buffers.Release();
        }
        set_->taken = false;
    }
    LzssScratchLease(const LzssScratchLease&) = delete;
    LzssScratchLease& operator=(const LzssScratchLease&) = delete;

    // Finder `index` of the set, made on first use; null when memory is short.
    LzssMatchFinder* Finder(int index) {
        std::unique_ptr<LzssMatchFinder>& finder = set_->finders[index];
        if (!finder) finder.reset(new (std::nothrow) LzssMatchFinder);
        return finder.get();
    }
    LzssPassBuffers& Buffers(int pass) { return set_->passes[pass]; }

private:
    LzssKeptScratch* set_ = nullptr;
    std::unique_ptr<LzssKeptScratch> own_;
};

// Where one pass may hand over to the next: the checkpoints (source offsets
// of the input count at which shapes are recorded) and the later pass's
// shapes there. An earlier pass keeps its own.
struct Junction {
    int checkpoints = 0;
    std::uint32_t at[kMostCheckpoints] = {};
    std::uint16_t* shapes = nullptr;
    std::atomic<int> recorded{0};
    // Set when no pass can hand over here any more: the later pass stops.
    std::atomic<bool> abandoned{false};

    std::uint16_t* Shape(int k) const { return &shapes[static_cast<std::size_t>(k) * kShapeSize]; }
    // Whether the later pass has recorded checkpoint k with this shape and
    // goes on.
    bool Agrees(const std::uint16_t* shape, int k) const {
        return recorded.load(std::memory_order_acquire) > k && !abandoned.load(std::memory_order_acquire) &&
               std::equal(shape, shape + kShapeSize, Shape(k));
    }
};

// A pass that keeps its groups with the source offset of each one's first
// item, and records shapes at the junction where it starts (as the later
// pass) and at the one where it may hand over (as the earlier pass).
struct BufferedPass {
    static constexpr bool kActive = true;

    std::uint32_t base = 0;  // source offset of the pass's first byte
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::uint32_t* groupItem = nullptr;  // source offsets
    std::uint32_t* groupByte = nullptr;  // where each group starts in bytes
    std::size_t groups = 0;
    bool finished = false;  // coded to the end, last group included

    Junction* junctions = nullptr;  // junction i: where pass i may take over
    int passes = 0;
    int index = 0;
    int ending = 0;  // the junction it may hand over at (passes: none)
    // The first pass is the one whose choices are always right: when a
    // junction fails for it, it abandons the next pass and goes on.
    bool goesOn = false;
    std::uint16_t* shapes = nullptr;  // its own at the ending junction
    int recorded = 0;
    bool starting = false;  // still at the checkpoints where it starts
    std::uint16_t* probe = nullptr;  // the short pass's shapes there
    int probed = 0;
    bool probeAgreed = false;
    int k = 0;
    std::uint32_t nextCheckpoint = 0;  // the pass's own input count

    // Room for the rest of the source from `base`: at worst all literals, a
    // flag byte per eight; and a whole group's room past the last one, which
    // Append copies whatever the group's size.
    bool Allocate(std::uint32_t covered, LzssPassBuffers& buffers) {
        const std::size_t most = std::size_t{covered} / 8 + 2;
        bytes = buffers.bytes.Room(std::size_t{covered} + most + kLargestGroupSource);
        groupItem = buffers.groupItem.Room(most);
        groupByte = buffers.groupByte.Room(most);
        shapes = buffers.shapes.Room(kMostCheckpoints * kShapeSize);
        probe = buffers.probe.Room(kProbeCheckpoints * kShapeSize);
        return bytes && groupItem && groupByte && shapes && probe;
    }

    std::uint16_t* Shape(int checkpoint) const { return &shapes[static_cast<std::size_t>(checkpoint) * kShapeSize]; }
    // The pass's own offset where it stops when no shape agrees at the
    // ending junction.
    std::uint32_t StopAfterEnding() const {
        if (ending >= passes) return UINT32_MAX;
        const Junction& junction = junctions[ending];
        return junction.at[junction.checkpoints - 1] - base + kJoinReach;
    }
    // Aims at the ending junction's checkpoints (after the starting one's,
    // when `fromStart`).
    void Aim(bool fromStart) {
        starting = fromStart && index > 0;
        k = 0;
        recorded = 0;
        const Junction* const junction = starting ? &junctions[index] : ending < passes ? &junctions[ending] : nullptr;
        nextCheckpoint = junction ? junction->at[0] - base : 0;
    }

    void GroupStarts(std::uint32_t offset) { groupItem[groups] = base + offset; }

    // Runs the short pass before this one starts (see kProbeLead).
    void Probe(const std::uint8_t* source, std::uint32_t sourceLength, LzssMatchFinder& finder);

    // Returns the pass's own offset to stop before, `stopAt` or another.
    std::uint32_t Checkpoint(const LzssMatchFinder& finder, std::uint32_t stopAt) {
        if (starting) {
            Junction& junction = junctions[index];
            finder.RecordShape(junction.Shape(k));
            junction.recorded.store(k + 1, std::memory_order_release);
            if (k < probed) {
                const std::uint16_t* const probeShape = &probe[static_cast<std::size_t>(k) * kShapeSize];
                const std::uint16_t* const shape = junction.Shape(k);
                probeAgreed = probeAgreed || std::equal(probeShape, probeShape + kShapeSize, shape);
                if (k + 1 == probed && !probeAgreed &&
                    std::inner_product(probeShape, probeShape + kShapeSize, shape, std::ptrdiff_t{0}, std::plus<>(),
                                       std::not_equal_to<>()) > kProbeGiveUp) {
                    junction.abandoned.store(true, std::memory_order_release);
                    nextCheckpoint = 0;
                    return 0;
                }
            }
            if (++k == junction.checkpoints) {
                k = 0;
                starting = false;
                if (ending >= passes) {
                    nextCheckpoint = 0;
                    return stopAt;
                }
            }
            nextCheckpoint = (starting ? junction : junctions[ending]).at[k] - base;
            return stopAt;
        }
        Junction& junction = junctions[ending];
        finder.RecordShape(Shape(k));
        recorded = k + 1;
        if (junction.Agrees(Shape(k), k)) {
            nextCheckpoint = 0;
            return junction.at[k] - base + kJoinReach;
        }
        if (++k < junction.checkpoints) {
            nextCheckpoint = junction.at[k] - base;
            return stopAt;
        }
        nextCheckpoint = 0;
        if (!goesOn || junction.recorded.load(std::memory_order_acquire) < junction.checkpoints) return stopAt;
        // The later pass recorded some after this one passed them.
        for (int earlier = 0; earlier < junction.checkpoints; ++earlier) {
            if (junction.Agrees(Shape(earlier), earlier)) return 0;
        }
        junction.abandoned.store(true, std::memory_order_relaxed);
        ++ending;
        Aim(false);
        return StopAfterEnding();
    }

    // `group` holds a whole group's room: copying all of it is one fixed
    // move instead of a call, and the bytes past `length` are overwritten by
    // the next group or never read.
    bool Append(const std::uint8_t* group, std::uint32_t length) {
        groupByte[groups++] = static_cast<std::uint32_t>(size);
        std::memcpy(bytes + size, group, kLargestGroupSource);
        size += length;
        return true;
    }
    // The group holding the item at `offset` (the first group for offsets
    // before it).
    std::size_t GroupHolding(std::uint32_t offset) const {
        const std::uint32_t* const begin = groupItem;
        const std::uint32_t* const after = std::upper_bound(begin, begin + groups, offset);
        return after == begin ? 0 : static_cast<std::size_t>(after - begin) - 1;
    }
    std::size_t GroupEnd(std::size_t group) const { return group + 1 < groups ? groupByte[group + 1] : size; }
};

// What the short pass before a later pass records: its shapes at the later
// pass's first checkpoints, then it stops.
struct ProbeTap {
    static constexpr bool kActive = true;
    BufferedPass& pass;
    std::uint32_t start;  // the short pass's source offset
    int k = 0;
    std::uint32_t nextCheckpoint = 0;

    void GroupStarts(std::uint32_t) {}
    std::uint32_t Checkpoint(const LzssMatchFinder& finder, std::uint32_t stopAt) {
        finder.RecordShape(&pass.probe[static_cast<std::size_t>(k) * kShapeSize]);
        const Junction& junction = pass.junctions[pass.index];
        if (++k == std::min(kProbeCheckpoints, junction.checkpoints)) {
            nextCheckpoint = 0;
            return 0;
        }
        nextCheckpoint = junction.at[k] - start;
        return stopAt;
    }
};

void BufferedPass::Probe(const std::uint8_t* source, std::uint32_t sourceLength, LzssMatchFinder& finder) {
    const std::uint32_t start = base - kProbeLead;
    ProbeTap tap{*this, start};
    tap.nextCheckpoint = junctions[index].at[0] - start;
    LzssEncodeRun run(finder, source + start, sourceLength - start);
    auto discard = [](const std::uint8_t*, std::uint32_t) { return true; };
    run.Start();
    run.Continue(UINT32_MAX, discard, tap);
    probed = tap.k;
}

struct PackedItem {
    std::uint32_t offset;  // of the source bytes it stands for
    bool literal;
    std::uint8_t b0, b1;
};

// The items of a pass's groups from a given group on (to the end, or that
// group's only).
class ItemReader {
public:
    ItemReader(const BufferedPass& pass, std::size_t group, bool oneGroup = false)
        : bytes_(pass.bytes),
          end_(oneGroup && group < pass.groups ? pass.GroupEnd(group) : pass.size),
          at_(group < pass.groups ? pass.groupByte[group] : pass.size),
          offset_(group < pass.groups ? pass.groupItem[group] : 0) {}

    bool Next(PackedItem& item) {
        if (left_ == 0) {
            if (at_ >= end_) return false;
            flags_ = bytes_[at_++];
            left_ = 8;
        }
        if (at_ >= end_) return false;
        item.offset = offset_;
        item.literal = (flags_ & 1) != 0;
        item.b0 = bytes_[at_++];
        if (item.literal) {
            offset_ += 1;
        } else {
            if (at_ >= end_) return false;
            item.b1 = bytes_[at_++];
            offset_ += static_cast<std::uint32_t>(KLibLZSS::kLongestMatch) - (item.b1 & 0x0Fu);
        }
        flags_ >>= 1;
        --left_;
        return true;
    }

private:
    const std::uint8_t* bytes_;
    std::size_t end_;
    std::size_t at_;
    std::uint32_t offset_;
    unsigned flags_ = 0;
    int left_ = 0;
};

// Gathers items from the passes into groups for the sink. A pass's whole
// groups go through unchanged while no group is half filled, and otherwise
// split in two: their items' bytes stay in order, only the flag bits move.
template <class Sink>
class GroupBuilder {
public:
    explicit GroupBuilder(Sink& sink) : sink_(sink) {}

    bool Add(const PackedItem& item) {
        if (item.literal) {
            group_[0] |= mask_;
            group_[used_++] = item.b0;
        } else {
            group_[used_++] = item.b0;
            group_[used_++] = item.b1;
        }
        mask_ <<= 1;
        if (mask_ != 0x100) return true;
        const bool going = sink_(static_cast<const std::uint8_t*>(group_), used_);
        group_[0] = 0;
        used_ = 1;
        mask_ = 1;
        return going;
    }

    // The pass's items from offset `from` (an item's) up to `until`.
    bool AddItems(const BufferedPass& pass, std::uint32_t from, std::uint32_t until) {
        for (std::size_t group = pass.GroupHolding(from); group < pass.groups; ++group) {
            if (pass.groupItem[group] >= until) break;
            // Every group but a pass's last holds eight items.
            if (pass.groupItem[group] >= from && group + 1 < pass.groups && pass.groupItem[group + 1] <= until) {
                const std::size_t begin = pass.groupByte[group];
                if (!AddGroup(pass.bytes + begin, static_cast<std::uint32_t>(pass.GroupEnd(group) - begin))) {
                    return false;
                }
                continue;
            }
            PackedItem item{};
            for (ItemReader reader(pass, group, true); reader.Next(item) && item.offset < until;) {
                if (item.offset >= from && !Add(item)) return false;
            }
        }
        return true;
    }

    bool Finish() { return used_ > 1 ? sink_(static_cast<const std::uint8_t*>(group_), used_) : true; }

private:
    // A group of eight items.
    bool AddGroup(const std::uint8_t* group, std::uint32_t size) {
        if (used_ == 1) return sink_(group, size);
        const int held = std::countr_zero(mask_);
        const int taken = 8 - held;
        const unsigned flags = group[0];
        const std::uint32_t takenBytes =
            static_cast<std::uint32_t>(taken + std::popcount(~flags & ((1u << taken) - 1)));
        group_[0] = static_cast<std::uint8_t>(group_[0] | (flags << held));
        std::memcpy(group_ + used_, group + 1, takenBytes);
        const bool going = sink_(static_cast<const std::uint8_t*>(group_), used_ + takenBytes);
        group_[0] = static_cast<std::uint8_t>(flags >> taken);
        used_ = size - takenBytes;
        std::memcpy(group_ + 1, group + 1 + takenBytes, used_ - 1);
        return going;
    }

    Sink& sink_;
    std::uint8_t group_[kLargestGroupSource] = {};
    std::uint32_t used_ = 1;
    unsigned mask_ = 1;
};

// The first offset at or after `from` where both passes code an item.
bool FindCommonItem(const BufferedPass& one, const BufferedPass& two, std::uint32_t from, std::uint32_t& common) {
    ItemReader a(one, one.GroupHolding(from)), b(two, two.GroupHolding(from));
    PackedItem x{}, y{};
    bool moreX = a.Next(x), moreY = b.Next(y);
    while (moreX && moreY) {
        if (x.offset == y.offset && x.offset >= from) {
            common = x.offset;
            return true;
        }
        if (x.offset < y.offset || x.offset < from) {
            moreX = a.Next(x);
        } else {
            moreY = b.Next(y);
        }
    }
    return false;
}

// Nothing (no coding done) when the source is too short to split or memory
// is short.
template <class Sink>
std::optional<bool> EncodeInPasses(LzssScratchLease& lease, const std::uint8_t* source, std::uint32_t sourceLength,
                                   Sink& sink) {
    const std::uint32_t threshold = std::max<std::uint32_t>(ParallelEncodeThreshold(), 1);
    const int passes = static_cast<int>(std::min({std::uint32_t{kMostPasses}, platform::LogicalProcessorCount(),
                                                  sourceLength / threshold}));
    if (passes < 2) return std::nullopt;
    const std::uint32_t part = sourceLength / static_cast<std::uint32_t>(passes);
    const int checkpoints = static_cast<int>(std::clamp<std::uint32_t>(part / 4 / kCheckpointStep, 1, kMostCheckpoints));
    const std::uint32_t reach = kWarmUp + static_cast<std::uint32_t>(checkpoints - 1) * kCheckpointStep + kJoinReach;
    // Each part must hold a window before its own checkpoints and reach past
    // them before the next part starts.
    if (part < 2 * (reach + KLibLZSS::kWindowSize)) return std::nullopt;

    // A window position is the same in every pass for the same source byte,
    // each starting a whole number of windows in.
    LzssMatchFinder* finders[kMostPasses] = {};
    LzssMatchFinder* probeFinders[kMostPasses] = {};
    BufferedPass buffered[kMostPasses];
    Junction junctions[kMostPasses];  // junction i: where pass i may take over
    std::optional<LzssEncodeRun> runs[kMostPasses];
    for (int i = 0; i < passes; ++i) {
        BufferedPass& pass = buffered[i];
        pass.base = i == 0 ? 0 : (static_cast<std::uint32_t>(i) * part) & ~kWindowMask;
        pass.junctions = junctions;
        pass.passes = passes;
        pass.index = i;
        pass.ending = i + 1;
        pass.goesOn = i == 0;
        if (!pass.Allocate(sourceLength - pass.base, lease.Buffers(i))) return std::nullopt;
        if (i > 0) {
            finders[i] = lease.Finder(i);
            probeFinders[i] = lease.Finder(kMostPasses - 1 + i);
            Junction& junction = junctions[i];
            junction.shapes = lease.Buffers(i).junctionShapes.Room(kMostCheckpoints * kShapeSize);
            if (!finders[i] || !probeFinders[i] || !junction.shapes) return std::nullopt;
            junction.checkpoints = checkpoints;
            for (int k = 0; k < checkpoints; ++k) {
                junction.at[k] = pass.base + kWarmUp + static_cast<std::uint32_t>(k) * kCheckpointStep;
            }
        }
        if (i == 0) finders[i] = lease.Finder(0);
        if (!finders[i]) return std::nullopt;
        runs[i].emplace(*finders[i], source + pass.base, sourceLength - pass.base);
    }

    // Codes the pass on to `stopAt` (its own offset), or to the end.
    auto proceed = [&](int i, std::uint32_t stopAt) {
        BufferedPass& pass = buffered[i];
        LzssEncodeRun& run = *runs[i];
        const std::atomic<bool>* const abandoned = i > 0 ? &junctions[i].abandoned : nullptr;
        auto keep = [&pass, abandoned](const std::uint8_t* group, std::uint32_t size) {
            return !(abandoned && abandoned->load(std::memory_order_relaxed)) && pass.Append(group, size);
        };
        if (run.Continue(stopAt, keep, pass) && run.len == 0) pass.finished = run.Finish(keep);
    };
    std::function<void()> tasks[kMostPasses];
    for (int i = 0; i < passes; ++i) {
        tasks[i] = [&, i] {
            if (i > 0) buffered[i].Probe(source, sourceLength, *probeFinders[i]);
            buffered[i].Aim(true);
            runs[i]->Start();
            proceed(i, buffered[i].StopAfterEnding());
        };
    }
    platform::ParallelInvoke(std::span<const std::function<void()>>(tasks, static_cast<std::size_t>(passes)));

    // The passes are joined in order; `current` is the pass whose items go
    // out from offset `from` on.
    GroupBuilder<Sink> builder(sink);
    int current = 0;
    std::uint32_t from = 0;
    while (!buffered[current].finished) {
        BufferedPass& pass = buffered[current];
        LzssEncodeRun& run = *runs[current];
        const int next = pass.ending;
        const Junction& junction = junctions[next];
        // The current pass's unfinished group is read with the rest, then
        // taken back in case that pass has to go on.
        const std::uint32_t unfinished = run.used > 1 ? run.used : 0;
        if (unfinished) pass.Append(run.group, unfinished);
        bool joined = false;
        for (int k = 0; k < pass.recorded && !joined; ++k) {
            if (!junction.Agrees(pass.Shape(k), k)) continue;
            // Items at or after the checkpoint's input count were chosen
            // wholly after it.
            std::uint32_t join = 0;
            if (!FindCommonItem(pass, buffered[next], junction.at[k], join)) break;
            parallelJoins.fetch_add(1, std::memory_order_relaxed);
            if (!builder.AddItems(pass, from, join)) return false;
            current = next;
            from = join;
            joined = true;
        }
        if (joined) continue;
        if (unfinished) {
            --pass.groups;
            pass.size -= unfinished;
        }
        // The current pass goes on through the next one's part, recording its
        // shapes where the pass after that starts.
        pass.ending = next + 1;
        pass.goesOn = false;
        pass.Aim(false);
        proceed(current, pass.StopAfterEnding());
        if (pass.ending >= passes && !pass.finished) return false;  // the sink stopped
    }
    return builder.AddItems(buffered[current], from, UINT32_MAX) && builder.Finish();
}

}  // namespace

void KLibLZSS::SetParallelEncodeThresholdForTesting(std::uint32_t bytes) {
    parallelFrom.store(bytes == 0 ? kDefaultParallelFrom : bytes, std::memory_order_relaxed);
}

std::uint32_t KLibLZSS::ParallelJoinsForTesting() { return parallelJoins.load(std::memory_order_relaxed); }

template <class Sink>
bool KLibLZSS::EncodeGroups(const std::uint8_t* source, std::uint32_t sourceLength, Sink&& sink) {
    LzssScratchLease lease;
    if (sourceLength / 2 >= ParallelEncodeThreshold() && platform::LogicalProcessorCount() > 1) {
        if (const std::optional<bool> packed = EncodeInPasses(lease, source, sourceLength, sink)) return *packed;
    }
    LzssMatchFinder* const finder = lease.Finder(0);
    if (!finder) return false;
    LzssEncodeRun run(*finder, source, sourceLength);
    run.Start();
    NoTap tap;
    return run.Continue(UINT32_MAX, sink, tap) && run.Finish(sink);
}

// The match finder.

namespace {

constexpr int kLeft = 0;
constexpr int kRight = 1;
// Sides of a string's place, and directions along a list.
constexpr int kBefore = 0;
constexpr int kAfter = 1;
constexpr int kRootBase = KLibLZSS::kWindowSize + 1;
constexpr std::uint16_t kNoPosition = 0xFFFF;
// Steps along the sorted list from a hint before the tree is used instead.
constexpr int kWalkLimit = 16;
// Strings sharing the match's start looked at before the tree is used instead.
constexpr int kScanLimit = 8;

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

// The same over the whole strings without branching on where they differ,
// for the walks down the trees, where that is anyone's guess.
inline Comparison CompareWholeStrings(const std::uint8_t* a, const std::uint8_t* b) {
    constexpr int kLastWord = KLibLZSS::kLongestMatch - 8;
    const std::uint64_t a0 = BigEndianWord(a), b0 = BigEndianWord(b);
    const std::uint64_t a1 = BigEndianWord(a + 8), b1 = BigEndianWord(b + 8);
    const std::uint64_t a2 = BigEndianWord(a + kLastWord), b2 = BigEndianWord(b + kLastWord);
    const bool first = a0 != b0;
    const bool second = a1 != b1;
    const std::uint64_t x = first ? a0 : second ? a1 : a2;
    const std::uint64_t y = first ? b0 : second ? b1 : b2;
    const int at = first ? 0 : second ? 8 : kLastWord;
    if (x == y) return {0, KLibLZSS::kLongestMatch};
    return {x < y ? -1 : 1, at + (std::countl_zero(x ^ y) >> 3)};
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
    int node[2];  // before, after
    int shared[2] = {0, 0};
    int equal = kAbsent;
};

void LzssMatchFinder::Reset() {
    for (int root = kRootBase; root < kRootBase + 256; ++root) {
        m_tree[root].child[kRight] = kAbsent;
        m_list[root].link[kBefore] = m_list[root].link[kAfter] = static_cast<std::uint16_t>(root);
    }
    std::fill(std::begin(m_nodeAt), std::end(m_nodeAt), kAbsent);
    m_list[kAbsent].position = kNoPosition;
    for (int i = 0; i < kWindowSize; ++i) m_freeNodes[i] = static_cast<std::uint16_t>(kWindowSize - 1 - i);
    // The whole window starts cleared, so that comparisons past the input's
    // end see the same bytes on every call.
    std::memset(m_window, 0, sizeof m_window);
}

// The string after the last one's best neighbour shares all but the first of
// their common bytes with this one and sorts on the same side of it, so this
// one goes right beside it: no bytes need comparing to start the walk there,
// unless all 18 were equal. That string, or an equal one that took its node,
// is always in the trees. Failing that, a recent string with the same start,
// or the walk down the tree.
[[gnu::always_inline]] inline void LzssMatchFinder::Insert(Cursor& c, int position, const std::uint8_t* key,
                                                          bool matchUsed) {
    constexpr int kMask = kWindowSize - 1;
    const bool follows = c.lastInserted == ((position - 1) & kMask);
    c.lastInserted = position;
    const int root = kRootBase + key[0];
    Place place{{root, root}};
    bool placed = false;
    if (follows && c.lastMatchLength >= 2) {
        const int hint = m_follower[c.lastMatchNode];
        int toward = kBefore + kAfter - c.lastMatchSide;
        if (c.lastMatchLength == kLongestMatch) {
            const int mine = key[kLongestMatch - 1];
            const int theirs = m_window[((c.lastMatch + 1) & kMask) + kLongestMatch - 1];
            if (mine == theirs) {
                m_recent[RecentSlot(key)] = static_cast<std::uint16_t>(position);
                TakeOver(c, hint, position);
                return;
            }
            toward = mine > theirs ? kAfter : kBefore;
        }
        placed = WalkToPlace(hint, toward, c.lastMatchLength - 1, key, root, place);
    }
    const unsigned recent = RecentSlot(key);
    if (!placed && !FindNearRecent(m_recent[recent], key, root, place)) place = DescendToPlace(key, root);
    m_recent[recent] = static_cast<std::uint16_t>(position);
    if (place.equal != kAbsent) {
        TakeOver(c, place.equal, position);
        return;
    }
    const int node = AddNode(c, position, place, root);
    m_follower[c.lastNode] = static_cast<std::uint16_t>(node);
    c.lastNode = node;
    const bool before = place.shared[kBefore] >= place.shared[kAfter];
    const int length = before ? place.shared[kBefore] : place.shared[kAfter];
    c.matchLength = length;
    c.lastMatchLength = length;
    c.lastMatchNode = before ? place.node[kBefore] : place.node[kAfter];
    c.lastMatchSide = before ? kBefore : kAfter;
    if (matchUsed && length >= KLibLZSS::kShortestMatch) {
        c.matchPosition = StringOf(OldestSharing(key, root, place.node[kBefore], place.node[kAfter],
                                                  place.shared[kBefore], place.shared[kAfter], length));
    }
}

void LzssMatchFinder::RecordShape(std::uint16_t* shape) const {
    for (int position = 0; position < kWindowSize; ++position) {
        const int node = m_nodeAt[position];
        std::uint16_t parentKey = kNoPosition;
        if (node != kAbsent && StringOf(node) == position) {
            const int parent = m_tree[node].parent;
            parentKey = static_cast<std::uint16_t>(parent >= kRootBase ? kWindowSize + (parent - kRootBase)
                                                                       : StringOf(parent));
        }
        shape[position] = parentKey;
    }
}

// The first strings go in out of order: each one's follower is set here.
void LzssMatchFinder::LinkFollowers(int first, int last) {
    for (int position = first; position < last; ++position) {
        const int node = m_nodeAt[position];
        if (StringOf(node) == position) m_follower[node] = m_nodeAt[position + 1];
    }
}

// From `hint`, the last string inserted with the same hash of its first three
// bytes, when it is still in the trees and does share them.
inline bool LzssMatchFinder::FindNearRecent(int hint, const std::uint8_t* key, int root, Place& place) const {
    const int node = m_nodeAt[hint];
    if (node == kAbsent) return false;
    const Comparison c = CompareStrings(m_window + hint, key, 0);
    if (c.shared < 3) return false;
    if (c.order == 0) {
        place.equal = node;
        return true;
    }
    return WalkToPlace(node, c.order < 0 ? kAfter : kBefore, c.shared, key, root, place);
}

// From `start`, a node of the key's tree sharing `shared` bytes with it, along
// the list `toward` the key to its place. The bytes a list neighbour shares
// with the node before it often tell its side without reading it: fewer than
// the walker shares with the key put it past the key, more put it on the
// walker's side.
template <int kToward>
inline bool LzssMatchFinder::WalkToPlace(int start, int shared, const std::uint8_t* key, int root, Place& place) const {
    constexpr int kBack = kBefore + kAfter - kToward;
    int at = start;
    for (int step = 0; step < kWalkLimit; ++step) {
        const int next = m_list[at].link[kToward];
        int sharedNext = 0;
        if (next != root) {
            const int between = m_list[kToward == kAfter ? at : next].sharedWithNext;
            if (between > shared) {
                at = next;
                continue;
            }
            sharedNext = between;
            if (between == shared) {
                const Comparison c = CompareStrings(m_window + StringOf(next), key, shared);
                if (c.order == 0) {
                    place.equal = next;
                    return true;
                }
                if ((c.order > 0) != (kToward == kAfter)) {  // still short of the key
                    shared = c.shared;
                    at = next;
                    continue;
                }
                sharedNext = c.shared;
            }
        }
        place.node[kBack] = at;
        place.shared[kBack] = shared;
        place.node[kToward] = next;
        place.shared[kToward] = sharedNext;
        return true;
    }
    return false;
}

inline bool LzssMatchFinder::WalkToPlace(int start, int toward, int shared, const std::uint8_t* key, int root,
                                         Place& place) const {
    return toward == kAfter ? WalkToPlace<kAfter>(start, shared, key, root, place)
                            : WalkToPlace<kBefore>(start, shared, key, root, place);
}

// The classic search down the key's tree.
inline LzssMatchFinder::Place LzssMatchFinder::DescendToPlace(const std::uint8_t* key, int root) const {
    Place place{{root, root}};
    int node = m_tree[root].child[kRight];
    while (node != kAbsent) {
        const Comparison c = CompareWholeStrings(key, m_window + StringOf(node));
        if (c.order == 0) {
            place.equal = node;
            return place;
        }
        if (c.order > 0) {
            place.node[kBefore] = node;
            place.shared[kBefore] = c.shared;
        } else {
            place.node[kAfter] = node;
            place.shared[kAfter] = c.shared;
        }
        node = m_tree[node].child[c.order > 0];
    }
    return place;
}

// An equal string: the newer position takes the older one's node.
inline void LzssMatchFinder::TakeOver(Cursor& c, int node, int position) {
    const int older = StringOf(node);
    m_list[node].position = static_cast<std::uint16_t>(position);
    m_nodeAt[position] = static_cast<std::uint16_t>(node);
    m_follower[c.lastNode] = static_cast<std::uint16_t>(node);
    c.lastNode = node;
    c.matchPosition = older;
    c.matchLength = kLongestMatch;
    c.lastMatch = older;
    c.lastMatchNode = node;
    c.lastMatchLength = kLongestMatch;
}

// A new leaf: the right child of the string before it when that has none,
// else the left child of the string after it (one of the two is below the
// other, and the lower one has the free side).
inline int LzssMatchFinder::AddNode(Cursor& c, int position, const Place& place, int root) {
    const int before = place.node[kBefore];
    const int after = place.node[kAfter];
    const int node = m_freeNodes[--c.freeCount];
    // Branch-free: which one it is follows the data, not a pattern.
    const bool underBefore = (before != root) & (m_tree[before].child[kRight] == kAbsent);
    const int chooseBefore = -static_cast<int>(underBefore | (after == root));
    const int parent = after ^ ((before ^ after) & chooseBefore);
    m_tree[parent].child[parent == before] = static_cast<std::uint16_t>(node);
    TreeNode& addedInTree = m_tree[node];
    addedInTree.parent = static_cast<std::uint16_t>(parent);
    addedInTree.child[kLeft] = addedInTree.child[kRight] = kAbsent;
    ListNode& added = m_list[node];
    added.position = static_cast<std::uint16_t>(position);
    added.link[kBefore] = static_cast<std::uint16_t>(before);
    added.link[kAfter] = static_cast<std::uint16_t>(after);
    added.sharedWithNext = static_cast<std::uint8_t>(place.shared[kAfter]);
    m_list[before].link[kAfter] = static_cast<std::uint16_t>(node);
    m_list[before].sharedWithNext = static_cast<std::uint8_t>(place.shared[kBefore]);
    m_list[after].link[kBefore] = static_cast<std::uint16_t>(node);
    m_nodeAt[position] = static_cast<std::uint16_t>(node);
    m_age[node] = ++c.clock;
    return node;
}

// The strings sharing `length` bytes with the key sit together around its
// place; the highest node among them is the first one a walk down the tree
// meets, and the oldest. A long run of them is left to that walk.
inline int LzssMatchFinder::OldestSharing(const std::uint8_t* key, int root, int before, int after,
                                          int sharedBefore, int sharedAfter, int length) const {
    const int nodes[2] = {before, after};
    const int shared[2] = {sharedBefore, sharedAfter};
    std::uint64_t oldestAge = UINT64_MAX;
    int oldest = kAbsent;
    int budget = kScanLimit;
    for (const int side : {kBefore, kAfter}) {
        if (shared[side] != length) continue;
        for (int node = nodes[side];;) {
            if (m_age[node] < oldestAge) {
                oldestAge = m_age[node];
                oldest = node;
            }
            const int further = m_list[node].link[side];
            if (further == root || m_list[side == kAfter ? node : further].sharedWithNext < length) break;
            if (--budget == 0) return FirstOnPathSharing(key, root, length);
            node = further;
        }
    }
    return oldest;
}

// The first node on the key's tree path sharing `length` bytes with it. The
// key's own node is below it, so the walk ends before reaching it.
inline int LzssMatchFinder::FirstOnPathSharing(const std::uint8_t* key, int root, int length) const {
    int node = m_tree[root].child[kRight];
    for (;;) {
        const Comparison c = CompareWholeStrings(key, m_window + StringOf(node));
        if (c.shared >= length) return node;
        node = m_tree[node].child[c.order > 0];
    }
}

// As the classic coder deletes: a node with two children is replaced by the
// right-most node of its left subtree, its neighbour before it in the list,
// which also takes over its age.
[[gnu::always_inline]] inline void LzssMatchFinder::Remove(Cursor& c, int position) {
    const int node = m_nodeAt[position];
    m_nodeAt[position] = kAbsent;
    if (StringOf(node) != position) return;  // absent (no valid position), or taken over
    TreeNode& gone = m_tree[node];
    const ListNode& goneInList = m_list[node];
    const int left = gone.child[kLeft];
    const int right = gone.child[kRight];
    int replacement;
    if (left == kAbsent || right == kAbsent) {
        replacement = left ^ right ^ kAbsent;  // the one present, if any
    } else {
        replacement = goneInList.link[kBefore];
        TreeNode& moved = m_tree[replacement];
        m_age[replacement] = m_age[node];
        if (replacement != left) {
            m_tree[moved.parent].child[kRight] = moved.child[kLeft];
            m_tree[moved.child[kLeft]].parent = moved.parent;
            moved.child[kLeft] = static_cast<std::uint16_t>(left);
            m_tree[left].parent = static_cast<std::uint16_t>(replacement);
        }
        moved.child[kRight] = static_cast<std::uint16_t>(right);
        m_tree[right].parent = static_cast<std::uint16_t>(replacement);
    }
    m_tree[replacement].parent = gone.parent;
    TreeNode& parent = m_tree[gone.parent];
    parent.child[parent.child[kRight] == node] = static_cast<std::uint16_t>(replacement);

    ListNode& before = m_list[goneInList.link[kBefore]];
    before.sharedWithNext = std::min(before.sharedWithNext, goneInList.sharedWithNext);
    before.link[kAfter] = goneInList.link[kAfter];
    m_list[goneInList.link[kAfter]].link[kBefore] = goneInList.link[kBefore];
    m_freeNodes[c.freeCount++] = static_cast<std::uint16_t>(node);
}
