// Everything the message window and the fonts read from the sample's data:
// the frame, button, wait cursor and glyph pictures and the font
// descriptions, each under its name in the archive ("parts/frame/…",
// "parts/font/…"); and the history list's scroll parts ("parts/history/…")
// and the event picture's cover.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample_assets {

struct GeneratedFile {
    std::string file;
    std::vector<std::uint8_t> bytes;  // empty when it could not be made
};

std::vector<GeneratedFile> MakeUiFiles();

}  // namespace sample_assets
