// The alpha-blend and premultiplied-over row kernels over the rows of a
// 1920 x 1080 frame, one call per row as the rectangle blit makes them, with
// pixman's OVER composite of the same frame beside each, and memcpy of the
// frame as the bandwidth ceiling.
//
// Names: BM_<Kernel>/<source>/dst+<offset> runs the kernel the processor's
// feature word installs (the SIMD twin where one exists),
// BM_Portable_<Kernel>/... the portable kernel (word 0), and
// BM_Pixman_<Kernel>/... the anchor with the same frames. The offset moves
// the destination rows by 0 or 1 pixel: the two row phases.
#include <pixman.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pixel/cpu_features.h"
#include "pixel/kernel_table.h"
#include "pixel/pixel_library.h"
#include "pixel/simd_selection.h"
#include "platform/system/cpu.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPitch = kWidth + 2;  // pixels; room for the offset row, rows 8-byte aligned
constexpr int kOpacity = 128;

using Frame = std::vector<std::uint32_t>;

enum class Source { Sprite, RandomAlpha, Opaque, Transparent };
const char* SourceName(Source s) {
    switch (s) {
        case Source::Sprite: return "sprite";
        case Source::RandomAlpha: return "random";
        case Source::Opaque: return "opaque";
        case Source::Transparent: return "transparent";
    }
    return "?";
}

std::uint32_t WithAlpha(std::uint32_t colour, int alpha, bool premultiplied) {
    if (premultiplied) {
        std::uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8)
            out |= ((colour >> shift & 0xFF) * static_cast<std::uint32_t>(alpha) / 255) << shift;
        colour = out;
    }
    return (colour & 0x00FFFFFF) | static_cast<std::uint32_t>(alpha) << 24;
}

// Alpha of a sprite-like picture: an opaque ellipse with a soft edge 16
// pixels wide, transparent margins around it.
int SpriteAlpha(int x, int y) {
    const double dx = (x - kWidth / 2.0) / 700.0, dy = (y - kHeight / 2.0) / 460.0;
    const double outside = (std::sqrt(dx * dx + dy * dy) - 1.0) * 460.0;  // pixels past the edge, about
    return static_cast<int>(std::clamp(255.0 - (outside + 16.0) * 255.0 / 16.0, 0.0, 255.0));
}

Frame MakeSource(Source source, bool premultiplied) {
    Frame frame(static_cast<std::size_t>(kPitch) * kHeight);
    std::mt19937 random(7);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t colour = random();
            int alpha = 0;
            switch (source) {
                case Source::Sprite: alpha = SpriteAlpha(x, y); break;
                case Source::RandomAlpha: alpha = static_cast<int>(random() & 0xFF); break;
                case Source::Opaque: alpha = 255; break;
                case Source::Transparent: alpha = 0; break;
            }
            frame[static_cast<std::size_t>(y) * kPitch + x] = WithAlpha(colour, alpha, premultiplied);
        }
    return frame;
}

const Frame& SourceFrame(Source source, bool premultiplied) {
    static std::vector<Frame> frames(8);
    Frame& frame = frames[static_cast<int>(source) * 2 + (premultiplied ? 1 : 0)];
    if (frame.empty()) frame = MakeSource(source, premultiplied);
    return frame;
}

// An opaque destination frame (a background picture). It is drawn once and
// every run starts from a copy: drawing two million random pixels for each of
// the many runs cost far more than the runs themselves in one-iteration runs.
Frame OpaqueDestination() {
    static const Frame drawn = [] {
        Frame frame(static_cast<std::size_t>(kPitch) * kHeight);
        std::mt19937 random(3);
        for (std::uint32_t& p : frame) p = random() | 0xFF000000;
        return frame;
    }();
    return drawn;
}

const PixelKernelTable& Installed() {
    static const PixelKernelTable table = [] {
        InitPixelLibrary();
        return MakePixelKernelTable(DetectCpuFeaturesGuarded(), platform::SupportsAvx2());
    }();
    return table;
}

const PixelKernelTable& Portable() {
    static const PixelKernelTable table = [] {
        InitPixelLibrary();
        return MakePixelKernelTable(0, false);
    }();
    return table;
}

struct KernelCase {
    const char* name;
    BlendKernel PixelKernelTable::*plain = nullptr;
    BlendOpaKernel PixelKernelTable::*opa = nullptr;
    bool premultiplied = false;    // the kernel takes premultiplied sources
    bool destinationAlpha = false;  // pixman's destination is a8r8g8b8, not x8r8g8b8
};

const KernelCase kKernels[] = {
    {"AlphaLine", &PixelKernelTable::AlphaLine, nullptr, false, false},
    {"AlphaDaLine", &PixelKernelTable::AlphaDaLine, nullptr, false, true},
    {"AlphaOpaLine", nullptr, &PixelKernelTable::AlphaOpaLine, false, false},
    {"PremulAlphaLine", &PixelKernelTable::PremulAlphaLine, nullptr, true, false},
    {"PremulAlphaOverLine", &PixelKernelTable::PremulAlphaOverLine, nullptr, true, true},
    {"PremulAlphaOpaLine", nullptr, &PixelKernelTable::PremulAlphaOpaLine, true, false},
};

void CountPixels(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 8);
}

void RunKernel(benchmark::State& state, const PixelKernelTable* table, const KernelCase* kernel, Source source,
               int offset) {
    const Frame& src = SourceFrame(source, kernel->premultiplied);
    Frame dst = OpaqueDestination();
    const BlendKernel plain = kernel->plain ? table->*kernel->plain : nullptr;
    const BlendOpaKernel opa = kernel->opa ? table->*kernel->opa : nullptr;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            std::uint32_t* d = dst.data() + static_cast<std::size_t>(y) * kPitch + offset;
            const std::uint32_t* s = src.data() + static_cast<std::size_t>(y) * kPitch;
            if (plain)
                plain(d, s, kWidth);
            else
                opa(d, s, kWidth, kOpacity);
        }
        benchmark::ClobberMemory();
    }
    CountPixels(state);
}

void RunPixman(benchmark::State& state, const KernelCase* kernel, Source source, int offset) {
    Frame src = SourceFrame(source, kernel->premultiplied);
    Frame dst = OpaqueDestination();
    const int stride = kPitch * 4;
    pixman_image_t* srcImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, src.data(), stride);
    pixman_image_t* dstImage = pixman_image_create_bits(
        kernel->destinationAlpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kPitch, kHeight, dst.data(), stride);
    pixman_image_t* mask = nullptr;
    if (kernel->opa) {
        const pixman_color_t half = {0, 0, 0, static_cast<std::uint16_t>(kOpacity * 257)};
        mask = pixman_image_create_solid_fill(&half);
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, srcImage, mask, dstImage, 0, 0, 0, 0, offset, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(dstImage);
    pixman_image_unref(srcImage);
    CountPixels(state);
}

void RunMemcpy(benchmark::State& state) {
    const Frame src = OpaqueDestination();
    Frame dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
    CountPixels(state);
}

// Each kernel's runs side by side: installed, pixman, portable.
const bool kRegistered = [] {
    const Source sources[] = {Source::Sprite, Source::RandomAlpha, Source::Opaque, Source::Transparent};
    for (const KernelCase& kernel : kKernels)
        for (const Source source : sources)
            for (const int offset : {0, 1}) {
                const std::string suffix =
                    std::string(kernel.name) + "/" + SourceName(source) + "/dst+" + std::to_string(offset);
                benchmark::RegisterBenchmark(("BM_" + suffix).c_str(), RunKernel, &Installed(), &kernel, source,
                                             offset)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("BM_Pixman_" + suffix).c_str(), RunPixman, &kernel, source, offset)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("BM_Portable_" + suffix).c_str(), RunKernel, &Portable(), &kernel,
                                             source, offset)
                    ->Unit(benchmark::kMillisecond);
            }
    benchmark::RegisterBenchmark("BM_Memcpy/frame", RunMemcpy)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
