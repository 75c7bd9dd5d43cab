// Glyphs of one Japanese page: 200 distinct characters (kanji, kana,
// punctuation) at size 32 on the IPA Gothic face.
//   - the font maker's styled glyphs, every one new (the cache emptied
//     before each pass), for message text (text, edge 2, shadow 2, 2) and
//     with a blur of 3 on top;
//   - the font's own glyph alone (the 4× outline and its reduction);
//   - a cache hit per glyph.
// Anchor: FreeType drawing the same characters at the final size,
// anti-aliased, straight from the face file (the floor of any rasteriser).
// The target: the 200 styled glyphs within one 16.7 ms frame on one core.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/builtin_class_table.h"
#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "platform/text/cp932.h"
#include "sprite/font/font_maker.h"
#include "sprite/font/klib_font.h"
#include "sprite/font/klib_font_maker.h"
#include "sprite/font/take_reference.h"

namespace {

// Measures what a page of glyphs costs at each layer: the styled glyph from the maker, the bare
// glyph from the font, a repeated request to the maker, and plain FreeType. Codes() supplies the
// same CP932 codes to all of them, and TheEngine() holds the one font and maker that the engine
// benchmarks share. Cache contents therefore carry over from one benchmark to the next, and those
// that use the maker clear the cache themselves. One iteration is a whole page, so the reported
// time is per page and can be held against a frame.
constexpr std::int32_t kSize = 32;
constexpr char kFace[] = "ＭＳ ゴシック";
// These identifiers tie a style to its requests: the Engine constructor registers a style under
// each, and GetFont must be given the same one to draw with it.
constexpr GUID kMessageSet = {0xBE0C0001, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr GUID kBlurSet = {0xBE0C0002, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1}};

// A page of a visual novel, long enough for 200 distinct characters.
constexpr std::u8string_view kPage =
    u8"　放課後の教室には、もう誰も残っていなかった。窓の外では夕日が校庭を赤く染めて、"
    u8"運動部の掛け声が遠くから聞こえてくる。僕は鞄を肩に掛けたまま、黒板に書かれた"
    u8"明日の予定をぼんやりと眺めていた。「まだ帰らないの？」振り返ると、幼馴染の"
    u8"彼女が扉の前に立っていた。長い髪が風に揺れて、制服の袖口から白い手首が覗く。"
    u8"「ああ、ちょっと考え事をしてたんだ」「ふうん……珍しいね、君が考え事なんて」"
    u8"彼女は笑いながら近づいてきて、隣の机に腰を下ろした。春の匂いがする。桜の花びらが"
    u8"一枚、開いた窓から舞い込んで床に落ちた。「ねえ、覚えてる？　小学生の頃、"
    u8"二人で川沿いの道を歩いて秘密基地を探したこと」「忘れるわけないだろ。結局、"
    u8"雨が降ってきてずぶ濡れになったんだ」「そうそう！　それで次の日、熱を出して"
    u8"学校を休んだんだよね」懐かしそうに目を細める横顔を見て、胸の奥が少し痛んだ。"
    u8"来月、彼女は遠い街へ引っ越してしまう。父親の仕事の都合だと聞いた。伝えたい"
    u8"言葉はたくさんあるのに、どれも喉の奥で止まってしまう。時計の針が静かに進む。"
    u8"電車の時刻表、駅前の喫茶店、図書館の古い本棚——思い出の場所が頭に浮かんでは消えた。"
    u8"「約束しよう。夏休みになったら、必ず会いに行くって」僕はようやく声を出した。";

// Collects the first 200 distinct codes in the order they appear on the page. The set only detects
// repeats; the vector keeps the order. A page with fewer distinct characters would give a shorter
// list, which is why the item counts use Codes().size() and not 200.
std::vector<std::uint16_t> PageCodes() {
    const std::string page =
        platform::Utf8ToCp932(std::string_view(reinterpret_cast<const char*>(kPage.data()), kPage.size()));
    std::vector<std::uint16_t> codes;
    std::set<std::uint16_t> seen;
    for (std::size_t i = 0; i < page.size() && codes.size() < 200;) {
        const std::size_t length = platform::CharacterLength(page, i);
        // The cast to unsigned char matters for both bytes: where char is signed, a byte of 0x80
        // or more would sign-extend and corrupt the combined code. The page's opening ideographic
        // space is the bytes 0x81 0x40 and becomes 0x8140; a one-byte character keeps its own
        // value.
        const auto lead = static_cast<unsigned char>(page[i]);
        const std::uint16_t code =
            length == 2 ? static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>(page[i + 1])) : lead;
        if (seen.insert(code).second) codes.push_back(code);
        i += length;
    }
    return codes;
}

// The list is built on the first call and shared afterwards, so the references handed out stay
// valid until the program ends.
const std::vector<std::uint16_t>& Codes() {
    static const std::vector<std::uint16_t> codes = PageCodes();
    return codes;
}

struct Engine {
    Engine() {
        InstallEngineBuiltinClasses();
        // An interface manager that already exists is kept; one is created only when there is
        // none.
        if (!GetInterfaceMng()) CreateInterfaceMng();
        font = ref_ptr<KLibFont>::New();
        font->Create(kSize, kFace, 4);
        maker = ref_ptr<KLibFontMaker>::New();
        FontStyle message;
        message.flags = kFontText | kFontEdge | kFontShadow;
        message.textColor = message.textColor2 = 0xFFFFFFFF;
        message.edgeSize = 2;
        message.edgeColor = message.edgeColor2 = 0x7F000000;
        message.shadowX = message.shadowY = 2;
        message.shadowColor = message.shadowColor2 = 0x80000000;
        // Copied from the message style, so the two sets differ in the blur alone and the gap
        // between their benchmarks is the price of the blur.
        FontStyle blurred = message;
        blurred.flags |= kFontBlur;
        blurred.blurX = blurred.blurY = 3;
        maker->SetFontSet(&kMessageSet, font.Get(), &message);
        maker->SetFontSet(&kBlurSet, font.Get(), &blurred);
    }
    // Members are destroyed in reverse order, so the maker lets go before this reference to the
    // font does.
    ref_ptr<KLibFont> font;
    ref_ptr<KLibFontMaker> maker;
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

// Shared body of the two styled benchmarks; only the font set differs. Clearing the cache happens
// inside the timed loop, so its cost is counted along with the drawing.
void StyledGlyphs(benchmark::State& state, const GUID& set) {
    Engine& engine = TheEngine();
    for (auto _ : state) {
        engine.maker->ClearCache();
        for (std::uint16_t code : Codes()) {
            IKBg* picture = nullptr;
            // A reference is taken over only when the call succeeds. The result of TakeReference
            // is discarded at once, so the loop itself holds no glyph beyond its turn.
            if (engine.maker->GetFont(code, &set, &picture, nullptr, nullptr) == S_OK) TakeReference(picture);
            benchmark::DoNotOptimize(picture);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Codes().size()));
}

void BM_GetFontMessageStyle(benchmark::State& state) { StyledGlyphs(state, kMessageSet); }
void BM_GetFontMessageStyleBlurred(benchmark::State& state) { StyledGlyphs(state, kBlurSet); }

// Asks the font directly, without the maker and its styles, so the difference from
// BM_GetFontMessageStyle shows what styling adds.
void BM_FontGetChar(benchmark::State& state) {
    Engine& engine = TheEngine();
    for (auto _ : state) {
        for (std::uint16_t code : Codes()) {
            IKBg* picture = nullptr;
            if (engine.font->GetChar(code, &picture, nullptr) == S_OK) TakeReference(picture);
            benchmark::DoNotOptimize(picture);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Codes().size()));
}

void BM_GetFontCacheHit(benchmark::State& state) {
    Engine& engine = TheEngine();
    // Emptied once ahead of the loop, not in every pass as StyledGlyphs does, so glyphs drawn in
    // one pass are still there for the next.
    engine.maker->ClearCache();
    for (auto _ : state) {
        for (std::uint16_t code : Codes()) {
            IKBg* picture = nullptr;
            if (engine.maker->GetFont(code, &kMessageSet, &picture, nullptr, nullptr) == S_OK)
                TakeReference(picture);
            benchmark::DoNotOptimize(picture);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Codes().size()));
}

// The anchor: the face file fontconfig gives IPAGothic, drawn at 32 pixels
// with FreeType's own anti-aliasing.
void BM_AnchorFreeTypeAntiAliased(benchmark::State& state) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
    // Fontconfig expects both substitutions to be applied to a pattern before it is matched.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The order of the tests matters: each step runs only if the one before it succeeded, and
    // library and face start as null so the clean-up below can tell how far this got. The file
    // name belongs to match, which must therefore outlive FT_New_Face.
    if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face) != 0) {
        state.SkipWithError("IPAGothic cannot be opened");
    } else {
        // A width of 0 tells FreeType to use the height for both.
        FT_Set_Pixel_Sizes(face, 0, kSize);
        std::vector<char32_t> characters;
        // FT_Load_Char looks characters up by Unicode value, so the CP932 codes are converted
        // first, outside the timed loop.
        for (std::uint16_t code : Codes()) characters.push_back(platform::Cp932CodeToUnicode(code));
        for (auto _ : state) {
            for (char32_t character : characters) {
                // FT_LOAD_RENDER draws into the face's single glyph slot, and each load replaces
                // the bitmap of the one before.
                FT_Load_Char(face, character, FT_LOAD_RENDER);
                benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
            }
        }
        state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(characters.size()));
    }
    // The face goes before the library, because FT_Done_FreeType also frees the faces still open
    // and would leave this pointer dangling.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
}

BENCHMARK(BM_AnchorFreeTypeAntiAliased)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontGetChar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetFontMessageStyle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetFontMessageStyleBlurred)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetFontCacheHit)->Unit(benchmark::kMillisecond);

}  // namespace
