// The CG viewer by the keyboard alone: the gallery's fixture (the real root
// job, a scripted keyboard, pictures served from memory) under an
// application whose frames run the root job and the test's script, so the
// viewer's own loop runs as in the game. Which variation is on screen is read
// from the backdrop's picture.
#include "screens/gallery/cg_viewer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/input.h"
#include "kernel/app.h"
#include "kernel/app_manager.h"
#include "sprite/picture/sprite_bg.h"
#include "tests/screens/gallery_fixture.h"

namespace {

constexpr std::uint32_t kViewerKeyPress = 0x111;
constexpr std::uint32_t kSpaceKey = 32;
constexpr std::int32_t kBackdropKey = 200;
constexpr int kFramesBetweenKeys = 10;
constexpr int kMostFrames = 400;

// Frames only: each runs the test's step, which runs the root job.
class FrameApp final : public KLibApp {
public:
    void Main() override {}
    void DoFrame() override {
        if (step) step();
    }
    std::function<void()> step;
};

class CgViewerTest : public GalleryFixture {
protected:
    CgViewerTest() {
        app->step = [this] { OneFrame(); };
        RegisterAppWithManager(app.Get());
        // Variations 0, 1 and 3 seen; 2 not (a grey place, never shown).
        for (std::int32_t i = 0; i < 4; ++i) {
            const std::int32_t id = kFirstId + i;
            AddCg(id, "cg", i != 2);
            // As wide as the application's logical screen (800), so shown
            // as it is.
            pictures->files["pic//ev" + std::to_string(id)] = SolidPicture(800, 8, 0xFF102030u + 0x10u * i);
            cg.ids[static_cast<std::size_t>(i)] = id;
            cg.seen.set(static_cast<std::size_t>(i), i != 2);
        }
    }
    ~CgViewerTest() override { DetachCurrentApp(); }

    // Runs the viewer; the keys are pressed one in a frame, some frames
    // apart. The variations shown, in the order they came.
    std::vector<std::int32_t> Watch(const std::vector<std::uint32_t>& keysInTurn) {
        m_keys = keysInTurn;
        m_frames = 0;
        m_shown.clear();
        WatchCgVariations(cg, 1.0);
        return m_shown;
    }
    int KeysLeft() const { return static_cast<int>(m_keys.size()); }

    static constexpr std::int32_t kFirstId = 1000;
    CgData cg;
    ref_ptr<FrameApp> app = ref_ptr<FrameApp>::New();

private:
    // The keys of a frame stay set until the viewer, after the frame, has
    // looked at them.
    void OneFrame() {
        keys->actions.clear();
        if (++m_frames % kFramesBetweenKeys == 0 && !m_keys.empty()) {
            keys->actions[m_keys.front()] = kViewerKeyPress;
            m_keys.erase(m_keys.begin());
        }
        if (m_frames == kMostFrames) {
            ADD_FAILURE() << "the viewer did not end";
            keys->actions[kActionCancel] = kViewerKeyPress;
        }
        Frame();
        NoteShown();
    }
    void NoteShown() {
        KLibSpriteBg* backdrop = nullptr;
        KLibJob::EnumHandle* handle = root->EnumChildren();
        while (KLibJob* child = root->NextChild(handle))
            if (child->GetKey() == kBackdropKey) backdrop = dynamic_cast<KLibSpriteBg*>(child);
        root->EndEnumChildren(handle);
        IKBg* picture = PictureOf(backdrop);
        for (std::int32_t id = kFirstId; id < kFirstId + 4; ++id)
            if (picture && picture == Served("pic//ev" + std::to_string(id)) &&
                (m_shown.empty() || m_shown.back() != id))
                m_shown.push_back(id);
    }

    std::vector<std::uint32_t> m_keys;
    int m_frames = 0;
    std::vector<std::int32_t> m_shown;
};

// Each of Return, Space and Right steps on past the unseen variation, and
// after the last one the viewer ends, as the background click does.
TEST_F(CgViewerTest, ReturnSpaceAndRightStepOnAndEndAfterTheLast) {
    const std::pair<const char*, std::uint32_t> nextKeys[] = {
        {"Return", kActionEnter}, {"Space", kSpaceKey}, {"Right", kActionRight}};
    for (const auto& [name, key] : nextKeys) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Watch({key, key, key}), (std::vector<std::int32_t>{1000, 1001, 1003}));
        EXPECT_EQ(KeysLeft(), 0) << "ended by the third key";
    }
}

// Left goes back to the seen variation before, and stays on the first one;
// Esc then ends the viewer.
TEST_F(CgViewerTest, LeftStepsBackAndStaysOnTheFirst) {
    EXPECT_EQ(Watch({kActionRight, kActionRight, kActionLeft, kActionLeft, kActionLeft, kActionCancel}),
              (std::vector<std::int32_t>{1000, 1001, 1003, 1001, 1000}));
    EXPECT_EQ(KeysLeft(), 0);
}

}  // namespace
