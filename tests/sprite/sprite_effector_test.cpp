// The effector sprite: its computed kind, what its plug-in's flags do to its
// layer's dirty set, and its life under a root job (with recording targets;
// the frame with real targets and pixels is the device suite's).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/root_job.h"
#include "sprite/sprite_effector.h"
#include "tests/sprite/sprite_test_support.h"

namespace sprite_effector_test {

using Log = std::vector<std::string>;

// The kind of every enabled effector, whatever its plug-in: a sprite that also opens a group. The
// draw and freeze bits are added to it separately.
constexpr std::uint32_t kLayer = kJobKindGroupSprite | kJobKindSprite;

// A null plug-in replaces the default one that a new effector has, which gives an effector with
// none at all.
ref_ptr<KLibSpriteEffector> EffectorWith(IKEffectorPlugin* plugin) {
    auto effector = ref_ptr<KLibSpriteEffector>::New();
    effector->SetPlugin(plugin);
    return effector;
}

TEST(SpriteEffectorKind, IsComputedFromTheSwitchesAndThePlugin) {
    auto effector = ref_ptr<KLibSpriteEffector>::New();
    ASSERT_NE(effector->GetPlugin(), nullptr);
    EXPECT_EQ(effector->GetPlugin()->GetFlags(), 0xC001u) << "the default plug-in";
    EXPECT_EQ(effector->GetKind(), kJobKindSprite) << "disabled: a plain sprite";
    effector->SetKind(0x7777);
    EXPECT_EQ(effector->GetKind(), kJobKindSprite) << "setting the kind is ignored";

    effector->SetEnable(true);
    EXPECT_EQ(effector->GetKind(), kLayer | kJobKindDraws);
    // 0x3000 lacks the lowest bit that 0xC001 has, so only the draw bit goes and the layer stays.
    // The temporary gives up its reference at the end of this statement, so the effector has to
    // hold its own.
    effector->SetPlugin(ref_ptr<RecordingPlugin>::New(0x3000).Get());
    EXPECT_EQ(effector->GetKind(), kLayer) << "a plug-in without bit 1 is not drawn";
    effector->SetPlugin(nullptr);
    EXPECT_EQ(effector->GetKind(), kLayer);

    // Reading the kind changes state here. The first read after the switch leaves out the freeze
    // bit and uses up a one-shot flag; the second read reports the bit. The repeated GetKind calls
    // are therefore part of the test, and an added read would shift the results. No plug-in is set
    // at this point, so freezing does not depend on one.
    effector->SetExclusive(true);
    EXPECT_EQ(effector->GetKind(), kLayer) << "the earlier layers are drawn once more";
    EXPECT_EQ(effector->GetKind(), kLayer | kJobKindFreezeBelow);
    effector->SetExclusive(true);
    EXPECT_EQ(effector->GetKind(), kLayer | kJobKindFreezeBelow) << "no change, no extra frame";
    // Arms the one-shot flag again while the effector stays exclusive, so one read goes without
    // the freeze bit.
    effector->DrawBelowOnce();
    EXPECT_EQ(effector->GetKind(), kLayer);
    EXPECT_EQ(effector->GetKind(), kLayer | kJobKindFreezeBelow);
    // Disabling outweighs the exclusive switch, which is still on.
    effector->SetEnable(false);
    EXPECT_EQ(effector->GetKind(), kJobKindSprite);
}

TEST(SpriteEffectorLayer, ThePluginFlagsDecideWhatTheOwnDirtySetTakesAndKeeps) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        int postDraws;         // frame counter before the merge
        bool withOuter;        // the layer below is drawn
        bool allDirty;         // after the merge
        int clears;            // by the merge
        std::size_t takenFrom; // sets added from below
        int clearsAfterLayer;  // by the end of the layer
    };
    // The flags act independently. 0x8000 depends on the frame counter: all dirty at 0, one clear
    // at 1, nothing from 2 on. 0x4000 adds the set from below if there is one. 0xC001 contains
    // both bits, so its first frame is all dirty and takes a set too. Only 0x2000 keeps the set at
    // the end of the layer.
    const Case cases[] = {
        {"0x8000, first frame", 0x8000, 0, true, true, 0, 0, 1},
        {"0x8000, second frame", 0x8000, 1, true, false, 1, 0, 1},
        {"0x8000, later frames", 0x8000, 2, true, false, 0, 0, 1},
        {"0x1000", 0x1000, 5, true, true, 0, 0, 1},
        {"0x4000", 0x4000, 5, true, false, 0, 1, 1},
        {"0x4000, layer below not drawn", 0x4000, 5, false, false, 0, 0, 1},
        {"0x2000 keeps the set", 0x2000, 5, true, false, 0, 0, 0},
        {"default plug-in", 0xC001, 0, true, true, 0, 1, 1},
    };
    for (const Case& c : cases) {
        auto effector = EffectorWith(ref_ptr<RecordingPlugin>::New(c.flags).Get());
        auto own = ref_ptr<RecordingTarget>::New();
        // The merge and the end of the layer work on this target's dirty set, so it has to be in
        // place before them.
        effector->SetDrawTarget(own.Get());
        // PostDraw advances the frame counter, so this loop picks the frame that the merge
        // believes it is in.
        for (int i = 0; i < c.postDraws; ++i) effector->PostDraw();
        auto below = ref_ptr<RecordingDirtySet>::New();
        effector->MergeOuterDirty(c.withOuter ? below.Get() : nullptr);
        EXPECT_EQ(own->dirty->allDirty, c.allDirty) << c.name;
        EXPECT_EQ(own->dirty->clears, c.clears) << c.name;
        EXPECT_EQ(own->dirty->addedFrom.size(), c.takenFrom) << c.name;
        effector->EndLayer();
        // The count runs on from the merge: the second frame of 0x8000 ends with 1 + 1 = 2 clears.
        EXPECT_EQ(own->dirty->clears, c.clears + c.clearsAfterLayer) << c.name;
    }
    // Without a plug-in the layer's set is left alone.
    auto bare = EffectorWith(nullptr);
    auto own = ref_ptr<RecordingTarget>::New();
    bare->SetDrawTarget(own.Get());
    bare->MergeOuterDirty(nullptr);
    bare->EndLayer();
    EXPECT_FALSE(own->dirty->allDirty);
    EXPECT_EQ(own->dirty->clears, 0);
}

TEST(SpriteEffectorLayer, TheLayerStateDescribesTheOwnTarget) {
    auto effector = ref_ptr<KLibSpriteEffector>::New();
    // One state object serves as both current and previous state and is changed in place, so this
    // pointer shows each later change without being fetched again.
    const KLibSpriteDrawState* layer = effector->GetDrawState();
    EXPECT_EQ(layer, effector->GetPrevDrawState());
    EXPECT_EQ(layer->visible, 1);
    EXPECT_EQ(layer->computed, 1);

    auto target = ref_ptr<RecordingTarget>::New();
    const KLibSize size{64, 48};
    target->SetSize(&size);
    // The effector's own position must not reach the layer state, which stays at 0 both after the
    // target is set and after an update.
    effector->SetPosition(KLibVector3{5.0f, 6.0f, 0.0f});
    effector->SetDrawTarget(target.Get());
    EXPECT_EQ(layer->target, target.Get());
    EXPECT_EQ(layer->size.width, 64);
    EXPECT_EQ(layer->size.height, 48);
    EXPECT_EQ(layer->position.x, 0.0f);
    EXPECT_FALSE(effector->UpdateDrawState(nullptr, nullptr)) << "it computes nothing";
    EXPECT_EQ(layer->position.x, 0.0f);

    // Taking the target away also resets the size, so no stale 64 by 48 is left behind.
    effector->SetDrawTarget(nullptr);
    EXPECT_EQ(effector->GetDrawTarget(), nullptr);
    EXPECT_EQ(layer->target, nullptr);
    EXPECT_EQ(layer->size.width, 0);
    EXPECT_EQ(layer->size.height, 0);
}

TEST(SpriteEffectorLayer, TheDefaultPluginCopiesTheLayerBelow) {
    auto outer = ref_ptr<RecordingTarget>::New();
    auto own = ref_ptr<RecordingTarget>::New();
    const KLibSize size{8, 8};
    outer->SetSize(&size);
    own->SetSize(&size);
    outer->surface->Fill(0x00123456u, nullptr);
    auto effector = ref_ptr<KLibSpriteEffector>::New();
    effector->SetDrawTarget(own.Get());
    // The source of the copy: Draw is handed only the effector's own surface and finds the layer
    // below through this target.
    effector->SetOuterTarget(outer.Get());
    const KLibRect rect{2, 2, 4, 4};
    effector->PreDraw();
    effector->Draw(own->GetSurface(), effector->GetDrawState(), &rect);
    const std::uint32_t* pixels = own->surface->GetPixels();
    // Pixels are indexed as row * 8 + column. The rectangle's far edges are exclusive, so (3, 3)
    // is the last pixel copied and (4, 4) the first left alone.
    EXPECT_EQ(pixels[2 * 8 + 2] & 0x00FFFFFFu, 0x00123456u);
    EXPECT_EQ(pixels[3 * 8 + 3] & 0x00FFFFFFu, 0x00123456u);
    EXPECT_EQ(pixels[4 * 8 + 4], 0u) << "only the rectangle";
    effector->PostDraw();
    EXPECT_EQ(effector->GetFrameCounter(), 1u);
}

class EffectorUnderRoot : public ::testing::Test {
protected:
    void SetUp() override { root = ref_ptr<KLibRootJob>::New(); }
    // The root goes here and not with the members, because log is declared after it and would be
    // destroyed first. A plug-in that is ended by the clearing still writes to log.
    void TearDown() override {
        root->Clear();
        root.Reset();
    }
    // Kept out of SetUp so that a test can run frames before the root has a size.
    void GiveFrame() {
        const KLibSize size{64, 48};
        root->SetFrameSize(&size);
    }

    ref_ptr<KLibRootJob> root;
    Log log;
};

TEST_F(EffectorUnderRoot, BeginsWithATargetOfTheFramesSizeAndEndsWhenUpdateSaysSo) {
    GiveFrame();
    auto plugin = ref_ptr<RecordingPlugin>::New(kEffectorDrawn, &log);
    auto effector = EffectorWith(plugin.Get());
    effector->SetEnable(true);
    // The test sets no target itself; the one checked below is made when the first frame activates
    // the effector.
    root->AddChild(effector.Get(), 0);
    root->RunFrame();
    ASSERT_NE(effector->GetDrawTarget(), nullptr);
    EXPECT_EQ(effector->GetDrawState()->size.width, 64);
    EXPECT_EQ(effector->GetDrawState()->size.height, 48);
    EXPECT_EQ(plugin->began, effector.Get());
    EXPECT_EQ(plugin->lastOuter, root->GetDrawTarget()->GetSurface()) << "the frame's surface lies below";
    EXPECT_EQ(effector->GetOuterTarget(), root->GetDrawTarget());
    EXPECT_EQ(root->GetCurrentDrawTarget(), effector->GetDrawTarget());
    EXPECT_EQ(log, (Log{"begin", "update", "predraw"}));
    EXPECT_TRUE(effector->IsRunning());

    // Ending takes two frames: the first runs the update that asks for it, and only the second
    // takes the effector out of the tree and logs the end.
    plugin->keepGoing = false;
    root->RunFrame();
    EXPECT_NE(log.back(), "end");
    // The detachment its update asked for is applied by the next frame's walk.
    root->RunFrame();
    EXPECT_EQ(log.back(), "end") << "ended when the tree removed it";
    EXPECT_FALSE(effector->IsRunning());
}

TEST_F(EffectorUnderRoot, BeforeTheRootHasAFrameItsTargetHasNoSurface) {
    auto effector = ref_ptr<KLibSpriteEffector>::New();
    effector->SetEnable(true);
    root->AddChild(effector.Get(), 0);
    root->RunFrame();
    ASSERT_NE(effector->GetDrawTarget(), nullptr);
    // The target object exists but is empty, so code that uses it has to check the surface as well
    // as the target.
    EXPECT_EQ(effector->GetDrawTarget()->GetSurface(), nullptr);
    EXPECT_EQ(effector->GetDrawState()->size.width, 0);
    // A frame size that arrives later does not reach a target already made. For a layer with a
    // surface, the size has to be set before the effector's first frame.
    GiveFrame();
    root->RunFrame();
    root->RunFrame();
    EXPECT_EQ(effector->GetDrawTarget()->GetSurface(), nullptr) << "made once, at activation";
}

// A plug-in that makes its effector exclusive from inside its update, while
// the frame's walk runs.
class ExclusiveFromUpdate final : public KLibCounted<IKEffectorPlugin> {
public:
    std::uint32_t GetFlags() override { return kEffectorDrawn; }
    void Begin(KLibSpriteEffector* effector) override {
        m_effector = effector;
        // The test never enables the effector; this call turns it into a layer.
        effector->SetEnable(true);
    }
    void End() override {}
    bool Update(IKBg*) override {
        // Counts its own calls, one a frame, so the switch falls in the second frame. Begin has to
        // have run by then, as it sets the pointer used here.
        if (++m_updates == 2) m_effector->SetExclusive(true);
        return true;
    }
    void PreDraw(IKBg*, IKBg*) override {}
    void Draw(IKBg*, const KLibRect*, IKBg*) override {}

private:
    // Not counted: the effector holds this plug-in, and a counted pointer back would keep both
    // alive for good.
    KLibSpriteEffector* m_effector = nullptr;
    int m_updates = 0;
};

TEST_F(EffectorUnderRoot, AnExclusiveSwitchDuringTheWalkStillDrawsTheEarlierLayersOnce) {
    GiveFrame();
    auto below = ref_ptr<KLibSprite>::New();
    auto effector = EffectorWith(ref_ptr<ExclusiveFromUpdate>::New().Get());
    auto child = ref_ptr<KLibSprite>::New();
    root->AddChild(below.Get(), 0);
    root->AddChild(effector.Get(), 1);
    // The child is needed for the case: its change pass reads the effector's kind during the walk,
    // which must not use up the one-shot flag.
    effector->AddChild(child.Get(), 0);
    std::vector<bool> firstLayerFrozen;
    // Four frames are the fewest that show the freeze: the switch comes at index 1, the extra
    // drawing at index 2 and the frozen layer at index 3. A flag used up too early would put the
    // first true at index 2.
    for (int frame = 0; frame < 4; ++frame) {
        root->RunFrame();
        // Two groups are expected, the root's own layer and the effector's. The assertion also
        // guards the index below.
        ASSERT_EQ(root->RenderGroups().size(), 2u) << "frame " << frame;
        firstLayerFrozen.push_back(root->RenderGroups()[0].frozen);
    }
    // Switched on in the second frame's walk: the third frame still draws
    // the layer below; the fourth does not. The child's change pass reads
    // its parent's kind without using up the one-shot flag.
    EXPECT_EQ(firstLayerFrozen, (std::vector<bool>{false, false, false, true}));
}

}  // namespace sprite_effector_test
