// The configuration sheet run as the game runs it: the real player and its
// defaults, a headless main window, and an application whose frames serve
// the sheet; each frame runs the test's next step, which reads the state of
// the open sheet and drives it through its pages and buttons.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/cc_kinds.h"
#include "kernel/app_exception.h"
#include "kernel/job.h"
#include "kernel/root_job.h"
#include "platform/window/virtual_keys.h"
#include "tests/config/config_test_support.h"

namespace config_dialog_test {

using namespace config_test;

// Drives the sheet from inside its own loop. ShowConfigDialog returns only once the sheet has
// closed, so the steps run from the application's frame callback. The helpers send messages to the
// open sheet and its current page, and so belong inside a step.
class ConfigDialogTest : public ConfigTest {
protected:
    using Step = std::function<void()>;

    // Opens the sheet at the page and runs one step per frame; the last step
    // must close it.
    void Run(const char* start, std::vector<Step> steps) {
        // Counting starts anew for each run, so that frame 1 is the first step even when a test
        // opens the sheet several times.
        app->frames = 0;
        app->onFrame = [steps = std::move(steps)](int frame) {
            // Frame n runs step n - 1. Frames before the first step or after the last one do
            // nothing.
            if (frame >= 1 && static_cast<std::size_t>(frame) <= steps.size()) steps[static_cast<std::size_t>(frame - 1)]();
        };
        AVGConfigDlg scope;
        // The answer is false after OK and after Cancel alike, so tests tell the two apart by the
        // configuration and by what the player recorded.
        EXPECT_FALSE(avg_config::ShowConfigDialog(start));
        app->onFrame = nullptr;
    }

    static HWND Sheet() { return ConfigSheetWindow(); }
    static HWND CurrentPage() {
        return reinterpret_cast<HWND>(platform::SendMessageA(Sheet(), platform::PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    static void Button(int id) {
        // A button's command carries the notification code in the high word and the button's id in
        // the low word.
        platform::SendMessageA(Sheet(), platform::WM_COMMAND, (static_cast<WPARAM>(platform::BN_CLICKED) << 16) | id, 0);
    }
    static void Ok() { Button(platform::IDOK); }
    static void Cancel() { Button(platform::IDCANCEL); }
    static void ApplyNow() { Button(platform::ID_APPLY_NOW); }
    static bool ApplyEnabled() {
        return platform::IsWindowEnabled(platform::GetDlgItem(Sheet(), platform::ID_APPLY_NOW));
    }
    // Chooses an item of a list on the current page as the list reports it.
    static void Pick(int id, std::int32_t index) {
        HWND page = CurrentPage();
        HWND item = platform::GetDlgItem(page, id);
        // CB_SETCURSEL changes the selection without a notice, so the change notice is handed to
        // the page procedure separately; without it the control would not learn of the choice.
        platform::SendMessageA(item, platform::CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        ConfigPageDlgProc(page, platform::WM_COMMAND, (static_cast<WPARAM>(platform::CBN_SELCHANGE) << 16) | id,
                          reinterpret_cast<LPARAM>(item));
    }
    // Pushes a whole key stroke: Ctrl down when asked for, the key down and up with the modifier
    // flags, then Ctrl up.
    void Key(std::uint8_t key, std::uint8_t modifiers = 0) {
        if (modifiers & platform::FCONTROL) platform::PushKeyEventForTesting(window, platform::VK_CONTROL, true, modifiers);
        platform::PushKeyEventForTesting(window, key, true, modifiers);
        platform::PushKeyEventForTesting(window, key, false, modifiers);
        // The Ctrl release carries no modifier flags, as no modifier is held after it.
        if (modifiers & platform::FCONTROL) platform::PushKeyEventForTesting(window, platform::VK_CONTROL, false);
    }

    // The barrier: the root job's child under the dialog's key.
    KLibJob* Barrier() {
        KLibJob* found = nullptr;
        KLibJob::EnumHandle* cursor = rootJob->EnumChildren();
        // The pass goes on after a match, so that the cursor is ended in one place once the
        // children run out.
        while (KLibJob* child = rootJob->NextChild(cursor))
            if (child->GetKey() == 100000) found = child;
        rootJob->EndEnumChildren(cursor);
        return found;
    }
};

TEST_F(ConfigDialogTest, TheStartPageNameChoosesThePageWithCase) {
    // The entry "Sound" shows that case counts: it falls back to page 0, while "sound" gives 4.
    // For the view page the spelling makes no difference, because its number is the fallback too.
    const struct {
        const char* name;
        int page;
    } cases[] = {{nullptr, 0}, {"", 0},       {"View", 0},  {"view", 0},  {"control", 1},
                 {"input", 2}, {"system", 3}, {"sound", 4}, {"Sound", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(avg_config::StartPageIndex(c.name), c.page);
        // No page has the number -1, so a step that failed to run would fail the comparison.
        int shown = -1;
        Run(c.name, {[&] {
                shown = platform::CurrentSheetPageForTesting(Sheet());
                Cancel();
            }});
        EXPECT_EQ(shown, c.page);
    }
}

TEST_F(ConfigDialogTest, OpeningAtTheSoundPageInitialisesTheViewPageFirst) {
    bool viewMade = false;
    bool soundMade = false;
    // Starts true, and the other two false, so that all three must be set by the step for the test
    // to pass.
    bool controlMade = true;
    Run("sound", {[&] {
        viewMade = AVGConfigPropPage::GetPage(0)->Find(1100)->GetPageWindow() != nullptr;
        soundMade = AVGConfigPropPage::GetPage(4)->Find(1599)->GetPageWindow() != nullptr;
        // The control page has not been shown, so its page object is registered but has no window.
        controlMade = AVGConfigPropPage::GetPage(1)->GetWindow() != nullptr;
        Cancel();
    }});
    EXPECT_TRUE(viewMade);
    EXPECT_TRUE(soundMade);
    EXPECT_FALSE(controlMade);
}

TEST_F(ConfigDialogTest, WhileOpenTheGameTakesNoInputAndRequestsAreDropped) {
    // A request is left pending before the sheet opens, so that the check after closing can show
    // it was discarded.
    player->PostRequest("save", nullptr);
    ASSERT_NE(player->GetPendingRequest(), nullptr);
    bool requestsOff = false, windowDisabled = false, sheetServed = false, barrierUp = false, postDropped = false;
    Run(nullptr, {[&] {
        requestsOff = !player->AreRequestsEnabled();
        windowDisabled = !platform::IsWindowEnabled(window);
        sheetServed = app->GetDialogWindow() == Sheet();
        rootJob->RunFrame();  // the tree takes the queued child
        KLibJob* barrier = Barrier();
        barrierUp = barrier && (barrier->GetKind() & kJobKindModal) != 0;
        player->PostRequest("system", "free");
        // A dropped post leaves either nothing pending or some other request. The null test is
        // needed because std::string must not be built from a null pointer.
        postDropped = std::string(player->GetPendingRequest() ? player->GetPendingRequest() : "") != "system";
        Cancel();
    }});
    EXPECT_EQ(player->backups, 1);
    EXPECT_EQ(player->pagesAtBackup, 0u);  // the backup comes before any page
    EXPECT_TRUE(requestsOff);
    EXPECT_TRUE(windowDisabled);
    EXPECT_TRUE(sheetServed);
    EXPECT_TRUE(barrierUp);
    EXPECT_TRUE(postDropped);
    // Closed: everything is back and nothing is pending.
    EXPECT_TRUE(player->AreRequestsEnabled());
    EXPECT_EQ(player->GetPendingRequest(), nullptr);
    EXPECT_TRUE(platform::IsWindowEnabled(window));
    EXPECT_EQ(app->GetDialogWindow(), nullptr);
    EXPECT_EQ(AVGConfigPropPage::RegisteredCount(), 0u);
    EXPECT_FALSE(avg_config::IsConfigDialogOpen());
    // The barrier leaves the tree when a frame runs, just as it needed a frame to enter it.
    rootJob->RunFrame();
    EXPECT_EQ(Barrier(), nullptr);
}

TEST_F(ConfigDialogTest, CancelPutsTheConfigurationBackAndSavesNothing) {
    Run("control", {[&] {
        Pick(1205, 1);
        Pick(1204, 3);
    }, [&] {
        // The pick from the step before is already in the live configuration, so Cancel has a real
        // change to undo.
        EXPECT_EQ(Text("control/history_mode"), "multi");
        Cancel();
    }});
    EXPECT_EQ(Text("control/history_mode"), "single");
    EXPECT_EQ(Long("control/history_num"), 100);
    // The player records true when the sheet was cancelled and false when it was confirmed with
    // OK.
    EXPECT_EQ(player->applies, std::vector<bool>{true});
    EXPECT_EQ(player->saveGlobalDataCalls, 0);
}

TEST_F(ConfigDialogTest, OkKeepsTheChangesAndSavesOnceLeavingUnshownPagesAlone) {
    // This key belongs to the control page, which the run does not show. It must still be missing
    // after OK, which shows that OK writes nothing for a page that was not opened.
    config->RemoveData("control/history_mode");
    Run(nullptr, {[&] {
        Pick(1101, 0);
        Ok();
    }});
    EXPECT_EQ(Text("view/screen_effect"), "high");
    EXPECT_EQ(player->applies, std::vector<bool>{false});
    EXPECT_EQ(player->saveGlobalDataCalls, 1);
    EXPECT_EQ(config->GetData("control/history_mode"), nullptr);
}

TEST_F(ConfigDialogTest, ApplySwitchesTheScreenAndALaterCancelSwitchesItBack) {
    bool enabledByChoice = false;
    bool enabledAfterApply = true;
    Run(nullptr, {[&] {
        Pick(1100, 1);
        // The screen mode is the choice that marks the sheet changed, and that is what enables the
        // Apply button.
        enabledByChoice = ApplyEnabled();
        ApplyNow();
        enabledAfterApply = ApplyEnabled();
    }, [&] { Cancel(); }});
    EXPECT_TRUE(enabledByChoice);
    EXPECT_FALSE(enabledAfterApply);
    // Apply asks for full screen while the sheet is still open. Cancel then restores the stored
    // text to "window" and has to ask the display for the window again.
    EXPECT_EQ(display->requests, (std::vector<Mode>{{1280, 720, 32, true}, {1280, 720, 0, false}}));
    EXPECT_EQ(Text("view/screen"), "window");
    // Applying alone saves nothing, and the later Cancel does not save either.
    EXPECT_EQ(player->saveGlobalDataCalls, 0);
}

TEST_F(ConfigDialogTest, KeysWorkTheSheetCtrlTabSpaceAndEnter) {
    int pageAfterCtrlTab = -1;
    // The keys are queued as window events and take effect after the step that pushed them, so
    // each result is read in a later step or after the run.
    Run(nullptr, {[&] { Key(platform::VK_TAB, platform::FCONTROL); },
                  [&] {
                      pageAfterCtrlTab = platform::CurrentSheetPageForTesting(Sheet());
                      Key(platform::VK_SPACE);  // the page's first tab stop: 1200
                  },
                  [&] { Key(platform::VK_RETURN); }});
    EXPECT_EQ(pageAfterCtrlTab, 1);
    // The box starts checked, as the default is "readonly", so one press of Space clears it and
    // stores "all".
    EXPECT_EQ(Text("control/message_skip"), "all");
    EXPECT_EQ(player->applies, std::vector<bool>{false});
    EXPECT_EQ(player->saveGlobalDataCalls, 1);
}

TEST_F(ConfigDialogTest, ThePageResetNeverEnablesApply) {
    // Both values start away from their defaults, "normal" and 10, so that the reset has something
    // to change.
    config->SetString("view/screen_effect", "none");
    config->SetLong("view/text_speed", 3);
    bool applyAfterReset = true;
    Run(nullptr, {[&] {
        HWND page = CurrentPage();
        ConfigPageDlgProc(page, platform::WM_COMMAND, (static_cast<WPARAM>(platform::BN_CLICKED) << 16) | 1199,
                          reinterpret_cast<LPARAM>(platform::GetDlgItem(page, 1199)));
    }, [&] {
        // Read one frame after the button, because the page posts the resets of its controls and
        // does not run them inside the notice.
        applyAfterReset = ApplyEnabled();
        EXPECT_EQ(Text("view/screen_effect"), "normal");
        EXPECT_EQ(Long("view/text_speed"), 10);
        Ok();
    }});
    EXPECT_FALSE(applyAfterReset);
}

// A control whose Apply answers as told and records that it ran.
class ApplyControl final : public AVGCCBase {
public:
    // The list is kept by reference, so it has to outlive the control.
    ApplyControl(std::int32_t id, bool answer, std::vector<std::int32_t>& ran)
        : AVGCCBase(id), m_answer(answer), m_ran(ran) {}
    bool Apply(void*) override {
        // The id is noted before the answer is given, so a control that refuses is recorded too.
        m_ran.push_back(GetId());
        return m_answer;
    }

private:
    bool m_answer;
    std::vector<std::int32_t>& m_ran;
};

TEST_F(ConfigDialogTest, AControlThatRefusesApplyKeepsTheSheetOnItsPage) {
    std::vector<std::int32_t> ran;
    int pageAfterOk = -1;
    Run("control", {[&] {
        // The two controls join the view page while the sheet stands on the control page. OK
        // therefore has to move the sheet to page 0 to keep it where the refusal came from.
        AVGConfigPropPage::GetPage(0)->Add(new ApplyControl(1197, false, ran));
        AVGConfigPropPage::GetPage(0)->Add(new ApplyControl(1198, true, ran));
        Ok();
        pageAfterOk = platform::CurrentSheetPageForTesting(Sheet());
    }, [&] { Cancel(); }});
    EXPECT_EQ(pageAfterOk, 0);
    // The refusal by 1197 ends the round, so 1198, added after it, is not asked.
    EXPECT_EQ(ran, std::vector<std::int32_t>{1197});
    EXPECT_EQ(player->applies, std::vector<bool>{true});
}

TEST_F(ConfigDialogTest, AQuitWhileOpenPutsEverythingBackAndGoesOn) {
    // The quit has to travel out of ShowConfigDialog as an exception, and only after the sheet has
    // put its changes back; the checks below look at the state left behind.
    EXPECT_THROW(Run(nullptr, {[&] {
                     Pick(1101, 2);
                     app->Quit(0);
                 }}),
                 KLibAppQuitException);
    // The pick had stored "none", so "normal" shows that the backup was restored on the way out,
    // as Cancel does.
    EXPECT_EQ(Text("view/screen_effect"), "normal");
    EXPECT_EQ(player->applies, std::vector<bool>{true});
    EXPECT_EQ(player->saveGlobalDataCalls, 0);
    EXPECT_TRUE(player->AreRequestsEnabled());
    EXPECT_TRUE(platform::IsWindowEnabled(window));
    EXPECT_EQ(app->GetDialogWindow(), nullptr);
    EXPECT_EQ(AVGConfigPropPage::RegisteredCount(), 0u);
    EXPECT_EQ(ConfigSheetWindow(), nullptr);
    EXPECT_FALSE(avg_config::IsConfigDialogOpen());
}

TEST_F(ConfigDialogTest, ASecondOpeningWhileOpenDoesNothing) {
    // Starts true, so that the false below must come from the inner call.
    bool second = true;
    Run(nullptr, {[&] {
        second = avg_config::ShowConfigDialog("sound");
        Cancel();
    }});
    EXPECT_FALSE(second);
    // The false answer alone would prove little, since a sheet that ran answers false as well. One
    // backup and one recorded apply show that no second sheet was opened.
    EXPECT_EQ(player->backups, 1);
    EXPECT_EQ(player->applies, std::vector<bool>{true});
}

TEST_F(ConfigDialogTest, TheGameWindowsCloseRequestCancelsTheSheet) {
    // This value differs from the default "normal" and from the "none" picked below, so the final
    // check tells a restored configuration from a reset one.
    config->SetString("view/screen_effect", "high");
    Run(nullptr, {[&] {
        Pick(1101, 2);
        // The event goes to the game's window, not to the sheet, and still has to close the sheet
        // as Cancel would.
        platform::PushWindowEventForTesting(window, platform::WindowEventForTesting::Close);
    }});
    EXPECT_EQ(Text("view/screen_effect"), "high");
    EXPECT_EQ(player->applies, std::vector<bool>{true});
}

TEST_F(ConfigDialogTest, TheVoicePlayerLivesWithTheDialogScope) {
    EXPECT_FALSE(SharedConfigVoiceMng().IsValid());
    {
        AVGConfigDlg scope;
        EXPECT_TRUE(SharedConfigVoiceMng().IsValid());
    }
    EXPECT_FALSE(SharedConfigVoiceMng().IsValid());
}

TEST(ConfigPageTemplatesTest, EveryBoundControlStandsOnItsTemplateWithItsKind) {
    using Kind = platform::DialogControlKind;
    struct Expect {
        int templateId;
        std::vector<int> ids;
        Kind kind;
    };
    // Ids 1310 to 1322 and 1330 to 1342, two runs of 13 drop-down lists, all on template 203.
    std::vector<int> keys;
    for (int id = 1310; id <= 1322; ++id) keys.push_back(id);
    for (int id = 1330; id <= 1342; ++id) keys.push_back(id);
    const Expect expects[] = {
        {201, {1100, 1101, 1104}, Kind::DropDownList}, {201, {1102, 1103, 1105}, Kind::TrackBar},
        {202, {1204, 1205}, Kind::DropDownList},       {202, {1201}, Kind::TrackBar},
        {202, {1200, 1202, 1203, 1206, 1207, 1208}, Kind::AutoCheckBox},
        {203, {1301, 1302, 1303}, Kind::DropDownList}, {203, {1300}, Kind::AutoCheckBox},
        {203, keys, Kind::DropDownList},               {204, {1400, 1403, 1410}, Kind::DropDownList},
        {204, {1402, 1412}, Kind::AutoCheckBox},       {204, {1401}, Kind::Static},
        {204, {1413, 1414}, Kind::Link},               {205, {1504}, Kind::DropDownList},
        {205, {1500, 1501, 1502, 1503, 1511, 1512, 1513, 1514}, Kind::TrackBar},
        {205, {1520}, Kind::AutoCheckBox},
    };
    // Answers a pointer into the template it was given, so that template has to live as long as
    // the result is used; null when no control has the id.
    auto find = [](const platform::DialogTemplate& t, int id) -> const platform::DialogControlTemplate* {
        for (const auto& control : t.controls)
            if (control.id == id) return &control;
        return nullptr;
    };
    for (const Expect& e : expects) {
        const platform::DialogTemplate t = ConfigPageTemplate(e.templateId);
        for (int id : e.ids) {
            const auto* control = find(t, id);
            // ASSERT stops the test here, because the next line reads through the pointer.
            ASSERT_NE(control, nullptr) << id;
            EXPECT_EQ(control->kind, e.kind) << id;
        }
    }
    // The reset button takes the last id of its page's hundred: 1199 on template 201, up to 1599
    // on template 205.
    const int resets[] = {1199, 1299, 1399, 1499, 1599};
    for (int i = 0; i < 5; ++i) {
        const platform::DialogTemplate t = ConfigPageTemplate(201 + i);
        EXPECT_EQ(t.width, 286);
        EXPECT_EQ(t.height, 376);
        const auto* reset = find(t, resets[i]);
        ASSERT_NE(reset, nullptr);
        EXPECT_EQ(reset->kind, Kind::PushButton);
        EXPECT_EQ((std::vector<int>{reset->x, reset->y, reset->width, reset->height}),
                  (std::vector<int>{12, 356, 62, 14}));
        EXPECT_EQ(reset->text, "デフォルト");
    }
    const platform::DialogTemplate view = ConfigPageTemplate(201);
    // The text size bar shows its tick marks, while the text window opacity bar hides them.
    EXPECT_EQ(find(view, 1105)->style & platform::TBS_NOTICKS, 0u);
    EXPECT_NE(find(view, 1103)->style & platform::TBS_NOTICKS, 0u);
    // The temporary template lives until the whole comparison is done, which is long enough for
    // the pointer into it.
    EXPECT_EQ(find(ConfigPageTemplate(204), 1413)->text, "<a>セーブデータ保存先を開く</a>");
    // Number 206 follows the five page templates and yields a template without controls.
    EXPECT_TRUE(ConfigPageTemplate(206).controls.empty());
}

}  // namespace config_dialog_test
