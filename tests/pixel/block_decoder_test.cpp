// The block-predicted row decoder: the per-byte helpers, the transforms, the
// worked cases of the format, and random rows against the byte model.
#include "pixel/block_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pixel/byte_lanes.h"
#include "tests/fixtures/scoped_pixel_kernels.h"
#include "tests/pixel/block_decoder_model.h"

namespace {

std::uint32_t Lanes(int value) { return static_cast<std::uint32_t>(value) * 0x01010101u; }

TEST(ByteLanes, HelpersMatchTheirBytewiseDefinitions) {
    EXPECT_EQ(MedianEdgePredictor(Lanes(10), Lanes(20), Lanes(5)), Lanes(20));
    EXPECT_EQ(MedianEdgePredictor(Lanes(10), Lanes(20), Lanes(25)), Lanes(10));
    EXPECT_EQ(MedianEdgePredictor(Lanes(10), Lanes(20), Lanes(15)), Lanes(15));
    EXPECT_EQ(AveragePredictAdd(Lanes(1), Lanes(2), 0, 0), Lanes(2));
    EXPECT_EQ(AveragePredictAdd(Lanes(254), Lanes(255), 0, 0), Lanes(255));
    EXPECT_EQ(AddBytes(Lanes(250), Lanes(10)), Lanes(4));

    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        // Bytes drawn from a few values, so ties and equal bytes are common.
        std::uint32_t w[4] = {};
        for (auto& word : w)
            for (int lane = 0; lane < 4; ++lane) {
                const int pick = static_cast<int>(random() % 6);
                const int value = pick == 0 ? 0 : pick == 1 ? 255 : pick == 2 ? 128 : static_cast<int>(random() % 256);
                word |= static_cast<std::uint32_t>(value) << (8 * lane);
            }
        std::uint32_t greater = 0, sum = 0, median = 0, average = 0;
        for (int lane = 0; lane < 4; ++lane) {
            const int a = block_model::Byte(w[0], lane), b = block_model::Byte(w[1], lane);
            const int c = block_model::Byte(w[2], lane), d = block_model::Byte(w[3], lane);
            greater |= (a > b ? 0xffu : 0u) << (8 * lane);
            sum |= static_cast<std::uint32_t>((a + b) & 255) << (8 * lane);
            median |= static_cast<std::uint32_t>((block_model::Median(a, b, c) + d) & 255) << (8 * lane);
            average |= static_cast<std::uint32_t>((((a + b + 1) >> 1) + d) & 255) << (8 * lane);
        }
        ASSERT_EQ(BytesGreaterMask(w[0], w[1]), greater) << std::hex << w[0] << " " << w[1];
        ASSERT_EQ(AddBytes(w[0], w[1]), sum);
        ASSERT_EQ(MedianEdgePredictAdd(w[0], w[1], w[2], w[3]), median);
        ASSERT_EQ(AveragePredictAdd(w[0], w[1], w[2], w[3]), average);
    }
}

TEST(BlockDecoder, TransformsGiveTheirClosedForms) {
    std::mt19937 random(5);
    for (int t = 0; t < 16; ++t)
        for (int round = 0; round < 200; ++round) {
            const std::uint32_t residual = random();
            int deltas[3];
            block_model::Deltas(t, residual & 255, residual >> 8 & 255, residual >> 16 & 255, deltas);
            const std::uint32_t want = (residual & 0xff000000u) | static_cast<std::uint32_t>(deltas[2]) << 16 |
                                       static_cast<std::uint32_t>(deltas[1]) << 8 |
                                       static_cast<std::uint32_t>(deltas[0]);
            ASSERT_EQ(TransformResidual(t, residual), want) << "transform " << t;
        }
    // Transform 15: twice 200 is 144 modulo 256.
    EXPECT_EQ(TransformResidual(15, 200), 0x009090c8u);
}

// One row through the table's whole-row pointer.
struct Row {
    std::vector<std::uint32_t> prev, cur;
    std::vector<std::uint8_t> codes, residuals;
};

Row DecodeRow(int width, int blocks, std::vector<std::uint8_t> codes, std::vector<std::uint32_t> residualWords,
              std::uint32_t prevPixel, std::uint32_t initial, int stride, int oddSkip, int direction) {
    Row row;
    row.prev.assign(static_cast<std::size_t>(width), prevPixel);
    row.cur.assign(static_cast<std::size_t>(width), 0xdeadbeefu);
    row.codes = std::move(codes);
    row.residuals.resize(residualWords.size() * 4);
    std::memcpy(row.residuals.data(), residualWords.data(), row.residuals.size());
    g_pixelKernels.BlockDecodeLine(row.prev.data(), row.cur.data(), width, blocks, row.codes.data(), stride,
                                   row.residuals.data(), initial, oddSkip, direction);
    return row;
}

TEST(BlockDecoder, WorkedRows) {
    ScopedPixelKernels kernels(0);
    // Residual position n holds n; the above row and the initial pixel 0,
    // transform 0 and the average predictor with a zero row: each pixel is
    // the previous pixel's half rounded up plus its residual.
    std::vector<std::uint32_t> positions(64);
    for (int i = 0; i < 64; ++i) positions[i] = static_cast<std::uint32_t>(i);

    // Width 20, right to left: the last block (4 pixels, group at 2 x 20)
    // takes positions 43, 42, 41, 40; its pixel 0 takes its row's position 3.
    {
        const Row row = DecodeRow(20, 3, {0, 0, 0}, positions, 0, 0, 20, 0, 0);
        // The median of (left, 0, previous above 0) with left >= 0 is left:
        // pixels are running sums of their residuals.
        std::uint32_t sum = 0;
        for (int x = 0; x < 20; ++x) {
            const int block = x / 8, k = x % 8, w = block == 2 ? 4 : 8;
            sum = AddBytes(sum, static_cast<std::uint32_t>(block * 20 + w - 1 - k));
            EXPECT_EQ(row.cur[x], sum) << x;
        }
    }
    // The first pixel from the initial pixel: lanes of 10 above, initial 0.
    {
        const std::vector<std::uint32_t> zeros(64, 0);
        EXPECT_EQ(DecodeRow(8, 1, {0}, zeros, Lanes(10), 0, 8, 0, 1).cur[0], Lanes(10)) << "median";
        EXPECT_EQ(DecodeRow(8, 1, {1}, zeros, Lanes(10), 0, 8, 0, 1).cur[0], Lanes(5)) << "average";
        // Initial pixel as left and upper-left: the median gives the pixel above.
        EXPECT_EQ(DecodeRow(8, 1, {0}, zeros, 0x11223344u, 0xa0b0c0d0u, 8, 0, 1).cur[0], 0x11223344u);
    }
    // Nothing written: limit 0; a code of 32 in block 2 stops the row there.
    {
        const Row none = DecodeRow(16, 0, {0, 0}, positions, 1, 1, 8, 0, 1);
        EXPECT_EQ(none.cur, std::vector<std::uint32_t>(16, 0xdeadbeefu));
        const Row stopped = DecodeRow(32, 4, {0, 0, 32, 0}, positions, 1, 1, 8, 0, 1);
        for (int x = 0; x < 32; ++x) EXPECT_EQ(stopped.cur[x] == 0xdeadbeefu, x >= 16) << x;
    }
    // An odd block with odd skip 3 reads its row 24 positions into its group.
    {
        std::vector<std::uint32_t> marked(64, 0);
        marked[1 * 8 + 24] = 7;  // group of block 1 at stride 8, its row at 3 x 8
        const Row row = DecodeRow(16, 2, {0, 0}, marked, 0, 0, 8, 3, 1);
        EXPECT_EQ(row.cur[7], 0u);
        EXPECT_EQ(row.cur[8], 7u);
        EXPECT_EQ(row.cur[15], 7u);
    }
    // A limit past the row's blocks is cut to them: nothing past the row
    // (the rows are exactly 20 pixels, so the sanitizer sees any overrun).
    {
        const Row row = DecodeRow(20, 5, {0, 0, 0, 0, 0}, positions, 0, 0, 8, 0, 1);
        EXPECT_NE(row.cur[19], 0xdeadbeefu);
    }
}

// The neighbours run on across blocks whatever the predictor: the first
// pixel of a median block after an average block takes the previous above
// pixel as its upper left.
TEST(BlockDecoder, NeighboursCrossBlocks) {
    ScopedPixelKernels kernels(0);
    std::vector<std::uint32_t> prev(16), cur(16, 0);
    for (int x = 0; x < 16; ++x) prev[x] = Lanes(x * 10);
    const std::vector<std::uint8_t> codes = {1, 0};
    const std::vector<std::uint8_t> residuals(16 * 4, 0);
    g_pixelKernels.BlockDecodeLine(prev.data(), cur.data(), 16, 2, codes.data(), 8, residuals.data(), 0, 0, 1);
    const std::uint32_t left = cur[7];
    EXPECT_EQ(cur[8], MedianEdgePredictor(left, prev[8], prev[7]));
}

TEST(BlockDecoder, RandomRowsAgreeWithTheByteModel) {
    ScopedPixelKernels kernels(0);
    std::mt19937 random(99);
    for (int width : {1, 7, 8, 9, 16, 20, 31, 64, 70})
        for (int oddSkip : {-2, 0, 1, 3})
            for (int direction : {0, 1, 2, 3}) {
                block_model::Job job = block_model::RandomJob(random, width, oddSkip, direction);
                if (width > 20 && random() % 3 == 0) job.codes[random() % job.codes.size()] = 40;
                std::vector<std::uint32_t> want = job.cur;
                block_model::Decode(job.prev, want, width, 0, job.blocks, job.codes, job.stride, job.Residuals(),
                                    job.initial, oddSkip, direction);
                g_pixelKernels.BlockDecodeLine(job.prev.data(), job.cur.data(), width, job.blocks, job.codes.data(),
                                               job.stride, job.Residuals(), job.initial, oddSkip, direction);
                ASSERT_EQ(job.cur, want) << "width " << width << ", odd skip " << oddSkip << ", direction "
                                         << direction;
                // A range from a later block takes its neighbours from the rows.
                if (job.blocks > 2) {
                    std::vector<std::uint32_t> again = job.cur;
                    for (int x = 8; x < width; ++x) again[x] = 0x5a5a5a5au;
                    std::vector<std::uint32_t> model = again;
                    block_model::Decode(job.prev, model, width, 1, job.blocks, job.codes, job.stride,
                                        job.Residuals(), job.initial, oddSkip, direction);
                    g_pixelKernels.BlockDecodeRangeLine(job.prev.data(), again.data(), width, 1, job.blocks,
                                                        job.codes.data(), job.stride, job.Residuals(), job.initial,
                                                        oddSkip, direction);
                    ASSERT_EQ(again, model) << "from block 1, width " << width;
                }
            }
}

TEST(BlockDecoder, RangesThatDecodeNothing) {
    ScopedPixelKernels kernels(0);
    std::vector<std::uint32_t> prev(16, 3), cur(16, 0xdeadbeefu);
    const std::vector<std::uint8_t> codes(2, 0), residuals(64, 1);
    for (auto [start, limit] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{0, 0}, std::pair{-1, 2}, std::pair{2, 9}})
        g_pixelKernels.BlockDecodeRangeLine(prev.data(), cur.data(), 16, start, limit, codes.data(), 8,
                                            residuals.data(), 0, 0, 1);
    EXPECT_EQ(cur, std::vector<std::uint32_t>(16, 0xdeadbeefu));
}

}  // namespace
