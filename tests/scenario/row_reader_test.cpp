// The row readers of the current frame, the execution position and the
// read marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scenario/null_director.h"
#include "tests/scenario/scenario_test_support.h"

namespace {

using klib_scenario::ExecPos;
using klib_scenario::ScriptFile;

// Notes each chapter key the player reports, in order, and leaves everything else to NullDirector.
class FakeDirector final : public NullDirector {
public:
    HRESULT SetChapter(const char* chapter) override {
        chapters.push_back(chapter);
        return S_OK;
    }

    std::vector<std::string> chapters;
};

// Offers two ways to place a frame: PushFrame puts it straight on an unchecked table, while
// EnterLoadedLabel goes through the loader and SetExecPos, so that labels are known.
class RowReaderTest : public InitializedPlayerTest {
protected:
    void SetUp() override {
        InitializedPlayerTest::SetUp();
    }

    // A table with the line cell in column 0 and the seq cell in column 1,
    // taken as it is (the loader's checks would refuse some of these rows).
    // No line break follows the last row, so the table ends with it.
    ref_ptr<ScriptFile> RawTable(const std::vector<std::string>& rows) {
        ref_ptr<ScriptFile> file(ptr_holder<ScriptFile>(new ScriptFile()));
        file->table = ref_ptr<KLibCsvRead>(ptr_holder<KLibCsvRead>(new KLibCsvRead()));
        std::string text = CsvRows(rows);
        // Cuts the two-character line break that CsvRows puts after the last row. The rows must
        // not be empty, or the size would wrap around.
        text.resize(text.size() - 2);
        EXPECT_TRUE(file->table->Load(TextStream(text).Get()));
        file->columns[klib_scenario::kColumnLine] = 0;
        file->columns[klib_scenario::kColumnSeq] = 1;
        file->name = "raw";
        return file;
    }

    // The returned reference points into m_stack and is dead once its frame is dropped, so tests
    // that may end a label read m_stack again instead.
    ScExecPtr& PushFrame(ref_ptr<ScriptFile> file, std::int32_t row, std::int32_t kind = klib_scenario::kLabelMajor) {
        ScExecPtr frame;
        frame.file = file;
        frame.row = row;
        frame.pos.kind = kind;
        player->m_stack.push_back(frame);
        return player->m_stack.back();
    }

    // Loads a checked table and enters the label.
    void EnterLoadedLabel(const std::vector<std::string>& rows, const std::string& label) {
        ASSERT_EQ(Append(*player, rows, "main"), S_OK);
        // SetExecPos fills the newest frame and fails without one, so an empty frame goes in
        // first.
        player->m_stack.emplace_back();
        ASSERT_EQ(player->SetExecPos(player->m_labels.at(label)), S_OK);
    }
};

// Digits at the start of the cell give the number, so "12xy" is 12, while "abc" and an empty cell
// give 0. The arrow keeps the number already in the frame.
TEST_F(RowReaderTest, LineCellsSetTheFrameLineNumber) {
    ScExecPtr& frame = PushFrame(RawTable({"%line%,%seq%", "5,", "↓,", "12xy,", "abc,", ","}), 1);
    struct Step {
        std::int32_t row;
        std::int32_t lineNo;
    };
    // The order matters: row 2 expects 5 only because row 1 was read just before it.
    for (const Step step : {Step{1, 5}, Step{2, 5}, Step{3, 12}, Step{4, 0}, Step{5, 0}}) {
        frame.row = step.row;
        player->ReadRowSequence();
        EXPECT_EQ(frame.lineNo, step.lineNo) << "row " << step.row;
    }
}

// The results are 0 for a comment, 1 for a label, 2 for a command and 3 for a page row. The mark
// must be the very first character: " @x" with its leading space is a page row, not a label.
TEST_F(RowReaderTest, SeqCellsClassifyTheRow) {
    ref_ptr<ScriptFile> file = RawTable({"%line%,%seq%", "1, @x", "2,#", "3,$go a", "4,*b", "5,", "6,&c", "7,@d"});
    ScExecPtr& frame = PushFrame(file, 1);
    const std::vector<std::int32_t> kinds = {3, 0, 2, 1, 3, 1, 1};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Row 0 is the header, so kinds[0] belongs to row 1.
        frame.row = static_cast<std::int32_t>(i) + 1;
        EXPECT_EQ(player->ReadRowSequence(), kinds[i]) << "row " << frame.row;
    }
}

// Answers an empty list for a missing value or one of another type as well as for an empty array,
// so a caller that needs the array to exist must check that itself.
std::vector<std::string> StoredParams(IKCDBNode* page) {
    std::vector<std::string> params;
    IKCDBData* value = page->GetData("sequence/param");
    if (!value || value->GetType() != CDB_TYPE_STRING_ARRAY) return params;
    auto* array = static_cast<IKCDBDataStringArray*>(value);
    for (std::int32_t i = 0; i < array->GetCount(); ++i) params.emplace_back(array->Get(i));
    return params;
}

TEST_F(RowReaderTest, CommandRowStoresItsCommandInThePage) {
    // A quoted argument needs no comma after it.
    ScExecPtr& frame =
        PushFrame(RawTable({"%line%,%seq%", "1,\"$f \"\"a\"\" b,c,d,e\"", "2,\"$go x,y,z\"", "3,$exit"}), 1);
    IKCDBNode* page = player->GetPageNode();

    // After CSV unquoting the cell is $f "a" b,c,d,e. The command keeps its dollar sign, the
    // quotes around a are dropped, and five parameters are stored.
    EXPECT_EQ(player->ReadRowSequence(), 2);
    EXPECT_EQ(std::string(page->GetString("sequence/command")), "$f");
    EXPECT_EQ(StoredParams(page), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

    frame.row = 2;
    EXPECT_EQ(player->ReadRowSequence(), 2);
    EXPECT_EQ(std::string(page->GetString("sequence/command")), "$go");
    // Three parameters follow five, so the array must be replaced as a whole or d and e would
    // remain.
    EXPECT_EQ(StoredParams(page), (std::vector<std::string>{"x", "y", "z"}));

    frame.row = 3;
    EXPECT_EQ(player->ReadRowSequence(), 2);
    EXPECT_EQ(std::string(page->GetString("sequence/command")), "$exit");
    // A command without arguments still stores a parameter entry, which keeps x, y and z from
    // being taken for its own.
    ASSERT_NE(page->GetData("sequence/param"), nullptr);
    EXPECT_TRUE(StoredParams(page).empty());
}

TEST_F(RowReaderTest, MalformedCommandRowRunsNothing) {
    PushFrame(RawTable({"%line%,%seq%", "4,\"$exit \"\"oops\""}), 1);
    IKCDBNode* page = player->GetPageNode();
    page->SetString("sequence/command", "$earlier");

    EXPECT_EQ(player->ReadRowSequence(), 0);
    EXPECT_EQ(std::string(page->GetString("sequence/command")), "$earlier");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"file[raw(1):4] 書式エラー [$exit \"oops]"});
}

// A missing frame and a frame without a table both read as 0, so the caller needs no separate
// check before reading.
TEST_F(RowReaderTest, FrameWithoutTableIsACommentRow) {
    EXPECT_EQ(player->ReadRowSequence(), 0);  // no frame at all
    player->m_stack.emplace_back();
    EXPECT_EQ(player->ReadRowSequence(), 0);
    // Stepping on ends its label.
    EXPECT_EQ(player->ReadRowMarks(), 2);
    EXPECT_TRUE(player->IsCallStackEmpty());
}

TEST_F(RowReaderTest, ReadRowMarksWithoutFrameEnds) { EXPECT_EQ(player->ReadRowMarks(), 2); }

// The name in what becomes part of the test's name, so it may hold only letters, digits and
// underscores. By the cases below, kinds 1 to 4 are major, minor, sub and sub minor.
struct MarksCase {
    const char* what;
    std::int32_t labelKind;
    std::vector<std::string> rows;  // the frame stands on row 1
    bool ends;
};

class LabelEndTest : public RowReaderTest, public ::testing::WithParamInterface<MarksCase> {};

// ReadRowMarks looks at the row after the current one. If that row ends the label, the only frame
// is dropped and the answer is 2; otherwise the frame moves to row 2 and the answer is 1.
TEST_P(LabelEndTest, NextRowEndsTheLabelOrNot) {
    const MarksCase& c = GetParam();
    PushFrame(RawTable(c.rows), 1, c.labelKind);
    const std::int32_t result = player->ReadRowMarks();
    if (c.ends) {
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(player->IsCallStackEmpty());
    } else {
        EXPECT_EQ(result, 1);
        // This has to stop the test on failure, since back() on an empty stack is undefined.
        ASSERT_EQ(player->m_stack.size(), 1u);
        EXPECT_EQ(player->m_stack.back().row, 2);
    }
}

// A major label row lets major and minor labels run on but ends a sub label, and a sub label row
// ends both a major and a sub minor one. A minor label row doesn't end the label. An empty line
// cell or the end of the table does.
INSTANTIATE_TEST_SUITE_P(
    Rows, LabelEndTest,
    ::testing::Values(MarksCase{"major_flows_into_major", 1, {"h,h", "1,@a", "2,@next"}, false},
                      MarksCase{"minor_flows_into_major", 2, {"h,h", "1,@a", "2,@next"}, false},
                      MarksCase{"major_ends_at_sub", 1, {"h,h", "1,@a", "2,&next"}, true},
                      MarksCase{"sub_ends_at_major", 3, {"h,h", "1,&a", "2,@x"}, true},
                      MarksCase{"sub_minor_ends_at_sub", 4, {"h,h", "1,&a", "2,&x"}, true},
                      MarksCase{"minor_rows_never_end", 3, {"h,h", "1,&a", "2,*x"}, false},
                      MarksCase{"page_row_goes_on", 3, {"h,h", "1,&a", "2,"}, false},
                      MarksCase{"empty_line_cell_ends", 1, {"h,h", "1,@a", ",text"}, true},
                      MarksCase{"end_of_table_ends", 1, {"h,h", "1,@a"}, true}),
    [](const ::testing::TestParamInfo<MarksCase>& info) { return std::string(info.param.what); });

// Row 2 starts a sub label, so the upper frame is dropped. The answer is 1 because a frame
// remains, and that frame stays on row 1 instead of being moved on as well.
TEST_F(RowReaderTest, EndingALabelResumesTheFrameBelow) {
    ref_ptr<ScriptFile> file = RawTable({"h,h", "1,@a", "2,&b"});
    PushFrame(file, 1);
    PushFrame(file, 1);
    EXPECT_EQ(player->ReadRowMarks(), 1);
    EXPECT_EQ(player->m_stack.size(), 1u);
    EXPECT_EQ(player->m_stack.back().row, 1);
}

// ReadRowSequence only reports the label row; ReadRowLabel then makes it current. The key joins
// the major label and the minor name, "a" and "b" to "a.b", and the director is told that key.
TEST_F(RowReaderTest, MinorLabelRowBecomesCurrent) {
    EnterLoadedLabel({"%line%,%seq%", "1,@a", "2,", "3,*b", "4,"}, "a");
    ref_ptr<FakeDirector> director = ref_ptr<FakeDirector>::New();
    player->m_director = director;
    ScExecPtr& frame = player->m_stack.back();
    frame.row = 3;

    EXPECT_EQ(player->ReadRowSequence(), 1);
    player->ReadRowLabel();

    EXPECT_EQ(player->m_stack.back().pos.labelKey, "a.b");
    EXPECT_EQ(player->m_stack.back().pos.kind, 2);
    EXPECT_EQ(player->m_stack.back().row, 3);
    EXPECT_EQ(player->m_stack.back().lineNo, 3);
    EXPECT_EQ(director->chapters, std::vector<std::string>{"a.b"});
    // Stepping on from the label's own row doesn't end it; the frame goes from row 3 to 4.
    EXPECT_EQ(player->ReadRowMarks(), 1);
    EXPECT_EQ(player->m_stack.back().row, 4);
}

TEST_F(RowReaderTest, LabelRowMissingFromTheTableIsPassedOver) {
    EnterLoadedLabel({"%line%,%seq%", "1,@a", "2,"}, "a");
    ScExecPtr& frame = player->m_stack.back();
    // Only the frame's table is swapped, so "nowhere" isn't among the labels the player loaded.
    // The position must then stay as it was.
    frame.file = RawTable({"h,h", "1,*nowhere"});
    frame.row = 1;
    player->ReadRowLabel();
    EXPECT_EQ(player->m_stack.back().pos.labelKey, "a");
    EXPECT_EQ(player->m_stack.back().row, 1);
}

TEST_F(RowReaderTest, SetExecPosTakesTheLabelAndMarksItRead) {
    ASSERT_EQ(Append(*player, {"%line%,%seq%", "1,", "7,@start"}, "main"), S_OK);
    const ExecPos& label = player->m_labels.at("start");
    EXPECT_EQ(player->SetExecPos(label), E_FAIL);  // no frame

    player->m_stack.emplace_back();
    ASSERT_EQ(player->SetExecPos(label), S_OK);
    const ScExecPtr& frame = player->m_stack.back();
    EXPECT_EQ(frame.pos.labelKey, "start");
    EXPECT_EQ(frame.file.Get(), player->m_files.at(0).Get());
    EXPECT_EQ(frame.row, 2);
    EXPECT_EQ(frame.lineNo, 7);
    EXPECT_EQ(player->GetGlobalNode()->GetLong("labels/start"), 7);
}

TEST_F(RowReaderTest, MarkLineReadKeepsTheHighestLine) {
    struct Case {
        std::int32_t stored;
        std::int32_t line;
        bool read;
        std::int32_t storedAfter;
    };
    player->m_stack.emplace_back();
    ScExecPtr& frame = player->m_stack.back();
    frame.pos.labelKey = "scene";
    for (const Case c : {Case{0, 3, false, 3}, Case{5, 3, true, 5}, Case{5, 5, true, 5}, Case{5, 7, false, 7},
                         Case{-1, -4, true, -1}}) {
        player->GetGlobalNode()->SetLong("labels/scene", c.stored);
        frame.lineNo = c.line;
        EXPECT_EQ(player->MarkLineRead(), c.read) << c.stored << " " << c.line;
        EXPECT_EQ(player->GetGlobalNode()->GetLong("labels/scene"), c.storedAfter);
    }
}

// Passing true keeps the stack as it is; without it one frame is dropped per call. The size goes
// 2, 2, 1, 0, and a call on the empty stack still succeeds.
TEST_F(RowReaderTest, EnterLabelDropsTheNewestFrame) {
    player->m_stack.emplace_back();
    player->m_stack.emplace_back();
    EXPECT_EQ(player->EnterLabel(true), S_OK);
    EXPECT_EQ(player->m_stack.size(), 2u);
    EXPECT_EQ(player->EnterLabel(), S_OK);
    EXPECT_FALSE(player->IsCallStackEmpty());
    EXPECT_EQ(player->EnterLabel(), S_OK);
    EXPECT_TRUE(player->IsCallStackEmpty());
    EXPECT_EQ(player->EnterLabel(), S_OK);  // nothing left to drop
}

}  // namespace
