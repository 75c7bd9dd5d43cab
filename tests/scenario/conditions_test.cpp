// Conditions and scopes: the comparisons, the line and scope forms run by the
// sequence loop, and "$macro_ifchange".
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/scenario/run_test_support.h"

namespace {

// Runs small scripts through the real sequence loop and judges them by the texts presented, the
// condition flag and the reported messages. A test that runs more than one script calls TearDown
// and SetUp in between, so flag, scopes and messages start afresh.
class ConditionTest : public ScenarioRunTest {
protected:
    void SetUp() override {
        ScenarioRunTest::SetUp();
        // The rows compare with x, so it has to exist; a name that was not created is reported, as
        // u and v are below.
        player->CreateFlag("x", true, 0, true);
    }
    // Runs the rows after "@start" with x set.
    std::vector<std::string> RunWith(std::int32_t x, std::vector<std::string> rows,
                                     const std::function<void()>& prepare = {}) {
        // The rows are a copy, so the caller's list can be used for a second run. "@start" takes
        // row 1, which is why the tests number theirs from 2.
        rows.insert(rows.begin(), Row("1", "@start"));
        Load(rows);
        EXPECT_EQ(player->StartNewGame("start"), S_OK);
        // Both x and the prepared values are written after StartNewGame, so they go into the game
        // that Run plays.
        player->SetFlag("x", x);
        if (prepare) prepare();
        EXPECT_EQ(player->Run(director.Get()), S_OK);
        return PresentedTexts();
    }
    std::int32_t Flag() { return player->GetLocalNode()->GetLong("flags/%cmp_flag%"); }
    // An empty message counts as reported, for cases that expect none. Otherwise a part of the
    // text is enough, since a report also carries its position, such as "main(5):".
    bool Reported(const std::string& message) {
        if (message.empty()) return true;
        for (const std::string& text : BoxTexts())
            if (text.find(message) != std::string::npos) return true;
        return false;
    }
};

using Texts = std::vector<std::string>;

TEST_F(ConditionTest, ComparisonsSetTheFlag) {
    struct Case {
        std::vector<std::string> commands;
        std::int32_t flag;
        std::size_t reports;
        const char* message = "";
    };
    // Two unknown names compare as equal but give a report each. The bad operator adds a third
    // report and leaves the flag as the comparison before it set it, so it stays 1. "$and_cmp" and
    // "$or_cmp" combine their result with the flag already there: 0 and 1 gives 0, 1 or 0 gives 1.
    const Case cases[] = {
        {{"$cmp 3,<,5"}, 1, 0},
        {{"$cmp 5,<=,4"}, 0, 0},
        {{"$cmp -2,!=,x"}, 1, 0},
        {{"$cmp 0,||,2"}, 1, 0},
        {{"$cmp 0,&&,2"}, 0, 0},
        {{"$cmp u,==,v"}, 1, 2},
        {{"$cmp 1,==,1", "$cmp a,<>,b"}, 1, 3, "$cmp:演算子が異常です"},
        {{"$cmp 1,==,2", "$and_cmp 1,==,1"}, 0, 0},
        {{"$cmp 1,==,1", "$and_cmp 1,==,1"}, 1, 0},
        {{"$cmp 1,==,1", "$or_cmp 1,==,2"}, 1, 0},
        {{"$cmp 1,==,2", "$or_cmp 1,==,2"}, 0, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        std::vector<std::string> rows;
        for (std::size_t i = 0; i < c.commands.size(); ++i) rows.push_back(Row(std::to_string(i + 2), c.commands[i]));
        RunWith(0, rows);
        EXPECT_EQ(Flag(), c.flag) << index;
        EXPECT_EQ(BoxTexts().size(), c.reports) << index;
        EXPECT_TRUE(Reported(c.message)) << index;
        ++index;
    }
}

TEST_F(ConditionTest, LineFormRunsOneSideOfTheLine) {
    // A row marked "↓" continues the line above it. With x at 1 the rows run up to "$false", which
    // skips the rest of the line; with x at 0 "$true" skips to behind "$false". Row 3 opens a new
    // line and runs either way.
    const std::vector<std::string> rows = {Row("2", "$cmp x,==,1"), Row("↓", "$true"), Row("↓", "", "A"),
                                           Row("↓", "$false"), Row("↓", "", "B"), Row("3", "", "end")};
    EXPECT_EQ(RunWith(1, rows), (Texts{"A", "end"}));
    TearDown();
    SetUp();
    EXPECT_EQ(RunWith(0, rows), (Texts{"B", "end"}));
}

TEST_F(ConditionTest, TrueAsTheLastRowOfItsLineSkipsNothing) {
    // The condition is false, but no row of the line is left to skip. The skip must not swallow
    // row 3, which belongs to the next line.
    EXPECT_EQ(RunWith(0, {Row("2", "$cmp x,==,1"), Row("↓", "$true"), Row("3", "", "next")}), (Texts{"next"}));
}

TEST_F(ConditionTest, NestedScopesAreSkippedAsOneBlock) {
    const std::vector<std::string> rows = {
        Row("2", "$cmp x,==,1"), Row("↓", "$true_begin"), Row("↓", "$false_begin"), Row("↓", "", "A"),
        Row("↓", "$false_end"),  Row("↓", "", "B"),       Row("↓", "$true_end"),    Row("↓", "", "C"),
        Row("3", "", "D")};
    // With x at 0 the skip passes over the inner pair and stops at the matching "$true_end", so
    // "C" follows. With x at 1 the outer scope is entered and the inner one skips "A" alone.
    EXPECT_EQ(RunWith(0, rows), (Texts{"C", "D"}));
    EXPECT_TRUE(BoxTexts().empty());
    TearDown();
    SetUp();
    EXPECT_EQ(RunWith(1, rows), (Texts{"B", "C", "D"}));
    EXPECT_TRUE(player->m_scopeStack.empty());
}

TEST_F(ConditionTest, SkippedScopeRunningIntoTheNextLineIsReportedThere) {
    EXPECT_EQ(RunWith(0, {Row("2", "$cmp x,==,1"), Row("↓", "$true_begin"), Row("↓", "", "A"), Row("3", "", "B")}),
              (Texts{"B"}));
    ASSERT_EQ(BoxTexts().size(), 1u);
    // Reported at the first row of the next line.
    EXPECT_TRUE(Reported("main(5):"));
    EXPECT_TRUE(Reported("$true_begin:スコープ対応が異常です"));
}

TEST_F(ConditionTest, EndWithoutOpenScopeIsReported) {
    RunWith(0, {Row("2", "$false_end")});
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_TRUE(Reported("$false_end:スコープ対応が異常です"));
}

TEST_F(ConditionTest, EndRestoresTheConditionTheScopeWasEnteredWith) {
    // The flag is 1 on entering the scope, and the inner comparison sets it to 0. The end puts the
    // 1 back, so rows after the scope see the outer condition.
    RunWith(1, {Row("2", "$cmp x,==,1"), Row("↓", "$true_begin"), Row("↓", "$cmp x,==,0"), Row("↓", "$true_end")});
    EXPECT_EQ(Flag(), 1);
    EXPECT_TRUE(player->m_scopeStack.empty());
}

TEST_F(ConditionTest, ASkipStopsAtTheEndOfItsLabel) {
    // The called label's table ends inside the skipped line; the caller's
    // continuation row after its return label must still run.
    const std::vector<std::string> rows = {Row("2", "$gosub S,back"), Row("3", "*back"), Row("↓", "", "caller"),
                                           Row("4", "&S"), Row("5", "$cmp x,==,1"), Row("↓", "$true"),
                                           Row("↓", "", "in S")};
    EXPECT_EQ(RunWith(0, rows), (Texts{"caller"}));
    TearDown();
    SetUp();
    // The same with the scope form: the end of S stops the skip as well, but here the missing
    // "$true_end" is reported.
    EXPECT_EQ(RunWith(0, {Row("2", "$gosub S,back"), Row("3", "*back"), Row("↓", "", "caller"), Row("4", "&S"),
                          Row("5", "$cmp x,==,1"), Row("↓", "$true_begin"), Row("↓", "", "in S")}),
              (Texts{"caller"}));
    EXPECT_TRUE(Reported("$true_begin:スコープ対応が異常です"));
}

TEST_F(ConditionTest, MacroIfChangeRunsTheLineOnlyWhenTheKindChanged) {
    struct Case {
        const char* kind;
        const char* path;
        bool text;  // the path holds a string, else an integer
        bool runs;
    };
    // The kind is matched without regard to case, and "st" accepts different stand numbers and
    // fields beneath them. A change of another kind does not count, and neither does an unknown
    // kind such as "sound".
    const Case cases[] = {
        {"BG", "plane/bg/no", false, true},          {"bg", "plane/cg/no", false, false},
        {"cg", "plane/cg/no", false, true},          {"bgm", "music/no", false, true},
        {"ov", "plane/overlap/name", true, true},    {"st", "plane/stand/3/face", false, true},
        {"st", "plane/stand/9/cloth", true, true},   {"st", "plane/bg/no", false, false},
        {"any", "plane/stand/0/name", true, true},   {"sound", "plane/bg/no", false, false},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // Passed as the prepare step, so it writes into the game just started. It puts one changed
        // value under the "next" page, where the command looks for its kind.
        auto writeNext = [&] {
            IKCDBNode* next = player->GetLocalNode()->GetOrCreateNode("macro_ref/page/next");
            if (c.text)
                next->SetString(c.path, "x");
            else
                next->SetLong(c.path, 4);
        };
        // "A" continues the command's own line and depends on the result; "B" is on the next line
        // and runs in both cases.
        const Texts expected = c.runs ? Texts{"A", "B"} : Texts{"B"};
        EXPECT_EQ(RunWith(0, {Row("2", std::string("$macro_ifchange ") + c.kind), Row("↓", "", "A"), Row("3", "", "B")},
                          writeNext),
                  expected)
            << c.kind << " " << c.path;
    }
}

}  // namespace
