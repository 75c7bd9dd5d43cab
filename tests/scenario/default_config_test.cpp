// The default configuration: every default at its path with its type, the
// copy a fresh start makes of it, the single-value lookup, the whole reset
// and the order the tree keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/mem_stream.h"
#include "tests/fixtures/stream_contents.h"
#include "tests/scenario/scenario_test_support.h"

namespace default_config_test {

// Compares the player's default configuration with two tables of expected paths and values, one
// for strings and one for integers. The fixture starts a player, which builds the defaults and a
// configuration copied from them. The tests look values up by path, count them by type to find
// extras, and compare text dumps of whole subtrees. Further tests change the configuration to see
// what a rebuild of the defaults leaves alone and what a revert restores.
struct StringDefault {
    const char* path;
    const char* text;
};

struct IntegerDefault {
    const char* path;
    std::int32_t number;
};

// The table decides the expected type as well as the value: system/cpu_share is the string "0",
// not an integer, and moving it to the other table would fail the type check.
const StringDefault kStrings[] = {
    {"view/screen", "window"},
    {"view/screen_effect", "normal"},
    // "ＭＳ ゴシック" in code page 932.
    {"view/textfont", "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E"},
    {"control/message_skip", "readonly"},
    {"control/screen_replay", "enable"},
    {"control/voice_auto_replay", "enable"},
    {"control/history_mode", "single"},
    {"control/mouse_move", "disable"},
    {"control/mouse_hide", "5sec"},
    {"control/right_button", "system_menu"},
    {"control/middle_button", "autoplay"},
    {"system/cpu_share", "0"},
    {"system/resume_on_boot", "auto"},
    {"system/jpeg_quality", "standard"},
    {"sound/music_over_voice", "disable"},
    {"sound/stop_voice_pageend", "disable"},
};

// The keyconf names appear twice, under control and under control/second, with their own values. A
// row added to either table also changes the totals the first test expects.
const IntegerDefault kIntegers[] = {
    {"view/text_speed", 10},
    {"view/textwindow_alpha", 200},
    {"view/textsize_adj", 0},
    {"control/autoplay_speed", 0},
    {"control/history_num", 100},
    {"control/bypass_conf_abort", 0},
    {"control/bypass_conf_save", 0},
    {"control/bypass_conf_load", 0},
    {"system/save_use_trashbox", 0},
    {"system/printscreen_enable", 1},
    {"sound/master", 0},
    {"sound/mute", 0},
    {"sound/bgm", -4},
    {"sound/se", -2},
    {"sound/voice", -2},
    {"control/keyconf_push", 13},
    {"control/keyconf_menu", 27},
    {"control/keyconf_hide", 32},
    {"control/keyconf_ctrlskip", 17},
    {"control/keyconf_tabskip", 9},
    {"control/keyconf_auto", 80},
    {"control/keyconf_back", 8},
    {"control/keyconf_voice", 86},
    {"control/keyconf_snapshot", 44},
    {"control/keyconf_qsave", 112},
    {"control/keyconf_qload", 116},
    {"control/keyconf_savenow", 83},
    {"control/keyconf_boss", 0},
    {"control/keyconf_fullscreen", 122},
    {"control/second/keyconf_push", 90},
    {"control/second/keyconf_menu", 96},
    {"control/second/keyconf_hide", 0},
    {"control/second/keyconf_ctrlskip", 107},
    {"control/second/keyconf_tabskip", 109},
    {"control/second/keyconf_auto", 0},
    {"control/second/keyconf_back", 0},
    {"control/second/keyconf_voice", 0},
    {"control/second/keyconf_snapshot", 0},
    {"control/second/keyconf_qsave", 0},
    {"control/second/keyconf_qload", 0},
    {"control/second/keyconf_savenow", 0},
    {"control/second/keyconf_boss", 0},
    {"control/second/keyconf_fullscreen", 0},
};

struct ValueCounts {
    int strings = 0;
    int integers = 0;
    // Stays 0 as long as the tree holds nothing but strings and integers.
    int others = 0;
};

// Adds to the counts it is given, so the caller starts with fresh ones. It visits the whole
// subtree and counts values only; a node without values adds nothing.
void CountValues(IKCDBNode* node, ValueCounts& counts) {
    node->ForEachData([&counts](IKCDBData* value) {
        if (value->GetType() == CDB_TYPE_STRING)
            ++counts.strings;
        else if (value->GetType() == CDB_TYPE_LONG)
            ++counts.integers;
        else
            ++counts.others;
    });
    node->ForEachNode([&counts](IKCDBNode* child) { CountValues(child, counts); });
}

// Lists direct children in the order the tree hands them out. Sorting here would hide what the
// order test checks.
std::vector<std::string> ChildNames(IKCDBNode* node) {
    std::vector<std::string> names;
    node->ForEachNode([&names](IKCDBNode* child) { names.emplace_back(child->GetName()); });
    return names;
}

// Covers the values of this node alone, in tree order; values in child nodes are left out.
std::vector<std::string> ValueNames(IKCDBNode* node) {
    std::vector<std::string> names;
    node->ForEachData([&names](IKCDBData* value) { names.emplace_back(value->GetName()); });
    return names;
}

// The subtree's dump without its first line, which names the node itself.
std::string Dump(IKCDBNode* node) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    node->DebugDump(stream.Get(), 0);
    const std::string text = StreamText(stream.Get());
    // The node's own name has to go, because the defaults and the copy may be named differently
    // while their contents match. If the dump held no line end, npos + 1 would wrap to 0 and the
    // whole text would come back.
    return text.substr(text.find('\n') + 1);
}

class DefaultConfigTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // Has to be in the tree before the player starts, as start-up could not see it afterwards.
        systemRoot->SetLong("global_savedata/init", 1);
        player = InitializedPlayer();
    }
    void TearDown() override {
        // The player is released before the base fixture takes down what it was built on.
        player.Reset();
        ScenarioTest::TearDown();
    }

    ref_ptr<TestPlayer> player;
};

TEST_F(DefaultConfigTest, EveryDefaultInTheDefaultsAndTheFreshConfiguration) {
    IKCDBNode* config = player->GetConfigNode();
    ASSERT_NE(config, nullptr);
    for (IKCDBNode* node : {player->m_defaultConfig.Get(), config}) {
        const bool isDefaults = node == player->m_defaultConfig.Get();
        for (const StringDefault& row : kStrings) {
            // The defaults are read through the player's single-value lookup and the copy directly
            // from its node, so this one loop also covers the lookup for each path in the table.
            IKCDBData* value = isDefaults ? player->GetDefaultConfigData(row.path) : node->GetData(row.path);
            ASSERT_NE(value, nullptr) << row.path;
            // Stops the test on a wrong type, because the static_cast below is valid only for a
            // string value.
            ASSERT_EQ(value->GetType(), static_cast<std::uint32_t>(CDB_TYPE_STRING)) << row.path;
            EXPECT_STREQ(static_cast<IKCDBDataString*>(value)->Get(), row.text) << row.path;
        }
        for (const IntegerDefault& row : kIntegers) {
            IKCDBData* value = isDefaults ? player->GetDefaultConfigData(row.path) : node->GetData(row.path);
            ASSERT_NE(value, nullptr) << row.path;
            ASSERT_EQ(value->GetType(), static_cast<std::uint32_t>(CDB_TYPE_LONG)) << row.path;
            EXPECT_EQ(static_cast<IKCDBDataLong*>(value)->Get(), row.number) << row.path;
        }
        ValueCounts counts;
        CountValues(node, counts);
        // The lookups above find a missing default but not an extra one. The totals do: 16 and 43
        // are the row counts of the two tables.
        EXPECT_EQ(counts.strings, 16);
        EXPECT_EQ(counts.integers, 43);
        EXPECT_EQ(counts.others, 0);
    }
    // The start-up added nothing to the copy.
    EXPECT_EQ(Dump(config), Dump(player->m_defaultConfig.Get()));
}

TEST_F(DefaultConfigTest, TheFontNameIsThirteenCodePageBytes) {
    IKCDBData* font = player->GetDefaultConfigData("view/textfont");
    ASSERT_NE(font, nullptr);
    const std::string text = static_cast<IKCDBDataString*>(font)->Get();
    // Four bytes for the two wide letters, one for the space and eight for the four kana make 13.
    // The explicit length compares raw bytes, whatever the encoding of the source file.
    EXPECT_EQ(text, std::string("\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", 13));
}

// Covers a name with no default under a node that exists, the empty path, a path that names a node
// instead of a value, and one that goes on below a value. Each gives null without failing.
TEST_F(DefaultConfigTest, PathsWithoutADefaultGiveNull) {
    // "ソ" ends in the byte 0x5C, which is no separator inside the character.
    for (const char* path : {"sound/name/ソラネ", "sound/name/その他", "view/none", "", "sound", "view/screen/x"})
        EXPECT_EQ(player->GetDefaultConfigData(path), nullptr) << path;
    EXPECT_EQ(player->GetDefaultConfigData(nullptr), nullptr);
}

TEST_F(DefaultConfigTest, ASecondRunMakesANewNodeAndLeavesTheConfiguration) {
    // Holding a reference keeps the first node alive, so the new one cannot take over its address
    // and the comparison of pointers below means something.
    ref_ptr<IKCDBNode> first = player->m_defaultConfig;
    const std::string firstDump = Dump(first.Get());
    // Moves the configuration off its default of -4, so a rebuild that also reset the
    // configuration would show.
    player->GetConfigNode()->SetLong("sound/bgm", -9);

    EXPECT_EQ(player->DefaultConfig(), S_OK);
    ASSERT_TRUE(player->m_defaultConfig.IsValid());
    EXPECT_NE(player->m_defaultConfig.Get(), first.Get());
    EXPECT_EQ(Dump(first.Get()), firstDump);
    EXPECT_EQ(Dump(player->m_defaultConfig.Get()), firstDump);
    EXPECT_EQ(player->GetConfigNode()->GetLong("sound/bgm"), -9);
}

TEST_F(DefaultConfigTest, RevertDropsKeysWithoutADefault) {
    // The pointer is taken before the revert and read after it, so the test relies on RevertConfig
    // working within the same node.
    IKCDBNode* config = player->GetConfigNode();
    config->SetLong("sound/bgm", -7);
    config->SetLong("sound/name/ソラネ", -3);
    EXPECT_EQ(player->RevertConfig(), S_OK);
    EXPECT_EQ(config->GetLong("sound/bgm"), -4);
    // The node itself must be gone, not merely its value; an empty one left behind would be a
    // trace of the dropped key.
    EXPECT_EQ(config->FindNode("sound/name"), nullptr);
    EXPECT_EQ(Dump(config), Dump(player->m_defaultConfig.Get()));
}

TEST_F(DefaultConfigTest, StringsFirstThenIntegersEachByPath) {
    IKCDBNode* defaults = player->m_defaultConfig.Get();
    // Nodes come in name order, whatever the order of the tables above.
    EXPECT_EQ(ChildNames(defaults), (std::vector<std::string>{"control", "sound", "system", "view"}));
    // The three strings come first, then the integers, each group by name. In the second group
    // text_speed precedes textsize_adj because the underscore sorts before lower-case letters.
    EXPECT_EQ(ValueNames(defaults->FindNode("view")),
              (std::vector<std::string>{"screen", "screen_effect", "textfont", "text_speed", "textsize_adj",
                                        "textwindow_alpha"}));
    EXPECT_EQ(ValueNames(defaults->FindNode("sound")),
              (std::vector<std::string>{"music_over_voice", "stop_voice_pageend", "bgm", "master", "mute", "se",
                                        "voice"}));
    EXPECT_EQ(ValueNames(defaults->FindNode("system")),
              (std::vector<std::string>{"cpu_share", "jpeg_quality", "resume_on_boot", "printscreen_enable",
                                        "save_use_trashbox"}));
    EXPECT_EQ(ChildNames(defaults->FindNode("control")), std::vector<std::string>{"second"});
    // The copy keeps the order: the global save file is written in it.
    EXPECT_EQ(ValueNames(player->GetConfigNode()->FindNode("view")), ValueNames(defaults->FindNode("view")));
}

}  // namespace default_config_test
