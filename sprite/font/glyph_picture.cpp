/*
 * Makes glyph pictures and converts between them and plain coverage bytes. CoveragePicture puts
 * each byte into a pixel's alpha and AlphaBytesOf takes it out again, so the two undo each other.
 * Picture rows are a pitch apart, while byte rows follow one another without gaps.
 */
#include "sprite/font/glyph_picture.h"

#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"

ref_ptr<IKBg> CreateGlyphPicture(std::int32_t width, std::int32_t height) {
    ref_ptr<IKBg> picture;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibBg, picture.GetOutAddress())) || !picture) return {};
    // A picture that reports success but has no pixels is refused too, so callers can write to a
    // returned one without testing again.
    if (FAILED(picture->Create(width, height, true, false)) || !picture->GetPixels()) return {};
    return picture;
}

ref_ptr<IKBg> CoveragePicture(const std::uint8_t* coverage, std::int32_t width, std::int32_t height) {
    ref_ptr<IKBg> picture = CreateGlyphPicture(width, height);
    if (!picture) return {};
    auto* row = reinterpret_cast<std::uint8_t*>(picture->GetPixels());
    const std::int32_t pitch = picture->GetPitch();
    for (std::int32_t y = 0; y < height; ++y, row += pitch) {
        auto* pixels = reinterpret_cast<std::uint32_t*>(row);
        const std::uint8_t* alpha = coverage + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        // Coverage 0x80 gives 0x80FFFFFF, and coverage 0 gives 0x00FFFFFF: the colour stays white
        // even where nothing shows.
        for (std::int32_t x = 0; x < width; ++x) pixels[x] = static_cast<std::uint32_t>(alpha[x]) << 24 | 0xFFFFFFu;
    }
    return picture;
}

ref_ptr<IKBuffer> AlphaBytesOf(IKBg* picture) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The size is tested before the unsigned product below, where a negative side would turn into
    // a huge length.
    if (!picture || FAILED(picture->GetSize(&width, &height)) || width <= 0 || height <= 0 || !picture->GetPixels())
        return {};
    ref_ptr<IKBuffer> buffer =
        CreateBuffer(static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height));
    if (!buffer) return {};
    auto* out = static_cast<std::uint8_t*>(buffer->GetPointer());
    const auto* row = reinterpret_cast<const std::uint8_t*>(picture->GetPixels());
    for (std::int32_t y = 0; y < height; ++y, row += picture->GetPitch()) {
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(row);
        for (std::int32_t x = 0; x < width; ++x) *out++ = static_cast<std::uint8_t>(pixels[x] >> 24);
    }
    return buffer;
}
