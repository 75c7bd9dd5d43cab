// The scene fader on a real root job and frame target: the frozen screen, the
// order of the transition plug-in's calls frame by frame on an injected
// clock, and the pictures shown meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/display/scene_fader.h"
#include "device/draw_target.h"
#include "image/bg.h"
#include "kernel/counter.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "sprite/sprite_box.h"
#include "sprite/sprite_effector.h"
#include "tests/fixtures/manual_clock.h"
#include "tests/fixtures/null_devices.h"

namespace {

constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 48;
constexpr std::uint32_t kFrameMs = 16;
constexpr std::uint32_t kRed = 0xFF0000u;
constexpr std::uint32_t kGreen = 0x00FF00u;
constexpr std::uint32_t kDrawnByTransition = 0x0000FFu;

// The frame clock, moved by the test.
class RootDisplay final : public NullDisplay {
public:
    KLibRootJob* GetRootJob() override { return root.Get(); }
    ref_ptr<KLibRootJob> root;
};

// Notes each call with the frame it came in; draws plain blue.
class RecordingTransition final : public KLibCounted<IKFaderPlugin> {
public:
    explicit RecordingTransition(const int& frameNumber) : frame(frameNumber) {}
    std::uint32_t GetKind() override { return 0x3001; }
    void Begin(std::uint32_t total, IKBg* old) override {
        Note("Begin(" + std::to_string(total) + (old ? ",old)" : ",null)"));
    }
    void Restart(std::uint32_t total, IKBg* old, IKBg* surface) override {
        Note("Restart(" + std::to_string(total) + (old ? ",old" : ",null") + (surface ? ",surface)" : ",null)"));
    }
    void Step(std::uint32_t total, std::uint32_t elapsed, IKBg*) override {
        Note("Step(" + std::to_string(total) + "," + std::to_string(elapsed) + ")");
    }
    void End() override { Note("End"); }
    void Draw(IKBg* target, const KLibRect* rect, IKBg*) override {
        ++draws;
        if (drawFrames.empty() || drawFrames.back() != frame) drawFrames.push_back(frame);
        target->ColorBlt(kDrawnByTransition, 255, nullptr, rect, kBltNormal);
    }
    void Note(const std::string& call) { calls.push_back(std::to_string(frame) + ":" + call); }

    const int& frame;
    std::vector<std::string> calls;
    std::vector<int> drawFrames;
    int draws = 0;
};

// Holds the captured picture from Begin until its End, as the real
// transitions do, and notes its centre colour each time it is drawn.
class HoldingTransition final : public KLibCounted<IKFaderPlugin> {
public:
    std::uint32_t GetKind() override { return 0x3001; }
    void Begin(std::uint32_t, IKBg* old) override { held.ResetCom(old); }
    void Restart(std::uint32_t, IKBg*, IKBg*) override {}
    void Step(std::uint32_t, std::uint32_t, IKBg*) override {}
    void End() override {
        if (releaseAtEnd) held.Reset();
    }
    void Draw(IKBg* target, const KLibRect* rect, IKBg*) override {
        target->ColorBlt(kDrawnByTransition, 255, nullptr, rect, kBltNormal);
    }
    std::uint32_t HeldCentre() const { return held->GetLines()[kHeight / 2][kWidth / 2] & 0x00FFFFFFu; }

    bool releaseAtEnd = true;
    ref_ptr<IKBg> held;
};

// A box that counts its draw calls.
class CountingBox final : public KLibSpriteBox {
public:
    HRESULT Draw(IKBg* surface, const KLibSpriteDrawState* state, const KLibRect* rect) override {
        ++draws;
        return KLibSpriteBox::Draw(surface, state, rect);
    }
    int draws = 0;
};

class SceneFaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        display->root = ref_ptr<KLibRootJob>::New();
        const KLibSize size{kWidth, kHeight};
        display->root->SetFrameSize(&size);
        scene->SetSize(kWidth, kHeight);
        scene->SetColor(0xFF000000u | kRed);
        display->root->AddChild(scene.Get(), 0);
        Frames(3);
    }
    void TearDown() override {
        display->root->Clear();
        fader.Reset();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
    }

    // One frame: the clock moves on, the tree runs.
    void Frame() {
        clock->now += kFrameMs;
        ++frame;
        display->root->RunFrame();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    // The colour the frame presents (the last layer's target) at its centre.
    std::uint32_t Shown() {
        IKBg* surface = display->root->GetCurrentDrawTarget()->GetSurface();
        return surface->GetLines()[kHeight / 2][kWidth / 2] & 0x00FFFFFFu;
    }
    // Prepare as the callers do: a frame, Prepare, a frame.
    void PrepareScene() {
        Frame();
        fader->Prepare();
        Frame();
    }

    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New();
    ref_ptr<RootDisplay> display = ref_ptr<RootDisplay>::New();
    ref_ptr<KLibSceneFader> fader = ref_ptr<KLibSceneFader>::New(display.Get());
    ref_ptr<CountingBox> scene = ref_ptr<CountingBox>::New();
    int frame = 0;
};

TEST_F(SceneFaderTest, APreparedScreenStaysFrozenWhateverChangesBelow) {
    PrepareScene();
    scene->SetColor(0xFF000000u | kGreen);
    for (int i = 0; i < 3; ++i) {
        Frame();
        EXPECT_EQ(Shown(), kRed) << "frame " << i;
    }
    EXPECT_TRUE(fader->IsRunning());
    EXPECT_TRUE(fader->IsPrepared());
}

TEST_F(SceneFaderTest, TheLayersBelowAreNotDrawnWhileFrozen) {
    PrepareScene();
    scene->SetColor(0xFF000000u | kGreen);
    const int before = scene->draws;
    Frames(4);
    EXPECT_EQ(scene->draws, before);
}

TEST_F(SceneFaderTest, ATransitionIsDrivenInTheHostsOrderOfCalls) {
    PrepareScene();
    scene->SetColor(0xFF000000u | kGreen);  // the new scene, built under the frozen picture
    auto transition = ref_ptr<RecordingTransition>::New(frame);
    frame = 0;
    fader->Start(transition.Get(), 500);
    EXPECT_FALSE(fader->IsPrepared());

    Frame();  // 1
    EXPECT_EQ(Shown(), kRed);
    Frame();  // 2
    EXPECT_EQ(Shown(), kRed);
    EXPECT_NE(fader->GetHostPlugin()->GetOldPicture(), nullptr);
    Frame();  // 3
    EXPECT_EQ(Shown(), kDrawnByTransition);
    EXPECT_EQ(fader->GetHostPlugin()->GetOldPicture(), nullptr);
    EXPECT_EQ(transition->calls,
              (std::vector<std::string>{"1:Begin(500,old)", "2:Step(500,16)", "3:Restart(500,old,surface)",
                                        "3:Step(500,0)"}));
    transition->calls.clear();

    // The visible time counts from the fourth frame.
    while (fader->IsRunning() && frame < 100) Frame();
    ASSERT_FALSE(fader->IsRunning());
    ASSERT_GE(transition->calls.size(), 3u);
    EXPECT_EQ(transition->calls.front(), "4:Step(500,0)");
    EXPECT_EQ(transition->calls[1], "5:Step(500,16)");
    const std::size_t last = transition->calls.size() - 1;
    // 500 ms after frame 4, 16 ms a frame, the last step; the tree removes
    // the effector in the frame after.
    EXPECT_EQ(transition->calls[last - 1], std::to_string(4 + 32) + ":Step(500,500)");
    EXPECT_EQ(transition->calls[last], std::to_string(4 + 33) + ":End");
    EXPECT_EQ(frame, 4 + 33);
    EXPECT_EQ(transition->drawFrames.front(), 3);
    // The scene itself once the effector has left.
    Frame();
    EXPECT_EQ(Shown(), kGreen);
}

TEST_F(SceneFaderTest, AZeroTimeEndsInTheSecondUpdateWithoutDrawing) {
    PrepareScene();
    auto transition = ref_ptr<RecordingTransition>::New(frame);
    frame = 0;
    fader->Start(transition.Get(), 0);
    Frames(3);
    EXPECT_FALSE(fader->IsRunning());
    EXPECT_EQ(transition->calls, (std::vector<std::string>{"1:Begin(0,old)", "2:Step(0,0)", "3:End"}));
    EXPECT_EQ(transition->draws, 0);
}

TEST_F(SceneFaderTest, StopEndsTheTransitionAndShowsTheSceneBelow) {
    PrepareScene();
    scene->SetColor(0xFF000000u | kGreen);
    auto transition = ref_ptr<RecordingTransition>::New(frame);
    frame = 0;
    fader->Start(transition.Get(), 500);
    Frames(5);
    // A second prepare while it runs changes nothing.
    KLibSpriteEffector* effector = fader->GetEffector();
    fader->Prepare();
    EXPECT_EQ(fader->GetEffector(), effector);
    EXPECT_FALSE(fader->IsPrepared());

    fader->Stop();
    Frame();
    EXPECT_FALSE(fader->IsRunning());
    ASSERT_FALSE(transition->calls.empty());
    EXPECT_EQ(transition->calls.back(), "6:End");
    Frame();
    EXPECT_EQ(Shown(), kGreen);
}

TEST_F(SceneFaderTest, ANullTransitionKeepsTheOldPictureUntilStop) {
    PrepareScene();
    scene->SetColor(0xFF000000u | kGreen);
    fader->Start(nullptr, 500);
    Frames(40);
    EXPECT_TRUE(fader->IsRunning());
    EXPECT_EQ(Shown(), kRed);
    fader->Stop();
    Frames(2);
    EXPECT_FALSE(fader->IsRunning());
    EXPECT_EQ(Shown(), kGreen);
}

// A finished transition leaves its layer and its capture to the next one;
// the next frozen screen is still the screen of that moment.
TEST_F(SceneFaderTest, TheNextTransitionReusesTheLayerAndTheCapturedPicture) {
    PrepareScene();
    scene->SetColor(0xFF000000u | kGreen);
    auto first = ref_ptr<HoldingTransition>::New();
    fader->Start(first.Get(), 100);
    while (fader->IsRunning() && frame < 100) Frame();
    ASSERT_FALSE(fader->IsRunning());
    EXPECT_EQ(first->held.Get(), nullptr);
    IKDrawTarget* layer = fader->GetEffector()->GetDrawTarget();
    IKBg* spare = fader->GetHostPlugin()->GetSparePicture();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(spare, nullptr);

    PrepareScene();
    EXPECT_EQ(fader->GetEffector()->GetDrawTarget(), layer);
    EXPECT_EQ(fader->GetHostPlugin()->GetOldPicture(), spare);
    scene->SetColor(0xFF000000u | kRed);
    Frames(2);
    EXPECT_EQ(Shown(), kGreen) << "frozen on the screen of the second prepare";

    auto second = ref_ptr<HoldingTransition>::New();
    fader->Start(second.Get(), 100);
    Frames(3);
    EXPECT_EQ(Shown(), kDrawnByTransition);
    ASSERT_NE(second->held.Get(), nullptr);
    EXPECT_EQ(second->HeldCentre(), kGreen);
}

// A picture a transition still holds after its end is never written over:
// the next capture is a picture of its own.
TEST_F(SceneFaderTest, ACaptureStillHeldByATransitionIsNotReused) {
    PrepareScene();
    scene->SetColor(0xFF000000u | kGreen);
    auto keeper = ref_ptr<HoldingTransition>::New();
    keeper->releaseAtEnd = false;
    fader->Start(keeper.Get(), 100);
    while (fader->IsRunning() && frame < 100) Frame();
    ASSERT_FALSE(fader->IsRunning());
    ASSERT_NE(keeper->held.Get(), nullptr);
    EXPECT_EQ(keeper->HeldCentre(), kRed);

    PrepareScene();
    EXPECT_NE(fader->GetHostPlugin()->GetOldPicture(), keeper->held.Get());
    EXPECT_EQ(keeper->HeldCentre(), kRed) << "the held capture keeps the first screen";
    EXPECT_EQ(Shown(), kGreen);
}

TEST_F(SceneFaderTest, StartWithoutPrepareDoesNothing) {
    auto transition = ref_ptr<RecordingTransition>::New(frame);
    fader->Start(transition.Get(), 500);
    Frames(3);
    EXPECT_FALSE(fader->IsRunning());
    EXPECT_TRUE(transition->calls.empty());
    EXPECT_EQ(Shown(), kRed);
    // Without a root job prepare does nothing either.
    display->root->Clear();
    ref_ptr<RootDisplay> empty = ref_ptr<RootDisplay>::New();
    KLibSceneFader lonely(empty.Get());
    lonely.Prepare();
    EXPECT_FALSE(lonely.IsPrepared());
    EXPECT_FALSE(lonely.IsRunning());
}

}  // namespace
