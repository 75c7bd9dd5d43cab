#include "platform/desktop/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

struct LineCase {
    Arguments arguments;
    std::string line;
};

TEST(BuildCommandLine, QuotesByTheWindowsRules) {
    const LineCase cases[] = {
        {{}, ""},
        {{"a", "b"}, "a b"},
        {{""}, "\"\""},
        {{"a", "", "b"}, "a \"\" b"},
        {{"a b"}, "\"a b\""},
        {{"a\tb"}, "\"a\tb\""},
        {{"a\"b"}, "\"a\\\"b\""},
        {{"\\\\server\\share"}, "\\\\server\\share"},   // no quote needed: backslashes stay literal
        {{"a\\\"b"}, "\"a\\\\\\\"b\""},                  // a\"b -> "a\\\"b"
        {{"a b\\"}, "\"a b\\\\\""},                      // backslash before the closing quote doubled
        {{"a b\\\\c"}, "\"a b\\\\c\""},                  // backslashes not before a quote stay
        {{"a \x83\x5C"}, "\"a \x83\x5C\""},              // trail byte 0x5C is no backslash
        {{"\x83\x5C\"x"}, "\"\x83\x5C\\\"x\""},
    };
    for (const LineCase& c : cases) EXPECT_EQ(platform::BuildCommandLine(c.arguments), c.line) << c.line;
}

// Lines as the C runtime splits them, including the forms only hand-written
// lines have.
TEST(SplitCommandLine, SplitsLikeTheCRuntime) {
    const LineCase cases[] = {
        {{}, ""},
        {{}, " \t "},
        {{"abc", "d", "e"}, "\"abc\" d e"},
        {{"a\\\\b", "de fg", "h"}, "a\\\\b d\"e f\"g h"},
        {{"a\\\"b", "c", "d"}, "a\\\\\\\"b c d"},
        {{"a\\\\b c", "d", "e"}, "a\\\\\\\\\"b c\" d e"},
        {{"ab\" c d"}, "a\"b\"\" c d"},                 // "" inside quotes: a literal quote
        {{"a", "b"}, "  a\t\tb  "},
        {{""}, "\"\""},
        {{"unterminated rest"}, "\"unterminated rest"},
        {{"\x83\x5C", "x"}, "\"\x83\x5C\" x"},           // 0x5C trail byte does not escape the quote
        {{"\x83\x5C" "a b"}, "\x83\x5C\"a b\""},
    };
    for (const LineCase& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.arguments) << c.line;
}

// Arguments that need every rule at once; each is also tried between others.
TEST(CommandLine, SplitGivesBackWhatBuildJoined) {
    const Arguments tricky = {
        "",
        " ",
        "\"",
        "\"\"",
        "\\",
        "\\\\",
        "\\\"",
        "a\\",
        "a b\\",
        "a b\\\\",
        "a\\\\\"b",
        "\"quoted\"",
        "tab\there",
        "\\\\server\\share\\",
        "C:\\Program Files\\",
        "\x83\x5C",                 // a double-byte character whose trail byte is a backslash
        "\x83\x5C\\",
        "\x83\x5C\"",
        "a \x83\x5C",
        "\x95\x5C \x83\x5C\x83\x5C",
        "\x83",                     // stray lead bytes: at the end, before a quote, before a blank
        "\x83\"",
        "\x83\" b",
        "a \x83",
        "\x83 ",
        "終わり \"です\"",
    };
    for (const std::string& argument : tricky) {
        EXPECT_EQ(platform::SplitCommandLine(platform::BuildCommandLine({argument})), Arguments{argument})
            << platform::BuildCommandLine({argument});
        const Arguments around = {argument, "x", argument, argument};
        EXPECT_EQ(platform::SplitCommandLine(platform::BuildCommandLine(around)), around)
            << platform::BuildCommandLine(around);
    }
}

// Every argument of up to five characters from the bytes that matter to the
// rules: the blank, the tab, the quote, the backslash and a lead byte.
TEST(CommandLine, SplitGivesBackEveryShortArgument) {
    const std::string alphabet = "a \t\"\\\x83";
    std::vector<std::string> level = {""};
    int failures = 0;
    for (int length = 0; length <= 5; ++length) {
        std::vector<std::string> next;
        for (const std::string& argument : level) {
            const Arguments arguments = {argument, argument};
            if (platform::SplitCommandLine(platform::BuildCommandLine(arguments)) != arguments && ++failures < 5)
                ADD_FAILURE() << "argument [" << argument << "] line [" << platform::BuildCommandLine(arguments)
                              << "]";
            if (length < 5)
                for (char c : alphabet) next.push_back(argument + c);
        }
        level = std::move(next);
    }
    EXPECT_EQ(failures, 0);
}

TEST(RawCommandLine, JoinsTheSavedArgumentsAfterTheProgram) {
    const char* argv[] = {"/bin/game", "-window", "save slot", reinterpret_cast<const char*>(u8"表"), nullptr};
    platform::SaveArguments(4, argv);
    EXPECT_EQ(platform::Arguments(), (Arguments{"/bin/game", "-window", "save slot", "表"}));
    EXPECT_EQ(platform::RawCommandLine(), "-window \"save slot\" 表");

    const char* programOnly[] = {"/bin/game", nullptr};
    platform::SaveArguments(1, programOnly);
    EXPECT_EQ(platform::RawCommandLine(), "");
}

}  // namespace
