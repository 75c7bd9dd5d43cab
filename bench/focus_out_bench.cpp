// BgFocusOutFilter::Apply on a 960 x 540 picture at level 7 (the director's
// blurred background: half a 1920 x 1080 background), against the direct
// definition, the 145-offset disc summed afresh for every pixel, run in the
// same binary. Reports milliseconds per run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/engine_pictures.h"
#include "bench/pixel_pictures.h"
#include "director/blur/bg_filter.h"
#include "image/klib_bg.h"
#include "platform/system/clock.h"

namespace {

// Times two ways of blurring one generated picture so that their milliseconds can be read side by
// side. Source() builds the input before the clock starts; each benchmark then repeats its blur in
// the timed loop and hands the elapsed time to ReportMilliseconds. The direct version takes its
// tone table from the filter's own Tone and uses the same level, so a change to either reaches
// both sides.
constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kLevel = 7;

ref_ptr<IKBg> Source() {
    ref_ptr<IKBg> picture = NewEnginePicture(kWidth, kHeight);
    BenchPicture background(kWidth, kHeight);
    background.FillBackground();
    BenchPicture noise(kWidth, kHeight);
    noise.FillNoise(5);
    // 960 leaves a remainder of 1 when divided by 7, so the noise pixels shift one column left per
    // row: x = 0, 7, 14 on row 0, but x = 6, 13, 20 on row 1 (index 966 = 7 × 138). The mask
    // clears the top byte.
    for (int i = 0; i < kWidth * kHeight; ++i)
        picture->GetPixels()[i] = (i % 7 == 0 ? noise.Pixels()[i] : background.Pixels()[i]) & 0x00FFFFFFu;
    return picture;
}

// The division by 1e6 relies on the clock counting nanoseconds. kAvgIterations then divides by the
// iteration count, so 300 ms over 10 iterations is shown as 30.
void ReportMilliseconds(benchmark::State& state, std::int64_t elapsedNanoseconds) {
    state.counters["ms"] =
        benchmark::Counter(static_cast<double>(elapsedNanoseconds) / 1e6, benchmark::Counter::kAvgIterations);
}

void BM_FocusOutFilter(benchmark::State& state) {
    const ref_ptr<IKBg> source = Source();
    ref_ptr<IKBg> destination = ref_ptr<KLibBg>::New();
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) {
        // The filter is constructed inside the loop, so its set-up is part of the time measured.
        BgFocusOutFilter(source.Get(), kLevel).Apply(destination.Get());
        benchmark::ClobberMemory();
    }
    ReportMilliseconds(state, platform::PerformanceCounter() - start);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Every pixel: the disc's offsets inside the picture, tone-mapped and
// summed per channel, divided by their count.
void DirectFocusOut(IKBg& source, std::vector<std::uint32_t>& out) {
    std::vector<std::pair<int, int>> disc;
    // The comparison is strict: (7, 0) gives 49 and is left out, (6, 3) gives 45 and is kept. The
    // reach is therefore 6 pixels, not 7.
    for (int dy = -kLevel; dy <= kLevel; ++dy)
        for (int dx = -kLevel; dx <= kLevel; ++dx)
            if (dx * dx + dy * dy < kLevel * kLevel) disc.emplace_back(dx, dy);
    std::uint16_t tones[256];
    for (int i = 0; i < 256; ++i) tones[i] = BgFocusOutFilter::Tone(static_cast<std::uint8_t>(i));
    const std::uint32_t* pixels = source.GetPixels();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint32_t red = 0, green = 0, blue = 0, count = 0;
            for (const auto& [dx, dy] : disc) {
                const int sx = x + dx, sy = y + dy;
                if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight) continue;
                const std::uint32_t pixel = pixels[sy * kWidth + sx];
                red += tones[(pixel >> 16) & 0xFF];
                green += tones[(pixel >> 8) & 0xFF];
                blue += tones[pixel & 0xFF];
                ++count;
            }
            // count is at least 1, because offset (0, 0) is in the disc and always inside the
            // picture; at a corner it is 43. Tones are 16 bits wide, so an average may pass 255
            // and is clamped before packing, or it would spill into the next channel.
            out[static_cast<std::size_t>(y) * kWidth + x] =
                std::min(red / count, 255u) << 16 | std::min(green / count, 255u) << 8 | std::min(blue / count, 255u);
        }
}

void BM_FocusOutDirectDefinition(benchmark::State& state) {
    const ref_ptr<IKBg> source = Source();
    std::vector<std::uint32_t> out(std::size_t(kWidth) * kHeight);
    const std::int64_t start = platform::PerformanceCounter();
    for (auto _ : state) {
        DirectFocusOut(*source, out);
        benchmark::ClobberMemory();
    }
    ReportMilliseconds(state, platform::PerformanceCounter() - start);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_FocusOutFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FocusOutDirectDefinition)->Unit(benchmark::kMillisecond);

}  // namespace
