// One page of the message window: Clear, SetText of a 200-character Japanese
// page (two ruby tags, one colour tag), Layout, and the first frame's glyph
// realisation of every character, on the IPA Gothic face at size 32 with the
// message style (text, edge 2, shadow 2, 2) and an under layer with a blur,
// the glyph cache and the faces' drawn glyphs emptied before each pass; then
// the same with a size override (every glyph drawn anew, uncached), and the
// page again with the faces' glyphs kept from the pass before (a page whose
// characters were shown before).
// Anchor: FreeType drawing the page's characters straight from the face file
// at the final size, anti-aliased (the floor of any rasteriser).
// Target: the page's new glyphs within half a 16.7 ms frame (the text sprite
// has the font maker draw them side by side on the picture workers), and the
// same page on one thread below that too, so that the figure holds while the
// workers wait for cores.
// Also, as shares of a frame: Layout alone over 200 and 2000 characters, and
// SetText's markup of 2000 characters.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/freetype_anchor.h"
#include "engine/builtin_class_table.h"
#include "kernel/counter.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/text/cp932.h"
#include "platform/fonts/font_service.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"
#include "sprite/text/text_sprite.h"
#include "sprite/text/text_sprite_container.h"

namespace {

constexpr std::int32_t kSize = 32;
constexpr char kFace[] = "ＭＳ ゴシック";
constexpr GUID kTextSet = {0xBE0D0001, 0, 0, {2, 2, 2, 2, 2, 2, 2, 2}};
constexpr GUID kRubySet = {0xBE0D0002, 0, 0, {2, 2, 2, 2, 2, 2, 2, 2}};
constexpr GUID kGlowSet = {0xBE0D0003, 0, 0, {2, 2, 2, 2, 2, 2, 2, 2}};
constexpr GUID kGlowRubySet = {0xBE0D0004, 0, 0, {2, 2, 2, 2, 2, 2, 2, 2}};

// A page of 200 characters (and 10 of ruby) with two ruby tags and one colour
// tag.
constexpr std::u8string_view kPage =
    u8"放課後の教室には、もう誰も残っていなかった。窓の外では夕日が校庭を赤く染めて、"
    u8"運動部の掛け声が遠くから聞こえてくる。僕は鞄を肩に掛けたまま、<黒板=こくばん>に書かれた"
    u8"明日の予定をぼんやりと眺めていた。<#ffd850>「まだ帰らないの？」振り返ると、<幼馴染=おさななじみ>の"
    u8"彼女が扉の前に立っていた。長い髪が風に揺れて、制服の袖口から白い手首が覗く。"
    u8"「ああ、ちょっと考え事をしてたんだ」「ふうん、珍しいね、君が考え事なんて」彼女は笑って近づいた。";

std::string Cp932(std::u8string_view text) {
    return platform::Utf8ToCp932(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

// The page repeated (tags included) to about `characters` characters of text.
std::string LongText(std::size_t characters) {
    std::string text;
    while (text.size() < characters * 2) text += Cp932(kPage);
    return text;
}

template <class T>
ref_ptr<T> Adopt(T* object) {
    ref_ptr<T> held;
    held.ResetCom(object);
    if (object) object->Release();
    return held;
}

ref_ptr<IKFont> MakeFont(std::int32_t size) {
    ref_ptr<IKFont> font;
    GetInterfaceMng()->CreateInstance(CLSID_KLibFont, font.GetOutAddress());
    if (font) font->Create(size, kFace, 4);
    return font;
}

FontStyle MessageStyle() {
    FontStyle style;
    style.flags = kFontText | kFontEdge | kFontShadow;
    style.textColor = style.textColor2 = 0xFFFFFFFF;
    style.edgeSize = 2;
    style.edgeColor = style.edgeColor2 = 0xFF000000;
    style.shadowX = style.shadowY = 2;
    style.shadowColor = style.shadowColor2 = 0x80000000;
    return style;
}

FontStyle GlowStyle() {
    FontStyle style;
    style.flags = kFontText | kFontBlur;
    style.textColor = style.textColor2 = 0xFF402010;
    style.blurX = style.blurY = 3;
    return style;
}

// The engine's classes, the clock and the font maker with the page's sets.
struct Engine {
    Engine() {
        InstallEngineBuiltinClasses();
        if (!GetInterfaceMng()) CreateInterfaceMng();
        IKInterfaceMng* mng = GetInterfaceMng();
        clock = ref_ptr<KLibCounter>::New();
        mng->RegisterInstance(IID_IKCounter, clock.Get());
        mng->CreateInstance(CLSID_KLibFontMaker, maker.GetOutAddress());
        mng->RegisterInstance(IID_IKFontMakerForText, maker.Get());
        const FontStyle message = MessageStyle();
        const FontStyle glow = GlowStyle();
        maker->SetFontSet(&kTextSet, MakeFont(kSize).Get(), &message);
        maker->SetFontSet(&kRubySet, MakeFont(kSize / 2).Get(), &message);
        maker->SetFontSet(&kGlowSet, MakeFont(kSize).Get(), &glow);
        maker->SetFontSet(&kGlowRubySet, MakeFont(kSize / 2).Get(), &glow);
    }

    // A message-window text sprite over the page's sets.
    ref_ptr<KLibTextSprite> MessageText() {
        auto sprite = ref_ptr<KLibTextSprite>::New();
        sprite->SetSize(1200, 600);
        sprite->SetMargin(16, 16, 16, 16);
        KLibTextFontDesc font;
        font.fontSet = kTextSet;
        font.rubyFontSet = kRubySet;
        sprite->SetFont(font);
        KLibTextFontDesc glow = font;
        glow.fontSet = kGlowSet;
        glow.rubyFontSet = kGlowRubySet;
        sprite->SetSubFont(glow);
        sprite->SetRevealWait(50);
        sprite->SetCharEffect(nullptr, 250);
        sprite->StoreDefaultAttrib();
        return sprite;
    }

    ref_ptr<KLibCounter> clock;
    ref_ptr<IKFontMaker> maker;
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

void RealizeEveryGlyph(KLibTextSprite& sprite) {
    for (const KLibTextChar& character : sprite.GetChars()) {
        if (character.child) character.child->RealizeGlyph();
    }
}

void RunPage(benchmark::State& state, bool sizeOverride, bool glyphsDrawnBefore = false) {
    Engine& engine = TheEngine();
    const std::string page = Cp932(kPage);
    ref_ptr<KLibTextSprite> sprite = engine.MessageText();
    if (sizeOverride) {
        sprite->SetFontSize(kSize);
        sprite->StoreDefaultAttrib();
    }
    for (auto _ : state) {
        state.PauseTiming();
        engine.maker->ClearCache();
        if (!glyphsDrawnBefore) platform::ForgetDrawnGlyphs();
        state.ResumeTiming();
        sprite->Clear();
        sprite->SetText(page.c_str());
        sprite->Layout();
        RealizeEveryGlyph(*sprite);
    }
    state.counters["characters"] = static_cast<double>(sprite->GetLaidOutCount());
}

void BM_Page(benchmark::State& state) { RunPage(state, false); }
BENCHMARK(BM_Page)->Unit(benchmark::kMillisecond);

// The same page with every glyph drawn on the calling thread alone: the work
// itself, the figure a machine whose other cores are busy comes near.
void BM_PageOneThread(benchmark::State& state) {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    RunPage(state, false);
}
BENCHMARK(BM_PageOneThread)->Unit(benchmark::kMillisecond);

void BM_PageSizeOverride(benchmark::State& state) { RunPage(state, true); }
BENCHMARK(BM_PageSizeOverride)->Unit(benchmark::kMillisecond);

void BM_PageGlyphsDrawnBefore(benchmark::State& state) { RunPage(state, false, true); }
BENCHMARK(BM_PageGlyphsDrawnBefore)->Unit(benchmark::kMillisecond);

// The page's characters as Unicode code points, as the text sprite appends
// them: a colour tag is no character, a ruby tag gives its base and its ruby.
std::vector<char32_t> PageCharacters() {
    std::vector<char32_t> codes;
    const std::u8string_view text = kPage;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        codes.push_back(code);
    }
    std::vector<char32_t> characters;
    bool colourTag = false;
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const char32_t code = codes[k];
        if (code == U'<') {
            colourTag = k + 1 < codes.size() && codes[k + 1] == U'#';
            continue;
        }
        if (code == U'>') {
            colourTag = false;
            continue;
        }
        if (colourTag || code == U'=') continue;
        characters.push_back(code);
    }
    return characters;
}

void BM_FreeTypeAnchor(benchmark::State& state) { RunFreeTypeAnchor(state, kSize, PageCharacters()); }
BENCHMARK(BM_FreeTypeAnchor)->Unit(benchmark::kMillisecond);

void BM_Layout(benchmark::State& state) {
    Engine& engine = TheEngine();
    ref_ptr<KLibTextSprite> sprite = engine.MessageText();
    sprite->SetSize(1200, 100000);
    const std::string text = LongText(static_cast<std::size_t>(state.range(0)));
    sprite->SetText(text.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(sprite->Layout());
    state.counters["characters"] = static_cast<double>(sprite->GetLaidOutCount());
}
BENCHMARK(BM_Layout)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_SetText(benchmark::State& state) {
    Engine& engine = TheEngine();
    ref_ptr<KLibTextSprite> sprite = engine.MessageText();
    const std::string text = LongText(static_cast<std::size_t>(state.range(0)));
    sprite->SetText(text.c_str());  // the glyph metrics cached once
    for (auto _ : state) {
        sprite->Clear();
        benchmark::DoNotOptimize(sprite->SetText(text.c_str()));
    }
    state.counters["characters"] = static_cast<double>(sprite->GetChars().size());
}
BENCHMARK(BM_SetText)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
