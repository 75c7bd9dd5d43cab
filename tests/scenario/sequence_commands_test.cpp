// The sequence-command executor: dispatch, parameter counts, check mode, and
// the control-flow, request, stand and variable commands.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/system/random15.h"
#include "tests/scenario/scenario_test_support.h"
#include "tests/scenario/test_director.h"

namespace {

// Runs one sequence command at a time against a player with a single stack frame standing at label
// "start". Exec parses a line, stores it in the page node and calls ExecSequenceCommand, and the
// tests then compare the result, the stack, the flags and the recorded message boxes. In the
// results 1 means carry on, 0 a refused command and 2 the end of the run. A director is put in
// place just by the tests that call UseDirector, since some behaviour depends on there being none.
class CommandTest : public InitializedPlayerTest {
protected:
    void SetUp() override {
        InitializedPlayerTest::SetUp();
        ASSERT_EQ(Append(*player,
                         {kRowHeader, Row("1", "@start"), Row("2", "", "hello"), Row("3", "*a"), Row("4", ""),
                          Row("5", "@other"), Row("6", ""), Row("7", "&S"), Row("8", "")},
                         "main"),
                  S_OK);
        player->m_stack.emplace_back();
        ASSERT_EQ(player->SetExecPos(player->m_labels.at("start")), S_OK);
        // Row and line number are set by hand so that reports carry a known position, the one
        // spelled out in kPrefix.
        player->m_stack.back().row = 2;
        player->m_stack.back().lineNo = 2;
        // The third argument is the starting value: x begins at 0 and b at 7, and the expected
        // numbers in the variable tests build on b being 7.
        player->CreateFlag("x", true, 0, true);
        player->CreateFlag("b", true, 7, true);
    }
    void TearDown() override {
        // The director was built with a pointer to the player, so it is let go before the base
        // fixture does its own teardown.
        director.Reset();
        InitializedPlayerTest::TearDown();
    }

    // Stores the line's command in the page as the row reader does, then runs
    // it.
    KLIB_SC_SEQ_RESULT Exec(const std::string& line, bool checkOnly = false) {
        NamedArgs command;
        EXPECT_EQ(player->ParseCommandLine(line.c_str(), command), S_OK) << line;
        IKCDBNode* page = player->GetPageNode();
        // Parameters are written by index, so a shorter command would keep the tail of a longer
        // one before it. After "$cmp a,==,b" a bare "$return" would still see three parameters and
        // fail its count check.
        page->RemoveNode("sequence");
        page->SetString("sequence/command", command.name);
        IKCDBDataStringArray* params = page->GetOrCreateStringArray("sequence/param");
        for (std::size_t i = 0; i < command.args.size(); ++i)
            params->Set(command.args[i].c_str(), static_cast<std::int32_t>(i));
        return player->ExecSequenceCommand(checkOnly);
    }
    // Sets the player's field directly instead of going through Run, so the director's record
    // holds nothing but what the tested command causes.
    void UseDirector() {
        director = ref_ptr<TestDirector>::New(player.Get());
        player->m_director = director;
    }
    // The "(empty)" text keeps back() from being called on an empty vector and makes a failed
    // comparison readable.
    std::string Top() const { return player->m_stack.empty() ? "(empty)" : player->m_stack.back().pos.labelKey; }
    std::int32_t X() { return player->GetFlag("x"); }

    ref_ptr<TestDirector> director;
};

// Position text in front of a command's report: table name, row in parentheses, line number after
// the colon. It matches the frame that SetUp prepares.
const char kPrefix[] = "file[main(2):2] ";

// "$GO" jumps just as "$go" does, but "$CMP" is not taken as the comparison "$cmp". It falls
// through to the director like an unknown word, with its spelling and parameters unchanged.
TEST_F(CommandTest, WordsMatchWithoutLetterCaseExceptTheComparisons) {
    UseDirector();
    EXPECT_EQ(Exec("$GO other"), 1);
    EXPECT_EQ(Top(), "other");
    EXPECT_EQ(Exec("$cmp a,==,b"), 1);
    EXPECT_TRUE(director->commands.empty());
    EXPECT_EQ(Exec("$CMP a,==,b"), 1);
    ASSERT_EQ(director->commands.size(), 1u);
    EXPECT_EQ(director->commands[0].word, "$CMP");
    EXPECT_EQ(director->commands[0].params, (std::vector<std::string>{"a", "==", "b"}));
    EXPECT_FALSE(director->commands[0].query);
}

// The count is checked in both modes and before the command has any effect, so result 0 comes with
// an untouched stack. Too many parameters are reported as given/allowed, such as (2/1); too few
// are reported without numbers. The report uses the lower-case word even for "$GO".
TEST_F(CommandTest, WrongParameterCountsAreReportedAndDoNothing) {
    struct Case {
        const char* line;
        const char* message;
    };
    for (const bool checkOnly : {false, true}) {
        for (const Case& c : {Case{"$go a,b", "$go:パラメータの数が多すぎます(2/1)"},
                              Case{"$GO a,b", "$go:パラメータの数が多すぎます(2/1)"},
                              Case{"$gosub a", "$gosub:パラメータの数が不足しています"},
                              Case{"$fmax x,1", "$fmax:パラメータの数が不足しています"},
                              Case{"$cmp a,b", "$cmp:パラメータの数が不足しています"},
                              Case{"$return a", "$return:パラメータの数が多すぎます(1/0)"}}) {
            // Boxes pile up from one command to the next; clearing them lets every case expect
            // exactly one.
            platform::ClearRecordedMessageBoxes();
            EXPECT_EQ(Exec(c.line, checkOnly), 0) << c.line;
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(kPrefix) + c.message}) << c.line;
            EXPECT_EQ(Top(), "start");
            EXPECT_EQ(player->m_stack.size(), 1u);
        }
    }
}

TEST_F(CommandTest, UnknownCommandsGoToTheDirector) {
    // Running without a director: done, nothing reported.
    EXPECT_EQ(Exec("$foo 1"), 1);
    EXPECT_TRUE(BoxTexts().empty());
    // Checking without a director: reported with the word as written.
    EXPECT_EQ(Exec("$Foo 1", true), 1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(kPrefix) + "未定義のシーケンスコマンドかも知れません:$Foo"});

    UseDirector();
    platform::ClearRecordedMessageBoxes();
    // The queued answers are used up in order. 0 means the word is unknown and makes the check
    // report it, 5 counts as known because it is not 0, and 2 is handed back unchanged when the
    // command really runs.
    director->commandResults = {0, 5, 2};
    EXPECT_EQ(Exec("$foo", true), 1);  // the director does not know it
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(kPrefix) + "未定義のシーケンスコマンドかも知れません:$foo"});
    EXPECT_EQ(Exec("$bar", true), 1);  // it does
    // Still the one box from "$foo": the boxes were not cleared in between, so "$bar" added none.
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(Exec("$baz"), 2);  // its result is passed on
    ASSERT_EQ(director->commands.size(), 3u);
    EXPECT_TRUE(director->commands[0].query);
    EXPECT_TRUE(director->commands[1].query);
    EXPECT_FALSE(director->commands[2].query);
    // An empty word is the director's as well.
    player->GetPageNode()->RemoveNode("sequence");
    EXPECT_EQ(player->ExecSequenceCommand(false), 1);
    EXPECT_EQ(director->commands.size(), 4u);
}

TEST_F(CommandTest, ExitStoresTheCode) {
    // An old code is planted so that a bare "$exit" can be seen to overwrite it with an empty one.
    player->GetSystemRoot()->SetString("exit/code", "old");
    EXPECT_EQ(Exec("$exit"), 1);
    EXPECT_TRUE(player->IsCallStackEmpty());
    EXPECT_EQ(std::string(player->GetSystemRoot()->GetString("exit/code")), "");
    // The first "$exit" emptied the stack, so the second one needs a new frame to end.
    player->m_stack.emplace_back();
    EXPECT_EQ(Exec("$exit title"), 1);
    EXPECT_EQ(std::string(player->GetSystemRoot()->GetString("exit/code")), "title");
}

TEST_F(CommandTest, ReturnAndEventReturn) {
    // Gosub moves the outer frame to its return label and puts S on top, so the stack goes from
    // start to other, S. Leaving S uncovers "other", and the last "$return" empties the stack.
    ASSERT_EQ(player->Gosub("S", "other"), S_OK);
    EXPECT_EQ(Exec("$event_return"), 1);  // "%memory%" is 0: nothing happens
    EXPECT_EQ(Top(), "S");
    player->SetFlag("%memory%", 1);
    EXPECT_EQ(Exec("$event_return"), 1);
    EXPECT_EQ(Top(), "other");
    EXPECT_EQ(Exec("$return"), 1);
    EXPECT_TRUE(player->IsCallStackEmpty());
}

TEST_F(CommandTest, RequestCommands) {
    // A count of 1 stands for being inside the outermost loop, where posted requests are carried
    // out; in a nested macro they wait.
    player->m_execCount = 1;
    std::vector<std::string> ran;
    // The handler's 2 becomes the result of "$request_proc", which is how a request can end the
    // run.
    player->RegisterRequest("quit", MakeRequestHandler([](const char*, const char*, IKScPlayer*) { return 2; }).Get());
    player->RegisterRequest("save", MakeRequestHandler([&](const char*, const char* p, IKScPlayer*) {
                                        ran.push_back(p);
                                        return 1;
                                    }).Get());

    // Nothing pending: the row still becomes the save point.
    EXPECT_EQ(Exec("$request_proc"), 1);
    ASSERT_EQ(player->SaveCallsOf("snapshot").size(), 1u);
    EXPECT_EQ(player->SaveCallsOf("snapshot")[0].what, "snapshot:");

    // "$request" does no more than post: the handler has not run until "$request_proc" comes, and
    // it then gets "slot1" as its parameter.
    EXPECT_EQ(Exec("$request save,slot1"), 1);
    EXPECT_EQ(std::string(player->GetPendingRequest()), "save");
    EXPECT_EQ(Exec("$request_proc"), 1);
    EXPECT_EQ(ran, std::vector<std::string>{"slot1"});

    EXPECT_EQ(Exec("$request_disable"), 1);
    EXPECT_FALSE(player->AreRequestsEnabled());
    // A request made while requests are disabled is dropped, not kept for later, so nothing is
    // pending afterwards.
    Exec("$request save");
    EXPECT_EQ(player->GetPendingRequest(), nullptr);
    EXPECT_EQ(Exec("$request_enable"), 1);
    Exec("$request quit");
    EXPECT_EQ(Exec("$request_proc"), 2);
}

// Without a second parameter the cloth stored is "default". "$stand_reset" removes the whole
// cloth_info node, so the choices of both characters go at once.
TEST_F(CommandTest, StandCommandsChooseAndForgetCloths) {
    IKCDBNode* page = player->GetPageNode();
    EXPECT_EQ(Exec("$stand hero"), 1);
    EXPECT_EQ(std::string(page->GetString("cloth_info/hero")), "default");
    EXPECT_EQ(Exec("$stand heroine,casual"), 1);
    EXPECT_EQ(std::string(page->GetString("cloth_info/heroine")), "casual");
    EXPECT_EQ(Exec("$stand_reset"), 1);
    EXPECT_EQ(page->FindNode("cloth_info"), nullptr);
}

struct VariableCase {
    // Doubles as the test's name, so it has to be unique and made of letters, digits and
    // underscores, as GoogleTest demands.
    const char* what;
    std::int32_t before;  // x
    const char* line;
    std::int32_t after;
    KLIB_SC_SEQ_RESULT result;
    const char* report;  // "" when nothing is reported
};

class VariableCommandTest : public CommandTest, public ::testing::WithParamInterface<VariableCase> {};

TEST_P(VariableCommandTest, StoresTheResult) {
    const VariableCase& c = GetParam();
    player->SetFlag("x", c.before);
    // A leading dollar sign in a parameter is part of a variable's name, not a command: "$fset
    // x,$g" stores 40.
    player->CreateFlag("$g", false, 40, true);
    EXPECT_EQ(Exec(c.line), c.result);
    EXPECT_EQ(X(), c.after);
    if (*c.report == '\0')
        EXPECT_TRUE(BoxTexts().empty());
    else
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.report});
}

// Sums, differences and products wrap at 32 bits: 65536 * 65536 is 2^32, whose low 32 bits are 0.
// Division cuts toward zero, so -7 / 2 gives -3 with remainder -1. A divisor of 0, or INT_MIN with
// -1, whose quotient 2^31 does not fit, is refused with result 0 and x keeps its value. An
// undefined word counts as 0 in both "$fset" and "$fadd", but "$fset" reports it and "$fadd" does
// not.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, VariableCommandTest,
    ::testing::Values(
        VariableCase{"set_negative", 1, "$fset x,-5", -5, 1, ""},
        VariableCase{"set_plus", 1, "$fset x,+3", 3, 1, ""},
        VariableCase{"set_variable", 1, "$fset x,b", 7, 1, ""},
        VariableCase{"set_global_variable", 1, "$fset x,$g", 40, 1, ""},
        VariableCase{"set_undefined", 1, "$fset x,nobody", 0, 1,
                     "file[main(2):2] 定義されていない変数が参照されました(nobody)"},
        VariableCase{"add_number", 1, "$fadd x,3", 4, 1, ""},
        VariableCase{"add_variable", 1, "$fadd x,b", 8, 1, ""},
        VariableCase{"add_undefined_word", 1, "$fadd x,abc", 1, 1, ""},
        VariableCase{"sub", 1, "$fsub x,b", -6, 1, ""},
        VariableCase{"mul", -3, "$fmul x,b", -21, 1, ""},
        VariableCase{"div_truncates", -7, "$fdiv x,2", -3, 1, ""},
        VariableCase{"mod_keeps_sign", -7, "$fmod x,2", -1, 1, ""},
        VariableCase{"add_wraps", INT_MAX, "$fadd x,1", INT_MIN, 1, ""},
        VariableCase{"sub_wraps", INT_MIN, "$fsub x,1", INT_MAX, 1, ""},
        VariableCase{"mul_wraps", 65536, "$fmul x,65536", 0, 1, ""},
        VariableCase{"div_by_zero", 9, "$fdiv x,0", 9, 0, "file[main(2):2] $fdiv:パラメータが異常です"},
        VariableCase{"mod_by_zero", 9, "$fmod x,0", 9, 0, "file[main(2):2] $fmod:パラメータが異常です"},
        VariableCase{"div_overflow", INT_MIN, "$fdiv x,-1", INT_MIN, 0, "file[main(2):2] $fdiv:パラメータが異常です"},
        VariableCase{"mod_overflow", INT_MIN, "$FMOD x,-1", INT_MIN, 0, "file[main(2):2] $fmod:パラメータが異常です"},
        VariableCase{"max_equal", 0, "$fmax x,3,3", 3, 1, ""},
        VariableCase{"max_variable", 0, "$fmax x,b,3", 7, 1, ""},
        VariableCase{"min", 0, "$fmin x,b,-2", -2, 1, ""}),
    [](const ::testing::TestParamInfo<VariableCase>& info) { return std::string(info.param.what); });

// The operand is looked up as a variable before it is read as a number, so x becomes 0 + 10 and
// not 0 + 3.
TEST_F(CommandTest, AddTakesAVariableNamedLikeANumber) {
    player->CreateFlag("3", true, 10, true);
    Exec("$fadd x,3");
    EXPECT_EQ(X(), 10);
}

// The result is still 1, so the script goes on. The name is reported twice, first with the
// position and then without, and the missing variable is not created on the way.
TEST_F(CommandTest, UndefinedTargetIsReportedAndNothingIsStored) {
    EXPECT_EQ(Exec("$fadd nobody,1"), 1);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"file[main(2):2] 定義されていない変数が参照されました(nobody)",
                                                    "定義されていない変数が参照されました(nobody)"}));
    EXPECT_FALSE(player->HasFlag("nobody"));
}

TEST_F(CommandTest, RandomDrawsBelowTheRange) {
    // A fixed seed makes the 200 draws the same in every run, so the check that all six values
    // turn up cannot fail by chance.
    platform::SeedRandom15(12345);
    for (const char* line : {"$frand x,6", "$frand x,-6"}) {
        bool seen[6] = {};
        for (int i = 0; i < 200; ++i) {
            Exec(line);
            // These two must stop the test on failure, because X() is the index into seen just
            // below.
            ASSERT_GE(X(), 0) << line;
            ASSERT_LT(X(), 6) << line;
            seen[X()] = true;
        }
        for (bool value : seen) EXPECT_TRUE(value) << line;
    }
    // The range is a number, never a variable.
    for (const char* line : {"$frand x,0", "$frand x,b"}) {
        // x starts at 9 so that a stored 0 can be told from a command that did nothing. The word
        // "b" is read as a number, giving a range of 0, although a variable b holding 7 exists.
        player->SetFlag("x", 9);
        Exec(line);
        EXPECT_EQ(X(), 0) << line;
    }
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(CommandTest, TreeCommandsReadAndWriteOnlyIntegers) {
    player->GetLocalNode()->SetLong("game/count", 5);
    player->GetGlobalNode()->SetLong("stats/clears", 2);
    player->GetScenarioNode()->SetString("cg/1/filename", "ev01");
    player->GetScenarioNode()->SetLong("cg/1/no", 11);

    EXPECT_EQ(Exec("$fcdb_get_local x,game/count"), 1);
    EXPECT_EQ(X(), 5);
    Exec("$fcdb_get_global x,stats/clears");
    EXPECT_EQ(X(), 2);
    Exec("$fcdb_get_table x,cg/1/no");
    EXPECT_EQ(X(), 11);
    // Neither a text nor a missing entry is stored, so x keeps the 11 read before them.
    Exec("$fcdb_get_table x,cg/1/filename");  // a text
    Exec("$fcdb_get_table x,cg/9/no");        // absent
    EXPECT_EQ(X(), 11);

    // The value to write may be a variable: b puts 7 in place of 5.
    EXPECT_EQ(Exec("$fcdb_set_local game/count,b"), 1);
    EXPECT_EQ(player->GetLocalNode()->GetLong("game/count"), 7);
    Exec("$fcdb_set_global stats/clears,-1");
    EXPECT_EQ(player->GetGlobalNode()->GetLong("stats/clears"), -1);
    // An entry holding a text is left alone; it is not turned into an integer.
    Exec("$fcdb_set_table cg/1/filename,3");
    EXPECT_EQ(std::string(player->GetScenarioNode()->GetString("cg/1/filename")), "ev01");
    // Never created.
    Exec("$fcdb_set_local a/b,1");
    EXPECT_EQ(player->GetLocalNode()->FindNode("a"), nullptr);
    EXPECT_TRUE(BoxTexts().empty());
}

// Every command here would have a visible effect if it ran, so the state is arranged to show it: a
// request is pending, "%memory%" is 1 so that "$event_return" would leave the label, and the count
// of 1 lets requests run.
TEST_F(CommandTest, CheckModeMovesWritesAndPostsNothing) {
    player->m_execCount = 1;
    UseDirector();
    player->RegisterRequest("quit", MakeRequestHandler([](const char*, const char*, IKScPlayer*) { return 2; }).Get());
    player->GetLocalNode()->SetLong("game/count", 5);
    player->GetPageNode()->SetString("cloth_info/hero", "casual");
    player->GetSystemRoot()->SetString("exit/code", "kept");
    player->PostRequest("quit", nullptr);
    player->SetFlag("%memory%", 1);

    for (const char* line :
         {"$go other", "$gosub S,other", "$return", "$event_return", "$exit now", "$fset x,3", "$frand x,6",
          "$fadd x,1", "$fsub x,1", "$fmul x,2", "$fdiv x,0", "$fmod x,2", "$fmax x,1,2", "$fmin x,1,2",
          "$fcdb_get_local x,game/count", "$fcdb_set_local game/count,9", "$request_disable", "$request save",
          "$request_proc", "$stand hero", "$stand_reset", "$menu_begin", "$jump_begin", "$true", "$cmp x,==,1"}) {
        // "$fdiv x,0" also gives 1 here, though it gives 0 when run: the check does not go as far
        // as the divisor.
        EXPECT_EQ(Exec(line, true), 1) << line;
        EXPECT_EQ(Top(), "start") << line;
        EXPECT_EQ(player->m_stack.size(), 1u) << line;
        EXPECT_EQ(player->m_stack.back().row, 2) << line;
        EXPECT_EQ(X(), 0) << line;
        EXPECT_EQ(player->GetLocalNode()->GetLong("game/count"), 5) << line;
        EXPECT_EQ(std::string(player->GetPageNode()->GetString("cloth_info/hero")), "casual") << line;
        EXPECT_EQ(std::string(player->GetSystemRoot()->GetString("exit/code")), "kept") << line;
        EXPECT_EQ(std::string(player->GetPendingRequest()), "quit") << line;
        EXPECT_TRUE(player->AreRequestsEnabled()) << line;
    }
    EXPECT_TRUE(player->SaveCallsOf("snapshot").empty());
    EXPECT_TRUE(director->commands.empty());
    // Only the block scans report: here no block follows their rows.
    for (const std::string& text : BoxTexts())
        EXPECT_TRUE(text.find("$menu_") != std::string::npos || text.find("$jump_") != std::string::npos) << text;
}

}  // namespace
