/*
 * Enciphers and deciphers buffers with Blowfish. SetKey turns the key bytes into a schedule, taken
 * from a process-wide list or made anew, and the object then only reads it. Encode and Decode both
 * go through Transform, which makes the result buffer, copies the plain tail and hands the whole
 * blocks to the block methods. Those dereference the schedule unchecked, so a key must be set
 * before they are called directly.
 */
#include "data/secure_bf.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>

#include "data/blowfish_tables.h"
#include "platform/system/parallel.h"

// The 18 subkeys and four substitution tables derived from a key. Once made it is shared as const,
// so several objects and tasks can read it without a lock.
struct KLibSecureBf::State {
    std::uint32_t p[18];
    std::uint32_t s[4][256];
};

namespace {

constexpr int kRounds = 16;
constexpr std::size_t kTaskCount = 4;

// Each byte of x, highest first, picks an entry from its own table. The additions wrap modulo
// 2^32, and the order add, xor, add is part of the cipher.
inline std::uint32_t Feistel(const std::uint32_t (&s)[4][256], std::uint32_t x) {
    return ((s[0][x >> 24] + s[1][(x >> 16) & 0xFF]) ^ s[2][(x >> 8) & 0xFF]) + s[3][x & 0xFF];
}

inline void EncipherWords(const std::uint32_t* p, const std::uint32_t (&s)[4][256], std::uint32_t& left,
                          std::uint32_t& right) {
    std::uint32_t l = left;
    std::uint32_t r = right;
    // One pass does two rounds, with the halves trading roles instead of being swapped. The
    // crossed assignment after the loop puts them in their final order.
    for (int i = 0; i < kRounds; i += 2) {
        l ^= p[i];
        r ^= Feistel(s, l);
        r ^= p[i + 1];
        l ^= Feistel(s, r);
    }
    left = r ^ p[17];
    right = l ^ p[16];
}

inline void DecipherWords(const std::uint32_t* p, const std::uint32_t (&s)[4][256], std::uint32_t& left,
                          std::uint32_t& right) {
    std::uint32_t l = left;
    std::uint32_t r = right;
    // The same network with the subkeys in reverse: the loop uses p[17] down to p[2], and p[1] and
    // p[0] finish, undoing EncipherWords.
    for (int i = kRounds + 1; i > 1; i -= 2) {
        l ^= p[i];
        r ^= Feistel(s, l);
        r ^= p[i - 1];
        l ^= Feistel(s, r);
    }
    left = r ^ p[0];
    right = l ^ p[1];
}

inline std::uint32_t LoadLittle(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

inline void StoreLittle(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
    bytes[2] = static_cast<std::uint8_t>(value >> 16);
    bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace

KLibSecureBf::KLibSecureBf(const std::string& key) {
    SetKey(key.data(), static_cast<std::uint32_t>(key.size()));
}

KLibSecureBf::KLibSecureBf(const void* key, std::uint32_t length) { SetKey(key, length); }

KLibSecureBf::~KLibSecureBf() = default;

void KLibSecureBf::SetKey(const void* key, std::uint32_t length) {
    // Dropped before the check, so a null or empty key does not leave the former key in force. The
    // check also keeps length 0 from MakeSchedule, which reads key[0] at once.
    m_state.reset();
    if (!key || length == 0) return;
    m_state = ScheduleOf(static_cast<const std::uint8_t*>(key), length);
}

// Looks the key up, makes the schedule if it is missing, then looks again before keeping it. The
// result shares ownership, so a schedule pushed out of the list lives on while an object still
// uses it.
std::shared_ptr<const KLibSecureBf::State> KLibSecureBf::ScheduleOf(const std::uint8_t* key, std::uint32_t length) {
    struct KeptSchedule {
        std::string key;
        std::shared_ptr<const State> schedule;
    };
    // Guards the list: both lambdas below read or reorder it and must be called with this lock
    // held.
    static std::mutex mutex;
    // The most recently used first: a new key takes the place of the least
    // recently used one.
    static std::array<KeptSchedule, kKeptSchedules> kept;
    const std::string_view wanted(reinterpret_cast<const char*>(key), length);
    const auto findKept = [&wanted] {
        return std::find_if(kept.begin(), kept.end(), [&wanted](const KeptSchedule& entry) {
            // Slots not yet filled have no schedule and are passed over.
            return entry.schedule && entry.key == wanted;
        });
    };
    const auto moveToFront = [](auto entry) {
        // Moves one entry to the front and shifts those before it back by one: A B C D with C
        // found becomes C A B D. Afterwards the iterator points at another entry, so the schedule
        // is read from the front.
        std::rotate(kept.begin(), entry, entry + 1);
        return kept.front().schedule;
    };
    {
        const std::lock_guard lock(mutex);
        if (const auto found = findKept(); found != kept.end()) return moveToFront(found);
    }
    // Made unlocked, so that threads using other keys are not held up; when
    // another thread has kept the same key's schedule meanwhile, that one is
    // taken.
    std::shared_ptr<const State> made = MakeSchedule(key, length);
    const std::lock_guard lock(mutex);
    auto entry = findKept();
    if (entry == kept.end()) {
        // Used entries gather at the front, so the last slot is either still unfilled or the least
        // recently used.
        entry = kept.end() - 1;
        *entry = {std::string(wanted), std::move(made)};
    }
    return moveToFront(entry);
}

std::shared_ptr<const KLibSecureBf::State> KLibSecureBf::MakeSchedule(const std::uint8_t* key,
                                                                     std::uint32_t length) {
    auto state = std::make_shared<State>();
    std::memcpy(state->p, blowfish::kInitialP, sizeof(state->p));
    std::memcpy(state->s[0], blowfish::kInitialS0, sizeof(state->s[0]));
    std::memcpy(state->s[1], blowfish::kInitialS1, sizeof(state->s[1]));
    std::memcpy(state->s[2], blowfish::kInitialS2, sizeof(state->s[2]));
    std::memcpy(state->s[3], blowfish::kInitialS3, sizeof(state->s[3]));

    // Key bytes, used cyclically, four at a time packed big-endian.
    std::uint32_t index = 0;
    // The 18 words take 72 key bytes, so later ones have no effect. A 3-byte key supplies bytes
    // 0,1,2,0 to the first word and 1,2,0,1 to the second.
    for (std::uint32_t& entry : state->p) {
        std::uint32_t word = 0;
        for (int k = 0; k < 4; ++k) {
            word = (word << 8) | key[index];
            index = index + 1 == length ? 0 : index + 1;
        }
        entry ^= word;
    }

    std::uint32_t left = 0;
    std::uint32_t right = 0;
    // Each enciphering works on the previous output and on the subkeys replaced so far, so these
    // steps can be neither reordered nor run in parallel. Nine calls here and 4 * 128 for the
    // tables make 521.
    for (int i = 0; i < 18; i += 2) {
        EncipherWords(state->p, state->s, left, right);
        state->p[i] = left;
        state->p[i + 1] = right;
    }
    for (auto& box : state->s) {
        for (int i = 0; i < 256; i += 2) {
            EncipherWords(state->p, state->s, left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
    return state;
}

void KLibSecureBf::EncipherBlocks(const std::uint8_t* source, std::uint8_t* destination, std::size_t bytes) const {
    const State& state = *m_state;
    for (std::size_t offset = 0; offset + kBlockSize <= bytes; offset += kBlockSize) {
        // Both halves are read before either is written, which is what lets source and destination
        // be the same memory.
        std::uint32_t left = LoadLittle(source + offset);
        std::uint32_t right = LoadLittle(source + offset + 4);
        EncipherWords(state.p, state.s, left, right);
        StoreLittle(destination + offset, left);
        StoreLittle(destination + offset + 4, right);
    }
}

void KLibSecureBf::DecipherBlocks(const std::uint8_t* source, std::uint8_t* destination, std::size_t bytes) const {
    const State& state = *m_state;
    // Stops before an incomplete block, so up to 7 trailing bytes of the destination stay
    // unwritten; Transform copies them itself.
    for (std::size_t offset = 0; offset + kBlockSize <= bytes; offset += kBlockSize) {
        std::uint32_t left = LoadLittle(source + offset);
        std::uint32_t right = LoadLittle(source + offset + 4);
        DecipherWords(state.p, state.s, left, right);
        StoreLittle(destination + offset, left);
        StoreLittle(destination + offset + 4, right);
    }
}

void KLibSecureBf::EncipherBlocksFourWay(const std::uint8_t* source, std::uint8_t* destination,
                                         std::size_t bytes) const {
    const std::size_t whole = bytes - bytes % kBlockSize;
    // Dividing by the block size and multiplying again keeps each task on a block boundary. For
    // 108 bytes, whole is 104 and quarter 24; the tasks cover 0 to 95 and the last call does the 8
    // bytes from 96. Below 32 bytes quarter is 0 and no task is started.
    const std::size_t quarter = whole / kTaskCount / kBlockSize * kBlockSize;
    if (quarter > 0) {
        std::array<std::function<void()>, kTaskCount> tasks;
        for (std::size_t k = 0; k < kTaskCount; ++k) {
            const std::size_t begin = k * quarter;
            // The tasks write separate ranges and only read the schedule, so they need no lock
            // among themselves.
            tasks[k] = [this, source, destination, begin, quarter] {
                EncipherBlocks(source + begin, destination + begin, quarter);
            };
        }
        platform::ParallelInvoke(tasks);
    }
    const std::size_t rest = kTaskCount * quarter;
    EncipherBlocks(source + rest, destination + rest, whole - rest);
}

ref_ptr<IKBuffer> KLibSecureBf::Encode(const ref_ptr<IKBuffer>& source, std::uint32_t n) {
    return Transform(source, n, Direction::Encipher);
}

ref_ptr<IKBuffer> KLibSecureBf::Decode(const ref_ptr<IKBuffer>& source, std::uint32_t n) {
    return Transform(source, n, Direction::Decipher);
}

ref_ptr<IKBuffer> KLibSecureBf::Transform(const ref_ptr<IKBuffer>& source, std::uint32_t n, Direction direction) {
    if (!m_state || !source) return {};
    const std::uint32_t size = source->GetSize();
    // Also keeps the reads below inside the source when n is larger than it.
    if (n == 0 || n > size) n = size;
    ref_ptr<IKBuffer> result = CreateBuffer(n);
    if (!result || n == 0) return result;

    const auto* in = static_cast<const std::uint8_t*>(source->GetPointer());
    auto* out = static_cast<std::uint8_t*>(result->GetPointer());
    const std::size_t whole = n - n % kBlockSize;
    // For n = 20, whole is 16 and the last 4 bytes are copied unchanged, so the result has the
    // length of its input.
    std::memcpy(out + whole, in + whole, n - whole);
    if (direction == Direction::Encipher) {
        EncipherBlocksFourWay(in, out, whole);
    } else {
        DecipherBlocks(in, out, whole);
    }
    return result;
}
