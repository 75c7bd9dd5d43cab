// Frames of the real root job on a real frame target with box sprites and
// effectors: the frame's dirty rectangles, the rectangles each layer draws,
// the presented pixels, and the lifetime of the targets sprites name.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "device/draw_target.h"
#include "device/multi_rects.h"
#include "image/bg.h"
#include "sprite/sprite_matrix.h"
#include "kernel/root_job.h"
#include "sprite/sprite_box.h"
#include "sprite/sprite_effector.h"

namespace sprite_scene_test {

using Rects = std::vector<std::array<std::int32_t, 4>>;

// Builds small scenes under a real root job, runs frames and compares what was redrawn with what
// changed. MakeBox supplies coloured boxes, RecordingBox notes the rectangles handed to it, and
// PlainPlugin lets an effector run without drawing. The usual course is to add sprites, call
// Settle so that the fully dirty opening frames are over, clear the notes, change one thing and
// run one more frame. Results are then read from the frame's dirty set, the render groups, the
// sprites' draw states or the presented pixels.
constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 48;

// Copies the set into plain arrays that compare with ==. A null set and an empty one both give an
// empty list, and GetRects is called just for a positive count.
Rects Read(IKMultiRects* set) {
    Rects out;
    if (!set) return out;
    const std::int32_t count = set->Count();
    const KLibRect* rects = count > 0 ? set->GetRects() : nullptr;
    for (std::int32_t i = 0; i < count; ++i) out.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    return out;
}

// A box that notes the rectangles it is asked to draw.
class RecordingBox final : public KLibSpriteBox {
public:
    HRESULT Draw(IKBg* surface, const KLibSpriteDrawState* state, const KLibRect* rect) override {
        // Noted before the base class draws, and whether or not the rectangle touches the box. The
        // box still draws, so it can be used where pixels are checked.
        drawn.push_back({rect->left, rect->top, rect->right, rect->bottom});
        return KLibSpriteBox::Draw(surface, state, rect);
    }
    Rects drawn;
};

// A plug-in that draws nothing and keeps its own dirty set to itself.
class PlainPlugin final : public KLibCounted<IKEffectorPlugin> {
public:
    explicit PlainPlugin(std::uint32_t pluginFlags) : flags(pluginFlags) {}
    std::uint32_t GetFlags() override { return flags; }
    // Tests that use this plug-in do not call SetEnable themselves; the effector is switched on
    // here.
    void Begin(KLibSpriteEffector* effector) override { effector->SetEnable(true); }
    void End() override { ended = true; }
    // Clearing keepGoing from a test ends the effect at a later update; End then sets ended, which
    // the test can check because it holds the plug-in.
    bool Update(IKBg*) override { return keepGoing; }
    void PreDraw(IKBg*, IKBg*) override {}
    void Draw(IKBg*, const KLibRect*, IKBg*) override {}
    std::uint32_t flags;
    bool keepGoing = true;
    bool ended = false;
};

// The colour has alpha in its top byte, then red, green and blue: 0xFFFF0000 is opaque red. Tests
// keep the returned reference so that they can change the box later. Box may be RecordingBox where
// the drawn rectangles matter.
template <class Box = KLibSpriteBox>
ref_ptr<Box> MakeBox(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::uint32_t colour) {
    auto box = ref_ptr<Box>::New();
    box->SetPositionXYZ(x, y, 0);
    box->SetSize(width, height);
    box->SetColor(colour);
    return box;
}

class SpriteScene : public ::testing::Test {
protected:
    void SetUp() override {
        root = ref_ptr<KLibRootJob>::New();
        const KLibSize size{kWidth, kHeight};
        root->SetFrameSize(&size);
    }
    // Covers the fixture's root; a test that builds another root has to call Clear on it itself.
    void TearDown() override {
        root->Clear();
        root.Reset();
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) root->RunFrame();
    }
    // The frames after the first two, which are all dirty, are drawn.
    void Settle() { Frames(3); }
    Rects FrameRects() { return Read(root->GetFrameDirtyRects()); }
    IKBg* Presented() { return root->GetCurrentDrawTarget()->GetSurface(); }
    // Rows follow each other without a gap, so (4, 4) is entry 4 * 64 + 4 = 260. The index counts
    // on a frame kWidth wide and does not hold after a change of frame size. The top byte is
    // masked off, so alpha is not compared.
    std::uint32_t PixelAt(std::int32_t x, std::int32_t y) { return Presented()->GetPixels()[y * kWidth + x] & 0x00FFFFFFu; }
    // A copy, since later frames may draw into the same surface.
    std::vector<std::uint32_t> Picture() {
        IKBg* surface = Presented();
        std::vector<std::uint32_t> pixels(surface->GetPixels(), surface->GetPixels() + kWidth * kHeight);
        for (std::uint32_t& p : pixels) p &= 0x00FFFFFFu;
        return pixels;
    }

    ref_ptr<KLibRootJob> root;
};

TEST_F(SpriteScene, TheFirstFrameDrawsEverythingAndAStillSceneNothing) {
    auto box = MakeBox<RecordingBox>(4, 4, 8, 8, 0xFFFF0000u);
    root->AddChild(box.Get(), 0);
    root->RunFrame();
    EXPECT_EQ(FrameRects(), (Rects{{0, 0, kWidth, kHeight}}));
    EXPECT_EQ(box->drawn, (Rects{{0, 0, kWidth, kHeight}}));
    Settle();
    // Drops the rectangles of the opening frames; what is noted from here on would come from the
    // still scene.
    box->drawn.clear();
    Frames(2);
    EXPECT_TRUE(FrameRects().empty());
    EXPECT_TRUE(box->drawn.empty());
}

TEST_F(SpriteScene, MovingABoxRedrawsExactlyItsOldAndNewArea) {
    // Opaque red and green, far enough apart that the move from x = 4 to x = 20 never touches the
    // other box.
    auto box = MakeBox(4, 4, 8, 8, 0xFFFF0000u);
    auto other = MakeBox<RecordingBox>(40, 30, 8, 8, 0xFF00FF00u);
    root->AddChild(box.Get(), 0);
    root->AddChild(other.Get(), 1);
    Settle();
    other->drawn.clear();
    box->SetPositionXYZ(20, 4, 0);
    root->RunFrame();
    // Right and bottom are exclusive: 4 + 8 = 12 and 20 + 8 = 28. The two areas do not meet and
    // are expected as separate rectangles, old one first.
    const Rects moved{{4, 4, 12, 12}, {20, 4, 28, 12}};
    EXPECT_EQ(FrameRects(), moved);
    EXPECT_EQ(other->drawn, moved) << "every drawn sprite is asked for each dirty rectangle";
    EXPECT_EQ(PixelAt(4, 4), 0u) << "the old area is cleared";
    EXPECT_EQ(PixelAt(20, 4), 0x00FF0000u);
    // The last pixel inside the moved box, as its edges end at 28 and 12.
    EXPECT_EQ(PixelAt(27, 11), 0x00FF0000u);
    EXPECT_EQ(PixelAt(40, 30), 0x0000FF00u);
}

TEST_F(SpriteScene, ARotatedBoxDirtiesItsQuadsBoundsAndFillsTheQuad) {
    auto box = MakeBox(20, 10, 20, 20, 0xFFFFFFFFu);
    KLibSpriteMatrix turn;
    // 0.785398 is a quarter of pi, 45 degrees, which turns the square into a diamond standing on
    // its corner.
    turn.SetRotation(0.785398f, 0.0f, 0.0f);
    turn.Apply(box.Get());
    // A frame without sprites keeps its target all dirty: one sprite is there.
    auto marker = MakeBox(60, 44, 2, 2, 0xFF00FF00u);
    root->AddChild(marker.Get(), 1);
    Settle();
    // Added after the scene has settled, so the dirty area is that of the box alone and not the
    // whole frame.
    root->AddChild(box.Get(), 0);
    root->RunFrame();
    // About the centre (30, 20): corners at 30 +- 14.14 and 20 +- 14.14.
    const KLibRect* bounds = root->GetFrameDirtyRects()->GetBounds();
    ASSERT_NE(bounds, nullptr);
    // Rounded outwards to whole pixels: 15.86 to 15 and 5.86 to 5 on the near sides, 44.14 to 45
    // and 34.14 to 35 on the far ones.
    EXPECT_EQ((std::array<std::int32_t, 4>{bounds->left, bounds->top, bounds->right, bounds->bottom}),
              (std::array<std::int32_t, 4>{15, 5, 45, 35}));
    EXPECT_EQ(PixelAt(30, 20), 0x00FFFFFFu);
    EXPECT_EQ(PixelAt(30, 7), 0x00FFFFFFu) << "near the top corner";
    // A point is inside the diamond when its distances from the centre in x and y add up to at
    // most 14.14. Here they are 13 + 13 = 26, while (30, 7) above has 0 + 13.
    EXPECT_EQ(PixelAt(17, 7), 0u) << "the bounding box's corner lies outside the quad";
    EXPECT_EQ(PixelAt(43, 33), 0u);
}

TEST_F(SpriteScene, AHalfTransparentBoxBlendsOverWhatLiesBelow) {
    auto below = MakeBox(0, 0, 16, 16, 0xFF0000FFu);
    // The box spans x 8 to 24 and the one below ends at 16, so x = 10 shows both and x = 20 shows
    // this one over the cleared frame.
    auto over = MakeBox(8, 0, 16, 16, 0x80FF0000u);
    root->AddChild(below.Get(), 0);
    root->AddChild(over.Get(), 1);
    root->RunFrame();
    // Alpha 0x80 is 128 of 255: red becomes 255 * 128 / 255 = 128, and 127 of the blue below
    // remains. The tolerance of 2 leaves room for rounding in the blend.
    const std::uint32_t blended = PixelAt(10, 4);
    EXPECT_NEAR(static_cast<int>((blended >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>(blended & 0xFF), 127, 2);
    const std::uint32_t overBlack = PixelAt(20, 4);
    EXPECT_NEAR(static_cast<int>((overBlack >> 16) & 0xFF), 128, 2);
    EXPECT_EQ(overBlack & 0xFF, 0u);
}

TEST_F(SpriteScene, HidingOrRecolouringABoxRedrawsItsArea) {
    auto box = MakeBox(4, 4, 8, 8, 0x00FF0000u);  // transparent: draws nothing
    root->AddChild(box.Get(), 0);
    Settle();
    // Alpha stays 0, so the picture is the same before and after; the change of the value is
    // enough to dirty the area.
    box->SetColor(0x00FFFFFFu);
    root->RunFrame();
    EXPECT_EQ(FrameRects(), (Rects{{4, 4, 12, 12}})) << "a colour change redraws";
    Frames(2);
    box->SetVisible(false);
    root->RunFrame();
    EXPECT_EQ(FrameRects(), (Rects{{4, 4, 12, 12}})) << "turning invisible dirties the old area";
    // Lets the last change work itself out, so that the next dirty set holds nothing but the
    // effect of the next call.
    Frames(2);
    box->SetPositionXYZ(30, 30, 0);
    root->RunFrame();
    EXPECT_TRUE(FrameRects().empty()) << "an invisible box moves unseen";
}

TEST_F(SpriteScene, LeavingTheTreeRedrawsTheLastArea) {
    auto parent = MakeBox(0, 0, 4, 4, 0xFF0000FFu);
    auto moved = MakeBox(10, 10, 4, 4, 0xFFFF0000u);
    auto removed = MakeBox(30, 10, 4, 4, 0xFFFF0000u);
    root->AddChild(parent.Get(), 0);
    parent->AddChild(moved.Get(), 0);
    parent->AddChild(removed.Get(), 1);
    Settle();
    // Moved under a parent outside the tree: the area is redrawn, the
    // states stay.
    auto outside = ref_ptr<KLibSprite>::New();
    // AddChild takes the sprite from its old parent without a Detach. The new parent is not under
    // the root, so the sprite is no longer drawn, yet its position in the draw state remains 10.
    outside->AddChild(moved.Get(), 1);
    root->RunFrame();
    EXPECT_EQ(FrameRects(), (Rects{{10, 10, 14, 14}}));
    EXPECT_EQ(moved->GetDrawState()->position.x, 10.0f);
    Frames(2);
    // Unlike the move above, Detach also resets both the current and the previous draw state.
    removed->Detach();
    root->RunFrame();
    EXPECT_EQ(FrameRects(), (Rects{{30, 10, 34, 14}})) << "removed for good";
    EXPECT_EQ(removed->GetDrawState()->target, nullptr) << "its world states are back to the defaults";
    EXPECT_EQ(removed->GetPrevDrawState()->position.x, 0.0f);
}

TEST_F(SpriteScene, MovingUnderAnotherParentInTheTreeRedrawsBothPlaces) {
    auto parent = MakeBox(0, 0, 4, 4, 0xFF0000FFu);
    auto other = MakeBox(50, 0, 4, 4, 0xFF0000FFu);
    auto child = MakeBox(10, 10, 4, 4, 0xFFFF0000u);
    root->AddChild(parent.Get(), 0);
    root->AddChild(other.Get(), 1);
    parent->AddChild(child.Get(), 0);
    Settle();
    // The box keeps its own offset of (10, 10), and the parent's position is added: under the
    // parent at x = 50 it lands at 60 and ends at 64, the frame's right edge.
    other->AddChild(child.Get(), 1);
    root->RunFrame();
    EXPECT_EQ(FrameRects(), (Rects{{10, 10, 14, 14}, {60, 10, 64, 14}}));
}

TEST_F(SpriteScene, ADefaultEffectorLeavesThePictureUnchanged) {
    // The same boxes with and without an effector between them.
    ref_ptr<KLibSpriteEffector> effector = ref_ptr<KLibSpriteEffector>::New();
    effector->SetEnable(true);
    // Both scenes get the same three boxes; the effector goes between the second and the third,
    // which puts the third in the effector's layer. The boxes are handed back so that the test can
    // move them in both scenes alike.
    auto build = [&effector](KLibRootJob& scene, bool withEffector, std::vector<ref_ptr<KLibSpriteBox>>& boxes) {
        boxes = {MakeBox(0, 0, kWidth, kHeight, 0xFF203040u), MakeBox(5, 5, 20, 10, 0x80FF0000u),
                 MakeBox(30, 20, 10, 20, 0xFF00FF00u)};
        scene.AddChild(boxes[0].Get(), 0);
        scene.AddChild(boxes[1].Get(), 1);
        if (withEffector) scene.AddChild(effector.Get(), 2);
        scene.AddChild(boxes[2].Get(), 3);
    };
    std::vector<ref_ptr<KLibSpriteBox>> plainBoxes;
    std::vector<ref_ptr<KLibSpriteBox>> layeredBoxes;
    build(*root, false, plainBoxes);
    auto layered = ref_ptr<KLibRootJob>::New();
    const KLibSize size{kWidth, kHeight};
    layered->SetFrameSize(&size);
    build(*layered, true, layeredBoxes);
    auto picture = [](KLibRootJob& scene) {
        IKBg* surface = scene.GetCurrentDrawTarget()->GetSurface();
        std::vector<std::uint32_t> pixels(surface->GetPixels(), surface->GetPixels() + kWidth * kHeight);
        for (std::uint32_t& p : pixels) p &= 0x00FFFFFFu;
        return pixels;
    };
    for (int frame = 0; frame < 6; ++frame) {
        // Frames 0 to 2 compare the opening pictures. From here on the redraw is partial, and one
        // moved box lies below the effector and the other above it, so both layers have to repaint
        // their old and new places.
        if (frame == 3) {
            plainBoxes[1]->SetPositionXYZ(12, 25, 0);
            layeredBoxes[1]->SetPositionXYZ(12, 25, 0);
            plainBoxes[2]->SetPositionXYZ(2, 2, 0);
            layeredBoxes[2]->SetPositionXYZ(2, 2, 0);
        }
        root->RunFrame();
        layered->RunFrame();
        // Two groups prove that the effector did open a layer; without it the pictures would match
        // for no interesting reason.
        ASSERT_EQ(layered->RenderGroups().size(), 2u);
        EXPECT_TRUE(picture(*root) == picture(*layered)) << "frame " << frame;
    }
    layered->Clear();
}

TEST_F(SpriteScene, ADisabledEffectorIsAPlainGroupOfItsLayer) {
    // Never enabled, so it opens no layer: there is one render group, and its child draws to the
    // frame's own target.
    auto effector = ref_ptr<KLibSpriteEffector>::New();
    auto child = MakeBox(10, 10, 4, 4, 0xFFFF0000u);
    root->AddChild(effector.Get(), 0);
    effector->AddChild(child.Get(), 0);
    Frames(2);
    EXPECT_EQ(effector->GetKind(), kJobKindSprite);
    ASSERT_EQ(root->RenderGroups().size(), 1u);
    EXPECT_EQ(child->GetDrawState()->target, root->GetDrawTarget());
    EXPECT_EQ(child->GetDrawState()->position.x, 10.0f);
}

TEST_F(SpriteScene, AnExclusiveEffectorHidesTheEarlierLayersFromTheSecondFrameOn) {
    auto below = MakeBox(0, 0, 8, 8, 0xFFFF0000u);
    auto effector = ref_ptr<KLibSpriteEffector>::New();
    root->AddChild(below.Get(), 0);
    root->AddChild(effector.Get(), 1);
    effector->SetEnable(true);
    Settle();
    effector->SetExclusive(true);
    // Moved in the same step as the switch to exclusive. The layer below gets one more frame, so
    // this position still reaches the draw state; the next one, 40, does not.
    below->SetPositionXYZ(20, 0, 0);
    root->RunFrame();
    EXPECT_FALSE(root->RenderGroups()[0].frozen) << "drawn once more";
    EXPECT_EQ(below->GetDrawState()->position.x, 20.0f);
    below->SetPositionXYZ(40, 0, 0);
    root->RunFrame();
    EXPECT_TRUE(root->RenderGroups()[0].frozen);
    EXPECT_EQ(below->GetDrawState()->position.x, 20.0f) << "not updated";
}

TEST_F(SpriteScene, AnExclusiveEffectorWithoutAPluginShowsNothingOfBelow) {
    auto below = MakeBox(0, 0, kWidth, kHeight, 0xFFFF0000u);
    auto effector = ref_ptr<KLibSpriteEffector>::New();
    // Takes the plug-in away, so nothing brings the picture below into the effector's target and
    // it stays black under a red box that fills the frame.
    effector->SetPlugin(nullptr);
    effector->SetEnable(true);
    effector->SetExclusive(true);
    root->AddChild(below.Get(), 0);
    root->AddChild(effector.Get(), 1);
    Frames(3);
    EXPECT_EQ(root->GetCurrentDrawTarget(), effector->GetDrawTarget());
    EXPECT_EQ(Picture(), std::vector<std::uint32_t>(kWidth * kHeight, 0u));
}

TEST_F(SpriteScene, ASpriteMovedBetweenLayersDirtiesBoth) {
    auto background = MakeBox<RecordingBox>(0, 0, kWidth, kHeight, 0xFF000000u);
    auto effector = ref_ptr<KLibSpriteEffector>::New();
    effector->SetPlugin(ref_ptr<PlainPlugin>::New(0x0001).Get());
    // Has no area at all. It is still asked for the dirty rectangles of its layer, which makes it
    // a probe for the effector's target as the background is for the frame's.
    auto layerBackground = MakeBox<RecordingBox>(0, 0, 0, 0, 0xFF000000u);
    auto mover = MakeBox(40, 40, 4, 4, 0xFFFFFFFFu);
    root->AddChild(background.Get(), 0);
    root->AddChild(effector.Get(), 10);
    root->AddChild(layerBackground.Get(), 11);
    root->AddChild(mover.Get(), 12);
    Settle();
    background->drawn.clear();
    layerBackground->drawn.clear();
    // Adding the sprite again under the same parent changes its place in the order from 12 to 5,
    // in front of the effector at 10. Its position is unchanged, so the dirty rectangles come from
    // the change of layer: one target has to clear the sprite and the other has to draw it.
    root->AddChild(mover.Get(), 5);  // now walked before the effector
    root->RunFrame();
    EXPECT_EQ(background->drawn, (Rects{{40, 40, 44, 44}})) << "the frame target";
    EXPECT_EQ(layerBackground->drawn, (Rects{{40, 40, 44, 44}})) << "the effector's own target";
}

TEST_F(SpriteScene, AnEffectorActivatedBeforeTheFrameHasASizeDrawsNoLayer) {
    auto bare = ref_ptr<KLibRootJob>::New();
    auto effector = ref_ptr<KLibSpriteEffector>::New();
    effector->SetEnable(true);
    auto child = MakeBox(0, 0, 8, 8, 0xFFFFFFFFu);
    bare->AddChild(effector.Get(), 0);
    effector->AddChild(child.Get(), 0);
    // The effector becomes active while the frame has no size. Setting the size afterwards does
    // not give its target a surface, and the frames that follow have to cope with a presented
    // target whose surface is null.
    bare->RunFrame();
    const KLibSize size{kWidth, kHeight};
    bare->SetFrameSize(&size);
    for (int i = 0; i < 3; ++i) bare->RunFrame();
    EXPECT_EQ(bare->GetCurrentDrawTarget(), effector->GetDrawTarget());
    EXPECT_EQ(bare->GetCurrentDrawTarget()->GetSurface(), nullptr);
    bare->Clear();
}

// Targets that go away while states still name them: an effect that ends
// with its children and later sprites of its layer visible, a frozen layer
// that outlives the effect that opened it, a new frame size, a replaced
// layer target. Run under the sanitizers.
TEST_F(SpriteScene, SpritesNeverReachATargetThatWasLetGo) {
    // Held by the test, so that keepGoing can be changed and ended read after the effector has
    // gone.
    auto plugin = ref_ptr<PlainPlugin>::New(0x0001);
    auto effector = ref_ptr<KLibSpriteEffector>::New();
    effector->SetPlugin(plugin.Get());
    auto child = MakeBox(1, 1, 4, 4, 0xFFFFFFFFu);
    auto later = MakeBox(10, 10, 4, 4, 0xFFFFFFFFu);
    auto fader = ref_ptr<KLibSpriteEffector>::New();
    fader->SetPlugin(ref_ptr<PlainPlugin>::New(0x0001).Get());
    // Each attached sprite's state names the frame's target or the layer
    // target of an effector still there (a target let go would be neither).
    // Not checked while the fader hides a layer whose effect has ended: the
    // frozen layer lives on in the states of its sprites, which hold it.
    const auto expectLiveTargets = [&](std::initializer_list<KLibSprite*> sprites, const char* when) {
        for (KLibSprite* sprite : sprites) {
            IKDrawTarget* target = sprite->GetDrawState()->target;
            // The effector reference is emptied halfway through the test, so it is checked before
            // its target is asked for.
            const bool live = target == root->GetDrawTarget() || target == fader->GetDrawTarget() ||
                              (effector && target == effector->GetDrawTarget());
            EXPECT_TRUE(live) << when;
        }
    };
    root->AddChild(effector.Get(), 0);
    effector->AddChild(child.Get(), 0);
    root->AddChild(later.Get(), 1);
    root->AddChild(fader.Get(), 2);
    Settle();
    // Not a child of the effector, but walked after it and therefore drawn into its layer. This is
    // the sprite whose target is let go when the effect ends.
    ASSERT_EQ(later->GetDrawState()->target, effector->GetDrawTarget());

    // The fader hides the effector's layer; the effect ends meanwhile and
    // the effector goes with its child.
    fader->SetExclusive(true);
    Frames(2);
    expectLiveTargets({child.Get(), later.Get()}, "the effector's layer hidden");
    plugin->keepGoing = false;
    // Gives up the test's own reference, so the effector can go once the tree lets go of it too.
    effector.Reset();
    Frames(3);
    EXPECT_TRUE(plugin->ended);
    // Showing the lower layers again updates their sprites, and the one left behind must now name
    // the frame's target.
    fader->SetExclusive(false);
    Frames(3);
    EXPECT_EQ(later->GetDrawState()->target, root->GetDrawTarget());
    // A move makes both its old and new area dirty, so the sprite is really drawn through its new
    // target.
    later->SetPositionXYZ(20, 20, 0);
    Frames(2);

    // A new frame size replaces the frame target under visible sprites.
    const KLibSize size{kWidth + 16, kHeight};
    root->SetFrameSize(&size);
    Frames(2);
    expectLiveTargets({later.Get()}, "a new frame size");
    // The fader's layer target is replaced under the sprites walked after it.
    auto last = MakeBox(30, 30, 4, 4, 0xFFFFFFFFu);
    root->AddChild(last.Get(), 3);
    Frames(2);
    expectLiveTargets({later.Get(), last.Get()}, "a sprite after the fader");
    // Stays empty, so the fader is handed null in place of the target its later sprites were
    // using.
    ref_ptr<IKDrawTarget> replacement;
    fader->SetDrawTarget(replacement.Get());
    Frames(2);
    expectLiveTargets({later.Get(), last.Get()}, "the fader's target replaced");
    last->Detach();
    later->Detach();
    // The test's reference has kept the child alive beyond its effector, so this call reaches a
    // valid object.
    child->Detach();
    Frames(2);  // for the sanitizers: frames after the last sprites left
}

}  // namespace sprite_scene_test
