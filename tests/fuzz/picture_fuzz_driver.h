// Drives a picture loader over a fuzz input as the load manager would:
// CanLoad and GetInfo (each must put the stream back), then Load whatever
// CanLoad said, skipping only pictures above 4 megapixels (for speed: the
// limits themselves have unit tests). Where a lossless load succeeds, the
// picture is saved by its format's saver and loaded again, and its bytes
// must come back; that round trip is left out for pictures above 65536
// pixels, also for speed only (packing a blank 4-megapixel picture takes
// seconds in this build, and a header alone declares one). A target whose
// format costs more per pixel passes lower limits of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/mem_stream.h"
#include "image/bg.h"
#include "image/bg_codec.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/fuzz_support.h"

inline constexpr std::int64_t kFuzzPixelsMax = 4 * 1024 * 1024;
inline constexpr std::int64_t kFuzzRoundTripPixelsMax = 65536;

// A contract the loaders keep was broken: report it as a crash.
inline void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// The picture Load made (empty when it failed or was skipped); a target
// whose loads cost more per pixel gives a lower limit of its own.
inline ref_ptr<IKBg> DriveLoader(IKBgLoader& loader, IKStream* stream, std::int64_t pixelsMax = kFuzzPixelsMax) {
    const std::uint32_t start = stream->Tell();
    loader.CanLoad(stream);
    Require(stream->Tell() == start);
    BgImageInfo info{-1, -1, 0};
    const bool known = loader.GetInfo(stream, &info) == S_OK;
    Require(stream->Tell() == start);
    if (known) Require(info.width >= 1 && info.height >= 1);
    if (known && std::int64_t{info.width} * info.height > pixelsMax) return {};

    IKBg* out = nullptr;
    ref_ptr<IKBg> picture;
    if (loader.Load(stream, &out, false) == S_OK) {
        Require(out != nullptr);
        picture.ResetCom(out);
        out->Release();
        Require(picture->GetPixels() != nullptr);
    } else {
        Require(out == nullptr);
    }
    return picture;
}

// Saves the picture and loads it again; its colour bytes (and its alpha
// bytes, when it has alpha) must come back. Pictures above the limit are
// left out.
inline void RequireRoundTrip(IKBg& picture, IKBgSaver& saver, IKBgLoader& loader,
                             std::int64_t pixelsMax = kFuzzRoundTripPixelsMax) {
    const KLibSize extent = *picture.GetExtent();
    if (std::int64_t{extent.width} * extent.height > pixelsMax) return;
    ref_ptr<KLibMemStream> file = ref_ptr<KLibMemStream>::New();
    Require(saver.Save(file.Get(), &picture, nullptr) >= 0);
    file->Seek(0);
    IKBg* out = nullptr;
    Require(loader.Load(file.Get(), &out, false) == S_OK);
    ref_ptr<IKBg> again;
    again.ResetCom(out);
    out->Release();
    Require(again->GetExtent()->width == extent.width && again->GetExtent()->height == extent.height);
    Require(again->HasAlpha() == picture.HasAlpha());
    const std::uint32_t mask = picture.HasAlpha() ? 0xFFFFFFFFu : 0x00FFFFFFu;
    const std::size_t count = std::size_t(extent.width) * std::size_t(extent.height);
    for (std::size_t i = 0; i < count; ++i) Require(((picture.GetPixels()[i] ^ again->GetPixels()[i]) & mask) == 0);
}
