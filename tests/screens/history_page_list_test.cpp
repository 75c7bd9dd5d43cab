// The history screen's multi mode: the page list under the screen job on
// the real root job, with the list's pictures made in memory. The list's
// entries (where they stand, what they offer), its fade, and how the job
// scrolls it by keys, wheel and the list's events and answers the entries'
// events.
#include "screens/history_page_view.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kernel/logical_screen.h"
#include "scenario/sc_actions.h"
#include "screens/history_page_sprite.h"
#include "screens/history_page_window.h"
#include "tests/screens/history_screen_fixture.h"
#include "ui/history_thumb_cache.h"
#include "ui/list_parts.h"

namespace history_page_list_test {
namespace {

// Left, top, right and bottom: the area is 400 wide and 360 high. Its bottom is where the newest
// entry stands, its top is where entries are cut.
constexpr KLibRect kPageArea{20, 20, 420, 380};
// The cell size of the page picture. Entry positions and content lengths below are worked out from
// its height plus a gap of 10 between entries.
constexpr std::int32_t kCellWidth = 360;
constexpr std::int32_t kCellHeight = 100;

// The value stays until it is changed, so a test has to set it back to 0 after the step that
// should see it, or later steps scroll as well.
class WheelMouse final : public NullMouse {
public:
    std::int32_t GetWheel() override { return wheel; }
    std::int32_t wheel = 0;
};

// Builds the pictures in memory, opens the job with its page list, and offers helpers to queue
// list events and reach single entries. The logical screen size, the registered mouse and the
// thumbnail cache outlive a test, so the constructor sets them and the destructor puts them back.
class HistoryPageListTest : public HistoryScreenFixture {
protected:
    HistoryPageListTest() {
        // The scroll steps follow from this height: a page step is 480 and a small step is a tenth
        // of it, 48.
        SetLogicalScreenSizeForTesting(KLibSize{640, 480});
        // The member's own initializer has already run when this body starts, so the mouse exists
        // here.
        GetInterfaceMng()->RegisterInstance(IID_IKMouse, wheelMouse.Get());
        // The cache is shared by the whole process. Emptying it keeps thumbnails of an earlier
        // test out of this one.
        AvgHistoryThumbCache::Instance().Clear();
        ref_ptr<IKBg> screen = ScreenPicture();
        // The named layers tell the list where its parts go: the page area, the two scroll buttons
        // and the scroll bar.
        AddLayer(*screen, "%pagearea", 0, kPageArea);
        AddLayer(*screen, "%btn_up", 0, KLibRect{440, 20, 460, 40});
        AddLayer(*screen, "%btn_down", 0, KLibRect{440, 360, 460, 380});
        AddLayer(*screen, "%scr_base", 0, KLibRect{444, 44, 456, 356});
        AddLayer(*screen, "%scr_area", 0, KLibRect{444, 44, 456, 356});
        pictures->files[HistoyScreenJob::kScreenPicture] = screen;
        pictures->files[AvgHistoryPageSprite::kPagePicture] = PagePicture();
        // Four looks per button: off and on, each without and with focus. The strips below all use
        // this set.
        const std::vector<StateLayer> looks{{"off"}, {"on"}, {"off focus"}, {"on focus"}};
        pictures->files[AvgHistoryPageSprite::kVoiceButtonPicture] = MakeStateStrip(20, 20, looks);
        pictures->files[AvgHistoryPageSprite::kLoadButtonPicture] = MakeStateStrip(20, 20, looks);
        pictures->files[AvgHistoryPageview::kUpPicture] = MakeStateStrip(20, 20, looks);
        pictures->files[AvgHistoryPageview::kDownPicture] = MakeStateStrip(20, 20, looks);
        // The thumb is 12 wide, the same as the scroll area layer (456 - 444).
        pictures->files[AvgHistoryPageview::kThumbPicture] = MakeStateStrip(12, 40, looks);
    }
    ~HistoryPageListTest() override {
        // The order counts. Clearing the root and running a frame lets the job and its list go
        // first; then the workers are joined, so none is still running when the cache is emptied.
        // The mouse is taken out of the registry before the member holding it is destroyed.
        root->Clear();
        Frame();
        AvgListParts::JoinAllWorkers();
        AvgHistoryThumbCache::Instance().Clear();
        GetInterfaceMng()->RegisterInstance(IID_IKMouse, nullptr);
        SetLogicalScreenSizeForTesting(KLibSize{0, 0});
    }

    // Two cells of 360 x 100 with the entry's layers.
    static ref_ptr<IKBg> PagePicture() {
        // The cells are the off and on states of an entry. The layer rectangles below are given
        // within one cell of 360 x 100.
        ref_ptr<IKBg> picture = MakeStateStrip(kCellWidth, kCellHeight, {{"off"}, {"on"}});
        AddLayer(*picture, "%text", 0, KLibRect{120, 30, 330, 90});
        AddLayer(*picture, "%name", 0, KLibRect{120, 4, 300, 28});
        AddLayer(*picture, "%thumb", 0, KLibRect{8, 20, 104, 74});
        AddLayer(*picture, "%btn_voice", 0, KLibRect{310, 4, 330, 24});
        AddLayer(*picture, "%btn_load", 0, KLibRect{334, 4, 354, 24});
        AddLayer(*picture, "%zoom", 0, KLibRect{8, 8, 352, 92}, "true");
        AddLayer(*picture, "%tile", 0, KLibRect{0, 0, 8, 8});
        return picture;
    }

    ref_ptr<HistoyScreenJob> OpenedInMultiMode(IKCDBNode* list) {
        // The mode has to be in the configuration before the job opens, since the job reads it to
        // choose its first view. Without a screen effect there is no fade to wait for.
        player->config->SetString("control/history_mode", "multi");
        player->config->SetString("view/screen_effect", "none");
        ref_ptr<HistoyScreenJob> job = Opened(list);
        // Until every entry is realized (the list realizes them within a
        // budget per frame).
        for (int i = 0; i < 60; ++i) {
            // At most 60 steps are made, and the job is returned even if some entry is not ready
            // by then. Tests therefore check the list and the entries they use.
            Step();
            AvgHistoryPageview* pages = job->GetPageList();
            // Stays false while the job has no page list. A list without items counts as ready.
            bool all = pages != nullptr;
            for (std::int32_t k = 0; all && k < pages->GetItemCount(); ++k)
                all = Entry(*pages, k) && Entry(*pages, k)->IsRealized();
            // At least five steps run even when all entries are ready sooner.
            if (all && i >= 4) break;
        }
        return job;
    }
    // Hands an event to the list as its parts do.
    static void Send(AvgHistoryPageview& list, const char* name, std::vector<std::int32_t> values = {}) {
        // The event is only queued here; the job answers it in a following step. Leaving out the
        // values sends an event without a number.
        AvgUICallbackStatus record;
        record.name = name;
        record.values = std::move(values);
        list.PushEvent(record);
    }
    // Gives null while the list has no container yet, which lets the waiting loop ask from the
    // first step on.
    static AvgHistoryPageSprite* Entry(AvgHistoryPageview& list, std::int32_t i) {
        return list.GetContainer() ? list.GetContainer()->GetTypedItem(i) : nullptr;
    }

    ref_ptr<WheelMouse> wheelMouse = ref_ptr<WheelMouse>::New();
};

TEST_F(HistoryPageListTest, EntriesStackUpFromTheBottomWithTheNewestPageLowest) {
    const ref_ptr<HistoyScreenJob> job = OpenedInMultiMode(TextList(3).Get());
    AvgHistoryPageview* list = job->GetPageList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    std::vector<std::int32_t> tops;
    for (std::int32_t i = 0; i < 3; ++i) {
        AvgHistoryPageSprite* entry = Entry(*list, i);
        ASSERT_NE(entry, nullptr);
        tops.push_back(static_cast<std::int32_t>(entry->GetPositionPtr()->y));
        EXPECT_EQ(entry->GetSizePtr()->height, kCellHeight) << "a text that fits keeps the cell's height";
    }
    // With the bottom at 380 and cells of 100, the tops are 280, then 170, then 60: each older
    // page stands 110 higher.
    EXPECT_EQ(tops[0], kPageArea.bottom - kCellHeight);
    EXPECT_EQ(tops[1], tops[0] - kCellHeight - 10);
    EXPECT_EQ(tops[2], tops[1] - kCellHeight - 10);
    // Entry 0 is the live page: it never offers loading; the others follow
    // the resume rule.
    EXPECT_FALSE(Entry(*list, 0)->CanLoad());
    // An entry that cannot be loaded has no load button at all, rather than a disabled one.
    EXPECT_EQ(Entry(*list, 0)->GetLoadButton(), nullptr);
    EXPECT_TRUE(Entry(*list, 1)->CanLoad());
    EXPECT_NE(Entry(*list, 1)->GetLoadButton(), nullptr);
    EXPECT_EQ(Entry(*list, 1)->GetText(), "page 1");
}

// Five entries reach above the page area (the fourth stands across its top,
// the fifth above it): there they are cut, neither drawn nor reached by the
// pointer, so nothing of them lies under what the screen shows above the
// page area (its toolbar).
TEST_F(HistoryPageListTest, EntriesShowFromThePageAreasTopDown) {
    const ref_ptr<HistoyScreenJob> job = OpenedInMultiMode(TextList(5).Get());
    AvgHistoryPageview* list = job->GetPageList();
    ASSERT_NE(list, nullptr);
    AvgHistoryPageSprite* across = Entry(*list, 3);
    ASSERT_NE(across, nullptr);
    // Entry 3 has its top at 280 - 3 * 110 = -50 and its bottom at 50, so the edge at 20 runs
    // through it. These checks keep the hit tests below meaningful if the sizes change.
    ASSERT_LT(across->GetPositionPtr()->y, kPageArea.top);
    ASSERT_GT(across->GetPositionPtr()->y + kCellHeight, kPageArea.top);
    for (std::int32_t i = 0; i < 5; ++i) {
        const KLibSpriteDrawState* state = Entry(*list, i)->GetPageWindow()->GetDrawState();
        ASSERT_TRUE(state->clipEnabled) << i;
        EXPECT_EQ(state->clip.top, kPageArea.top) << i;
        // The cut applies at the top. Below, the clip reaches down to the screen's height of 480,
        // not to the page area's bottom of 380.
        EXPECT_EQ(state->clip.bottom, 480) << i;
    }
    AVGZoomButton* window = across->GetPageWindow();
    const std::int32_t x = kPageArea.left + 40;
    // Both points, at heights 15 and 25, lie inside the entry's rectangle from -50 to 50. Just the
    // clip at 20 tells them apart.
    EXPECT_FALSE(window->HitTest(KLibPoint{x, kPageArea.top - 5}));
    EXPECT_TRUE(window->HitTest(KLibPoint{x, kPageArea.top + 5}));
}

TEST_F(HistoryPageListTest, OnlyRecordsTheGameCanResumeAtOfferLoading) {
    // One record for each case, newest first: the live page, an ordinary page, a page without
    // saved state, a choice and a command.
    std::vector<HistoryRecord> records{HistoryRecord("now"), HistoryRecord("resumable"),
                                       HistoryRecord("no state", "", false), ChoiceRecord({"A", "B", "C"}, 1),
                                       CommandRecord("longer command", "$menu$x")};
    const ref_ptr<HistoyScreenJob> job = OpenedInMultiMode(List(records).Get());
    AvgHistoryPageview* list = job->GetPageList();
    ASSERT_NE(list, nullptr);
    // The live page is refused for its place at index 0, the third for its missing state and the
    // fourth for being a choice. The command page can be resumed like an ordinary one.
    const bool expected[] = {false, true, false, false, true};
    for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(Entry(*list, i)->CanLoad(), expected[i]) << i;

    // The choice page: its choices on three lines, the taken one marked, no
    // thumbnail and no voice button.
    AvgHistoryPageSprite* choice = Entry(*list, 3);
    EXPECT_EQ(choice->GetText(), "「A」\n「B」\n「C」");
    // The name has as many lines as there are choices, so the mark on the second line stands
    // beside B, the choice with index 1.
    EXPECT_EQ(choice->GetName(), "　\n　選択≫\n　");
    EXPECT_EQ(choice->GetThumbnail(), nullptr);
    EXPECT_EQ(choice->GetVoiceButton(), nullptr);

    // A gallery scene offers no loading anywhere.
    root->Clear();
    player->flags["%memory%"] = 1;
    const ref_ptr<HistoyScreenJob> memory = OpenedInMultiMode(List(records).Get());
    for (std::int32_t i = 0; i < 5; ++i) EXPECT_FALSE(Entry(*memory->GetPageList(), i)->CanLoad()) << i;
}

TEST_F(HistoryPageListTest, TheJobAnswersTheListsEvents) {
    std::vector<HistoryRecord> records;
    // Page 3 alone has a voice, made of two parts, "a" and "b".
    for (std::int32_t i = 0; i < 12; ++i) records.push_back(HistoryRecord("page " + std::to_string(i), i == 3 ? "a|b" : ""));
    const ref_ptr<HistoyScreenJob> job = OpenedInMultiMode(List(records).Get());
    AvgHistoryPageview* list = job->GetPageList();
    ASSERT_NE(list, nullptr);
    // Twelve entries give 12 * 110 - 10 = 1310, long enough that the targets used below are not
    // cut short.
    ASSERT_GT(list->GetContentLength(), 1000);

    // Up moves toward older pages, which raises the target. Down brings it back to 0, the newest
    // page.
    Send(*list, "btn_up");
    Step();
    EXPECT_EQ(list->GetScrollTarget(), 48) << "a tenth of the 480-unit screen";
    Send(*list, "btn_down");
    Step();
    EXPECT_EQ(list->GetScrollTarget(), 0);
    // Unlike the buttons, a pick sets the target itself: 300 is a position, not a distance.
    Send(*list, "scr_pick", {300});
    Step();
    EXPECT_EQ(list->GetScrollTarget(), 300);

    Send(*list, "screenupdate", {3});
    Step();
    // The number picks the page, and the text window of the single view takes over its text.
    EXPECT_EQ(job->GetIndex(), 3);
    EXPECT_EQ(job->GetTextWindow()->GetPageText(), "page 3");
    Send(*list, "screenupdate");  // no number: ignored
    Step();
    EXPECT_EQ(job->GetIndex(), 3);

    Send(*list, "voice", {3});
    Step();
    EXPECT_TRUE(job->GetVoiceJob()->HasParent());
    // The two parts of the page's voice become two steps of the voice job.
    EXPECT_EQ(job->GetVoiceJob()->GetSteps().size(), 2u);
    Send(*list, "load", {4});
    Step();
    // The job cannot load by itself, so it passes the request on as its own event with the page's
    // index. The events sent before it were dealt with inside the job and leave nothing here.
    EXPECT_EQ(Events(*job), std::vector<std::string>{"load 4"});
}

TEST_F(HistoryPageListTest, KeysAndTheWheelScrollByStepsAndHeldKeysByFiveTimesAsMany) {
    std::vector<HistoryRecord> records;
    for (std::int32_t i = 0; i < 40; ++i) records.push_back(HistoryRecord("page " + std::to_string(i)));
    const ref_ptr<HistoyScreenJob> job = OpenedInMultiMode(List(records).Get());
    AvgHistoryPageview* list = job->GetPageList();
    ASSERT_NE(list, nullptr);
    // 40 * 110 - 10 = 4390. The longest move below ends at 1500 + 2400 = 3900, which is still
    // within the content.
    ASSERT_EQ(list->GetContentLength(), 40 * (kCellHeight + 10) - 10);
    struct Case {
        const char* label;
        std::map<std::uint32_t, std::uint32_t> actions;
        std::map<std::uint32_t, std::uint32_t> holds;
        std::int32_t wheel;
        // The change is measured from the common start of 1500. Negative values go toward newer
        // pages.
        std::int32_t moved;  // toward older pages, in units
    };
    // A page step is the screen's height, 480, and a hold of 1500 makes it 5 * 480 = 2400. A wheel
    // notch is 120 and moves 48, so 360 gives 144. A turn of 100 is less than a notch and moves
    // nothing.
    const Case cases[] = {
        {"page up", {{KLIB_SC_ACTION_PAGEUP, kActionTriggered}}, {}, 0, 480},
        {"page down", {{KLIB_SC_ACTION_PAGEDOWN, kActionTriggered}}, {}, 0, -480},
        {"page up held", {{KLIB_SC_ACTION_PAGEUP, kActionTriggered}}, {{KLIB_SC_ACTION_PAGEUP, 1500}}, 0, 2400},
        {"cursor up", {{kActionUp, kActionTriggered}}, {}, 0, 48},
        {"wheel up three notches", {}, {}, 360, 144},
        {"wheel down one notch", {}, {}, -120, -48},
        {"wheel under a notch", {}, {}, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case starts in the middle of the content, so moves in either direction have room
        // and do not stop at an end.
        Send(*list, "scr_pick", {1500});
        Step();
        ASSERT_EQ(list->GetScrollTarget(), 1500);
        wheelMouse->wheel = c.wheel;
        Step(c.actions, c.holds);
        // Without this the next case's first step, which is meant to handle the pick alone, would
        // scroll too. Keys need no reset, as they are handed to a single step.
        wheelMouse->wheel = 0;
        EXPECT_EQ(list->GetScrollTarget(), 1500 + c.moved);
    }
}

TEST_F(HistoryPageListTest, ModeFadesTheListInAndOutAndTheNextOpeningStartsInTheLastMode) {
    struct Case {
        const char* effect;
        std::uint32_t fadeMs;
    };
    for (const Case& c : {Case{"normal", 200}, Case{"high", 40}, Case{"none", 0}}) {
        SCOPED_TRACE(c.effect);
        // The round before leaves "multi" in the configuration, and the job would then open with
        // the list already there.
        player->config->SetString("control/history_mode", "single");
        player->config->SetString("view/screen_effect", c.effect);
        {
            const ref_ptr<HistoyScreenJob> job = Opened(TextList(3).Get());
            // A job that opens in single mode has no list until the mode is first switched.
            EXPECT_EQ(job->GetPageList(), nullptr);
            ClickButton(*job, "mode");
            Step();
            Step();
            AvgHistoryPageview* list = job->GetPageList();
            ASSERT_NE(list, nullptr);
            EXPECT_TRUE(list->HasParent());
            int frames = 0;
            // The limit of 100 frames ends the loop if the fade never finishes; the time check
            // below then fails instead of the test hanging.
            while (list->GetFadeState() == AvgHistoryPageview::kFadingIn && frames < 100) {
                Step();
                ++frames;
            }
            // A step counts as 16 ms. A fade can end only on a step, so two steps of tolerance are
            // allowed: 200 ms is about 12 or 13 steps.
            EXPECT_NEAR(frames * 16, static_cast<int>(c.fadeMs), 32);
            ClickButton(*job, "mode");
            Step();
            Step();
            // The mode changes at once, while the list is still under its parent and fading out.
            EXPECT_EQ(job->GetMode(), 0);
            frames = 0;
            // The pointer may still be used after the list has left the tree, because the job
            // keeps the list for the next switch.
            while (list->HasParent() && frames < 100) {
                Step();
                ++frames;
            }
            EXPECT_FALSE(list->HasParent()) << "the list left after its fade-out";
            EXPECT_NEAR(frames * 16, static_cast<int>(c.fadeMs), 32);
            ClickButton(*job, "mode");
            Step();
            Step();
            EXPECT_EQ(job->GetPageList(), list) << "the same list, shown again";
            EXPECT_TRUE(list->HasParent());
            // Takes the job off the root, and the end of this block drops the last reference held
            // here. The frame cache is checked after the block for that reason.
            root->Clear();
        }
        // The last switch was back to the list, and that choice is what the next opening will
        // read.
        EXPECT_STREQ(player->config->GetString("control/history_mode"), "multi");
        EXPECT_EQ(AvgHistoryPageFrameCache::Instance().Size(), 0u) << "the list emptied the frame cache as it went";
    }
}

TEST_F(HistoryPageListTest, AListNobodyFadesInStaysTransparentAndLeaves) {
    ref_ptr<IKCDBNode> records = TextList(2);
    // The list is built here without a job, so nothing tells it to fade in.
    ref_ptr<AvgHistoryPageview> list = ref_ptr<AvgHistoryPageview>::New(player.Get(), records.Get(), nullptr);
    root->AddChild(list.Get(), 0);
    Frame();
    EXPECT_TRUE(list->HasParent()) << "no time has passed yet";
    Frame();
    Frame();
    EXPECT_FALSE(list->HasParent());
    EXPECT_EQ(list->GetOpacity(), 0);
    // The test's own reference keeps the list and its items usable after it has left the root.
    EXPECT_EQ(list->GetItemCount(), 2);

    // A missing record list gives an empty list, not a failure. Its length is 0, since the gap is
    // taken off only when there are entries.
    ref_ptr<AvgHistoryPageview> empty = ref_ptr<AvgHistoryPageview>::New(player.Get(), nullptr, nullptr);
    EXPECT_EQ(empty->GetItemCount(), 0);
    EXPECT_EQ(empty->GetContentLength(), 0);
}

// An entry's buttons and its frame send their events through the list to
// the job: a voice click replays the page's voice, a click on the frame
// shows the page, the load button asks to resume there.
TEST_F(HistoryPageListTest, AnEntrysClicksReachTheJobThroughTheList) {
    // The middle record alone has a voice. It is not the live page, so its entry has both buttons.
    std::vector<HistoryRecord> records{HistoryRecord("now"), HistoryRecord("then", "a|b"), HistoryRecord("before")};
    const ref_ptr<HistoyScreenJob> job = OpenedInMultiMode(List(records).Get());
    AvgHistoryPageview* list = job->GetPageList();
    ASSERT_NE(list, nullptr);
    AvgHistoryPageSprite* entry = Entry(*list, 1);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->GetVoiceButton(), nullptr);
    ASSERT_NE(entry->GetLoadButton(), nullptr);
    EXPECT_EQ(Entry(*list, 2)->GetVoiceButton(), nullptr) << "a page without voice";

    // Switching a part on stands for a click. All three are switched on before a step runs, so
    // their events have to wait in the list's queue; four steps leave one to spare.
    entry->GetVoiceButton()->SetOn(true);
    entry->GetPageWindow()->SetOn(true);
    entry->GetLoadButton()->SetOn(true);
    for (int i = 0; i < 4; ++i) Step();  // the job takes one list event a frame
    EXPECT_EQ(job->GetIndex(), 1);
    EXPECT_EQ(job->GetTextWindow()->GetPageText(), "then");
    EXPECT_EQ(job->GetVoiceJob()->GetSteps().size(), 2u);
    EXPECT_EQ(Events(*job), std::vector<std::string>{"load 1"});
    // The parts are switched off again once handled, so a later click can be noticed as a new one.
    EXPECT_FALSE(entry->GetLoadButton()->IsOn());
    EXPECT_FALSE(entry->GetPageWindow()->IsOn());
}

}  // namespace
}  // namespace history_page_list_test
