// The plain-processor twins of the LZSS and Golomb decoders against the
// portable decoders: the same bytes, bounds and answers on written streams,
// damaged streams and random bytes, and the twins' own edges.
#include "pixel/row_decoder_twins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pixel/pixel_library.h"
#include "pixel/row_decoders.h"
#include "tests/pixel/golomb_writer.h"

namespace {

class RowDecoderTwins : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelLibrary(); }
};

struct LzssRun {
    std::vector<std::uint8_t> out, ring;
    int written = -1, position = -1;
    bool operator==(const LzssRun&) const = default;
};

LzssRun RunLzss(LzssRingKernel kernel, const std::vector<std::uint8_t>& src, int capacity, int position,
                std::uint32_t ringSeed) {
    LzssRun run;
    run.ring.resize(4096);
    std::mt19937 random(ringSeed);
    for (auto& b : run.ring) b = static_cast<std::uint8_t>(random());
    run.out.assign(static_cast<std::size_t>(capacity > 0 ? capacity : 0), 0xee);
    run.position = kernel(run.out.data(), src.data(), static_cast<int>(src.size()), run.ring.data(), position,
                          capacity, &run.written);
    return run;
}

// Random sources hold every kind of reference: into the old ring, wrapping
// it, overlapping their own output at every distance; capacities cut them.
TEST_F(RowDecoderTwins, LzssGivesThePortableBytesRingAndPosition) {
    std::mt19937 random(71);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> src(random() % 80);
        for (auto& b : src) b = static_cast<std::uint8_t>(random());
        if (round % 3 == 0)  // references close behind the position
            for (std::size_t i = 2; i < src.size(); i += 3) src[i] = static_cast<std::uint8_t>(src[i] & 0xf0);
        const int capacity = round % 5 == 0 ? static_cast<int>(random() % 50) : 4000;
        const int position = static_cast<int>(random() % 5000) - 100;
        const LzssRun twin = RunLzss(LzssRingDecodeX86, src, capacity, position, round);
        const LzssRun port = RunLzss(portable::LzssRingDecode, src, capacity, position, round);
        ASSERT_EQ(twin, port) << "round " << round;
    }
}

struct GolombRun {
    bool words = false, lane = false;
    std::vector<std::uint32_t> wordOut;
    std::vector<std::uint8_t> laneOut;
};

GolombRun RunGolomb(GolombWordsKernel words, GolombLaneKernel lane, const std::vector<std::uint8_t>& stream,
                    int count) {
    GolombRun run;
    const int n = count > 0 ? count : 0;
    run.wordOut.assign(static_cast<std::size_t>(n), 0xccccccccu);
    run.laneOut.assign(static_cast<std::size_t>(4 * n), 0xcc);
    run.words = words(run.wordOut.data(), count, stream.data(), static_cast<int>(stream.size()));
    run.lane = lane(run.laneOut.data(), count, stream.data(), static_cast<int>(stream.size()));
    return run;
}

// The lane twin leaves zero-run bytes as they were (0xcc here), where the
// portable lane decoder writes 0.
std::vector<std::uint8_t> WithZeroRunsUntouched(std::vector<std::uint8_t> lanes) {
    for (std::size_t i = 0; i < lanes.size(); i += 4)
        if (lanes[i] == 0) lanes[i] = 0xcc;
    return lanes;
}

std::vector<std::uint8_t> Residuals(std::mt19937& random, int count) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(count));
    bool zeros = random() % 2;
    for (int i = 0; i < count;) {
        const int run = 1 + static_cast<int>(random() % (random() % 3 == 0 ? 60 : 6));
        for (int j = 0; j < run && i < count; ++j, ++i)
            row[i] = zeros ? 0 : static_cast<std::uint8_t>(1 + random() % 255);
        zeros = !zeros;
    }
    return row;
}

TEST_F(RowDecoderTwins, GolombGivesThePortableValues) {
    std::mt19937 random(72);
    const GolombWordsKernel tiers[] = {GolombDecodeWordsX86, GolombDecodeWordsMmx, GolombDecodeWordsMmxExt};
    EXPECT_EQ(tiers[0], tiers[1]);
    EXPECT_EQ(tiers[0], tiers[2]);
    for (int round = 0; round < 300; ++round) {
        const int count = 1 + static_cast<int>(random() % 200);
        GolombWriter w;
        w.Row(Residuals(random, count));
        const GolombRun twin = RunGolomb(GolombDecodeWordsX86, GolombDecodeLaneX86, w.Bytes(), count);
        const GolombRun port = RunGolomb(portable::GolombDecodeWords, portable::GolombDecodeLane, w.Bytes(), count);
        ASSERT_TRUE(twin.words && twin.lane && port.words) << "round " << round;
        ASSERT_EQ(twin.wordOut, port.wordOut) << "round " << round;
        ASSERT_EQ(twin.laneOut, WithZeroRunsUntouched(port.laneOut)) << "round " << round;
        // Cut short: both refuse, or both decode the same (the cut held no
        // needed bit).
        const std::vector<std::uint8_t> shorter(w.Bytes().begin(),
                                                w.Bytes().begin() + static_cast<long>(random() % w.Bytes().size()));
        const GolombRun twinCut = RunGolomb(GolombDecodeWordsX86, GolombDecodeLaneX86, shorter, count);
        const GolombRun portCut = RunGolomb(portable::GolombDecodeWords, portable::GolombDecodeLane, shorter, count);
        ASSERT_EQ(twinCut.words, portCut.words) << "round " << round;
        if (twinCut.words) {
            ASSERT_EQ(twinCut.wordOut, portCut.wordOut);
        }
    }
}

// Where the twins part from the portable decoders: a length code that does
// not end within its window, a run that passes the count.
TEST_F(RowDecoderTwins, GolombTwinsOwnEdges) {
    {
        // A zero run of 2^27: 27 zero bits, a 1 and 27 bits pass the window.
        GolombWriter w;
        w.Start(false);
        w.RunLength(std::uint64_t{1} << 27);
        const GolombRun twin = RunGolomb(GolombDecodeWordsX86, GolombDecodeLaneX86, w.Bytes(), 10);
        const GolombRun port = RunGolomb(portable::GolombDecodeWords, portable::GolombDecodeLane, w.Bytes(), 10);
        EXPECT_FALSE(twin.words);
        EXPECT_FALSE(twin.lane);
        EXPECT_TRUE(port.words) << "the portable decoder reads long codes, and stops at the count";
    }
    {
        // A run of 12 for a count of 7: decoded up to the count, then false.
        GolombWriter w;
        w.Start(true);
        w.RunLength(12);
        for (int i = 0; i < 12; ++i) w.Value(static_cast<std::uint32_t>(i));
        const GolombRun twin = RunGolomb(GolombDecodeWordsX86, GolombDecodeLaneX86, w.Bytes(), 7);
        const GolombRun port = RunGolomb(portable::GolombDecodeWords, portable::GolombDecodeLane, w.Bytes(), 7);
        EXPECT_FALSE(twin.words);
        EXPECT_TRUE(port.words);
        EXPECT_EQ(twin.wordOut, port.wordOut);
    }
    {
        // A running sum past the table: false, as for the portable decoders.
        GolombWriter w;
        w.Start(true);
        w.RunLength(3);
        w.Value(255, true);
        w.Value(255 << 5, true);
        w.Value(0);
        EXPECT_FALSE(RunGolomb(GolombDecodeWordsX86, GolombDecodeLaneX86, w.Bytes(), 3).words);
    }
}

// Random bytes: an answer, never a fault (exact-size rows for the
// sanitizer). The twins agree with each other on the answer; decoding, each
// value is a byte, the lane twin's byte 0 matches it (zero runs skipped),
// the other lane bytes and everything past the count stay; where the
// portable decoder decodes too, the values are its.
TEST_F(RowDecoderTwins, GolombRandomStreams) {
    std::mt19937 random(73);
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> stream(random() % 24);
        for (auto& b : stream) b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random());
        const int count = static_cast<int>(random() % 70) - 3;
        const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
        const GolombRun twin = RunGolomb(GolombDecodeWordsX86, GolombDecodeLaneX86, stream, count);
        ASSERT_EQ(twin.words, twin.lane) << "round " << round;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 1; j < 4; ++j) ASSERT_EQ(twin.laneOut[4 * i + j], 0xcc) << "round " << round;
        if (twin.words) {
            ++decoded;
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_LE(twin.wordOut[i], 255u) << "round " << round << ", value " << i;
                ASSERT_EQ(twin.laneOut[4 * i], twin.wordOut[i] == 0 ? 0xcc : twin.wordOut[i])
                    << "round " << round << ", value " << i;
            }
            const GolombRun port = RunGolomb(portable::GolombDecodeWords, portable::GolombDecodeLane, stream, count);
            if (port.words) {
                ASSERT_EQ(twin.wordOut, port.wordOut) << "round " << round;
            }
        }
        // The same stream into rows with room after them: untouched.
        std::vector<std::uint32_t> words(n + 8, 0xddddddddu);
        std::vector<std::uint8_t> lanes(4 * (n + 8), 0xdd);
        const int length = static_cast<int>(stream.size());
        ASSERT_EQ(GolombDecodeWordsX86(words.data(), count, stream.data(), length), twin.words);
        ASSERT_EQ(GolombDecodeLaneX86(lanes.data(), count, stream.data(), length), twin.lane);
        for (std::size_t i = n; i < words.size(); ++i) ASSERT_EQ(words[i], 0xddddddddu) << "round " << round;
        for (std::size_t i = 4 * n; i < lanes.size(); ++i) ASSERT_EQ(lanes[i], 0xdd) << "round " << round;
    }
    EXPECT_GT(decoded, 100) << "the random streams decode often enough to compare";
}

}  // namespace
