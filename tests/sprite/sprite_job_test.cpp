// The sprite classes answer the job tree's and the root job's calls through
// the job's own operations: what the kernel asks of a job filed as a sprite,
// a group sprite or an input sprite reaches the sprite's override.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/draw_target.h"
#include "device/multi_rects.h"
#include "kernel/root_job.h"
#include "sprite/sprite.h"
#include "sprite/sprite_effector.h"
#include "sprite/ui_sprite.h"

namespace {

class RecordingInputSprite final : public KLibUISprite {
public:
    void OnFocusGained(bool byPointer) override { log.push_back(byPointer ? "gain:pointer" : "gain"); }
    void OnFocusLost(bool byPointer) override { log.push_back(byPointer ? "lose:pointer" : "lose"); }
    std::vector<std::string> log;
};

class CountingDirtySet final : public KLibCounted<IKMultiRects> {
public:
    void Clear() override {}
    void AddRect(const KLibRect*) override {}
    void AddFrom(IKMultiRects*) override {}
    void AddQuad(const KLibVector3*) override {}
    // The state is copied, not kept as a pointer, because the sprite clears its own state on
    // leaving the tree and the test reads the area after that.
    void AddDrawState(const KLibSpriteDrawState* state) override { added.push_back(*state); }
    std::int32_t Count() override { return 0; }
    const KLibRect* GetRects() override { return nullptr; }
    const KLibRect* GetBounds() override { return nullptr; }
    void SetupGrid(const KLibRect*, const KLibSize*) override {}
    std::vector<KLibSpriteDrawState> added;
};

class TargetWithDirtySet final : public KLibCounted<IKDrawTarget> {
public:
    std::int32_t GetType() override { return 1; }
    HRESULT SetSize(const KLibSize*) override { return S_OK; }
    const KLibSize* GetSize() override { return &size; }
    HRESULT SetClearColor(std::uint32_t) override { return S_OK; }
    HRESULT Clear(const KLibRect*) override { return S_OK; }
    // The caller gets a plain pointer; the set stays owned by the target's dirty member, so the
    // target must outlive its use.
    IKMultiRects* GetDirtyRects() override { return dirty.Get(); }
    IKBg* GetSurface() override { return nullptr; }
    KLibSize size{64, 64};
    ref_ptr<CountingDirtySet> dirty = ref_ptr<CountingDirtySet>::New();
};

// A sprite whose world state names a target, as a frame's change pass leaves it.
class PlacedSprite final : public KLibSprite {
public:
    explicit PlacedSprite(IKDrawTarget* target) {
        SetKind(kJobKindSprite | kJobKindDraws);
        m_current.target = target;
        m_current.position = KLibVector3{5.0f, 6.0f, 0.0f};
    }
};

TEST(SpriteJob, AnInputSpriteTakesTheFocusAndReportsItsNavigationAsAJob) {
    auto root = ref_ptr<KLibRootJob>::New();
    auto sprite = ref_ptr<RecordingInputSprite>::New();
    root->AddChild(sprite.Get(), 0);
    root->RunFrame();

    KLibJob* job = sprite.Get();
    // Without a record the answer is null, not a record of defaults; SetNavigation is what makes
    // it non-null.
    EXPECT_EQ(job->GetNavigation(), nullptr);
    KLibJob::NavigationRecord record;
    record.left = KLibJob::kNavigateNone;
    sprite->SetNavigation(&record);
    ASSERT_NE(job->GetNavigation(), nullptr);
    EXPECT_EQ(job->GetNavigation()->left, KLibJob::kNavigateNone);
    EXPECT_EQ(job->GetDrawState(), sprite->GetDrawState());

    // The flag given to SetFocus reaches the callbacks: true logs "gain:pointer", and the false
    // that comes with the null job logs plain "lose".
    EXPECT_EQ(root->SetFocus(sprite.Get(), true), S_OK);
    EXPECT_TRUE(sprite->HasFocus());
    EXPECT_EQ(root->SetFocus(nullptr, false), S_OK);
    EXPECT_FALSE(sprite->HasFocus());
    EXPECT_EQ(sprite->log, (std::vector<std::string>{"gain:pointer", "lose"}));
    root->Clear();
}

TEST(SpriteJob, AGroupSpriteGivesItsOwnTargetsThroughTheJob) {
    auto group = ref_ptr<KLibSpriteEffector>::New();
    auto outer = ref_ptr<TargetWithDirtySet>::New();
    KLibJob* job = group.Get();
    // The target is set through the base pointer and read back through the group, so both must
    // reach the same member.
    job->SetOuterTarget(outer.Get());
    EXPECT_EQ(group->GetOuterTarget(), outer.Get());
    EXPECT_EQ(job->GetDrawTarget(), group->GetDrawTarget());
    EXPECT_EQ(job->GetKind(), kJobKindSprite) << "a group sprite is a plain sprite while its effect is off";
}

TEST(SpriteJob, ADrawingSpriteLeavingTheTreeDirtiesItsAreaAndForgetsItsState) {
    auto root = ref_ptr<KLibRootJob>::New();
    auto target = ref_ptr<TargetWithDirtySet>::New();
    auto sprite = ref_ptr<PlacedSprite>::New(target.Get());
    root->AddChild(sprite.Get(), 0);
    root->RunFrame();
    sprite->Detach();
    // The area is looked for only after a frame has followed the detach. Exactly one entry is
    // expected, so leaving must not dirty the area twice.
    root->RunFrame();
    ASSERT_EQ(target->dirty->added.size(), 1u);
    // The recorded copy still says x = 5 while the sprite itself reads 0 below: the area has to be
    // reported before the state is reset, or the wrong place would be redrawn.
    EXPECT_EQ(target->dirty->added[0].position.x, 5.0f);
    EXPECT_EQ(sprite->GetDrawState()->target, nullptr);
    EXPECT_EQ(sprite->GetDrawState()->position.x, 0.0f);
}

}  // namespace
