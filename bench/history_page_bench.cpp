// The history page list's worker step for one entry's thumbnail: a 320 x 180
// page capture (the JPEG the player stores at "<jpeg quality=50
// baseline=enable method=fast>") decoded and resized with Lanczos-3 to the
// sample's thumbnail area of 272 x 153, as AvgHistoryThumbSprite does on the
// list-item worker. Anchor: libjpeg-turbo decoding the same bytes alone.
// Target: within 2x the anchor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/bench_support.h"
#include "bench/libjpeg_anchor.h"
#include "data/buffer.h"
#include "data/mem_stream.h"
#include "image/bg.h"
#include "image/bg_codec.h"
#include "kernel/service_ids.h"
#include "ui/history_thumb_sprite.h"

namespace {

constexpr std::int32_t kCaptureWidth = 320;
constexpr std::int32_t kCaptureHeight = 180;
constexpr std::int32_t kThumbWidth = 272;
constexpr std::int32_t kThumbHeight = 153;

// A screen-like capture: a sky and a ground with two markers and a soft
// gradient, not noise (a page capture is mostly flat areas).
const std::vector<std::uint8_t>& Capture() {
    static const std::vector<std::uint8_t> bytes = [] {
        EnsureInterfaceMng();
        ref_ptr<IKBg> picture;
        GetInterfaceMng()->CreateInstance(CLSID_KLibBg, picture.GetOutAddress());
        std::vector<std::uint8_t> out;
        if (!picture || FAILED(picture->Create(kCaptureWidth, kCaptureHeight, false, false))) return out;
        std::uint32_t* pixels = picture->GetPixels();
        for (std::int32_t y = 0; y < kCaptureHeight; ++y)
            for (std::int32_t x = 0; x < kCaptureWidth; ++x) {
                const auto shade = static_cast<std::uint32_t>(x * 255 / kCaptureWidth);
                std::uint32_t colour = y < 100 ? 0xFF6FA8DCu : 0xFFC8B48Cu;
                colour = (colour & 0xFFFFFF00u) | shade;
                if (x >= 26 && x < 54 && y >= 20 && y < 48) colour = 0xFFE03C3Cu;
                if (x >= 266 && x < 294 && y >= 20 && y < 48) colour = 0xFF2040C0u;
                pixels[y * kCaptureWidth + x] = colour;
            }
        ref_ptr<IKBgSaver> saver;
        GetInterfaceMng()->CreateInstance(CLSID_KLibJPEGSaver, saver.GetOutAddress());
        ref_ptr<IKBuffer> jpeg = CreateBuffer();
        if (!saver || FAILED(saver->SaveToBuffer(jpeg.Get(), picture.Get(),
                                                 "<jpeg quality=50 baseline=enable method=fast>")))
            return out;
        const auto* first = static_cast<const std::uint8_t*>(jpeg->GetPointer());
        out.assign(first, first + jpeg->GetSize());
        return out;
    }();
    return bytes;
}

ref_ptr<KLibMemStream> StreamOfCapture() {
    auto stream = ref_ptr<KLibMemStream>::New();
    const std::vector<std::uint8_t>& bytes = Capture();
    stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream->Seek(0);
    return stream;
}

// The worker's step: the entry's picture made at the thumbnail's size, the
// capture decoded into it through Lanczos-3.
void BM_ThumbnailWorkerStep(benchmark::State& state) {
    if (Capture().empty()) {
        state.SkipWithError("no capture");
        return;
    }
    const ref_ptr<KLibMemStream> stream = StreamOfCapture();
    for (auto _ : state) {
        auto thumb = ref_ptr<AvgHistoryThumbSprite>::New();
        thumb->Setup(kThumbWidth, kThumbHeight, stream.Get(), nullptr);
        thumb->CreatePicture();
        thumb->LoadFromStream();
        benchmark::DoNotOptimize(thumb->GetPicture());
    }
    state.counters["capture_bytes"] = static_cast<double>(Capture().size());
}
BENCHMARK(BM_ThumbnailWorkerStep)->Unit(benchmark::kMicrosecond);

void BM_AnchorLibjpegTurboDecode(benchmark::State& state) {
    const std::vector<std::uint8_t>& file = Capture();
    if (file.empty()) {
        state.SkipWithError("no capture");
        return;
    }
    for (auto _ : state) DecodeWithLibjpeg(file);
}
BENCHMARK(BM_AnchorLibjpegTurboDecode)->Unit(benchmark::kMicrosecond);

}  // namespace
