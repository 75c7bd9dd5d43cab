// The page's scene transition chosen by the engine director: a scene fader
// that records every transition it is handed with its time, frames 16 ms
// apart on an injected clock, game files served from memory and pictures
// from the test's picture manager. The plug-ins' own settings are read back
// from the transitions the fader received.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "data/stream_mng.h"
#include "device/display.h"
#include "director/engine/scene_fade_params.h"
#include "director/transitions/kira_wipe.h"
#include "director/transitions/sf_block_fade.h"
#include "director/transitions/sf_cross_fade.h"
#include "director/transitions/sf_panel_fade.h"
#include "director/transitions/sf_raster_fade.h"
#include "director/transitions/sf_rotate_fade.h"
#include "director/transitions/sf_saturation.h"
#include "director/transitions/sf_shading_off_fade.h"
#include "director/transitions/sf_wipe.h"
#include "director/transitions/sf_zoom_fade.h"
#include "image/alpha_map.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "tests/director/director_test_support.h"
#include "tests/director/fader_display.h"
#include "tests/fixtures/frame_app.h"
#include "tests/fixtures/manual_clock.h"
#include "tests/fixtures/null_devices.h"
#include "tests/fixtures/stub_stream_mng.h"

namespace {

// The app hook adds this to the clock for each frame, so waits in the tests last a whole number of
// 16 ms steps.
constexpr std::uint32_t kFrameMs = 16;

// One call of RecordingFader::Start. The reference keeps the transition alive, so a test can read
// its settings after the director has finished with it.
struct Started {
    ref_ptr<IKFaderPlugin> transition;
    std::uint32_t total = 0;
};

// Runs each transition for its time on the test's clock.
class RecordingFader final : public KLibCounted<IKSceneFader> {
public:
    // The clock is held by reference and must outlive the fader; the fixture declares it first for
    // that reason.
    explicit RecordingFader(ManualClock& clock) : m_clock(clock) {}
    void Prepare() override {}
    void Start(IKFaderPlugin* transition, std::uint32_t total) override {
        Started started;
        started.transition.ResetCom(transition);
        started.total = total;
        starts.push_back(started);
        m_startedAt = m_clock.now;
        m_running = true;
    }
    void Stop() override { m_running = false; }
    bool IsPrepared() override { return false; }
    bool IsRunning() override {
        // Nothing ends a transition in the background: the end is noticed when somebody asks. With
        // total 500 and a start at 1000 the answer turns false once the clock reaches 1500, and
        // with total 0 at the very first question. The unsigned subtraction stays right if the
        // clock wraps.
        if (m_running && !starts.empty() && m_clock.now - m_startedAt >= starts.back().total) m_running = false;
        return m_running;
    }

    // Entries are added and not removed, so pointers handed out by FadeAs stay valid while later
    // fades run in the same test.
    std::vector<Started> starts;

private:
    ManualClock& m_clock;
    std::uint32_t m_startedAt = 0;
    bool m_running = false;
};

// Game files held in memory, recording every path tried.
class MemoryFiles final : public StubStreamMng {
public:
    HRESULT Open(const char* path, IKStream** out) override {
        // The path is noted before the lookup, so failed tries are listed too; a null path is
        // noted as an empty one.
        opens.emplace_back(path ? path : "");
        const auto found = files.find(path ? path : "");
        if (!out || found == files.end()) return E_FAIL;
        ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
        stream->Write(found->second.data(), static_cast<std::uint32_t>(found->second.size()));
        // Writing leaves the position at the end, so the stream is rewound for the reader.
        stream->Seek(0);
        // The caller gets a reference of its own, which outlives the local ref_ptr.
        stream->AddRef();
        *out = stream.Get();
        return S_OK;
    }

    std::map<std::string, std::vector<std::uint8_t>> files;
    std::vector<std::string> opens;
};

// An alpha map of the size whose bytes count up from the seed, and its file.
ref_ptr<IKAlphaMap> RuleMap(std::int32_t width, std::int32_t height, std::uint8_t seed) {
    ref_ptr<IKAlphaMap> map = ref_ptr<KLibAlphaMap>::New();
    map->Create(width, height);
    // The step of 7 wraps at 256 through the cast. A 6 x 3 map with seed 40 holds 40, 47, 54 and
    // so on up to 40 + 17 * 7 = 159, so shifted or swapped bytes show in a comparison.
    for (std::int32_t i = 0; i < width * height; ++i) map->GetPixels()[i] = static_cast<std::uint8_t>(seed + i * 7);
    return map;
}

// The bytes come from the map's own Save, so the lookup tests read the format the class itself
// writes. The size is taken first, then the stream is rewound and read back in full.
std::vector<std::uint8_t> MapFile(IKAlphaMap& map) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    EXPECT_EQ(map.Save(stream.Get()), S_OK);
    std::vector<std::uint8_t> bytes(stream->GetSize());
    stream->Seek(0);
    stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

// Copies the pixels as one run of width * height bytes, without any gap between rows.
std::vector<std::uint8_t> MapBytes(IKAlphaMap& map) {
    const KLibSize size = *map.GetExtent();
    return std::vector<std::uint8_t>(map.GetPixels(), map.GetPixels() + size.width * size.height);
}

// Joins the director to a fader, a display, files and a clock under the test's control. A test
// writes settings to the page, Fade runs SceneFade, and the transition with its time is read back
// from the fader. The clock moves as the director runs frames, so no real time is waited for.
class SceneFadeTest : public DirectorFixture {
protected:
    // The order matters: the clock is published before the director is made, and the files, the
    // display and the frame hook are in place before Ready is called.
    SceneFadeTest() {
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        // Its timers read the clock published now.
        director = ref_ptr<KLibScDirector>::New();
        GetInterfaceMng()->RegisterInstance(IID_IKStreamMng, files.Get());
        KLibIfSingleton<IKDisplay>::Set(display.Get(), IID_IKDisplay);
        // This is what lets a wait for the fader end: IsRunning looks at the clock alone, and
        // without the hook the clock would stand still.
        app->hook = [this] {
            clock->now += kFrameMs;
            ++frames;
        };
        RegisterAppWithManager(app.Get());
        Ready();
        // An empty previous page; the zoom tests write their planes into it.
        player->prevPage = ref_ptr<KLibCDBNode>::New();
    }
    // The director is stopped and detached while the display, the files and the clock are still
    // published. They are withdrawn after that, before the members they point to are destroyed.
    ~SceneFadeTest() override {
        ClearCurrentApp();
        director->Stop();
        director->Detach();
        KLibIfSingleton<IKDisplay>::Set(nullptr, IID_IKDisplay);
        GetInterfaceMng()->RegisterInstance(IID_IKStreamMng, nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
    }

    IKCDBNode& Page() { return *player->page; }
    void Word(const char* word) { Page().SetString("page_setting/scene_fade/type", word); }
    // Stores the value as a string, since SceneFadeParams takes its default for a value of another
    // type.
    void Param(const std::string& name, const char* text) {
        Page().SetString("page_setting/scene_fade/param/" + name, text);
    }
    // The transition the page's settings run (changes: the background).
    Started Fade(std::uint32_t changes = 2) {
        // The count before the call shows that SceneFade started exactly one transition. If it
        // started none, the expectation fails and the result is the previous transition, or an
        // empty Started when there was none.
        const std::size_t before = fader->starts.size();
        EXPECT_EQ(director->SceneFade(&Page(), changes), 0);
        EXPECT_EQ(fader->starts.size(), before + 1);
        return fader->starts.empty() ? Started{} : fader->starts.back();
    }
    // Returns null after a failed expectation when the transition is of another class, so callers
    // check before using it. A class derived from T passes as well, which is why the wipe test
    // also rules out KiraWipe.
    template <class T>
    T* FadeAs(std::uint32_t changes = 2) {
        // Kept in the fixture so that a test can read the total after the cast has dropped it.
        last = Fade(changes);
        T* transition = dynamic_cast<T*>(last.transition.Get());
        EXPECT_NE(transition, nullptr);
        return transition;
    }

    // The members build on each other in this order: the fader takes the clock and the display
    // takes the fader.
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(1000u);
    ref_ptr<RecordingFader> fader = ref_ptr<RecordingFader>::New(*clock);
    ref_ptr<FaderDisplay> display = ref_ptr<FaderDisplay>::New(fader.Get());
    ref_ptr<MemoryFiles> files = ref_ptr<MemoryFiles>::New();
    ref_ptr<FrameApp> app = ref_ptr<FrameApp>::New();
    Started last;
    // Counted up by the app hook; tests set it to 0 just before the fade they measure.
    int frames = 0;
};

// --- Parameters ---

TEST(SceneFadeParamsTest, OnlyStringValuesCountAndAnEmptyTextIsPresent) {
    // Three outcomes are kept apart. An absent key or a value that is not a string gives the
    // default, so the long 77 under "width" yields 1920. An empty text counts as present, so its
    // first character is '\0' and not 'r'. Text that does not start with a number gives 0 and not
    // the default, while "  -12abc" gives -12 because leading blanks and trailing letters are
    // passed over.
    ref_ptr<IKCDBNode> node = ref_ptr<KLibCDBNode>::New();
    node->SetString("dir", "");
    node->SetLong("width", 77);
    node->SetString("num", "  -12abc");
    node->SetString("time", " +0.25s");
    node->SetString("letters", "abc");
    const SceneFadeParams params(node.Get());
    EXPECT_EQ(params.Text("dir", "right"), "");
    EXPECT_EQ(params.FirstChar("dir", "right"), '\0');
    EXPECT_EQ(params.Integer("width", 1920), 1920);
    EXPECT_EQ(params.Integer("num", 10), -12);
    EXPECT_EQ(params.Integer("letters", 10), 0);
    EXPECT_EQ(params.Real("time", 0.1), 0.25);
    EXPECT_EQ(params.Real("letters", 0.1), 0.0);
    EXPECT_EQ(params.Real("absent", 0.1), 0.1);
    EXPECT_EQ(params.Text("absent", "normal"), "normal");
    EXPECT_EQ(SceneFadeParams(nullptr).Integer("num", 10), 10);
}

// The two readers differ in letter case alone: neither accepts a shortened word or a trailing
// blank.
TEST(SceneFadeParamsTest, TrueIsExactOrIgnoresCaseAsAsked) {
    const struct {
        const char* text;
        bool exact, anyCase;
    } cases[] = {{"true", true, true}, {"TRUE", false, true}, {"True", false, true},
                 {"true ", false, false}, {"t", false, false}, {"", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ref_ptr<IKCDBNode> node = ref_ptr<KLibCDBNode>::New();
        node->SetString("flag", c.text);
        const SceneFadeParams params(node.Get());
        EXPECT_EQ(params.IsTrue("flag", "false"), c.exact);
        EXPECT_EQ(params.IsTrueIgnoringCase("flag", "false"), c.anyCase);
    }
}

// --- Time, screen effect and running ---

TEST_F(SceneFadeTest, TheTimeComesFromThePageTheChangesAndTheScreenEffect) {
    // In the change bits 1 is the CG, 2 the background and 4 the stands; 400 ms applies when 4
    // stands alone, otherwise the default is 1000. A stored time of 0 also takes the default. The
    // effect "high" then divides by five in integers: 1000 gives 200, 400 gives 80 and 3 gives 0.
    // A word outside the table turns that last 0 into 700.
    struct Case {
        const char* name;
        const char* word;
        std::int32_t time;  // -1: no value
        std::uint32_t changes;
        const char* screenEffect;  // null: none written
        std::uint32_t total;
    };
    const Case cases[] = {
        {"no keys, background changed", nullptr, -1, 2, nullptr, 1000},
        {"no keys, CG changed", nullptr, -1, 1, nullptr, 1000},
        {"only the stands changed", nullptr, -1, 4, nullptr, 400},
        {"stands and CG changed", nullptr, -1, 5, nullptr, 1000},
        {"nothing changed", nullptr, -1, 0, nullptr, 1000},
        {"a time of its own", "rotate", 250, 2, "normal", 250},
        {"high: a fifth", nullptr, 0, 2, "high", 200},
        {"high, only stands", nullptr, 0, 4, "high", 80},
        {"high cuts 3 to 0 for a word of the table", "rotate", 3, 2, "high", 0},
        {"a word outside the table runs 700 ms instead of 0", "sway", 3, 2, "high", 700},
        {"letter case counts in the setting", nullptr, 0, 2, "High", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole branch goes, because SceneFade itself creates missing values and they would
        // otherwise reach the next case.
        Page().RemoveNode("page_setting");
        if (c.word) Word(c.word);
        if (c.time >= 0) Page().SetLong("page_setting/scene_fade/time", c.time);
        // With nonwait set the director does not wait for the fade to end, and the time handed to
        // the fader is unaffected.
        Page().SetLong("page_setting/scene_fade/nonwait", 1);
        // Removed for each case, so that a null screenEffect really means an absent setting.
        player->config->RemoveData("view/screen_effect");
        if (c.screenEffect) player->config->SetString("view/screen_effect", c.screenEffect);
        EXPECT_EQ(Fade(c.changes).total, c.total);
    }
}

// The easing is 4 here, whereas an explicit "cross" without parameters has 1, so a missing word is
// not the same as writing "cross". Reading the settings also leaves type, time and nonwait behind
// in the page.
TEST_F(SceneFadeTest, NoKeysAtAllGiveAnEasedCrossFadeAndCreateTheThreeValues) {
    auto* cross = FadeAs<SfCrossFade>();
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->GetEasing(), 4);
    EXPECT_EQ(cross->GetKind(), 0xE001u);
    IKCDBNode* fade = Page().FindNode("page_setting/scene_fade");
    ASSERT_NE(fade, nullptr);
    EXPECT_NE(fade->GetData("type"), nullptr);
    EXPECT_NE(fade->GetData("time"), nullptr);
    EXPECT_NE(fade->GetData("nonwait"), nullptr);
}

// The effect "none" overrides the page's word, its 3000 ms and its nonwait value: both passes must
// give the same cross-fade with time 0 and the same two frames.
TEST_F(SceneFadeTest, WithoutScreenEffectsOnlyAnInstantCrossFadeRuns) {
    player->config->SetString("view/screen_effect", "none");
    Word("rotate");
    Page().SetLong("page_setting/scene_fade/time", 3000);
    for (const std::int32_t nonWait : {0, 1}) {
        SCOPED_TRACE(nonWait);
        Page().SetLong("page_setting/scene_fade/nonwait", nonWait);
        frames = 0;
        auto* cross = FadeAs<SfCrossFade>();
        ASSERT_NE(cross, nullptr);
        EXPECT_EQ(cross->GetEasing(), 4);
        EXPECT_EQ(last.total, 0u);
        EXPECT_EQ(frames, 2);
    }
}

TEST_F(SceneFadeTest, NonWaitDecidesWhetherTheTransitionRunsToItsEnd) {
    struct Case {
        const char* word;
        std::int32_t nonWait;
        bool runsToEnd;
        int frames;  // -1: as many as the time takes
    };
    // With nonwait 1 the director returns after a few frames while the fader still runs: two for
    // "cross" and "rotate", five for "shadeoff".
    const Case cases[] = {{"cross", 0, true, -1}, {"cross", 1, false, 2}, {"shadeoff", 1, false, 5},
                          {"shadeoff", 0, true, -1}, {"rotate", 1, false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + std::to_string(c.nonWait));
        Word(c.word);
        Page().SetLong("page_setting/scene_fade/time", 500);
        Page().SetLong("page_setting/scene_fade/nonwait", c.nonWait);
        frames = 0;
        const std::uint32_t before = clock->now;
        Fade();
        EXPECT_EQ(fader->IsRunning(), !c.runsToEnd);
        if (c.frames >= 0) {
            EXPECT_EQ(frames, c.frames);
        }
        if (c.runsToEnd) {
            // The wait has to go at least one frame beyond the 500 ms. In steps of 16 ms the bound
            // of 516 is first met after 33 frames, at 528 ms.
            EXPECT_GE(clock->now - before, 500u + kFrameMs);
        }
        // Ends a transition that was not waited for, so that none is left running when the next
        // case starts.
        fader->Stop();
    }
}

// --- The word table ---

TEST_F(SceneFadeTest, WordsOutsideTheTableCrossFadeAndIgnoreTheirParameters) {
    // Both parameters stay set for every word below. A fallback that read them would show easing 2
    // instead of 4, or leave a path in the opened files.
    Param("trans", "2");
    Param("file", "rule");
    // The match takes the whole word and its letter case, so "Cross" and "cross " with a trailing
    // blank both miss the table.
    for (const char* word : {"Cross", "CROSS", "file", "trans", "range", "sudare", "random", "", "cross ", "fade"}) {
        SCOPED_TRACE(word);
        Word(word);
        auto* cross = FadeAs<SfCrossFade>();
        ASSERT_NE(cross, nullptr);
        EXPECT_EQ(cross->GetEasing(), 4);
        EXPECT_EQ(cross->GetGivenRule(), nullptr);
    }
    EXPECT_TRUE(files->opens.empty());
}

// For the word itself the easing comes from "trans", with 1 as its default. An empty "file" counts
// as no rule.
TEST_F(SceneFadeTest, CrossWithoutAFileBlendsWithItsEasing) {
    Word("cross");
    EXPECT_EQ(FadeAs<SfCrossFade>()->GetEasing(), 1);
    Param("trans", "2");
    EXPECT_EQ(FadeAs<SfCrossFade>()->GetEasing(), 2);
    Param("file", "");
    EXPECT_EQ(FadeAs<SfCrossFade>()->GetGivenRule(), nullptr);
}

TEST_F(SceneFadeTest, ShadeOffTakesItsModeFromTheFirstCharacterAndFlushIgnoringCase) {
    struct Case {
        const char* type;  // null: absent
        const char* flush;
        std::int32_t mode;
        bool flushed;
    };
    // The first character decides in either letter case: n gives 0, r gives 1 and anything else 2.
    // An absent type reads as normal and gives 0, but an empty one has no first character and
    // gives 2. The flush flag needs the full word true, so "yes" leaves it off.
    const Case cases[] = {{nullptr, nullptr, 0, false}, {"normal", "false", 0, false}, {"North", "TRUE", 0, true},
                          {"Rev", "true", 1, true},     {"r", "yes", 1, false},         {"x", "", 2, false},
                          {"", "True", 2, true}};
    Word("shadeoff");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "(absent)");
        Page().RemoveNode("page_setting/scene_fade/param");
        if (c.type) Param("type", c.type);
        if (c.flush) Param("flush", c.flush);
        auto* shade = FadeAs<SfShadingOffFade>();
        ASSERT_NE(shade, nullptr);
        EXPECT_EQ(shade->GetMode(), c.mode);
        EXPECT_EQ(shade->IsFlush(), c.flushed);
    }
}

TEST_F(SceneFadeTest, RotateBuildsItsFlagWordAndTurns) {
    struct Case {
        const char* name;
        std::map<std::string, const char*> params;
        std::int32_t flags;
        float turns;
    };
    // The flag word is a sum of parts. The "rotate" parameter fills the low hex digit and "zoom"
    // the next one, each with 1 by default, 2 for p and 3 for b, so rotate b with zoom p gives
    // 0x03 + 0x20 = 0x23. A true "reverce" adds 0x04 and "interpol" b adds 0x40. Turns are the
    // degrees of "round" over 360: 90 gives 0.25. Letters there give 0, while an empty text keeps
    // the default half turn.
    const Case cases[] = {
        {"defaults", {}, 0x11, 0.5f},
        {"an empty zoom adds nothing", {{"zoom", ""}}, 0x01, 0.5f},
        {"both ways", {{"rotate", "b"}, {"zoom", "p"}}, 0x23, 0.5f},
        {"capitals", {{"rotate", "P"}, {"zoom", "B"}}, 0x32, 0.5f},
        {"reversed", {{"reverce", "t"}}, 0x15, 0.5f},
        {"interpolated", {{"interpol", "b"}}, 0x51, 0.5f},
        {"another letter adds nothing", {{"zoom", "x"}, {"rotate", "q"}, {"reverce", "f"}}, 0x00, 0.5f},
        {"a quarter turn", {{"round", "90"}}, 0x11, 0.25f},
        {"letters", {{"round", "abc"}}, 0x11, 0.0f},
        {"an empty round", {{"round", ""}}, 0x11, 0.5f},
        {"two turns", {{"round", "720deg"}}, 0x11, 2.0f},
    };
    Word("rotate");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parameters of the previous case must go, since a case lists just those it sets and
        // counts on defaults for the rest.
        Page().RemoveNode("page_setting/scene_fade/param");
        for (const auto& [name, text] : c.params) Param(name, text);
        auto* rotate = FadeAs<SfRotateFade>();
        ASSERT_NE(rotate, nullptr);
        EXPECT_EQ(rotate->GetFlags(), c.flags);
        EXPECT_EQ(rotate->GetTurns(), c.turns);
    }
}

// Rotation is on by default, yet "TRUE" turns it off: this parameter is compared exactly, unlike
// the flush flag of "shadeoff". Zero and negative numbers are passed on as they are, not replaced
// by defaults.
TEST_F(SceneFadeTest, BlockTakesItsParametersAndRotatesOnlyForAnExactTrue) {
    Word("block");
    auto* block = FadeAs<SfBlockFade>();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetBlockWidth(), 10);
    EXPECT_EQ(block->GetMove(), 100);
    EXPECT_EQ(block->GetDrift(), 20);
    EXPECT_EQ(block->GetTimeRatio(), 0.5);
    EXPECT_TRUE(block->IsRotating());
    EXPECT_EQ(block->GetDirection(), SfBlockFade::kNone);
    Param("size", "24");
    Param("move", "0");
    Param("float", "-3");
    Param("time_ratio", "0.75");
    Param("dir", "up");
    Param("rotate", "TRUE");
    block = FadeAs<SfBlockFade>();
    EXPECT_EQ(block->GetBlockWidth(), 24);
    EXPECT_EQ(block->GetMove(), 0);
    EXPECT_EQ(block->GetDrift(), -3);
    EXPECT_EQ(block->GetTimeRatio(), 0.75);
    EXPECT_FALSE(block->IsRotating());
    EXPECT_EQ(block->GetDirection(), SfBlockFade::kUp);
}

// Each transition is run first without parameters, for the defaults, and then with them.
TEST_F(SceneFadeTest, RasterAndTheWhiteFadesTakeTheirParameters) {
    Word("raster");
    auto* raster = FadeAs<SfRasterFade>();
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->GetPeriod(), 1500.0f);
    EXPECT_EQ(raster->GetWavelength(), 150.0f);
    EXPECT_EQ(raster->GetOldAmplitude(), 500);
    EXPECT_EQ(raster->GetNewAmplitude(), 1920);
    Param("t", "900");
    Param("l", "30");
    Param("as", "5");
    Param("ad", "7");
    raster = FadeAs<SfRasterFade>();
    EXPECT_EQ(raster->GetPeriod(), 900.0f);
    EXPECT_EQ(raster->GetWavelength(), 30.0f);
    EXPECT_EQ(raster->GetOldAmplitude(), 5);
    EXPECT_EQ(raster->GetNewAmplitude(), 7);

    // Clears the raster values, so that the first "whiteout" shows its default form.
    Page().RemoveNode("page_setting/scene_fade/param");
    Word("whiteout");
    auto* out = FadeAs<SfSaturationWO>();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(dynamic_cast<SfSaturationWI*>(out), nullptr);
    // The default form is kept for comparison, so the test asks that "complex" changes it without
    // fixing either value. The parameter is still set when "whitein" runs, which must react to it
    // too.
    const std::int32_t normal = out->GetForm();
    Param("type", "complex");
    EXPECT_NE(FadeAs<SfSaturationWO>()->GetForm(), normal);
    Word("whitein");
    EXPECT_NE(FadeAs<SfSaturationWI>()->GetForm(), normal);
}

TEST_F(SceneFadeTest, TheWipesAndThePanelsTakeTheirParameters) {
    Word("wipe");
    auto* wipe = FadeAs<SfWipe>();
    ASSERT_NE(wipe, nullptr);
    // FadeAs would accept the sparkle wipe as an SfWipe, so the plain class is checked separately.
    EXPECT_EQ(dynamic_cast<KiraWipe*>(wipe), nullptr);
    EXPECT_EQ(wipe->GetWidth(), 1920);
    EXPECT_EQ(wipe->GetBlinds(), 0);
    EXPECT_EQ(wipe->GetAlternation(), 0);
    Param("width", "64");
    Param("sudare", "12");
    Param("alt", "200");
    wipe = FadeAs<SfWipe>();
    EXPECT_EQ(wipe->GetWidth(), 64);
    EXPECT_EQ(wipe->GetBlinds(), 12);
    EXPECT_EQ(wipe->GetAlternation(), 200);

    EXPECT_EQ(wipe->GetDirection(), SfWipe::kRight);
    // An absent direction means right, but an empty one is a present value that matches no
    // direction and gives kOther.
    Param("dir", "");
    EXPECT_EQ(FadeAs<SfWipe>()->GetDirection(), SfWipe::kOther);
    Param("dir", "both_v");
    EXPECT_EQ(FadeAs<SfWipe>()->GetDirection(), SfWipe::kBothV);

    Page().RemoveNode("page_setting/scene_fade/param");
    Word("panel");
    EXPECT_NE(FadeAs<SfPanelFade>(), nullptr);
}

TEST_F(SceneFadeTest, TheSparkleWipeTakesItsPicturesAndParticleSettings) {
    Word("wipe2");
    // The first run has no parameters: without picture files there is no band, and both particle
    // counts are 0.
    auto* kira = FadeAs<KiraWipe>();
    ASSERT_NE(kira, nullptr);
    EXPECT_EQ(kira->GetWidth(), 1920);
    EXPECT_EQ(kira->GetDirection(), SfWipe::kRight);
    EXPECT_EQ(kira->GetBand(), nullptr);
    EXPECT_EQ(kira->GetParticlePictureCount(), 0u);
    EXPECT_EQ(kira->GetParticleCount(), 0);
    EXPECT_EQ(kira->GetAlternation(), 0);

    pictures->files["pic/band.png"] = SolidPicture(40, 30, 0xFFFFFF);
    pictures->files["pic/p1.png"] = SolidPicture(8, 8, 0xFFFF00);
    pictures->files["pic/p2.png"] = SolidPicture(6, 6, 0x00FFFF);
    Param("file_w", "pic/band.png");
    // The value is a list separated by commas, and each entry is loaded as a picture of its own,
    // hence the count of 2.
    Param("file_p", "pic/p1.png,pic/p2.png");
    Param("num", "7");
    // Two numbers give three sizes. The outer ones are taken as written and the middle one lies
    // halfway: (0.5 + 1.5) / 2 = 1.0.
    Param("size", "0.5,1.5");
    Param("time", "0.3");
    Param("round", "90");
    Param("random", "20");
    Param("mode", "add");
    Param("alt", "true");
    Param("width", "50");
    kira = FadeAs<KiraWipe>();
    ASSERT_NE(kira, nullptr);
    EXPECT_NE(kira->GetBand(), nullptr);
    EXPECT_EQ(kira->GetParticlePictureCount(), 2u);
    EXPECT_EQ(kira->GetParticleCount(), 7);
    EXPECT_EQ(kira->GetSizeA(), 0.5);
    EXPECT_EQ(kira->GetSizeB(), 1.0);
    EXPECT_EQ(kira->GetSizeC(), 1.5);
    EXPECT_EQ(kira->GetParticleTime(), 0.3);
    EXPECT_EQ(kira->GetRotation(), 90);
    EXPECT_EQ(kira->GetRandomness(), 20);
    EXPECT_EQ(kira->GetBlendMode(), KiraWipe::kModeAdd);
    EXPECT_EQ(kira->GetWidth(), 50);
    // A band without a "%tile" layer tiles whole: its height alternates.
    EXPECT_EQ(kira->GetAlternation(), 30);
    // Alternation also needs the exact lower-case word; with "TRUE" it is off and reads 0.
    Param("alt", "TRUE");
    EXPECT_EQ(FadeAs<KiraWipe>()->GetAlternation(), 0);
}

// The stored 900 must not be converted: a long under a parameter's name counts as absent, so the
// period stays at 1500.
TEST_F(SceneFadeTest, AParameterStoredAsAnIntegerTakesItsDefault) {
    Word("raster");
    Page().SetLong("page_setting/scene_fade/param/t", 900);
    EXPECT_EQ(FadeAs<SfRasterFade>()->GetPeriod(), 1500.0f);
}

// --- "cross" through a rule map ---

class RuleLookupTest : public SceneFadeTest {
protected:
    // The lookup is finished once the transition starts, so nonwait saves running each fade to its
    // end.
    RuleLookupTest() {
        Word("cross");
        Page().SetLong("page_setting/scene_fade/nonwait", 1);
    }
    // A picture file: in the game files (so that it opens) and served by
    // the picture manager.
    void PictureFile(const std::string& path, std::int32_t width, std::int32_t height) {
        // The content only has to exist. These bytes are no alpha map, so a try to read "pic/w" as
        // a map fails and the same name can still be found as a picture at the end of the search.
        files->files[path] = {'p', 'i', 'c'};
        pictures->files[path] = SolidPicture(width, height, 0x808080);
    }
    // The rule the cross-fade was given, by its size.
    KLibSize GivenRuleSize() {
        auto* cross = FadeAs<SfCrossFade>();
        // A missing rule gives an empty size, whose width of 0 the table below uses for "none".
        if (!cross || !cross->GetGivenRule()) return {};
        return *cross->GetGivenRule()->GetExtent();
    }
};

TEST_F(RuleLookupTest, TheRuleIsLookedForInFivePlacesInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> maps;      // alpha-map files, sized 2 + index x 3
        std::vector<std::string> pictures;  // picture files, sized 20 + index x 5
        std::int32_t width;                 // of the rule found; 0: none
        std::vector<std::string> loads;     // pictures loaded
    };
    // The place that should win is listed first in its own list, so it gets width 2 or 20. If a
    // later map or picture won instead, the width would be 5 or 25. The loads column also shows
    // that no picture is loaded besides the winner.
    const Case cases[] = {
        {"the name itself as an alpha map", {"pic/w", "pic/w.af"}, {}, 2, {}},
        {"a PNG rule picture under pic/", {"pic/w.af"}, {"pic/w.png", "pic/af/w.png"}, 20, {"pic/w.png"}},
        {"a PNG rule picture under pic/af/", {"pic/w.af"}, {"pic/af/w.png"}, 20, {"pic/af/w.png"}},
        {"the .af map under pic/", {"pic/w.af", "pic/af/w"}, {}, 2, {}},
        {"the map under pic/af/", {"pic/af/w", "pic/af/w.af"}, {}, 2, {}},
        {"the .af map under pic/af/", {"pic/af/w.af"}, {}, 2, {}},
        {"only the plain picture", {}, {"pic/w"}, 20, {"pic/w"}},
        {"nowhere", {}, {}, 0, {}},
    };
    Param("file", "w");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files and loads are emptied so that a case finds nothing left over from the one before.
        files->files.clear();
        pictures->files.clear();
        pictures->loads.clear();
        for (std::size_t i = 0; i < c.maps.size(); ++i)
            files->files[c.maps[i]] = MapFile(*RuleMap(2 + static_cast<std::int32_t>(i) * 3, 2, 1));
        for (std::size_t i = 0; i < c.pictures.size(); ++i)
            PictureFile(c.pictures[i], 20 + static_cast<std::int32_t>(i) * 5, 4);
        EXPECT_EQ(GivenRuleSize().width, c.width);
        EXPECT_EQ(pictures->loads, c.loads);
    }
}

TEST_F(RuleLookupTest, ARuleFoundNowhereTriesEveryPlaceAndCrossFadesWithoutAMessage) {
    Param("file", "none");
    Param("trans", "2");
    auto* cross = FadeAs<SfCrossFade>();
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->GetEasing(), 4);
    EXPECT_EQ(cross->GetGivenRule(), nullptr);
    // The exact order of tries: the bare name as a map, the two PNG pictures, the remaining map
    // names, and then the bare name again as a plain picture. The loads stay empty because a
    // picture is loaded only after its file could be opened. The easing is then 4, not the 2 from
    // "trans".
    EXPECT_EQ(files->opens, (std::vector<std::string>{"pic/none", "pic/none.png", "pic/af/none.png", "pic/none.af",
                                                      "pic/af/none", "pic/af/none.af", "pic/none"}));
    EXPECT_TRUE(pictures->loads.empty());
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(RuleLookupTest, TheMapKeepsItsBytesAndTheRangeGivesSoftnessAndDirection) {
    const ref_ptr<IKAlphaMap> map = RuleMap(6, 3, 40);
    files->files["pic/af/wave.af"] = MapFile(*map);
    Param("file", "wave");
    Param("trans", "3");
    struct Case {
        const char* range;  // null: absent
        std::uint8_t softness;
        bool reverse;
    };
    // The sign of the range gives the direction and its size the softness: -16 means softness 16,
    // reversed. The case without a range has to come first, since the parameter is not removed
    // between cases.
    for (const Case& c : {Case{nullptr, 32, false}, Case{"-16", 16, true}, Case{"200", 200, false}}) {
        SCOPED_TRACE(c.range ? c.range : "(absent)");
        if (c.range) Param("range", c.range);
        auto* cross = FadeAs<SfCrossFade>();
        ASSERT_NE(cross, nullptr);
        ASSERT_NE(cross->GetGivenRule(), nullptr);
        EXPECT_EQ(MapBytes(*cross->GetGivenRule()), MapBytes(*map));
        EXPECT_EQ(cross->GetSoftness(), c.softness);
        EXPECT_EQ(cross->IsReverse(), c.reverse);
        EXPECT_EQ(cross->GetEasing(), 3);
    }
}

TEST_F(RuleLookupTest, ABrokenMapFileIsPassedOver) {
    std::vector<std::uint8_t> broken = MapFile(*RuleMap(4, 4, 0));
    // Half the file is cut off, so it opens but cannot be read as a map. The search must go on to
    // the next place that has one, found by its width of 9.
    broken.resize(broken.size() / 2);
    files->files["pic/w.af"] = broken;
    files->files["pic/af/w.af"] = MapFile(*RuleMap(9, 2, 0));
    Param("file", "w");
    EXPECT_EQ(GivenRuleSize().width, 9);
}

// --- "zoom" ---

class ZoomViewTest : public SceneFadeTest {
protected:
    ZoomViewTest() {
        Word("zoom");
        Page().SetLong("page_setting/scene_fade/nonwait", 1);
        // Each picture has a width of its own, 40 + n for background n and 60 + n for CG n, so a
        // width alone tells which picture a view carries: 42 is background 2 and 63 is CG 3.
        for (std::int32_t n = 1; n <= 3; ++n) {
            ListPicture("bg", n, "bg" + std::to_string(n) + ".png");
            pictures->files["pic/bg" + std::to_string(n) + ".png"] = SolidPicture(40 + n, 20, 0x100000u * n);
            ListPicture("cg", n, "ev" + std::to_string(n) + ".png");
            pictures->files["pic/ev" + std::to_string(n) + ".png"] = SolidPicture(60 + n, 30, 0x1000u * n);
        }
    }
    // Number 0 stands for no picture on that plane.
    static void Plane(IKCDBNode& page, std::int32_t bg, std::int32_t cg) {
        page.SetLong("plane/bg/no", bg);
        page.SetLong("plane/cg/no", cg);
    }
    // Position and zoom are arrays with x at index 0 and y at index 1. A zoom of 4096 is full
    // size.
    static void Placement(IKCDBNode& page, const char* plane, std::int32_t x, std::int32_t y, std::int32_t zx,
                          std::int32_t zy) {
        const std::string at = std::string("plane/") + plane + "/plane_info/";
        page.SetLongAt(at + "pos", x, 0);
        page.SetLongAt(at + "pos", y, 1);
        page.SetLongAt(at + "zoom", zx, 0);
        page.SetLongAt(at + "zoom", zy, 1);
    }
    // The width of the view's picture; 0 without one.
    static std::int32_t Width(const SfZoomFade::PlaneView& view) {
        return view.picture ? view.picture->GetExtent()->width : 0;
    }
};

TEST_F(ZoomViewTest, ThePreviousViewCarriesAPictureOnlyWhenTheCurrentPageShowsAnother) {
    struct Case {
        const char* name;
        std::int32_t prevBg, prevCg, bg, cg;
        std::int32_t fromWidth, toWidth;
    };
    // A view shows the CG if its page has one and the background otherwise. The previous view
    // loses its picture when the current page shows the same one: CG 2 over another background
    // gives 0. Background 1 under a new CG 3 still gives 41, because the current view is then the
    // CG and no longer that background.
    const Case cases[] = {
        {"the same background, no CG", 1, 0, 1, 0, 0, 41},
        {"another background", 1, 0, 2, 0, 41, 42},
        {"the same background under a new CG", 1, 0, 1, 3, 41, 63},
        {"CG 1 to CG 2", 1, 1, 1, 2, 61, 62},
        {"the same CG over another background", 1, 2, 3, 2, 0, 62},
        {"a CG taken away", 2, 1, 2, 0, 61, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both pages are overwritten in full for each case, so no plane number carries over.
        Plane(*player->prevPage, c.prevBg, c.prevCg);
        Plane(Page(), c.bg, c.cg);
        auto* zoom = FadeAs<SfZoomFade>();
        ASSERT_NE(zoom, nullptr);
        EXPECT_EQ(Width(zoom->GetFrom()), c.fromWidth);
        EXPECT_EQ(Width(zoom->GetTo()), c.toWidth);
    }
}

// The zoom values are divided by 4096: 8192 gives 2.0, 2048 gives 0.5 and 6144 gives 1.5. The
// previous page shows a CG, so the 999 placement of its background must not appear in the view.
TEST_F(ZoomViewTest, TheViewsArePlacedByTheirMainPlanesPositionAndZoom) {
    Plane(*player->prevPage, 1, 1);
    Placement(*player->prevPage, "cg", 30, -40, 8192, 2048);
    Placement(*player->prevPage, "bg", 999, 999, 1, 1);
    Plane(Page(), 1, 2);
    Placement(Page(), "cg", -5, 7, 6144, 4096);
    auto* zoom = FadeAs<SfZoomFade>();
    ASSERT_NE(zoom, nullptr);
    const SfZoomFade::PlaneView& from = zoom->GetFrom();
    const SfZoomFade::PlaneView& to = zoom->GetTo();
    EXPECT_EQ(from.x, 30);
    EXPECT_EQ(from.y, -40);
    EXPECT_EQ(from.scaleX, 2.0f);
    EXPECT_EQ(from.scaleY, 0.5f);
    EXPECT_EQ(to.x, -5);
    EXPECT_EQ(to.y, 7);
    EXPECT_EQ(to.scaleX, 1.5f);
    EXPECT_EQ(to.scaleY, 1.0f);
    // A page without a placement sits at the origin at full size.
    Page().RemoveNode("plane/cg/plane_info");
    // The fade runs again because a view is filled in when its transition is made; the earlier one
    // keeps the old placement.
    zoom = FadeAs<SfZoomFade>();
    EXPECT_EQ(zoom->GetTo().x, 0);
    EXPECT_EQ(zoom->GetTo().scaleX, 1.0f);
}

}  // namespace
