/*
 * Turns a background's list of coloured areas into pixels, and those pixels into PNG bytes.
 * MakeBackgroundPng calls DrawBackground, copies the result into an engine picture and reads back
 * what the saver wrote to a memory stream.
 */
#include "tools/sample_assets/sample_pictures.h"

#include <algorithm>
#include <cstring>

#include "data/mem_stream.h"
#include "image/bg.h"
#include "image/png_codec.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"

namespace sample_assets {

std::vector<std::uint32_t> DrawBackground(const SampleBackground& background) {
    const std::size_t width = static_cast<std::size_t>(background.width);
    std::vector<std::uint32_t> pixels(width * static_cast<std::size_t>(background.height), 0);
    for (const PictureArea& area : background.areas) {
        // Nothing is clipped, so areas must lie inside the picture. An unused all-zero slot paints
        // no rows. Later areas overwrite earlier ones, as BackgroundColourAt expects: (200, 200)
        // in kBgSchool is first sky, then the red marker.
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            std::uint32_t* row = &pixels[static_cast<std::size_t>(y) * width];
            std::fill(row + area.left, row + area.right, area.colour);
        }
    }
    return pixels;
}

std::vector<std::uint8_t> MakeBackgroundPng(const SampleBackground& background) {
    IKInterfaceMng* mng = GetInterfaceMng();
    ref_ptr<IKBg> picture;
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibBg, picture.GetOutAddress())) || !picture.IsValid()) return {};
    if (FAILED(picture->Create(background.width, background.height, false, false))) return {};
    const std::vector<std::uint32_t> pixels = DrawBackground(background);
    const std::size_t width = static_cast<std::size_t>(background.width);
    // Copying row by row through GetLines avoids assuming that the picture's rows lie next to each
    // other in memory.
    for (std::int32_t y = 0; y < background.height; ++y)
        std::memcpy(picture->GetLines()[y], &pixels[static_cast<std::size_t>(y) * width],
                    width * sizeof(std::uint32_t));

    ref_ptr<IKBgSaver> saver;
    if (FAILED(mng->CreateInstance(CLSID_KLibPNGSaver, saver.GetOutAddress())) || !saver.IsValid()) return {};
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    if (FAILED(saver->Save(stream.Get(), picture.Get(), nullptr))) return {};
    std::vector<std::uint8_t> bytes(stream->GetSize());
    stream->Seek(0);
    // Reading starts from the position set by Seek; a short read gives an empty result, not a
    // truncated file.
    if (stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size()) return {};
    return bytes;
}

}  // namespace sample_assets
