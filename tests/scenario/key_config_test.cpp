// The key configuration: the scenario's 20 actions of the keyboard service
// rebuilt from fixed keys, the configured bindings and the mouse-button
// choices, read from the player's real configuration.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/if_singleton.h"
#include "scenario/sc_actions.h"
#include "tests/scenario/fake_keyboard.h"
#include "tests/scenario/scenario_test_support.h"

namespace key_config_test {

using Keys = std::vector<std::uint32_t>;

// The table the default configuration gives, written out.
ActionTable DefaultTable() {
    // Each entry is {{keys}, repeat}. Equality compares the key vectors, so keys stand in the
    // order KeyConfig adds them: fixed keys, first binding, second binding, mouse button. PUSH is
    // 1 (fixed), 13 (first), 90 (second); AUTO is 80 (first), then 4 from the middle button. MUTE
    // has no key but is listed, because its flag alone makes the entry.
    return {
        {KLIB_SC_ACTION_PUSH, {{1, 13, 90}, 1}},
        {KLIB_SC_ACTION_SHIFT, {{16}, 0}},
        {KLIB_SC_ACTION_CTRLSKIP, {{17, 107}, 0}},
        {KLIB_SC_ACTION_SYSMENU, {{2}, 0}},
        {KLIB_SC_ACTION_HISTORY, {{33, 136}, 0}},
        {KLIB_SC_ACTION_PAGEUP, {{33, 136}, 1}},
        {KLIB_SC_ACTION_PAGEDOWN, {{34, 137}, 1}},
        {KLIB_SC_ACTION_HIDE, {{32}, 0}},
        {KLIB_SC_ACTION_TABSKIP, {{9, 109}, 0}},
        {KLIB_SC_ACTION_AUTO, {{80, 4}, 0}},
        {KLIB_SC_ACTION_MUTE, {{}, 0}},
        {KLIB_SC_ACTION_MENU, {{27, 96}, 0}},
        {KLIB_SC_ACTION_SNAPSHOT, {{44}, 0}},
        {KLIB_SC_ACTION_QSAVE, {{112}, 0}},
        {KLIB_SC_ACTION_QLOAD, {{116}, 0}},
        {KLIB_SC_ACTION_BACK, {{8}, 0}},
        {KLIB_SC_ACTION_CANCEL, {{27, 2}, 0}},
        {KLIB_SC_ACTION_SAVENOW, {{83}, 0}},
        // No boss key: the action never comes into being.
        {KLIB_SC_ACTION_VOICE, {{86}, 0}},
    };
}

// KeyConfig has already run once when a test body starts, since setting up the player triggers it.
// A test then edits config, calls KeyConfig again and compares the keyboard's table or its list of
// calls. GoogleTest makes a new fixture object for each test, so no table or call list carries
// over.
class KeyConfigTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // The keyboard's own actions, which the configuration leaves alone.
        keyboard->actions[13] = {{13}, 1};
        // 13 and 4102 lie below the scenario's range, which begins at 0x10000010. Scenario()
        // therefore leaves them out, and tests reach them through keyboard->actions.
        keyboard->actions[4102] = {{27}, 1};
        // The keyboard has to be in place before the player is made, or the configuration run
        // during initialization would not land in this table.
        KLibIfSingleton<IKInput>::Set(keyboard.Get(), IID_IKInput);
        systemRoot->SetLong("global_savedata/init", 1);
        player = InitializedPlayer();
        // A plain pointer that holds no reference of its own, so it is for use only while player
        // lives. If it is null, the ASSERT below ends SetUp and GoogleTest skips the test body.
        config = player->GetConfigNode();
        ASSERT_NE(config, nullptr);
    }
    void TearDown() override {
        player.Reset();
        ScenarioTest::TearDown();
    }

    // Both ends count: 0x10000010 to 0x10000023 is 20 identifiers.
    ActionTable Scenario() const { return keyboard->Range(KLIB_SC_ACTION_PUSH, KLIB_SC_ACTION_VOICE); }

    ref_ptr<TableKeyboard> keyboard = ref_ptr<TableKeyboard>::New();
    ref_ptr<TestPlayer> player;
    IKCDBNode* config = nullptr;
};

TEST_F(KeyConfigTest, InitBindsTheDefaultConfiguration) {
    EXPECT_EQ(player->keyConfigCalls, 1);
    EXPECT_EQ(Scenario(), DefaultTable());
    // The keyboard's own actions are as they were.
    EXPECT_EQ(keyboard->actions.at(13), (ActionEntry{{13}, 1}));
    EXPECT_EQ(keyboard->actions.at(4102), (ActionEntry{{27}, 1}));
    // 19 scenario actions (the 20 without the boss key) and the two seeded ones make 21. This
    // catches an action made outside the scenario's range, which Scenario() would not show.
    EXPECT_EQ(keyboard->actions.size(), DefaultTable().size() + 2);
}

TEST_F(KeyConfigTest, CallsComeInTheirOrder) {
    // Drops the calls recorded while SetUp initialized the player, so that only the run below is
    // compared.
    keyboard->calls.clear();
    ASSERT_EQ(player->KeyConfig(), S_OK);

    std::vector<std::string> expected;
    // All 20 actions are removed first, boss included, although it has no entry to remove. Removal
    // has to precede the rest because it would wipe flags and keys already set.
    for (std::uint32_t action = KLIB_SC_ACTION_PUSH; action <= KLIB_SC_ACTION_VOICE; ++action)
        expected.push_back("remove " + TableKeyboard::Hex(action));
    // Twelve actions get a flag, and the flag brings each into being even if no key follows. The
    // other eight exist only if a non-zero key is added.
    for (const char* flag : {"10000010 1", "10000015 1", "10000016 1", "10000011 0", "10000020 0", "10000014 0",
                             "10000018 0", "10000019 0", "10000013 0", "10000012 0", "10000017 0", "1000001A 0"})
        expected.push_back(std::string("flag ") + flag);
    for (const char* key : {"10000010 1", "10000011 16", "10000014 33", "10000014 136", "10000015 33",
                            "10000015 136", "10000016 34", "10000016 137", "10000020 27", "10000020 2"})
        expected.push_back(std::string("key ") + key);
    // First keys of push, menu, hide, ctrlskip, tabskip, auto, back, voice,
    // snapshot, qsave, qload, savenow, boss; then the second keys; then the
    // right and the middle button.
    for (const char* key : {"10000010 13", "1000001B 27", "10000017 32", "10000012 17", "10000018 9", "10000019 80",
                            "1000001F 8", "10000023 86", "1000001C 44", "1000001D 112", "1000001E 116", "10000021 83",
                            "10000022 0", "10000010 90", "1000001B 96", "10000017 0", "10000012 107", "10000018 109",
                            "10000019 0", "1000001F 0", "10000023 0", "1000001C 0", "1000001D 0", "1000001E 0",
                            "10000021 0", "10000022 0", "10000013 2", "10000019 4"})
        expected.push_back(std::string("key ") + key);
    // 20 removals, 12 flags, 10 fixed keys and 28 configured ones make 70 calls. Unbound keys show
    // up as "0" here because the fake records a call before it tests the key; they never reach the
    // table.
    EXPECT_EQ(keyboard->calls, expected);
}

// One edit of the configuration and its effect: change works on the live node before KeyConfig
// runs, expect turns a copy of the default table into the wanted one. The name becomes part of the
// test's name.
struct ConfigCase {
    const char* name;
    std::function<void(IKCDBNode& config)> change;
    std::function<void(ActionTable& table)> expect;
};

class KeyConfigChangeTest : public KeyConfigTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(KeyConfigChangeTest, RebuildsTheTable) {
    GetParam().change(*config);
    ASSERT_EQ(player->KeyConfig(), S_OK);
    // Cases state only their difference from the defaults, so any side effect on another scenario
    // action fails the comparison too.
    ActionTable expected = DefaultTable();
    GetParam().expect(expected);
    EXPECT_EQ(Scenario(), expected);
}

const ConfigCase kConfigCases[] = {
    {"BothHideKeysOff",
     [](IKCDBNode& c) {
         // The action keeps an entry with an empty key list, because its flag is still set.
         c.SetLong("control/keyconf_hide", 0);
         c.SetLong("control/second/keyconf_hide", 0);
     },
     [](ActionTable& t) { t[KLIB_SC_ACTION_HIDE].keys = {}; }},
    {"RightButtonMutes", [](IKCDBNode& c) { c.SetString("control/right_button", "mute_switch"); },
     [](ActionTable& t) {
         // Key 2 moves from SYSMENU to MUTE. SYSMENU stays in the table without keys, again
         // because of its flag.
         t[KLIB_SC_ACTION_MUTE].keys = {2};
         t[KLIB_SC_ACTION_SYSMENU].keys = {};
     }},
    {"MiddleButtonWithOtherCase", [](IKCDBNode& c) { c.SetString("control/middle_button", "Autoplay"); },
     [](ActionTable& t) { t[KLIB_SC_ACTION_AUTO].keys = {80}; }},
    {"MiddleButtonEmpty", [](IKCDBNode& c) { c.SetString("control/middle_button", ""); },
     [](ActionTable& t) { t[KLIB_SC_ACTION_AUTO].keys = {80}; }},
    {"MiddleButtonMissing", [](IKCDBNode& c) { c.RemoveData("control/middle_button"); },
     [](ActionTable& t) { t[KLIB_SC_ACTION_AUTO].keys = {80}; }},
    {"MiddleButtonInteger", [](IKCDBNode& c) { c.SetLong("control/middle_button", 5); },
     [](ActionTable& t) { t[KLIB_SC_ACTION_AUTO].keys = {80}; }},
    {"BothButtonsHide",
     [](IKCDBNode& c) {
         c.SetString("control/right_button", "window_hide");
         c.SetString("control/middle_button", "window_hide");
     },
     [](ActionTable& t) {
         // The right button (2) is added before the middle one (4), and both follow the bound key
         // 32. Two buttons may name the same action.
         t[KLIB_SC_ACTION_HIDE].keys = {32, 2, 4};
         t[KLIB_SC_ACTION_SYSMENU].keys = {};
         t[KLIB_SC_ACTION_AUTO].keys = {80};
     }},
    {"OtherButtonChoices",
     [](IKCDBNode& c) {
         c.SetString("control/right_button", "message_skip");
         c.SetString("control/middle_button", "skip_to_menu");
     },
     [](ActionTable& t) {
         // "message_skip" leads to CTRLSKIP and "skip_to_menu" to TABSKIP; the button's key goes
         // behind the two bound ones.
         t[KLIB_SC_ACTION_CTRLSKIP].keys = {17, 107, 2};
         t[KLIB_SC_ACTION_TABSKIP].keys = {9, 109, 4};
         t[KLIB_SC_ACTION_SYSMENU].keys = {};
         t[KLIB_SC_ACTION_AUTO].keys = {80};
     }},
    {"EscPushes", [](IKCDBNode& c) { c.SetLong("control/keyconf_push", 27); },
     [](ActionTable& t) { t[KLIB_SC_ACTION_PUSH].keys = {1, 27, 90}; }},
    {"SameKeyTwice", [](IKCDBNode& c) { c.SetLong("control/second/keyconf_push", 13); },
     [](ActionTable& t) { t[KLIB_SC_ACTION_PUSH].keys = {1, 13, 13}; }},
    {"BossKeyMadeByItsBinding", [](IKCDBNode& c) { c.SetLong("control/second/keyconf_boss", 66); },
     [](ActionTable& t) { t[KLIB_SC_ACTION_BOSS] = {{66}, 0}; }},
    {"CodesTheKeyboardNeverReports",
     [](IKCDBNode& c) {
         c.SetLong("control/keyconf_voice", -1);
         c.SetLong("control/second/keyconf_voice", 256);
         c.SetLong("control/keyconf_back", 0x7FFFFFFF);
     },
     [](ActionTable& t) {
         // Bindings pass through without a range check. The signed value is only reinterpreted as
         // 32 unsigned bits, so -1 arrives as 0xFFFFFFFF.
         t[KLIB_SC_ACTION_VOICE].keys = {0xFFFFFFFFu, 256};
         t[KLIB_SC_ACTION_BACK].keys = {0x7FFFFFFF};
     }},
    {"TextBindingBecomesZero", [](IKCDBNode& c) { c.SetString("control/keyconf_push", "13"); },
     [](ActionTable& t) { t[KLIB_SC_ACTION_PUSH].keys = {1, 90}; }},
    {"NoControlNode", [](IKCDBNode& c) { c.RemoveNode("control"); },
     [](ActionTable& t) {
         // With the node gone each binding reads as 0 and neither button has a choice. PUSH keeps
         // its fixed key 1, and the flagged actions below stay with no keys.
         t[KLIB_SC_ACTION_PUSH].keys = {1};
         t[KLIB_SC_ACTION_CTRLSKIP].keys = {};
         t[KLIB_SC_ACTION_SYSMENU].keys = {};
         t[KLIB_SC_ACTION_HIDE].keys = {};
         t[KLIB_SC_ACTION_TABSKIP].keys = {};
         t[KLIB_SC_ACTION_AUTO].keys = {};
         // These have neither a flag nor a fixed key, so without bindings nothing makes them.
         for (std::uint32_t action : {KLIB_SC_ACTION_MENU, KLIB_SC_ACTION_SNAPSHOT, KLIB_SC_ACTION_QSAVE,
                                      KLIB_SC_ACTION_QLOAD, KLIB_SC_ACTION_BACK, KLIB_SC_ACTION_SAVENOW,
                                      KLIB_SC_ACTION_VOICE})
             t.erase(action);
     }},
};

// GoogleTest requires these names to be unique within the suite and made of letters, digits and
// underscores, so a new case needs such a name.
INSTANTIATE_TEST_SUITE_P(Cases, KeyConfigChangeTest, ::testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyConfigTest, MissingAndMistypedValuesAreCreated) {
    config->SetString("control/keyconf_push", "13");
    config->SetLong("control/right_button", 5);
    config->RemoveData("control/middle_button");
    // KeyConfig also writes to the configuration: a value that is absent or of the wrong type is
    // replaced by a default of the right type.
    player->KeyConfig();
    for (const char* path : {"control/keyconf_push"}) {
        IKCDBData* value = config->GetData(path);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetType(), static_cast<std::uint32_t>(CDB_TYPE_LONG));
        // The text "13" is not converted to 13; the value becomes the integer 0, which means no
        // key.
        EXPECT_EQ(static_cast<IKCDBDataLong*>(value)->Get(), 0);
    }
    for (const char* path : {"control/right_button", "control/middle_button"}) {
        IKCDBData* value = config->GetData(path);
        ASSERT_NE(value, nullptr) << path;
        EXPECT_EQ(value->GetType(), static_cast<std::uint32_t>(CDB_TYPE_STRING)) << path;
        EXPECT_STREQ(static_cast<IKCDBDataString*>(value)->Get(), "") << path;
    }

    // Without the node, it and every binding are made.
    config->RemoveNode("control");
    player->KeyConfig();
    for (const char* path : {"control/keyconf_boss", "control/second/keyconf_push", "control/second/keyconf_voice"}) {
        IKCDBData* value = config->GetData(path);
        ASSERT_NE(value, nullptr) << path;
        EXPECT_EQ(value->GetType(), static_cast<std::uint32_t>(CDB_TYPE_LONG)) << path;
    }
    EXPECT_NE(config->GetData("control/right_button"), nullptr);
}

TEST_F(KeyConfigTest, ASecondRunGivesTheSameTable) {
    config->SetLong("control/keyconf_push", 27);
    player->KeyConfig();
    // A full copy, taken before the second run. The fake appends keys without looking for repeats,
    // so a run that did not remove first would turn PUSH from {1, 27, 90} into {1, 27, 90, 1, 27,
    // 90}.
    const ActionTable once = keyboard->actions;
    player->KeyConfig();
    EXPECT_EQ(keyboard->actions, once);
}

TEST_F(KeyConfigTest, WithoutConfigurationOnlyFlagsAndFixedKeys) {
    ref_ptr<TestPlayer> fresh = ref_ptr<TestPlayer>::New();
    ASSERT_EQ(fresh->GetConfigNode(), nullptr);
    // Clears the result of SetUp's run and the two seeded actions, so the whole table can be
    // compared below.
    keyboard->actions.clear();
    EXPECT_EQ(fresh->KeyConfig(), S_OK);
    // Exactly the twelve flagged actions, with fixed keys where they have some. MENU, VOICE and
    // the others made by a binding alone are absent.
    const ActionTable expected = {
        {KLIB_SC_ACTION_PUSH, {{1}, 1}},       {KLIB_SC_ACTION_SHIFT, {{16}, 0}},
        {KLIB_SC_ACTION_CTRLSKIP, {{}, 0}},    {KLIB_SC_ACTION_SYSMENU, {{}, 0}},
        {KLIB_SC_ACTION_HISTORY, {{33, 136}, 0}}, {KLIB_SC_ACTION_PAGEUP, {{33, 136}, 1}},
        {KLIB_SC_ACTION_PAGEDOWN, {{34, 137}, 1}}, {KLIB_SC_ACTION_HIDE, {{}, 0}},
        {KLIB_SC_ACTION_TABSKIP, {{}, 0}},     {KLIB_SC_ACTION_AUTO, {{}, 0}},
        {KLIB_SC_ACTION_MUTE, {{}, 0}},        {KLIB_SC_ACTION_CANCEL, {{27, 2}, 0}},
    };
    EXPECT_EQ(keyboard->actions, expected);
}

TEST_F(KeyConfigTest, WithoutKeyboardNothingIsCalled) {
    // Only the singleton lets go of the keyboard; the fixture's own reference keeps it alive, so
    // its call list can still be read.
    KLibIfSingleton<IKInput>::Set(nullptr, IID_IKInput);
    keyboard->calls.clear();
    config->SetLong("control/keyconf_push", 27);
    EXPECT_EQ(player->KeyConfig(), S_OK);
    EXPECT_TRUE(keyboard->calls.empty());
}

}  // namespace key_config_test
