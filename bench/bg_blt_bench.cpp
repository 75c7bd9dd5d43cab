// KLibBg::Blt of 1920 x 1080 pictures: the opaque copy (mode 0, BltXrgb)
// against memcpy of one frame; a source with alpha (a third transparent, a
// third opaque, a third partly transparent) onto a picture without alpha
// (BltArgb) and with alpha (BltArgbDa) at opacity 255 and 128 against
// pixman's OVER; mode 2 scaling 1280 x 720 to 1920 x 1080 against pixman's
// bilinear filter with the same scale. pixman works on premultiplied pixels:
// the work is alike, the arithmetic is not.
#include <pixman.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/engine_pictures.h"

namespace {

// Both pictures of a pair are compared at this size, 2,073,600 pixels or 8,294,400 bytes at 4
// bytes a pixel.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Opaque colour ramps.
void FillBackground(IKBg& picture) {
    const KLibSize extent = *picture.GetExtent();
    // Red follows x, green follows y and blue follows the diagonal. The multiplication comes
    // before the division, so the ramp spans the whole width: x = 960 of 1920 gives 127 and the
    // last column 254. Blue wraps every 256 steps, and the top byte is 255 throughout.
    for (int y = 0; y < extent.height; ++y)
        for (int x = 0; x < extent.width; ++x)
            picture.GetLines()[y][x] = 0xFF000000u | std::uint32_t((x * 255 / extent.width) << 16) |
                                       std::uint32_t((y * 255 / extent.height) << 8) | std::uint32_t((x + y) & 0xFF);
}

// Bands of 32 pixels: transparent, opaque, partly transparent in turn.
void FillThirds(IKBg& picture) {
    const KLibSize extent = *picture.GetExtent();
    for (int y = 0; y < extent.height; ++y) {
        for (int x = 0; x < extent.width; ++x) {
            // The colour is stored as it is, not multiplied by alpha, so pixels of alpha 0 still
            // carry a colour.
            const std::uint32_t colour = std::uint32_t((x * 7 + y * 3) & 0xFF) << 16 | std::uint32_t(y & 0xFF) << 8 | 0x40;
            const int band = (x / 32) % 3;
            // The remainder plus 1 keeps partial alpha within 1 to 254, so this band never holds a
            // fully transparent or opaque pixel. At x = 64, y = 0 the band is 2, 832 % 254 is 70,
            // alpha is 71 and the pixel is 0x47C00040. Three bands take 96 pixels, and 1920 / 96 =
            // 20, so each kind covers exactly a third of a row.
            const std::uint32_t alpha = band == 0 ? 0 : band == 1 ? 255 : std::uint32_t(1 + (x * 13 + y) % 254);
            picture.GetLines()[y][x] = alpha << 24 | colour;
        }
    }
}

void BM_BltXrgb(benchmark::State& state) {
    ref_ptr<IKBg> source = NewEnginePicture(kWidth, kHeight, false);
    FillBackground(*source);
    ref_ptr<IKBg> destination = NewEnginePicture(kWidth, kHeight, false);
    for (auto _ : state) {
        destination->Blt(source.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
        // Makes the compiler treat the pixels as read, so the writes of an iteration cannot be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<std::uint32_t> source(std::size_t(kWidth) * kHeight, 0x12345678);
    // The vector sets its elements to zero here, so the destination's pages have been written once
    // before the timing starts.
    std::vector<std::uint32_t> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

// Arguments: destination with alpha (0, 1) and the opacity.
void BM_BltArgb(benchmark::State& state) {
    ref_ptr<IKBg> source = NewEnginePicture(kWidth, kHeight, true);
    FillThirds(*source);
    // The background is opaque in both cases; the argument only decides whether the picture is
    // created with alpha, and so which blend Blt takes.
    ref_ptr<IKBg> destination = NewEnginePicture(kWidth, kHeight, state.range(0) != 0);
    FillBackground(*destination);
    const auto opacity = static_cast<std::uint8_t>(state.range(1));
    // The destination is not refilled between iterations: from the second on, the blend runs over
    // its own result. The source, whose alpha sets up the three bands, stays the same.
    for (auto _ : state) {
        destination->Blt(source.Get(), 0, 0, opacity, nullptr, nullptr, nullptr, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_PixmanOver(benchmark::State& state) {
    ref_ptr<IKBg> source = NewEnginePicture(kWidth, kHeight, true);
    FillThirds(*source);
    ref_ptr<IKBg> destination = NewEnginePicture(kWidth, kHeight, true);
    FillBackground(*destination);
    // pixman works directly on the picture's memory and does not own it, so the pictures must
    // outlive the images. The stride is in bytes and assumes rows that follow one another without
    // padding.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, source->GetPixels(), kWidth * 4);
    // The buffer is the same for both arguments; the format alone tells pixman whether the top
    // byte is alpha or is to be ignored.
    pixman_image_t* dst = pixman_image_create_bits(state.range(0) ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kWidth,
                                                   kHeight, destination->GetPixels(), kWidth * 4);
    pixman_image_t* mask = nullptr;
    if (state.range(1) != 255) {
        // pixman's colour channels have 16 bits, and times 257 widens a byte exactly: 128 becomes
        // 0x8080, and 255 would become 0xFFFF. Only the mask's alpha scales the source, so its
        // colour can stay zero.
        const pixman_color_t grey{0, 0, 0, static_cast<std::uint16_t>(state.range(1) * 257)};
        mask = pixman_image_create_solid_fill(&grey);
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

void BM_BltFiltered(benchmark::State& state) {
    ref_ptr<IKBg> source = NewEnginePicture(1280, 720, false);
    FillBackground(*source);
    ref_ptr<IKBg> destination = NewEnginePicture(kWidth, kHeight, false);
    // The size asked of Blt is the size drawn, which makes the scale 1.5 in both directions.
    const KLibSize size{kWidth, kHeight};
    for (auto _ : state) {
        destination->Blt(source.Get(), 0, 0, 255, nullptr, &size, nullptr, 2);
        benchmark::ClobberMemory();
    }
    // Counts the pixels written, not the 921,600 read, so the rate compares directly with the
    // pixman one.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_PixmanBilinear(benchmark::State& state) {
    ref_ptr<IKBg> source = NewEnginePicture(1280, 720, false);
    FillBackground(*source);
    ref_ptr<IKBg> destination = NewEnginePicture(kWidth, kHeight, false);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1280, 720, source->GetPixels(), 1280 * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, destination->GetPixels(), kWidth * 4);
    pixman_transform_t scale;
    // pixman's transform leads from destination to source coordinates, so enlarging takes a factor
    // below 1. Both are 2/3, which in 16.16 fixed point is cut to 43690 / 65536.
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(1280.0 / kWidth), pixman_double_to_fixed(720.0 / kHeight));
    pixman_image_set_transform(src, &scale);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        // SRC replaces the destination instead of blending, as an opaque scaled copy does.
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

void AlphaArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"destinationAlpha", "opacity"});
    // Gives four runs, (0, 255), (0, 128), (1, 255) and (1, 128). Blt and pixman share this list,
    // so each engine result has an anchor with the same arguments.
    for (int destinationAlpha : {0, 1})
        for (int opacity : {255, 128}) b->Args({destinationAlpha, opacity});
}

BENCHMARK(BM_BltXrgb);
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_BltArgb)->Apply(AlphaArguments);
BENCHMARK(BM_PixmanOver)->Apply(AlphaArguments);
BENCHMARK(BM_BltFiltered);
BENCHMARK(BM_PixmanBilinear);

}  // namespace
