// Layered button pictures for the widget tests, made in memory with the
// engine's picture class and info tree: a strip of equal cells, each painted
// in its own colour, and named layer rectangles with options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sprite/picture/sprite_bg.h"
#include "tests/sprite/layered_picture_support.h"

// The colour of cell n of a strip.
inline std::uint32_t CellColour(std::int32_t n) { return 0xFF102030u + static_cast<std::uint32_t>(n) * 0x00100000u; }

// A strip of `count` cells of width x height, cell n filled with CellColour(n).
inline ref_ptr<IKBg> MakeStrip(std::int32_t width, std::int32_t height, std::int32_t count) {
    ref_ptr<IKBg> picture = NewPicture(width * count, height, true);
    for (std::int32_t n = 0; n < count; ++n) {
        const KLibRect cell{width * n, 0, width * (n + 1), height};
        picture->Fill(CellColour(n), &cell);
    }
    SetPattern(*picture, width, height, count);
    return picture;
}

// Entry `index` of the layer, with its rectangle and option.
inline void AddLayer(IKBg& picture, const std::string& name, std::int32_t index, const KLibRect& rect,
                     const std::string& option = "") {
    const std::string path = "LayerInfo/" + name + "/" + std::to_string(index);
    SetLayerRect(picture, path, rect);
    InfoOf(picture).SetString(path + "/option", option);
}

// A state strip: one cell per state layer, in the order given, each layer
// with one entry over its cell (option "add" where asked).
struct StateLayer {
    const char* name;
    const char* option = "";
};
inline ref_ptr<IKBg> MakeStateStrip(std::int32_t width, std::int32_t height, const std::vector<StateLayer>& layers) {
    const auto count = static_cast<std::int32_t>(layers.size());
    ref_ptr<IKBg> picture = MakeStrip(width, height, count == 0 ? 1 : count);
    for (std::int32_t n = 0; n < count; ++n)
        AddLayer(*picture, layers[static_cast<std::size_t>(n)].name, 0, KLibRect{width * n, 0, width * (n + 1), height},
                 layers[static_cast<std::size_t>(n)].option);
    return picture;
}

// What a picture sprite shows: visibility, opacity, source rectangle and
// picture.
struct ShownPicture {
    bool visible = false;
    std::uint8_t opacity = 0;
    KLibRect source;
    IKBg* picture = nullptr;
    std::int32_t mode = 0;
};
inline ShownPicture Shown(KLibSpriteBg& sprite) {
    ShownPicture shown;
    shown.visible = sprite.IsVisible();
    shown.opacity = sprite.GetOpacity();
    sprite.GetSourceRect(&shown.source);
    IKBg* picture = nullptr;
    if (SUCCEEDED(sprite.GetBg(&picture, nullptr)) && picture) {
        shown.picture = picture;
        picture->Release();
    }
    shown.mode = sprite.GetBltMode();
    return shown;
}
