// The root job's frame: filing into sprite list, input list and render
// groups, the change pass, the draw pass, the focus and the input pass.
// Sprites, group sprites, input sprites, draw targets, dirty sets, mouse and
// keyboard are fakes built on the kernel's job and the device interfaces: the
// root job reaches sprites only through the job's own operations.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "device/draw_target.h"
#include "device/input.h"
#include "device/mouse.h"
#include "device/multi_rects.h"
#include "kernel/factory.h"
#include "kernel/frame_activity.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "platform/system/clock.h"
#include "platform/message_boxes/message_box.h"
#include "sprite/sprite_draw_state.h"
#include "tests/fixtures/null_devices.h"


namespace {

using Log = std::vector<std::string>;
using Strings = std::vector<std::string>;
using RectValues = std::array<std::int32_t, 4>;

// Points at the running fixture's log from SetUp until the end of TearDown and is null otherwise,
// so a note made outside a test is dropped instead of being written into a vector that no longer
// exists.
Log* g_log = nullptr;

void Note(const std::string& entry) {
    if (g_log) g_log->push_back(entry);
}

// Turns a rectangle into an array that EXPECT_EQ compares and prints element by element.
RectValues Values(const KLibRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// The form rectangles take in log entries: {16, 0, 32, 32} becomes "16,0,32,32". Expected strings
// in the tests depend on this exact order and on there being no spaces.
std::string Text(const KLibRect& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}

// A dirty set that neither merges nor snaps to a grid: rectangles stay in the order they were
// added, duplicates included, so tests can compare exact lists. While the all-dirty flag is set,
// the set reads as one rectangle, its frame, whatever else is stored, until Clear drops both.
class FakeMultiRects final : public KLibCounted<IKMultiRects> {
public:
    FakeMultiRects() { ++made; }
    void Clear() override {
        rects.clear();
        allDirty = false;
        ++clears;
    }
    // A null rectangle means everything is dirty. Rectangles added after that are still stored,
    // but Count and GetRects go on reporting the frame alone until Clear.
    void AddRect(const KLibRect* rect) override {
        if (!rect) {
            allDirty = true;
            return;
        }
        rects.push_back(*rect);
    }
    // An all-dirty source is copied as its frame rectangle, not as the flag: a 640 by 480 source
    // adds {0, 0, 640, 480}. The source's array pointer is read once before the loop, so `other`
    // has to be a different set, since adding may move this set's storage.
    void AddFrom(IKMultiRects* other) override {
        const std::int32_t count = other->Count();
        const KLibRect* source = other->GetRects();
        for (std::int32_t i = 0; i < count; ++i) AddRect(&source[i]);
    }
    void AddQuad(const KLibVector3*) override {}
    // Keeps the state's address, not its contents. Tests use that to tell a sprite's current state
    // from its previous one, and the order in which they were added.
    void AddDrawState(const KLibSpriteDrawState* state) override {
        addedStates.push_back(state);
        // A state's box as a rectangle, where a test asks for it.
        if (statesAddRects && state->visible) {
            // Positions are floats and are cut to whole pixels. A state at (32, 64) with size 16
            // by 32 becomes {32, 64, 48, 96}.
            const auto x = static_cast<std::int32_t>(state->position.x);
            const auto y = static_cast<std::int32_t>(state->position.y);
            rects.push_back(KLibRect{x, y, x + state->size.width, y + state->size.height});
        }
    }
    std::int32_t Count() override { return allDirty ? 1 : static_cast<std::int32_t>(rects.size()); }
    const KLibRect* GetRects() override { return allDirty ? &frame : rects.data(); }
    const KLibRect* GetBounds() override { return nullptr; }
    // Only records the grid. Rectangles already stored and the all-dirty flag stay as they are,
    // and nothing added later is aligned to the cells.
    void SetupGrid(const KLibRect* gridFrame, const KLibSize* cellSize) override {
        frame = *gridFrame;
        cell = *cellSize;
        gridSet = true;
    }

    // Reads through GetRects and Count rather than the stored vector, so an all-dirty set shows up
    // as its one frame rectangle, just as the root job would see it.
    std::vector<RectValues> RectList() {
        std::vector<RectValues> out;
        const KLibRect* list = GetRects();
        for (std::int32_t i = 0; i < Count(); ++i) out.push_back(Values(list[i]));
        return out;
    }

    // Counts constructions over the whole test process and is not reset between tests, so a test
    // has to compare it with a value taken beforehand.
    static inline int made = 0;
    // Shared by all the fake sets, because the root job makes its own sets and a test cannot
    // configure each of them. A test that turns it on has to turn it off again, or later tests get
    // extra rectangles.
    static inline bool statesAddRects = false;
    std::vector<KLibRect> rects;
    bool allDirty = false;
    KLibRect frame{0, 0, 640, 480};
    KLibSize cell;
    bool gridSet = false;
    int clears = 0;
    std::vector<const KLibSpriteDrawState*> addedStates;
};

// A draw target whose type a test can change at will; the type decides which passes the root job
// runs. It draws nothing: a clear becomes a log entry carrying the target's name, and its dirty
// set is a fake that tests fill directly.
class FakeDrawTarget final : public KLibCounted<IKDrawTarget> {
public:
    FakeDrawTarget() { dirty = ref_ptr<FakeMultiRects>::New(); }
    std::int32_t GetType() override { return type; }
    HRESULT SetSize(const KLibSize* newSize) override {
        size = *newSize;
        const KLibRect frame{0, 0, size.width, size.height};
        const KLibSize cell{16, 32};
        dirty->SetupGrid(&frame, &cell);
        return S_OK;
    }
    const KLibSize* GetSize() override { return &size; }
    HRESULT SetClearColor(std::uint32_t) override { return S_OK; }
    HRESULT Clear(const KLibRect* rect) override {
        Note("clear:" + name + ":" + Text(*rect));
        return S_OK;
    }
    IKMultiRects* GetDirtyRects() override { return dirty.Get(); }
    // Hands out the address of a plain int as the surface. It differs from target to target, so a
    // test can tell where a sprite was drawn, but it may only be compared and no method may be
    // called through it.
    IKBg* GetSurface() override { return reinterpret_cast<IKBg*>(&surfaceTag); }

    std::string name = "frame";
    std::int32_t type = 1;
    KLibSize size;
    ref_ptr<FakeMultiRects> dirty;
    int surfaceTag = 0;
};

// A job with a sprite's draw states, as the sprite classes give them.
class TestSprite : public KLibJob {
public:
    TestSprite() {
        // Set by hand on both states, because the recording fakes' UpdateDrawState copies states
        // and calculates nothing.
        m_current.computed = 1;
        m_previous.computed = 1;
        SetKind(kJobKindSprite);
    }
    KLibSpriteDrawState* GetDrawState() override { return &m_current; }
    KLibSpriteDrawState* GetPrevDrawState() override { return &m_previous; }
    // This is the requested size, not the one in the current state. Code that needs the size in
    // the draw state, such as the told-ahead test, has to write State().size itself.
    KLibSize* GetSizePtr() override { return &m_requested.size; }
    // Adds the current area to the dirty set of the target the sprite was last updated for. A
    // hidden sprite, or one outside a root job's tree, returns at once, and then `reset` has no
    // effect either. The reset puts both states back to their default values, which also drops
    // their target and the computed mark set by the constructor.
    void InvalidateDrawArea(bool reset) override {
        if (!m_current.visible || !IsActive()) return;
        if (m_current.target) {
            if (IKMultiRects* dirty = m_current.target->GetDirtyRects()) dirty->AddDrawState(&m_current);
        }
        if (reset) m_current = m_previous = KLibSpriteDrawState();
    }

protected:
    KLibSpriteDrawState m_requested;
    KLibSpriteDrawState m_current;
    KLibSpriteDrawState m_previous;
};

// A sprite that takes input, with the navigation record an input sprite keeps.
class TestInputSprite : public TestSprite {
public:
    TestInputSprite() { SetKind(kJobKindInput | kJobKindSprite); }
    // Asks the root job rather than keeping a flag, so it cannot disagree with GetFocus. A sprite
    // outside the tree has no root and so no focus.
    bool HasFocus() {
        KLibRootJob* root = IsActive();
        return root && root->GetFocus() == this;
    }
    // Null tells the root job that the sprite takes no part in keyboard navigation. In the tests
    // such a sprite gets input without the keyboard and is not chosen as first focus.
    const NavigationRecord* GetNavigation() override { return m_hasNavigation ? &m_navigation : nullptr; }
    // Copies the record, so the caller's may be a temporary. Null withdraws the record: the old
    // values stay stored, but GetNavigation no longer gives them out.
    void SetNavigation(const NavigationRecord* record) {
        m_hasNavigation = record != nullptr;
        if (record) m_navigation = *record;
    }

private:
    bool m_hasNavigation = false;
    NavigationRecord m_navigation;
};

// What every fake sprite records: its state updates and its drawing.
template <class Base>
class Recording : public Base {
public:
    explicit Recording(std::string name) : name(std::move(name)) {}

    // The return value is whatever the test put in `changes`, and tells the root job whether the
    // sprite's areas need redrawing. The parent state and target are kept so that tests can check
    // what was passed down.
    bool UpdateDrawState(const KLibSpriteDrawState* parent, IKDrawTarget* target) override {
        Note("update:" + name);
        lastParent = parent;
        lastTarget = target;
        // The copy has to come before the target is stored. After the first update the previous
        // state therefore still names no target, and after the second both states name one; the
        // change pass test relies on that difference.
        this->m_previous = this->m_current;
        this->m_current.target = target;
        return changes;
    }
    // The right and bottom edges lie outside: a box from 0 to 40 is hit at 39 and not at 40.
    bool HitTest(const KLibPoint& point) override {
        return hitBox.left <= point.x && point.x < hitBox.right && hitBox.top <= point.y && point.y < hitBox.bottom;
    }
    void PreDraw() override { Note("pre:" + name); }
    // One entry per rectangle, so the log shows both how often a sprite was drawn and in which
    // order relative to the others.
    HRESULT Draw(IKBg* surface, const KLibSpriteDrawState* state, const KLibRect* rect) override {
        Note("draw:" + name + ":" + Text(*rect));
        lastSurface = surface;
        lastDrawnState = state;
        return S_OK;
    }
    void PostDraw() override { Note("post:" + name); }
    // The end hook is logged as "end:", which lets the Clear test see the order in which jobs are
    // ended.
    void KillThread() override { Note("end:" + name); }

    KLibSpriteDrawState& State() { return this->m_current; }
    // Places the sprite: its world position and size, and where it is hit.
    void Place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
        // The position goes into the current state, but the size goes through GetSizePtr into the
        // requested one. The hit box is a separate copy, so changing State().position later does
        // not move where the sprite is hit.
        this->m_current.position = KLibVector3{static_cast<float>(x), static_cast<float>(y), 0.0f};
        this->GetSizePtr()->width = width;
        this->GetSizePtr()->height = height;
        hitBox = KLibRect{x, y, x + width, y + height};
    }

    std::string name;
    bool changes = false;
    KLibRect hitBox{};
    const KLibSpriteDrawState* lastParent = nullptr;
    IKDrawTarget* lastTarget = nullptr;
    IKBg* lastSurface = nullptr;
    const KLibSpriteDrawState* lastDrawnState = nullptr;
};

class FakeSprite final : public Recording<TestSprite> {
public:
    // The kind replaces the one set by the base class. In these tests a sprite of kind 0x3 goes
    // through the draw pass, while one of kind 0x1 is filed in the sprite list and gets no draw
    // calls.
    FakeSprite(std::string spriteName, std::uint32_t kind) : Recording(std::move(spriteName)) { SetKind(kind); }
};

class FakeGroup final : public Recording<TestSprite> {
public:
    // The target takes the group's name, so a clear of the group's target would be logged apart
    // from a clear of the frame. The name is read from the member, since the parameter has already
    // been moved from.
    FakeGroup(std::string groupName, std::uint32_t kind) : Recording(std::move(groupName)), kind(kind) {
        target = ref_ptr<FakeDrawTarget>::New();
        target->name = name;
    }
    // Answers from the fake's own field and counts the call, which is how a test proves that a
    // frame reads the kind once.
    std::uint32_t GetKind() override {
        ++kindReads;
        return kind;
    }
    IKDrawTarget* GetDrawTarget() override { return target.Get(); }
    void SetOuterTarget(IKDrawTarget* outerTarget) override { outer = outerTarget; }
    // Null is recorded as well: it is what a group receives when the group below it is frozen.
    void MergeOuterDirty(IKMultiRects* changes) override {
        Note("merge:" + name);
        merged.push_back(changes);
    }
    void EndLayer() override { Note("endlayer:" + name); }

    std::uint32_t kind;
    int kindReads = 0;
    ref_ptr<FakeDrawTarget> target;
    IKDrawTarget* outer = nullptr;
    std::vector<IKMultiRects*> merged;
};

class FakeUISprite final : public Recording<TestInputSprite> {
public:
    // SetKind here replaces the kind given by TestInputSprite. The tests pass 0x3001 for a modal
    // window and 0x5001 for a script window.
    explicit FakeUISprite(std::string spriteName, std::uint32_t kind = 0x1001) : Recording(std::move(spriteName)) {
        SetKind(kind);
    }
    // Flags are printed in decimal, followed by a mark for each device that was passed:
    // "input:nav:0:mouse:keys" has both, "input:u:0:mouse" has no keyboard. The handler reports
    // false in every case.
    bool OnInput(std::uint32_t flags, IKMouse* mouse, IKInput* keyboard) override {
        Note("input:" + name + ":" + std::to_string(flags) + (mouse ? ":mouse" : "") + (keyboard ? ":keys" : ""));
        return false;
    }
    void OnFocusGained(bool byPointer) override { Note("gain:" + name + (byPointer ? ":pointer" : "")); }
    void OnFocusLost(bool byPointer) override { Note("lose:" + name + (byPointer ? ":pointer" : "")); }
    // Without an argument the sprite gets a default record, whose links let each arrow key search
    // in its own direction. The record is copied, so handing over the address of the parameter is
    // enough.
    void Navigable(KLibJob::NavigationRecord record = {}) { SetNavigation(&record); }
};

class FakeMouse final : public NullMouse {
public:
    // Starts far outside the 640 by 480 view, so a sprite lying within the view is not hit until a
    // test moves the pointer.
    FakeMouse() { position = {-1000, -1000}; }
    // The fake does not reset the flag after a frame. The pointer counts as moved in each frame
    // until the test sets it back.
    bool HasMoved() override { return moved; }
    void ResetCursorIdle() override { ++idleResets; }
    // Replaces the earlier pair, so the list shows the last call alone, with the view first and
    // the logical rectangle second.
    void SetRects(const KLibRect* view, const KLibRect* logical) override {
        rectsSet = {Values(*view), Values(*logical)};
    }

    bool moved = false;
    int idleResets = 0;
    std::vector<RectValues> rectsSet;
};

class FakeInput final : public NullInput {
public:
    // Records each query, also those answered with 0, so a test can check which actions the root
    // job asked for and where it stopped asking.
    std::uint32_t GetAction(std::uint32_t action) override {
        asked.push_back(action);
        auto found = actions.find(action);
        return found == actions.end() ? 0 : found->second;
    }

    // Makes an action fire this frame (0x111: went down).
    void Press(std::uint32_t action) { actions[action] = 0x111; }

    std::map<std::uint32_t, std::uint32_t> actions;
    std::vector<std::uint32_t> asked;
};

// Puts a factory for T under the class id. The root job makes its draw target and dirty sets
// through the interface manager, so registering a fake this way is enough for it to be used.
template <class T>
void Register(IKInterfaceMng* mng, const CLSID& clsid) {
    ref_ptr<IKFactory> factory;
    factory.ResetCom(new KLibFactory<T>());
    mng->RegisterFactory(clsid, factory.Get());
}

// Each test gets its own interface manager, log and root job. The helpers add sprites in drawing
// order: one added later to the same parent lies above the earlier ones and is met first by hit
// tests and input delivery.
class RootJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = &log;
        platform::ClearRecordedMessageBoxes();
        // The fakes are registered before the built-in classes: the first
        // registration of a class wins, so they stay when real draw targets
        // and dirty sets are built in.
        auto* mng = new KLibInterfaceMngClass;
        mng->AddRef();
        ASSERT_EQ(SetInterfaceMng(mng), S_OK);
        Register<FakeDrawTarget>(mng, CLSID_KLibDrawTarget2D);
        Register<FakeMultiRects>(mng, CLSID_KLibMultiRects);
        mng->SetUp();
        root = ref_ptr<KLibRootJob>::New();
    }
    // The root job goes first, while the manager and the log are still in place, so hooks that run
    // as it is torn down can still write. The log pointer is cleared last, before the fixture and
    // its log are destroyed.
    void TearDown() override {
        root.Reset();
        ReleaseInterfaceMng();
        g_log = nullptr;
    }

    // The frame's target made through the registry, with a clean dirty set.
    FakeDrawTarget* UseFrame(std::int32_t type = 1) {
        const KLibSize size{640, 480};
        root->SetFrameSize(&size);
        auto* target = static_cast<FakeDrawTarget*>(root->GetDrawTarget());
        target->type = type;
        target->dirty->Clear();
        return target;
    }

    // Input services and a view for the first keyboard focus; the input pass
    // alone runs.
    void UseInput() {
        // A target of type 3 runs neither the change pass nor the draw pass, so the log holds just
        // input and focus entries.
        UseFrame(3);
        mouse = ref_ptr<FakeMouse>::New();
        keys = ref_ptr<FakeInput>::New();
        root->SetInputDevices(mouse.Get(), keys.Get());
        const KLibRect screen{0, 0, 640, 480};
        const KLibRect view{0, 0, 640, 480};
        root->SetInputRects(&screen, &view);
    }

    // Adds the job to the tree and returns the reference, so a test that lets go of its reference
    // leaves the job alive in the tree.
    template <class T>
    ref_ptr<T> Add(KLibJob* parent, ref_ptr<T> job, std::int32_t key = 0) {
        parent->AddChild(job.Get(), key);
        return job;
    }
    // A null parent stands for the root job. The same holds for Group and UI.
    ref_ptr<FakeSprite> Sprite(const std::string& name, std::uint32_t kind = 0x3, KLibJob* parent = nullptr) {
        return Add(parent ? parent : root.Get(), ref_ptr<FakeSprite>::New(name, kind));
    }
    ref_ptr<FakeGroup> Group(const std::string& name, std::uint32_t kind, KLibJob* parent = nullptr) {
        return Add(parent ? parent : root.Get(), ref_ptr<FakeGroup>::New(name, kind));
    }
    ref_ptr<FakeUISprite> UI(const std::string& name, std::int32_t x, std::int32_t y, std::int32_t size = 40,
                             std::uint32_t kind = 0x1001, KLibJob* parent = nullptr) {
        auto sprite = ref_ptr<FakeUISprite>::New(name, kind);
        // Placed before it joins the tree, so the first frame that walks it already finds its
        // position and hit box.
        sprite->Place(x, y, size, size);
        return Add(parent ? parent : root.Get(), sprite);
    }

    // The log entries with the prefix, from `from` on.
    Strings Entries(const std::string& prefix, std::size_t from = 0) const {
        Strings out;
        for (std::size_t i = from; i < log.size(); ++i) {
            // rfind with a start of 0 can match at the beginning alone, which makes this a prefix
            // test: "draw:a" is not found inside a longer entry.
            if (log[i].rfind(prefix, 0) == 0) out.push_back(log[i]);
        }
        return out;
    }
    // Keeps the order of the log across all the prefixes, which is what lets a test check how
    // clears, draws and hooks interleave.
    Strings EntriesOf(std::initializer_list<const char*> prefixes, std::size_t from = 0) const {
        Strings out;
        for (std::size_t i = from; i < log.size(); ++i) {
            for (const char* prefix : prefixes) {
                if (log[i].rfind(prefix, 0) == 0) {
                    out.push_back(log[i]);
                    // An entry that matches two of the prefixes is still taken once.
                    break;
                }
            }
        }
        return out;
    }

    // Valid once UseFrame or SetFrameSize has made the sets, and while the fakes are the
    // registered classes.
    FakeMultiRects* FrameSet() { return static_cast<FakeMultiRects*>(root->GetFrameDirtyRects()); }

    Log log;
    ref_ptr<FakeMouse> mouse;
    ref_ptr<FakeInput> keys;
    ref_ptr<KLibRootJob> root;
};

// Construction, services and the frame target.

TEST_F(RootJobTest, IsMadeThroughTheInterfaceManager) {
    Register<KLibRootJob>(GetInterfaceMng(), CLSID_KLibRootJob);
    ref_ptr<KLibRootJob> made;
    ASSERT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibRootJob, made.GetOutAddress()), S_OK);
    ASSERT_TRUE(made);
    // A root job counts as its own root, so it is active without having a parent.
    EXPECT_EQ(made->IsActive(), made.Get());
    EXPECT_TRUE(made->IsDrawEnable());
    EXPECT_EQ(made->GetDrawTarget(), nullptr);
    EXPECT_EQ(made->GetFocus(), nullptr);
    // A frame has to succeed with no target, no devices and no children.
    EXPECT_EQ(made->RunFrame(), S_OK);
}

TEST_F(RootJobTest, SetFrameSizeMakesTheTargetAndFourGriddedSets) {
    // The counter runs on through the whole process, so the difference is what counts: one set for
    // the target and four for the root job make 5.
    const int before = FakeMultiRects::made;
    const KLibSize size{640, 480};
    root->SetFrameSize(&size);
    auto* target = static_cast<FakeDrawTarget*>(root->GetDrawTarget());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->size.width, 640);
    EXPECT_EQ(target->size.height, 480);
    EXPECT_TRUE(target->dirty->allDirty) << "the first frame draws everything";
    EXPECT_EQ(FakeMultiRects::made - before, 5)
        << "the target's own set and the frame, current, previous and told-ahead sets";
    ASSERT_NE(FrameSet(), nullptr);
    EXPECT_TRUE(FrameSet()->gridSet);
    EXPECT_EQ(Values(FrameSet()->frame), (RectValues{0, 0, 640, 480}));
    EXPECT_EQ(FrameSet()->cell.width, 16);
    EXPECT_EQ(FrameSet()->cell.height, 32);
    ASSERT_NE(root->GetFrameSize(), nullptr);
    EXPECT_EQ(root->GetFrameSize()->width, 640);
    EXPECT_EQ(root->GetCurrentDrawTarget(), target) << "no group was opened yet";
}

TEST_F(RootJobTest, WithoutADrawTargetClassTheFramesOnlyWalk) {
    // Drops the manager that knows the fakes. The root job asks the current manager when it makes
    // the target, so the one made before this point does not help it.
    ReleaseInterfaceMng();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    const KLibSize size{640, 480};
    root->SetFrameSize(&size);
    EXPECT_EQ(root->GetDrawTarget(), nullptr);
    EXPECT_EQ(root->GetFrameSize(), nullptr);
    auto sprite = Sprite("s");
    root->RunFrame();
    EXPECT_EQ(root->SpriteList().size(), 1u) << "the walk still files";
    EXPECT_EQ(Entries("update:"), Strings{});
    EXPECT_EQ(Entries("pre:"), Strings{});
}

TEST_F(RootJobTest, SetDrawTargetMarksANewTargetAllDirtyAndTakesTheClearFlag) {
    auto target = ref_ptr<FakeDrawTarget>::New();
    root->SetDrawTarget(target.Get(), false);
    EXPECT_TRUE(target->dirty->allDirty);
    // One reference is the test's own and one is the root job's; setting a null target below
    // brings the count back to 1.
    EXPECT_EQ(target->RefCountForTesting(), 2);
    // Empties the set so that a second marking by the next call would be noticed.
    target->dirty->Clear();
    root->SetDrawTarget(target.Get(), true);
    EXPECT_FALSE(target->dirty->allDirty) << "the same target again is not marked";
    root->SetDrawTarget(nullptr, true);
    EXPECT_EQ(root->GetDrawTarget(), nullptr);
    EXPECT_EQ(target->RefCountForTesting(), 1);
}

TEST_F(RootJobTest, InputDevicesAndRects) {
    auto mouseService = ref_ptr<FakeMouse>::New();
    IKMouse* gotMouse = nullptr;
    // A recognizable address that is compared and not used as a device. A null start value could
    // not show the difference between an output left alone and one set to null.
    auto* untouched = reinterpret_cast<IKInput*>(&log);
    IKInput* gotKeys = untouched;
    const KLibRect screen{10, 20, 650, 500}, view{0, 0, 640, 480};
    root->SetInputRects(&screen, &view);
    EXPECT_TRUE(mouseService->rectsSet.empty());
    root->SetInputDevices(mouseService.Get(), nullptr);
    root->GetInputDevices(&gotMouse, &gotKeys);
    EXPECT_EQ(gotMouse, mouseService.Get());
    // The three are the test's own reference, the root job's and the one handed out, which the
    // caller has to release.
    EXPECT_EQ(mouseService->RefCountForTesting(), 3) << "held by the root job and handed out with a reference";
    gotMouse->Release();
    EXPECT_EQ(gotKeys, untouched) << "a service that is not set leaves its output alone";
    // With a mouse in place, the rectangles are passed on to it: the screen rectangle arrives
    // first and the view second.
    root->SetInputRects(&screen, &view);
    EXPECT_EQ(mouseService->rectsSet, (std::vector<RectValues>{{10, 20, 650, 500}, {0, 0, 640, 480}}));
    KLibRect gotScreen, gotView;
    root->GetInputRects(&gotScreen, &gotView);
    EXPECT_EQ(Values(gotScreen), Values(screen));
    EXPECT_EQ(Values(gotView), Values(view));
}

// Filing and passes.

struct PassCase {
    std::int32_t type;
    bool change;
    bool draw;
};

// Runs one frame per target type and checks which passes took place: an update entry stands for
// the change pass and a pre entry for the draw pass.
class PassesByTargetType : public RootJobTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PassesByTargetType, RunOnlyTheirPasses) {
    const PassCase& c = GetParam();
    FakeDrawTarget* target = UseFrame(c.type);
    // Marks everything dirty, so a missing draw entry cannot be put down to an empty dirty set.
    target->dirty->AddRect(nullptr);
    mouse = ref_ptr<FakeMouse>::New();
    root->SetInputDevices(mouse.Get(), nullptr);
    auto sprite = Sprite("s");
    auto button = UI("u", 0, 0);
    root->RunFrame();
    EXPECT_EQ(!Entries("update:s").empty(), c.change);
    EXPECT_EQ(!Entries("pre:s").empty(), c.draw);
    EXPECT_EQ(Entries("input:"), Strings{"input:u:0:mouse"}) << "the input pass runs for every type";
}

INSTANTIATE_TEST_SUITE_P(Types, PassesByTargetType,
                         ::testing::Values(PassCase{1, true, true}, PassCase{2, true, false},
                                           PassCase{0, false, false}, PassCase{3, false, false}),
                         [](const ::testing::TestParamInfo<PassCase>& info) {
                             // The suffix may hold just letters, digits and underscores, since it
                             // becomes part of the test's name.
                             return "type" + std::to_string(info.param.type);
                         });

TEST_F(RootJobTest, DrawingDisabledOnlyWalks) {
    UseInput();
    auto button = UI("u", 0, 0);
    button->Navigable();
    root->RunFrame();
    root->SetFocus(button.Get(), false);
    root->SetDrawEnable(false);
    // The pointer and the key give an input pass something to act on. That no handler ran and the
    // focus stayed shows the pass was left out, while the input list was still filled.
    mouse->position = {600, 400};
    keys->Press(kActionRight);
    const std::size_t mark = log.size();
    root->RunFrame();
    EXPECT_EQ(Entries("input:", mark), Strings{});
    EXPECT_EQ(root->GetFocus(), button.Get());
    EXPECT_EQ(root->InputList().size(), 1u);
}

TEST_F(RootJobTest, FilingBuildsTheListsInWalkOrder) {
    UseFrame();
    auto a = Sprite("a");
    // The plain job is no sprite and is not filed itself, but its children are still walked, so b
    // takes its place between a and u.
    auto plain = Add(root.Get(), ref_ptr<KLibJob>::New());
    auto b = Sprite("b", 0x1, plain.Get());
    auto u = UI("u", 0, 0);
    root->RunFrame();
    ASSERT_EQ(root->SpriteList().size(), 3u);
    EXPECT_EQ(root->SpriteList()[0].job, a.Get());
    EXPECT_EQ(root->SpriteList()[1].job, b.Get());
    EXPECT_EQ(root->SpriteList()[2].job, u.Get());
    EXPECT_EQ(root->SpriteList()[2].kind, 0x1001u);
    ASSERT_EQ(root->InputList().size(), 1u);
    EXPECT_EQ(root->InputList()[0].job, u.Get());
    ASSERT_EQ(root->RenderGroups().size(), 1u);
    EXPECT_EQ(root->RenderGroups()[0].first, 0u);
    // `last` is inclusive: three sprites give entries 0 to 2.
    EXPECT_EQ(root->RenderGroups()[0].last, 2u);
}

TEST_F(RootJobTest, FrameWithoutSpritesClearsAndReportsTheTargetEveryFrame) {
    FakeDrawTarget* target = UseFrame();
    // With no sprites nothing empties this set, so both rounds of the loop clear the same two
    // rectangles.
    target->dirty->rects = {KLibRect{0, 0, 16, 32}, KLibRect{32, 0, 48, 32}};
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const std::size_t mark = log.size();
        root->RunFrame();
        EXPECT_EQ(Entries("clear:", mark), (Strings{"clear:frame:0,0,16,32", "clear:frame:32,0,48,32"}));
        EXPECT_EQ(target->dirty->rects.size(), 2u) << "nothing empties the target's set";
        // Only the first rectangle is compared, because from the second round on the frame set
        // also holds the changes of the frame before.
        EXPECT_EQ(FrameSet()->RectList().front(), (RectValues{0, 0, 16, 32}));
    }
    // Sets the same target again purely to switch the clear flag off; the same target is not
    // marked all dirty a second time.
    root->SetDrawTarget(target, false);
    target->dirty->Clear();
    target->dirty->rects = {KLibRect{0, 0, 16, 32}};
    const std::size_t mark = log.size();
    root->RunFrame();
    EXPECT_EQ(Entries("clear:", mark), Strings{}) << "the clear flag is off";
}

TEST_F(RootJobTest, EachVisibleDrawingSpriteDrawsOncePerDirtyRectangle) {
    FakeDrawTarget* target = UseFrame();
    auto a = Sprite("a");
    // Filed but without the drawing kind, so the expected log below has no entry for it at all.
    auto listedOnly = Sprite("b", 0x1);
    auto hidden = Sprite("c");
    auto d = Sprite("d");
    hidden->State().visible = 0;
    target->dirty->rects = {KLibRect{0, 0, 16, 32}, KLibRect{16, 0, 32, 32}};
    root->RunFrame();
    // All rectangles are cleared before the first sprite draws, and each sprite finishes its
    // rectangles before the next one starts. The hidden sprite c still gets its pre and post
    // hooks, but no draw.
    EXPECT_EQ(EntriesOf({"clear:", "pre:", "draw:", "post:"}),
              (Strings{"clear:frame:0,0,16,32", "clear:frame:16,0,32,32", "pre:a", "draw:a:0,0,16,32",
                       "draw:a:16,0,32,32", "post:a", "pre:c", "post:c", "pre:d", "draw:d:0,0,16,32",
                       "draw:d:16,0,32,32", "post:d"}));
    EXPECT_EQ(a->lastSurface, target->GetSurface());
    EXPECT_EQ(a->lastDrawnState, a->GetDrawState());
    EXPECT_TRUE(target->dirty->rects.empty()) << "the first group's set is emptied after drawing";
    EXPECT_EQ(FrameSet()->RectList(), (std::vector<RectValues>{{0, 0, 16, 32}, {16, 0, 32, 32}}));
}

TEST_F(RootJobTest, GroupSpriteDrawsTheSpritesAfterItIntoItsOwnTarget) {
    FakeDrawTarget* frame = UseFrame();
    auto a = Sprite("a");
    auto group = Group("g", 0x10000B);  // sprite, draws, group with a target of its own
    auto inside = Sprite("in", 0x3, group.Get());
    // A sibling of the group sprite, not a child. It still ends up in the group, since a group
    // runs on until another one opens or the walk ends.
    auto after = Sprite("after");
    frame->dirty->rects = {KLibRect{0, 0, 16, 32}};
    group->target->dirty->rects = {KLibRect{32, 32, 48, 64}};
    root->RunFrame();

    ASSERT_EQ(root->RenderGroups().size(), 2u);
    // Group 0 holds entry 0, which is a. Group 1 holds entries 1 to 3: the group sprite itself,
    // its child and the sibling after it.
    EXPECT_EQ(root->RenderGroups()[0].last, 0u);
    EXPECT_EQ(root->RenderGroups()[1].owner, group.Get());
    EXPECT_EQ(root->RenderGroups()[1].first, 1u);
    EXPECT_EQ(root->RenderGroups()[1].last, 3u);
    EXPECT_EQ(group->outer, frame);
    // The group receives the dirty set of the target below it, so that it can take over what
    // changed there.
    EXPECT_EQ(group->merged, (std::vector<IKMultiRects*>{frame->dirty.Get()}));
    EXPECT_EQ(a->lastTarget, frame);
    EXPECT_EQ(inside->lastTarget, group->target.Get());
    EXPECT_EQ(after->lastTarget, group->target.Get());
    EXPECT_EQ(inside->lastSurface, group->target->GetSurface());
    EXPECT_EQ(EntriesOf({"clear:", "draw:", "endlayer:"}),
              (Strings{"clear:frame:0,0,16,32", "draw:a:0,0,16,32", "draw:g:32,32,48,64", "draw:in:32,32,48,64",
                       "draw:after:32,32,48,64", "endlayer:g"}))
        << "only the first group's target is cleared";
    EXPECT_TRUE(frame->dirty->rects.empty());
    EXPECT_EQ(group->target->dirty->rects.size(), 1u) << "a later group's set is the owner's to empty";
    // The frame's own {0, 0, 16, 32} is not in the list, because the set describes the target that
    // is presented, and here that is the group's.
    EXPECT_EQ(FrameSet()->RectList(), (std::vector<RectValues>{{32, 32, 48, 64}})) << "the last group is presented";
    EXPECT_EQ(root->GetCurrentDrawTarget(), group->target.Get());
}

// A group sprite's kind may change as it is read (a one-shot flag): the
// frame reads it once, also for its children's parent state.
TEST_F(RootJobTest, AGroupSpritesKindIsReadOncePerFrame) {
    UseFrame();
    auto group = Group("g", 0x10000B);
    auto first = Sprite("first", 0x3, group.Get());
    auto second = Sprite("second", 0x3, group.Get());
    auto grandchild = Sprite("grandchild", 0x3, second.Get());
    root->RunFrame();
    // Reset after a first frame, so reads made while adding the children or in that frame do not
    // count.
    group->kindReads = 0;
    root->RunFrame();
    EXPECT_EQ(group->kindReads, 1);
    EXPECT_EQ(first->lastParent, group->GetDrawState());
    EXPECT_EQ(grandchild->lastParent, second->GetDrawState());
}

TEST_F(RootJobTest, FirstFiledSpriteIsAGroupSprite) {
    FakeDrawTarget* frame = UseFrame();
    auto group = Group("g", 0x100009);
    auto inside = Sprite("in", 0x3, group.Get());
    frame->dirty->rects = {KLibRect{0, 0, 16, 32}};
    group->target->dirty->rects = {KLibRect{16, 0, 32, 32}};
    root->RunFrame();
    ASSERT_EQ(root->RenderGroups().size(), 2u);
    // Nothing was filed before the group sprite, so the root's group exists without entries. Code
    // that goes over the groups has to check for kNoEntry before using it as an index.
    EXPECT_EQ(root->RenderGroups()[0].first, KLibRootJob::kNoEntry);
    EXPECT_EQ(root->RenderGroups()[0].last, KLibRootJob::kNoEntry);
    EXPECT_EQ(EntriesOf({"clear:", "draw:", "pre:g"}), (Strings{"clear:frame:0,0,16,32", "draw:in:16,0,32,32"}))
        << "the root group's target is still cleared; the group sprite itself does not draw";
    EXPECT_TRUE(frame->dirty->rects.empty());
}

TEST_F(RootJobTest, FreezingGroupStopsTheEarlierGroups) {
    FakeDrawTarget* frame = UseFrame();
    auto a = Sprite("a");
    auto first = Group("g1", 0x100009);
    auto b = Sprite("b");
    auto second = Group("g2", 0x10000D);  // freezes every group opened before it
    auto c = Sprite("c");
    // All three report a change, so the single update entry among them proves that frozen groups
    // are left out of the change pass.
    a->changes = b->changes = c->changes = true;
    frame->dirty->rects = {KLibRect{0, 0, 16, 32}};
    first->target->dirty->rects = {KLibRect{0, 0, 16, 32}};
    second->target->dirty->rects = {KLibRect{0, 0, 16, 32}};
    root->RunFrame();
    EXPECT_TRUE(root->RenderGroups()[0].frozen);
    EXPECT_TRUE(root->RenderGroups()[1].frozen);
    EXPECT_FALSE(root->RenderGroups()[2].frozen);
    // The freezing group's own sprite is updated as well as the sprite filed after it; a, g1 and b
    // are skipped.
    EXPECT_EQ(Entries("update:"), (Strings{"update:g2", "update:c"}));
    EXPECT_TRUE(first->merged.empty());
    EXPECT_EQ(second->merged, (std::vector<IKMultiRects*>{nullptr})) << "the group below is frozen";
    // Sprites in frozen groups keep their pre and post hooks, but their targets are neither
    // cleared nor drawn to, and g1 gets no EndLayer.
    EXPECT_EQ(EntriesOf({"clear:", "pre:", "draw:", "post:", "endlayer:"}),
              (Strings{"pre:a", "post:a", "pre:b", "post:b", "pre:c", "draw:c:0,0,16,32", "post:c", "endlayer:g2"}));
    EXPECT_EQ(frame->dirty->rects.size(), 1u) << "a frozen group's set is kept";
}

TEST_F(RootJobTest, GroupWithNothingDirtyGetsPreAndPostDrawOnly) {
    FakeDrawTarget* frame = UseFrame();
    auto a = Sprite("a");
    // Taken after UseFrame, which has already cleared the set once.
    const int clears = frame->dirty->clears;
    root->RunFrame();
    EXPECT_EQ(EntriesOf({"clear:", "pre:", "draw:", "post:"}), (Strings{"pre:a", "post:a"}));
    EXPECT_EQ(frame->dirty->clears, clears) << "nothing else happens for the group";
}

TEST_F(RootJobTest, ChangePassPassesTheParentStateAndDirtiesBothAreas) {
    FakeDrawTarget* frame = UseFrame();
    auto parent = Sprite("parent");
    auto child = Sprite("child", 0x3, parent.Get());
    auto plain = Add(root.Get(), ref_ptr<KLibJob>::New());
    auto orphan = Sprite("orphan", 0x3, plain.Get());
    auto listedOnly = Sprite("listed", 0x1);
    // The listed-only sprite reports a change too, yet the expected list below holds the child
    // alone: a sprite that is not drawn adds no dirty area.
    child->changes = listedOnly->changes = true;
    root->RunFrame();
    EXPECT_EQ(child->lastParent, parent->GetDrawState());
    EXPECT_EQ(parent->lastParent, nullptr);
    EXPECT_EQ(orphan->lastParent, nullptr) << "a parent that is no sprite passes no state";
    EXPECT_EQ(frame->dirty->addedStates,
              (std::vector<const KLibSpriteDrawState*>{child->GetDrawState()}))
        << "the previous state named no target yet";
    frame->dirty->addedStates.clear();
    // By now the first update has stored a target, and the second copies it into the previous
    // state. Both areas are therefore added, current first: where the sprite is and where it was.
    root->RunFrame();
    EXPECT_EQ(frame->dirty->addedStates,
              (std::vector<const KLibSpriteDrawState*>{child->GetDrawState(), child->GetPrevDrawState()}));
}

TEST_F(RootJobTest, FrameSetIsTheUnionOfTheCurrentAndThePreviousChanges) {
    FakeDrawTarget* frame = UseFrame();
    auto a = Sprite("a");
    frame->dirty->rects = {KLibRect{0, 0, 16, 32}};
    root->RunFrame();
    EXPECT_EQ(FrameSet()->RectList(), (std::vector<RectValues>{{0, 0, 16, 32}}));
    frame->dirty->rects = {KLibRect{16, 0, 32, 32}};
    root->RunFrame();
    // The present frame's changes come first and those of the frame before follow.
    EXPECT_EQ(FrameSet()->RectList(), (std::vector<RectValues>{{16, 0, 32, 32}, {0, 0, 16, 32}}));
    root->RunFrame();
    // This frame changed nothing itself, so what is left is the second frame's rectangle; the
    // first one has dropped out after two frames.
    EXPECT_EQ(FrameSet()->RectList(), (std::vector<RectValues>{{16, 0, 32, 32}}));
}

// The frame step waits longer after a drawn frame that changed nothing; a
// walk without drawing tells it nothing.
TEST_F(RootJobTest, ADrawnFrameTellsTheFrameStepWhetherItChangedAnything) {
    // Drops whatever an earlier test's frames may have left noted.
    frame_activity::Take();
    auto a = Sprite("a");
    root->RunFrame();
    EXPECT_FALSE(frame_activity::Take().drawn) << "no target: the frame only walks";

    FakeDrawTarget* frame = UseFrame();
    struct Case {
        const char* name;
        std::vector<KLibRect> dirty;
        bool changed;
    };
    // Each quiet case follows one with changes. The frame set still holds that earlier frame's
    // rectangles then, so the answer has to come from the present frame's own changes.
    const Case cases[] = {
        {"a rectangle redrawn", {KLibRect{0, 0, 16, 32}}, true},
        {"nothing dirty", {}, false},
        {"two rectangles", {KLibRect{0, 0, 16, 32}, KLibRect{32, 0, 48, 32}}, true},
        {"nothing again", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame->dirty->rects = c.dirty;
        root->RunFrame();
        const frame_activity::Noted noted = frame_activity::Take();
        EXPECT_TRUE(noted.drawn);
        EXPECT_EQ(noted.changed, c.changed);
    }
}

// A frame whose only change is a step its sprite told the frame step of ahead
// (a wait cursor's next picture) counts as a quiet frame; any other change
// beside it, a sprite's or a rectangle marked dirty outside the step's area,
// counts as a change.
TEST_F(RootJobTest, AFrameWhoseOnlyChangeWasToldAheadCountsAsQuiet) {
    FakeMultiRects::statesAddRects = true;
    FakeDrawTarget* frame = UseFrame();
    auto cursor = Sprite("cursor");
    cursor->SetChangesOnSchedule(true);
    // The cursor covers {32, 64, 48, 96} and the other sprite {200, 0, 216, 32}. They do not
    // overlap, so a change of the other cannot be hidden in the cursor's area.
    cursor->State().position = KLibVector3{32.0f, 64.0f, 0.0f};
    cursor->State().size = KLibSize{16, 32};
    auto other = Sprite("other");
    other->State().position = KLibVector3{200.0f, 0.0f, 0.0f};
    other->State().size = KLibSize{16, 32};
    // A first frame lets each sprite store its target, and its note is thrown away so that the
    // cases start even.
    root->RunFrame();
    frame_activity::Take();
    struct Case {
        const char* name;
        bool cursorChanges;
        bool otherChanges;
        std::vector<KLibRect> alsoDirty;
        bool changed;
    };
    // The rectangle {32, 64, 48, 80} lies within the cursor's {32, 64, 48, 96} and adds nothing
    // new, while {400, 400, 416, 432} lies outside it and makes the frame count as changed.
    const Case cases[] = {
        {"the told step alone", true, false, {}, false},
        {"another sprite beside it", true, true, {}, true},
        {"a dirty rectangle outside its area", true, false, {KLibRect{400, 400, 416, 432}}, true},
        {"a dirty rectangle inside its area", true, false, {KLibRect{32, 64, 48, 80}}, false},
        {"another sprite alone", false, true, {}, true},
        {"nothing", false, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cursor->changes = c.cursorChanges;
        other->changes = c.otherChanges;
        frame->dirty->rects = c.alsoDirty;
        root->RunFrame();
        const frame_activity::Noted noted = frame_activity::Take();
        EXPECT_TRUE(noted.drawn);
        EXPECT_EQ(noted.changed, c.changed);
    }
    // The switch is static and would carry over into later tests. The checks above are EXPECTs,
    // which do not leave the function when they fail, so this line is reached.
    FakeMultiRects::statesAddRects = false;
}

TEST_F(RootJobTest, DrawRateAveragesTheLastFiftyGroups) {
    std::int64_t now = 0;
    // Each reading of the counter moves it on by 1000 ticks, so the measured times do not depend
    // on the machine. The callback refers to the local `now` and has to be removed before the test
    // returns.
    platform::SetPerformanceCounterForTesting([&now] { return now += 1000; });
    FakeDrawTarget* frame = UseFrame();
    auto a = Sprite("a");
    EXPECT_EQ(root->GetDrawRate(), 0);
    // Sixty drawn groups are more than the fifty that are averaged, so the window is full and has
    // begun to replace old values.
    for (int i = 0; i < 60; ++i) {
        // Refilled in each round, because drawing empties the set and a group with nothing dirty
        // is not drawn.
        frame->dirty->rects = {KLibRect{0, 0, 16, 32}};
        root->RunFrame();
    }
    platform::SetPerformanceCounterForTesting({});
    // Each group measures 1000 ticks, so the average is 1000 and the rate is the frequency divided
    // by it: at 10,000,000 ticks a second that gives 10,000.
    EXPECT_EQ(root->GetDrawRate(), platform::PerformanceFrequency() / 1000);
}

TEST_F(RootJobTest, ClearRunsTheEndHooksWithDrawingOff) {
    FakeDrawTarget* frame = UseFrame();
    auto a = Sprite("a");
    auto inner = Sprite("inner", 0x3, a.Get());
    root->RunFrame();
    frame->dirty->rects = {KLibRect{0, 0, 16, 32}};
    // A pending change and a dirty rectangle give an update or draw pass something to do, so their
    // absence from the log shows that drawing was off during Clear.
    a->changes = true;
    const std::size_t mark = log.size();
    root->Clear();
    // Children end before their parent, and drawing is switched on again afterwards.
    EXPECT_EQ(EntriesOf({"update:", "pre:", "end:"}, mark), (Strings{"end:inner", "end:a"}));
    EXPECT_EQ(root->CountChildEntries(a.Get()), 0u);
    EXPECT_EQ(a->IsActive(), nullptr);
    EXPECT_TRUE(root->IsDrawEnable());
}

// Focus.

TEST_F(RootJobTest, SetFocusQualifiesTheSprite) {
    UseInput();
    auto scope = Add(root.Get(), ref_ptr<KLibJob>::New());
    auto inScope = UI("inside", 0, 0, 40, 0x1001, scope.Get());
    auto hidden = UI("hidden", 0, 0);
    auto disabled = UI("disabled", 0, 0);
    auto outside = UI("outside", 0, 0);
    auto detached = ref_ptr<FakeUISprite>::New("detached");
    hidden->State().visible = 0;
    disabled->State().inputFlags = 2;
    // Files the sprites before the focus is asked for. The detached one stays out of the tree and
    // has to be refused for that reason.
    root->RunFrame();
    root->SetModalScope(scope.Get());
    for (FakeUISprite* sprite : {hidden.Get(), disabled.Get(), outside.Get(), detached.Get()}) {
        EXPECT_EQ(root->SetFocus(sprite, false), E_FAIL) << sprite->name;
    }
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_EQ(root->SetFocus(inScope.Get(), false), S_OK);
    // Setting the focus to the sprite that already has it is not skipped: it loses and gains the
    // focus again, this time marked as coming from the pointer.
    EXPECT_EQ(root->SetFocus(inScope.Get(), true), S_OK);
    EXPECT_EQ(EntriesOf({"gain:", "lose:"}), (Strings{"gain:inside", "lose:inside:pointer", "gain:inside:pointer"}));
    EXPECT_TRUE(inScope->HasFocus());
    EXPECT_EQ(root->SetFocus(nullptr, false), S_OK);
    EXPECT_FALSE(inScope->HasFocus());
}

TEST_F(RootJobTest, ModalScopeTakesTheFocusFromOutside) {
    UseInput();
    auto scope = Add(root.Get(), ref_ptr<KLibJob>::New());
    auto inside = UI("inside", 0, 0, 40, 0x1001, scope.Get());
    auto outside = UI("outside", 0, 0);
    root->RunFrame();
    root->SetFocus(inside.Get(), false);
    // A scope that contains the focused sprite leaves the focus alone; one that does not contain
    // it clears the focus at once, without waiting for a frame.
    root->SetModalScope(scope.Get());
    EXPECT_EQ(root->GetFocus(), inside.Get());
    root->SetModalScope(nullptr);
    root->SetFocus(outside.Get(), false);
    root->SetModalScope(scope.Get());
    EXPECT_EQ(root->GetFocus(), nullptr);
}

TEST_F(RootJobTest, FocusLock) {
    UseInput();
    auto a = UI("a", 0, 0), b = UI("b", 100, 0), hidden = UI("hidden", 200, 0);
    hidden->State().visible = 0;
    root->RunFrame();
    EXPECT_EQ(root->SetFocusLock(hidden.Get()), E_FAIL) << "cannot take the focus";
    EXPECT_EQ(root->GetFocusLock(), nullptr);
    EXPECT_EQ(root->SetFocusLock(a.Get()), S_OK);
    EXPECT_EQ(root->GetFocus(), a.Get());
    EXPECT_EQ(root->SetFocusLock(b.Get()), E_FAIL);
    // Asking again for the lock the sprite already holds succeeds, unlike a request for another
    // sprite.
    EXPECT_EQ(root->SetFocusLock(a.Get()), S_OK);
    // S_OK does not mean the focus moved. A caller that needs to know has to ask GetFocus
    // afterwards.
    EXPECT_EQ(root->SetFocus(b.Get(), false), S_OK) << "while locked nothing changes";
    EXPECT_EQ(root->SetFocus(nullptr, false), S_OK);
    EXPECT_EQ(root->GetFocus(), a.Get());
    EXPECT_EQ(root->SetFocusLock(nullptr), S_OK);
    EXPECT_EQ(root->SetFocus(b.Get(), false), S_OK);
    EXPECT_EQ(root->GetFocus(), b.Get());
}

TEST_F(RootJobTest, LeavingTheTreeGivesUpTheLockTheFocusAndTheScope) {
    for (const bool movedAway : {false, true}) {
        SCOPED_TRACE(movedAway ? "moved out of the tree" : "removed");
        UseInput();
        auto window = Add(root.Get(), ref_ptr<KLibJob>::New());
        auto button = UI("b", 0, 0, 40, 0x1001, window.Get());
        auto elsewhere = ref_ptr<KLibJob>::New();
        root->RunFrame();
        root->SetModalScope(window.Get());
        ASSERT_EQ(root->SetFocusLock(button.Get()), S_OK);
        if (movedAway) {
            // Adding the window to another job takes it out of the root's tree, so no separate
            // Detach is needed.
            elsewhere->AddChild(window.Get(), 1);
        } else {
            window->Detach();
        }
        const std::size_t mark = log.size();
        // The loss is noticed by the next frame rather than by Detach itself: the mark is taken
        // after the window left, and the entry comes after the mark.
        root->RunFrame();
        EXPECT_EQ(Entries("lose:", mark), Strings{"lose:b"}) << "the lock went before the focus was cleared";
        EXPECT_EQ(root->GetFocus(), nullptr);
        EXPECT_EQ(root->GetFocusLock(), nullptr);
        EXPECT_EQ(root->GetModalScope(), nullptr);
    }
}

// The input pass.

TEST_F(RootJobTest, PointerHitTestFromTheTopDown) {
    struct Case {
        const char* name;
        std::uint32_t topKind;
        std::uint8_t topVisible;
        std::uint32_t topFlags;
        const char* focused;
    };
    const Case cases[] = {
        {"top hit", 0x1001, 1, 0, "top"},
        {"disabled top does not block", 0x1001, 1, 2, "bottom"},
        {"invisible top is skipped", 0x1001, 0, 0, "bottom"},
        {"script window ends the test", 0x5001, 1, 0, nullptr},
        {"modal window is never hit and hides what lies below", 0x3001, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root job per case leaves no sprites behind. The log does run on, which is why
        // the check below looks at its last gain entry.
        root = ref_ptr<KLibRootJob>::New();
        UseInput();
        // Both sprites cover the same 40 by 40 square, so the pointer at (10, 10) lies over both
        // and the order decides.
        auto bottom = UI("bottom", 0, 0);
        auto top = UI("top", 0, 0, 40, c.topKind);
        top->State().visible = c.topVisible;
        top->State().inputFlags = c.topFlags;
        mouse->position = {10, 10};
        mouse->moved = true;
        root->RunFrame();
        KLibJob* expected = nullptr;
        if (c.focused) expected = std::string(c.focused) == "top" ? top.Get() : bottom.Get();
        EXPECT_EQ(root->GetFocus(), expected);
        if (expected) {
            EXPECT_EQ(Entries("gain:").back(), "gain:" + std::string(c.focused) + ":pointer");
        }
    }
}

TEST_F(RootJobTest, SpritesAfterAModalWindowTakeHitsAndTheFocusBelowItIsCleared) {
    UseInput();
    auto below = UI("below", 200, 200);
    below->Navigable();
    auto modal = UI("modal", 0, 0, 600, 0x3001);
    // Added after the modal window and so above it. The hit test reaches it first, before the
    // window can end the search.
    auto button = UI("button", 0, 0);
    root->RunFrame();
    root->SetFocus(below.Get(), false);
    mouse->position = {10, 10};
    mouse->moved = true;
    root->RunFrame();
    EXPECT_EQ(root->GetFocus(), button.Get());

    // The focus is put below the window on purpose, with the pointer outside all sprites, so that
    // the delivery is what has to clear it.
    root->SetFocus(below.Get(), false);
    mouse->moved = false;
    mouse->position = {-50, -50};
    const std::size_t mark = log.size();
    root->RunFrame();
    EXPECT_EQ(root->GetFocus(), nullptr) << "cleared during delivery";
    // The button above the window gets its input first; the focus is lost when the delivery comes
    // to the modal window. The sprite below still gets its input afterwards, and the keyboard too,
    // because it has a navigation record.
    EXPECT_EQ(EntriesOf({"lose:", "input:"}, mark),
              (Strings{"input:button:0:mouse", "lose:below", "input:modal:0:mouse", "input:below:0:mouse:keys"}));
}

// A dialog over the game raises a modal window above the focused button and
// takes its focus; once the dialog has gone, that button answers Return and
// a click of a pointer that did not move again, unless it can no longer hold
// the focus or the pointer chose another meanwhile.
TEST_F(RootJobTest, TheFocusAModalWindowTookComesBackOnceItLeaves) {
    enum class Meanwhile { kNothing, kHidden, kLeftTheTree, kPointerMovedOntoAnother };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        const char* focused;  // null: none
    };
    const Case cases[] = {
        {"nothing", Meanwhile::kNothing, "below"},
        {"hidden", Meanwhile::kHidden, nullptr},
        {"left the tree", Meanwhile::kLeftTheTree, nullptr},
        {"pointer moved onto another", Meanwhile::kPointerMovedOntoAnother, "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseInput();
        auto below = UI("below", 200, 200);
        below->Navigable();
        auto other = UI("other", 300, 300);
        mouse->moved = false;
        // The pointer rests on `below`, whose box runs from 200 to 240, but does not count as
        // moved.
        mouse->position = {210, 210};
        root->RunFrame();
        root->SetFocus(below.Get(), false);
        auto modal = UI("modal", 0, 0, 600, 0x3001);
        root->RunFrame();
        // The second frame shows that the focus is not handed back while the window is still
        // there.
        root->RunFrame();
        ASSERT_EQ(root->GetFocus(), nullptr) << "the modal window took it";

        modal->Detach();
        if (c.meanwhile == Meanwhile::kHidden) below->State().visible = false;
        if (c.meanwhile == Meanwhile::kLeftTheTree) below->Detach();
        if (c.meanwhile == Meanwhile::kPointerMovedOntoAnother) {
            // Inside `other`, which runs from 300 to 340. A moved pointer's choice takes
            // precedence over giving the focus back.
            mouse->position = {310, 310};
            mouse->moved = true;
        }
        const std::size_t mark = log.size();
        root->RunFrame();
        KLibJob* expected = nullptr;
        if (c.focused) expected = std::string(c.focused) == "below" ? below.Get() : other.Get();
        EXPECT_EQ(root->GetFocus(), expected);
        if (c.meanwhile == Meanwhile::kNothing) {
            // There is no ":pointer" in the entry: the focus is given back as it was set and not
            // taken by the pointer that rests on the sprite.
            EXPECT_EQ(Entries("gain:", mark), (Strings{"gain:below"}));
        }
        // One case has already detached it. The rest clears the tree for the next case, and the
        // frame lets the root job drop what it still knows of these sprites.
        if (below->GetParent()) below->Detach();
        other->Detach();
        root->RunFrame();
    }
}

TEST_F(RootJobTest, RestingPointerDoesNotTakeTheKeyboardFocus) {
    UseInput();
    auto keyboardFocus = UI("k", 200, 200);
    keyboardFocus->Navigable();
    auto under = UI("under", 0, 0);
    root->RunFrame();
    root->SetFocus(keyboardFocus.Get(), false);
    // Over the other sprite without having moved: the focus has to stay where the keyboard put it.
    mouse->position = {10, 10};
    root->RunFrame();
    EXPECT_EQ(root->GetFocus(), keyboardFocus.Get());
    mouse->moved = true;
    root->RunFrame();
    EXPECT_EQ(root->GetFocus(), under.Get());
}

TEST_F(RootJobTest, PointerOnlyFocus) {
    UseInput();
    // Without a navigation record the sprite can hold the focus for the pointer alone, so it loses
    // it once the pointer is elsewhere.
    auto pointerOnly = UI("p", 0, 0);
    root->RunFrame();
    root->SetFocus(pointerOnly.Get(), false);
    mouse->position = {10, 10};  // resting over it
    root->RunFrame();
    root->RunFrame();
    EXPECT_EQ(mouse->idleResets, 2) << "the cursor stays visible while it holds the focus";
    mouse->position = {600, 400};
    root->RunFrame();
    EXPECT_EQ(root->GetFocus(), nullptr) << "with a keyboard and no hit the focus goes";
    EXPECT_EQ(mouse->idleResets, 2);
}

TEST_F(RootJobTest, DeliveryGoesTopDownWithTheKeyboardOnlyToNavigableSprites) {
    UseInput();
    auto scope = Add(root.Get(), ref_ptr<KLibJob>::New());
    // Added before nav and locked, but the walk goes through the scope's children first. The filed
    // order is nav, locked, outside, and the delivery runs through it backwards.
    auto outside = UI("outside", 0, 0);
    auto navigable = UI("nav", 0, 100, 40, 0x1001, scope.Get());
    auto locked = UI("locked", 0, 200, 40, 0x1001, scope.Get());
    navigable->Navigable();
    locked->State().inputFlags = 2;
    root->RunFrame();
    root->SetModalScope(scope.Get());
    const std::size_t mark = log.size();
    root->RunFrame();
    // The flag 1 marks the sprite outside the modal scope and 2 is the locked sprite's own input
    // flag. Both still get the call and have to look at the flags themselves.
    EXPECT_EQ(Entries("input:", mark),
              (Strings{"input:outside:1:mouse", "input:locked:2:mouse", "input:nav:0:mouse:keys"}));
}

// An input handler that runs a frame of its own (as a modal question asked
// from a button does) and drops another input sprite on the way.
class FrameRunningSprite final : public TestInputSprite {
public:
    bool OnInput(std::uint32_t, IKMouse*, IKInput*) override {
        Note("input:runner");
        // The nested frames call this handler again. The guard lets those calls note themselves
        // and return, since otherwise each would start frames of its own without end; once the
        // victim is gone, later calls do nothing more.
        if (nested || !victim) return false;
        nested = true;
        victim->Detach();
        victim.Reset();  // only the tree holds it now
        IsActive()->RunFrame();
        IsActive()->RunFrame();
        nested = false;
        return false;
    }
    ref_ptr<KLibJob> victim;
    bool nested = false;
};

TEST_F(RootJobTest, AFrameRunFromAnInputHandlerLeavesTheDeliveryWhole) {
    UseInput();
    auto below = UI("below", 0, 100);
    auto runner = Add(root.Get(), ref_ptr<FrameRunningSprite>::New());
    runner->victim = below;
    // Gives up the test's own reference, so that the test does not keep the dropped sprite alive
    // and hide a delivery that still goes through its pointer.
    below.Reset();
    root->RunFrame();  // files both; the runner is walked last, so it gets input first
    // Once in the outer frame, once in each nested one; the dropped sprite
    // gets nothing, and the outer delivery does not go on over lists the
    // nested frames refilled.
    EXPECT_EQ(Entries("input:"), (Strings{"input:runner", "input:runner", "input:runner"}));
    // The runner is all that is left in the list, as refilled by the nested frames.
    EXPECT_EQ(root->InputList().size(), 1u);
}

TEST_F(RootJobTest, FirstKeyboardFocusIsNearestTheTopLeftOfTheView) {
    struct Spot {
        const char* name;
        std::int32_t x, y, size;
        bool navigable;
    };
    struct Case {
        const char* name;
        std::vector<Spot> spots;
        KLibRect view;
        const char* expected;
    };
    // With a score of x + 10y, the first case gives a = 100 + 100 = 200, b = 10 + 400 = 410 and c
    // = 300 + 0 = 300, so a wins. In both cases with negative positions the sprite's far corner is
    // (50, 50), which lies in the view and is enough.
    const Case cases[] = {
        {"y weighs ten times x", {{"a", 100, 10, 40, true}, {"b", 10, 40, 40, true}, {"c", 300, 0, 40, true}},
         {0, 0, 640, 480}, "a"},
        {"no navigation record, no focus", {{"a", 100, 10, 40, false}, {"b", 10, 40, 40, true}}, {0, 0, 640, 480},
         "b"},
        {"far corner inside the view", {{"a", -50, -50, 100, true}, {"b", 300, 300, 40, true}}, {0, 0, 640, 480},
         "a"},
        {"outside the view", {{"a", 700, 10, 40, true}}, {0, 0, 640, 480}, nullptr},
        {"empty view", {{"a", 10, 10, 40, true}}, {0, 0, 0, 480}, nullptr},
        {"far off-screen with its corner in view", {{"a", -100000, -100000, 100050, true}}, {0, 0, 640, 480}, "a"},
        {"equal scores: the higher one in drawing order", {{"a", 10, 10, 40, true}, {"b", 10, 10, 40, true}},
         {0, 0, 640, 480}, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root = ref_ptr<KLibRootJob>::New();
        UseInput();
        root->SetInputRects(&c.view, &c.view);
        std::vector<ref_ptr<FakeUISprite>> sprites;
        for (const Spot& spot : c.spots) {
            sprites.push_back(UI(spot.name, spot.x, spot.y, spot.size));
            if (spot.navigable) sprites.back()->Navigable();
        }
        // Files the sprites before the key is pressed, and the list of queries is emptied
        // afterwards so that it shows the second frame alone.
        root->RunFrame();
        keys->Press(kActionUp);
        keys->asked.clear();
        root->RunFrame();
        // The questions stop at the first action that fires: Down is not asked for once Up has
        // answered.
        EXPECT_EQ(keys->asked, (std::vector<std::uint32_t>{kActionLeft, kActionRight, kActionUp}));
        KLibJob* focus = root->GetFocus();
        EXPECT_EQ(focus ? static_cast<FakeUISprite*>(focus)->name : std::string("none"),
                  c.expected ? c.expected : "none");
    }
}

TEST_F(RootJobTest, FirstFocusOfATransformedSpriteUsesItsSmallestCorner) {
    UseInput();
    auto turned = UI("turned", 500, 400);
    auto plain = UI("plain", 200, 20);
    turned->Navigable();
    plain->Navigable();
    KLibSpriteDrawState& state = turned->State();
    state.transformEnabled = 1;
    // The smallest x (20) and the smallest y (2) come from different corners, so the reference
    // point is not itself a corner. It scores 20 + 20 = 40 against 200 + 200 = 400 for the plain
    // sprite; the untransformed position would score 4500 and lose.
    state.quad[0] = {30.0f, 5.0f, 0.0f};
    state.quad[1] = {60.0f, 2.0f, 0.0f};
    state.quad[2] = {20.0f, 40.0f, 0.0f};
    state.quad[3] = {50.0f, 37.0f, 0.0f};
    root->RunFrame();
    keys->Press(kActionDown);
    root->RunFrame();
    EXPECT_EQ(root->GetFocus(), turned.Get()) << "reference point (20, 2)";
}

// Puts a navigable sprite at (300, 200) and asks where the focus goes from there for a given key.
class DirectionalSearchTest : public RootJobTest {
protected:
    void SetUp() override {
        RootJobTest::SetUp();
        UseInput();
        focus = UI("focus", 300, 200);
        focus->Navigable();
    }
    ref_ptr<FakeUISprite> Target(const char* name, std::int32_t x, std::int32_t y, std::uint32_t kind = 0x1001) {
        auto sprite = UI(name, x, y, 40, kind);
        sprite->Navigable();
        return sprite;
    }
    // Returns the name of the sprite that has the focus after the key, or "none"; "focus" means it
    // did not move. Each call starts again from the same sprite, whatever the call before did.
    std::string MoveWith(std::uint32_t action) {
        keys->actions.clear();
        // A frame without keys comes first, so that sprites added since the last call are filed
        // and can be found.
        root->RunFrame();
        root->SetFocus(focus.Get(), false);
        keys->Press(action);
        root->RunFrame();
        KLibJob* now = root->GetFocus();
        return now ? static_cast<FakeUISprite*>(now)->name : "none";
    }
    // Replaces the focused sprite's record. The links are given in the order left, right, up,
    // down.
    void Links(KLibJob::NavigationLink left, KLibJob::NavigationLink right,
               KLibJob::NavigationLink up, KLibJob::NavigationLink down) {
        focus->Navigable({left, right, up, down, 0});
    }
    ref_ptr<FakeUISprite> focus;
};

TEST_F(DirectionalSearchTest, EachArrowSearchesItsOwnDirection) {
    // Each target lies about 100 pixels away and 10 off the axis, so none of them has to be
    // exactly in line to be found.
    auto right = Target("right", 400, 210), left = Target("left", 200, 190), up = Target("up", 290, 100),
         down = Target("down", 310, 300);
    EXPECT_EQ(MoveWith(kActionRight), "right");
    EXPECT_EQ(MoveWith(kActionLeft), "left");
    EXPECT_EQ(MoveWith(kActionUp), "up");
    EXPECT_EQ(MoveWith(kActionDown), "down");
}

TEST_F(DirectionalSearchTest, LinksChooseTheSearchOrTheSprite) {
    auto right = Target("right", 400, 210), left = Target("left", 200, 190), far = Target("far", 600, 450);
    Links(0, KLibJob::kNavigateLeft, 0, 0);
    EXPECT_EQ(MoveWith(kActionRight), "left") << "-2 on the right key searches to the left";
    EXPECT_EQ(MoveWith(kActionLeft), "focus") << "a link of 0 moves nothing";
    // The far sprite at (600, 450) is not what a search to the right finds, since `right` lies
    // much nearer and almost straight ahead. Reaching it shows that the link was followed.
    Links(0, KLibJob::NavigationLinkTo(far.Get()), 0, 0);
    EXPECT_EQ(MoveWith(kActionRight), "far");
    // Not added to the tree, so it is not in the input list, and a link to it leaves the focus
    // where it is.
    auto stranger = ref_ptr<FakeUISprite>::New("stranger");
    Links(0, KLibJob::NavigationLinkTo(stranger.Get()), 0, 0);
    EXPECT_EQ(MoveWith(kActionRight), "focus") << "a sprite that is not one of the frame's input sprites";
}

TEST_F(DirectionalSearchTest, NarrowConeFirstThenWider) {
    // Lies 100 to the right and 100 down, at 45 degrees, which the first, narrow cone does not
    // cover.
    auto diagonal = Target("diagonal", 400, 300);
    EXPECT_EQ(MoveWith(kActionRight), "diagonal") << "found once the cone widens";
    // Lies 300 to the right and 10 down: farther away than the diagonal one, but found before the
    // cone is widened.
    auto farAhead = Target("ahead", 600, 210);
    EXPECT_EQ(MoveWith(kActionRight), "ahead") << "straight ahead wins in the first round though farther";
}

TEST_F(DirectionalSearchTest, ScriptWindowsAreSkippedAndTiesKeepTheFirstFound) {
    auto lower = Target("lower", 400, 210);
    // Has the same position as `lower` but was added later. The search starts from the top, finds
    // this one first, and an equal score does not replace it.
    auto upper = Target("upper", 400, 210);
    EXPECT_EQ(MoveWith(kActionRight), "upper") << "equal scores: the one found first stays";
    // Nearer than both others and almost straight ahead, so it would win if script windows were
    // considered.
    auto script = Target("script", 350, 210, 0x5001);
    EXPECT_EQ(MoveWith(kActionRight), "upper");
}

TEST_F(DirectionalSearchTest, SearchStopsAtAModalWindow) {
    auto beyond = Target("beyond", 400, 210);
    // Small and in the corner: it matters for its place in the drawing order, not for its area.
    auto modal = UI("modal", 0, 0, 10, 0x3001);
    auto inside = Target("inside", 300, 400);
    // The fixture added the focused sprite first, which would put it below the modal window.
    // Adding a new one now gives the order beyond, modal, inside, focus, so the search starts
    // above the window and ends there.
    focus->Detach();
    focus = UI("focus", 300, 200);
    focus->Navigable();
    EXPECT_EQ(MoveWith(kActionRight), "focus") << "the sprite drawn before the modal window is out of reach";
    EXPECT_EQ(MoveWith(kActionDown), "inside");
}

}  // namespace
