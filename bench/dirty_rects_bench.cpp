// The dirty-rectangle set on the 1920 x 1080 grid: 1000 random rectangles
// added and the list rebuilt, and 3000 sprite states (half of them
// transformed) added. Anchor: memcpy of one 1920 x 1080 x 4 frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "device/display/klib_multi_rects.h"
#include "kernel/ref_ptr.h"

namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
// The frame is 120 cells across (1920 / 16), but 1080 / 32 is 33.75, so its height is not a whole
// number of cells.
constexpr KLibSize kCell{16, 32};

ref_ptr<KLibMultiRects> FrameSet() {
    auto set = ref_ptr<KLibMultiRects>::New();
    const KLibRect frame{0, 0, kWidth, kHeight};
    set->SetupGrid(&frame, &kCell);
    return set;
}

// The fixed seed repeats the same list in every run of a build. Corners lie inside the frame and
// sides are 1 to 200, so no rectangle is empty, but one may reach past the right or bottom edge: a
// left of 1919 can give a right of 2119.
std::vector<KLibRect> RandomRects(int count) {
    std::mt19937 random(1000);
    std::uniform_int_distribution<std::int32_t> side(1, 200);
    std::uniform_int_distribution<std::int32_t> x(0, kWidth - 1);
    std::uniform_int_distribution<std::int32_t> y(0, kHeight - 1);
    std::vector<KLibRect> rects;
    for (int i = 0; i < count; ++i) {
        const std::int32_t left = x(random);
        const std::int32_t top = y(random);
        // Braces evaluate left to right, so the width is drawn before the height and the sequence
        // stays fixed.
        rects.push_back(KLibRect{left, top, left + side(random), top + side(random)});
    }
    return rects;
}

std::vector<KLibSpriteDrawState> RandomStates(int count) {
    std::mt19937 random(3000);
    std::uniform_real_distribution<float> x(0.0f, kWidth);
    std::uniform_real_distribution<float> y(0.0f, kHeight);
    std::uniform_int_distribution<std::int32_t> side(8, 120);
    std::vector<KLibSpriteDrawState> states(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        KLibSpriteDrawState& s = states[static_cast<std::size_t>(i)];
        s.position = KLibVector3{x(random), y(random), 0.0f};
        s.size = KLibSize{side(random), side(random)};
        // Even entries stay plain rectangles; odd ones go on to get a quad, 1500 of the 3000.
        if (i % 2 == 0) continue;
        s.transformEnabled = 1;
        const float w = static_cast<float>(s.size.width);
        const float h = static_cast<float>(s.size.height);
        // A skewed quad that leaves the plain rectangle. At (200, 300) with size 100 x 50 the
        // corners are (200, 285), (300, 300), (170, 350) and (270, 360), so it spans 170 to 300
        // across and 285 to 360 down.
        s.quad[0] = KLibVector3{s.position.x, s.position.y - h * 0.3f, 0.0f};
        s.quad[1] = KLibVector3{s.position.x + w, s.position.y, 0.0f};
        s.quad[2] = KLibVector3{s.position.x - w * 0.3f, s.position.y + h, 0.0f};
        s.quad[3] = KLibVector3{s.position.x + w * 0.7f, s.position.y + h * 1.2f, 0.0f};
    }
    return states;
}

void BM_AddRectsAndRebuild(benchmark::State& state) {
    auto set = FrameSet();
    const std::vector<KLibRect> rects = RandomRects(1000);
    for (auto _ : state) {
        // Without this the rectangles of earlier iterations would stay in the set, and later ones
        // would not time the same work.
        set->Clear();
        for (const KLibRect& rect : rects) set->AddRect(&rect);
        benchmark::DoNotOptimize(set->Count());
        // Asked for inside the loop so that producing the list is timed together with the adds.
        benchmark::DoNotOptimize(set->GetRects());
    }
    // Read once after the timing. Each iteration adds the same rectangles to a cleared set, so the
    // last one's count stands for them all.
    state.counters["rects_out"] = static_cast<double>(set->Count());
}

void BM_AddDrawStates(benchmark::State& state) {
    auto set = FrameSet();
    const std::vector<KLibSpriteDrawState> states = RandomStates(3000);
    for (auto _ : state) {
        set->Clear();
        for (const KLibSpriteDrawState& s : states) set->AddDrawState(&s);
        // Only the count is read here, not the rectangles, so this time and the one above do not
        // cover the same steps.
        benchmark::DoNotOptimize(set->Count());
    }
}

// Anchor: one frame's bytes copied.
void BM_MemcpyFrame(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
    // Both buffers are written when constructed, so their pages are already in place before the
    // timed copies begin.
    std::vector<unsigned char> from(bytes, 1);
    std::vector<unsigned char> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        // Together with the escaped pointer this makes the compiler treat the copied bytes as
        // read; otherwise it could drop the memcpy.
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_AddRectsAndRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddDrawStates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
