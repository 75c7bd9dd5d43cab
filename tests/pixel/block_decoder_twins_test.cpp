// The whole-row block decoder's twins against the portable decoder: random
// rows of every predictor, transform and direction, widths that are and are
// not multiples of 8, stopping codes and limits past the row.
#include "pixel/block_decoder_twins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pixel/block_decoder.h"
#include "tests/fixtures/scoped_pixel_kernels.h"
#include "tests/pixel/block_decoder_model.h"

namespace {

#if defined(__x86_64__)

TEST(BlockDecoderTwins, GiveThePortableRows) {
    ScopedPixelKernels kernels(0);  // the range decoder the twins hand a narrow last block to
    std::mt19937 random(61);
    const BlockDecodeKernel twins[] = {BlockDecodeLineMmx, BlockDecodeLineSse};
    for (int width : {8, 16, 20, 24, 64, 1, 5, 13, 67})
        for (int oddSkip : {-1, 0, 2})
            for (int direction : {0, 1})
                for (int round = 0; round < 6; ++round) {
                    block_model::Job job = block_model::RandomJob(random, width, oddSkip, direction);
                    if (round == 5)
                        job.codes[random() % job.codes.size()] = static_cast<std::uint8_t>(32 + random() % 200);
                    const int blocks = round == 4 ? job.blocks + 2 : job.blocks;  // a limit past the row is cut
                    std::vector<std::uint32_t> want = job.cur;
                    portable::BlockDecodeLine(job.prev.data(), want.data(), width, blocks, job.codes.data(),
                                              job.stride, job.Residuals(), job.initial, oddSkip, direction);
                    for (BlockDecodeKernel twin : twins) {
                        std::vector<std::uint32_t> got = job.cur;  // exactly the row: the sanitizer sees overruns
                        twin(job.prev.data(), got.data(), width, blocks, job.codes.data(), job.stride,
                             job.Residuals(), job.initial, oddSkip, direction);
                        ASSERT_EQ(got, want) << "width " << width << ", odd skip " << oddSkip << ", direction "
                                             << direction << ", round " << round;
                    }
                }
}

// Every code and direction once, on a row of whole blocks.
TEST(BlockDecoderTwins, EveryCodeAndDirection) {
    ScopedPixelKernels kernels(0);
    std::mt19937 random(62);
    for (int direction : {0, 1}) {
        block_model::Job job = block_model::RandomJob(random, 8 * 32, 1, direction);
        for (int code = 0; code < 32; ++code) job.codes[code] = static_cast<std::uint8_t>(code);
        std::vector<std::uint32_t> want = job.cur, mmx = job.cur, sse = job.cur;
        block_model::Decode(job.prev, want, job.width, 0, 32, job.codes, job.stride, job.Residuals(), job.initial, 1,
                            direction);
        BlockDecodeLineMmx(job.prev.data(), mmx.data(), job.width, 32, job.codes.data(), job.stride, job.Residuals(),
                           job.initial, 1, direction);
        BlockDecodeLineSse(job.prev.data(), sse.data(), job.width, 32, job.codes.data(), job.stride, job.Residuals(),
                           job.initial, 1, direction);
        EXPECT_EQ(mmx, want) << direction;
        EXPECT_EQ(sse, want) << direction;
    }
}

#endif

}  // namespace
