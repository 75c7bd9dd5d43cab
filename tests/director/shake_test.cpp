// The shake: how it reads its node, its waves and decay, the screen view and
// the layers it moves and puts back, its pause under a request handler, and
// how a continued shake resumes after a load.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "director/effects/effect_shake_layer.h"
#include "director/effects/effect_values.h"
#include "director/layer/sc_layer.h"
#include "director/stand/stand_mng.h"
#include "scenario/sc_player.h"
#include "sprite/sprite.h"
#include "tests/director/continual_effects_fixture.h"
#include "tests/fixtures/rect_compare.h"
#include "ui/easing.h"

namespace {

// --- Reading ---

struct TripleCase {
    const char* text;
    std::array<std::int32_t, 3> expected;
    // Number of fields converted before the first mismatch, as sscanf would return it.
    int read;
};

TEST(ShakeTriple, ReadsAsCScanningReadsThreeCommaSeparatedIntegers) {
    // Blanks are skipped before a number but not before a comma, so " 10, 20 ,30" stops after two
    // fields, and "10,,5" stops after one because an empty field matches no integer. A number too
    // large for 32 bits is clamped to 2147483647 and still counts as read.
    for (const TripleCase& c : {TripleCase{"2000,500,1", {2000, 500, 1}, 3}, TripleCase{"10,,5", {10, 0, 0}, 1},
                                TripleCase{" 10, 20 ,30", {10, 20, 0}, 2}, TripleCase{"-5,+400", {-5, 400, 0}, 2},
                                TripleCase{"7", {7, 0, 0}, 1}, TripleCase{"abc", {0, 0, 0}, 0},
                                TripleCase{"", {0, 0, 0}, 0}, TripleCase{"1,2,3,4", {1, 2, 3}, 3},
                                TripleCase{"3px,4", {3, 0, 0}, 1}, TripleCase{"-,4", {0, 0, 0}, 0},
                                TripleCase{"99999999999,1", {2147483647, 1, 0}, 2}}) {
        // Zeroed for each case, so a field the scan never reaches compares as 0.
        std::array<std::int32_t, 3> out{};
        EXPECT_EQ(klib_effects::ScanIntegerTriple(c.text, out), c.read) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

struct ConfigureCase {
    const char* name;
    // Name and value pairs; the test stores each one under "param/" of the node.
    EffectParams params;
    // Times are in milliseconds. A duration of 0 means the shake runs until it is ended.
    std::int32_t duration, fadeTime, easeKind;
    const char* target;
    // Index 0 is the x axis and index 1 the y axis. Each "x" or "y" text gives amplitude, period
    // and phase in that order, so "10,400,50" fills 10, 400 and 50.
    std::array<std::int32_t, 2> amplitude, period, phase;
    // Taken from the leading integer of its text: "2px" gives 2 and "none" gives 0.
    std::int32_t edge;
};

class ShakeConfigureTest : public ::testing::TestWithParam<ConfigureCase> {};

TEST_P(ShakeConfigureTest, ReadsItsNode) {
    const ConfigureCase& c = GetParam();
    ref_ptr<KLibCDBNode> node = ref_ptr<KLibCDBNode>::New();
    node->SetString("command", "shake");
    for (const auto& [name, value] : c.params) node->SetString("param/" + name, value);
    ref_ptr<Effect_ShakeLayer> shake = ref_ptr<Effect_ShakeLayer>::New();
    // The page is null here, so reading these nodes must not depend on one.
    shake->Configure(node.Get(), nullptr);
    EXPECT_EQ(shake->GetDuration(), c.duration);
    EXPECT_EQ(shake->GetFadeTime(), c.fadeTime);
    EXPECT_EQ(shake->GetEaseKind(), c.easeKind);
    EXPECT_EQ(shake->GetTarget(), c.target);
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_EQ(shake->GetAmplitude(axis), c.amplitude[axis]);
        EXPECT_EQ(shake->GetPeriod(axis), c.period[axis]);
        EXPECT_EQ(shake->GetPhase(axis), c.phase[axis]);
    }
    EXPECT_EQ(shake->GetEdge(), c.edge);
}

// When both times are given, the shorter one becomes the duration: "2000,500,1" lasts 500 ms,
// while "300,800,2" lasts 300 ms and keeps its fade of 800. A duration of 0 is not capped and
// stays endless. Without "time", an id decides: with one the shake is endless, without one it
// lasts 1000 ms.
INSTANTIATE_TEST_SUITE_P(
    Nodes, ShakeConfigureTest,
    ::testing::Values(
        ConfigureCase{"FadeCapsTheDuration", {{"time", "2000,500,1"}}, 500, 500, 1, "sc", {}, {}, {}, 0},
        ConfigureCase{"EndlessWithAnId", {{"time", "0,500,0"}, {"id", "q"}}, 0, 500, 0, "sc", {}, {}, {}, 0},
        ConfigureCase{"ImmediateWithoutTime", {}, 1000, 0, 0, "sc", {}, {}, {}, 0},
        ConfigureCase{"ContinualWithoutTime", {{"id", "q"}}, 0, 0, 0, "sc", {}, {}, {}, 0},
        ConfigureCase{"ShortFadeLongDuration", {{"time", "300,800,2"}}, 300, 800, 2, "sc", {}, {}, {}, 0},
        ConfigureCase{"Waves",
                      {{"x", "10,400,50"}, {"y", "-4,200"}, {"edge", "2px"}, {"target", "bg"}},
                      1000,
                      0,
                      0,
                      "bg",
                      {10, -4},
                      {400, 200},
                      {50, 0},
                      2},
        ConfigureCase{"MissingInteger", {{"x", "10,,5"}}, 1000, 0, 0, "sc", {10, 0}, {0, 0}, {0, 0}, 0},
        ConfigureCase{"Stands", {{"target", "st"}, {"edge", "none"}}, 1000, 0, 0, "st", {}, {}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Waves ---

struct WaveCase {
    const char* name;
    const char* x;
    const char* edge;
    std::int32_t t;
    // Factor on the amplitude: 1 is the full swing, and 0.5 turns a peak of 10 into 5.
    float decay;
    // The cast drops the fraction towards zero, so the sine at an eighth of its period, about
    // 7.07, is expected as 7.
    std::int32_t expected;  // truncated
};

class ShakeWaveTest : public ::testing::TestWithParam<WaveCase> {};

TEST_P(ShakeWaveTest, GivesTheOffsetOfItsAxis) {
    const WaveCase& c = GetParam();
    ref_ptr<KLibCDBNode> node = ref_ptr<KLibCDBNode>::New();
    node->SetString("command", "shake");
    node->SetString("param/x", c.x);
    node->SetString("param/y", "3,0,0");
    node->SetString("param/edge", c.edge);
    ref_ptr<Effect_ShakeLayer> shake = ref_ptr<Effect_ShakeLayer>::New();
    shake->Configure(node.Get(), nullptr);
    // Time and decay are passed in directly, so the wave is checked without a director or a
    // running clock.
    EXPECT_EQ(static_cast<std::int32_t>(shake->AxisOffset(0, c.t, c.decay)), c.expected);
    // The y axis has period 0: it never moves.
    EXPECT_EQ(shake->AxisOffset(1, c.t, c.decay), 0.0F);
}

// With edge 1 the wave is made of straight lines through 0, peak, 0, trough and 0 at each quarter
// period: for "10,400,0" a quarter is 100 ms, so 50 ms gives 5 and 300 ms gives -10. The phase is
// added to the time, so phase 100 at time 0 is already at the peak. Phase -150 makes the time
// negative and gives 0. A period of 2 has an integer quarter of 0 and must also give 0 instead of
// dividing by it.
INSTANTIATE_TEST_SUITE_P(
    Offsets, ShakeWaveTest,
    ::testing::Values(WaveCase{"Edge50", "10,400,0", "1", 50, 1.0F, 5}, WaveCase{"Edge100", "10,400,0", "1", 100, 1.0F, 10},
                      WaveCase{"Edge200", "10,400,0", "1", 200, 1.0F, 0},
                      WaveCase{"Edge300", "10,400,0", "1", 300, 1.0F, -10},
                      WaveCase{"Edge400", "10,400,0", "1", 400, 1.0F, 0},
                      WaveCase{"EdgeHalfDecay", "10,400,0", "1", 100, 0.5F, 5},
                      WaveCase{"EdgeNegativeTime", "10,400,-150", "1", 0, 1.0F, 0},
                      WaveCase{"EdgeQuarterZero", "10,2,0", "1", 1, 1.0F, 0},
                      WaveCase{"EdgePhase", "10,400,100", "1", 0, 1.0F, 10},
                      WaveCase{"SineQuarter", "10,400,0", "0", 100, 1.0F, 10},
                      WaveCase{"SineThreeQuarters", "10,400,0", "0", 300, 1.0F, -10},
                      WaveCase{"SineEighth", "10,400,0", "0", 50, 1.0F, 7},
                      WaveCase{"SinePeriodZero", "10,0,0", "0", 100, 1.0F, 0},
                      WaveCase{"EdgePeriodZero", "10,0,0", "1", 100, 1.0F, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- On the director ---

class RequestHandler final : public KLibCounted<KLibScRequestHandler> {
public:
    explicit RequestHandler(std::function<void()> body) : m_body(std::move(body)) {}
    // Runs the test's callback in the middle of the request, so the test can advance frames and
    // look at the scene while the handler is still active.
    KLIB_SC_SEQ_RESULT Invoke(const char*, const char*, IKScPlayer*) override {
        m_body();
        return 1;
    }

private:
    std::function<void()> m_body;
};

// Drives shakes through the director. A test registers them, lets the page update create them,
// spends one frame on starting them and then advances time. A plain Frame() counts as 16 ms, which
// is why some tests add 84 or 884 to land on a round time.
class ShakeTest : public ContinualEffectsFixture<> {
protected:
    Effect_ShakeLayer* Shake(const std::string& id) { return EffectAs<Effect_ShakeLayer>(id); }
    // Registers a shake with its id, as the effect line does.
    void Add(const std::string& id, EffectParams params) {
        // The list is taken by value, so adding the id leaves the caller's parameters unchanged.
        params.emplace_back("id", id);
        Register(id, "shake", params);
    }
    // The page's update and the shakes' first frame (which only starts them).
    void Begin() {
        Update();
        // This frame sets the shake's time zero, so a following Frame(100) is evaluated at exactly
        // 100 ms.
        Frame();
    }
    void Start(const std::string& id, const EffectParams& params) {
        Add(id, params);
        Begin();
        // A fatal assertion needs a function returning void, so tests fetch the shake themselves
        // through Shake(id).
        ASSERT_NE(Shake(id), nullptr);
    }
    // The -1 rectangle stands for "no view was set" and equals no result of View(), so it can't be
    // mistaken for a screen at rest.
    KLibRect LastView() { return display->views.empty() ? KLibRect{-1, -1, -1, -1} : display->views.back(); }
    // The screen rectangle moved by the offset with its size kept; View(0, 0) is the screen at
    // rest.
    static KLibRect View(std::int32_t dx, std::int32_t dy) {
        return KLibRect{dx, dy, kScreenWidth + dx, kScreenHeight + dy};
    }
    std::array<std::int32_t, 2> At(KLibSprite* layer) {
        const KLibVector3* position = layer->GetPositionPtr();
        return {static_cast<std::int32_t>(position->x), static_cast<std::int32_t>(position->y)};
    }
};

TEST_F(ShakeTest, TheScreenMovesAlongItsWaveAndComesBackWhole) {
    // The y phase of 100 puts that axis a quarter period ahead: at 100 ms x is at its peak of 10
    // while y crosses 0, and at 200 ms x crosses 0 while y is at -4.
    Start("q", {{"time", "0"}, {"x", "10,400,0"}, {"y", "4,400,100"}, {"edge", "1"}});
    // The starting frame must not touch the view.
    EXPECT_TRUE(display->views.empty());
    Frame(100);
    EXPECT_EQ(LastView(), View(10, 0));
    Frame(100);
    EXPECT_EQ(LastView(), View(0, -4));
    Frame(100);
    EXPECT_EQ(LastView(), View(-10, 0));
    NextPage();
    // Ending takes three steps: the id is unregistered on the next page, the update drops the
    // shake, and the frame after it shows the view restored.
    Unregister("q");
    Update();
    Frame();
    EXPECT_EQ(LastView(), View(0, 0));
    EXPECT_EQ(Shake("q"), nullptr);
}

TEST_F(ShakeTest, AShakeWithoutTargetShakesTheScreen) {
    Start("q", {{"time", "0"}, {"x", "10,400,0"}, {"edge", "1"}});
    Frame(100);
    EXPECT_EQ(LastView(), View(10, 0));
}

TEST_F(ShakeTest, TheFadeTimeCapsTheDurationAndTheAmplitudeEasesToNothing) {
    // A quarter period of 250 ms: at 250 ms the wave stands at its top.
    Start("q", {{"time", "2000,500,1"}, {"x", "100,1000,0"}, {"edge", "1"}});
    // The extra reference keeps the object alive after the tree lets go of it, so HasParent() can
    // still be asked.
    ref_ptr<Effect_ShakeLayer> shake = Hold(Shake("q"));
    Frame(250);
    // The wave is at its full 100 here, so the view shows the easing alone: kind 1 from 1 to 0, at
    // 250 of 500 ms, truncated like the view.
    EXPECT_EQ(LastView().left, static_cast<std::int32_t>(100.0F * EaseFloat(1, 500, 250, 1.0F, 0.0F)));
    Frame(250);
    EXPECT_EQ(LastView().left, 0);
    // At exactly its duration the shake is still in the tree; only a later frame makes it leave.
    EXPECT_TRUE(shake->HasParent());
    // Past its duration it leaves; the tree removes it at its next update.
    Frame();
    Frame();
    EXPECT_FALSE(shake->HasParent());
    EXPECT_EQ(LastView(), View(0, 0));
}

TEST_F(ShakeTest, WithoutDurationItGoesOnMotionlessAfterItsFadeUntilEnded) {
    Start("q", {{"time", "0,500,0"}, {"x", "100,1000,0"}, {"edge", "1"}});
    ref_ptr<Effect_ShakeLayer> shake = Hold(Shake("q"));
    Frame(500);
    // At 750 ms the wave would be at its trough of -100, so a view at rest proves that the decay
    // stays at 0 after the fade.
    Frame(250);
    EXPECT_EQ(LastView(), View(0, 0));
    NextPageUpdate();
    Frame(3000);
    EXPECT_TRUE(shake->HasParent());
    EXPECT_EQ(LastView(), View(0, 0));
}

TEST_F(ShakeTest, TheEffectLinesImmediateShakeLastsOneSecondAtFullAmplitude) {
    ref_ptr<KLibCDBNode> node = ref_ptr<KLibCDBNode>::New();
    node->SetString("command", "shake");
    node->SetString("param/x", "10,400,0");
    node->SetString("param/edge", "1");
    ref_ptr<Effect_ShakeLayer> shake = ref_ptr<Effect_ShakeLayer>::New();
    shake->Init("shake", director.Get());
    shake->Configure(node.Get(), Page());
    // Added to the scene by hand and without an id, so the shake gets the default duration of 1000
    // ms and no page has to end it.
    director->GetSceneSprite()->AddChild(shake.Get(), 0);
    Frame();
    Frame();
    // The first frame starts the shake and the second brings it to 16 ms, so this one reaches 900
    // ms: two full periods of 400 and a quarter, the peak.
    Frame(884);
    EXPECT_EQ(LastView(), View(10, 0));
    EXPECT_TRUE(shake->HasParent());
    Frame(100);
    EXPECT_TRUE(shake->HasParent());
    Frame();
    Frame();
    EXPECT_FALSE(shake->HasParent());
    EXPECT_EQ(LastView(), View(0, 0));
}

TEST_F(ShakeTest, ALayerIsShakenAroundWhereItStoodAndLeftThere) {
    KLibSprite* bg = director->GetLayer("bg");
    ASSERT_NE(bg, nullptr);
    // A position away from the origin shows that offsets are added to where the layer stood: 300 +
    // 10 at 100 ms, and 120 - 6 at 200 ms.
    bg->SetPositionXYZ(300, 120, 0);
    Start("q", {{"time", "0"}, {"target", "bg"}, {"x", "10,400,0"}, {"y", "6,400,100"}, {"edge", "1"}});
    Frame(100);
    EXPECT_EQ(At(bg), (std::array<std::int32_t, 2>{310, 120}));
    Frame(100);
    EXPECT_EQ(At(bg), (std::array<std::int32_t, 2>{300, 114}));
    // A shake aimed at a layer leaves the screen view alone.
    EXPECT_TRUE(display->views.empty());
    NextPage();
    Unregister("q");
    Update();
    Frame();
    EXPECT_EQ(At(bg), (std::array<std::int32_t, 2>{300, 120}));
}

TEST_F(ShakeTest, AStandThatAppearsLaterIsShakenAroundTheOriginAndLeftThere) {
    Start("q", {{"time", "0"}, {"target", "st"}, {"x", "10,400,0"}, {"edge", "1"}});
    ref_ptr<KLibCDBNode> slot = ref_ptr<KLibCDBNode>::New();
    slot->SetString("name", "hanako");
    // Slot 3 becomes layer "st3", which a shake with the target "st" reaches although the stand
    // was not there when it started.
    director->GetStandManager()->SetStand(ref_ptr<KLibSprite>::New().Get(), 3, 0, slot.Get());
    KLibSprite* stand = director->GetLayer("st3");
    ASSERT_NE(stand, nullptr);
    // This position is overwritten: with no base recorded at the start, the shake works around 0,
    // 0 and leaves the stand there.
    stand->SetPositionXYZ(50, 60, 0);
    Frame();
    Frame(84);
    EXPECT_EQ(At(stand), (std::array<std::int32_t, 2>{10, 0}));
    NextPage();
    Unregister("q");
    Update();
    Frame();
    EXPECT_EQ(At(stand), (std::array<std::int32_t, 2>{0, 0}));
}

TEST_F(ShakeTest, ALayerShakeInTheTreeMarksThePagesTransitionDynamic) {
    Add("layer", {{"time", "0"}, {"target", "bg"}, {"x", "10,400,0"}});
    // Runs beside the layer shake to show that a screen shake does not set the mark: once "layer"
    // is gone, the mark is absent although this one goes on.
    Add("screen", {{"time", "0"}, {"x", "10,400,0"}});
    Begin();
    // The registering page: not yet in the tree when configured.
    EXPECT_EQ(Page()->GetData("page_setting/scene_fade/dynamic"), nullptr);
    // On the next page the shake is configured again while already in the tree, and this time the
    // page gets the mark.
    NextPageUpdate();
    EXPECT_EQ(Page()->GetLong("page_setting/scene_fade/dynamic"), 1);
    NextPage();
    Unregister("layer");
    Update();
    EXPECT_EQ(Page()->GetData("page_setting/scene_fade/dynamic"), nullptr);
}

TEST_F(ShakeTest, WhileARequestHandlerRunsTheSceneRestsAndTheShakeThenResumesOnItsTime) {
    KLibSprite* bg = director->GetLayer("bg");
    Add("layer", {{"time", "0"}, {"target", "bg"}, {"x", "10,400,0"}, {"edge", "1"}});
    Add("screen", {{"time", "0"}, {"x", "10,400,0"}, {"edge", "1"}});
    Begin();
    Frame(100);
    ASSERT_EQ(At(bg)[0], 10);
    std::vector<std::array<std::int32_t, 2>> during;
    std::vector<KLibRect> views;
    player->RegisterRequest("menu", ref_ptr<RequestHandler>::New([&] {
                                        // This brings the shakes to 300 ms, where the wave would
                                        // give -10; both the layer and the view must be at rest
                                        // instead.
                                        Frame(200);
                                        during.push_back(At(bg));
                                        views.push_back(LastView());
                                    }).Get());
    player->SetRequestsEnabled(true);
    player->m_execCount = 1;
    player->PostRequest("menu", "");
    player->RunPendingRequest();
    // Shows that the handler ran once, within the call above, before its records are indexed.
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0], (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_EQ(views[0], View(0, 0));
    // The wave went on meanwhile: 500 ms in, the top of its second period.
    Frame(200);
    EXPECT_EQ(At(bg)[0], 10);
    EXPECT_EQ(LastView(), View(10, 0));
}

TEST_F(ShakeTest, AfterALoadAContinuedShakeWithADurationMovesNothingUntilItEnds) {
    Add("timed", {{"time", "500"}, {"x", "10,400,0"}, {"edge", "1"}});
    Add("endless", {{"time", "0"}, {"target", "bg"}, {"x", "10,400,0"}, {"edge", "1"}});
    Begin();
    NextPage();
    NewDirector();
    // Drops the views set before the load, so the later checks see only what the new director
    // does.
    display->views.clear();
    Update();
    ref_ptr<Effect_ShakeLayer> timed = Hold(Shake("timed"));
    ref_ptr<Effect_ShakeLayer> endless = Hold(Shake("endless"));
    EXPECT_EQ(timed->GetTarget(), "");
    EXPECT_EQ(endless->GetTarget(), "bg");
    Frame();
    Frame(100);
    EXPECT_TRUE(display->views.empty());
    // The layer at its peak shows that time passes and the endless shake works, so the empty view
    // list is due to the timed shake alone.
    EXPECT_EQ(At(director->GetLayer("bg"))[0], 10);
    // Reaches exactly 500 ms, the timed shake's duration, where it is still in the tree; the next
    // two frames make it leave and remove it.
    Frame(400);
    EXPECT_TRUE(timed->HasParent());
    Frame();
    Frame();
    EXPECT_FALSE(timed->HasParent());
    EXPECT_TRUE(display->views.empty());
    EXPECT_TRUE(endless->HasParent());
    // Out of the tree but still listed: it stays in the table until stopped.
    NextPageUpdate();
    EXPECT_EQ(Shake("timed"), timed.Get());
}

}  // namespace
