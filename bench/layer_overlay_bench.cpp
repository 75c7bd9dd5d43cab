// Layer mode 21 (overlay), the tint of every standing picture and face frame:
// its four kernels over a 1920 x 1080 frame, one call per row, through the
// installed kernels and, for the record, the portable ones; against pixman's
// overlay compositing of the same frame and memcpy of the frame.
//
// Sources: a standing-picture-like image (opaque body, soft edges,
// transparent margins) and random pixels, each read from its first pixel and
// from the next one (the other 8-byte phase). Rates are pixels per second.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pixel/cpu_features.h"
#include "pixel/kernel_table.h"
#include "pixel/pixel_library.h"
#include "pixel/simd_selection.h"
#include "platform/system/cpu.h"
#include "tests/data/test_bytes.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kSourcePitch = kWidth + 2;  // room for the shifted start; rows stay 8-byte aligned

enum class Variant { Plain, Opacity, DestAlpha, Both };
enum class Source { StandingPicture, Random };

constexpr int kOpacity = 128;

using Pixels = std::vector<std::uint32_t>;

// An opaque figure with a soft 24-pixel edge in a transparent margin.
Pixels StandingPicture() {
    Pixels pixels(static_cast<std::size_t>(kSourcePitch) * kHeight, 0);
    const double cx = kSourcePitch / 2.0, cy = kHeight * 0.6, rx = kWidth * 0.22, ry = kHeight * 0.55;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kSourcePitch; ++x) {
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            const double inside = (1.0 - std::sqrt(dx * dx + dy * dy)) * rx / 24.0;
            const int alpha = inside <= 0 ? 0 : inside >= 1 ? 255 : static_cast<int>(inside * 255);
            const std::uint32_t colour = 0xC08060u + static_cast<std::uint32_t>((x / 7 + y / 5) % 64) * 0x010101u;
            pixels[static_cast<std::size_t>(y) * kSourcePitch + x] = static_cast<std::uint32_t>(alpha) << 24 | colour;
        }
    return pixels;
}

Pixels RandomPicture() {
    Pixels pixels(static_cast<std::size_t>(kSourcePitch) * kHeight);
    std::mt19937 random(21);
    for (auto& p : pixels) p = random();
    return pixels;
}

const Pixels& SourcePixels(Source source) {
    static const Pixels standing = StandingPicture();
    static const Pixels random = RandomPicture();
    return source == Source::StandingPicture ? standing : random;
}

// The frame the picture is drawn onto: opaque, like a composed screen. It is
// made once and every run starts from a copy: making it for each of the many
// runs cost more than the runs themselves in one-iteration runs.
Pixels Frame() {
    static const Pixels made = [] {
        const std::vector<std::uint8_t> bytes = PictureLikeBytes(kWidth, kHeight, 7);
        Pixels frame(static_cast<std::size_t>(kWidth) * kHeight);
        std::memcpy(frame.data(), bytes.data(), bytes.size());
        return frame;
    }();
    return made;
}

void DrawRows(const PixelKernelTable& kernels, Variant variant, std::uint32_t* frame, const std::uint32_t* source) {
    for (int y = 0; y < kHeight; ++y) {
        std::uint32_t* dst = frame + static_cast<std::size_t>(y) * kWidth;
        const std::uint32_t* src = source + static_cast<std::size_t>(y) * kSourcePitch;
        switch (variant) {
            case Variant::Plain: kernels.LayerOverlayLine(dst, src, kWidth); break;
            case Variant::Opacity: kernels.LayerOverlayOpaLine(dst, src, kWidth, kOpacity); break;
            case Variant::DestAlpha: kernels.LayerOverlayDaLine(dst, src, kWidth); break;
            case Variant::Both: kernels.LayerOverlayDaOpaLine(dst, src, kWidth, kOpacity); break;
        }
    }
}

void SetFrameRate(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight);
}

void BM_OverlayKernels(benchmark::State& state, bool portable, Variant variant, Source source, int offset) {
    InitPixelLibrary();
    const PixelKernelTable kernels = portable ? MakePixelKernelTable(0, false) : g_pixelKernels;
    char label[64];
    std::snprintf(label, sizeof label, "%s, word 0x%X%s", portable ? "portable" : "installed",
                  portable ? 0u : CpuFeatureFlags, !portable && platform::SupportsAvx2() ? ", AVX2" : "");
    state.SetLabel(label);
    Pixels frame = Frame();
    const std::uint32_t* src = SourcePixels(source).data() + offset;
    for (auto _ : state) {
        DrawRows(kernels, variant, frame.data(), src);
        benchmark::ClobberMemory();
    }
    SetFrameRate(state);
}

// pixman's overlay of an a8r8g8b8 source onto x8r8g8b8 (destination without
// alpha) or a8r8g8b8, through a solid mask of alpha 128 for the opacity forms.
// pixman reads the source as premultiplied; the work per pixel is the same.
void BM_PixmanOverlay(benchmark::State& state, Variant variant, Source source, int offset) {
    const bool destAlpha = variant == Variant::DestAlpha || variant == Variant::Both;
    const bool withOpacity = variant == Variant::Opacity || variant == Variant::Both;
    Pixels frame = Frame();
    Pixels sourceCopy = SourcePixels(source);
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSourcePitch, kHeight, sourceCopy.data(), kSourcePitch * 4);
    pixman_image_t* dst = pixman_image_create_bits(destAlpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kWidth, kHeight,
                                                   frame.data(), kWidth * 4);
    pixman_image_t* mask = nullptr;
    if (withOpacity) {
        const pixman_color_t half = {0, 0, 0, kOpacity * 0x101};
        mask = pixman_image_create_solid_fill(&half);
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVERLAY, src, mask, dst, static_cast<std::int16_t>(offset), 0, 0, 0, 0, 0,
                                 kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(dst);
    pixman_image_unref(src);
    SetFrameRate(state);
}

void BM_FrameMemcpy(benchmark::State& state) {
    const Pixels from = Frame();
    Pixels to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
    SetFrameRate(state);
}

const char* Name(Variant variant) {
    switch (variant) {
        case Variant::Plain: return "LayerOverlayLine";
        case Variant::Opacity: return "LayerOverlayOpaLine";
        case Variant::DestAlpha: return "LayerOverlayDaLine";
        case Variant::Both: return "LayerOverlayDaOpaLine";
    }
    return "?";
}

bool Register() {
    const Variant variants[] = {Variant::Plain, Variant::Opacity, Variant::DestAlpha, Variant::Both};
    const struct {
        Source source;
        const char* name;
    } sources[] = {{Source::StandingPicture, "standing"}, {Source::Random, "random"}};
    for (Variant variant : variants)
        for (const auto& s : sources)
            for (int offset : {0, 1}) {
                const std::string suffix = std::string("/") + s.name + (offset ? "/shifted" : "/aligned");
                benchmark::RegisterBenchmark((std::string(Name(variant)) + suffix + "/installed").c_str(),
                                             BM_OverlayKernels, false, variant, s.source, offset)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark((std::string(Name(variant)) + suffix + "/pixman").c_str(),
                                             BM_PixmanOverlay, variant, s.source, offset)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark((std::string(Name(variant)) + suffix + "/portable").c_str(),
                                             BM_OverlayKernels, true, variant, s.source, offset)
                    ->Unit(benchmark::kMillisecond);
            }
    benchmark::RegisterBenchmark("FrameMemcpy", BM_FrameMemcpy)->Unit(benchmark::kMillisecond);
    return true;
}

const bool kRegistered = Register();

}  // namespace
