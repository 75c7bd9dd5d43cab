// The effect-cell and command-line parsers, and the text helpers beside them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "scenario/cell_parser.h"
#include "tests/scenario/scenario_test_support.h"

namespace {

using Parameters = std::map<std::string, std::string>;

// The parameters are a map, so their order in the cell is not compared, and a key given twice has
// one value.
struct Parsed {
    std::string name;
    Parameters parameters;
};

// The expected commands matter for faulty cells too, since commands finished before the fault stay
// in the list.
struct EffectCase {
    const char* what;
    std::string cell;
    std::vector<Parsed> commands;
    int fault;  // kCellParsed, or the message number
};

class EffectCellTest : public ScenarioTest, public ::testing::WithParamInterface<EffectCase> {};

// Compares the command list first, whatever the result, then the outcome: either S_OK without a
// message, or the format error with exactly one message that carries the fault number. The size is
// asserted so that the loop cannot run past the shorter list.
TEST_P(EffectCellTest, ParsesOrReportsItsFault) {
    const EffectCase& c = GetParam();
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    std::vector<TagCommand> commands;
    const HRESULT result = player->ParseEffectCell(c.cell.c_str(), commands);

    ASSERT_EQ(commands.size(), c.commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].name, c.commands[i].name);
        EXPECT_EQ(commands[i].parameters, c.commands[i].parameters);
    }
    if (c.fault == klib_scenario::kCellParsed) {
        EXPECT_EQ(result, S_OK);
        EXPECT_TRUE(BoxTexts().empty());
    } else {
        EXPECT_EQ(result, kScCellFormatError);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"コマンド書式エラー(" + std::to_string(c.fault) + ")"});
    }
}

// Differs from 0, because 0 is a fault number of its own: text outside the brackets.
constexpr int kOk = klib_scenario::kCellParsed;

// A key without "=" gets the value "true", and a repeated key keeps its last value. A space ends a
// name, while a tab or line break becomes part of it. The numbers tell where the cell ended: 2 in
// the name, 4 in a key, 12 after a key, 6 and 7 in double quotes, 8 and 9 in single quotes, 10 and
// 11 in a bare value. In "<a k=\x82>>" the lead byte takes the first ">", so the second one closes
// the command; inside quotes it takes the closing quote, which gives fault 6.
INSTANTIATE_TEST_SUITE_P(
    Cells, EffectCellTest,
    ::testing::Values(
        EffectCase{"empty", "", {}, kOk},
        EffectCase{"blanks_only", "  \r\n ", {}, kOk},
        EffectCase{"name_only", "<se_stop>", {{"se_stop", {}}}, kOk},
        EffectCase{"flag", "<a k>", {{"a", {{"k", "true"}}}}, kOk},
        EffectCase{"key_twice", "<a k=1 k=2>", {{"a", {{"k", "2"}}}}, kOk},
        EffectCase{"double_quoted", "<a k = \"x y\">", {{"a", {{"k", "x y"}}}}, kOk},
        EffectCase{"single_quoted", "<a k='x y'>", {{"a", {{"k", "x y"}}}}, kOk},
        EffectCase{"escaped_space", "<a k=x\\ y>", {{"a", {{"k", "x y"}}}}, kOk},
        EffectCase{"escape_in_quotes", "<a k=\"x\\\"y\">", {{"a", {{"k", "x\"y"}}}}, kOk},
        EffectCase{"empty_quotes", "<a k=\"\">", {{"a", {{"k", ""}}}}, kOk},
        EffectCase{"equals_then_end", "<a k=>", {{"a", {{"k", ""}}}}, kOk},
        EffectCase{"several_keys", "<fade time=500 out>", {{"fade", {{"out", "true"}, {"time", "500"}}}}, kOk},
        EffectCase{"side_by_side", "<a><b>", {{"a", {}}, {"b", {}}}, kOk},
        EffectCase{"on_two_lines", "<a>\n<b>", {{"a", {}}, {"b", {}}}, kOk},
        EffectCase{"line_break_joins_name", "<a\n>", {{"a\n", {}}}, kOk},
        EffectCase{"tab_joins_name", "<a\tb>", {{"a\tb", {}}}, kOk},
        // A double-byte character is taken whole: its 0x5C second byte is no
        // escape, and a lead byte takes even a ">" with it.
        EffectCase{"trail_backslash_quoted", "<a k=\"\x83\x5C\">", {{"a", {{"k", "\x83\x5C"}}}}, kOk},
        EffectCase{"trail_backslash_bare", "<a k=\x83\x5C>", {{"a", {{"k", "\x83\x5C"}}}}, kOk},
        EffectCase{"lead_takes_gt", "<a k=\x82>>", {{"a", {{"k", "\x82>"}}}}, kOk},
        EffectCase{"lead_takes_quote", "<a k=\"\x82\">", {}, 6},
        EffectCase{"text_after_command", "<a>x", {{"a", {}}}, 0},
        EffectCase{"no_bracket", "x", {}, 0},
        EffectCase{"no_name", "< >", {}, 1},
        EffectCase{"end_in_name", "<ab", {}, 2},
        EffectCase{"lone_bracket", "<", {}, 2},
        EffectCase{"end_in_key", "<a k", {}, 4},
        EffectCase{"end_after_name", "<a ", {}, 4},
        EffectCase{"end_after_key", "<a k ", {}, 12},
        EffectCase{"end_in_double_quotes", "<a k=\"x", {}, 6},
        EffectCase{"end_after_escape_double", "<a k=\"x\\", {}, 7},
        EffectCase{"end_in_single_quotes", "<a k='x", {}, 8},
        EffectCase{"end_after_escape_single", "<a k='x\\", {}, 9},
        EffectCase{"end_in_bare", "<a k=x", {}, 10},
        EffectCase{"end_after_equals", "<a k= ", {}, 10},
        EffectCase{"end_after_escape_bare", "<a k=x\\", {}, 11},
        EffectCase{"earlier_commands_stay", "<a k=1><b k=", {{"a", {{"k", "1"}}}}, 10}),
    [](const ::testing::TestParamInfo<EffectCase>& info) { return std::string(info.param.what); });

// The parser adds to the caller's list and does not clear it, so a caller that wants a fresh list
// must empty it first. A null cell counts as an empty one: S_OK and nothing added.
TEST_F(ScenarioTest, EffectCellAppendsToTheGivenList) {
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    std::vector<TagCommand> commands(1);
    commands[0].name = "earlier";
    EXPECT_EQ(player->ParseEffectCell("<b>", commands), S_OK);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].name, "b");
    EXPECT_EQ(player->ParseEffectCell(nullptr, commands), S_OK);
    EXPECT_EQ(commands.size(), 2u);
}

// For a line that is refused outright, word and args are the values the command held before the
// call.
struct LineCase {
    const char* what;
    std::string line;
    HRESULT result;
    std::string word;
    std::vector<std::string> args;
};

class CommandLineTest : public ScenarioTest, public ::testing::WithParamInterface<LineCase> {};

// The command starts out filled, which shows what the parser does to old content. A line that does
// not begin with "$" returns E_FAIL, changes nothing and gives no message. A format error has
// already replaced the word and dropped the old arguments, and it is reported with the full line.
TEST_P(CommandLineTest, ParsesIntoWordAndArguments) {
    const LineCase& c = GetParam();
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    NamedArgs command{"earlier", {"x", "y", "z"}};
    EXPECT_EQ(player->ParseCommandLine(c.line.c_str(), command), c.result);
    EXPECT_EQ(command.name, c.word);
    EXPECT_EQ(command.args, c.args);
    if (c.result == kScCellFormatError)
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"書式エラー [" + c.line + "]"});
    else
        EXPECT_TRUE(BoxTexts().empty());
}

// Far longer than a usual argument, to show that the length is not cut.
const std::string kLongArgument(5000, 'q');

// Blanks after a comma are skipped, but those before it belong to the argument. A closing quote
// ends its argument by itself, so in "$f \"a\",b" the comma ends a further, empty one and the
// result is a, "", b. A comma at the very end adds nothing. A quote inside a bare argument, an
// unclosed quote and a backslash at the end are format errors; arguments finished before that
// point are kept, as "x" in the last case.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(
        LineCase{"word_only", "$go", S_OK, "$go", {}},
        LineCase{"word_and_blanks", "$go  \t", S_OK, "$go", {}},
        LineCase{"not_a_command", "go a", E_FAIL, "earlier", {"x", "y", "z"}},
        LineCase{"empty_line", "", E_FAIL, "earlier", {"x", "y", "z"}},
        LineCase{"blank_before_comma_stays", "$f a ,b", S_OK, "$f", {"a ", "b"}},
        LineCase{"final_comma_adds_nothing", "$f a,", S_OK, "$f", {"a"}},
        LineCase{"two_commas", "$f a,,b", S_OK, "$f", {"a", "", "b"}},
        LineCase{"blanks_after_comma_skipped", "$f a,  b", S_OK, "$f", {"a", "b"}},
        LineCase{"quoted_pair", "$f \"a\" \"b\"", S_OK, "$f", {"a", "b"}},
        LineCase{"quoted_then_comma", "$f \"a\",b", S_OK, "$f", {"a", "", "b"}},
        LineCase{"quoted_keeps_comma", "$f \"a,b\"", S_OK, "$f", {"a,b"}},
        LineCase{"escapes", "$f a\\,b,\"c\\\"d\"", S_OK, "$f", {"a,b", "c\"d"}},
        LineCase{"trail_backslash_is_no_escape", "$f \x83\x5C,b", S_OK, "$f", {"\x83\x5C", "b"}},
        LineCase{"tab_stays_in_word", "$f\ta", S_OK, "$f\ta", {}},
        LineCase{"long_argument", "$f " + kLongArgument + ",b", S_OK, "$f", {kLongArgument, "b"}},
        LineCase{"quote_in_bare", "$f a\"b", kScCellFormatError, "$f", {}},
        LineCase{"unclosed_quote", "$f \"a", kScCellFormatError, "$f", {}},
        LineCase{"backslash_at_end", "$f a\\", kScCellFormatError, "$f", {}},
        LineCase{"backslash_at_end_quoted", "$f \"a\\", kScCellFormatError, "$f", {}},
        LineCase{"finished_arguments_kept", "$f x,\"a", kScCellFormatError, "$f", {"x"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.what); });

TEST_F(ScenarioTest, CommandLineFormatStaysOutOfTheReport) {
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    NamedArgs command;
    // The closing quote stands inside a bare argument and forces the error. The line must appear
    // in the message as plain text; used as a format string, "%s" and "%n" would be acted on.
    EXPECT_EQ(player->ParseCommandLine("$f %s%n\"", command), kScCellFormatError);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"書式エラー [$f %s%n\"]"});
    EXPECT_EQ(player->ParseCommandLine(nullptr, command), E_FAIL);
}

// Each comma that stands as a character of its own ends a field, so "a," gives two fields, unlike
// a command line, where the last comma adds nothing. Blanks stay. After the lead byte 0x82 the
// comma is the second half of a character and does not split, whereas 0x83 0x5C is complete and
// the comma behind it does.
TEST(SplitAtCommasTest, KeepsEveryField) {
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    };
    for (const Case& c : {Case{"", {""}}, Case{"a,", {"a", ""}}, Case{",", {"", ""}}, Case{" a , b", {" a ", " b"}},
                          Case{"\x82,b", {"\x82,b"}}, Case{"\x83\x5C,b", {"\x83\x5C", "b"}}}) {
        EXPECT_EQ(SplitAtCommas(c.text), c.fields) << c.text;
    }
    // Null gives the same as "": one empty field, not an empty list.
    EXPECT_EQ(SplitAtCommas(nullptr), std::vector<std::string>{""});
}

// An empty path stays empty, since a lone "/" would mean the root folder. A path that already ends
// in "/" or "\" gets no second separator.
TEST(AppendPathSlashTest, AppendsOnlyWhereNeeded) {
    struct Case {
        const char* path;
        const char* result;
    };
    for (const Case& c : {Case{"", ""}, Case{"a", "a/"}, Case{"a/", "a/"}, Case{"a\\", "a\\"},
                          Case{"pic\x83\x5C", "pic\x83\x5C"}, Case{"\x82\xA0", "\x82\xA0/"}}) {
        EXPECT_EQ(AppendPathSlash(c.path), c.result) << c.path;
    }
    EXPECT_EQ(AppendPathSlash(nullptr), "");
}

// The second bytes 0x61 and 0x71 are the codes of "a" and "q". Changing them would turn the
// double-byte characters into others, so the conversion has to step over whole characters.
TEST(ToUpperSjisTest, LeavesDoubleByteCharactersAlone) {
    EXPECT_EQ(ToUpperSjis("abc"
                          "\x82\x61"
                          "z\x83\x71!"),
              "ABC"
              "\x82\x61"
              "Z\x83\x71!");
    // The length is given because the text holds a zero byte; the conversion must go on behind it.
    EXPECT_EQ(ToUpperSjis(std::string("a\0b", 3)), std::string("A\0B", 3));
}

}  // namespace
