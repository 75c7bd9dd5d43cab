#include "ui/message_text_filter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kernel/text_scanner.h"
#include "tests/ui/state_tree_player.h"
#include "ui/protagonist_names.h"

void PrintTo(const MessageTextRun& run, std::ostream* out) {
    *out << "{\"" << run.text << "\"";
    if (run.ruby) *out << ", \"" << *run.ruby << "\"";
    *out << "}";
}

namespace {

using Runs = std::vector<MessageTextRun>;

MessageTextRun Plain(const std::string& text) { return MessageTextRun{text, std::nullopt}; }
MessageTextRun WithRuby(const std::string& text, const std::string& ruby) { return MessageTextRun{text, ruby}; }

std::string Joined(const Runs& runs) {
    std::string text;
    for (const MessageTextRun& run : runs) text += run.text;
    return text;
}

class MessageTextFilterTest : public ::testing::Test {
protected:
    Runs Filter(const char* text, HRESULT expected = S_OK, bool withRuby = true) {
        Runs runs;
        EXPECT_EQ(FilterMessageTextRuns(text, player.Get(), withRuby, runs), expected) << text;
        return runs;
    }
    // The chosen names differ from the defaults: substitution on.
    void ChooseNames() { player->SetNames("山田", "太郎", "佐藤", "花子"); }

    ref_ptr<StateTreePlayer> player = ref_ptr<StateTreePlayer>::New();
};

struct RunsCase {
    const char* text;
    Runs expected;
};

TEST_F(MessageTextFilterTest, MarksWordsAndRubyBecomeRuns) {
    const RunsCase cases[] = {
        // Emotion marks and the dash become the private codes.
        {"（驚）あ", {Plain("\x98\x80"), Plain("あ")}},
        {"（俯）", {Plain("\x98\x86")}},
        {"（あ", {Plain("（"), Plain("あ")}},
        {"（驚あ", {Plain("（驚"), Plain("あ")}},
        {"――", {Plain("\x98\x87")}},
        // A run of kanji is one pending word; the ruby goes over it.
        {"漢字＜かな＞あいう", {WithRuby("漢字", "かな"), Plain("あい"), Plain("う")}},
        {"あ＜よみ＞", {WithRuby("あ", "よみ")}},
        {"漢字あ＜三漢字＝よみ＞", {Plain("漢字"), Plain("あ"), WithRuby("三漢字", "よみ")}},
        // The emotion glyph codes count as kanji.
        {"（笑）漢＜よみ＞", {WithRuby("\x98\x85漢", "よみ")}},
        {"≪漢字≫", {WithRuby("漢", "●"), WithRuby("字", "●")}},
        {"あ≪字≫い", {Plain("あ"), WithRuby("字", "●"), Plain("い")}},
        {"ab", {Plain("a"), Plain("b")}},
        {"", {}},
    };
    for (const RunsCase& c : cases) EXPECT_EQ(Filter(c.text), c.expected) << c.text;
}

TEST_F(MessageTextFilterTest, WithoutRubyTheRunsStayButCarryNoRuby) {
    EXPECT_EQ(Filter("≪漢字≫", S_OK, false), (Runs{Plain("漢"), Plain("字")}));
    EXPECT_EQ(Filter("漢字＜かな＞あ", S_OK, false), (Runs{Plain("漢字"), Plain("あ")}));
}

TEST_F(MessageTextFilterTest, EscapesAreCopiedAsPlainText) {
    const RunsCase cases[] = {
        {"\\＜姓＞", {Plain("＜姓"), Plain("＞")}},
        {"\\＜", {Plain("＜")}},
        {"あ\\nい", {Plain("あ\n"), Plain("い")}},
        {"\\≪漢≫", {Plain("≪漢"), Plain("≫")}},
        {"\\\\", {Plain("\\")}},
    };
    for (const RunsCase& c : cases) EXPECT_EQ(Filter(c.text), c.expected) << c.text;
    // Escaped, a placeholder is not filled in either.
    ChooseNames();
    EXPECT_EQ(Joined(Filter("\\＜姓＞")), "＜姓＞");
}

TEST_F(MessageTextFilterTest, OpenMarkupFailsKeepingTheRunsBeforeIt) {
    // The pending characters and the rest of the text are lost.
    EXPECT_EQ(Filter("あい\\", E_FAIL), Runs{});
    EXPECT_EQ(Filter("漢＜かん＞あ\\", E_FAIL), (Runs{WithRuby("漢", "かん")}));
    // "≪" adds what was pending before it looks for its end.
    EXPECT_EQ(Filter("あ≪い", E_FAIL), (Runs{Plain("あ")}));
    // The name substitution drops a "＜" without "＞" ...
    EXPECT_EQ(Filter("あ＜い"), (Runs{Plain("あ"), Plain("い")}));
    // ... which without a player the filter meets itself.
    Runs runs;
    EXPECT_EQ(FilterMessageTextRuns("漢あ＜い", nullptr, true, runs), E_FAIL);
    EXPECT_EQ(runs, (Runs{Plain("漢")}));
}

TEST_F(MessageTextFilterTest, ALoneLeadByteAtTheEndIsOneCharacter) {
    EXPECT_EQ(Filter("あ\x88"), (Runs{Plain("あ"), Plain("\x88")}));
    EXPECT_EQ(Filter("\\\x88"), (Runs{Plain("\x88")}));
}

TEST_F(MessageTextFilterTest, TheChosenFamilyNameReplacesTheDefaultInTextButNotInRuby) {
    ChooseNames();
    EXPECT_EQ(Filter("山田です"), (Runs{Plain("佐藤で"), Plain("す")}));
    EXPECT_EQ(Filter("＜山田＝やまだ＞"), (Runs{WithRuby("佐藤", "やまだ")}));
    EXPECT_EQ(Filter("あ＜山田＞"), (Runs{WithRuby("あ", "山田")}));
    // Emphasised characters are not fixed (one character never holds the name).
    EXPECT_EQ(Joined(Filter("≪山田≫")), "山田");
    // A "§§" of the text itself stays.
    EXPECT_EQ(Joined(Filter("§§山田")), "§§佐藤");
}

TEST_F(MessageTextFilterTest, PlaceholdersBecomeNamesBeforeTheRunsAreBuilt) {
    ChooseNames();
    EXPECT_EQ(Filter("＜姓＞＜名＞です"), (Runs{Plain("佐藤花子で"), Plain("す")}));
    EXPECT_EQ(Filter("＜姓＞＜よみ＞"), (Runs{WithRuby("佐藤", "よみ")}));
}

struct PlaceholderCase {
    const char* text;
    const char* substituted;  // chosen names differ from the defaults
    const char* notSubstituted;
};

TEST_F(MessageTextFilterTest, PlaceholdersFollowTheNameSettings) {
    const PlaceholderCase cases[] = {
        {"＜名＞", "花子", "太郎"},
        {"＜姓＞", "佐藤", "山田"},
        {"＜X＠姓名＞", "佐藤花子", "X"},
        {"＜姓＠X＞", "佐藤", "山田"},
        {"＜名前＞", "花子", "太郎"},
        {"＜a＠b姓c＞", "b佐藤c", "a"},
        // An "＠" inside a nested pair does not split; the outer one does.
        {"＜a＜b＠c＞＠名＞", "花子", "a＜b＠c＞"},
        // Tags without a name stay for the ruby markup.
        {"漢＜かん＞", "漢＜かん＞", "漢＜かん＞"},
        {"＜漢＝かん＞", "＜漢＝かん＞", "＜漢＝かん＞"},
        // A "＜" without its "＞" is dropped.
        {"あ＜い", "あい", "あい"},
        // The nested pair leaves the first "＜" without its "＞".
        {"＜＜姓＞", "佐藤", "山田"},
        // Escaped characters stay with their "\".
        {"\\＜姓＞", "\\＜姓＞", "\\＜姓＞"},
        {"\\＜", "\\＜", "\\＜"},
        {"あ\\", "あ\\", "あ\\"},
    };
    ChooseNames();
    for (const PlaceholderCase& c : cases)
        EXPECT_EQ(SubstituteNamePlaceholders(c.text, player.Get()), c.substituted) << c.text;
    player->SetNames("山田", "太郎", "山田", "太郎");
    for (const PlaceholderCase& c : cases)
        EXPECT_EQ(SubstituteNamePlaceholders(c.text, player.Get()), c.notSubstituted) << c.text;
    // Equal names switch the substitution off, and the names read still count.
    player->SetNames("佐藤", "花子", "佐藤", "花子");
    EXPECT_EQ(SubstituteNamePlaceholders("＜姓＞＜名＞＜X＠名＞", player.Get()), "佐藤花子X");
}

TEST_F(MessageTextFilterTest, WithoutNameSettingsTheBuiltInNamesAreUsed) {
    EXPECT_EQ(SubstituteNamePlaceholders("＜姓＞＜名＞＜X＠名＞", player.Get()), "山田太郎X");
    // The reads created the switch, off.
    IKCDBData* enable = player->GetLocalNode()->GetData("namemod/enable");
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(player->GetLocalNode()->GetLong("namemod/enable"), 0);
    // The built-in names also stand while the switch is off, whatever is stored.
    player->SetNames("鈴木", "一郎", "佐藤", "花子");
    player->GetLocalNode()->SetLong("namemod/enable", 0);
    EXPECT_EQ(Joined(Filter("山田＜名＞")), "山田太郎");
    EXPECT_EQ(SubstituteNamePlaceholders("＜名＞", nullptr), "＜名＞");
}

TEST(ReplaceFamilyName, OnePassFromLeftToRight) {
    struct Case {
        const char* text;
        const char* defaultName;
        const char* currentName;
        const char* expected;
    };
    const Case cases[] = {
        {"山田と山田", "山田", "佐藤", "佐藤と佐藤"},
        // A current name holding the default one is not replaced again.
        {"山田と山田", "山田", "山田山田", "山田山田と山田山田"},
        {"山田田", "山田", "田", "田田"},
        // A "§§" of the text itself stays.
        {"§§山田§§", "山田", "佐藤", "§§佐藤§§"},
        {"山田", "", "佐藤", "山田"},
        {"", "山田", "佐藤", ""},
        // Bytes that only match across a character boundary are no match:
        // 88 81 is one character, then "@".
        {"\x88\x81@", "\x81@", "X", "\x88\x81@"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceFamilyName(c.text, c.defaultName, c.currentName), c.expected) << c.text;
}

TEST(ConvertEmotionMarks, EveryMarkAndTheDash) {
    std::string text = "（驚）（怒）（汗）（泣）（照）（笑）（俯）――（照";
    ConvertEmotionMarks(text);
    EXPECT_EQ(text, "\x98\x80\x98\x81\x98\x82\x98\x83\x98\x84\x98\x85\x98\x86\x98\x87（照");
    // A dash of one character, and a dash byte pair split across characters, stay.
    text = "―あ\x88\x81\x5C\x81\x5C";
    ConvertEmotionMarks(text);
    EXPECT_EQ(text, "―あ\x88\x81\x5C\x81\x5C");
}

TEST(ReadNestedUntil, SkipsNestedPairsAndRestoresTheScannerOnFailure) {
    std::string out = "untouched";
    KLibTextScanner scanner("a＜b＞＞c＞d");
    ASSERT_EQ(ReadNestedUntil(scanner, "＞", out), S_OK);
    EXPECT_EQ(out, "a＜b＞");
    EXPECT_EQ(std::string(scanner.GetPosition()), "＞c＞d");

    KLibTextScanner open("a＜b＞c");
    const char* start = open.GetPosition();
    out = "untouched";
    EXPECT_EQ(ReadNestedUntil(open, "＠", out), E_FAIL);
    EXPECT_EQ(open.GetPosition(), start);
    EXPECT_EQ(out, "untouched");
    // An "＠" inside a pair is no delimiter.
    KLibTextScanner nested("＜＠＞");
    EXPECT_EQ(ReadNestedUntil(nested, "＠", out), E_FAIL);
}

}  // namespace
