// The anchor the text benchmarks measure glyph drawing against: FreeType
// rendering each character directly at the final size with the IPA Gothic
// face fontconfig finds (the engine's Gothic faces are aliased to it).
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// The face file fontconfig gives "IPAGothic"; empty when there is none.
inline std::string GothicFontFile() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::string path;
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return path;
}

// Renders every character at `pixelSize` once per iteration.
inline void RunFreeTypeAnchor(benchmark::State& state, int pixelSize, const std::vector<char32_t>& characters) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    const std::string path = GothicFontFile();
    if (FT_Init_FreeType(&library) || path.empty() || FT_New_Face(library, path.c_str(), 0, &face)) {
        state.SkipWithError("no IPA Gothic face");
        if (library) FT_Done_FreeType(library);
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    for (auto _ : state) {
        for (char32_t code : characters) {
            if (FT_Load_Char(face, code, FT_LOAD_RENDER) == 0) benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.counters["characters"] = static_cast<double>(characters.size());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
