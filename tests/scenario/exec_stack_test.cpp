// The label operations: jump, plain entry, call, return, end of run and the
// two seeks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/scenario/scenario_test_support.h"

namespace {

class ExecStackTest : public InitializedPlayerTest {
protected:
    void SetUp() override {
        InitializedPlayerTest::SetUp();
        ASSERT_EQ(Append(*player,
                         {kRowHeader, Row("1", "@M"), Row("2", ""), Row("3", "*a"), Row("4", ""), Row("5", "@N"),
                          Row("6", "*a"), Row("7", ""), Row("8", "&S"), Row("9", ""), Row("10", "*b"), Row("11", ""),
                          Row("12", "@B"), Row("13", "")},
                         "main"),
                  S_OK);
    }

    // One frame standing at the label.
    void StandAt(const char* label) {
        player->m_stack.clear();
        player->m_stack.emplace_back();
        ASSERT_EQ(player->SetExecPos(player->m_labels.at(label)), S_OK);
    }
    std::vector<std::string> StackKeys() const {
        std::vector<std::string> keys;
        for (const ScExecPtr& frame : player->m_stack) keys.push_back(frame.pos.labelKey);
        return keys;
    }
    std::string Reported() const {
        const std::vector<std::string> texts = BoxTexts();
        return texts.empty() ? std::string() : texts.back();
    }
};

TEST_F(ExecStackTest, GoFindsTheLocalLabelOfTheCurrentMajorLabel) {
    StandAt("M");
    EXPECT_EQ(player->Go("a"), S_OK);
    EXPECT_EQ(StackKeys(), std::vector<std::string>{"M.a"});
    EXPECT_EQ(player->m_stack.back().row, 3);
    EXPECT_EQ(player->m_stack.back().lineNo, 3);
    EXPECT_TRUE(BoxTexts().empty());
    // A plain key is found alone too.
    EXPECT_EQ(player->Go("B"), S_OK);
    EXPECT_EQ(StackKeys(), std::vector<std::string>{"B"});
}

struct RuleCase {
    const char* what;
    const char* from;
    const char* to;
    const char* message;  // "" when the jump is allowed
};

class GoRuleTest : public ExecStackTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(GoRuleTest, RefusesWhatTheRulesForbid) {
    const RuleCase& c = GetParam();
    StandAt(c.from);
    const HRESULT result = player->Go(c.to);
    if (*c.message == '\0') {
        EXPECT_EQ(result, S_OK);
        EXPECT_TRUE(BoxTexts().empty());
        return;
    }
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(StackKeys(), std::vector<std::string>{c.from});
    EXPECT_EQ(Reported(), "file[main(" + std::to_string(player->m_labels.at(c.from).row) + "):" +
                              std::to_string(player->m_labels.at(c.from).lineNo) + "] " + c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, GoRuleTest,
    ::testing::Values(
        RuleCase{"local_of_other_major", "M", "N.a", "go:飛び先が、他の大ラベルまたはサブラベルに属している(N.a)"},
        RuleCase{"major_from_sub", "S", "M", "go:サブラベル内から、大ラベルへのgoはできません(M)"},
        RuleCase{"major_from_sub_local", "S.b", "B", "go:サブラベル内から、大ラベルへのgoはできません(B)"},
        RuleCase{"sub_from_major", "M", "S", "go:飛び先が、サブラベルです(S)"},
        RuleCase{"local_of_sub_from_major", "M", "S.b", "go:飛び先が、他の大ラベルまたはサブラベルに属している(S.b)"},
        RuleCase{"unknown", "M", "nowhere", "go:指定ラベルが見つからない:(nowhere);"},
        RuleCase{"local_within_sub", "S", "b", ""},
        RuleCase{"major_to_major", "M", "N", ""}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.what); });

TEST_F(ExecStackTest, GoOnAnEmptyStackPushesAFrameOnlyWhenItSucceeds) {
    for (const bool checkOnly : {false, true}) {
        platform::ClearRecordedMessageBoxes();
        EXPECT_EQ(player->Go("nowhere", checkOnly), E_FAIL);
        EXPECT_TRUE(player->IsCallStackEmpty()) << checkOnly;
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"go:指定ラベルが見つからない:(nowhere);"});
    }
    // On an empty stack the rules do not apply; the check leaves the fresh
    // frame it pushed.
    EXPECT_EQ(player->Go("S", true), S_OK);
    ASSERT_EQ(player->m_stack.size(), 1u);
    EXPECT_EQ(player->m_stack.back().row, -1);
    EXPECT_FALSE(player->m_stack.back().file);
    player->m_stack.clear();
    EXPECT_EQ(player->Go("S"), S_OK);
    EXPECT_EQ(StackKeys(), std::vector<std::string>{"S"});
}

TEST_F(ExecStackTest, CheckModeMovesNothing) {
    StandAt("M");
    EXPECT_EQ(player->Go("a", true), S_OK);
    EXPECT_EQ(player->Go("S", true), E_FAIL);
    EXPECT_EQ(player->EnterLabelEx("S", true), S_OK);
    EXPECT_EQ(player->Gosub("S", "B", true), S_OK);
    EXPECT_EQ(player->Exit("x", true), S_OK);
    EXPECT_EQ(player->EnterLabel(true), S_OK);
    EXPECT_EQ(StackKeys(), std::vector<std::string>{"M"});
    EXPECT_EQ(player->m_stack.back().row, 1);
    EXPECT_EQ(std::string(player->GetSystemRoot()->GetString("exit/code")), "");
}

TEST_F(ExecStackTest, EnterLabelExIgnoresTheRules) {
    StandAt("M");
    EXPECT_EQ(player->EnterLabelEx("S"), S_OK);
    EXPECT_EQ(StackKeys(), std::vector<std::string>{"S"});
    EXPECT_EQ(player->EnterLabelEx("b"), S_OK);
    EXPECT_EQ(StackKeys(), std::vector<std::string>{"S.b"});
    EXPECT_EQ(player->EnterLabelEx("nowhere"), E_FAIL);
    EXPECT_EQ(Reported(), "file[main(10):10] go:指定ラベルが見つからない:(nowhere);");
    player->m_stack.clear();
    EXPECT_EQ(player->EnterLabelEx("nowhere"), E_FAIL);
    EXPECT_TRUE(player->IsCallStackEmpty());
}

TEST_F(ExecStackTest, GosubCallsAndReturnResumesAtTheReturnLabel) {
    StandAt("M");
    EXPECT_EQ(player->Gosub("S", "B"), S_OK);
    EXPECT_EQ(StackKeys(), (std::vector<std::string>{"B", "S"}));
    EXPECT_EQ(player->m_stack.back().row, 8);
    EXPECT_EQ(player->EnterLabel(), S_OK);
    EXPECT_EQ(StackKeys(), std::vector<std::string>{"B"});
    EXPECT_EQ(player->m_stack.back().row, 12);
    EXPECT_TRUE(BoxTexts().empty());
    // At the outermost level the return empties the stack.
    EXPECT_EQ(player->EnterLabel(), S_OK);
    EXPECT_TRUE(player->IsCallStackEmpty());
}

// The target is looked up once the return label is set (the report names
// that place), but a call that cannot be made leaves the caller where it was:
// sent back to a return label above the "$gosub" row, it would meet the row
// and fail again for ever.
TEST_F(ExecStackTest, AGosubThatCannotBeMadeLeavesTheCallerOnItsRow) {
    struct Case {
        const char* target;
        const char* returnLabel;
        const char* report;
    };
    const Case cases[] = {
        {"M", "B", "file[main(12):12] gosub:飛び先ラベルがサブラベルではありません(M)"},
        {"nowhere", "N", "file[main(5):5] gosub:飛び先ラベルが見つからない(nowhere)"},
        // The return label above the caller's row.
        {"nowhere", "M", "file[main(1):1] gosub:飛び先ラベルが見つからない(nowhere)"},
    };
    for (const Case& c : cases) {
        StandAt("N");
        player->m_stack.back().row = 7;
        EXPECT_EQ(player->Gosub(c.target, c.returnLabel), E_FAIL) << c.returnLabel;
        EXPECT_EQ(StackKeys(), std::vector<std::string>{"N"}) << c.returnLabel;
        EXPECT_EQ(player->m_stack.back().row, 7) << c.returnLabel;
        EXPECT_EQ(Reported(), c.report) << c.returnLabel;
    }
    player->m_stack.clear();
    EXPECT_EQ(player->Gosub("nowhere", "N"), E_FAIL);
    EXPECT_TRUE(player->IsCallStackEmpty());
}

// A call past the deepest stack is reported and not made, before the caller
// moves: a script that calls itself for ever stops growing there, and no
// save holds more frames than a load takes.
TEST_F(ExecStackTest, ACallPastTheDeepestStackIsReportedAndNotMade) {
    for (const std::int32_t below : {kScMostCallFrames - 1, kScMostCallFrames}) {
        SCOPED_TRACE(below);
        platform::ClearRecordedMessageBoxes();
        StandAt("N");
        player->m_stack.back().row = 7;
        player->m_stack.resize(static_cast<std::size_t>(below), player->m_stack.back());
        const bool room = below < kScMostCallFrames;
        EXPECT_EQ(player->Gosub("S", "B"), room ? S_OK : E_FAIL);
        EXPECT_EQ(player->m_stack.size(), static_cast<std::size_t>(room ? below + 1 : below));
        if (room) {
            EXPECT_TRUE(BoxTexts().empty());
        } else {
            EXPECT_EQ(player->m_stack.back().pos.labelKey, "N");
            EXPECT_EQ(player->m_stack.back().row, 7);
            EXPECT_NE(Reported().find("gosub:呼び出しが深すぎます(S)"), std::string::npos) << Reported();
        }
    }
}

// Without a place to come back to, the call is not made (the caller would
// return to the "$gosub" row and call again for ever): one report, nothing
// moved. The check still validates the target.
TEST_F(ExecStackTest, GosubWithoutItsReturnLabelIsNotMade) {
    struct Case {
        const char* target;
        const char* returnLabel;
        bool checkOnly;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"S", "nowhere", false, {"file[main(5):5] gosub:戻り先ラベル設定失敗(nowhere)"}},
        // A return label the jump rules refuse (a sub-label) is no place either.
        {"S", "S", false, {"file[main(5):5] gosub:戻り先ラベル設定失敗(S)"}},
        {"S", "nowhere", true, {"file[main(5):5] gosub:戻り先ラベル設定失敗(nowhere)"}},
        {"M", "nowhere", true,
         {"file[main(5):5] gosub:戻り先ラベル設定失敗(nowhere)",
          "file[main(5):5] gosub:飛び先ラベルがサブラベルではありません(M)"}},
    };
    for (const Case& c : cases) {
        platform::ClearRecordedMessageBoxes();
        StandAt("N");
        EXPECT_EQ(player->Gosub(c.target, c.returnLabel, c.checkOnly), E_FAIL) << c.returnLabel;
        EXPECT_EQ(StackKeys(), std::vector<std::string>{"N"}) << c.returnLabel;
        EXPECT_EQ(player->m_stack.back().row, 5) << c.returnLabel;
        EXPECT_EQ(BoxTexts(), c.reports) << c.returnLabel;
    }
}

TEST_F(ExecStackTest, ExitEmptiesTheStackAndStoresTheCode) {
    StandAt("M");
    const ScExecPtr caller = player->m_stack.back();
    player->m_stack.push_back(caller);
    EXPECT_EQ(player->Exit("done"), S_OK);
    EXPECT_TRUE(player->IsCallStackEmpty());
    EXPECT_EQ(std::string(player->GetSystemRoot()->GetString("exit/code")), "done");
    EXPECT_EQ(player->Exit(nullptr), S_OK);
    EXPECT_EQ(std::string(player->GetSystemRoot()->GetString("exit/code")), "");
}

TEST_F(ExecStackTest, LongLabelIsReportedWhole) {
    const std::string label(3000, 'z');
    EXPECT_EQ(player->Go(label.c_str()), E_FAIL);
    EXPECT_EQ(Reported(), "go:指定ラベルが見つからない:(" + label + ");");
}

class SeekTest : public InitializedPlayerTest {};

TEST_F(SeekTest, SeekLineFindsTheNumberedRow) {
    ASSERT_EQ(Append(*player,
                     {kRowHeader, Row("10", "@L"), Row("11", ""), Row("↓", ""), Row("12", ""), Row("↓", ""),
                      Row("13", "")},
                     "main"),
              S_OK);
    EXPECT_EQ(player->SeekLine("L", 12), S_OK);
    ASSERT_EQ(player->m_stack.size(), 1u);
    EXPECT_EQ(player->m_stack.back().row, 4);
    EXPECT_EQ(player->m_stack.back().lineNo, 12);
    EXPECT_EQ(player->m_stack.back().pos.labelKey, "L");

    // A line no row carries: the frame stays at the label row.
    EXPECT_EQ(player->SeekLine("L", 99), E_FAIL);
    ASSERT_EQ(player->m_stack.size(), 1u);
    EXPECT_EQ(player->m_stack.back().row, 1);
    EXPECT_EQ(player->m_stack.back().lineNo, 10);

    player->m_stack.clear();
    EXPECT_EQ(player->SeekLine("nowhere", 1), E_FAIL);
    EXPECT_TRUE(player->IsCallStackEmpty());
    // A seek that fails on an empty stack takes its frame away again.
    EXPECT_EQ(player->SeekLine("L", 99), E_FAIL);
    EXPECT_TRUE(player->IsCallStackEmpty());
    EXPECT_TRUE(BoxTexts().empty());
    // The save loader then positions anew, as on an untouched stack.
    EXPECT_EQ(player->SeekLine("L", 13), S_OK);
    ASSERT_EQ(player->m_stack.size(), 1u);
    EXPECT_EQ(player->m_stack.back().row, 6);
}

TEST_F(SeekTest, SeekFileRowFindsTheEnclosingLabel) {
    ASSERT_EQ(Append(*player,
                     {kRowHeader, Row("1", "@M"), Row("2", ""), Row("3", "*b"), Row("4", ""), Row("↓", ""),
                      Row("5", "")},
                     "main"),
              S_OK);
    EXPECT_EQ(player->SeekFileRow("MAIN", 5), S_OK);
    ASSERT_EQ(player->m_stack.size(), 1u);
    EXPECT_EQ(player->m_stack.back().pos.labelKey, "M.b");
    EXPECT_EQ(player->m_stack.back().row, 4);
    EXPECT_EQ(player->m_stack.back().lineNo, 4);

    player->m_stack.clear();
    EXPECT_EQ(player->SeekFileRow("main", 2), S_OK);
    EXPECT_EQ(player->m_stack.back().pos.labelKey, "M");
    EXPECT_EQ(player->m_stack.back().row, 2);

    EXPECT_EQ(player->SeekFileRow("other", 2), E_FAIL);
}

TEST_F(SeekTest, SeekFileRowWithoutAMajorLabelAboveTakesTheNearestLabelAboveTheRow) {
    // Table 0: only the implicit label and local labels under it.
    ASSERT_EQ(Append(*player, {kRowHeader, Row("1", "*a"), Row("2", ""), Row("3", "*x"), Row("4", "")}, "sub"), S_OK);
    EXPECT_EQ(player->SeekFileRow("sub", 4), S_OK);
    EXPECT_EQ(player->m_stack.back().pos.labelKey, "__label_0__.x");
    EXPECT_EQ(player->m_stack.back().row, 4);

    // Two labels on row 1 (the implicit one and "*a"): the later key wins.
    player->m_stack.clear();
    EXPECT_EQ(player->SeekFileRow("sub", 2), S_OK);
    EXPECT_EQ(player->m_stack.back().pos.labelKey, "__label_0__.a");
    EXPECT_EQ(player->m_stack.back().row, 2);

    // None above the row: the first label of the table in key order.
    player->m_stack.clear();
    EXPECT_EQ(player->SeekFileRow("sub", 1), S_OK);
    EXPECT_EQ(player->m_stack.back().pos.labelKey, "__label_0__");
    EXPECT_EQ(player->m_stack.back().row, 1);

    // A table whose labels are gone.
    std::erase_if(player->m_labels, [](const auto& label) { return label.second.fileIndex == 0; });
    player->m_stack.clear();
    EXPECT_EQ(player->SeekFileRow("sub", 4), E_FAIL);
    EXPECT_TRUE(player->IsCallStackEmpty());
}

TEST_F(SeekTest, SeekFileRowPastTheTableAnswersAsItsLastRow) {
    // One table found by its "@" label, one only by the label table.
    ASSERT_EQ(Append(*player, {kRowHeader, Row("1", "@M"), Row("2", ""), Row("3", "*b"), Row("4", "")}, "main"),
              S_OK);
    ASSERT_EQ(Append(*player, {kRowHeader, Row("1", "*a"), Row("2", ""), Row("3", "*x"), Row("4", "")}, "sub"), S_OK);
    for (const char* table : {"main", "sub"}) {
        player->m_stack.clear();
        ASSERT_EQ(player->SeekFileRow(table, 4), S_OK);
        const ScExecPtr atLastRow = player->m_stack.back();
        for (const std::int32_t row : {5, 1000, INT32_MAX}) {
            SCOPED_TRACE(std::string(table) + " row " + std::to_string(row));
            player->m_stack.clear();
            ASSERT_EQ(player->SeekFileRow(table, row), S_OK);
            ASSERT_EQ(player->m_stack.size(), 1u);
            EXPECT_EQ(player->m_stack.back().pos.labelKey, atLastRow.pos.labelKey);
            EXPECT_EQ(player->m_stack.back().row, atLastRow.row);
            EXPECT_EQ(player->m_stack.back().lineNo, atLastRow.lineNo);
        }
    }
}

}  // namespace
