// The SIMD twins of the saturating add (equal to the portable kernels) and of
// the constant-opacity copy (its alpha mixed too).
#include "pixel/add_copy_twins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pixel/arithmetic_kernels.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/channel_model.h"
#include "tests/pixel/twin_tables.h"

namespace {

using namespace channel_model;
using simd_harness::CheckBlendKernel;
using simd_harness::CheckBlendOpaKernel;

// Kernel Z: every byte, alpha included, mixed by the opacity.
std::uint32_t ModelZPixel(std::uint32_t d, std::uint32_t s, int op) {
    return FromChannels([&](int i) { return Mix(Ch(d, i), Ch(s, i), op); });
}

TEST(AddCopyTwins, MatchThePortableKernelsOrTheirModel) {
    for (const TwinTable& t : TwinTables()) {
        SCOPED_TRACE(t.name);
        EXPECT_TRUE(CheckBlendKernel(t.table.AddLine, portable::AddLine)) << "kernel W";
        EXPECT_TRUE(CheckBlendKernel(t.table.AddDaLine, portable::AddDaLine)) << "kernel X";
        EXPECT_TRUE(CheckBlendOpaKernel(t.table.AddOpaLine, portable::AddOpaLine)) << "kernel Y";
        EXPECT_TRUE(CheckBlendOpaKernel(t.table.AddDaOpaLine, portable::AddOpaLine)) << "kernel Y, Da entry";
        EXPECT_TRUE(CheckBlendOpaKernel(t.table.CopyOpaLine, ModelOpaRow<ModelZPixel>)) << "kernel Z";
        ExpectSameOnRunsRows(t.table.AddLine, portable::AddLine);
        ExpectSameOnRunsRows(t.table.AddDaLine, portable::AddDaLine);
        ExpectSameOnRunsRows(t.table.AddOpaLine, portable::AddOpaLine, 200);
    }
}

TEST(AddCopyTwins, Examples) {
    using Row = std::vector<std::uint32_t>;
    const std::uint32_t d = Pixel(100, 200, 10, 200), s = Pixel(200, 100, 50, 128);
    for (const TwinTable& t : TwinTables()) {
        SCOPED_TRACE(t.name);
        const PixelKernelTable& k = t.table;
        EXPECT_EQ(RunRow(k.AddLine, {d}, {s}, 0), Row{Pixel(255, 255, 60, 255)});
        EXPECT_EQ(RunRow(k.AddDaLine, {d}, {s}, 0), Row{Pixel(255, 255, 60, 200)});
        EXPECT_EQ(RunRow(k.AddOpaLine, {d}, {s}, 0, 128), Row{Pixel(200, 250, 35, 200)});
        EXPECT_EQ(RunRow(k.CopyOpaLine, {d}, {Pixel(200, 100, 50, 0)}, 0, 128), Row{Pixel(150, 150, 30, 100)});
    }
}

}  // namespace
