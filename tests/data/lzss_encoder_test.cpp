// The encoder against a plain binary-tree LZSS encoder kept here as the
// reference: stored files depend on every packed byte, so the fast match
// finder must pick the very match the plain trees pick, ties included.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/lzss.h"
#include "platform/system/cpu.h"
#include "tests/data/test_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The encoder as first written: one binary search tree of window strings per
// first byte, searched from its root for every string inserted.
class ReferenceEncoder {
public:
    Bytes Encode(const Bytes& source) {
        std::fill(std::begin(right_) + kN + 1, std::end(right_), kNil);
        std::fill(std::begin(parent_), std::begin(parent_) + kN, kNil);
        std::memset(window_, 0, sizeof window_);
        Bytes out;
        int s = 0;
        int r = kN - kF;
        std::size_t in = 0;
        int len = 0;
        for (; len < kF && in < source.size(); ++len) window_[r + len] = source[in++];
        if (len == 0) return out;
        for (int i = 1; i <= kF; ++i) InsertNode(r - i);
        InsertNode(r);

        std::uint8_t group[17] = {0};
        int used = 1;
        unsigned mask = 1;
        do {
            if (matchLength_ > len) matchLength_ = len;
            if (matchLength_ < 3) {
                matchLength_ = 1;
                group[0] |= mask;
                group[used++] = window_[r];
            } else {
                group[used++] = static_cast<std::uint8_t>(matchPosition_);
                group[used++] =
                    static_cast<std::uint8_t>(((matchPosition_ >> 4) & 0xF0) | ((matchLength_ - 3) ^ 0x0F));
            }
            mask <<= 1;
            if (mask == 0x100) {
                out.insert(out.end(), group, group + used);
                group[0] = 0;
                used = 1;
                mask = 1;
            }
            const int consumed = matchLength_;
            int i = 0;
            for (; i < consumed && in < source.size(); ++i) {
                DeleteNode(s);
                window_[s] = source[in++];
                if (s < kF - 1) window_[s + kN] = window_[s];
                s = (s + 1) & (kN - 1);
                r = (r + 1) & (kN - 1);
                InsertNode(r);
            }
            for (; i < consumed; ++i) {
                DeleteNode(s);
                s = (s + 1) & (kN - 1);
                r = (r + 1) & (kN - 1);
                if (--len) InsertNode(r);
            }
        } while (len > 0);
        if (used > 1) out.insert(out.end(), group, group + used);
        return out;
    }

private:
    static constexpr int kN = 4096;
    static constexpr int kF = 18;
    static constexpr int kNil = kN;

    void InsertNode(int r) {
        int cmp = 1;
        const std::uint8_t* key = &window_[r];
        int p = kN + 1 + key[0];
        right_[r] = left_[r] = kNil;
        matchLength_ = 0;
        for (;;) {
            int& child = cmp >= 0 ? right_[p] : left_[p];
            if (child == kNil) {
                child = r;
                parent_[r] = p;
                return;
            }
            p = child;
            int i = 1;
            for (; i < kF; ++i) {
                cmp = key[i] - window_[p + i];
                if (cmp != 0) break;
            }
            if (i > matchLength_) {
                matchPosition_ = p;
                matchLength_ = i;
                if (i >= kF) break;
            }
        }
        parent_[r] = parent_[p];
        left_[r] = left_[p];
        right_[r] = right_[p];
        parent_[left_[p]] = r;
        parent_[right_[p]] = r;
        (right_[parent_[p]] == p ? right_[parent_[p]] : left_[parent_[p]]) = r;
        parent_[p] = kNil;
    }

    void DeleteNode(int p) {
        if (parent_[p] == kNil) return;
        int q;
        if (right_[p] == kNil) {
            q = left_[p];
        } else if (left_[p] == kNil) {
            q = right_[p];
        } else {
            q = left_[p];
            if (right_[q] != kNil) {
                do q = right_[q];
                while (right_[q] != kNil);
                right_[parent_[q]] = left_[q];
                parent_[left_[q]] = parent_[q];
                left_[q] = left_[p];
                parent_[left_[p]] = q;
            }
            right_[q] = right_[p];
            parent_[right_[p]] = q;
        }
        parent_[q] = parent_[p];
        (right_[parent_[p]] == p ? right_[parent_[p]] : left_[parent_[p]]) = q;
        parent_[p] = kNil;
    }

    std::uint8_t window_[kN + kF - 1];
    int parent_[kN + 1];
    int left_[kN + 1];
    int right_[kN + 257];
    int matchPosition_ = 0;
    int matchLength_ = 0;
};

void Append(Bytes& bytes, const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

// Script-like Japanese text: narrow literals are Shift-JIS in this build.
Bytes ShiftJisText(std::size_t size, std::uint32_t seed) {
    static const char* const kWords[] = {
        "「おはよう」",  "と彼女は言った。", "今日は",         "雨が降っている",     "。",
        "……",           "桜の木の下で",     "待っていた",     "\r\n",               "主人公",
        "「ありがとう」", "学校",             "放課後の教室に", "誰もいなかった。",   "ＡＢＣ",
        "１２３",         "ｶﾀｶﾅ",             "、",             "窓の外を見ると",     "夕焼けが広がる"};
    std::mt19937 random(seed);
    Bytes bytes;
    while (bytes.size() < size) Append(bytes, kWords[random() % std::size(kWords)]);
    bytes.resize(size);
    return bytes;
}

Bytes EnglishText(std::size_t size, std::uint32_t seed) {
    static const char* const kWords[] = {"the ",  "scene ",  "label ", "flag ",   "of ",    "and ",     "said ",
                                         "she ",  "window ", "light ", "\r\n",    "*start", "@bg ",     "file=",
                                         "time=", "wait ",   "click ", "voice ",  "a ",     "evening "};
    std::mt19937 random(seed);
    Bytes bytes;
    while (bytes.size() < size) {
        Append(bytes, kWords[random() % std::size(kWords)]);
        if (random() % 9 == 0) Append(bytes, std::to_string(random() % 1000));
    }
    bytes.resize(size);
    return bytes;
}

// Fixed-size records whose fields share long starts and differ late, so that
// many strings share a few bytes with each new one.
Bytes Records(std::size_t count) {
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) {
        Append(bytes, "record:");
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>((i * 2654435761u) >> shift));
        Append(bytes, i % 3 ? "flags/f" : "labels/scene_");
        Append(bytes, std::to_string(i % 700));
        bytes.push_back(0);
    }
    return bytes;
}

// Runs of every length up to a few windows, of one byte or a short pattern.
Bytes Runs(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes;
    while (bytes.size() < size) {
        const std::size_t length = random() % 3 == 0 ? random() % 9000 : random() % 40;
        const std::size_t period = 1 + random() % 5;
        Bytes pattern(period);
        for (auto& byte : pattern) byte = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0);
        for (std::size_t i = 0; i < length; ++i) bytes.push_back(pattern[i % period]);
    }
    bytes.resize(size);
    return bytes;
}

// An 8-bit coverage map like an alpha map or glyph: soft-edged discs on zero.
Bytes AlphaMap(int width, int height) {
    Bytes bytes(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = x % 64 - 32;
            const int dy = y % 48 - 24;
            const int d = dx * dx + dy * dy;
            bytes[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>(d < 300 ? 255 : d < 500 ? 255 - (d - 300) : 0);
        }
    }
    return bytes;
}

struct Input {
    std::string what;
    Bytes bytes;
};

std::vector<Input> VariedInputs() {
    std::vector<Input> inputs;
    inputs.push_back({"picture", PictureLikeBytes(512, 400, 21)});
    inputs.push_back({"alpha map", AlphaMap(640, 480)});
    inputs.push_back({"Shift-JIS text", ShiftJisText(400000, 22)});
    inputs.push_back({"English text", EnglishText(300000, 23)});
    inputs.push_back({"records", Records(12000)});
    inputs.push_back({"runs", Runs(300000, 24)});
    inputs.push_back({"random", RandomBytes(200000, 25)});
    Bytes mixed = RandomBytes(3000, 26);
    for (const Input& input : inputs) mixed.insert(mixed.end(), input.bytes.begin(), input.bytes.begin() + 20000);
    inputs.push_back({"mixed", mixed});
    for (std::size_t n = 1; n <= 40; ++n) inputs.push_back({"short " + std::to_string(n), Runs(n, 30 + n)});
    return inputs;
}

TEST(LzssEncoderTest, PacksTheSameBytesAsThePlainTreesAndDecodesBack) {
    ReferenceEncoder reference;
    // One coder for every input, so that each call must start afresh.
    KLibLZSS coder;
    for (const Input& input : VariedInputs()) {
        const auto n = static_cast<std::uint32_t>(input.bytes.size());
        const Bytes expected = reference.Encode(input.bytes);

        std::uint8_t* out = nullptr;
        std::uint32_t length = 0;
        ASSERT_EQ(coder.Encode(input.bytes.data(), n, &out, &length, true), S_OK) << input.what;
        const Bytes packed(out, out + length);
        delete[] out;
        ASSERT_EQ(packed.size(), expected.size()) << input.what;
        EXPECT_TRUE(packed == expected) << input.what << ": first difference at byte "
                                        << std::mismatch(packed.begin(), packed.end(), expected.begin()).first -
                                               packed.begin();
        EXPECT_EQ(coder.GetEncodedSize(input.bytes.data(), n), expected.size()) << input.what;
        if (expected.size() < 2 * std::size_t{n}) {
            out = nullptr;
            ASSERT_EQ(coder.EncodeTo(input.bytes.data(), &out, n, &length, true), S_OK) << input.what;
            EXPECT_TRUE(Bytes(out, out + length) == expected) << input.what;
            delete[] out;
        }

        Bytes decoded(n);
        std::uint8_t* to = decoded.data();
        length = n;
        EXPECT_EQ(coder.Decode(packed.data(), static_cast<std::uint32_t>(packed.size()), &to, &length, false), S_OK)
            << input.what;
        EXPECT_EQ(length, n) << input.what;
        EXPECT_TRUE(decoded == input.bytes) << input.what;
        std::fill(decoded.begin(), decoded.end(), 0xCD);
        EXPECT_EQ(coder.DecodeBounded(packed.data(), static_cast<std::uint32_t>(packed.size()), &to, n, false), S_OK)
            << input.what;
        EXPECT_TRUE(decoded == input.bytes) << input.what;
    }
}

// Random inputs built from a small alphabet of short pieces, many of them
// equal for long stretches: ties between equal-length matches everywhere.
TEST(LzssEncoderTest, PicksTheSameMatchAmongManyEqualLengths) {
    ReferenceEncoder reference;
    KLibLZSS coder;
    std::mt19937 random(40);
    for (int round = 0; round < 30; ++round) {
        const int alphabet = 2 + round % 5;
        const std::size_t size = 1000 + random() % 30000;
        Bytes bytes;
        while (bytes.size() < size) {
            const int piece = static_cast<int>(random() % alphabet);
            const std::size_t repeat = 1 + random() % (round % 3 == 0 ? 40 : 4);
            for (std::size_t i = 0; i < repeat; ++i) bytes.push_back(static_cast<std::uint8_t>('a' + piece));
        }
        std::uint8_t* out = nullptr;
        std::uint32_t length = 0;
        ASSERT_EQ(coder.Encode(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &out, &length, true), S_OK);
        EXPECT_TRUE(Bytes(out, out + length) == reference.Encode(bytes)) << round;
        delete[] out;
    }
}

// Long sources are packed in several passes at once, each handing over to
// the next where their trees agree: the bytes must be the ones one pass
// packs, whether the passes hand over (wide pictures) or one has to go on
// through the next one's part (text and busy pictures keep their trees'
// history long), and a capacity reached on the way must still fail the call.
TEST(LzssEncoderTest, PassesRunAtOncePackTheBytesOnePassPacks) {
    struct RestoreThreshold {
        ~RestoreThreshold() { KLibLZSS::SetParallelEncodeThresholdForTesting(0); }
    } restore;
    KLibLZSS::SetParallelEncodeThresholdForTesting(150 * 1024);
    struct Case {
        std::string what;
        Bytes bytes;
        bool joins;  // known to hand over at least once; the others may or may not
    };
    auto joined = [](Bytes first, const Bytes& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const Bytes text = EnglishText(350000, 62);
    const Bytes picture = PictureLikeBytes(1920, 46, 61);
    const std::vector<Case> cases = {
        {"wide picture", PictureLikeBytes(1920, 100, 60), true},
        // The first pass goes on through the second one's part and hands
        // over to the third in the picture.
        {"text then picture", joined(text, picture), true},
        // The second pass goes on to the end.
        {"picture then text", joined(picture, text), true},
        {"narrow picture", PictureLikeBytes(320, 240, 67), false},
        {"English text", EnglishText(400000, 63), false},
        {"random", RandomBytes(300000, 64), false},
        {"runs", Runs(400000, 66), false},
        {"records", Records(16000), false},
    };
    ReferenceEncoder reference;
    KLibLZSS coder;
    for (const Case& c : cases) {
        const auto n = static_cast<std::uint32_t>(c.bytes.size());
        const Bytes expected = reference.Encode(c.bytes);
        const std::uint32_t joinsBefore = KLibLZSS::ParallelJoinsForTesting();
        std::uint8_t* out = nullptr;
        std::uint32_t length = 0;
        ASSERT_EQ(coder.Encode(c.bytes.data(), n, &out, &length, true), S_OK) << c.what;
        const Bytes packed(out, out + length);
        delete[] out;
        ASSERT_EQ(packed.size(), expected.size()) << c.what;
        EXPECT_TRUE(packed == expected) << c.what << ": first difference at byte "
                                        << std::mismatch(packed.begin(), packed.end(), expected.begin()).first -
                                               packed.begin();
        // One processor packs in one pass.
        if (c.joins && platform::LogicalProcessorCount() > 1) {
            EXPECT_GT(KLibLZSS::ParallelJoinsForTesting(), joinsBefore) << c.what;
        }
        EXPECT_EQ(coder.GetEncodedSize(c.bytes.data(), n), expected.size()) << c.what;

        Bytes room(expected.size());
        std::uint8_t* to = room.data();
        length = static_cast<std::uint32_t>(room.size());
        EXPECT_EQ(coder.Encode(c.bytes.data(), n, &to, &length, false), S_OK) << c.what;
        EXPECT_TRUE(room == expected) << c.what;
        length = static_cast<std::uint32_t>(room.size() - 1);
        EXPECT_EQ(coder.Encode(c.bytes.data(), n, &to, &length, false), E_FAIL) << c.what;
    }
}

// Each thread keeps what it packs with (finders and the passes' buffers) from
// call to call: threads packing at once, long sources in passes among them,
// must each get the bytes one plain pass packs, call after call, whatever the
// size of the source before.
TEST(LzssEncoderTest, ThreadsPackingAtOnceEachGetTheBytesOnePassPacks) {
    struct RestoreThreshold {
        ~RestoreThreshold() { KLibLZSS::SetParallelEncodeThresholdForTesting(0); }
    } restore;
    KLibLZSS::SetParallelEncodeThresholdForTesting(150 * 1024);
    const std::vector<Bytes> sources = {PictureLikeBytes(1920, 60, 70), EnglishText(20000, 71), Runs(350000, 72),
                                        RandomBytes(5000, 73)};
    ReferenceEncoder reference;
    std::vector<Bytes> expected;
    for (const Bytes& source : sources) expected.push_back(reference.Encode(source));

    constexpr int kThreads = 4;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            KLibLZSS coder;
            for (std::size_t round = 0; round < 2 * sources.size(); ++round) {
                const std::size_t which = (static_cast<std::size_t>(t) + round) % sources.size();
                const Bytes& source = sources[which];
                std::uint8_t* out = nullptr;
                std::uint32_t length = 0;
                if (coder.Encode(source.data(), static_cast<std::uint32_t>(source.size()), &out, &length, true) !=
                        S_OK ||
                    Bytes(out, out + length) != expected[which]) {
                    ++wrong;
                }
                delete[] out;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

std::uint64_t Fnv1a(const Bytes& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

// `head` random bytes, then their first `repeat` bytes again twice: the
// repeats start `head` bytes back, at the window's edge for a head near 4096.
Bytes RepeatAt(std::size_t head, std::size_t repeat, std::uint32_t seed) {
    Bytes bytes = RandomBytes(head, seed);
    for (int copy = 0; copy < 2; ++copy) bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + repeat);
    return bytes;
}

std::vector<Input> RecordedInputs() {
    std::vector<Input> inputs = {
        {"one byte run", Bytes(100000, 0x41)},
        {"zero run", Bytes(9000, 0)},
        {"runs", Runs(200000, 50)},
        {"random", RandomBytes(70000, 51)},
        {"picture", PictureLikeBytes(256, 200, 52)},
        {"records", Records(3000)},
        {"Shift-JIS text", ShiftJisText(60000, 53)},
        {"alpha map", AlphaMap(200, 160)},
    };
    for (const std::size_t head : {4078, 4095, 4096, 4097, 4114})
        inputs.push_back({"repeat at " + std::to_string(head), RepeatAt(head, 700, 54)});
    for (const std::size_t size : {1, 2, 3, 17, 18, 19, 36, 37, 4077, 4078, 4079, 4095, 4096, 4097, 4113, 4114, 4115})
        inputs.push_back({"text of " + std::to_string(size), EnglishText(size, 55)});
    for (const std::size_t size : {18, 19, 4096, 4097})
        inputs.push_back({"pattern of " + std::to_string(size), Runs(size, 56)});
    return inputs;
}

struct Packing {
    std::uint32_t size;
    std::uint64_t hash;
};

// Size and hash of each recorded input's packed bytes, in RecordedInputs' order.
constexpr Packing kRecordedPackings[] = {
    {11808, 0xc1ede992cfd4a02cull},  // one byte run
    {1063, 0xce3ec9d1aec0e97eull},  // zero run
    {23938, 0xe221101ab739cc46ull},  // runs
    {78729, 0x086864f2e7fee758ull},  // random
    {90683, 0x1cab1eef2a8ec4b4ull},  // picture
    {26234, 0xab15d2a8d6969c59ull},  // records
    {10102, 0xb807217e9b6a8abbull},  // Shift-JIS text
    {5019, 0xd600ec7cd6cd4176ull},  // alpha map
    {4754, 0x3a46dad04d802402ull},  // repeat at 4078
    {5478, 0x7ff399f763be5465ull},  // repeat at 4095
    {5479, 0x7e5b66d64e9c821aull},  // repeat at 4096
    {5480, 0xd0c3baf6dd6b912dull},  // repeat at 4097
    {5499, 0xc67751b9e51c2b13ull},  // repeat at 4114
    {2, 0x082f5007b4e8daeeull},  // text of 1
    {3, 0xe30cd01871e33f19ull},  // text of 2
    {4, 0xb01df166307d34acull},  // text of 3
    {20, 0xdd2e4f8254723908ull},  // text of 17
    {21, 0x59fbd17588894951ull},  // text of 18
    {22, 0x548710930bbf878eull},  // text of 19
    {41, 0xf32ecea960ffd85full},  // text of 36
    {42, 0x6c564c7fb5c88f9full},  // text of 37
    {1484, 0x4ddaa4308d0ddb4full},  // text of 4077
    {1484, 0x7241c6502af1f1abull},  // text of 4078
    {1484, 0x7241c5502af1eff8ull},  // text of 4079
    {1494, 0xb82a622b419f980eull},  // text of 4095
    {1495, 0x8fa502f08044b46aull},  // text of 4096
    {1495, 0xb1e62478e484c271ull},  // text of 4097
    {1499, 0x8222744e62270268ull},  // text of 4113
    {1499, 0x8222754e6227041bull},  // text of 4114
    {1499, 0x80dbea4e6111554aull},  // text of 4115
    {4, 0xff4559792972dab9ull},  // pattern of 18
    {4, 0xff4558792972d906ull},  // pattern of 19
    {486, 0x5b1b80a31063547full},  // pattern of 4096
    {486, 0x5b1b7fa3106352ccull},  // pattern of 4097
};

// Packed bytes recorded from the encoder before its match finder changed:
// a second check beside the reference encoder, which a change to both would
// pass. Runs, repeats right at the window's reach, incompressible bytes and
// sizes around the window and the longest match.
TEST(LzssEncoderTest, PacksTheBytesItAlwaysPacked) {
    KLibLZSS coder;
    const std::vector<Input> inputs = RecordedInputs();
    ASSERT_EQ(inputs.size(), std::size(kRecordedPackings));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Input& input = inputs[i];
        std::uint8_t* out = nullptr;
        std::uint32_t length = 0;
        ASSERT_EQ(coder.Encode(input.bytes.data(), static_cast<std::uint32_t>(input.bytes.size()), &out, &length, true),
                  S_OK)
            << input.what;
        const Bytes packed(out, out + length);
        delete[] out;
        EXPECT_EQ(length, kRecordedPackings[i].size) << input.what;
        EXPECT_EQ(Fnv1a(packed), kRecordedPackings[i].hash) << input.what;
    }
}

}  // namespace
