// The job tree: deferred and immediate changes, hooks, removal of jobs only
// the tree holds, enumeration, and the safety of moves, destruction and hooks
// that change the tree during a walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kernel/job.h"
#include "kernel/root_job.h"
#include "platform/message_boxes/message_box.h"

namespace {

using Log = std::vector<std::string>;

// Records its hooks; a test may give it work to do in any of them.
class RecJob : public KLibJob {
public:
    // The log is borrowed and the destructor still writes to it, so it has to outlive the job.
    RecJob(Log* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    ~RecJob() override { m_log->push_back("dtor:" + m_name); }

    // The entry is logged before the callback runs, so whatever the callback sets off appears
    // after it in the log. Exec and KillThread keep the same order.
    void OnActivate() override {
        m_log->push_back("begin:" + m_name);
        if (onActivate) onActivate();
    }
    void Exec() override {
        m_log->push_back("exec:" + m_name);
        if (onExec) onExec();
    }
    void KillThread() override {
        m_log->push_back("end:" + m_name);
        if (onEnd) onEnd();
    }

    // Empty until a test assigns them, hence the check before each call. The tests' lambdas
    // capture locals by reference, so a callback must not run after the test body has ended.
    std::function<void()> onActivate;
    std::function<void()> onExec;
    std::function<void()> onEnd;

    const std::string& Name() const { return m_name; }

private:
    Log* m_log;
    std::string m_name;
};

// A job of the drawing-sprite kind that records the leave-tree calls.
class RecSprite : public KLibJob {
public:
    RecSprite(Log* log, std::string name) : m_log(log), m_name(std::move(name)) { SetKind(0x3); }
    // The suffix is how LaterRemovalDecides tells the two removals apart: "reset" when the child
    // was removed for good, "keep" when it was only moved away.
    void InvalidateDrawArea(bool reset) override {
        m_log->push_back("invalidate:" + m_name + (reset ? ":reset" : ":keep"));
    }

private:
    Log* m_log;
    std::string m_name;
};

class JobTreeTest : public ::testing::Test {
protected:
    // The recorded boxes do not belong to the fixture, so those of an earlier test would otherwise
    // show up in BoxTexts.
    void SetUp() override { platform::ClearRecordedMessageBoxes(); }

    // The returned pointer holds one reference. A job that one parent also lists therefore counts
    // 2, and a job the tree has let go of counts 1.
    ref_ptr<RecJob> Job(const std::string& name) { return ref_ptr<RecJob>::New(&log, name); }

    // The log from `from` on, keeping only the entries with the prefix.
    std::vector<std::string> Entries(const std::string& prefix, std::size_t from = 0) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < log.size(); ++i) {
            // Searching backwards from position 0 can match only at the start, so this is a
            // starts-with test. An empty prefix matches every entry, which gives a test the whole
            // log after its mark.
            if (log[i].rfind(prefix, 0) == 0) out.push_back(log[i]);
        }
        return out;
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& call : platform::RecordedMessageBoxes()) texts.push_back(call.text);
        return texts;
    }

    // Declared before the root: the root's teardown still logs.
    Log log;
    ref_ptr<KLibRootJob> root = ref_ptr<KLibRootJob>::New();
};

using Strings = std::vector<std::string>;

TEST_F(JobTreeTest, WalkIsPreOrderWithEqualKeysInInsertionOrder) {
    auto a = Job("a"), b = Job("b"), c = Job("c"), d = Job("d");
    a->AddChild(d.Get(), 0);  // built while detached: applied at once
    root->AddChild(a.Get(), 5);
    root->AddChild(b.Get(), 5);
    root->AddChild(c.Get(), 1);
    EXPECT_EQ(root->CountChildEntries(a.Get()), 0u) << "additions to an active job wait for its update";
    root->RunFrame();
    // Begin hooks follow the order of the additions and not the keys: c has the lowest key but was
    // added last. d comes right after a because it joined as part of a's subtree.
    EXPECT_EQ(Entries("begin:"), (Strings{"begin:a", "begin:d", "begin:b", "begin:c"}));
    // The run follows the keys: c with 1 goes first, then a and b, which share 5, in the order
    // they were added. d runs between them because a job's children are walked before its next
    // sibling.
    EXPECT_EQ(Entries("exec:"), (Strings{"exec:c", "exec:a", "exec:d", "exec:b"}));
    // IsActive answers with the root the job runs under and not with a plain flag. d has it
    // through a, without ever being added to the root itself.
    EXPECT_EQ(a->IsActive(), root.Get());
    EXPECT_EQ(d->IsActive(), root.Get());
}

TEST_F(JobTreeTest, EnumerationInBothDirections) {
    auto parent = Job("p");
    // Even a job without children hands out a handle, which has to be ended like any other. The
    // first step on it answers null and shows no box.
    auto* empty = parent->EnumChildren();
    EXPECT_EQ(parent->NextChild(empty), nullptr);
    parent->EndEnumChildren(empty);
    auto* emptyReverse = parent->EnumChildrenReverse();
    EXPECT_EQ(parent->PrevChild(emptyReverse), nullptr);
    parent->EndEnumChildrenReverse(emptyReverse);

    auto one = Job("one"), twoA = Job("2a"), twoB = Job("2b");
    parent->AddChild(twoA.Get(), 2);
    parent->AddChild(one.Get(), 1);
    parent->AddChild(twoB.Get(), 2);
    std::vector<KLibJob*> forward, reverse;
    auto* handle = parent->EnumChildren();
    while (KLibJob* child = parent->NextChild(handle)) forward.push_back(child);
    parent->EndEnumChildren(handle);
    handle = parent->EnumChildrenReverse();
    while (KLibJob* child = parent->PrevChild(handle)) reverse.push_back(child);
    parent->EndEnumChildrenReverse(handle);
    EXPECT_EQ(forward, (std::vector<KLibJob*>{one.Get(), twoA.Get(), twoB.Get()}));
    // The reverse walk is the exact mirror of the forward one, so among equal keys the child added
    // last comes first: 2b before 2a.
    EXPECT_EQ(reverse, (std::vector<KLibJob*>{twoB.Get(), twoA.Get(), one.Get()}));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(JobTreeTest, ChildAddedDuringTheFrameIsWalkedInThatFrame) {
    auto parent = Job("p"), late = Job("late");
    root->AddChild(parent.Get(), 0);
    root->RunFrame();
    parent->onExec = [&] {
        if (!late->HasParent()) parent->AddChild(late.Get(), 0);
    };
    // Taken between the two frames, so the entries after it belong to the one frame in which p
    // adds the child.
    const std::size_t mark = log.size();
    root->RunFrame();
    // p runs first, then its queued addition is applied, and only then are its children walked.
    // That is why late begins and runs in the frame that added it.
    EXPECT_EQ(Entries("", mark), (Strings{"exec:p", "begin:late", "exec:late"}));
    EXPECT_EQ(parent->CountChildEntries(late.Get()), 1u);
}

TEST_F(JobTreeTest, BeginHooksRunParentFirstAndEndHooksChildrenFirstInDescendingKeys) {
    auto a = Job("a"), b = Job("b"), c = Job("c"), d = Job("d");
    a->AddChild(b.Get(), 1);
    a->AddChild(c.Get(), 2);
    b->AddChild(d.Get(), 0);
    root->AddChild(a.Get(), 0);
    root->RunFrame();
    EXPECT_EQ(Entries("begin:"), (Strings{"begin:a", "begin:b", "begin:d", "begin:c"}));
    // In an active tree Detach only queues the removal; the end hooks run in the next frame.
    a->Detach();
    root->RunFrame();
    // a has b under key 1 and c under key 2, and b has d. The highest key ends first, so c goes,
    // then b's subtree with d before b, and a itself comes last.
    EXPECT_EQ(Entries("end:"), (Strings{"end:c", "end:d", "end:b", "end:a"}));
    // The removal reaches the whole subtree: b, c and d become inactive too, although they stay
    // listed below their own parents.
    for (RecJob* job : {a.Get(), b.Get(), c.Get(), d.Get()}) EXPECT_EQ(job->IsActive(), nullptr);
    EXPECT_FALSE(a->HasParent());
    EXPECT_EQ(a->GetKey(), 0);
    EXPECT_TRUE(b->HasParent()) << "only the removed job leaves its parent";
}

// Two removals posted for the same child ahead of a single update, and whether the child is then
// treated as removed for good. The answer follows the second posting alone, so the first two cases
// are each other's reverse.
struct RemovalCase {
    const char* name;
    std::int32_t first;
    std::int32_t second;
    bool endHooks;
};

class LaterRemovalDecides : public JobTreeTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(LaterRemovalDecides, WhichHooksRun) {
    const RemovalCase& c = GetParam();
    auto parent = Job("p");
    auto sprite = ref_ptr<RecSprite>::New(&log, "s");
    root->AddChild(parent.Get(), 0);
    parent->AddChild(sprite.Get(), 3);
    root->RunFrame();
    // Both postings are queued before the frame runs, so one update has to settle them. It must
    // remove the child once and make one leave call, chosen by the later posting.
    parent->PostTask(c.first, sprite.Get(), 0);
    parent->PostTask(c.second, sprite.Get(), 0);
    root->RunFrame();
    EXPECT_EQ(parent->CountChildEntries(sprite.Get()), 0u);
    EXPECT_EQ(sprite->IsActive(), nullptr);
    if (c.endHooks) {
        EXPECT_EQ(Entries("invalidate:"), Strings{"invalidate:s:reset"});
        EXPECT_EQ(sprite->GetParent(), nullptr);
    } else {
        EXPECT_EQ(Entries("invalidate:"), Strings{"invalidate:s:keep"});
        // Posting kTaskRemoveMoved by hand moves the child nowhere, so its link still names the
        // old parent and key 3. In a real move AddChild has already pointed the link at the new
        // parent, and clearing it here would lose that.
        EXPECT_EQ(sprite->GetParent(), parent.Get()) << "a child moved away keeps the link its move gave it";
        EXPECT_EQ(sprite->GetKey(), 3);
    }
    EXPECT_EQ(sprite->RefCountForTesting(), 1) << "the tree let go of its reference";
}

INSTANTIATE_TEST_SUITE_P(Removals, LaterRemovalDecides,
                         ::testing::Values(RemovalCase{"RemoveThenMoved", kTaskRemoveChild, kTaskRemoveMoved, false},
                                           RemovalCase{"MovedThenRemove", kTaskRemoveMoved, kTaskRemoveChild, true},
                                           RemovalCase{"RemoveTwice", kTaskRemoveChild, kTaskRemoveChild, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobTreeTest, JobOnlyTheTreeHoldsRunsOnceThenLeavesUnlessKeptAlive) {
    for (const bool keepAlive : {false, true}) {
        SCOPED_TRACE(keepAlive ? "kept alive" : "not kept alive");
        log.clear();
        {
            // The block ends the test's own reference, so from here on nothing but the tree holds
            // the job.
            auto job = Job("j");
            if (keepAlive) job->KeepAlive();
            root->AddChild(job.Get(), 0);
        }
        root->RunFrame();
        EXPECT_EQ(log, (Strings{"begin:j", "exec:j"}));
        // This frame's update finds a job that only the tree holds and drops it before it can run
        // again. With KeepAlive the job stays and runs a second time.
        root->RunFrame();
        if (keepAlive) {
            EXPECT_EQ(log, (Strings{"begin:j", "exec:j", "exec:j"}));
        } else {
            EXPECT_EQ(log, (Strings{"begin:j", "exec:j", "end:j", "dtor:j"}));
        }
        root->Clear();
    }
}

TEST_F(JobTreeTest, DetachedParentKeepsOnlyChildrenSomethingElseHolds) {
    auto parent = Job("p"), kept = Job("kept");
    {
        auto dropped = Job("dropped");
        parent->AddChild(dropped.Get(), 0);
    }
    EXPECT_EQ(Entries("dtor:"), Strings{}) << "listed until the parent's next update";
    // Adding to a detached parent runs its update at once. That update drops the child nothing
    // else holds, while kept stays because the test still has a reference to it.
    parent->AddChild(kept.Get(), 1);
    EXPECT_EQ(Entries("dtor:"), Strings{"dtor:dropped"});
    EXPECT_EQ(Entries("end:"), Strings{}) << "no hooks outside an active tree";
    EXPECT_EQ(parent->CountChildEntries(kept.Get()), 1u);
}

// Updates that find nothing to drop leave the next one as watchful: a
// child let go after them leaves at the parent's next update, whether it
// came in by an addition or by a move, and one let go by a leave hook
// during the removal walk leaves in that walk when the walk has yet to
// reach it, else at the next update.
TEST_F(JobTreeTest, AChildLetGoAfterQuietUpdatesLeavesAtTheNextUpdate) {
    auto parent = Job("p");
    // One outside reference for each child, so that the test can let them go one at a time.
    std::vector<ref_ptr<RecJob>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(Job("c" + std::to_string(i)));
        parent->AddChild(held.back().Get(), i);
    }
    for (int i = 0; i < 3; ++i) parent->Update();
    EXPECT_EQ(Entries("dtor:"), Strings{});
    // This was the last reference besides the parent's list, so c2 stays alive and listed until
    // the Update that follows.
    held[2].Reset();
    parent->Update();
    EXPECT_EQ(Entries("dtor:"), Strings{"dtor:c2"});

    // Moved between active parents: no task is queued on either.
    auto from = Job("from"), to = Job("to");
    root->AddChild(from.Get(), 0);
    root->AddChild(to.Get(), 1);
    from->AddChild(held[0].Get(), 0);
    root->RunFrame();
    root->RunFrame();
    to->AddChild(held[0].Get(), 5);
    root->RunFrame();
    EXPECT_EQ(to->CountChildEntries(held[0].Get()), 1u);
    held[0].Reset();
    root->RunFrame();
    EXPECT_EQ(Entries("dtor:"), (Strings{"dtor:c2", "dtor:c0"}));

    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "walked before the hook" : "walked after the hook");
        log.clear();
        auto leaving = Job("leaving");
        auto other = Job("other");
        root->AddChild(leaving.Get(), 10);
        // The removal walk goes up the keys. Under 9, other has already been passed when leaving,
        // under 10, runs its end hook, so it stays listed until the next frame. Under 11 it is
        // still ahead and goes in the same walk.
        root->AddChild(other.Get(), before ? 9 : 11);
        root->RunFrame();
        root->RunFrame();
        // Kept to ask the root about the job after the hook has reset other. Once the job is
        // destroyed the pointer serves only for comparison and must not be dereferenced.
        RecJob* let = other.Get();
        leaving->onEnd = [&other] { other.Reset(); };
        leaving->Detach();
        root->RunFrame();
        EXPECT_EQ(root->CountChildEntries(let), before ? 1u : 0u);
        root->RunFrame();
        EXPECT_EQ(root->CountChildEntries(let), 0u);
        EXPECT_EQ(Entries("dtor:"), Strings{"dtor:other"});
    }
}

TEST_F(JobTreeTest, AddThenDetachBeforeTheUpdateNeverAdds) {
    auto child = Job("c");
    root->AddChild(child.Get(), 4);
    // Detach takes back an addition that is still queued. The link and the key are reset at once,
    // and the next frame finds nothing to add, so no begin hook runs.
    child->Detach();
    EXPECT_FALSE(child->HasParent());
    EXPECT_EQ(child->GetKey(), 0);
    root->RunFrame();
    EXPECT_EQ(root->CountChildEntries(child.Get()), 0u);
    EXPECT_EQ(Entries("begin:"), Strings{});
    // The withdrawn addition must leave no trace. If the child had kept its link and key 4, this
    // call would count as an add with the same key and do nothing.
    root->AddChild(child.Get(), 4);
    root->RunFrame();
    EXPECT_EQ(root->CountChildEntries(child.Get()), 1u);
    EXPECT_EQ(Entries("begin:"), Strings{"begin:c"});
}

TEST_F(JobTreeTest, AddingWithTheKeyTheChildHasChangesNothing) {
    auto p = Job("p"), q = Job("q"), child = Job("c");
    p->AddChild(child.Get(), 3);
    // For a child that has a parent, the check looks at the key and not at who is asking. q asks
    // for 3, the key the child has under p, so the child stays with p. Moving it takes a different
    // key.
    q->AddChild(child.Get(), 3);
    EXPECT_EQ(child->GetParent(), p.Get());
    EXPECT_EQ(p->CountChildEntries(child.Get()), 1u);
    EXPECT_EQ(q->CountChildEntries(child.Get()), 0u);
}

TEST_F(JobTreeTest, MoveBetweenActiveParentsIsImmediateAndRunsNoHook) {
    auto p = Job("p"), q = Job("q"), child = Job("c");
    root->AddChild(p.Get(), 0);
    root->AddChild(q.Get(), 1);
    p->AddChild(child.Get(), 0);
    root->RunFrame();
    const std::size_t mark = log.size();
    // Both lists, the link and the key change inside this call, before any update. A fresh
    // addition to an active parent would wait.
    q->AddChild(child.Get(), 7);
    EXPECT_EQ(p->CountChildEntries(child.Get()), 0u);
    EXPECT_EQ(q->CountChildEntries(child.Get()), 1u);
    EXPECT_EQ(child->GetParent(), q.Get());
    EXPECT_EQ(child->GetKey(), 7);
    root->RunFrame();
    EXPECT_EQ(Entries("begin:", mark), Strings{});
    EXPECT_EQ(Entries("end:", mark), Strings{});
    EXPECT_EQ(child->IsActive(), root.Get());
    // One reference is the test's and one is q's; p gave up its own with the move.
    EXPECT_EQ(child->RefCountForTesting(), 2);
}

// A job taken from a detached parent joins the active tree as a job added
// fresh would: active, with its begin hooks, running and ending as usual.
// With the key it already has, the add changes nothing, as for any parent.
TEST_F(JobTreeTest, AJobTakenFromADetachedParentIntoAnActiveOneBecomesActive) {
    auto p = Job("p"), detached = Job("d"), child = Job("c"), grandchild = Job("g");
    root->AddChild(p.Get(), 0);
    root->RunFrame();
    // The child gets its own child while detached, so the later move has to make a whole subtree
    // active and not just one job.
    child->AddChild(grandchild.Get(), 0);
    detached->AddChild(child.Get(), 3);

    p->AddChild(child.Get(), 3);
    EXPECT_EQ(child->GetParent(), detached.Get()) << "same key: nothing happens";
    EXPECT_EQ(child->IsActive(), nullptr);

    const std::size_t mark = log.size();
    // Key 4 differs from the current 3, so this time the move happens. It is complete when the
    // call returns: the child and the grandchild are active and their begin hooks have run, parent
    // first, without a frame in between.
    p->AddChild(child.Get(), 4);
    EXPECT_EQ(child->GetParent(), p.Get());
    EXPECT_EQ(detached->CountChildEntries(child.Get()), 0u);
    EXPECT_EQ(child->IsActive(), root.Get());
    EXPECT_EQ(grandchild->IsActive(), root.Get());
    EXPECT_EQ(Entries("begin:", mark), (Strings{"begin:c", "begin:g"}));
    root->RunFrame();
    EXPECT_EQ(Entries("exec:c", mark), (Strings{"exec:c"}));
    child->Detach();
    root->RunFrame();
    EXPECT_EQ(Entries("end:", mark), (Strings{"end:g", "end:c"}));
    EXPECT_EQ(child->IsActive(), nullptr);
}

TEST_F(JobTreeTest, DetachFromAnInactiveParentWaitsForTheParentButAppliesOwnChanges) {
    auto parent = Job("p"), child = Job("c"), grandchild = Job("g");
    parent->AddChild(child.Get(), 0);
    child->AddChild(grandchild.Get(), 0);
    // PostTask only queues, even on a detached job, whereas AddChild on a detached job also
    // applies the change. The grandchild therefore stays listed until some update of the child
    // runs.
    child->PostTask(kTaskRemoveChild, grandchild.Get(), 0);
    EXPECT_EQ(child->CountChildEntries(grandchild.Get()), 1u);
    child->Detach();
    EXPECT_EQ(parent->CountChildEntries(child.Get()), 1u) << "removed at the parent's next update";
    EXPECT_EQ(child->CountChildEntries(grandchild.Get()), 0u) << "the job's own update ran at once";
    parent->Update();
    EXPECT_EQ(parent->CountChildEntries(child.Get()), 0u);
    EXPECT_FALSE(child->HasParent());
}

TEST_F(JobTreeTest, HookThatPostsChangesGetsAnotherPass) {
    auto parent = Job("p"), first = Job("first"), second = Job("second");
    root->AddChild(parent.Get(), 0);
    root->RunFrame();
    // This hook runs while the parent's update is working through its queue, so the new addition
    // arrives after the update has begun.
    first->onActivate = [&] { parent->AddChild(second.Get(), 1); };
    parent->AddChild(first.Get(), 0);
    const std::size_t mark = log.size();
    // Calling Update directly instead of running a frame shows that a single update handles both
    // additions. It has to look at its queue again after the hooks have run.
    parent->Update();
    EXPECT_EQ(parent->CountChildEntries(second.Get()), 1u) << "applied within the same update";
    EXPECT_EQ(Entries("begin:", mark), (Strings{"begin:first", "begin:second"}));
}

TEST_F(JobTreeTest, UnknownTaskKindShowsTheBoxAndQueuesNothing) {
    auto child = Job("c");
    // None of these is a kind PostTask accepts. Each call answers 0 and shows one box, and it
    // takes no reference on the child, whose count is still 1 at the end.
    for (const std::int32_t kind : {0, 7, -1}) {
        EXPECT_EQ(root->PostTask(kind, child.Get(), 0), 0);
    }
    root->RunFrame();
    EXPECT_EQ(root->CountChildEntries(child.Get()), 0u);
    EXPECT_EQ(child->RefCountForTesting(), 1);
    EXPECT_EQ(BoxTexts(), (Strings{"不正なタスクです", "不正なタスクです", "不正なタスクです"}));
    ASSERT_FALSE(platform::RecordedMessageBoxes().empty());
    EXPECT_EQ(platform::RecordedMessageBoxes()[0].caption, "エラー");
}

TEST_F(JobTreeTest, BadEnumerationHandlesShowTheBoxAndAreNotFreed) {
    auto parent = Job("p"), child = Job("c"), other = Job("o");
    parent->AddChild(child.Get(), 0);
    auto* forward = parent->EnumChildren();
    auto* reverse = parent->EnumChildrenReverse();
    auto* foreign = other->EnumChildren();
    // A handle is good only for the job and the direction it was opened with. The seven calls from
    // here on pass null, a handle of the other direction or one of another job, and each shows one
    // box.
    EXPECT_EQ(parent->NextChild(nullptr), nullptr);
    EXPECT_EQ(parent->NextChild(reverse), nullptr);
    EXPECT_EQ(parent->NextChild(foreign), nullptr);
    EXPECT_EQ(parent->PrevChild(forward), nullptr);
    EXPECT_EQ(parent->EndEnumChildren(reverse), 0);
    EXPECT_EQ(parent->EndEnumChildrenReverse(forward), 0);
    EXPECT_EQ(parent->EndEnumChildrenReverse(nullptr), 0);
    EXPECT_EQ(BoxTexts().size(), 7u);
    for (const auto& text : BoxTexts()) EXPECT_EQ(text, "KLibJob::列挙ハンドルが異常です");
    // The handles still work: none was freed by a failed call.
    EXPECT_EQ(parent->NextChild(forward), child.Get());
    EXPECT_EQ(parent->PrevChild(reverse), child.Get());
    parent->EndEnumChildren(forward);
    parent->EndEnumChildrenReverse(reverse);
    other->EndEnumChildren(foreign);
    // Still seven: using and ending the handles the right way added no box.
    EXPECT_EQ(BoxTexts().size(), 7u);
}

TEST_F(JobTreeTest, SetParentOnARootJobFails) {
    auto parent = Job("p");
    auto inner = ref_ptr<KLibRootJob>::New();
    EXPECT_EQ(inner->SetParent(parent.Get(), 3), E_FAIL);
    EXPECT_EQ(inner->GetParent(), nullptr);
    // Being listed and having a link are separate here. p lists the inner root under key 3, yet
    // following GetParent upwards from it stops at once.
    parent->AddChild(inner.Get(), 3);
    EXPECT_EQ(inner->GetParent(), nullptr) << "a root job added below another keeps no link";
    EXPECT_EQ(parent->CountChildEntries(inner.Get()), 1u);
}

TEST_F(JobTreeTest, AJobIsNeverAddedBelowItself) {
    auto a = Job("a"), b = Job("b");
    a->AddChild(b.Get(), 0);
    // a is already above b, so this would close a loop that no walk could leave; the next line
    // tries the same with a alone. a has no parent, so the rule about equal keys is not what stops
    // either call.
    b->AddChild(a.Get(), 1);
    a->AddChild(a.Get(), 2);
    EXPECT_FALSE(a->HasParent());
    EXPECT_EQ(b->CountChildEntries(a.Get()), 0u);
    EXPECT_EQ(a->CountChildEntries(a.Get()), 0u);
}

// Moves while the child's addition is still queued on the old parent: the
// addition moves with it, so the child is listed once and begins once.
TEST_F(JobTreeTest, MoveWhileTheAdditionIsQueuedListsTheChildOnce) {
    auto p = Job("p"), q = Job("q"), child = Job("c");
    root->AddChild(p.Get(), 0);
    root->AddChild(q.Get(), 1);
    root->RunFrame();
    // The three adds use the keys 1, 2 and 3 because a repeated key would be ignored. No frame
    // runs between them, so the addition is still queued each time the child moves on.
    p->AddChild(child.Get(), 1);
    q->AddChild(child.Get(), 2);
    p->AddChild(child.Get(), 3);  // and back, under yet another key
    root->RunFrame();
    EXPECT_EQ(p->CountChildEntries(child.Get()), 1u);
    EXPECT_EQ(q->CountChildEntries(child.Get()), 0u);
    EXPECT_EQ(child->GetParent(), p.Get());
    EXPECT_EQ(child->GetKey(), 3);
    EXPECT_EQ(Entries("begin:c"), Strings{"begin:c"});
    EXPECT_EQ(child->RefCountForTesting(), 2) << "the test's reference and the tree's";
    // Clear ends the children within the call. The single end entry shows that the moves left no
    // second listing behind.
    root->Clear();
    EXPECT_EQ(Entries("end:c"), Strings{"end:c"});
    EXPECT_EQ(child->IsActive(), nullptr);
}

TEST_F(JobTreeTest, MoveOfAnAdditionThatTheRunningPassHasNotReachedYet) {
    auto p = Job("p"), q = Job("q"), first = Job("first"), moved = Job("moved");
    root->AddChild(p.Get(), 0);
    root->AddChild(q.Get(), 1);
    root->RunFrame();
    // p's queue holds first and then moved. This hook runs when first is added and takes moved to
    // q before the pass gets to it, so the pass must not add moved to p afterwards or begin it
    // twice.
    first->onActivate = [&] { q->AddChild(moved.Get(), 5); };
    p->AddChild(first.Get(), 0);
    p->AddChild(moved.Get(), 1);
    root->RunFrame();
    EXPECT_EQ(p->CountChildEntries(moved.Get()), 0u);
    EXPECT_EQ(q->CountChildEntries(moved.Get()), 1u);
    EXPECT_EQ(moved->GetParent(), q.Get());
    EXPECT_EQ(Entries("begin:moved"), Strings{"begin:moved"});
    EXPECT_EQ(moved->RefCountForTesting(), 2);
}

TEST_F(JobTreeTest, ChildrenOfADestroyedParentDetachSafely) {
    auto child = Job("c"), movedAway = Job("m"), newParent = Job("n");
    {
        // At the end of the block p is destroyed while it lists two children: one whose link names
        // p, and one whose link already names n.
        auto parent = Job("p");
        parent->AddChild(child.Get(), 0);
        parent->AddChild(movedAway.Get(), 1);
        newParent->AddChild(movedAway.Get(), 2);  // still listed by p until p's next update
        EXPECT_EQ(parent->CountChildEntries(movedAway.Get()), 1u);
    }
    EXPECT_EQ(Entries("dtor:"), Strings{"dtor:p"});
    // A dying parent clears the link and key of a child that still points to it, so a later Detach
    // finds no parent and answers 0. The link of the other child names n and is left alone.
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetKey(), 0);
    EXPECT_EQ(child->Detach(), 0);
    EXPECT_EQ(movedAway->GetParent(), newParent.Get());
    EXPECT_EQ(movedAway->GetKey(), 2);
    EXPECT_EQ(child->RefCountForTesting(), 1);
    // The test's reference and n's. The one p held through its stale entry was released with p.
    EXPECT_EQ(movedAway->RefCountForTesting(), 2);
}

TEST_F(JobTreeTest, HookMovingASiblingDuringTheWalk) {
    auto a = Job("a"), b = Job("b"), c = Job("c"), q = Job("q");
    root->AddChild(a.Get(), 1);
    root->AddChild(b.Get(), 2);
    root->AddChild(c.Get(), 3);
    root->AddChild(q.Get(), 4);
    root->RunFrame();
    a->onExec = [&] {
        // b is the entry the root's walk would visit next, and it is taken out of the list while
        // a, the one before it, is still running.
        if (b->GetParent() != q.Get()) q->AddChild(b.Get(), 0);
    };
    const std::size_t mark = log.size();
    root->RunFrame();
    // Without the move the order would be a, b, c, q. The walk goes on with c, skipping nobody,
    // and meets b once, below q.
    EXPECT_EQ(Entries("exec:", mark), (Strings{"exec:a", "exec:c", "exec:q", "exec:b"}));
}

TEST_F(JobTreeTest, EndHookMovingASiblingDuringTheRemovalWalk) {
    auto top = Job("top"), d1 = Job("d1"), d2 = Job("d2"), d3 = Job("d3"), q = Job("q");
    top->AddChild(d1.Get(), 1);
    top->AddChild(d2.Get(), 2);
    top->AddChild(d3.Get(), 3);
    root->AddChild(top.Get(), 0);
    root->AddChild(q.Get(), 1);
    root->RunFrame();
    // d3 has the highest key, so it ends first, at a time when d2 is still waiting for its own
    // turn in the removal.
    d3->onEnd = [&] { q->AddChild(d2.Get(), 9); };
    top->Detach();
    root->RunFrame();
    // d2 has left the subtree before the walk reaches it, so it gets no end hook and stays active
    // below q. The walk goes on with d1 and then top.
    EXPECT_EQ(Entries("end:"), (Strings{"end:d3", "end:d1", "end:top"}));
    EXPECT_EQ(d2->GetParent(), q.Get());
    EXPECT_EQ(q->CountChildEntries(d2.Get()), 1u);
    EXPECT_EQ(d2->IsActive(), root.Get());
}

// A long list of children, as a page of text makes: added in one pass or one
// by one, they stand in key order with equal keys in insertion order; a
// batch of removals posted in any order, some jobs twice, removes each
// child the last of its postings names, with that posting's hooks, and
// leaves the others in their order.
TEST_F(JobTreeTest, ALongListOfChildrenKeepsItsOrderThroughBatchesOfChanges) {
    constexpr int kCount = 60;
    // Gives keys from -2 to 2, twelve children each. Children 0 to 4 get -2, 0, 2, -1 and 1, so
    // neighbours never share a key and the list order differs from the order of insertion.
    auto keyOf = [](int i) { return (i * 7) % 5 - 2; };
    auto name = [](const std::string& prefix, int i) { return prefix + std::to_string(i); };
    // What removal, if any, child i gets: 0 none, 1 removed, 2 removed then
    // moved away, 3 moved away then removed.
    auto fateOf = [](int i) { return (i * 5) % 4; };
    // The posting order, scrambled against the list's.
    std::vector<int> postingOrder;
    // 37 and 60 have no common factor, so each child turns up exactly once: 0, 37, 14, 51 and so
    // on.
    for (int i = 0; i < kCount; ++i) postingOrder.push_back((i * 37) % kCount);

    // The cast to RecJob holds only because the parents passed in here list nothing but jobs made
    // by Job.
    auto names = [](KLibJob* parent) {
        std::vector<std::string> out;
        KLibJob::EnumHandle* handle = parent->EnumChildren();
        while (KLibJob* child = parent->NextChild(handle)) out.push_back(static_cast<RecJob*>(child)->Name());
        parent->EndEnumChildren(handle);
        return out;
    };
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "in the active tree" : "detached");
        // The log is not cleared between the rounds, so the names have to differ. The prefix is
        // also cut off again below to get back a child's number.
        const std::string prefix = active ? "a" : "d";
        auto parent = Job(prefix);
        if (active) {
            root->AddChild(parent.Get(), 0);
            root->RunFrame();
        }
        std::vector<ref_ptr<RecJob>> children;
        for (int i = 0; i < kCount; ++i) {
            children.push_back(Job(name(prefix, i)));
            parent->AddChild(children.back().Get(), keyOf(i));
        }
        // In the active tree all 60 additions are still queued and this frame applies them in one
        // pass. The detached parent has applied each one as it came.
        if (active) root->RunFrame();
        std::vector<std::string> expected;
        // Keys on the outside and insertion order on the inside give the order the list has to
        // have, equal keys included.
        for (int key = -2; key <= 2; ++key) {
            for (int i = 0; i < kCount; ++i) {
                if (keyOf(i) == key) expected.push_back(name(prefix, i));
            }
        }
        EXPECT_EQ(names(parent.Get()), expected);

        const std::size_t mark = log.size();
        for (int i : postingOrder) {
            KLibJob* child = children[i].Get();
            // The fate comes to i modulo 4, so 15 children get each of the four. Those with 0 get
            // no posting and must keep their place.
            switch (fateOf(i)) {
                case 1: parent->PostTask(kTaskRemoveChild, child, 0); break;
                case 2:
                    parent->PostTask(kTaskRemoveChild, child, 0);
                    parent->PostTask(kTaskRemoveMoved, child, 0);
                    break;
                case 3:
                    parent->PostTask(kTaskRemoveMoved, child, 0);
                    parent->PostTask(kTaskRemoveChild, child, 0);
                    break;
            }
        }
        if (active) {
            root->RunFrame();
        } else {
            // PostTask leaves its tasks queued on a detached parent too, and no frame reaches that
            // parent, so the update has to be called by hand.
            parent->Update();
        }
        std::vector<std::string> left;
        std::vector<std::string> ended;
        for (const std::string& entry : expected) {
            const int i = std::stoi(entry.substr(prefix.size()));
            if (fateOf(i) == 0) left.push_back(entry);
            // Only the children whose last posting is kTaskRemoveChild end with hooks, and only in
            // the active tree. Fate 2 ends in kTaskRemoveMoved and so runs none.
            if (active && (fateOf(i) == 1 || fateOf(i) == 3)) ended.push_back("end:" + entry);
        }
        EXPECT_EQ(names(parent.Get()), left);
        // End hooks run children last key first, so compare as sets.
        std::vector<std::string> endHooks = Entries("end:", mark);
        std::sort(endHooks.begin(), endHooks.end());
        std::sort(ended.begin(), ended.end());
        EXPECT_EQ(endHooks, ended);
        for (int i = 0; i < kCount; ++i) {
            // Fate 2 is no longer listed but still names the parent, since that removal leaves the
            // link alone and nothing has set a new one.
            EXPECT_EQ(children[i]->GetParent(), fateOf(i) == 0 || fateOf(i) == 2 ? parent.Get() : nullptr)
                << name(prefix, i);
            EXPECT_EQ(children[i]->RefCountForTesting(), fateOf(i) == 0 ? 2 : 1) << name(prefix, i);
        }
        if (active) root->Clear();
    }
}

}  // namespace
