// Loading script tables: columns by tag, control-cell checks, labels, and
// forgetting a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/string_util.h"
#include "tests/scenario/scenario_test_support.h"

namespace {

using klib_scenario::ExecPos;

class ScriptTableTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        player = ref_ptr<TestPlayer>::New();
    }
    void TearDown() override {
        // The player is released before the base class takes down what it was made with.
        player.Reset();
        ScenarioTest::TearDown();
    }

    // Gives a pointer into the player's own label map, or null if the key is unknown; it must not
    // be used after the label's table is removed.
    const ExecPos* Label(const std::string& key) {
        const auto found = player->m_labels.find(key);
        return found == player->m_labels.end() ? nullptr : &found->second;
    }

    std::vector<std::string> LabelKeys() {
        std::vector<std::string> keys;
        for (const auto& [key, label] : player->m_labels) keys.push_back(key);
        return keys;
    }

    ref_ptr<TestPlayer> player;
};

TEST_F(ScriptTableTest, HeaderTagsCompareWithoutCase) {
    // The unknown tag "%other%" is passed over without a message, and "%St9_Pos%" lands in the
    // tenth stand position slot.
    ASSERT_EQ(Append(*player, {"%comment%,%LINE%,%Seq%,%text%,%St9_Pos%,%other%", ",1,@a,hello"}, "main"), S_OK);
    const klib_scenario::ScriptFile& file = *player->m_files.at(0);
    EXPECT_EQ(file.name, "main");
    EXPECT_EQ(file.columns[klib_scenario::kColumnComment], 0);
    EXPECT_EQ(file.columns[klib_scenario::kColumnLine], 1);
    EXPECT_EQ(file.columns[klib_scenario::kColumnSeq], 2);
    EXPECT_EQ(file.columns[klib_scenario::kColumnText], 3);
    EXPECT_EQ(file.columns[klib_scenario::kColumnStandPos0 + 9], 4);
    // A tag that the header lacks leaves its column at kNoColumn, which differs from the valid
    // column 0.
    EXPECT_EQ(file.columns[klib_scenario::kColumnVoice], klib_scenario::kNoColumn);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ScriptTableTest, ALaterColumnWithTheSameTagWins) {
    // "%text%" is column 2 and "%TEXT%" column 3; they count as the same tag, so 3 remains.
    ASSERT_EQ(Append(*player, {"%line%,%seq%,%text%,%TEXT%", "1,,a,b"}, "main"), S_OK);
    EXPECT_EQ(player->m_files.at(0)->columns[klib_scenario::kColumnText], 3);
}

TEST_F(ScriptTableTest, EveryColumnIsUsableHoweverWide) {
    std::string header;
    // 130 commas put "%line%" in column 130 and "%seq%" in 131, past the 127 that a signed byte
    // can hold. The row is shifted by the same number.
    for (int column = 0; column < 130; ++column) header += ",";
    header += "%line%,%seq%";
    std::string row(130, ',');
    row += "1,@far";
    ASSERT_EQ(Append(*player, {header, row}, "wide"), S_OK);
    EXPECT_EQ(player->m_files.at(0)->columns[klib_scenario::kColumnLine], 130);
    ASSERT_NE(Label("far"), nullptr);
    EXPECT_EQ(Label("far")->lineNo, 1);
}

// One table that must be refused: what becomes the test's name, rows is the table with its header,
// and boxes are the messages in the order they appear.
struct RefusedTable {
    const char* what;
    std::vector<std::string> rows;
    std::vector<std::string> boxes;
};

class RefusedTableTest : public ScriptTableTest, public ::testing::WithParamInterface<RefusedTable> {};

TEST_P(RefusedTableTest, RecordsNothing) {
    const RefusedTable& table = GetParam();
    // Gives the player a table and a label that the refused one must neither harm nor repeat.
    ASSERT_EQ(Append(*player, {"%line%,%seq%", "1,@kept"}, "first"), S_OK);
    const std::vector<std::string> keysBefore = LabelKeys();

    EXPECT_EQ(Append(*player, table.rows, "second"), E_FAIL);
    EXPECT_EQ(BoxTexts(), table.boxes);
    EXPECT_EQ(player->m_files.size(), 1u);
    // Labels read before the bad row, such as "@new", must be gone again too.
    EXPECT_EQ(LabelKeys(), keysBefore);
    // The refused table's index stays used.
    EXPECT_EQ(player->m_nextFileIndex, 2);
}

// Where it matters, a good label stands before the bad row, so a table recorded halfway would
// show. "At #1 (2)" names table index 1 and row 2; the index is 1 because "first" took 0. A table
// with neither control column gets both messages, seq before line.
INSTANTIATE_TEST_SUITE_P(
    Tables, RefusedTableTest,
    ::testing::Values(
        RefusedTable{"no seq column", {"%line%,%text%", "1,a"}, {"seqは必須です"}},
        RefusedTable{"neither control column", {"%text%", "a"}, {"seqは必須です", "lineは必須です"}},
        RefusedTable{"no line column and a row with text", {"%seq%,%text%", ",hello"},
                     {"行番号が指定されていません At #1 (1)"}},
        RefusedTable{"a label repeated from another table", {"%line%,%seq%", "1,@new", "2,@kept"},
                     {"同名のラベルが存在します[@kept]"}},
        RefusedTable{"a label repeated in the table", {"%line%,%seq%", "1,&x", "2,*y", "3,*y"},
                     {"同名のラベルが存在します[*y]"}},
        RefusedTable{"a stray first byte in the seq cell", {"%line%,%seq%", "1,@new", "2,!x"},
                     {"シーケンス行に不正な文字列があります。[!x]"}},
        RefusedTable{"a row without its line number", {"%line%,%seq%,%text%", "1,@new", ",,text"},
                     {"行番号が指定されていません At #1 (2)"}}),
    [](const ::testing::TestParamInfo<RefusedTable>& info) {
        // Test names may hold only letters, digits and underscores, so spaces are replaced. A new
        // case needs a text of its own without other punctuation.
        std::string name;
        for (const char* c = info.param.what; *c; ++c) name += *c == ' ' ? '_' : *c;
        return name;
    });

TEST_F(ScriptTableTest, StreamThatDoesNotParseLeavesTheIndex) {
    EXPECT_EQ(player->AppendFile(TextStream("\"open quote").Get(), "bad"), E_FAIL);
    EXPECT_EQ(player->AppendFile(nullptr, "none"), E_FAIL);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"KLibScenario::AppendFile　ストリームが異常です",
                                                    "KLibScenario::AppendFile　ストリームが異常です"}));
    // Unlike a table refused for its content, a stream that gives no table uses up no index.
    EXPECT_EQ(player->m_nextFileIndex, 0);
    EXPECT_TRUE(player->m_files.empty());
}

TEST_F(ScriptTableTest, SeqWithoutLineLoadsWhileTheRowsAreEmpty) {
    // A line number is only asked for where a row holds something, so these two rows pass although
    // there is no line column to fill.
    EXPECT_EQ(Append(*player, {"%seq%,%text%", ",", ""}, "empty"), S_OK);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ScriptTableTest, CommentRowsAreNotChecked) {
    // A "#" in the seq cell frees the row from needing a line number, even when it has text.
    EXPECT_EQ(Append(*player, {"%line%,%seq%,%text%", ",#,note", ",#"}, "comments"), S_OK);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ScriptTableTest, LabelsGetTheirNamesAndKinds) {
    // Three tables with only a header come first, so the one under test gets index 3 and the
    // implicit label "__label_3__".
    ASSERT_EQ(Append(*player, {"%line%,%seq%"}, "t0"), S_OK);
    ASSERT_EQ(Append(*player, {"%line%,%seq%"}, "t1"), S_OK);
    ASSERT_EQ(Append(*player, {"%line%,%seq%"}, "t2"), S_OK);
    // "*sub" comes before any major label and so belongs to "__label_3__". The two "*a" do not
    // clash, because each is joined to the major label above it: "main.a" and "chapter.a".
    ASSERT_EQ(Append(*player,
                     {"%line%,%seq%", "5,*sub", "6,$go x", "10,@main", "11,", "12,*a", "20,&chapter", "21,*a"},
                     "t3"),
              S_OK);

    struct Expected {
        std::string key, major, sub;
        std::int32_t row, lineNo, kind;
    };
    // Kind 1 is an "@" or implicit label and 2 a "*" below it; 3 is an "&" label and 4 a "*" below
    // that. The implicit label has row 1 but line number 0, as no row names it.
    const std::vector<Expected> expected = {
        {"__label_3__", "__label_3__", "", 1, 0, 1}, {"__label_3__.sub", "__label_3__", "sub", 1, 5, 2},
        {"main", "main", "", 3, 10, 1},              {"main.a", "main", "a", 5, 12, 2},
        {"chapter", "chapter", "", 6, 20, 3},        {"chapter.a", "chapter", "a", 7, 21, 4},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        const ExecPos* label = Label(e.key);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->labelKey, e.key);
        EXPECT_EQ(label->majorLabel, e.major);
        EXPECT_EQ(label->subLabel, e.sub);
        EXPECT_EQ(label->row, e.row);
        EXPECT_EQ(label->lineNo, e.lineNo);
        EXPECT_EQ(label->fileIndex, 3);
        EXPECT_EQ(label->kind, e.kind);
    }
    // Three implicit labels and the six above make nine, so "$go x" and the empty row 4 have made
    // none.
    EXPECT_EQ(player->m_labels.size(), 3u + expected.size());  // and the implicit labels of t0 to t2
}

TEST_F(ScriptTableTest, LabelOffANumberedRowIsReportedAndKept) {
    // The arrow fills the line cell, so the row is not refused for an empty one; but it is no
    // number, which is why the label on it is reported.
    ASSERT_EQ(Append(*player, {"%line%,%seq%,%text%", "1,@a", "↓,*b,text"}, "main"), S_OK);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"行番号行以外でのラベルは不正です [2]"});
    EXPECT_NE(Label("a.b"), nullptr);
}

TEST_F(ScriptTableTest, LabelWithoutLineNumberIsReportedThenRefused) {
    // The label check only reports; the row's missing line number refuses it.
    EXPECT_EQ(Append(*player, {"%line%,%seq%", "1,@a", ",*c"}, "main"), E_FAIL);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"行番号行以外でのラベルは不正です [2]",
                                                    "行番号が指定されていません At #0 (2)"}));
    // The refusal also takes back "a" and the table's implicit label.
    EXPECT_TRUE(player->m_labels.empty());
}

TEST_F(ScriptTableTest, MessagesShowScriptTextAsIs) {
    // The cell is quoted in the message as it stands; read as a format it would ask for arguments
    // that are not there.
    EXPECT_EQ(Append(*player, {"%line%,%seq%", "1,!%s%d%n"}, "main"), E_FAIL);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"シーケンス行に不正な文字列があります。[!%s%d%n]"});
}

TEST_F(ScriptTableTest, RemoveFileForgetsTheTableButNotItsRunningFrames) {
    ASSERT_EQ(Append(*player, {"%line%,%seq%,%text%", "1,@start", "2,,hello"}, "main.csv"), S_OK);
    ASSERT_EQ(Append(*player, {"%line%,%seq%", "1,@other"}, "other.csv"), S_OK);
    player->m_stack.emplace_back();
    // The frame takes its hold on the table here, which is what keeps the rows readable after the
    // removal.
    ASSERT_EQ(player->SetExecPos(player->m_labels.at("start")), S_OK);

    // The name matches without regard to the case of its letters.
    EXPECT_EQ(player->RemoveFile("MAIN.csv"), S_OK);
    EXPECT_EQ(player->m_files.size(), 1u);
    EXPECT_EQ(player->m_files.count(1), 1u);
    // "start" and the implicit label of table 0 are gone; the other table keeps its index 1 and
    // its labels.
    EXPECT_EQ(LabelKeys(), (std::vector<std::string>{"__label_1__", "other"}));
    // The frame still holds the table.
    const ScExecPtr& frame = player->m_stack.back();
    ASSERT_TRUE(frame.file);
    // Row 2 is still read from the removed table, so a running scene can go on to its end.
    EXPECT_EQ(frame.file->CellText(klib_scenario::kColumnText, 2), "hello");

    // The first removal left nothing under this name, so a second one fails, as does a null name.
    EXPECT_EQ(player->RemoveFile("main.csv"), E_FAIL);
    EXPECT_EQ(player->RemoveFile(nullptr), E_FAIL);
}

TEST_F(ScriptTableTest, RemoveFileComparesDoubleByteCharactersExactly) {
    // Two double-byte characters whose second bytes are "a" and "A": folding
    // them as letters would make the names equal.
    ASSERT_EQ(Append(*player, {"%line%,%seq%"}, "\x82\x61"), S_OK);
    // The failed call must leave the table in place, since the next one still has to find it.
    EXPECT_EQ(player->RemoveFile("\x82\x41"), E_FAIL);
    EXPECT_EQ(player->RemoveFile("\x82\x61"), S_OK);
}

TEST_F(ScriptTableTest, TableFromTheBinaryFormLoadsAlike) {
    KLibCsvRead table;
    ASSERT_TRUE(table.Load(TextStream(CsvRows({"%line%,%seq%", "1,@bin"})).Get()));
    ref_ptr<KLibMemStream> binary = ref_ptr<KLibMemStream>::New();
    ASSERT_TRUE(table.WriteBinary(binary.Get()));
    // Writing has moved the stream to its end; loading has to start from the beginning.
    binary->Seek(0);
    ASSERT_EQ(player->AppendFile(binary.Get(), "bin.bcs"), S_OK);
    // The label shows that the rows were read from the binary form and not just accepted.
    EXPECT_NE(Label("bin"), nullptr);
}

}  // namespace
