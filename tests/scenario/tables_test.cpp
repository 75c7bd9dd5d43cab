// The project's data tables read into the project node: row tests, values,
// the stand grid, required columns and the order of reading.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/stream_mng.h"
#include "kernel/if_singleton.h"
#include "tests/data/temp_folder.h"
#include "tests/scenario/scenario_test_support.h"

namespace {

// Each test writes small tables into a temporary folder and loads them through the mounted name
// "tables" into a settings node, then looks values up by slash-separated path. No test initialises
// the player: LoadTables() gets its folder and its target node as arguments.
class TablesTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
        ASSERT_NE(streams, nullptr);
        // Maps the name "tables" to the temporary folder, so the base folder given to LoadTables()
        // leads to the files Write() creates.
        ASSERT_EQ(streams->Mount("tables", (folder.Path().string() + "/").c_str()), S_OK);
        project = klib_scenario::NewSettingsNode();
    }

    // Writes a table (rows joined by CR LF) into the mounted folder.
    void Write(const std::string& name, const std::vector<std::string>& rows) {
        std::ofstream out(folder.File(name), std::ios::binary | std::ios::trunc);
        out << CsvRows(rows);
    }

    // Returns the result unchecked because some tests expect a failure. It reads into the current
    // node, so a second call adds to what the first one left unless the test replaces the node.
    HRESULT Load() { return player->LoadTables("tables", project.Get()); }

    TempFolder folder;
    ref_ptr<KLibScenario> player = ref_ptr<KLibScenario>::New();
    ref_ptr<IKCDBNode> project;
};

// Of the five picture rows only numbers 1 and 4 are kept. "3.0" is a real number, "abc" is text
// and the last has no number at all, hence the node count of 2.
TEST_F(TablesTest, PictureTablesTakeIntegerNumbersOnly) {
    Write("_cg.csv", {"%no%,%filename%,%conceal%,%thumbnail%,%defzoom%",
                      "1,ev01,0,th01,2", "3.0,real,0,,", "abc,text,0,,", ",empty,0,,", "4,ev04,1,,"});
    Write("_bg.csv", {"%NO%,%FILENAME%", "7,bg07"});
    ASSERT_EQ(Load(), S_OK);

    IKCDBNode* cg = project->FindNode("cg");
    ASSERT_NE(cg, nullptr);
    EXPECT_EQ(cg->GetNodeCount(), 2u);
    EXPECT_STREQ(project->GetString("cg/1/filename"), "ev01");
    EXPECT_STREQ(project->GetString("cg/1/thumbnail"), "th01");
    EXPECT_STREQ(project->GetString("cg/1/conceal"), "0");
    // A zoom from a cell is formatted as a real number, so "2" becomes "2.000000". The default is
    // the shorter text "1.0", and comparing texts tells the two apart.
    EXPECT_STREQ(project->GetString("cg/1/defzoom"), "2.000000");
    // An empty zoom cell is no zero zoom.
    EXPECT_STREQ(project->GetString("cg/4/defzoom"), "1.0");
    // Columns the header lacks are not written.
    EXPECT_EQ(project->GetData("cg/1/info"), nullptr);
    EXPECT_EQ(project->GetData("cg/1/type"), nullptr);
    // Tags compare without letter case; no zoom column gives "1.0".
    EXPECT_STREQ(project->GetString("bg/7/filename"), "bg07");
    EXPECT_STREQ(project->GetString("bg/7/defzoom"), "1.0");
}

TEST_F(TablesTest, ZoomIsWrittenWithSixDecimalsWhateverTheLocale) {
    Write("_bg.csv", {"%no%,%filename%,%defzoom%", "1,a,1.5"});
    ASSERT_EQ(Load(), S_OK);
    EXPECT_STREQ(project->GetString("bg/1/defzoom"), "1.500000");
}

// Without a loop column the music loops with an automatic position. With the column, FALSE turns
// looping off, a number is the loop position, and an empty cell loops from 0 without the automatic
// flag.
TEST_F(TablesTest, MusicLoopCells) {
    struct Case {
        std::string header;
        std::string cell;
        std::int32_t loop, loopPos, loopPosAuto;
    };
    // A cell text carries its own leading comma because it is appended to "2,bgm02". ",44100"
    // gives the row "2,bgm02,44100", while the first case adds nothing and keeps two columns.
    const std::vector<Case> cases = {
        {"%no%,%filename%", "", 1, 0, 1},
        {"%no%,%filename%,%loop%", ",FALSE", 0, 0, 0},
        {"%no%,%filename%,%loop%", ",44100", 1, 44100, 0},
        {"%no%,%filename%,%loop%", ",", 1, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh node for each case, so a value left by the case before can't satisfy a check.
        project = klib_scenario::NewSettingsNode();
        Write("_music.csv", {c.header, "2,bgm02" + c.cell});
        ASSERT_EQ(Load(), S_OK);
        SCOPED_TRACE(c.header + " / " + c.cell);
        EXPECT_EQ(project->GetLong("music/2/loop"), c.loop);
        EXPECT_EQ(project->GetLong("music/2/looppos"), c.loopPos);
        EXPECT_EQ(project->GetLong("music/2/loopposauto"), c.loopPosAuto);
        EXPECT_EQ(project->GetLong("music/2/volume"), 0);
        EXPECT_STREQ(project->GetString("music/2/filename"), "bgm02");
    }
}

TEST_F(TablesTest, EventsVariablesDefinesAndChapters) {
    // The second row has no number and is dropped, which leaves one event node.
    Write("_event.csv", {"%no%,%label%,%cg%", "7a,ev_label,3", ",skipped,1"});
    // "Global" and "g" both declare a global variable, "local" and an empty type a local one. The
    // type "x" is neither, so x1 must appear on neither side.
    Write("_variable.csv", {"%name%,%type%,%default%", "g1,Global,5", "x1,x,1", "l1,,4", "l2,local,-2",
                            "/escape,g,9"});
    // A slash in the name makes a nested node. The replacement is text in each case, but a real
    // number is rewritten with six decimals, 1.5 as "1.500000", while the integer 12 stays "12".
    Write("_define.csv", {"%name%,%replace%", "hero,太郎", "group/inner,1.5", "n,12"});
    Write("_chapter.csv", {"%label%,%info%", "start,はじめ"});
    ASSERT_EQ(Load(), S_OK);

    EXPECT_STREQ(project->GetString("event/7/label"), "ev_label");
    EXPECT_EQ(project->GetLong("event/7/cg"), 3);
    EXPECT_EQ(project->FindNode("event")->GetNodeCount(), 1u);

    EXPECT_EQ(project->GetLong("variable/global/g1"), 5);
    EXPECT_EQ(project->GetLong("variable/local/l1"), 4);
    EXPECT_EQ(project->GetLong("variable/local/l2"), -2);
    EXPECT_EQ(project->GetData("variable/local/x1"), nullptr);
    EXPECT_EQ(project->GetData("variable/global/x1"), nullptr);
    // A leading separator stays inside the declarations.
    EXPECT_EQ(project->GetLong("variable/global/escape"), 9);
    EXPECT_EQ(project->GetData("/escape"), nullptr);

    EXPECT_STREQ(project->GetString("define/hero"), "太郎");
    EXPECT_STREQ(project->GetString("define/group/inner"), "1.500000");
    EXPECT_STREQ(project->GetString("define/n"), "12");

    // The header has no title column, and the title reads as an empty text.
    EXPECT_STREQ(project->GetString("chapter/start/title"), "");
    EXPECT_STREQ(project->GetString("chapter/start/info"), "はじめ");
}

// Both loads go into the same node. The first adds "main" and "macro" and skips the row without a
// file name, although that row is marked as a macro. The second adds "extra" behind them, giving 3
// files.
TEST_F(TablesTest, ProjectFilesAppendAcrossLoads) {
    Write("_project.csv", {"%filename%,%macro%", "main,f", "macro,TRUE", ",t"});
    ASSERT_EQ(Load(), S_OK);
    Write("_project.csv", {"%filename%", "extra"});
    ASSERT_EQ(Load(), S_OK);

    IKCDBDataStringArray* files = project->GetOrCreateStringArray("project/files");
    ASSERT_EQ(files->GetCount(), 3);
    EXPECT_STREQ(files->Get(0), "main");
    EXPECT_STREQ(files->Get(1), "macro");
    EXPECT_STREQ(files->Get(2), "extra");
    IKCDBDataStringArray* macros = project->GetOrCreateStringArray("project/macrofiles");
    // Only "macro" is flagged: "f" means no, and "extra" comes from a table that has no macro
    // column.
    ASSERT_EQ(macros->GetCount(), 1);
    EXPECT_STREQ(macros->Get(0), "macro");
}

TEST_F(TablesTest, StandGridMapsFacesPerClothing) {
    // The columns from "%fb%" to "%fe%" are the faces, numbered by the "%face_no%" row. In a
    // clothing row "@" stands for the face's own number, another number maps to that face, and an
    // empty cell maps nothing. So "@,5," gives 1 to 1, 2 to 5 and no entry for 3. A row without a
    // character id continues the character above it.
    Write("_stand.csv", {
                            "%sys%,%char_id%,%stx%,%cloth_id%,%fb%,,%fe%",
                            "%face_no%,,,,1,2,3",
                            "%def_begin%,,,,,,",
                            "before,,,uniform,9,9,9",
                            ",hana,hana.stx,uniform,@,5,",
                            ",,,casual,2,,",
                            ",,,empty,,,",
                            "%def_end%,,,,,,",
                            ",late,late.stx,x,1,1,1",
                        });
    ASSERT_EQ(Load(), S_OK);

    EXPECT_STREQ(project->GetString("stand/hana/stx"), "hana.stx");
    // The first clothing listed for a character becomes the default.
    EXPECT_STREQ(project->GetString("stand/hana/default_cloth"), "uniform");
    EXPECT_EQ(project->GetLong("stand/hana/face_map/uniform/1"), 1);
    EXPECT_EQ(project->GetLong("stand/hana/face_map/uniform/2"), 5);
    EXPECT_EQ(project->GetData("stand/hana/face_map/uniform/3"), nullptr);
    EXPECT_EQ(project->GetLong("stand/hana/face_map/casual/1"), 2);
    // A clothing without faces and rows past the end marker leave nothing.
    EXPECT_EQ(project->FindNode("stand/hana/face_map/empty"), nullptr);
    EXPECT_EQ(project->FindNode("stand/late"), nullptr);
    // The "before" row lies above the begin marker, so it adds no character either.
    EXPECT_EQ(project->FindNode("stand")->GetNodeCount(), 1u);
}

TEST_F(TablesTest, StandWithoutBeginMarkerReadsFromTheFirstRow) {
    Write("_stand.csv", {"%sys%,%char_id%,%stx%,%cloth_id%,%fb%,%fe%", "%face_no%,,,,1,2", ",a,a.stx,c,@,@",
                         "%def_end%,,,,,"});
    ASSERT_EQ(Load(), S_OK);
    // "@" in the second face column gives that column's number, 2.
    EXPECT_EQ(project->GetLong("stand/a/face_map/c/2"), 2);
}

// A "%face_name%" row is never read as a definition row, wherever it lies.
TEST_F(TablesTest, StandFaceNameRowIsNoClothing) {
    // The name row is placed where it would do harm if read as a definition. In the first table it
    // would add the clothing "names" to character "a"; in the second it carries the id "b" and
    // would add a character. The first also writes the tag in capitals, which must make no
    // difference.
    const std::vector<std::vector<std::string>> tables = {
        {"%sys%,%char_id%,%stx%,%cloth_id%,%fb%,%fe%", "%face_no%,,,,1,2", "%def_begin%,,,,,",
         ",a,a.stx,c,@,5", "%FACE_NAME%,,,names,smile,cry", "%def_end%,,,,,"},
        // Without "%def_begin%" the rows are read from row 1, the names too.
        {"%sys%,%char_id%,%stx%,%cloth_id%,%fb%,%fe%", "%face_name%,b,,names,smile,cry", "%face_no%,,,,1,2",
         ",a,a.stx,c,@,5", "%def_end%,,,,,"},
    };
    for (const auto& table : tables) {
        project = klib_scenario::NewSettingsNode();
        // Cleared for each table, so the text printed on a failed load comes from this table
        // alone.
        platform::ClearRecordedMessageBoxes();
        Write("_stand.csv", table);
        ASSERT_EQ(Load(), S_OK) << ::testing::PrintToString(BoxTexts());
        EXPECT_EQ(project->GetLong("stand/a/face_map/c/1"), 1);
        EXPECT_EQ(project->GetLong("stand/a/face_map/c/2"), 5);
        EXPECT_EQ(project->FindNode("stand/a/face_map/names"), nullptr);
        EXPECT_STREQ(project->GetString("stand/a/default_cloth"), "c");
        EXPECT_EQ(project->FindNode("stand")->GetNodeCount(), 1u);
    }
}

// Character "b" has a clothing but no file name, which fails the load with a message naming the
// character.
TEST_F(TablesTest, StandCharacterWithoutFileFails) {
    Write("_stand.csv", {"%sys%,%char_id%,%stx%,%cloth_id%", "%def_begin%,a,a.stx,c", ",b,,c", "%def_end%,,,"});
    Write("_music.csv", {"%no%,%filename%", "1,m"});
    EXPECT_EQ(Load(), E_FAIL);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"stx:キャラクター定義にファイル名がありません(b)"});
    // No stand node is left at all, not even for "a", which has its file. The music table is sound
    // but is not read, since the failure ends the load first.
    EXPECT_EQ(project->FindNode("stand"), nullptr);
    EXPECT_EQ(project->FindNode("music"), nullptr);
}

// Only one table exists in each case. The others are missing, which is no error, so exactly one
// message is expected.
TEST_F(TablesTest, MissingRequiredColumnStopsTheLoad) {
    struct Case {
        std::string table;
        std::string header;
        std::string message;
    };
    // The picture table fails here with a number and a file name because it also needs
    // "%conceal%"; the same two columns are enough for "_bg". The messages are compared exactly,
    // including their mix of full-width and ASCII brackets.
    const std::vector<Case> cases = {
        {"_cg", "%no%,%filename%", "列定義が異常です（cg table)"},
        {"_bg", "%no%", "列定義が異常です（bg table)"},
        {"_music", "%filename%", "列定義が異常です（mu table)"},
        {"_event", "%no%,%cg%", "列定義が異常です（event table)"},
        {"_variable", "%name%", "列定義が異常です（va table)"},
        {"_define", "%replace%", "列定義が異常です（def table)"},
        {"_project", "%macro%", "列定義が異常です（pj table)"},
        {"_chapter", "%title%", "列定義が異常です (cp table)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // A folder of its own keeps the tables of earlier cases out of the load. Mounting the same
        // name again makes Load() read from this folder instead of the fixture's.
        TempFolder own;
        IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
        streams->Mount("tables", (own.Path().string() + "/").c_str());
        // The stream is a temporary and closes at the end of the statement, so the table is
        // complete before Load() reads it.
        std::ofstream(own.File(c.table + ".csv"), std::ios::binary) << CsvRows({c.header, "1,x"});
        platform::ClearRecordedMessageBoxes();
        project = klib_scenario::NewSettingsNode();
        EXPECT_EQ(Load(), E_FAIL);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
    }
}

// Pins the reading order: pictures and music come before events, variables after them. The event
// table lacks "%label%", so the load stops there without undoing what was already read.
TEST_F(TablesTest, AFailingTableKeepsEarlierOnesAndStopsLaterOnes) {
    Write("_cg.csv", {"%no%,%filename%,%conceal%", "1,a,0"});
    Write("_music.csv", {"%no%,%filename%", "1,m"});
    Write("_event.csv", {"%no%,%comment%", "1,x"});
    Write("_variable.csv", {"%name%,%type%", "v,l"});
    EXPECT_EQ(Load(), E_FAIL);
    EXPECT_STREQ(project->GetString("cg/1/filename"), "a");
    EXPECT_STREQ(project->GetString("music/1/filename"), "m");
    EXPECT_EQ(project->FindNode("variable"), nullptr);
}

TEST_F(TablesTest, MissingTablesAreSkippedSilently) {
    Write("_event.csv", {"%no%,%label%", "2,l"});
    EXPECT_EQ(Load(), S_OK);
    EXPECT_EQ(project->FindNode("music"), nullptr);
    EXPECT_STREQ(project->GetString("event/2/label"), "l");
    EXPECT_TRUE(BoxTexts().empty());
    // A null target node is an error, unlike a missing table.
    EXPECT_EQ(player->LoadTables("tables", nullptr), E_FAIL);
}

// With both files present the ".csv" one is used. For "_cg" only the ".bcs" file exists, so the
// load falls back to it.
TEST_F(TablesTest, TextFormWinsOverBinaryForm) {
    Write("_bg.csv", {"%no%,%filename%", "1,text"});
    Write("_bg.bcs", {"%no%,%filename%", "1,binary"});
    Write("_cg.bcs", {"%no%,%filename%,%conceal%", "5,fallback,0"});
    ASSERT_EQ(Load(), S_OK);
    EXPECT_STREQ(project->GetString("bg/1/filename"), "text");
    // The reader takes either form under the ".bcs" name.
    EXPECT_STREQ(project->GetString("cg/5/filename"), "fallback");
}

// The base folder may come without a separator, with a slash or with a backslash, and all three
// must reach the same file.
TEST_F(TablesTest, BaseFolderGetsOneSeparator) {
    Write("_bg.csv", {"%no%,%filename%", "1,a"});
    for (const char* base : {"tables", "tables/", "tables\\"}) {
        SCOPED_TRACE(base);
        // A new node for each base, so the entry read through the previous one can't pass for this
        // one.
        project = klib_scenario::NewSettingsNode();
        ASSERT_EQ(player->LoadTables(base, project.Get()), S_OK);
        EXPECT_STREQ(project->GetString("bg/1/filename"), "a");
    }
}

}  // namespace
