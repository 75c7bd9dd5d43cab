// The transformed blit: the driver's scan, spans, steps and fill, through
// spies and the table's kernels, and the span steppers on their own.
#include "pixel/affine_blt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pixel/affine_kernels.h"
#include "pixel/pixel_helpers.h"
#include "tests/fixtures/scoped_pixel_kernels.h"

namespace affine_blt_test {

constexpr std::uint32_t kSentinel = 0x5a5a5a5au;
constexpr std::uint32_t kFill = 0xff00ff00u;

// A picture in a heap block of exactly its pixels, so the sanitizer sees any
// read or write outside it.
struct Picture {
    Picture(int w, int h, std::uint32_t value = kSentinel)
        : pixels(std::make_unique<std::uint32_t[]>(static_cast<std::size_t>(w * h))) {
        view = {pixels.get(), w * 4, w, h};
        for (int i = 0; i < w * h; ++i) pixels[i] = value;
    }
    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * view.width + x)]; }
    std::unique_ptr<std::uint32_t[]> pixels;
    PixelView view;
};

// Source pixel (x, y): 0xff000000 + (y << 8) + x, distinct and opaque.
Picture Numbered(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.at(x, y) = 0xff000000u | static_cast<std::uint32_t>(y << 8 | x);
    return p;
}

// A table with the portable kernels, and the spies a test installs.
class AffineBlt : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }

    struct Call {
        bool scaled;
        int count, u, v, du, dv;
        std::uint32_t* dst;
    };
    static inline std::vector<Call> calls;
    // Spies that record their call and count the writes of each pixel (+1).
    static void ScaledSpy(std::uint32_t* dst, int count, const std::uint32_t*, int x, int step) {
        calls.push_back({true, count, x, 0, step, 0, dst});
        for (int i = 0; i < count; ++i) ++dst[i];
    }
    static void AffineSpy(std::uint32_t* dst, int count, const std::uint32_t*, int u, int v, int du, int dv, int) {
        calls.push_back({false, count, u, v, du, dv, dst});
        for (int i = 0; i < count; ++i) ++dst[i];
    }
    void InstallSpies() {
        g_pixelKernels.CopyStretchLine = ScaledSpy;
        g_pixelKernels.CopyAffineLine = AffineSpy;
    }

    ScopedPixelKernels m_kernels{0};
};

bool Blit(Picture& dst, const PixelRect& clip, const Picture& src, const PixelRect& srcRect,
          std::initializer_list<AffinePoint> corners, PixelRect* result = nullptr, bool fill = false,
          std::int32_t method = 0, std::int32_t opacity = 255, std::uint32_t filter = 0, bool dstAlpha = false) {
    const std::vector<AffinePoint> points(corners);
    return AffineBltDriver(dst.view, clip, src.view, srcRect, points.data(), method, opacity, result, dstAlpha, filter,
                           fill, kFill);
}

// Point or bilinear (every sample falls on a pixel centre), the source
// rectangle lands pixel for pixel with its top-left at (x, y).
TEST_F(AffineBlt, TheIdentityMatrixCopiesPixelForPixel) {
    const Picture src = Numbered(7, 5);
    for (std::uint32_t filter : {0u, 1u, 17u})
        for (auto [x, y] : {std::pair{3.0, 2.0}, std::pair{-2.0, -1.0}, std::pair{0.0, 0.0}}) {
            Picture dst(12, 9);
            const double m[6] = {1, 0, 0, 1, x, y};
            PixelRect result{};
            EXPECT_TRUE(
                AffineBltMatrix(dst.view, {0, 0, 12, 9}, src.view, {1, 1, 6, 4}, m, 0, 255, &result, 0, filter, 0, 0));
            for (int dy = 0; dy < 9; ++dy)
                for (int dx = 0; dx < 12; ++dx) {
                    const int sx = dx - static_cast<int>(x) + 1, sy = dy - static_cast<int>(y) + 1;
                    const bool inside = sx >= 1 && sx < 6 && sy >= 1 && sy < 4;
                    ASSERT_EQ(dst.at(dx, dy), inside ? src.view.pixels[sy * 7 + sx] : kSentinel)
                        << dx << ", " << dy << " at " << x << ", " << y << ", filter " << filter;
                }
            const PixelRect want{std::max(0, static_cast<int>(x)), std::max(0, static_cast<int>(y)),
                                 static_cast<int>(x) + 5, static_cast<int>(y) + 3};
            EXPECT_EQ(result.left, want.left);
            EXPECT_EQ(result.top, want.top);
            EXPECT_EQ(result.right, want.right);
            EXPECT_EQ(result.bottom, want.bottom) << "exactly the drawn rows";
        }
}

// Unrotated spans keep one source row: the scaled kernel, dv 0. A quarter
// turn keeps one source column: the transformed kernel, du 0.
TEST_F(AffineBlt, KernelsByTheDirectionOfTheSteps) {
    InstallSpies();
    const Picture src = Numbered(8, 8);
    Picture dst(20, 20, 0);
    // Twice as wide: du 32768.
    EXPECT_TRUE(Blit(dst, {0, 0, 20, 20}, src, {0, 0, 8, 8}, {{1.5, 2.5}, {17.5, 2.5}, {1.5, 10.5}}));
    ASSERT_EQ(calls.size(), 8u);
    for (const Call& c : calls) {
        EXPECT_TRUE(c.scaled);
        EXPECT_EQ(c.count, 16);
        EXPECT_EQ(c.du, 32768);
    }
    calls.clear();
    // A quarter turn: the source's top border runs down the destination.
    Picture turned(20, 20, 0);
    EXPECT_TRUE(Blit(turned, {0, 0, 20, 20}, src, {0, 0, 8, 8}, {{10.5, 2.5}, {10.5, 10.5}, {2.5, 2.5}}));
    ASSERT_EQ(calls.size(), 8u);
    for (const Call& c : calls) {
        EXPECT_FALSE(c.scaled);
        EXPECT_EQ(c.du, 0);
        EXPECT_EQ(c.dv, -65536);
    }
}

// An edge lying on a row draws that row; the row of the bottom edge is not
// drawn, so two parallelograms sharing an edge draw it once.
TEST_F(AffineBlt, SharedEdgesAreDrawnOnce) {
    InstallSpies();
    const Picture src = Numbered(4, 4);
    Picture dst(10, 10, 0);
    EXPECT_TRUE(Blit(dst, {0, 0, 10, 10}, src, {0, 0, 4, 4}, {{2, 2}, {6, 2}, {2, 5}}));
    EXPECT_TRUE(Blit(dst, {0, 0, 10, 10}, src, {0, 0, 4, 4}, {{2, 5}, {6, 5}, {2, 8}}));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(dst.at(x, y), (x >= 2 && x < 6 && y >= 2 && y < 8) ? 1u : 0u) << x << ", " << y;
}

// A span starting left of the clip starts at the clip's left, its source
// position advanced by whole steps.
TEST_F(AffineBlt, SpansCutAtTheClipAdvanceByWholeSteps) {
    InstallSpies();
    const Picture src = Numbered(64, 64);
    Picture whole(40, 12, 0), clipped(40, 12, 0);
    const std::initializer_list<AffinePoint> corners = {{0.3, 0.2}, {30.1, 2.7}, {-1.9, 9.6}};
    Blit(whole, {0, 0, 40, 12}, src, {0, 0, 64, 64}, corners);
    const std::vector<Call> unclipped = calls;
    calls.clear();
    Blit(clipped, {5, 0, 40, 12}, src, {0, 0, 64, 64}, corners);
    ASSERT_EQ(calls.size(), unclipped.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call &a = unclipped[i], &b = calls[i];
        const std::int64_t skipped = (b.dst - clipped.view.pixels) % 40 - (a.dst - whole.view.pixels) % 40;
        ASSERT_GE(skipped, 0);
        EXPECT_EQ(b.u, a.u + skipped * a.du) << "row call " << i;
        EXPECT_EQ(b.v, a.v + skipped * a.dv) << "row call " << i;
        EXPECT_EQ(b.count, a.count - skipped);
    }
}

// With the fill, every clip pixel the blit leaves alone takes the fill
// colour (among them the span ends the stepper trims), the others are the
// pixels the blit draws without the fill; nothing outside the clip changes.
TEST_F(AffineBlt, FillOutsideCoversWhatIsNotDrawn) {
    std::mt19937 random(5);
    const Picture src = Numbered(16, 16);
    for (int round = 0; round < 40; ++round) {
        const auto coordinate = [&](double extent) { return (random() % 2000) / 2000.0 * extent - 4; };
        const std::vector<AffinePoint> corners = {{coordinate(30), coordinate(30)},
                                                  {coordinate(30), coordinate(30)},
                                                  {coordinate(30), coordinate(30)}};
        const PixelRect clip{2, 3, 27, 26};
        const PixelRect srcRect{2, 1, 15, 14};
        for (std::uint8_t dstAlpha : {0, 1}) {
            Picture plain(30, 30), filled(30, 30);
            PixelRect drawnRect{}, filledRect{};
            const bool drew = AffineBltDriver(plain.view, clip, src.view, srcRect, corners.data(), 0, 255, &drawnRect,
                                              dstAlpha, 0, 0, kFill);
            EXPECT_TRUE(AffineBltDriver(filled.view, clip, src.view, srcRect, corners.data(), 0, 255, &filledRect,
                                        dstAlpha, 0, 1, kFill));
            const std::uint32_t fill = dstAlpha ? (kFill & 0xffffff) | (kSentinel & 0xff000000u) : kFill;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 30; ++x) {
                    const bool inClip = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                    const std::uint32_t drawn = plain.at(x, y);
                    const std::uint32_t want = !inClip ? kSentinel : drawn == kSentinel ? fill : drawn;
                    ASSERT_EQ(filled.at(x, y), want) << x << ", " << y << " in round " << round;
                    if (drawn != kSentinel) {
                        ASSERT_TRUE(drew);
                        EXPECT_TRUE(x >= drawnRect.left && x < drawnRect.right && y >= drawnRect.top &&
                                    y < drawnRect.bottom);
                    }
                }
            EXPECT_EQ(filledRect.left, clip.left);
            EXPECT_EQ(filledRect.bottom, clip.bottom);
        }
    }
}

TEST_F(AffineBlt, ParallelogramsThatCannotBeDrawn) {
    const Picture src = Numbered(8, 8);
    const double big = 40000;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<AffinePoint> corners;
    };
    const Case cases[] = {
        {"two equal corners", {{1, 1}, {1, 1}, {1, 6}}},
        {"P2 on P0", {{1, 1}, {6, 3}, {1, 1}}},
        {"P1 on P2", {{1, 1}, {5, 6}, {5, 6}}},
        {"three corners on one line", {{1, 1}, {3, 3}, {5, 5}}},
        {"a corner beyond 32767 pixels", {{1, 1}, {big, 1}, {1, 6}}},
        {"a fourth corner beyond 32767 pixels", {{-30000, 1}, {30000, 1}, {30000, 6}}},
        {"a corner that is no number", {{1, 1}, {6, nan}, {1, 6}}},
        {"missing the clip", {{20, 20}, {26, 20}, {20, 26}}},
        {"a step beyond 32 bits", {{1, 1}, {1.00001, 1}, {1, 6}}},
    };
    for (const Case& c : cases) {
        Picture dst(10, 10);
        PixelRect result{-1, -1, -1, -1};
        const std::vector<AffinePoint>& p = c.corners;
        EXPECT_FALSE(AffineBltDriver(dst.view, {0, 0, 10, 10}, src.view, {0, 0, 8, 8}, p.data(), 0, 255, &result, 0, 0,
                                     0, kFill))
            << c.what;
        EXPECT_EQ(result.left, -1) << c.what;
        for (int i = 0; i < 100; ++i) ASSERT_EQ(dst.pixels[i], kSentinel) << c.what;
        // With the fill: the cut clip filled and reported.
        EXPECT_TRUE(AffineBltDriver(dst.view, {1, 2, 30, 9}, src.view, {0, 0, 8, 8}, p.data(), 0, 255, &result, 0, 0,
                                    1, kFill))
            << c.what;
        EXPECT_EQ(result.left, 1);
        EXPECT_EQ(result.top, 2);
        EXPECT_EQ(result.right, 10);
        EXPECT_EQ(result.bottom, 9);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(dst.at(x, y), (x >= 1 && y >= 2 && y < 9) ? kFill : kSentinel) << c.what;
    }
}

// An empty source rectangle, one outside the source picture, or an empty
// clip: false, with nothing filled or reported.
TEST_F(AffineBlt, NothingToDrawFromOrTo) {
    const Picture src = Numbered(8, 8);
    const std::vector<AffinePoint> corners = {{1, 1}, {6, 1}, {1, 6}};
    struct Case {
        const char* what;
        PixelRect clip, srcRect;
    };
    const Case cases[] = {
        {"empty source rectangle", {0, 0, 10, 10}, {3, 3, 3, 8}},
        {"inverted source rectangle", {0, 0, 10, 10}, {5, 0, 2, 8}},
        {"source rectangle outside the picture", {0, 0, 10, 10}, {8, 0, 12, 8}},
        {"clip outside the destination", {10, 0, 20, 10}, {0, 0, 8, 8}},
        {"empty clip", {4, 4, 4, 9}, {0, 0, 8, 8}},
    };
    for (const Case& c : cases) {
        Picture dst(10, 10);
        PixelRect result{-1, -1, -1, -1};
        EXPECT_FALSE(AffineBltDriver(dst.view, c.clip, src.view, c.srcRect, corners.data(), 0, 255, &result, 0, 0, 1,
                                     kFill))
            << c.what;
        EXPECT_EQ(result.left, -1) << c.what;
        for (int i = 0; i < 100; ++i) ASSERT_EQ(dst.pixels[i], kSentinel) << c.what;
    }
}

// A source rectangle reaching past the source picture samples only inside
// it (the picture is an exact-size block for the sanitizer), also
// bilinearly over the whole source.
TEST_F(AffineBlt, ReadsOnlyInsideTheSourcePicture) {
    const Picture src = Numbered(6, 5);
    std::mt19937 random(8);
    for (int round = 0; round < 60; ++round) {
        const auto c = [&] { return (random() % 4800) / 100.0 - 12; };
        const std::vector<AffinePoint> corners = {{c(), c()}, {c(), c()}, {c(), c()}};
        const PixelRect srcRect{-3, -2, 9, 8};
        // Copies at full opacity (whose every written pixel is a source
        // sample or a mix of them), then other methods for the sanitizer.
        for (std::uint32_t filter : {0u, 1u, 17u}) {
            Picture dst(24, 24);
            AffineBltDriver(dst.view, {0, 0, 24, 24}, src.view, srcRect, corners.data(), 0, 255, nullptr, 0, filter,
                            0, 0);
            for (int i = 0; i < 24 * 24; ++i) {
                const std::uint32_t p = dst.pixels[i];
                if (p != kSentinel) {
                    ASSERT_EQ(p >> 24, 0xffu) << "only opaque source pixels were there to read";
                }
            }
            for (std::int32_t method : {0, 1, 2, 3, 11, 12, 14, 15})
                for (std::uint8_t dstAlpha : {0, 1})
                    AffineBltDriver(dst.view, {0, 0, 24, 24}, src.view, srcRect, corners.data(), method, 130, nullptr,
                                    dstAlpha, filter, 1, 0);
        }
    }
}

// Methods without kernels draw nothing but count their rows.
TEST_F(AffineBlt, MethodsWithoutKernels) {
    const Picture src = Numbered(8, 8);
    for (std::int32_t method : {4, 10, 13, 16, 40, -1}) {
        Picture dst(10, 10);
        PixelRect result{};
        EXPECT_TRUE(Blit(dst, {0, 0, 10, 10}, src, {0, 0, 8, 8}, {{0.5, 0.5}, {4.5, 0.5}, {0.5, 4.5}}, &result,
                         false, method))
            << method;
        EXPECT_EQ(result.right, 5) << method;
        for (int i = 0; i < 100; ++i) ASSERT_EQ(dst.pixels[i], kSentinel) << method;
    }
}

// At opacity 0 or below every method draws nothing, as the other drivers do:
// false with the destination and the result untouched; with the fill, the
// same fill as a method without kernels leaves, and true. (The opacity
// kernels at 0 would still darken a white destination.)
TEST_F(AffineBlt, NoOpacityDrawsNothing) {
    const Picture src = Numbered(8, 8);
    const std::initializer_list<AffinePoint> shapes[] = {
        {{1.5, 1.5}, {7.5, 1.5}, {1.5, 6.5}},    // unrotated: the scaled kernels
        {{2.3, 0.7}, {9.1, 4.2}, {-0.4, 7.9}},   // turned: the transformed kernels
    };
    for (const auto& corners : shapes)
        for (std::int32_t method : {0, 1, 2, 3, 11, 12, 14, 15})
            for (std::int32_t opacity : {0, -1, std::numeric_limits<std::int32_t>::min()})
                for (bool dstAlpha : {false, true})
                    for (std::uint32_t filter : {0u, 1u}) {
                        const auto what = [&] {
                            return "method " + std::to_string(method) + ", opacity " + std::to_string(opacity) +
                                   ", destination alpha " + std::to_string(dstAlpha) + ", filter " +
                                   std::to_string(filter);
                        };
                        Picture dst(12, 10, 0xffffffffu);
                        PixelRect result{-1, -1, -1, -1};
                        EXPECT_FALSE(Blit(dst, {0, 0, 12, 10}, src, {0, 0, 8, 8}, corners, &result, false, method,
                                          opacity, filter, dstAlpha))
                            << what();
                        EXPECT_EQ(result.left, -1) << what();
                        for (int i = 0; i < 120; ++i) ASSERT_EQ(dst.pixels[i], 0xffffffffu) << i << ", " << what();

                        Picture filled(12, 10, 0xffffffffu), unmethodical(12, 10, 0xffffffffu);
                        PixelRect filledRect{}, unmethodicalRect{};
                        EXPECT_TRUE(Blit(filled, {1, 1, 11, 9}, src, {0, 0, 8, 8}, corners, &filledRect, true,
                                         method, opacity, filter, dstAlpha))
                            << what();
                        Blit(unmethodical, {1, 1, 11, 9}, src, {0, 0, 8, 8}, corners, &unmethodicalRect, true, 13,
                             255, filter, dstAlpha);
                        for (int i = 0; i < 120; ++i)
                            ASSERT_EQ(filled.pixels[i], unmethodical.pixels[i]) << i << ", " << what();
                        EXPECT_EQ(filledRect.left, 1);
                        EXPECT_EQ(filledRect.bottom, 9);
                    }
}

// The bilinear stepper mixes the end pixels whose neighbours reach outside
// the bound itself, with the neighbours clamped into it, and hands the rest
// to the kernel.
TEST_F(AffineBlt, BilinearEdgesAreMixedByTheStepper) {
    static std::vector<std::pair<int, int>> kernelSpans;  // first pixel offset, count
    static std::uint32_t* rowStart;
    kernelSpans.clear();
    const BilinearKernel scaled = [](std::uint32_t* dst, int count, const std::uint32_t*, const std::uint32_t*, int,
                                     int, int) { kernelSpans.push_back({static_cast<int>(dst - rowStart), count}); };
    const Picture src = Numbered(4, 3);
    std::uint32_t row[12];
    for (auto& p : row) p = kSentinel;
    rowStart = row;
    const AffineSource source{src.view.pixels, src.view.pitch, {0, 0, 4, 3}, {0, 0, 4, 3}};
    // Row v 1.25: from u -0.4 by 0.375 a pixel over 12 pixels.
    const AffineSpanRow span{row, 0, 12, -26214, 81920, 24576, 0};
    AffineSpanBilinearCopy(scaled, portable::CopyAffineBilinearLine, span, source);
    // Rounded samples at columns floor(0.1 + 0.375 i): pixels 0 to 10 lie in
    // the source. Their neighbours x0 = floor(-0.4 + 0.375 i) and x0 + 1 lie
    // in columns 0 to 3 for pixels 2 to 9.
    ASSERT_EQ(kernelSpans.size(), 1u);
    EXPECT_EQ(kernelSpans[0], (std::pair{2, 8}));
    for (int i : {0, 1, 10}) {
        const std::int64_t u = -26214 + std::int64_t{24576} * i;
        const int x0 = static_cast<int>(u >> 16);
        const auto column = [](int x) { return std::clamp(x, 0, 3); };
        const std::uint32_t want =
            BilinearSample(src.view.pixels[4 + column(x0)], src.view.pixels[4 + column(x0 + 1)],
                           src.view.pixels[8 + column(x0)], src.view.pixels[8 + column(x0 + 1)],
                           static_cast<std::uint32_t>((u >> 8) & 255), 64);
        EXPECT_EQ(row[i], want) << i;
    }
    EXPECT_EQ(row[11], kSentinel) << "trimmed: its sample lies past the source";
}

}  // namespace affine_blt_test
