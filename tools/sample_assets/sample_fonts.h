// The sample's font descriptions, written here as the bytes of the files
// (code page 932, lines ending in CR LF): the text and history fonts name
// gaiji pictures for the private codes 98 80 to 98 87, which are no CP932
// characters, so no UTF-8 source could hold them. The descriptions name no
// face; the game passes the one it asks for.
#pragma once

#include <string>
#include <vector>

namespace sample_assets {

struct FontDescriptionFile {
    std::string file;   // its name in the archive, "parts/font/…"
    std::string bytes;  // the file's content
};

// The eleven descriptions: font_text (with a "blur" line and the text font's
// gaiji), font_ruby, font_menu, font_menu2, font_history (with the history
// font's gaiji), font_historyruby and font_common.
std::vector<FontDescriptionFile> MakeFontDescriptions();

}  // namespace sample_assets
