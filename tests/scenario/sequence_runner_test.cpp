// The sequence loop and its callers: a game run, macro calls, memory replays,
// the quit passing through, and a new game.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/app_exception.h"
#include "platform/files/file_time.h"
#include "tests/scenario/run_test_support.h"

namespace sequence_runner_test {

// A small scenario touching every kind of row: labels, a call and its
// return, a local label, pages (one continued with "↓"), variables, a stand,
// a command of the game's own and the end of the run with a code.
const std::vector<std::string> kScript = {
    Row("1", "@start"),        Row("2", "$fset x,5"),    Row("3", "", "first page"), Row("4", "$gosub S,back"),
    Row("5", "", "skipped"),   Row("6", "*back"),        Row("7", "$stand hero"),    Row("↓", "", "continued"),
    Row("8", "$warning a,b"),  Row("9", "$fadd x,1"),    Row("10", "", "second page"), Row("11", "$exit done"),
    Row("12", "", "after exit"), Row("13", "&S"),        Row("14", "", "in sub"),    Row("15", "$return"),
};

// Plays whole tables: Load fills one, StartNewGame picks the label, and Run drives the rows while
// the test director records calls, pages and commands. Tests steer a run from inside through the
// director's onPresent hook or its queued results, then compare the records with the state left in
// the player. The flag x shows which command rows were reached.
class RunTest : public ScenarioRunTest {
protected:
    void SetUp() override {
        ScenarioRunTest::SetUp();
        player->CreateFlag("x", true, 0, true);
    }
    // Read marks live in the global node, so they outlast a new game; a second run in the same
    // test sees what the first one reached.
    std::int32_t Mark(const char* label) { return player->GetGlobalNode()->GetLong(std::string("labels/") + label); }
};

// Sixteen upper-case hexadecimal digits.
bool IsSaveUid(const std::string& text) {
    // Written out because isxdigit would also accept lower-case digits.
    auto isDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    return text.size() == 16 && std::all_of(text.begin(), text.end(), isDigit);
}

// A null node is not an empty one: a page handed over without any previous page fails this check.
bool IsEmptyNode(IKCDBNode* node) { return node && node->GetNodeCount() == 0 && node->GetDataCount() == 0; }

// Looks for the entry itself and not its value, since an unread page has no such entry at all.
bool HasReadFlag(const TestDirector::Page& page) {
    return page.page->GetData("page_setting/page_skip/readflag") != nullptr;
}

TEST_F(RunTest, ScriptRunsToItsEnd) {
    Load(kScript);
    // Switched on so that the 0 found at the end shows it was put back.
    player->GetSystemRoot()->SetLong("avg/auto_play/state", 1);
    ASSERT_EQ(player->StartNewGame("start"), S_OK);
    // Must come after StartNewGame, which clears the page node and would take the effect with it.
    player->GetPageNode()->GetOrCreateNode("effect/continual/rain")->SetLong("sys/lifetime", 0);
    ASSERT_EQ(player->Run(director.Get()), S_OK);

    // The return lands on the local label "back", so the page after "$gosub" is passed over and
    // the chapter is named with its outer label, "start.back". "$warning" is the one command the
    // player does not know, hence the single ExecCommand.
    EXPECT_EQ(director->calls,
              (std::vector<std::string>{"Attach", "SetChapter:start", "PresentPage", "SetChapter:S", "PresentPage",
                                        "SetChapter:start.back", "PresentPage", "ExecCommand:$warning",
                                        "PresentPage", "Detach"}));
    EXPECT_EQ(PresentedTexts(), (std::vector<std::string>{"first page", "in sub", "continued", "second page"}));
    ASSERT_EQ(director->commands.size(), 1u);
    EXPECT_EQ(director->commands[0].params, (std::vector<std::string>{"a", "b"}));

    EXPECT_TRUE(player->IsCallStackEmpty());
    EXPECT_EQ(player->GetDirector(), nullptr);
    EXPECT_EQ(player->m_execCount, 0);
    EXPECT_EQ(std::string(player->GetSystemRoot()->GetString("exit/code")), "done");
    EXPECT_EQ(player->GetFlag("x"), 6);
    EXPECT_EQ(std::string(player->GetPageNode()->GetString("cloth_info/hero")), "default");
    EXPECT_EQ(player->GetSystemRoot()->GetLong("avg/auto_play/state"), 0);
    EXPECT_TRUE(BoxTexts().empty());

    // The first page of the run has an empty previous page; the next ones see
    // the page before them.
    EXPECT_TRUE(IsEmptyNode(director->pages[0].previous.Get()));
    // The previous page is the last one shown, whatever label it stood in: "in sub" follows "first
    // page" across the call.
    EXPECT_EQ(std::string(director->pages[1].previous->GetString("text/text")), "first page");
    EXPECT_EQ(std::string(director->pages[2].page->GetString("exec_ptr/label")), "start.back");

    // A capture point at every page row but the continued one.
    EXPECT_EQ(player->SaveCallsOf("snapshot").size(), 3u);
    // Six commands that did not end the run and four pages each aged the
    // continual effects by one step.
    EXPECT_EQ(player->GetPageNode()->GetLong("effect/continual/rain/sys/lifetime"), 10);
    // Read marks: the highest line reached in each label; the continued page
    // counted under the line above it.
    EXPECT_EQ(Mark("start"), 3);
    EXPECT_EQ(Mark("S"), 14);
    EXPECT_EQ(Mark("start.back"), 10);
    // Global data saved before and after.
    EXPECT_EQ(player->SaveCallsOf("global").size(), 2u);
    EXPECT_TRUE(player->SaveCallsOf("abort").empty());
    EXPECT_GT(app->frames, 0);
    EXPECT_TRUE(IsSaveUid(Local("game/save/uid")));
}

TEST_F(RunTest, PagesReachedBeforeCarryTheReadFlag) {
    Load({Row("1", "@start"), Row("2", "", "one"), Row("↓", "", "one more"), Row("3", "", "two")});
    StartAndRun("start");
    ASSERT_EQ(director->pages.size(), 3u);
    EXPECT_FALSE(HasReadFlag(director->pages[0]));
    // The continued page reads the mark of the line above it, just raised.
    EXPECT_TRUE(HasReadFlag(director->pages[1]));
    EXPECT_FALSE(HasReadFlag(director->pages[2]));
    EXPECT_EQ(Mark("start"), 3);

    // Only the first line was reached in an earlier play.
    player->GetGlobalNode()->SetLong("labels/start", 2);
    // The director keeps its pages from run to run, and the indexes below count from the second
    // run's first page.
    director->pages.clear();
    StartAndRun("start");
    ASSERT_EQ(director->pages.size(), 3u);
    EXPECT_TRUE(HasReadFlag(director->pages[0]));
    EXPECT_TRUE(HasReadFlag(director->pages[1]));
    EXPECT_FALSE(HasReadFlag(director->pages[2]));
    EXPECT_EQ(Mark("start"), 3);
}

// A page with an empty text is still presented but makes no uid. The silent label is played first,
// so no uid from a spoken page can be there yet.
TEST_F(RunTest, OnlyPagesWithTextGetANewSaveUid) {
    Load({Row("1", "@silent"), Row("2", "", ""), Row("3", "$exit"), Row("10", "@talk"), Row("11", "", "words")});
    StartAndRun("silent");
    EXPECT_EQ(director->pages.size(), 1u);
    EXPECT_EQ(player->GetLocalNode()->GetData("game/save/uid"), nullptr);
    StartAndRun("talk");
    EXPECT_TRUE(IsSaveUid(Local("game/save/uid")));
}

// With no row to run, the label leaves the stack empty without presenting a page. No "$exit" took
// part, so the stored code stays as it was.
TEST_F(RunTest, LabelOfCommentRowsOnlyEndsTheRun) {
    Load({Row("1", "@start"), Row("2", "#one"), Row("3", "#two")});
    player->GetSystemRoot()->SetString("exit/code", "kept");
    StartAndRun("start");
    EXPECT_TRUE(player->IsCallStackEmpty());
    EXPECT_TRUE(director->pages.empty());
    EXPECT_EQ(std::string(player->GetSystemRoot()->GetString("exit/code")), "kept");
}

// After a jump the loop must not step ahead once more, or the page right behind the label would be
// missed.
TEST_F(RunTest, JumpTargetRowRunsFirst) {
    Load({Row("1", "@start"), Row("2", "$go target"), Row("3", "", "skipped"), Row("4", "@target"),
          Row("5", "", "target page")});
    StartAndRun("start");
    EXPECT_EQ(director->chapters, (std::vector<std::string>{"start", "target"}));
    EXPECT_EQ(PresentedTexts(), std::vector<std::string>{"target page"});
}

// The "$gosub" row is not run again and again: one report, then the rows
// after it, as after a failed jump.
TEST_F(RunTest, GosubWithoutItsReturnLabelRunsOnAfterTheRow) {
    Load({Row("1", "@start"), Row("2", "$gosub S,nowhere"), Row("3", "", "after"), Row("4", "$exit"), Row("5", "&S"),
          Row("6", "", "in sub"), Row("7", "$return")});
    // A runaway loop ends here instead of running for ever.
    director->onPresent = [](TestDirector& d) {
        if (d.pages.size() > 4) d.player->Exit("runaway");
    };
    StartAndRun("start");
    EXPECT_EQ(PresentedTexts(), std::vector<std::string>{"after"});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"file[main(2):2] gosub:戻り先ラベル設定失敗(nowhere)"});
    // The bare "$exit" stores an empty code; "runaway" here would mean that the guard above had to
    // stop the loop.
    EXPECT_EQ(std::string(player->GetSystemRoot()->GetString("exit/code")), "");
}

TEST_F(RunTest, ResultTwoEndsTheRunWithTheStoredCode) {
    struct Case {
        const char* what;
        // Answers handed out by the director, one for each page here and one for each command of
        // its own below.
        std::deque<KLIB_SC_SEQ_RESULT> presentResults;
        std::deque<KLIB_SC_SEQ_RESULT> commandResults;
        std::vector<std::string> texts;
    };
    Load({Row("1", "@start"), Row("2", "", "one"), Row("3", "$game_command"), Row("4", "", "two")});
    for (const Case& c : {Case{"director_page", {2}, {}, {"one"}}, Case{"director_command", {}, {2}, {"one"}}}) {
        // Set anew for both cases, since a 2 from the director ends the run without writing a code
        // of its own.
        player->GetSystemRoot()->SetString("exit/code", "kept");
        director->pages.clear();
        director->presentResults = c.presentResults;
        director->commandResults = c.commandResults;
        StartAndRun("start");
        EXPECT_EQ(PresentedTexts(), c.texts) << c.what;
        EXPECT_TRUE(player->IsCallStackEmpty()) << c.what;
        EXPECT_EQ(std::string(player->GetSystemRoot()->GetString("exit/code")), "kept") << c.what;
    }
}

// The request is posted while the page is being presented and is carried out before the next row,
// so the run ends with "two" never shown.
TEST_F(RunTest, PendingQuitEndsThePageWait) {
    Load({Row("1", "@start"), Row("2", "", "one"), Row("3", "", "two")});
    director->onPresent = [](TestDirector& d) { d.player->PostRequest("quit", nullptr); };
    StartAndRun("start");
    EXPECT_EQ(PresentedTexts(), std::vector<std::string>{"one"});
    EXPECT_TRUE(player->IsCallStackEmpty());
}

TEST_F(RunTest, RequestProcRunsTheRequestPostedBetweenRuns) {
    Load({Row("1", "@start"), Row("2", "$request_proc"), Row("3", "", "one")});
    // Posted before the run; still pending when the run starts.
    player->PostRequest("quit", nullptr);
    StartAndRun("start");
    EXPECT_TRUE(director->pages.empty());
}

// No director is there to record pages, so the evidence is in the player: x shows that the command
// between the pages ran, and the page node holds the last text.
TEST_F(RunTest, RunWithoutDirectorPresentsEveryPage) {
    Load({Row("1", "@start"), Row("2", "", "one"), Row("3", "$fadd x,1"), Row("4", "", "two")});
    ASSERT_EQ(player->StartNewGame("start"), S_OK);
    EXPECT_EQ(player->Run(nullptr), S_OK);
    EXPECT_TRUE(player->IsCallStackEmpty());
    EXPECT_EQ(player->GetFlag("x"), 1);
    EXPECT_EQ(std::string(player->GetPageNode()->GetString("text/text")), "two");
}

// Gives every test an outer label with two pages and a macro M with one page followed by "$fadd
// x,1". As that command is M's last row, x counts the macro calls that ran to their end.
class MacroTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        // "&M" ends the outer label, which would flow on into an "@" label.
        Load({Row("1", "@start"), Row("2", "", "outer one"), Row("3", "", "outer two"), Row("10", "&M"),
              Row("11", "", "macro page"), Row("12", "$fadd x,1")});
    }
    std::string Define(int i) { return Local(("define/arg" + std::to_string(i)).c_str()); }
};

TEST_F(MacroTest, ArgumentsAreDefinesDuringTheCallOnly) {
    std::vector<std::string> seen;
    // The values have to be noted while the page is up, because they are gone when CallMacro
    // returns.
    director->onPresent = [&](TestDirector&) { seen = {Define(1), Define(2), Define(3)}; };
    ASSERT_EQ(player->CallMacro(director.Get(), "M", {"a", "b", "c"}), S_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
    // Fewer arguments than in the call before: the third define must be empty and not the old "c".
    // The single quote in "it's" arrives as a double quote.
    ASSERT_EQ(player->CallMacro(director.Get(), "M", {"it's", "b"}), S_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"it\"s", "b", ""}));
    EXPECT_EQ(Define(1), "");
    EXPECT_EQ(Define(2), "");
    EXPECT_EQ(Define(3), "");
    // One added by each of the two calls, so x is also kept from one macro call to the next.
    EXPECT_EQ(player->GetFlag("x"), 2);
    // A director given while none was attached is attached for the call.
    EXPECT_EQ(director->calls, (std::vector<std::string>{"Attach", "SetChapter:M", "PresentPage", "Detach", "Attach",
                                                         "SetChapter:M", "PresentPage", "Detach"}));
    EXPECT_EQ(player->GetDirector(), nullptr);
}

TEST_F(MacroTest, MacroInsideARunKeepsTheOuterStateAndIsNoSavePoint) {
    std::vector<std::string> order;
    director->onPresent = [&](TestDirector& d) {
        order.push_back(d.pages.back().Text());
        // Limited to the first page, because the macro's own page comes through this hook as well
        // and would call the macro again.
        if (d.pages.size() == 1) {
            // Without a director of its own, the macro's page goes to the one the run attached.
            // Afterwards the count is back from 2 to 1 and capturing is on again.
            EXPECT_EQ(player->CallMacro(nullptr, "M", {}), S_OK);
            EXPECT_EQ(player->m_execCount, 1);
            EXPECT_TRUE(player->m_captureEnabled);
        }
    };
    StartAndRun("start");
    EXPECT_EQ(order, (std::vector<std::string>{"outer one", "macro page", "outer two"}));
    // The macro's page is no capture point and keeps the page before it as
    // its previous page.
    const std::vector<TestPlayer::SaveCall> snapshots = player->SaveCallsOf("snapshot");
    // The macro's page goes through the same save call as the outer ones; what differs is that
    // capturing is switched off for it.
    ASSERT_EQ(snapshots.size(), 3u);
    EXPECT_TRUE(snapshots[0].captureEnabled);
    EXPECT_FALSE(snapshots[1].captureEnabled);
    EXPECT_EQ(snapshots[1].execCount, 2);
    EXPECT_TRUE(snapshots[2].captureEnabled);
    EXPECT_EQ(std::string(director->pages[1].previous->GetString("text/text")), "outer one");
    // The director was attached once, by the run.
    EXPECT_EQ(std::count(director->calls.begin(), director->calls.end(), "Attach"), 1);
}

// The request is posted on the macro's page but carried out later by the run around it, which the
// order of the two notes shows.
TEST_F(MacroTest, RequestsWaitForTheOutermostLoop) {
    std::vector<std::string> ran;
    director->handlers["note"] = [&](const char*, const char* param, IKScPlayer*) {
        ran.push_back(param);
        return 1;
    };
    director->onPresent = [&](TestDirector& d) {
        if (d.pages.back().Text() == "macro page") {
            d.player->PostRequest("note", "from macro");
            // Noted after the post, so a handler run at once by PostRequest would come first and
            // fail the comparison.
            ran.push_back("macro");
        } else if (d.pages.size() == 1) {
            player->CallMacro(nullptr, "M", {});
        }
    };
    StartAndRun("start");
    EXPECT_EQ(ran, (std::vector<std::string>{"macro", "from macro"}));
}

// A macro whose page calls it again (as a page's macro effect line does)
// nests only so deep: the call past the limit is reported and runs nothing,
// and every level returns and finishes its rows.
TEST_F(MacroTest, AMacroCallingItselfNestsOnlySoDeep) {
    int depth = 0;
    int deepest = 0;
    director->onPresent = [&](TestDirector&) {
        // depth goes up before the nested call and down after it, so deepest keeps the largest
        // number of macro pages open at one time.
        deepest = std::max(deepest, ++depth);
        EXPECT_EQ(player->CallMacro(nullptr, "M", {}), S_OK);
        --depth;
    };
    EXPECT_EQ(player->CallMacro(director.Get(), "M", {}), S_OK);
    EXPECT_EQ(deepest, KLibScenario::kMostNestedMacros);
    // Each level that showed its page also came back to finish "$fadd x,1", so x equals the depth
    // reached. The refused call adds nothing, yet it returns S_OK like the others.
    EXPECT_EQ(player->GetFlag("x"), KLibScenario::kMostNestedMacros);
    // The position is the page that made the refused call: fifth row after the header, line number
    // 11.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"file[main(5):11] macro:マクロの呼び出しが深すぎます(M)"});
    // The count came back down: a new call runs.
    director->onPresent = nullptr;
    EXPECT_EQ(player->CallMacro(director.Get(), "M", {}), S_OK);
    EXPECT_EQ(player->GetFlag("x"), KLibScenario::kMostNestedMacros + 1);
}

TEST_F(MacroTest, LabelThatCannotBeEnteredRunsNothing) {
    player->m_stack.emplace_back();
    // An unlikely row marks the caller's frame, so a frame replaced or moved by the failed calls
    // would be noticed.
    player->m_stack.back().row = 42;
    EXPECT_EQ(player->CallMacro(director.Get(), "nowhere", {"a"}), S_OK);
    EXPECT_EQ(player->RunMemory(director.Get(), "nowhere", true), S_OK);
    ASSERT_EQ(player->m_stack.size(), 1u);
    EXPECT_EQ(player->m_stack.back().row, 42);
    // The label is checked before the director is attached, so a failed call leaves no Attach or
    // Detach behind.
    EXPECT_TRUE(director->calls.empty());
    EXPECT_EQ(player->m_execCount, 0);
    EXPECT_EQ(player->GetFlag("%memory%"), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"go:指定ラベルが見つからない:(nowhere);",
                                                    "go:指定ラベルが見つからない:(nowhere);"}));
}

TEST_F(MacroTest, MacroWithoutAnyDirectorRunsItsPages) {
    EXPECT_EQ(player->CallMacro(nullptr, "M", {}), S_OK);
    EXPECT_EQ(player->GetFlag("x"), 1);
    EXPECT_EQ(std::string(player->GetPageNode()->GetString("text/text")), "macro page");
}

// The flag is 1 for mode true and 2 for false while the replay runs, and 0 again after it.
TEST_F(MacroTest, MemoryReplaySetsTheMemoryFlag) {
    for (const bool mode : {true, false}) {
        // A value the flag does not take, so a replay that shows no page cannot pass.
        std::int32_t during = -1;
        bool captureDuring = false;
        director->onPresent = [&](TestDirector&) {
            during = player->GetFlag("%memory%");
            captureDuring = player->m_captureEnabled;
        };
        // Starts switched off to show both halves: the replay turns capturing on for its pages and
        // then restores the caller's setting instead of leaving it on.
        player->m_captureEnabled = false;
        ASSERT_EQ(player->RunMemory(director.Get(), "M", mode), S_OK);
        EXPECT_EQ(during, mode ? 1 : 2);
        EXPECT_TRUE(captureDuring);
        EXPECT_EQ(player->GetFlag("%memory%"), 0);
        EXPECT_FALSE(player->m_captureEnabled);
        EXPECT_EQ(player->m_execCount, 0);
    }
}

// The exception leaves through CallMacro or RunMemory, which must undo their changes on that path
// too: the caller's stack, the count, the capture setting, the attached director and "%memory%".
TEST_F(MacroTest, QuitThroughANestedLoopRestoresWhatItBorrowed) {
    for (const bool memory : {false, true}) {
        director->calls.clear();
        app->onFrame = nullptr;
        // Each round needs its own application, because the one from the round before has already
        // been told to quit.
        ref_ptr<HeadlessTestApp> quitting = MakeHeadlessAppCurrent();
        SetCurrentSpecialFolderSource([this] { return &folders; });
        director->onPresent = [&](TestDirector&) { quitting->Quit(0); };
        player->m_stack.clear();
        player->m_stack.emplace_back();
        // Marks the caller's frame; finding row 7 again proves that the saved stack came back and
        // not merely a stack of the same size.
        player->m_stack.back().row = 7;
        if (memory)
            EXPECT_THROW(player->RunMemory(director.Get(), "M", true), KLibAppQuitException);
        else
            EXPECT_THROW(player->CallMacro(director.Get(), "M", {"a"}), KLibAppQuitException);

        EXPECT_EQ(director->calls, (std::vector<std::string>{"Attach", "SetChapter:M", "PresentPage", "Detach"}));
        ASSERT_EQ(player->m_stack.size(), 1u);
        EXPECT_EQ(player->m_stack.back().row, 7);
        EXPECT_EQ(player->m_execCount, 0);
        EXPECT_TRUE(player->m_captureEnabled);
        EXPECT_EQ(player->GetDirector(), nullptr);
        EXPECT_EQ(player->GetFlag("%memory%"), 0);
    }
}

// The new game is started in SetUp, so the tests can go straight to Run and watch an exception
// pass through it.
class QuitTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        Load({Row("1", "@start"), Row("2", "", "one"), Row("3", "", "two"), Row("10", "&M"),
              Row("11", "", "macro page")});
        ASSERT_EQ(player->StartNewGame("start"), S_OK);
    }
    // Leaves out the snapshots made at pages, so the order of the global and abort saves can be
    // compared alone.
    std::vector<std::string> SaveOrder() const {
        std::vector<std::string> order;
        for (const TestPlayer::SaveCall& call : player->saveCalls)
            if (call.what == "global" || call.what == "abort") order.push_back(call.what);
        return order;
    }
};

TEST_F(QuitTest, QuitInsideTheLoopWritesTheAbortSave) {
    director->onPresent = [this](TestDirector&) { app->Quit(0); };
    EXPECT_THROW(player->Run(director.Get()), KLibAppQuitException);
    // The order matters, not just the number: the abort save comes before the last global save.
    EXPECT_EQ(SaveOrder(), (std::vector<std::string>{"global", "global", "abort", "global"}));
    ASSERT_EQ(player->SaveCallsOf("abort").size(), 1u);
    // The abort save is made while the loop still counts as running, before the count goes back to
    // 0.
    EXPECT_EQ(player->SaveCallsOf("abort")[0].execCount, 1);
    EXPECT_EQ(director->calls.back(), "Detach");
    EXPECT_EQ(player->GetDirector(), nullptr);
}

// After a quit through the loop the count is at rest again: the next run
// resets its play states and runs named requests ("quit" ends the first page).
TEST_F(QuitTest, RunAfterAQuitRunsAsTheFirst) {
    director->onPresent = [this](TestDirector&) { app->Quit(0); };
    EXPECT_THROW(player->Run(director.Get()), KLibAppQuitException);
    EXPECT_EQ(player->m_execCount, 0);

    // The old application has quit, so the second run needs a new one to get through its frames.
    app = MakeHeadlessAppCurrent();
    SetCurrentSpecialFolderSource([this] { return &folders; });
    director->pages.clear();
    director->onPresent = [](TestDirector& d) { d.player->PostRequest("quit", nullptr); };
    // A leftover play state: it is back at 0 after the run because the count was 0 when the run
    // began.
    player->GetSystemRoot()->SetLong("avg/viewpoint/frametype", 3);
    ASSERT_EQ(player->StartNewGame("start"), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    EXPECT_EQ(PresentedTexts(), std::vector<std::string>{"one"});
    EXPECT_EQ(player->GetSystemRoot()->GetLong("avg/viewpoint/frametype"), 0);
    EXPECT_EQ(player->m_execCount, 0);

    // Other exceptions put the count back too, and a new game starts from
    // rest whatever was left.
    director->onPresent = [](TestDirector&) { throw std::runtime_error("broken"); };
    ASSERT_EQ(player->StartNewGame("start"), S_OK);
    EXPECT_THROW(player->Run(director.Get()), std::runtime_error);
    EXPECT_EQ(player->m_execCount, 0);
    // Set by hand to a value no finished run leaves, to show that StartNewGame itself puts the
    // count to 0.
    player->m_execCount = 2;
    ASSERT_EQ(player->StartNewGame("start"), S_OK);
    EXPECT_EQ(player->m_execCount, 0);
}

// A macro may bring its own director while another is attached. That one gets the macro's chapter
// and page, but attaching and detaching stay with the run's director, so a quit detaches once. The
// two loops on the way out lead to one abort save, not two.
TEST_F(QuitTest, QuitInsideAMacroDetachesTheRunsDirector) {
    ref_ptr<TestDirector> macroDirector = ref_ptr<TestDirector>::New(player.Get());
    macroDirector->onPresent = [this](TestDirector&) { app->Quit(0); };
    director->onPresent = [&](TestDirector&) { player->CallMacro(macroDirector.Get(), "M", {}); };
    EXPECT_THROW(player->Run(director.Get()), KLibAppQuitException);

    ASSERT_EQ(player->SaveCallsOf("abort").size(), 1u);
    // Any count of 1 or more will do: the test asks that a loop was still running and not which of
    // the two.
    EXPECT_GE(player->SaveCallsOf("abort")[0].execCount, 1);
    EXPECT_EQ(std::count(director->calls.begin(), director->calls.end(), "Detach"), 1);
    // The macro's director was never attached: one was attached already.
    EXPECT_EQ(macroDirector->calls, (std::vector<std::string>{"SetChapter:M", "PresentPage"}));
    EXPECT_EQ(player->GetDirector(), nullptr);
}

// The quit comes in the first frame, before the director is attached. The abort save is still
// called once, but with a count of 0 where a quit inside the loop gives 1; that count is what
// tells the two cases apart.
TEST_F(QuitTest, QuitBeforeTheLoopWritesNoAbortSave) {
    app->onFrame = [this](int frame) {
        if (frame == 1) app->Quit(0);
    };
    EXPECT_THROW(player->Run(director.Get()), KLibAppQuitException);
    ASSERT_EQ(player->SaveCallsOf("abort").size(), 1u);
    EXPECT_EQ(player->SaveCallsOf("abort")[0].execCount, 0);
    EXPECT_TRUE(director->calls.empty());
}

// A script that loops on its commands without a page still runs frames, so
// the window stays alive and a quit ends the loop: a jump back to a label,
// and a jump to a table's first row (no label row on the way).
TEST_F(RunTest, LoopWithoutPagesRunsFramesUntilTheQuit) {
    struct Loop {
        const char* table;
        std::vector<std::string> rows;
        const char* start;
    };
    // The second table has no label row at all; its first row is reached by the name
    // "__label_1__", so both the start and the jump use that.
    const Loop loops[] = {
        {"main", {Row("1", "@start"), Row("2", "$fadd x,1"), Row("3", "$go start")}, "start"},
        {"other", {Row("1", "$fadd x,1"), Row("2", "$go __label_1__")}, "__label_1__"},
    };
    for (const Loop& loop : loops) {
        SCOPED_TRACE(loop.table);
        Load(loop.rows, loop.table);
        // A new application for each table: the last one has quit, and the frame count has to
        // start from 0.
        app = MakeHeadlessAppCurrent();
        app->onFrame = [this](int frame) {
            if (frame == 4) app->Quit(0);
        };
        ASSERT_EQ(player->StartNewGame(loop.start), S_OK);
        EXPECT_THROW(player->Run(director.Get()), KLibAppQuitException);
        EXPECT_EQ(app->frames, 4);
        // More than one addition means that the jump was really taken. A new game sets x back to
        // 0, so the second table cannot lean on the first one's count.
        EXPECT_GT(player->GetFlag("x"), 1);
        EXPECT_TRUE(director->pages.empty());
    }
}

// An exception other than the quit is passed on unchanged. The director is detached and global
// data saved as for a quit, but no abort save comes between the global ones.
TEST_F(QuitTest, OtherExceptionsPassWithoutAbortSave) {
    director->onPresent = [](TestDirector&) { throw std::runtime_error("broken"); };
    EXPECT_THROW(player->Run(director.Get()), std::runtime_error);
    EXPECT_EQ(SaveOrder(), (std::vector<std::string>{"global", "global", "global"}));
    EXPECT_EQ(director->calls.back(), "Detach");
    EXPECT_EQ(player->GetDirector(), nullptr);
}

// Builds on the base fixture directly and so starts without the flag x that RunTest creates.
class NewGameTest : public ScenarioRunTest {};

TEST_F(NewGameTest, StartsAtTheLabelWithAFreshState) {
    Load({Row("1", "@start"), Row("2", "", "one")});
    player->CreateFlag("x", true, 3, true);
    // Three different outcomes can be told apart: 3 is the starting value, 9 a value that was
    // kept, and 0 a plain clearing.
    player->SetFlag("x", 9);
    // The configured history length has to reach two places, the player's own limit and the one
    // held by the snapshot.
    player->GetGlobalNode()->SetLong("config/v2.0/control/history_num", 12);
    player->GetPageNode()->SetString("text/text", "old");
    player->SetFlag("%memory%", 1);

    EXPECT_EQ(player->StartNewGame("start"), S_OK);
    ASSERT_EQ(player->m_stack.size(), 1u);
    EXPECT_EQ(player->m_stack.back().pos.labelKey, "start");
    EXPECT_EQ(player->GetFlag("x"), 3);
    EXPECT_EQ(player->m_historyLimit, 12);
    EXPECT_EQ(player->m_snapshot.historyLimit, 12);
    // The entry must be gone, not just blank, so the page node was really emptied.
    EXPECT_EQ(player->GetPageNode()->GetData("text/text"), nullptr);
    EXPECT_EQ(player->GetFlag("%memory%"), 0);

    // A null label is no error: the state is made fresh and the stack is left empty, with nothing
    // to run.
    EXPECT_EQ(player->StartNewGame(nullptr), S_OK);
    EXPECT_TRUE(player->IsCallStackEmpty());
}

// Unlike a macro call with an unknown label, which opens a message box, this failure shows itself
// in the return value alone. The switch for script errors must be on afterwards, or later reports
// would be lost.
TEST_F(NewGameTest, BadLabelFailsQuietly) {
    Load({Row("1", "@start"), Row("2", "&sub"), Row("3", "")});
    EXPECT_EQ(player->StartNewGame("nolabel"), E_FAIL);
    EXPECT_TRUE(player->IsCallStackEmpty());
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(player->m_showScriptErrors);
}

// The 64-bit time is written as two halves of eight digits, the low one first: 0x01DA000012345678
// would become "1234567801DA0000". Put together again, it must lie between the two clock readings
// taken around the call.
TEST_F(NewGameTest, SaveUidIsTheFileTimeLowHalfFirst) {
    const std::uint64_t before = platform::UtcFileTime();
    player->NewSaveUid();
    const std::uint64_t after = platform::UtcFileTime();
    const std::string uid = Local("game/save/uid");
    ASSERT_TRUE(IsSaveUid(uid)) << uid;
    const std::uint64_t low = std::stoull(uid.substr(0, 8), nullptr, 16);
    const std::uint64_t high = std::stoull(uid.substr(8), nullptr, 16);
    // Both halves are already 64 bits wide, so the shift loses nothing, and it is done before the
    // OR.
    const std::uint64_t time = high << 32 | low;
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
}

}  // namespace sequence_runner_test
