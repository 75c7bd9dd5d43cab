/*
 * Pins down the grammar of ParseTagCommands, which reads text such as "<name key=value flag>" into
 * a list of commands, each with a name and a sorted map of parameters. Accepted texts are compared
 * by their whole content. A grammar error yields an empty list, the same as blank text does, so
 * the list alone does not tell the two apart.
 */
#include "kernel/tag_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Parameters = std::map<std::string, std::string>;

TEST(ParseTagCommands, JpegOptions) {
    const std::vector<TagCommand> commands =
        ParseTagCommands("<jpeg quality=90 baseline=enable method=slow sample=411>");
    // The size is asserted, not just expected, so that a failed parse ends the test before
    // commands[0] reads from an empty vector.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].name, "jpeg");
    EXPECT_EQ(commands[0].parameters,
              (Parameters{{"baseline", "enable"}, {"method", "slow"}, {"quality", "90"}, {"sample", "411"}}));
}

TEST(ParseTagCommands, SeveralCommandsInTextOrder) {
    const std::vector<TagCommand> commands =
        ParseTagCommands(" <font color=FFFFFFff>\r\n\t<edge size=2 color=0000007f> <blur> ");
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].name, "font");
    EXPECT_EQ(commands[0].parameters, (Parameters{{"color", "FFFFFFff"}}));
    EXPECT_EQ(commands[1].name, "edge");
    EXPECT_EQ(commands[1].parameters, (Parameters{{"color", "0000007f"}, {"size", "2"}}));
    EXPECT_EQ(commands[2].name, "blur");
    EXPECT_TRUE(commands[2].parameters.empty());
}

// Single commands: the text, the name and the parameters it must give.
struct OneCommandCase {
    const char* text;
    const char* name;
    Parameters parameters;
};

// A closing quote ends the value at once, so in <a k="q"j=2> the key j needs no space before it.
// In the row with tabs around "=", the tab before it becomes part of the key, while the one after
// it is skipped and the value is just "1".
const OneCommandCase kOneCommandCases[] = {
    {"<a flag>", "a", {{"flag", "true"}}},
    {"<a flag other>", "a", {{"flag", "true"}, {"other", "true"}}},
    {"<a flag k=1>", "a", {{"flag", "true"}, {"k", "1"}}},
    {"<a key=>", "a", {{"key", ""}}},
    {"<a key = 5 >", "a", {{"key", "5"}}},
    {"<  a>", "a", {}},
    {"<a k=1 k=2>", "a", {{"k", "2"}}},           // the last value wins
    {"<a =5>", "a", {{"", "5"}}},                  // the key may be empty
    {"<a k=\"x y>z\">", "a", {{"k", "x y>z"}}},    // quoted blank and ">"
    {"<a k='x \"y'>", "a", {{"k", "x \"y"}}},
    {"<a k=\"it's\">", "a", {{"k", "it's"}}},
    {"<a k=\"\">", "a", {{"k", ""}}},
    {"<a k=\"say \\\"hi\\\" now\">", "a", {{"k", "say \"hi\" now"}}},  // escaped quotes continue the value
    {"<a k='\\''>", "a", {{"k", "'"}}},
    {"<a k=\"back\\\\slash\">", "a", {{"k", "back\\slash"}}},
    {"<a k=x\\ y\\>>", "a", {{"k", "x y>"}}},     // escapes in a bare value
    {"<a k=\"q\"j=2>", "a", {{"j", "2"}, {"k", "q"}}},
    {"<a\tb=1>", "a\tb=1", {}},                    // only a space or ">" ends the name
    {"<a k=1\tj=2>", "a", {{"k", "1\tj=2"}}},      // only a space or ">" ends a bare value
    {"<a\r\nk=1>", "a\r\nk=1", {}},
    {"<a k\t=\t1>", "a", {{"k\t", "1"}}},          // a tab does not end a key
    {"<字 名=\"値\">", "字", {{"名", "値"}}},
    {"<a k=ソ>", "a", {{"k", "ソ"}}},              // trail byte 0x5C is no backslash
    {"<a k=\"表\">", "a", {{"k", "表"}}},
    {"<a k='ソ'>", "a", {{"k", "ソ"}}},
    {"<表示 ソ>", "表示", {{"ソ", "true"}}},
};

TEST(ParseTagCommands, OneCommand) {
    for (const OneCommandCase& c : kOneCommandCases) {
        const std::vector<TagCommand> commands = ParseTagCommands(c.text);
        ASSERT_EQ(commands.size(), 1u) << c.text;
        EXPECT_EQ(commands[0].name, c.name) << c.text;
        EXPECT_EQ(commands[0].parameters, c.parameters) << c.text;
    }
}

TEST(ParseTagCommands, NoCommandGivesEmptyList) {
    const char* texts[] = {"", " ", " \t\r\n "};
    for (const char* text : texts) {
        EXPECT_TRUE(ParseTagCommands(text).empty()) << '"' << text << '"';
    }
}

// Parsing is all or nothing: one bad command, or stray text after a good one, discards what was
// already read. The row with an escaped quote before ">" fails because that quote does not close
// the value, which then runs on to the end of the text.
TEST(ParseTagCommands, BrokenGrammarDropsEveryCommand) {
    const char* texts[] = {
        "<>",
        "< >",
        "<",
        "<jpeg",
        "<jpeg quality=90",
        "<jpeg quality=90 ",
        "<jpeg quality",
        "<jpeg quality ",
        "<jpeg quality=",
        "<jpeg quality= ",
        "<a k=\"open>",
        "<a k='open>",
        "<a k=\"x\\",
        "<a k=x\\",
        "<a k=\"x\\\">",
        "jpeg>",
        "<png depth=8> x",
        "<png depth=8><jpeg quality=90",  // the second lacks its ">": both are lost
        "<png depth=8> <>",
        "<a><b><c",
        "<ソ",
    };
    for (const char* text : texts) {
        EXPECT_TRUE(ParseTagCommands(text).empty()) << text;
    }
}

TEST(ParseTagCommands, LongNamesAndValuesAreWhole) {
    const std::string longValue(3000, 'v');
    const std::string longName(1500, 'n');
    // The bare and the quoted form must give the same 3000 characters, with the quotes removed.
    for (const std::string& value : {longValue, "\"" + longValue + "\""}) {
        const std::vector<TagCommand> commands = ParseTagCommands("<" + longName + " k=" + value + ">");
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].name, longName);
        EXPECT_EQ(commands[0].parameters.at("k"), longValue);
    }
}

TEST(ParseTagCommands, OutListFormReplacesTheList) {
    // Two default entries are in the list beforehand, so a parser that appended would leave three.
    std::vector<TagCommand> out(2);
    ParseTagCommands(out, "<png depth=8>");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "png");
    EXPECT_EQ(out[0].parameters, (Parameters{{"depth", "8"}}));

    // A failed parse empties the list as well, so the png command from the call above must not
    // remain.
    ParseTagCommands(out, "<png depth=8");
    EXPECT_TRUE(out.empty());
}

}  // namespace
