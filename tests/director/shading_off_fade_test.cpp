// The shading-off transition: its stages over time in each mode, the box
// blur against a direct sum over the edge-extended picture, what each mode
// draws at its ends, and the build's trace lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "director/transitions/box_blur_rows.h"
#include "director/transitions/sf_shading_off_fade.h"
#include "kernel/cpu.h"
#include "platform/system/cpu.h"
#include "tests/director/transition_test_support.h"

namespace {

using namespace transition_test;

constexpr std::int32_t kM = SfShadingOffFade::kMargin;

// The work picture of a picture: its content at (5, 5), the margin extended.
ref_ptr<IKBg> Work(IKBg& picture) {
    const KLibSize size = *picture.GetExtent();
    ref_ptr<IKBg> work = SfShadingOffFade::CreateWorkPicture(size.width, size.height);
    for (std::int32_t y = 0; y < size.height; ++y)
        for (std::int32_t x = 0; x < size.width; ++x) At(*work, x + kM, y + kM) = At(picture, x, y);
    SfShadingOffFade::ExtendEdges(work.Get());
    return work;
}

// One blurred content pixel summed directly: every sample taken from the
// nearest content pixel.
std::uint32_t DirectBlur(IKBg& picture, std::int32_t x, std::int32_t y) {
    const KLibSize size = *picture.GetExtent();
    std::uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        std::uint32_t sum = 0;
        for (std::int32_t dy = -5; dy <= 5; ++dy)
            for (std::int32_t dx = -5; dx <= 5; ++dx) {
                const std::int32_t sx = std::clamp(x + dx, 0, size.width - 1);
                const std::int32_t sy = std::clamp(y + dy, 0, size.height - 1);
                sum += (At(picture, sx, sy) >> shift) & 0xFF;
            }
        out |= (sum * 541 >> 16) << shift;
    }
    return out;
}

TEST(ShadingOffStep, StagesFractionsAndAlphaOverTime) {
    struct Case {
        std::int32_t mode;
        std::uint32_t total, elapsed;
        std::uint32_t stage;
        std::uint8_t fraction, alpha;
    };
    const Case cases[] = {
        {0, 700, 700, 3, 1, 255},   // q = 233, p = 700
        {0, 700, 0, 0, 0, 0},
        {0, 700, 350, 0, 224, 127},  // p = 205: 1 - cos(pi / 4) of 700
        {1, 700, 350, 2, 64, 191},   // p = 525
        {2, 700, 350, 1, 253, 0},    // q = 175; with pi as 3.141592, p = 349
        {2, 700, 700, 4, 0, 0},
        {0, 2, 1, 3, 0, 255},        // too short to divide: the end
        {1, 2, 0, 3, 0, 255},
        {2, 3, 1, 4, 0, 255},
    };
    for (const Case& row : cases) {
        auto fade = ref_ptr<SfShadingOffFade>::New(row.mode, false);
        fade->Step(row.total, row.elapsed, nullptr);
        EXPECT_EQ(fade->GetStage(), row.stage) << row.mode << " " << row.total << " " << row.elapsed;
        EXPECT_EQ(fade->GetFraction(), row.fraction) << row.mode << " " << row.total << " " << row.elapsed;
        if (row.mode != 2) {
            EXPECT_EQ(fade->GetAlpha(), row.alpha) << row.mode << " " << row.total << " " << row.elapsed;
        }
    }
}

TEST(ShadingOffBlur, WhiteBecomes254WithAlphaZero) {
    auto white = Solid(7, 4, 0xFFFFFFFF);
    auto source = Work(*white);
    auto blurred = SfShadingOffFade::CreateWorkPicture(7, 4);
    At(*blurred, 0, 0) = 0x11223344;
    SfShadingOffFade::BoxBlur11(blurred.Get(), source.Get());
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 7; ++x) EXPECT_EQ(At(*blurred, x + kM, y + kM), 0x00FEFEFEu);
    EXPECT_EQ(At(*blurred, 0, 0), 0x11223344u) << "the margin is not written";
}

TEST(ShadingOffBlur, RunningSumsEqualTheDirectSum) {
    struct Case {
        std::int32_t width, height;
    };
    // The wide picture passes the 16384 columns a fixed-size sum would hold.
    for (const Case row : {Case{1, 1}, Case{13, 9}, Case{3, 20}, Case{16400, 2}}) {
        auto picture = Gradient(row.width, row.height, 3);
        auto source = Work(*picture);
        auto blurred = SfShadingOffFade::CreateWorkPicture(row.width, row.height);
        SfShadingOffFade::BoxBlur11(blurred.Get(), source.Get());
        for (std::int32_t y = 0; y < row.height; ++y)
            for (std::int32_t x = 0; x < row.width; x += (row.width > 100 ? 997 : 1)) {
                ASSERT_EQ(At(*blurred, x + kM, y + kM), DirectBlur(*picture, x, y))
                    << row.width << "x" << row.height << " (" << x << ", " << y << ")";
            }
        const std::int32_t last = row.width - 1;
        EXPECT_EQ(At(*blurred, last + kM, kM), DirectBlur(*picture, last, 0)) << "last column";
    }
}

// Random work pictures of odd and even widths (the SSE2 rows take four, two
// and single pixels, wide rows run as two halves, the AVX2 column sums take
// eight) and bands starting anywhere: the SSE2 band, with AVX2 and without,
// writes what the portable band writes, and leaves the rows outside the band
// alone.
TEST(ShadingOffBlur, Sse2BandsEqualThePortableBands) {
    std::mt19937 random(11);
    struct Case {
        std::int32_t width, height, first, last;
    };
    const Case cases[] = {{1, 1, 0, 1},   {2, 3, 0, 3},     {3, 7, 2, 5},  {4, 4, 0, 4},  {5, 9, 8, 9},
                          {6, 2, 1, 2},   {7, 12, 3, 10},   {31, 6, 0, 6}, {32, 6, 1, 6}, {33, 6, 0, 5},
                          {37, 21, 0, 21}, {64, 5, 0, 5},   {70, 9, 2, 9}, {131, 17, 6, 17}};
    struct RealAvx2 {
        ~RealAvx2() { platform::SetAvx2SourceForTesting({}); }
    } restore;
    for (const bool avx2 : {true, false}) {
        platform::SetAvx2SourceForTesting(avx2 ? std::function<bool()>() : [] { return false; });
        for (const Case& row : cases) {
            auto source = SfShadingOffFade::CreateWorkPicture(row.width, row.height);
            const KLibSize extent = *source->GetExtent();
            for (std::int32_t y = 0; y < extent.height; ++y)
                for (std::int32_t x = 0; x < extent.width; ++x) At(*source, x, y) = static_cast<std::uint32_t>(random());
            auto portable = SfShadingOffFade::CreateWorkPicture(row.width, row.height);
            auto sse = SfShadingOffFade::CreateWorkPicture(row.width, row.height);
            for (auto* picture : {portable.Get(), sse.Get()})
                for (std::int32_t y = 0; y < extent.height; ++y)
                    for (std::int32_t x = 0; x < extent.width; ++x) At(*picture, x, y) = 0x5A5A5A5Au;
            const std::int32_t first = kM + row.first, last = kM + row.last;
            box_blur11::BlurBandPortable({source->GetLines(), portable->GetLines(), extent.width, first, last});
            if (!box_blur11::BlurBandSse2({source->GetLines(), sse->GetLines(), extent.width, first, last}))
                GTEST_SKIP() << "no SSE2 in this build";
            for (std::int32_t y = 0; y < extent.height; ++y)
                for (std::int32_t x = 0; x < extent.width; ++x) {
                    ASSERT_EQ(At(*sse, x, y), At(*portable, x, y))
                        << (avx2 ? "AVX2 " : "") << row.width << "x" << row.height << " band " << row.first
                        << "-" << row.last << " (" << x << ", " << y << ")";
                    const bool written = y >= first && y < last && x >= kM && x < kM + row.width;
                    if (!written) {
                        ASSERT_EQ(At(*portable, x, y), 0x5A5A5A5Au) << x << ", " << y;
                    }
                }
        }
    }
}

// Split over workers, with SSE on and off, into another picture or in
// place, the pass gives the direct sums: in place a band still reads the
// rows around it as they were, even bands of fewer rows than the box reaches
// (7 rows over 3 or 7 workers), and its own rows before it overwrote them.
TEST(ShadingOffBlur, BandsOverWorkersGiveTheDirectSum) {
    struct Case {
        std::int32_t width, height;
    };
    for (const Case size : {Case{45, 23}, Case{9, 7}, Case{30, 40}})
        for (const bool inPlace : {false, true})
            for (const char* sse : {"true", "false"})
                for (const char* workers : {"1", "3", "7", "auto"}) {
                    auto picture = Gradient(size.width, size.height, 9);
                    auto source = Work(*picture);
                    GetCPU().SetOption("enable_sse", sse);
                    GetCPU().SetOption("thread_num", workers);
                    auto blurred = inPlace ? source : SfShadingOffFade::CreateWorkPicture(size.width, size.height);
                    SfShadingOffFade::BoxBlur11(blurred.Get(), source.Get());
                    for (std::int32_t y = 0; y < size.height; ++y)
                        for (std::int32_t x = 0; x < size.width; ++x)
                            ASSERT_EQ(At(*blurred, x + kM, y + kM), DirectBlur(*picture, x, y))
                                << size.width << "x" << size.height << (inPlace ? " in place" : "") << ", sse "
                                << sse << ", workers " << workers << " (" << x << ", " << y << ")";
                }
    GetCPU().SetOption("enable_sse", "true");
    GetCPU().SetOption("thread_num", "auto");
}

TEST(ShadingOffBlur, EdgesTakeTheNearestContentPixel) {
    auto picture = Gradient(4, 3, 5);
    auto work = Work(*picture);
    const KLibSize extent = *work->GetExtent();
    ASSERT_EQ(extent.width, 4 + 11);
    ASSERT_EQ(extent.height, 3 + 11);
    for (std::int32_t y = 0; y < extent.height; ++y)
        for (std::int32_t x = 0; x < extent.width; ++x)
            ASSERT_EQ(At(*work, x, y), At(*picture, std::clamp(x - kM, 0, 3), std::clamp(y - kM, 0, 2))) << x << "," << y;
}

// Old and new scenes, a fade of a mode prepared on them, and the drawn target.
struct Scene {
    ref_ptr<IKBg> old = Gradient(24, 16, 1);
    ref_ptr<IKBg> now = Gradient(24, 16, 2);

    ref_ptr<IKBg> DrawnAt(SfShadingOffFade& fade, std::uint32_t total, std::uint32_t elapsed) {
        StartByHand(fade, total, old.Get(), now.Get());
        auto target = Solid(24, 16, 0x123456);
        DrawAt(fade, total, elapsed, *target, now.Get());
        return target;
    }
};

TEST(ShadingOffDraw, EachModeStartsAndEndsOnItsScenes) {
    struct Case {
        std::int32_t mode;
        std::uint32_t elapsed;
        bool showsOld;  // else the new scene
    };
    const Case cases[] = {{0, 0, true}, {0, 700, false}, {1, 0, true}, {1, 700, false}, {2, 0, true}, {2, 700, false}};
    for (const Case& row : cases) {
        Scene scene;
        auto fade = ref_ptr<SfShadingOffFade>::New(row.mode, false);
        auto target = scene.DrawnAt(*fade, 700, row.elapsed);
        EXPECT_EQ(fade->GetBlurList().size(), 3u) << row.mode;
        // The finished copies keep no margin: each is the screen's size.
        for (const ref_ptr<IKBg>& copy : fade->GetBlurList()) {
            EXPECT_EQ(copy->GetExtent()->width, 24) << row.mode;
            EXPECT_EQ(copy->GetExtent()->height, 16) << row.mode;
        }
        EXPECT_TRUE(SameColours(row.showsOld ? *scene.old : *scene.now, *target)) << row.mode << " at " << row.elapsed;
        fade->End();
        EXPECT_TRUE(fade->GetBlurList().empty()) << "the copies go when the fade ends";
    }
}

TEST(ShadingOffDraw, FlushFlagChangesNothing) {
    for (std::int32_t mode : {0, 1, 2}) {
        Scene scene;
        auto plain = ref_ptr<SfShadingOffFade>::New(mode, false);
        auto flushed = ref_ptr<SfShadingOffFade>::New(mode, true);
        EXPECT_TRUE(flushed->IsFlush());
        for (std::uint32_t elapsed : {100u, 300u, 500u})
            EXPECT_TRUE(SameColours(*scene.DrawnAt(*plain, 700, elapsed), *scene.DrawnAt(*flushed, 700, elapsed)))
                << mode << " at " << elapsed;
    }
}

TEST(ShadingOffDraw, UnknownModeDrawsAndBuildsNothing) {
    Scene scene;
    auto fade = ref_ptr<SfShadingOffFade>::New(5, false);
    auto target = scene.DrawnAt(*fade, 700, 300);
    EXPECT_TRUE(fade->GetBlurList().empty());
    EXPECT_TRUE(SameColours(*Solid(24, 16, 0x123456), *target));
}

TEST(ShadingOffBuild, WritesOneTraceLinePerBuild) {
    struct Case {
        std::int32_t mode;
        std::size_t lines;
    };
    setenv("ENGINE_DEBUG_TRACE", "1", 1);
    for (const Case row : {Case{0, 1}, Case{1, 1}, Case{2, 2}}) {
        Scene scene;
        auto fade = ref_ptr<SfShadingOffFade>::New(row.mode, false);
        testing::internal::CaptureStderr();
        fade->Restart(700, scene.old.Get(), scene.now.Get());
        const std::string written = testing::internal::GetCapturedStderr();
        // The trace sink writes UTF-8.
        const std::u8string label = u8"バッファ作成 ";
        const std::string utf8(reinterpret_cast<const char*>(label.data()), label.size());
        std::size_t lines = 0;
        for (std::size_t at = written.find(utf8); at != std::string::npos; at = written.find(utf8, at + 1)) ++lines;
        EXPECT_EQ(lines, row.lines) << row.mode << ": " << written;
    }
    unsetenv("ENGINE_DEBUG_TRACE");
}

}  // namespace
