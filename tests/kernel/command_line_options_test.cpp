/*
 * Checks how an argument list becomes a table of option names and values, and how that table is
 * queried. The constructor passes over the first element, takes at most one leading dash or slash
 * off each of the others and splits at the first equals sign. Names are stored as typed; ignoring
 * ASCII case is left to HasOption and GetOption. All tests but the last hand the list over
 * directly.
 */
#include "kernel/command_line_options.h"

#include "platform/desktop/process.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Table = std::map<std::string, std::string>;

// Puts a program path in front because the constructor drops the first element. Without it the
// first option of each case would vanish, as SkipsTheProgramPath shows.
CommandLineOptions FromArguments(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "C:\\game\\game.exe");
    return CommandLineOptions(arguments);
}

TEST(CommandLineOptions, BuildsTheTable) {
    struct Case {
        std::vector<std::string> arguments;
        Table expected;
    };
    const std::string longValue(2000, 'v');
    const std::string longName(1500, 'n');
    const Case cases[] = {
        {{"-no3d"}, {{"no3d", ""}}},
        {{"/no3d"}, {{"no3d", ""}}},
        {{"no3d"}, {{"no3d", ""}}},
        {{"NO3D"}, {{"NO3D", ""}}},
        {{"-"}, {}},
        {{"/"}, {}},
        {{"-", "/", "-x"}, {{"x", ""}}},
        {{"-size=4=5"}, {{"size", "4=5"}}},
        {{"-size="}, {{"size", ""}}},
        {{"-size"}, {{"size", ""}}},
        {{"--size"}, {{"-size", ""}}},  // only one leading character goes
        {{"/-x"}, {{"-x", ""}}},
        {{"-a=1", "/a=2"}, {{"a", "2"}}},  // the later argument wins
        {{"-A=1", "-a=2"}, {{"A", "1"}, {"a", "2"}}},  // stored case-sensitively
        {{"=v"}, {{"", "v"}}},
        {{"-x= spaced value "}, {{"x", " spaced value "}}},
        {{"load:セーブ01"}, {{"load:セーブ01", ""}}},
        {{"-名前=値"}, {{"名前", "値"}}},
        {{"-" + longName + "=" + longValue}, {{longName, longValue}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromArguments(c.arguments).GetOptions(), c.expected)
            << (c.arguments.empty() ? std::string("(none)") : c.arguments.front());
    }
}

TEST(CommandLineOptions, SkipsTheProgramPath) {
    // Position is what counts, not looking like a path: "-no3d" is dropped here although it reads
    // as an option.
    const CommandLineOptions options(std::vector<std::string>{"-no3d", "-size=2"});
    EXPECT_FALSE(options.HasOption("no3d"));
    EXPECT_EQ(options.GetOptions(), (Table{{"size", "2"}}));
    EXPECT_TRUE(CommandLineOptions(std::vector<std::string>{}).GetOptions().empty());
}

TEST(CommandLineOptions, HasOptionIgnoresAsciiCase) {
    struct Case {
        std::vector<std::string> arguments;
        const char* asked;
        bool found;
    };
    // In Shift-JIS 0x83 0x41 is one character whose second byte has the value of 'A'. Folding byte
    // by byte would turn it into 0x83 0x61, a different character, and find an option that was not
    // given.
    const Case cases[] = {
        {{"-no3d"}, "no3d", true},
        {{"/no3d"}, "no3d", true},
        {{"NO3D"}, "no3d", true},
        {{"-No3D"}, "NO3d", true},
        {{"-nod3d"}, "no3d", false},
        {{"-no3d"}, "nod3d", false},
        {{"-no3d"}, "no3", false},
        {{"-no3"}, "no3d", false},
        {{"-no3d=0"}, "no3d", true},  // the value does not matter
        {{}, "no3d", false},
        {{"-"}, "", false},
        {{"-\x83\x41"}, "\x83\x61", false},  // a trail byte is no letter
        {{"-\x83\x41"}, "\x83\x41", true},
        {{"-Ｎｏ3d"}, "ｎｏ3d", false},       // full-width letters do not fold
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromArguments(c.arguments).HasOption(c.asked), c.found) << c.asked;
    }
}

TEST(CommandLineOptions, GetOption) {
    const CommandLineOptions options = FromArguments({"-size=4=5", "/empty=", "-flag", "-mode=b", "-MODE=a"});
    EXPECT_EQ(options.GetOption("size"), "4=5");
    EXPECT_EQ(options.GetOption("SIZE"), "4=5");
    EXPECT_EQ(options.GetOption("empty"), "");
    // An empty answer from GetOption can mean an empty value, a bare flag or no such option;
    // HasOption tells the last one apart.
    EXPECT_TRUE(options.HasOption("empty"));
    EXPECT_EQ(options.GetOption("flag"), "");
    EXPECT_EQ(options.GetOption("absent"), "");
    // Names are tried in map order: "MODE" sorts before "mode".
    EXPECT_EQ(options.GetOption("mode"), "a");
    EXPECT_EQ(options.GetOption("Mode"), "a");
}

// The engine's own start takes the arguments the process saved, which arrive
// from the system in UTF-8 and are kept in Shift-JIS.
TEST(CommandLineOptions, DefaultTakesTheSavedArguments) {
    ASSERT_TRUE(platform::Arguments().empty());  // the test program saves none of its own
    const char* argv[] = {"/opt/game/game", "-NO3D", reinterpret_cast<const char*>(u8"/名前=値")};
    platform::SaveArguments(3, argv);
    const CommandLineOptions options;
    EXPECT_TRUE(options.HasOption("no3d"));
    EXPECT_EQ(options.GetOption("名前"), "値");
    EXPECT_EQ(options.GetOptions().size(), 2u);
    // The saved arguments belong to the process, so they are emptied again; otherwise the check at
    // the top would fail if this test ran twice.
    platform::SaveArguments(0, nullptr);
}

}  // namespace
