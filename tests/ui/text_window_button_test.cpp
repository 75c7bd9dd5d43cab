// The message window's buttons: the class each name makes, the rules that
// enable them, the auto-play toggle and the process-wide checks behind them.
#include "ui/text_window_button.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "tests/ui/button_pictures.h"
#include "tests/ui/fake_sc_player.h"
#include "scenario/scenario_player.h"
#include "ui/text_window_checks.h"

namespace {

// Exercises the message window's buttons one at a time against a fake player whose settings trees,
// run mode, flags and history count the tests write directly. The fixture puts that player in a
// process-wide slot, where the enable rules find it. A typical test makes a button by name,
// arranges the player's state, calls UpdateStateImage or Fire, then reads the button's state or
// the requests the player recorded. The history and memory checks keep hold of tree nodes between
// calls, so it matters when a tree is replaced and when a button is released.
constexpr const char* kButtonNames[] = {"menu", "qsave", "qload", "auto", "log", "skip", "voice"};

// The window's button picture: the state layers of the sample's, and one
// "%parts" entry per button name, each 10 x 10 in a 70 x 10 cell.
ref_ptr<IKBg> ButtonStrip() {
    ref_ptr<IKBg> picture =
        MakeStateStrip(70, 10, {{"off"}, {"on"}, {"off focus", "add"}, {"off disable"}});
    std::int32_t n = 0;
    for (const char* name : kButtonNames) {
        // Entry n spans x from 10n to 10(n + 1), so "auto" (n = 3) gets 30 to 40 and "voice" ends
        // at 70, the full cell. Another name needs a wider strip.
        AddLayer(*picture, "%parts", n, KLibRect{10 * n, 0, 10 * (n + 1), 10}, name);
        ++n;
    }
    return picture;
}

class TextWindowButtonTest : public ::testing::Test {
protected:
    // The member initialisers run before this body, so the player already exists when it is
    // installed.
    TextWindowButtonTest() { SetScenarioPlayerForTests(player.Get()); }
    // Clears the slot while the player member is still alive, since members are destroyed after
    // this body.
    ~TextWindowButtonTest() override { SetScenarioPlayerForTests(nullptr); }

    ref_ptr<IKBg> picture = ButtonStrip();
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
};

TEST_F(TextWindowButtonTest, EachNameMakesItsClass) {
    struct Case {
        const char* name;
        // A reference, because std::type_info cannot be copied; the objects typeid yields last as
        // long as the program.
        const std::type_info& type;
    };
    // Names without a class of their own give the base class, not null. "menux" shows that the
    // whole name must match, not just its beginning.
    const Case cases[] = {
        {"menu", typeid(TextwinButton_Menu)},   {"qsave", typeid(TextwinButton_QSave)},
        {"qload", typeid(TextwinButton_QLoad)}, {"auto", typeid(TextwinButton_Auto)},
        {"log", typeid(TextwinButton_Log)},     {"skip", typeid(TextwinButton_Skip)},
        {"voice", typeid(TextwinButton_Voice)}, {"hide", typeid(AVG_TextWindowMenuBtn)},
        {"menux", typeid(AVG_TextWindowMenuBtn)}, {"", typeid(AVG_TextWindowMenuBtn)},
    };
    for (const Case& c : cases) {
        ref_ptr<AVG_TextWindowMenuBtn> button = CreateTextWindowButton(picture.Get(), c.name);
        ASSERT_TRUE(button) << c.name;
        // typeid of the dereferenced object gives its dynamic type and compares exactly, so a
        // derived button cannot pass for the base class.
        EXPECT_EQ(typeid(*button), c.type) << c.name;
    }
    ref_ptr<AVG_TextWindowMenuBtn> qsave = CreateTextWindowButton(picture.Get(), "qsave");
    std::int32_t width = 0;
    std::int32_t height = 0;
    qsave->GetSize(width, height);
    EXPECT_EQ(width, 10);  // its "%parts" entry
    // The starting values differ from what the first call must yield, and that call's results (0,
    // true) differ from the second's (1, false), so a call that wrote nothing would fail.
    std::int32_t type = -1;
    bool fireOnRelease = false;
    qsave->GetType(&type, &fireOnRelease);
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(fireOnRelease);
    CreateTextWindowButton(picture.Get(), "auto")->GetType(&type, &fireOnRelease);
    EXPECT_EQ(type, 1);
    EXPECT_FALSE(fireOnRelease);
}

struct RuleCase {
    const char* label;
    const char* button;
    // Runs after the button is made, because some cases also set the button's own parameters.
    std::function<void(FakeScPlayer&, AVG_TextWindowMenuBtn&)> arrange;
    bool enabled;
};

void HistoryOpen(FakeScPlayer& p, AVG_TextWindowMenuBtn&) { p.local->SetLong("system/history/active", 1); }
void SkippingToChoice(FakeScPlayer& p, AVG_TextWindowMenuBtn&) { p.runMode = 5; }
void ControlSkip(FakeScPlayer& p, AVG_TextWindowMenuBtn&) { p.runMode = 3; }
void MemoryMode(FakeScPlayer& p, AVG_TextWindowMenuBtn&) { p.system->SetLong("avg/memory/ismemory", 1); }
void SystemMode(FakeScPlayer& p, AVG_TextWindowMenuBtn&) { p.flags["%sysmode%"] = 1; }
// The flag exists but is 0: qsave stays enabled, so the rule goes by the value and not by the
// flag's presence.
void SystemModeDefinedOff(FakeScPlayer& p, AVG_TextWindowMenuBtn&) { p.flags["%sysmode%"] = 0; }
void Nothing(FakeScPlayer&, AVG_TextWindowMenuBtn&) {}
std::function<void(FakeScPlayer&, AVG_TextWindowMenuBtn&)> History(std::uint32_t count) {
    return [count](FakeScPlayer& p, AVG_TextWindowMenuBtn&) { p.historyCount = count; };
}
// The lambda keeps the mode as a bare pointer, so callers must pass a string that outlives it,
// such as a literal.
std::function<void(FakeScPlayer&, AVG_TextWindowMenuBtn&)> SkipSetting(const char* mode, std::int32_t readflag) {
    return [mode, readflag](FakeScPlayer& p, AVG_TextWindowMenuBtn&) {
        p.config->SetString("control/message_skip", mode);
        p.page->SetLong("page_setting/page_skip/readflag", readflag);
    };
}
std::function<void(FakeScPlayer&, AVG_TextWindowMenuBtn&)> VoiceParam(const char* value, bool skipping = false) {
    return [value, skipping](FakeScPlayer& p, AVG_TextWindowMenuBtn& b) {
        // Enables first, so that a following "false" has to undo a "true" rather than merely leave
        // the default in place.
        b.SetParam("enable", "true");
        b.SetParam("enable", value);
        if (skipping) p.runMode = 7;
    };
}

TEST_F(TextWindowButtonTest, EnableRules) {
    const RuleCase cases[] = {
        {"menu at rest", "menu", Nothing, true},
        {"menu in the history", "menu", HistoryOpen, false},
        {"menu while skipping to a choice", "menu", SkippingToChoice, false},
        {"menu under control skip", "menu", ControlSkip, true},
        {"qsave at rest", "qsave", Nothing, true},
        {"qsave in system mode", "qsave", SystemMode, false},
        {"qsave with system mode 0", "qsave", SystemModeDefinedOff, true},
        {"qsave in memory mode", "qsave", MemoryMode, false},
        {"qload in system mode", "qload", SystemMode, true},
        {"qload in memory mode", "qload", MemoryMode, false},
        {"qload in the history", "qload", HistoryOpen, false},
        {"auto in system mode", "auto", SystemMode, false},
        {"auto in memory mode", "auto", MemoryMode, true},
        {"auto while skipping", "auto", SkippingToChoice, false},
        {"log with one entry", "log", History(1), false},
        {"log with two entries", "log", History(2), true},
        {"skip on an unread page", "skip", SkipSetting("readonly", 0), false},
        {"skip on a read page", "skip", SkipSetting("readonly", 1), true},
        {"skip all pages", "skip", SkipSetting("all", 0), true},
        {"skip with the setting absent", "skip", Nothing, true},
        {"skip in the history", "skip", HistoryOpen, false},
        {"voice to replay", "voice", VoiceParam("true"), true},
        {"voice with nothing to replay", "voice", VoiceParam("false"), false},
        {"voice without the parameter", "voice", Nothing, false},
        {"voice while skipping", "voice", VoiceParam("true", true), false},
        {"voice in the history", "voice",
         [](FakeScPlayer& p, AVG_TextWindowMenuBtn& b) {
             b.SetParam("enable", "true");
             HistoryOpen(p, b);
         },
         true},
        {"hide in the history while skipping", "hide",
         [](FakeScPlayer& p, AVG_TextWindowMenuBtn& b) {
             HistoryOpen(p, b);
             SkippingToChoice(p, b);
         },
         true},
    };
    for (const RuleCase& c : cases) {
        // A fresh player per case, as flags, run mode and tree values would otherwise carry over.
        // The previous round's button has already gone, and with it the nodes the checks held.
        player = ref_ptr<FakeScPlayer>::New();
        SetScenarioPlayerForTests(player.Get());
        ref_ptr<AVG_TextWindowMenuBtn> button = CreateTextWindowButton(picture.Get(), c.button);
        c.arrange(*player, *button);
        button->UpdateStateImage();
        EXPECT_EQ(button->IsEnable(), c.enabled) << c.label;
    }
}

TEST_F(TextWindowButtonTest, WithoutAPlayerOnlyTheVoiceRuleHolds) {
    SetScenarioPlayerForTests(nullptr);
    for (const char* name : kButtonNames) {
        ref_ptr<AVG_TextWindowMenuBtn> button = CreateTextWindowButton(picture.Get(), name);
        button->UpdateStateImage();
        // Log needs two history entries and there is no player to count them; voice needs its own
        // "enable" parameter, which is not set here. The other five come out enabled.
        const bool expected = std::string(name) != "log" && std::string(name) != "voice";
        EXPECT_EQ(button->IsEnable(), expected) << name;
    }
}

TEST_F(TextWindowButtonTest, ChecksHoldTheirValuesUntilAButtonGoes) {
    // Keeps the first tree alive and reachable, so it can still be written after the player gets
    // another.
    ref_ptr<IKCDBNode> firstState = player->local;
    auto button = CreateTextWindowButton(picture.Get(), "menu");
    EXPECT_FALSE(IsHistoryScreenActive());
    EXPECT_FALSE(IsMemoryMode());

    // The per-game state is made afresh: the held value is the old one.
    player->local = ref_ptr<KLibCDBNode>::New();
    player->local->SetLong("system/history/active", 1);
    player->system = ref_ptr<KLibCDBNode>::New();
    player->system->SetLong("avg/memory/ismemory", 1);
    EXPECT_FALSE(IsHistoryScreenActive());
    EXPECT_FALSE(IsMemoryMode());
    // Shows that the node is held and read anew on each call, not a remembered true or false. The
    // 2 shows that a value other than 1 counts as active.
    firstState->SetLong("system/history/active", 2);
    EXPECT_TRUE(IsHistoryScreenActive());

    auto other = CreateTextWindowButton(picture.Get(), "log");
    other.Reset();  // any button's end drops both
    // Looked up again, the check now finds the second tree's 1, although the first button still
    // exists.
    EXPECT_TRUE(IsHistoryScreenActive());
    player->local->SetLong("system/history/active", 0);
    EXPECT_FALSE(IsHistoryScreenActive());
    EXPECT_TRUE(IsMemoryMode());
    button.Reset();
    // The checks are process-wide, so nothing of this test's trees may stay held for the next
    // test.
    ReleaseTextWindowChecks();
}

TEST_F(TextWindowButtonTest, AutoButtonFollowsAutoPlayAndPostsOnlyWhenPressed) {
    auto button = CreateTextWindowButton(picture.Get(), "auto");
    player->system->SetLong("avg/auto_play/state", 1);
    // Following the tree turns the button on without a request; otherwise auto-play started
    // elsewhere would be requested a second time.
    button->UpdateStateImage();
    EXPECT_TRUE(button->IsOn());
    EXPECT_TRUE(player->requests.empty());

    button->Fire();  // pressed while auto-play runs
    EXPECT_TRUE(button->IsOff());
    ASSERT_EQ(player->requests.size(), 1u);
    EXPECT_EQ(player->requests[0].first, "autoplay_end");
    EXPECT_EQ(player->requests[0].second, "<null>");

    button->UpdateStateImage();  // the request has not run yet: it follows the state again
    EXPECT_TRUE(button->IsOn());
    player->system->SetLong("avg/auto_play/state", 0);  // ended elsewhere
    button->UpdateStateImage();
    EXPECT_TRUE(button->IsOff());
    // Still the one request from Fire: neither of the two updates since then posted anything,
    // although both changed the button.
    EXPECT_EQ(player->requests.size(), 1u);

    button->Fire();
    EXPECT_TRUE(button->IsOn());
    ASSERT_EQ(player->requests.size(), 2u);
    EXPECT_EQ(player->requests[1].first, "autoplay");
    button->UpdateStateImage();  // auto-play has not begun yet: off again, silently
    EXPECT_TRUE(button->IsOff());
    EXPECT_EQ(player->requests.size(), 2u);
}

}  // namespace
