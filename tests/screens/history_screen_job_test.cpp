// The history screen job in single mode: where it opens, how the keys and
// the toolbar page through the records, the events it queues for the
// screen, the records shown in its own windows, whether a record can be
// resumed, and the mode written back.
#include "screens/history_screen_job.h"

#include <gtest/gtest.h>

#include "device/input.h"
#include "scenario/sc_actions.h"
#include "screens/history_voice_job.h"
#include "tests/screens/history_screen_fixture.h"
#include "ui/menu_window.h"
#include "ui/text_window.h"

namespace {

// Drives a HistoyScreenJob through scripted frames and reads the outcome from outside: its index,
// the toolbar buttons, its windows, the voice job and the queued events. Opened puts the job under
// the root, Step runs one frame with the given keys, and Events drains the queue, so a later check
// sees only newer events. Index 0 is the newest record and larger numbers are older. A toolbar
// click takes two frames: the toolbar collects it in the first and the job acts on it in the
// second. The player's local and config trees carry switches in and results out.
constexpr std::uint32_t kPress = 0x111;
// Lacks the 0x1 bit that marks a fresh press, which decides whether a newer-page key may leave the
// screen or only walk.
constexpr std::uint32_t kRepeat = 0x110;
constexpr std::uint32_t kHeld = 0x100;

class HistoryScreenJobTest : public HistoryScreenFixture {};

// Gives a borrowed pointer that the toolbar's list owns, or null for an unknown name; the callers
// use it at once and pass only names from HistoryButtonNames.
AvgHistoryToolbarButton* Button(HistoyScreenJob& job, const std::string& name) {
    for (const ref_ptr<AvgHistoryToolbarButton>& button : job.GetToolbar()->GetButtons())
        if (button->GetName() == name) return button.Get();
    return nullptr;
}

TEST_F(HistoryScreenJobTest, OpensOnTheRecordBeforeTheNewestWithItsParts) {
    const ref_ptr<IKCDBNode> list = TextList(5);
    const ref_ptr<HistoyScreenJob> job = Opened(list.Get());
    // Index 1 rather than 0: the job opens one record behind the newest, so older pages are open
    // to "prev" while the "next" flag below is 0.
    EXPECT_EQ(job->GetIndex(), 1);
    EXPECT_EQ(job->GetCount(), 5);
    EXPECT_EQ(job->GetTextWindow()->GetPageText(), "page 1");
    EXPECT_TRUE(Button(*job, "load")->IsEnable());
    std::int32_t x = 0;
    std::int32_t y = 0;
    job->GetToolbar()->GetPositionXY(x, y);
    // The left and top edges of the "%btn_win" layer, {20, 400, 380, 440}, in the screen picture.
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 400);
    EXPECT_FALSE(job->GetTextWindow()->IsWaitCursorShown());
    EXPECT_FALSE(job->GetMenuWindow()->IsVisible());
    EXPECT_EQ(player->local->GetLong("system/history/enable/voice"), 0);
    EXPECT_EQ(player->local->GetLong("system/history/enable/next"), 0);
    EXPECT_EQ(player->local->GetLong("system/history/enable/prev"), 1);
    EXPECT_TRUE(player->local->FindNode("system/history/input"));

    std::vector<HistoryRecord> records{HistoryRecord("a"), HistoryRecord("b", "", false)};
    // The temporary list reference ends with this statement, so the job has to hold on to what it
    // needs by itself. Record 1, the one shown, has no "save/1/page", hence the disabled button.
    const ref_ptr<HistoyScreenJob> unresumable = Opened(List(records).Get());
    EXPECT_FALSE(Button(*unresumable, "load")->IsEnable());
}

TEST_F(HistoryScreenJobTest, AFreshNewerPageKeyOnTheTwoNewestLeaves) {
    const std::uint32_t keysToTry[] = {kActionDown, kActionRight, KLIB_SC_ACTION_PAGEDOWN};
    for (std::uint32_t action : keysToTry) {
        const ref_ptr<HistoyScreenJob> job = Opened(TextList(5).Get());
        // At index 1 a fresh press queues the leave instead of moving to record 0, so the index
        // below is still 1.
        Step({{action, kPress}});
        EXPECT_EQ(Events(*job), std::vector<std::string>{"cancel 0"}) << action;
        EXPECT_EQ(job->GetIndex(), 1) << action;
        EXPECT_TRUE(Button(*job, "next")->IsHighlighting()) << "a fresh press lights the button";
        // Takes the job out of the tree before the next key is tried, so that the frames of the
        // next round do not drive it too.
        root->Clear();
    }
}

TEST_F(HistoryScreenJobTest, HeldKeysWalkWithoutLeavingAndStepByTwoAfterASecond) {
    const ref_ptr<HistoyScreenJob> job = Opened(TextList(8).Get());
    Step({{kActionUp, kPress}});
    Step({{kActionUp, kPress}});
    ASSERT_EQ(job->GetIndex(), 3);
    EXPECT_EQ(job->GetTextWindow()->GetPageText(), "page 3");
    // Index 3 is not among the two newest, so even a fresh press only pages here: 3 to 2, with no
    // event.
    Step({{kActionDown, kPress}});
    EXPECT_EQ(job->GetIndex(), 2);
    Step({{kActionDown, kRepeat}}, {{kActionDown, 450}});
    EXPECT_EQ(job->GetIndex(), 1);
    Step({{kActionDown, kRepeat}}, {{kActionDown, 600}});
    EXPECT_EQ(job->GetIndex(), 0);
    // Already at the newest record: a repeat stops at 0, and the empty queue below proves that it
    // does not leave as a fresh press would.
    Step({{kActionDown, kRepeat}}, {{kActionDown, 750}});
    EXPECT_EQ(job->GetIndex(), 0);
    EXPECT_TRUE(Events(*job).empty());

    // Past a second of holding, each frame moves by two even without the repeat bit: 0, 2, 4, 6,
    // then 8 is cut to 7, the last of eight records, and stays there.
    const std::int32_t expected[] = {2, 4, 6, 7, 7};
    for (std::int32_t index : expected) {
        Step({{kActionUp, kHeld}}, {{kActionUp, 1200}});
        EXPECT_EQ(job->GetIndex(), index);
    }
    EXPECT_FALSE(Button(*job, "prev")->IsEnable());
    EXPECT_TRUE(Button(*job, "next")->IsEnable());
}

TEST_F(HistoryScreenJobTest, ToolbarButtonsPageAndLeave) {
    const ref_ptr<HistoyScreenJob> job = Opened(TextList(4).Get());
    ClickButton(*job, "prev");
    Step();
    Step();
    EXPECT_EQ(job->GetIndex(), 2);
    ClickButton(*job, "next");
    Step();
    Step();
    // This click comes at index 1, where a fresh key press would have left the screen; the button
    // goes on to record 0.
    ClickButton(*job, "next");
    Step();
    Step();
    EXPECT_EQ(job->GetIndex(), 0) << "the toolbar's next never leaves";
    EXPECT_TRUE(Events(*job).empty());
    ClickButton(*job, "close");
    Step();
    Step();
    EXPECT_EQ(Events(*job), std::vector<std::string>{"cancel 0"});
}

TEST_F(HistoryScreenJobTest, AnEmptyListStaysBelowTheFirstRecordAndNeverLoads) {
    const ref_ptr<HistoyScreenJob> job = Opened(List({}).Get());
    // With no records the last index is 0 - 1 = -1, and the opening position is held down to it.
    EXPECT_EQ(job->GetIndex(), -1);
    Step({{kActionUp, kPress}});
    EXPECT_EQ(job->GetIndex(), -1);
    Step({{kActionDown, kHeld}}, {{kActionDown, 1500}});
    // The two limits apply separately: the upward step is capped at count - 1 = -1, the downward
    // one is raised to 0. So the index can be 0 with no record behind it, and the load click below
    // must still be dropped.
    EXPECT_EQ(job->GetIndex(), 0);
    ClickButton(*job, "load");
    Step();
    Step();
    EXPECT_TRUE(Events(*job).empty());
}

TEST_F(HistoryScreenJobTest, EventsOfOneFrameComeInTheirOrder) {
    const ref_ptr<HistoyScreenJob> job = Opened(TextList(5).Get());
    Step({{kActionUp, kPress}});  // index 2, resumable
    ClickButton(*job, "load");
    // The toolbar collects the load click here, so the job takes it in the next frame, together
    // with the two keys. That puts three causes into one frame, and the queue shows load before
    // cancel before hide.
    Step();
    Step({{KLIB_SC_ACTION_CANCEL, kPress}, {KLIB_SC_ACTION_HIDE, kPress}});
    EXPECT_EQ(Events(*job), (std::vector<std::string>{"load 2", "cancel 0", "hide 0"}));

    // Moves from 2 to 1 without an event, which sets up the next frame: there the Down key leaves
    // and the cancel key cancels, and the two equal events are both kept.
    Step({{kActionDown, kPress}});
    Step({{kActionDown, kPress}, {KLIB_SC_ACTION_CANCEL, kPress}});
    EXPECT_EQ(Events(*job), (std::vector<std::string>{"cancel 0", "cancel 0"}));

    // The job does not reset this switch, so each frame queues another hide until the test writes
    // 0; "voiceplay" in a later test is cleared after one use.
    player->local->SetLong("system/history/input/hide", 1);
    Step();
    Step();
    EXPECT_EQ(Events(*job), (std::vector<std::string>{"hide 0", "hide 0"}));
    player->local->SetLong("system/history/input/hide", 0);
    Step();
    EXPECT_TRUE(Events(*job).empty());
}

TEST_F(HistoryScreenJobTest, LoadIsQueuedOnlyWhereTheGameCanResume) {
    std::vector<HistoryRecord> records{HistoryRecord("a"), HistoryRecord("b", "", false), HistoryRecord("c")};
    const ref_ptr<HistoyScreenJob> job = Opened(List(records).Get());
    ClickButton(*job, "load");  // the button is disabled, but a click that arrives is dropped
    Step();
    Step();
    EXPECT_TRUE(Events(*job).empty());
    // Index 2 is resumable again, so the button comes back and the event carries the new index.
    Step({{kActionUp, kPress}});
    EXPECT_TRUE(Button(*job, "load")->IsEnable());
    ClickButton(*job, "load");
    Step();
    Step();
    EXPECT_EQ(Events(*job), std::vector<std::string>{"load 2"});
}

TEST_F(HistoryScreenJobTest, CanLoadNeedsAResumeStateWithAPageAndNoChoice) {
    // Records 3 and 4 come close to the command of a choice, "$menu$", with one character more and
    // one less. Both stay loadable, so only the exact text marks a choice.
    const ref_ptr<IKCDBNode> list = List({HistoryRecord("a"), HistoryRecord("b", "", false), ChoiceRecord({"x"}, 0),
                                          CommandRecord("d", "$menu$x"), CommandRecord("e", "$menu")});
    list->GetOrCreateNode("save/1");  // a resume state without its page
    list->GetOrCreateNode("save/9/page");  // a resume state without its record
    const ref_ptr<HistoyScreenJob> job = Opened(list.Get());
    const std::pair<std::int32_t, bool> cases[] = {{0, true}, {1, false}, {2, false}, {3, true},
                                                   {4, true}, {9, false}, {-1, false}};
    for (const auto& [index, expected] : cases) EXPECT_EQ(job->CanLoad(index), expected) << index;
    EXPECT_EQ(job->GetRecord(-1), nullptr);
    EXPECT_EQ(list->FindNode("history/-1"), nullptr) << "nothing is created on the way";

    // Record 0 was loadable a moment ago with the same list, so this flag alone makes the
    // difference.
    player->flags["%memory%"] = 1;
    const ref_ptr<HistoyScreenJob> memory = Opened(list.Get());
    EXPECT_FALSE(memory->CanLoad(0)) << "a scene replayed from the gallery";
}

TEST_F(HistoryScreenJobTest, AChoiceRecordOpensTheChoiceWindowWithTheTakenItemOn) {
    struct Case {
        std::int32_t selected;
        std::vector<std::string> choices;
        std::int32_t onItem;
    };
    // The taken item is compared by position: 1 lights "B", while 5 lies past the three items and
    // -1 before the first, so no button is on.
    const Case cases[] = {{1, {"A", "B", "C"}, 1}, {5, {"A", "B", "C"}, -1}, {-1, {"A", "B"}, -1}};
    for (const Case& c : cases) {
        const ref_ptr<HistoyScreenJob> job =
            Opened(List({HistoryRecord("now", "hana_001"), ChoiceRecord(c.choices, c.selected)}).Get());
        EXPECT_TRUE(job->IsChoiceShown());
        EXPECT_TRUE(job->GetMenuWindow()->IsVisible());
        EXPECT_EQ(job->GetTextWindow()->GetPageText(), "");
        EXPECT_EQ(job->GetTextWindow()->GetShownName(), "");
        // The voice "hana_001" belongs to record 0; the choice at index 1 has none, and the button
        // follows the record shown.
        EXPECT_FALSE(Button(*job, "play")->IsEnable());
        IKCDBNode* menu = job->GetMenuWindow()->GetMenu();
        ASSERT_NE(menu, nullptr);
        // The job builds this menu node itself, with one "menu_item/<k>" for each choice text and
        // this fixed parameter.
        EXPECT_STREQ(menu->GetString("menu_info/param"), "$history$");
        const auto& items = job->GetMenuWindow()->GetItems();
        ASSERT_EQ(items.size(), c.choices.size());
        for (std::size_t k = 0; k < items.size(); ++k) {
            const std::string item = "menu_item/" + std::to_string(k) + "/";
            EXPECT_STREQ(menu->GetString(item + "text"), c.choices[k].c_str());
            EXPECT_EQ(menu->GetLong(item + "show"), 1);
            EXPECT_EQ(items[k].button->IsOn(), static_cast<std::int32_t>(k) == c.onItem) << k;
        }

        // Paging to a text record hides it; showing everything again keeps it hidden.
        Step({{kActionDown, kRepeat}}, {{kActionDown, 500}});
        // The key above is a repeat on purpose: at index 1 a fresh Down would queue a leave and
        // keep the choice on screen.
        EXPECT_FALSE(job->IsChoiceShown());
        job->SetVisibleAll(false);
        job->SetVisibleAll(true);
        EXPECT_FALSE(job->GetMenuWindow()->IsVisible());
        EXPECT_TRUE(job->GetTextWindow()->IsVisible());
        root->Clear();
    }
}

TEST_F(HistoryScreenJobTest, ShowingATextRecordReplaysItsVoiceOnlyWhenAskedExactly) {
    struct Case {
        const char* autoReplay;
        std::size_t steps;
    };
    // The voice text "a|b" is split at the bar into two steps. The setting is compared exactly, so
    // "Enable" counts as off.
    const Case cases[] = {{"enable", 2}, {"disable", 0}, {"Enable", 0}};
    for (const Case& c : cases) {
        player->config->SetString("control/voice_auto_replay", c.autoReplay);
        const ref_ptr<HistoyScreenJob> job = Opened(List({HistoryRecord("now"), HistoryRecord("then", "a|b")}).Get());
        EXPECT_EQ(job->GetVoiceJob()->GetSteps().size(), c.steps) << c.autoReplay;
        // The voice job hangs under the screen job only once a replay has been queued; until then
        // it has no parent.
        EXPECT_EQ(job->GetVoiceJob()->GetParent(), c.steps ? job.Get() : nullptr) << c.autoReplay;
        EXPECT_TRUE(Button(*job, "play")->IsEnable()) << c.autoReplay;
        EXPECT_EQ(job->GetTextWindow()->GetVoiceName(), "a|b");
        root->Clear();
    }

    player->config->SetString("control/voice_auto_replay", "enable");
    const ref_ptr<HistoyScreenJob> job = Opened(List({HistoryRecord("now"), HistoryRecord("then", "a|b"), HistoryRecord("silent")}).Get());
    // Pages from 1 to 2, the silent record: the play button goes off, but nothing replaces the two
    // steps queued on opening.
    Step({{kActionUp, kPress}});
    EXPECT_FALSE(Button(*job, "play")->IsEnable());
    EXPECT_EQ(job->GetVoiceJob()->GetSteps().size(), 2u) << "a replay already queued goes on";
}

TEST_F(HistoryScreenJobTest, TheWindowsVoiceButtonAndPlayReplayTheRecord) {
    const ref_ptr<HistoyScreenJob> job = Opened(List({HistoryRecord("now"), HistoryRecord("then", "a|b|c")}).Get());
    // The automatic replay was never switched on here, so the steps counted below come from the
    // requests alone.
    EXPECT_TRUE(job->GetVoiceJob()->GetSteps().empty());
    player->local->SetLong("system/history/input/voiceplay", 1);
    Step();
    EXPECT_EQ(job->GetVoiceJob()->GetSteps().size(), 3u);
    EXPECT_EQ(job->GetVoiceJob()->GetParent(), job.Get());
    // The request is used up: the job writes 0 back, so the next frame does not start the replay
    // again.
    EXPECT_EQ(player->local->GetLong("system/history/input/voiceplay"), 0);

    // Puts another voice in place of the three queued steps, so that finding three after the click
    // shows a new replay and not the old one left over.
    job->GetVoiceJob()->SetVoices("x", "", 0);
    ClickButton(*job, "play");
    Step();
    Step();
    EXPECT_EQ(job->GetVoiceJob()->GetSteps().size(), 3u);
}

TEST_F(HistoryScreenJobTest, ModeSwitchesLockTheToolbarAndAreWrittenBack) {
    std::vector<HistoryRecord> records{HistoryRecord("a"), HistoryRecord("b"), HistoryRecord("c", "", false)};
    {
        const ref_ptr<HistoyScreenJob> job = Opened(List(records).Get());
        ClickButton(*job, "mode");
        Step();
        Step();
        EXPECT_EQ(job->GetMode(), 1);
        // The mode changed in the frame before; one more frame passes before the locks on the
        // buttons are checked.
        Step();
        EXPECT_TRUE(Button(*job, "prev")->IsInputLocked());
        EXPECT_FALSE(Button(*job, "close")->IsInputLocked());
        Step({{kActionUp, kPress}});
        EXPECT_EQ(job->GetIndex(), 1) << "single mode's keys do not page in multi mode";
        // The tree lets go of the job here and the local reference ends with the block, so the
        // setting below is read after the job is gone.
        root->Clear();
    }
    EXPECT_STREQ(player->config->GetString("control/history_mode"), "multi");

    const ref_ptr<HistoyScreenJob> job = Opened(List(records).Get());
    EXPECT_EQ(job->GetMode(), 1);
    // Multi mode opens on the newest record, where single mode starts at 1.
    EXPECT_EQ(job->GetIndex(), 0);
    EXPECT_EQ(job->GetTextWindow()->GetPageText(), "a");
    ClickButton(*job, "mode");
    Step();
    Step();
    Step();
    EXPECT_EQ(job->GetMode(), 0);
    EXPECT_FALSE(Button(*job, "prev")->IsInputLocked());
    // Record 0 is resumable, so back in single mode the button follows the record again.
    EXPECT_TRUE(Button(*job, "load")->IsEnable());
    root->Clear();
}

// --- The keyboard on the toolbar ---

class HistoryToolbarKeysTest : public HistoryScreenJobTest {
protected:
    HistoryToolbarKeysTest() {
        // The root job hands the job's keyboard to the focused button.
        root->SetInputDevices(mouse.Get(), keys.Get());
    }
    void Tab(bool backward = false) {
        if (backward)
            Step({{kTabKey, kPress}, {kShiftKey, kHeld}});
        else
            Step({{kTabKey, kPress}});
    }
    // Return pressed and let go; the toolbar collects the click in the frame
    // after, the job takes it in the one after that.
    void Return() {
        Step({{kActionEnter, kPress}});
        // The release needs its own frame, since the button clicks when Return is let go after the
        // press.
        Step({{kActionEnter, 0x002}});
        Step();
        Step();
    }
    // The toolbar button holding the focus; "" for none.
    static std::string KeyFocus(HistoyScreenJob& job) {
        for (const ref_ptr<AvgHistoryToolbarButton>& button : job.GetToolbar()->GetButtons())
            if (button->HasFocus()) return button->GetName();
        return "";
    }

    static constexpr std::uint32_t kTabKey = 9;
    static constexpr std::uint32_t kShiftKey = 16;
};

// Tab walks the usable buttons (past "play", disabled for a page without a
// voice), round from "close" to "prev"; Shift+Tab walks back; the arrows
// page and leave the focus where it is; in multi mode only "mode" and
// "close" take it.
TEST_F(HistoryToolbarKeysTest, TabWalksTheUsableButtonsAndTheArrowsKeepPaging) {
    // These records have no voice, so "play" is disabled and Tab goes from "next" straight to
    // "load"; the sixth Tab wraps to "prev".
    const ref_ptr<HistoyScreenJob> job = Opened(TextList(6).Get());
    ASSERT_FALSE(Button(*job, "play")->IsEnable());
    std::vector<std::string> walked;
    for (int i = 0; i < 6; ++i) {
        Tab();
        walked.push_back(KeyFocus(*job));
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"prev", "next", "load", "mode", "close", "prev"}));
    Tab(true);
    EXPECT_EQ(KeyFocus(*job), "close");
    Tab(true);
    EXPECT_EQ(KeyFocus(*job), "mode");

    Step({{kActionUp, kPress}});
    Step({{kActionLeft, kPress}});
    // Up and Left both mean an older page: 1 to 2 to 3. Neither moves the focus, although the
    // arrows reach the focused button too.
    EXPECT_EQ(job->GetIndex(), 3);
    EXPECT_EQ(KeyFocus(*job), "mode");
    EXPECT_TRUE(Events(*job).empty());

    // The focus is on "mode", so this switches to multi mode. The focus stays there, and the next
    // Tab goes to "close" because the page buttons are now locked.
    Return();
    ASSERT_EQ(job->GetMode(), 1);
    walked.clear();
    for (int i = 0; i < 3; ++i) {
        Tab();
        walked.push_back(KeyFocus(*job));
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"close", "mode", "close"}));
    root->Clear();
}

// Return on the focused button does what its click does.
TEST_F(HistoryToolbarKeysTest, ReturnPressesTheFocusedButton) {
    struct Case {
        int tabs;
        const char* button;
        std::vector<std::string> events;
        std::int32_t index;
    };
    // Tabs count only usable buttons: "load" is the third stop and "close" the fifth, because
    // "play" is passed over. The index changes only for "prev", from 1 to 2.
    const Case cases[] = {
        {1, "prev", {}, 2},
        {3, "load", {"load 1"}, 1},
        {5, "close", {"cancel 0"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const ref_ptr<HistoyScreenJob> job = Opened(TextList(4).Get());
        for (int i = 0; i < c.tabs; ++i) Tab();
        ASSERT_EQ(KeyFocus(*job), c.button);
        Return();
        EXPECT_EQ(Events(*job), c.events);
        EXPECT_EQ(job->GetIndex(), c.index);
        root->Clear();
    }
}

TEST_F(HistoryScreenJobTest, LeavingTheTreeCutsTheVoiceReplayOff) {
    const ref_ptr<HistoyScreenJob> job = Opened(List({HistoryRecord("now"), HistoryRecord("then", "a|b")}).Get());
    ClickButton(*job, "play");
    Step();
    Step();
    // Guards the rest of the test: without a running replay, the checks after the detach would
    // hold for no reason.
    ASSERT_TRUE(job->GetVoiceJob()->IsActive());
    // The local reference keeps the job alive outside the tree, so its voice job can still be
    // examined. The removal is queued and not immediate, which is why two frames run before the
    // checks.
    job->Detach();
    Step();
    Step();
    EXPECT_FALSE(job->GetVoiceJob()->IsActive());
    EXPECT_FALSE(job->GetVoiceJob()->IsLinked());
    EXPECT_FALSE(job->GetVoiceJob()->HasParent()) << "the queued removal was applied";
    // Beyond the cleared parent link, the job's own child list must hold no entry for the voice
    // job.
    EXPECT_EQ(job->CountChildEntries(job->GetVoiceJob()), 0u);
}

}  // namespace
