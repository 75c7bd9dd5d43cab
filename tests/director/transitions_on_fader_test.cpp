// Each transition plug-in on the display's real scene fader, in a headless
// application whose frames are 16 ms apart: Begin in the first frame after
// the start, Restart in the third, Draw from the third on, the last drawn
// frame showing the transition's end state, End when the fader lets it go,
// and then the new scene itself.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "device/draw_target.h"
#include "director/transitions/sf_block_fade.h"
#include "director/transitions/sf_raster_fade.h"
#include "director/transitions/sf_rotate_fade.h"
#include "director/transitions/sf_saturation.h"
#include "director/transitions/sf_zoom_fade.h"
#include "director/transitions/kira_wipe.h"
#include "director/transitions/sf_panel_fade.h"
#include "director/transitions/sf_wipe.h"
#include "kernel/root_job.h"
#include "platform/system/random15.h"
#include "sprite/picture/sprite_bg.h"
#include "tests/director/transition_test_support.h"
#include "tests/engine/scripted_app.h"
#include "tests/director/display_app_fixture.h"
#include "tests/kernel/app_test_support.h"

namespace {

using namespace app_test;
using namespace transition_test;

// The window, the pictures and the expected frames share this size, so the size check in
// SameColours passes and pixels compare one to one.
constexpr std::int32_t kWidth = 96;
constexpr std::int32_t kHeight = 54;
// Not a multiple of the 16 ms frame: 12 frames make 192 ms and 13 make 208, so the expected step
// at exactly 200 also checks that elapsed is capped at total.
constexpr std::uint32_t kTotal = 200;

// Notes each call with the frame it came in and passes it on.
class ObservedTransition final : public KLibCounted<IKFaderPlugin> {
public:
    // The frame number is held by reference, so a note carries the counter's value at the time of
    // the call; the counter has to outlive this object.
    ObservedTransition(IKFaderPlugin* inner, const int& frameNumber) : frame(frameNumber) { plugin.ResetCom(inner); }
    std::uint32_t GetKind() override { return plugin->GetKind(); }
    void Begin(std::uint32_t total, IKBg* old) override {
        Note("Begin");
        plugin->Begin(total, old);
    }
    void Restart(std::uint32_t total, IKBg* old, IKBg* surface) override {
        Note("Restart");
        plugin->Restart(total, old, surface);
    }
    // A run of steps leaves one plain "Step" note, since a new one is added only when the last
    // note has no "Step" in it. The step at elapsed == total is noted first, which also keeps the
    // plain note out. A full run therefore reads Begin, Step, Restart, Step, Step(total), End.
    void Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) override {
        if (elapsed == total) Note("Step(total)");
        if (calls.empty() || calls.back().find("Step") == std::string::npos) Note("Step");
        plugin->Step(total, elapsed, surface);
    }
    void End() override {
        Note("End");
        plugin->End();
    }
    // Several Draw calls in one frame count once, so drawFrames lists the drawn frames in order
    // without repeats.
    void Draw(IKBg* target, const KLibRect* rect, IKBg* surface) override {
        if (drawFrames.empty() || drawFrames.back() != frame) drawFrames.push_back(frame);
        plugin->Draw(target, rect, surface);
    }
    void Note(const std::string& call) { calls.push_back(std::to_string(frame) + ":" + call); }

    ref_ptr<IKFaderPlugin> plugin;
    const int& frame;
    std::vector<std::string> calls;
    std::vector<int> drawFrames;
};

// One row per plug-in setting. make runs inside the test, after the random seed is set and both
// pictures exist.
struct FaderCase {
    const char* name;
    std::function<IKFaderPlugin*(const ref_ptr<IKBg>& old, const ref_ptr<IKBg>& next)> make;
    // The last drawn frame, from the two scenes.
    std::function<ref_ptr<IKBg>(const ref_ptr<IKBg>& old, const ref_ptr<IKBg>& next)> last;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages;
// without it a row would appear as raw bytes.
void PrintTo(const FaderCase& row, std::ostream* out) { *out << row.name; }

ref_ptr<IKBg> NextScene(const ref_ptr<IKBg>&, const ref_ptr<IKBg>& next) { return next; }

// b added onto a at full strength, as the additive blit does it.
ref_ptr<IKBg> AddedAtFull(const ref_ptr<IKBg>& a, const ref_ptr<IKBg>& b) {
    ref_ptr<IKBg> sum = Blank(kWidth, kHeight);
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x) {
            std::uint32_t out = 0;
            // Each channel is scaled by 255/256 before the addition, so full strength still loses
            // a little: 255 * 255 >> 8 is 254, and white over black gives 254. Two white channels
            // make 508 and are held at 255, which keeps the sum from spilling into the channel
            // above.
            for (int shift : {16, 8, 0})
                out |= std::min((((At(*b, x, y) >> shift) & 0xFF) * 255 >> 8) + (((At(*a, x, y) >> shift) & 0xFF) * 255 >> 8),
                                255u)
                       << shift;
            At(*sum, x, y) = out;
        }
    return sum;
}

SfZoomFade::PlaneView InPlace(const ref_ptr<IKBg>& picture) {
    SfZoomFade::PlaneView view;
    view.picture = picture;
    return view;
}

// Only the zoom row uses the pictures in make, as its planes are built from them. whiteOut is the
// one row that ends on the sum of both scenes, so its last drawn frame and the scene afterwards
// differ.
const FaderCase kCases[] = {
    {"block", [](auto&, auto&) { return new SfBlockFade(8, 20, 10, 0.5, false, "down"); }, NextScene},
    {"blockSpinning", [](auto&, auto&) { return new SfBlockFade(8, 0, 10, 0.5, true, ""); }, NextScene},
    {"raster", [](auto&, auto&) { return new SfRasterFade(1500, 150, 500, kWidth); }, NextScene},
    {"whiteOut", [](auto&, auto&) { return new SfSaturationWO("normal"); }, AddedAtFull},
    {"whiteIn", [](auto&, auto&) { return new SfSaturationWI("complex"); }, NextScene},
    {"rotate", [](auto&, auto&) { return new SfRotateFade(0x11, 0.5f); }, NextScene},
    {"zoom", [](auto& old, auto& next) { return new SfZoomFade(InPlace(old), InPlace(next)); }, NextScene},
    {"panel", [](auto&, auto&) { return new SfPanelFade(2); }, NextScene},
    {"wipe", [](auto&, auto&) { return new SfWipe(kWidth, "right", 0, 0); }, NextScene},
    {"wipeBlindsAlternating", [](auto&, auto&) { return new SfWipe(5, "both_h", 7, 10); }, NextScene},
    {"wipeRows", [](auto&, auto&) { return new SfWipe(20, "up", 0, 0); }, NextScene},
    {"wipe2",
     [](auto&, auto&) { return new KiraWipe("down", "", "", 10, "1.0,1.0", 0.1, 1.0, 0, 8, "normal", 0, true); },
     NextScene},
};

class TransitionsOnFaderTest : public DisplayAppFixture, public ::testing::WithParamInterface<FaderCase> {
protected:
    ref_ptr<ScriptedApp> MakeApp() {
        AppDescription description;
        description.title = "Transitions";
        description.className = "TransitionAppClass";
        description.logicalWidth = kWidth;
        description.logicalHeight = kHeight;
        WindowPlacement placement;
        placement.width = kWidth;
        placement.height = kHeight;
        ref_ptr<ScriptedApp> app = ref_ptr<ScriptedApp>::New();
        app->SetAppInfo(&description, &placement);
        return app;
    }
};

ref_ptr<IKBg> Shown(IKDisplay& display) {
    ref_ptr<IKBg> copy = Blank(kWidth, kHeight);
    copy->CopyFrom(display.GetRootJob()->GetCurrentDrawTarget()->GetSurface());
    return copy;
}

TEST_P(TransitionsOnFaderTest, RunsInTheFadersOrderAndEndsOnItsLastState) {
    const FaderCase& row = GetParam();
    // Fixes the random sequence before make runs, so a plug-in that draws from it behaves the same
    // in each run.
    platform::SeedRandom15(1);
    Start({}, {Fake::Window, Fake::Display});
    ref_ptr<ScriptedApp> app = MakeApp();
    const ref_ptr<IKBg> old = Gradient(kWidth, kHeight, 1);
    const ref_ptr<IKBg> next = Gradient(kWidth, kHeight, 2);
    int frame = 0;
    std::vector<ref_ptr<IKBg>> shown;
    ref_ptr<ObservedTransition> observed;
    // Starts as true because a failed ASSERT inside main leaves only the lambda; after such an
    // early return this value still fails the check that follows Run.
    bool stillRunning = true;
    ref_ptr<IKBg> afterwards;
    app->main = [&](ScriptedApp& self) {
        ref_ptr<IKDisplay> display = Published<IKDisplay>(IID_IKDisplay);
        ASSERT_TRUE(display.IsValid());
        auto sprite = ref_ptr<KLibSpriteBg>::New();
        sprite->SetBg(old.Get());
        display->GetRootJob()->AddChild(sprite.Get(), 0);
        // The clock moves before the frame runs, so each DoFrame sees a time 16 ms later than the
        // one before.
        auto step = [&] {
            world.tick += 16;
            ++frame;
            self.DoFrame();
        };
        step();
        step();
        IKSceneFader* fader = display->GetSceneFader();
        ASSERT_NE(fader, nullptr);
        step();
        // Prepare comes while the sprite still holds the old picture, and a frame runs before the
        // swap below, so the transition starts from the old scene.
        fader->Prepare();
        step();
        sprite->SetBg(next.Get());  // the new scene, built under the frozen screen
        observed = ref_ptr<ObservedTransition>::New(row.make(old, next), frame);
        fader->Start(observed.Get(), kTotal);
        // Numbering restarts here, which makes the first frame after Start number 1; observed sees
        // the change through its reference.
        frame = 0;
        // The limit of 60, well above the 18 frames expected, ends the loop if the fader never
        // finishes; stillRunning then fails the test.
        while (fader->IsRunning() && frame < 60) {
            step();
            // Frame n lands at index n - 1, which is why the checks below read shown[0] for frame
            // 1 and shown[16] for frame 17.
            shown.push_back(Shown(*display));
        }
        stillRunning = fader->IsRunning();
        step();
        afterwards = Shown(*display);
        display->GetRootJob()->Clear();
    };
    ASSERT_EQ(app->Run(), S_OK);
    ASSERT_FALSE(stillRunning);
    ASSERT_TRUE(observed.IsValid());
    const std::vector<std::string>& calls = observed->calls;
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0], "1:Begin");
    EXPECT_EQ(calls[1], "2:Step");
    EXPECT_EQ(calls[2], "3:Restart");
    EXPECT_EQ(calls[3], "3:Step");
    ASSERT_FALSE(observed->drawFrames.empty());
    EXPECT_EQ(observed->drawFrames.front(), 3);
    // 200 ms counted from frame 4 at 16 ms a frame: the last step in frame
    // 17, the fader lets go in the frame after.
    const int lastStep = 4 + 13;
    // End is the last note, so the step at total must be the one just before it: "17:Step(total)",
    // then "18:End".
    EXPECT_EQ(calls[calls.size() - 2], std::to_string(lastStep) + ":Step(total)");
    EXPECT_EQ(calls.back(), std::to_string(lastStep + 1) + ":End");
    EXPECT_EQ(observed->drawFrames.back(), lastStep);
    ASSERT_GE(shown.size(), static_cast<std::size_t>(lastStep));
    EXPECT_TRUE(SameColours(*old, *shown[0])) << "frame 1 shows the old picture";
    EXPECT_TRUE(SameColours(*row.last(old, next), *shown[lastStep - 1])) << "the last drawn frame";
    EXPECT_TRUE(SameColours(*next, *afterwards)) << "the scene itself afterwards";
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Plugins, TransitionsOnFaderTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaderCase>& info) { return std::string(info.param.name); });

}  // namespace
