// The compressed-row decoders: LZSS over the caller's ring with its bounds,
// the delta planes, and the Golomb residual streams (worked bit patterns,
// rows written by the test's encoder, and damaged streams).
#include "pixel/row_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pixel/pixel_library.h"
#include "tests/pixel/golomb_writer.h"

namespace {

struct Lzss {
    std::vector<std::uint8_t> out;
    int position = 0;
    int written = 0;
};

// Decodes into a destination of exactly `capacity` bytes over a ring of
// 0x40 + index (mod 256).
Lzss Decode(const std::vector<std::uint8_t>& src, int capacity, int position = 0) {
    std::vector<std::uint8_t> ring(4096);
    for (int i = 0; i < 4096; ++i) ring[i] = static_cast<std::uint8_t>(0x40 + i);
    Lzss result;
    result.out.resize(static_cast<std::size_t>(capacity));
    result.position = portable::LzssRingDecode(result.out.data(), src.data(), static_cast<int>(src.size()),
                                               ring.data(), position, capacity, &result.written);
    result.out.resize(static_cast<std::size_t>(result.written));
    return result;
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

TEST(LzssRingDecode, LiteralsAndReferences) {
    // Flags 0b010: literal 'A', a reference, literal 'B'.
    const Lzss a = Decode(Bytes({0x02, 'A', 0x10, 0x00, 'B'}), 100, 0x10);
    // The reference reads ring 0x010 (just written 'A'), 3 bytes long,
    // each copied as it is produced: 'A' repeated.
    EXPECT_EQ(a.out, Bytes({'A', 'A', 'A', 'A', 'B'}));
    EXPECT_EQ(a.position, 0x15);

    // Reference into the old ring: offset 0x123, 3 bytes of 0x40 + index.
    const Lzss b = Decode(Bytes({0x01, 0x23, 0x01}), 100);
    EXPECT_EQ(b.out, Bytes({0x63, 0x64, 0x65}));

    // Length nibble 14: 17 bytes; 15 with an extra byte 0: 18; extra 255: 273.
    EXPECT_EQ(Decode(Bytes({0x01, 0x00, 0xe0}), 400).written, 17);
    EXPECT_EQ(Decode(Bytes({0x01, 0x00, 0xf0, 0x00}), 400).written, 18);
    EXPECT_EQ(Decode(Bytes({0x01, 0x00, 0xf0, 0xff}), 400).written, 273);

    // The ring position wraps at 4096, and so does the reference's offset.
    const Lzss wrap = Decode(Bytes({0x01, 0xff, 0x1f}), 100, 4094);
    EXPECT_EQ(wrap.out, Bytes({0x3f, 0x40, 0x41, 0x42}));
    EXPECT_EQ(wrap.position, 2);

    // Each call starts with a fresh flag byte: nine literals need two.
    const Lzss nine = Decode(Bytes({0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 9}), 100);
    EXPECT_EQ(nine.out, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(LzssRingDecode, BoundedBySourceAndCapacity) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> src;
        int capacity;
        int written;
    };
    const Case cases[] = {
        {"source ends after a reference's first byte", Bytes({0x02, 'A', 0x10}), 100, 1},
        {"source ends before the extra length byte", Bytes({0x02, 'A', 0x00, 0xf0}), 100, 1},
        {"only a flag byte", Bytes({0xff}), 100, 0},
        {"capacity inside a reference", Bytes({0x01, 0x00, 0xf0, 0x50}), 10, 10},
        {"capacity 0", Bytes({0x00, 1, 2}), 0, 0},
        {"negative capacity", Bytes({0x00, 1, 2}), -4, 0},
    };
    for (const Case& c : cases) {
        const Lzss r = Decode(c.src, c.capacity > 0 ? c.capacity : 0, 0);
        EXPECT_EQ(r.written, c.written) << c.what;
        EXPECT_EQ(r.position, c.written) << c.what << ": the ring took exactly what was written";
    }
    // Random sources into exact-size destinations: the sanitizer sees any
    // write past the capacity.
    std::mt19937 random(17);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> src(random() % 64);
        for (auto& b : src) b = static_cast<std::uint8_t>(random());
        const int capacity = static_cast<int>(random() % 200);
        const Lzss r = Decode(src, capacity, static_cast<int>(random()));
        EXPECT_LE(r.written, capacity);
    }
}

TEST(DeltaPlanes, RunningSumsOverThePreviousRow) {
    const std::uint8_t p0[3] = {1, 0, 250}, p1[3] = {10, 20, 0}, p2[3] = {3, 0, 0}, p3[3] = {5, 255, 1};
    const std::uint8_t* planes[4] = {p0, p1, p2, p3};
    const std::uint32_t prev[3] = {0x01020304u, 0x80ffffffu, 0x00000010u};
    std::uint32_t out[3];
    portable::DeltaPlanes3Line(out, prev, planes, 3);
    // Sums after each pixel (B, G, R): (11, 10, 13), (31, 30, 33), (25, 30, 33).
    EXPECT_EQ(out[0], 0xff0f0d0fu);
    EXPECT_EQ(out[1], 0xff201d1eu);
    EXPECT_EQ(out[2], 0xff211e29u);
    portable::DeltaPlanes4Line(out, prev, planes, 3);
    EXPECT_EQ(out[0] >> 24, 0x06u);
    EXPECT_EQ(out[1] >> 24, 0x84u);  // 0x80 + 5 + 255 - 256
    EXPECT_EQ(out[2] >> 24, 0x05u);
    EXPECT_EQ(out[1] & 0xffffff, 0x201d1eu);

    const std::uint8_t zeros[3] = {};
    const std::uint8_t* none[3] = {zeros, zeros, zeros};
    portable::DeltaPlanes3Line(out, prev, none, 3);
    EXPECT_EQ(out[0], 0xff020304u);
    EXPECT_EQ(out[2], 0xff000010u);
}

class Golomb : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelLibrary(); }  // RunClassTable

    struct Decoded {
        bool words = false, lane = false;
        std::vector<std::uint32_t> wordOut;
        std::vector<std::uint8_t> laneOut;  // byte 0 of each pixel; the others stay 0xcc
        bool otherLaneBytesKept = true;
    };

    static Decoded Run(const std::vector<std::uint8_t>& stream, int count, int length = -1) {
        Decoded d;
        const int n = count > 0 ? count : 0;
        const int streamLength = length < 0 ? static_cast<int>(stream.size()) : length;
        d.wordOut.assign(static_cast<std::size_t>(n), 0xccccccccu);
        d.words = portable::GolombDecodeWords(d.wordOut.data(), count, stream.data(), streamLength);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(4 * n), 0xcc);
        d.lane = portable::GolombDecodeLane(pixels.data(), count, stream.data(), streamLength);
        for (int i = 0; i < n; ++i) {
            d.laneOut.push_back(pixels[4 * i]);
            for (int j = 1; j < 4; ++j) d.otherLaneBytesKept &= pixels[4 * i + j] == 0xcc;
        }
        return d;
    }
};

TEST_F(Golomb, WorkedBitPatterns) {
    // A zero run first (bit 0) of length 1 (bits 1): one zero; then a value
    // run of 1 whose first value is a single 1 bit: v 0, the byte 0xFF.
    {
        GolombWriter w;
        w.Bits(0b1110, 4);
        const Decoded d = Run(w.Bytes(), 2);
        EXPECT_TRUE(d.words && d.lane);
        EXPECT_EQ(d.wordOut, (std::vector<std::uint32_t>{0, 0xff}));
        EXPECT_EQ(d.laneOut, (std::vector<std::uint8_t>{0, 0xff}));
        EXPECT_TRUE(d.otherLaneBytesKept);
    }
    // The escape at bit 3: bits 3..31 zero, the quotient in byte 4, the next
    // field (a zero run of 2) at byte 5, bit 0.
    {
        GolombWriter w;
        w.Start(false);
        w.RunLength(1);
        w.RunLength(1);
        ASSERT_EQ(w.BitInByte(), 3);
        w.Value(5, true);
        w.RunLength(2);
        ASSERT_EQ(w.Bytes().size(), 6u);
        EXPECT_EQ(w.Bytes()[4], 5);
        const Decoded d = Run(w.Bytes(), 4);
        EXPECT_TRUE(d.words);
        EXPECT_EQ(d.wordOut, (std::vector<std::uint32_t>{0, 3, 0, 0}));
        EXPECT_FALSE(Run(w.Bytes(), 4, 5).words) << "the last run's code is missing";
        EXPECT_FALSE(Run(w.Bytes(), 4, 4).words) << "the quotient byte is missing";
    }
    // Four values, then the running sum halved and the countdown back at 3:
    // the fifth value is read with k = 2 (sum 7), not 3 (sum 14).
    {
        GolombWriter w;
        w.Start(true);
        w.Bits(0b00100 | 1 << 3, 5);  // run length 5: z 2, 1, v 1
        w.Zeros(20), w.Bit(1);        // v 20 (k 0): sum 10
        w.Bits(0b00100, 5);           // v 8: q 2, r 0 (k 2): sum 14
        w.Bits(0b001, 3);             // v 0 (k 2)
        w.Bits(0b001, 3);             // v 0 (k 2); sum 14 halved to 7
        w.Bits(0b0110, 4);            // v 5: q 1, r 1 (k 2)
        const Decoded d = Run(w.Bytes(), 5);
        EXPECT_TRUE(d.words);
        EXPECT_EQ(d.wordOut, (std::vector<std::uint32_t>{0xf5, 0xfb, 0xff, 0xff, 0x03}));
    }
}

TEST_F(Golomb, ValuesAndTheirNumbers) {
    // 1, -1, 2, -2 are coded as 1, 0, 3, 2.
    EXPECT_EQ(GolombWriter::NumberOf(1), 1u);
    EXPECT_EQ(GolombWriter::NumberOf(0xff), 0u);
    EXPECT_EQ(GolombWriter::NumberOf(2), 3u);
    EXPECT_EQ(GolombWriter::NumberOf(0xfe), 2u);
    for (std::uint32_t v = 0; v < 256; ++v)
        EXPECT_EQ(GolombResidual(GolombWriter::NumberOf(GolombResidual(v))), GolombResidual(v)) << v;
    EXPECT_EQ(GolombResidual(0), 0xff);
    EXPECT_EQ(GolombResidual(3), 0x02);
    EXPECT_EQ(GolombResidual(4), 0xfd);
}

std::vector<std::uint8_t> RandomResiduals(std::mt19937& random, int count) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(count));
    bool zeros = random() % 2;
    for (int i = 0; i < count;) {
        const int run = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 40 : 5));
        for (int j = 0; j < run && i < count; ++j, ++i) {
            const int magnitude = random() % 8 == 0 ? 128 : 1 + static_cast<int>(random() % 12);
            row[i] = zeros ? 0 : static_cast<std::uint8_t>(random() % 2 ? magnitude : 256 - magnitude);
        }
        zeros = !zeros;
    }
    return row;
}

// Rows written by the encoder decode to themselves; a stream cut short is
// refused unless what was cut held no bit the row needed.
TEST_F(Golomb, RowsRoundTrip) {
    std::mt19937 random(23);
    for (int round = 0; round < 200; ++round) {
        const int count = 1 + static_cast<int>(random() % 150);
        const std::vector<std::uint8_t> row = RandomResiduals(random, count);
        GolombWriter w;
        w.Row(row);
        const Decoded d = Run(w.Bytes(), count);
        ASSERT_TRUE(d.words && d.lane) << "round " << round;
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(d.wordOut[i], row[i]) << "round " << round << ", value " << i;
            ASSERT_EQ(d.laneOut[i], row[i]) << "round " << round << ", value " << i;
        }
        ASSERT_TRUE(d.otherLaneBytesKept);
        const int cut = static_cast<int>(random() % w.Bytes().size());
        const std::vector<std::uint8_t> shorter(w.Bytes().begin(), w.Bytes().begin() + cut);
        const Decoded partial = Run(shorter, count);
        // Refused, unless the dropped bytes held no bit the row needed.
        ASSERT_EQ(partial.words, partial.lane);
        if (partial.words) {
            for (int i = 0; i < count; ++i) ASSERT_EQ(partial.wordOut[i], row[i]) << "cut at " << cut;
        }
    }
}

TEST_F(Golomb, EndsAndDamage) {
    // A stream that ends exactly at the count, after a zero run and after a
    // value run: nothing more is read (the streams are exact-size).
    for (bool valuesLast : {false, true}) {
        GolombWriter w;
        w.Start(!valuesLast);
        w.RunLength(3);
        if (!valuesLast) w.Value(1), w.Value(2), w.Value(3);
        w.RunLength(2);
        if (valuesLast) w.Value(1), w.Value(2);
        const Decoded d = Run(w.Bytes(), 5);
        EXPECT_TRUE(d.words && d.lane) << valuesLast;
    }
    // A run past the count stops at the count.
    {
        GolombWriter w;
        w.Start(false);
        w.RunLength(100);
        const Decoded d = Run(w.Bytes(), 7);
        EXPECT_TRUE(d.words && d.lane);
        EXPECT_EQ(d.wordOut, std::vector<std::uint32_t>(7, 0));
        EXPECT_EQ(d.laneOut, std::vector<std::uint8_t>(7, 0));
    }
    // A running sum that leaves the table: escaped quotients of 255.
    {
        GolombWriter w;
        w.Start(true);
        w.RunLength(3);
        w.Value(255, true);
        w.Value(255 << 5, true);
        w.Value(0);
        EXPECT_FALSE(Run(w.Bytes(), 3).words);
        EXPECT_FALSE(Run(w.Bytes(), 3).lane);
    }
    // Nothing to decode; an empty stream for a row.
    EXPECT_TRUE(Run({}, 0).words);
    EXPECT_TRUE(Run({}, -3).lane);
    EXPECT_FALSE(Run({}, 1).words);
    EXPECT_FALSE(Run(Bytes({0, 0, 0, 0, 0, 0}), 4).words) << "a run-length code that never ends";
}

// Random bytes: an answer, never a fault (the streams and rows are
// exact-size for the sanitizer). The two decoders agree on the answer and,
// decoding, on every value: each a byte, in the low byte of its word and in
// byte 0 of its pixel; nothing is written past the count.
TEST_F(Golomb, RandomStreams) {
    std::mt19937 random(31);
    int decoded = 0;
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> stream(random() % 24);
        for (auto& b : stream) b = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random());
        const int count = static_cast<int>(random() % 70);
        const Decoded d = Run(stream, count);
        ASSERT_EQ(d.words, d.lane) << "round " << round;
        ASSERT_TRUE(d.otherLaneBytesKept) << "round " << round;
        if (d.words) {
            ++decoded;
            for (int i = 0; i < count; ++i) {
                ASSERT_LE(d.wordOut[i], 255u) << "round " << round << ", value " << i;
                ASSERT_EQ(d.laneOut[i], d.wordOut[i]) << "round " << round << ", value " << i;
            }
        }
        // The same stream into rows with room after them: untouched.
        std::vector<std::uint32_t> words(static_cast<std::size_t>(count) + 8, 0xddddddddu);
        std::vector<std::uint8_t> lanes(4 * (static_cast<std::size_t>(count) + 8), 0xdd);
        const int length = static_cast<int>(stream.size());
        ASSERT_EQ(portable::GolombDecodeWords(words.data(), count, stream.data(), length), d.words);
        ASSERT_EQ(portable::GolombDecodeLane(lanes.data(), count, stream.data(), length), d.lane);
        for (std::size_t i = static_cast<std::size_t>(count); i < words.size(); ++i)
            ASSERT_EQ(words[i], 0xddddddddu) << "round " << round << ", word " << i;
        for (std::size_t i = 4 * static_cast<std::size_t>(count); i < lanes.size(); ++i)
            ASSERT_EQ(lanes[i], 0xdd) << "round " << round << ", byte " << i;
        if (d.words) {
            ASSERT_TRUE(std::equal(d.wordOut.begin(), d.wordOut.end(), words.begin())) << "round " << round;
        }
    }
    EXPECT_GT(decoded, 100) << "the random streams decode often enough to compare";
}

}  // namespace
