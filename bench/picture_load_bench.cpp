// Loading a 1920 x 1080 picture from a read-only memory stream over the
// file's bytes, the picture's creation included, against the libraries
// called directly on the same bytes:
//  - PNG (RGBA, written by our saver) against libpng with the same
//    transforms into a block it allocates;
//  - JPEG (the saver's default: quality 90, 2 x 2 sampling) against
//    libjpeg-turbo decoding to RGB into a block it allocates;
//  - PGX against the LZSS decode of the same packed bytes into a block
//    allocated once, with zlib's uncompress of the same pixels beside it for
//    context.
// The picture has gradients, flat areas, sharp edges and some noise; the PNG
// and PGX pictures have transparent, opaque and partly transparent areas.
#include <png.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/libjpeg_anchor.h"
#include "data/lzss.h"
#include "data/mem_stream.h"
#include "engine/builtin_class_table.h"
#include "image/jpeg_codec.h"
#include "image/pgx_codec.h"
#include "image/png_codec.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "tests/fixtures/stream_contents.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void EnsureEngine() {
    static const bool ready = [] {
        InstallEngineBuiltinClasses();
        CreateInterfaceMng();
        return true;
    }();
    (void)ready;
}

// Gradients, flat blocks with sharp edges and noise; with alpha, bands that
// are transparent, opaque and partly transparent.
ref_ptr<IKBg> Generated(bool hasAlpha) {
    EnsureEngine();
    ref_ptr<IKBg> picture;
    GetInterfaceMng()->CreateInstance(CLSID_KLibBg, picture.GetOutAddress());
    picture->Create(kWidth, kHeight, hasAlpha, false);
    std::mt19937 random(7);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint32_t colour;
            if (x < kWidth / 3) {
                colour = std::uint32_t(x * 255 / kWidth) << 16 | std::uint32_t(y * 255 / kHeight) << 8 | 0x40;
            } else if (x < 2 * kWidth / 3) {
                colour = ((x / 37) + (y / 23)) % 2 ? 0xF08030u : 0x1020E0u;
            } else {
                colour = std::uint32_t(((x + y) / 4 + random() % 4) & 255) << 16 | std::uint32_t(y / 5) << 8 |
                         (random() % 8 == 0 ? random() & 255 : 0x77);
            }
            std::uint32_t alpha = 0;
            if (hasAlpha) {
                const int band = (y / 60) % 3;
                alpha = band == 0 ? 0 : band == 1 ? 255 : std::uint32_t((x + 2 * y) % 256);
            }
            picture->GetLines()[y][x] = alpha << 24 | colour;
        }
    }
    return picture;
}

Bytes Saved(IKBgSaver& saver, IKBg& picture) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    saver.Save(stream.Get(), &picture, nullptr);
    return StreamBytes(stream.Get());
}

const Bytes& PngFile() {
    static const Bytes file = Saved(*ref_ptr<KLibPNGSaver>::New(), *Generated(true));
    return file;
}

const Bytes& JpegFile() {
    static const Bytes file = Saved(*ref_ptr<KLibJPEGSaver>::New(), *Generated(false));
    return file;
}

const Bytes& PgxFile() {
    static const Bytes file = Saved(*ref_ptr<KLibPGXSaver>::New(), *Generated(true));
    return file;
}

void LoadFrom(benchmark::State& state, IKBgLoader& loader, const Bytes& file) {
    Bytes bytes = file;
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    for (auto _ : state) {
        stream->Seek(0);
        IKBg* picture = nullptr;
        if (loader.Load(stream.Get(), &picture, false) != S_OK) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(picture->GetPixels());
        picture->Release();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void BM_LoadPng(benchmark::State& state) { LoadFrom(state, *ref_ptr<KLibPNGLoader>::New(), PngFile()); }

void BM_LoadJpeg(benchmark::State& state) { LoadFrom(state, *ref_ptr<KLibJPEGLoader>::New(), JpegFile()); }

void BM_LoadPgx(benchmark::State& state) { LoadFrom(state, *ref_ptr<KLibPGXLoader>::New(), PgxFile()); }

// libpng from memory with the loader's transforms for an RGBA file.
struct MemoryReader {
    const Bytes* bytes;
    std::size_t at;
};

void ReadMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (reader->at + length > reader->bytes->size()) png_error(png, "short");
    std::memcpy(data, reader->bytes->data() + reader->at, length);
    reader->at += length;
}

bool DecodePng(png_structp png, png_infop info, MemoryReader* reader, std::uint8_t** pixels,
               std::vector<png_bytep>* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, ReadMemory);
    png_read_info(png, info);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t stride = png_get_rowbytes(png, info);
    const std::size_t height = png_get_image_height(png, info);
    *pixels = static_cast<std::uint8_t*>(std::malloc(stride * height));
    for (std::size_t y = 0; y < height; ++y) (*rows)[y] = *pixels + y * stride;
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    return true;
}

void BM_LibpngAnchor(benchmark::State& state) {
    const Bytes& file = PngFile();
    std::vector<png_bytep> rows(kHeight);
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        MemoryReader reader{&file, 0};
        std::uint8_t* pixels = nullptr;
        if (!DecodePng(png, info, &reader, &pixels, &rows)) state.SkipWithError("libpng failed");
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void BM_LibjpegTurboAnchor(benchmark::State& state) {
    const Bytes& file = JpegFile();
    for (auto _ : state) DecodeWithLibjpeg(file);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void BM_LzssAnchor(benchmark::State& state) {
    const Bytes& file = PgxFile();
    Bytes packed(file.begin() + 32, file.end());
    std::memcpy(packed.data(), file.data() + 4, 4);  // the true head
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
    auto coder = std::make_unique<KLibLZSS>();
    for (auto _ : state) {
        std::uint8_t* out = pixels.data();
        coder->DecodeBounded(packed.data(), static_cast<std::uint32_t>(packed.size()), &out,
                             static_cast<std::uint32_t>(pixels.size()), false);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

// For context: zlib's inflate of the same pixels.
void BM_ZlibUncompressContext(benchmark::State& state) {
    ref_ptr<IKBg> picture = Generated(true);
    const uLong size = uLong(kWidth) * kHeight * 4;
    uLongf packedSize = compressBound(size);
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(picture->GetPixels()), size, 6);
    std::vector<std::uint8_t> pixels(size);
    for (auto _ : state) {
        uLongf length = size;
        uncompress(pixels.data(), &length, packed.data(), packedSize);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

}  // namespace

BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPgx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompressContext)->Unit(benchmark::kMillisecond);
