// Full-frame composition of a 1920 x 1080 scene through the real root job and
// frame target: an opaque background picture, three standing pictures (an
// 800 x 1080 body with alpha and a three-frame "eye" face, read from a
// standing-picture file made at set-up) side by side, a message window (an
// 1800 x 320 frame with alpha rebuilt from its "%zoom" layer, opacity 200)
// and 100 glyph sprites of 40 x 40 with alpha.
//   (a) a full redraw: the whole frame dirty every frame;
//   (b) a reveal frame: one glyph's opacity changes (a small dirty area).
// Each runs with the pixel library's SIMD tiers as installed and forced off
// (feature word 0). Counters: sprite draw calls and dirty rectangles per
// frame. The anchor is memcpy of one 1920 x 1080 x 4 frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/frame_anchor.h"
#include "bench/scoped_feature_word.h"
#include "data/archive_creator.h"
#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "device/draw_target.h"
#include "engine/builtin_class_table.h"
#include "image/bg_codec.h"
#include "image/bg_helpers.h"
#include "image/bg_mng.h"
#include "kernel/builtin_classes.h"
#include "kernel/counter.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "pixel/cpu_features.h"
#include "pixel/kernel_table.h"
#include "pixel/pixel_library.h"
#include "pixel/simd_selection.h"
#include "sprite/picture/frame_image.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/picture/stx_sprite.h"
#include "tests/fixtures/stream_contents.h"

namespace {

// Builds one scene in memory and times how the root job redraws it. A class table whose picture
// sprite factory is swapped for a counting one goes in before the interface manager is made, so
// the sprites created later report their draws through two globals. Set-up then generates pictures
// by per-pixel functions, packs the figure into an in-memory archive, opens it again and adds
// everything to the root. The benchmarks share that scene: each resets the globals, changes one
// sprite per iteration, runs a frame and divides the totals by the iterations.
constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr int kGlyphs = 100;

// Picture sprites that count their draw calls: every picture sprite of the
// scene, the standing pictures' children included, is made as one.
long g_drawCalls = 0;
// Reported as the dirty rectangle count: the background covers the whole frame, so this holds
// while the root job draws it once for each dirty rectangle.
long g_backgroundDraws = 0;

class CountingSpriteBg final : public KLibSpriteBg {
public:
    HRESULT Draw(IKBg* surface, const KLibSpriteDrawState* state, const KLibRect* rect) override {
        ++g_drawCalls;
        if (isBackground) ++g_backgroundDraws;
        return KLibSpriteBg::Draw(surface, state, rect);
    }
    // Set after creation, because the factory in the class table makes the sprite without knowing
    // its role.
    bool isBackground = false;
};

// The engine's classes with the picture sprite counting.
const BuiltinClassTable& CountingTable() {
    // The rows are copied so that the engine's own table stays as it is. Both statics must outlive
    // the call, since SetBuiltinClassTable is given a pointer to the table.
    static const std::vector<BuiltinClassRow> before = [] {
        std::vector<BuiltinClassRow> rows(EngineBuiltinClassTable().beforeBlendTables.begin(),
                                          EngineBuiltinClassTable().beforeBlendTables.end());
        // Only the rows before the blend tables are searched; the picture sprite's row has to be
        // among them, or PictureSprite's downcast no longer holds.
        for (BuiltinClassRow& row : rows)
            if (*row.clsid == CLSID_KLibSpriteBg) row.makeFactory = &MakeBuiltinFactory<CountingSpriteBg>;
        return rows;
    }();
    static const BuiltinClassTable table{before, EngineBuiltinClassTable().buildBlendTables,
                                         EngineBuiltinClassTable().afterBlendTables};
    return table;
}

ref_ptr<IKBg> Picture(std::int32_t width, std::int32_t height, bool alpha,
                      std::uint32_t (*colour)(std::int32_t, std::int32_t)) {
    ref_ptr<IKBg> picture;
    CreateBg(picture, width, height, alpha, false);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) picture->GetLines()[y][x] = colour(x, y);
    return picture;
}

// Opaque gradient: at (960, 540) red and green are both 127 and blue is 1500 & 0xFF = 220, giving
// 0xFF7F7FDC. Red and green stop at 254, so neither spills into the next channel.
std::uint32_t BackgroundColour(std::int32_t x, std::int32_t y) {
    return 0xFF000000u | static_cast<std::uint32_t>(x * 255 / kWidth) << 16 |
           static_cast<std::uint32_t>(y * 255 / kHeight) << 8 | static_cast<std::uint32_t>((x + y) & 0xFF);
}

// A figure: opaque inside an ellipse, a soft 24-pixel edge, transparent
// margins.
std::uint32_t BodyColour(std::int32_t x, std::int32_t y) {
    const double dx = (x - 400.0) / 300.0;
    const double dy = (y - 640.0) / 600.0;
    // Distance inside the ellipse in units of the soft edge: at y = 640, x = 688 gives dx = 0.96
    // and inside = 0.5, so alpha is 127. The 24 pixels hold along the horizontal radius of 300;
    // along the vertical radius of 600 the same edge is 48 pixels deep.
    const double inside = (1.0 - std::sqrt(dx * dx + dy * dy)) * 300.0 / 24.0;
    const std::uint32_t alpha = inside <= 0 ? 0u : inside >= 1 ? 255u : static_cast<std::uint32_t>(inside * 255);
    // The pattern adds at most 63 (0x3F) to each channel, and 0xC0 + 0x3F is exactly 0xFF, so no
    // carry reaches the neighbouring channel or the alpha.
    return alpha << 24 | (0xC08060u + static_cast<std::uint32_t>((x / 7 + y / 5) % 64) * 0x010101u);
}

// The product is a multiple of 7 only where x or y is, so half-transparent lines cross an opaque
// face every seven pixels, starting at row and column 0.
std::uint32_t FaceColour(std::int32_t x, std::int32_t y) { return (x * y) % 7 ? 0xFFE0B090u : 0x80302020u; }

std::uint32_t FrameColour(std::int32_t x, std::int32_t y) {
    // Borders of 12 pixels on a 90 x 60 picture: 78 = 90 - 12 and 48 = 60 - 12. The "%zoom"
    // rectangle set in PictureScene uses the same four numbers, so change them together.
    const bool border = x < 12 || y < 12 || x >= 78 || y >= 48;
    return border ? 0xF0E0E0FFu : 0xB0101040u;
}

std::uint32_t GlyphColour(std::int32_t x, std::int32_t y) {
    const bool stroke = (x > 8 && x < 14) || (y > 18 && y < 23) || (x + y > 40 && x + y < 46);
    return stroke ? 0xFFFFFFFFu : 0x00000000u;
}

std::vector<std::uint8_t> Png(IKBg& picture) {
    ref_ptr<IKBgSaver> saver;
    GetInterfaceMng()->CreateInstance(CLSID_KLibPNGSaver, saver.GetOutAddress());
    auto stream = ref_ptr<KLibMemStream>::New();
    saver->Save(stream.Get(), &picture, nullptr);
    return StreamBytes(stream.Get());
}

// Stores left, top, right, bottom at indexes 0 to 3. Right and bottom are exclusive: 300 to 500
// describes a layer 200 pixels wide.
void SetRect(IKCDBNode& node, const std::string& path, const KLibRect& r) {
    IKCDBDataLongArray* array = node.GetOrCreateLongArray(path.c_str());
    array->Set(r.left, 0);
    array->Set(r.top, 1);
    array->Set(r.right, 2);
    array->Set(r.bottom, 3);
}

// A standing-picture file: body 800 x 1080, face 3 of three frames, "eye".
ref_ptr<IKStream> StandingPictureFile() {
    auto tree = ref_ptr<KLibCDBNode>::New();
    SetRect(*tree, "StxInfo/rect", {0, 0, 800, 1080});
    tree->SetLong("StxInfo/face/3", 1);
    tree->SetStringAt("StxInfo/base/1/cloth/uniform", "body", 0);
    const char* frames[3] = {"eye0", "eye1", "eye2"};
    // One path holds all three frames, told apart by index. Each string must equal a layer name
    // written below, as "body" does for the cloth.
    for (int i = 0; i < 3; ++i) tree->SetStringAt("StxInfo/base/1/face/3", frames[i], i);
    auto output = ref_ptr<KLibMemStream>::New();
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(kArchiveVersion110);
    creator->Begin(output.Get(), nullptr, 0);
    // Records a layer in the tree and adds its PNG to the archive under the same file name. It
    // must run after Begin and before the tree is saved as "info", or the layer is absent from the
    // description.
    auto layer = [&](const std::string& name, const KLibRect& rect, IKBg& picture, const char* option) {
        tree->SetString("LayerInfo/" + name + "/0/filename", name + ".png");
        SetRect(*tree, "LayerInfo/" + name + "/0/rect", rect);
        if (option) tree->SetString("LayerInfo/" + name + "/0/option", option);
        const std::vector<std::uint8_t> png = Png(picture);
        creator->AddMemory((name + ".png").c_str(), png.data(), static_cast<std::uint32_t>(png.size()), 0);
    };
    layer("body", {0, 0, 800, 1080}, *Picture(800, 1080, true, BodyColour), nullptr);
    for (int i = 0; i < 3; ++i)
        layer(frames[i], {300, 200, 500, 350}, *Picture(200, 150, true, FaceColour), i == 0 ? "eye" : nullptr);
    IKBuffer* image = nullptr;
    tree->SaveToBuffer(&image);
    creator->AddMemory("info", image->GetPointer(), image->GetSize(), 0);
    image->Release();
    creator->Finish(nullptr);
    // Rewinds the stream, which writing left at its end, so that the reader starts at the
    // archive's first byte.
    output->Seek(0);
    return output;
}

template <class T>
ref_ptr<T> Created(const CLSID& clsid) {
    ref_ptr<T> object;
    GetInterfaceMng()->CreateInstance(clsid, object.GetOutAddress());
    return object;
}

ref_ptr<CountingSpriteBg> PictureSprite(IKBg* picture, std::int32_t x, std::int32_t y) {
    ref_ptr<KLibSpriteBg> sprite;
    CreateSpriteBg(sprite);
    sprite->SetBg(picture);
    sprite->SetPositionXYZ(x, y, 0);
    ref_ptr<CountingSpriteBg> counting;
    // The cast is valid only while the installed class table makes picture sprites as
    // CountingSpriteBg. ResetCom takes its own reference, so the object survives when the local
    // sprite lets go.
    counting.ResetCom(static_cast<CountingSpriteBg*>(sprite.Get()));
    return counting;
}

struct PictureScene {
    PictureScene() {
        // Has to come before CreateInterfaceMng and before any sprite is made, so that creation
        // goes through the counting factory.
        SetBuiltinClassTable(&CountingTable());
        CreateInterfaceMng();
        clock = Created<IKCounter>(CLSID_KLibCounter);
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        pictures = Created<IKBgMng>(CLSID_KLibBgMng);
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, pictures.Get());

        root = ref_ptr<KLibRootJob>::New();
        const KLibSize size{kWidth, kHeight};
        root->SetFrameSize(&size);

        background = Picture(kWidth, kHeight, false, BackgroundColour);
        backgroundSprite = PictureSprite(background.Get(), 0, 0);
        backgroundSprite->isBackground = true;
        root->AddChild(backgroundSprite.Get(), 0);

        file = ref_ptr<KLibStxFile>::New();
        file->Open(StandingPictureFile().Get());
        for (int i = 0; i < 3; ++i) {
            auto stand = ref_ptr<KLibStxSprite>::New();
            stand->SetStxFile(file.Get());
            // Figures 800 wide stand 560 apart, so neighbours overlap by 240 pixels and the third
            // ends exactly at 1120 + 800 = 1920.
            stand->SetPositionXYZ(i * 560, 0, 0);
            stand->SetStand("uniform", 3, 0, 0);
            root->AddChild(stand.Get(), 1 + i);
            stands.push_back(stand);
        }

        ref_ptr<IKBg> frame = Picture(90, 60, true, FrameColour);
        frame->SetInfo("info", nullptr);
        SetRect(*frame->GetInfoNode(), "LayerInfo/%zoom/0/rect", {12, 12, 78, 48});
        frame->GetInfoNode()->SetString("LayerInfo/%zoom/0/option", "true");
        IKBg* rebuilt = nullptr;
        CreateZoomFrame(frame.Get(), nullptr, 1800, 320, &rebuilt);
        window.ResetCom(rebuilt);
        // Drops the reference CreateZoomFrame handed over; window holds its own by now.
        rebuilt->Release();
        windowSprite = PictureSprite(window.Get(), 60, 740);
        windowSprite->SetOpacity(200);
        root->AddChild(windowSprite.Get(), 10);

        glyph = Picture(40, 40, true, GlyphColour);
        for (int i = 0; i < kGlyphs; ++i) {
            // Rows of 40, with gaps of 2 and 6 pixels so that glyphs never overlap: glyph 99 is in
            // column 19 of row 2, at (898, 872). All of them lie within the window's area.
            auto sprite = PictureSprite(glyph.Get(), 100 + (i % 40) * 42, 780 + (i / 40) * 46);
            root->AddChild(sprite.Get(), 20 + i);
            glyphs.push_back(sprite);
        }
        // Draws the newly added children during set-up, so that their first full drawing is not
        // timed.
        for (int i = 0; i < 3; ++i) root->RunFrame();
    }

    ref_ptr<IKCounter> clock;
    ref_ptr<IKBgMng> pictures;
    ref_ptr<KLibRootJob> root;
    ref_ptr<IKBg> background;
    ref_ptr<CountingSpriteBg> backgroundSprite;
    ref_ptr<KLibStxFile> file;
    std::vector<ref_ptr<KLibStxSprite>> stands;
    ref_ptr<IKBg> window;
    ref_ptr<CountingSpriteBg> windowSprite;
    ref_ptr<IKBg> glyph;
    std::vector<ref_ptr<CountingSpriteBg>> glyphs;
};

// Made once; the process ends with it.
PictureScene& Scene() {
    static PictureScene* scene = new PictureScene();
    return *scene;
}

// Call it after the timed loop, when the iteration count is final, and while the caller's
// ScopedFeatureWord is alive, so that "sse2" shows the flags the run used.
void ReportPerFrame(benchmark::State& state, long draws, long rects) {
    const double frames = static_cast<double>(state.iterations());
    state.counters["draws_per_frame"] = static_cast<double>(draws) / frames;
    state.counters["dirty_rects_per_frame"] = static_cast<double>(rects) / frames;
    state.counters["sse2"] = (CpuFeatureFlags & kCpuSse2) != 0 ? 1.0 : 0.0;
}

void BM_FullRedraw(benchmark::State& state) {
    PictureScene& scene = Scene();
    // Taken after Scene(), so a first call builds the scene with the tiers as installed even when
    // this run forces them off.
    const ScopedFeatureWord word(state.range(0) != 0);
    // The totals outlive a run, and the library may call this function several times while it
    // settles the iteration count, so each call starts from zero.
    g_drawCalls = 0;
    g_backgroundDraws = 0;
    for (auto _ : state) {
        scene.backgroundSprite->Invalidate();
        scene.root->RunFrame();
    }
    ReportPerFrame(state, g_drawCalls, g_backgroundDraws);
}

void BM_RevealFrame(benchmark::State& state) {
    PictureScene& scene = Scene();
    const ScopedFeatureWord word(state.range(0) != 0);
    g_drawCalls = 0;
    g_backgroundDraws = 0;
    int i = 0;
    for (auto _ : state) {
        CountingSpriteBg& glyph = *scene.glyphs[static_cast<std::size_t>(i % kGlyphs)];
        // Every visit changes the value, whatever an earlier run left behind, so each frame has
        // something to redraw. After 100 frames the cycle returns to the first glyph and toggles
        // it back.
        glyph.SetOpacity(glyph.GetOpacity() == 255 ? 128 : 255);
        ++i;
        scene.root->RunFrame();
    }
    ReportPerFrame(state, g_drawCalls, g_backgroundDraws);
}

void BM_MemcpyFrame(benchmark::State& state) { RunFrameMemcpy(state, kWidth, kHeight); }

// The argument arrives as state.range(0): 1 keeps the installed tiers, 0 forces them off.
BENCHMARK(BM_FullRedraw)->ArgName("simd")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RevealFrame)->ArgName("simd")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
