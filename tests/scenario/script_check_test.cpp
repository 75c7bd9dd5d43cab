// The script check: its report "debug.txt" byte for byte, its sections by
// level, the player's state afterwards, the report that cannot be made, and
// the wait for a key before the report is opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
#include "data/stream_mng.h"
#include "kernel/app_exception.h"
#include "kernel/if_singleton.h"
#include "kernel/string_util.h"
#include "platform/desktop/spawn.h"
#include "scenario/sc_actions.h"
#include "tests/data/temp_folder.h"
#include "tests/fixtures/null_devices.h"
#include "tests/scenario/scenario_test_support.h"
#include "tests/scenario/test_director.h"

namespace {

// Keys as a test scripts them per frame.
class ScriptedInput final : public ReleasedActionInput {
public:
    bool IsAnyPressed() override { return anyPressed; }
    bool IsAnyActive() override { return anyActive; }

    bool anyPressed = false;
    bool anyActive = false;
};

// The working folder moves into a temporary one for the test.
class WorkingFolder {
public:
    // The old folder is stored by the initialiser, before the body changes it.
    explicit WorkingFolder(const std::filesystem::path& path) : m_kept(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    // Runs also when the check throws, as in the quit test, so later tests do not start in a
    // deleted folder.
    ~WorkingFolder() { std::filesystem::current_path(m_kept); }

private:
    std::filesystem::path m_kept;
};

// A test fills the player with Load, sets a level if it needs one, runs Check and reads the result
// with Report. The program that would open the report is never started; its arguments are
// collected in started.
class ScriptCheckTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        for (const char* sub : {"scenario", "pic", "music"}) std::filesystem::create_directory(folder.Path() / sub);
        // Without a stream manager no file could be read or written, so set-up stops here.
        ASSERT_NE(KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng), nullptr);
        // The settings point at the temporary folders, each with a closing slash, so the file
        // checks see only what WriteFile puts there.
        for (const char* sub : {"scenario", "pic", "music"})
            systemRoot->SetString((std::string("folder/") + sub).c_str(), (folder.Path() / sub).string() + "/");
        systemRoot->SetLong("global_savedata/init", 1);
        // Published before the player looks for it; by default a key is
        // pressed at once, so the check's last wait ends.
        input->anyPressed = true;
        mng->RegisterInstance(IID_IKInput, input.Get());
        // Stands in for starting a program: it notes the arguments and reports success.
        platform::SetStartProgramHookForTesting([this](const std::vector<std::string>& argv) {
            started.push_back(argv);
            return true;
        });
    }
    void TearDown() override {
        // The hook holds this fixture's address, so it has to go before the fixture does.
        platform::SetStartProgramHookForTesting(nullptr);
        player.Reset();
        ScenarioTest::TearDown();
    }

    void WriteFile(const std::string& name, const std::string& bytes = "x") {
        std::ofstream(folder.File(name), std::ios::binary) << bytes;
    }
    // The asserts leave only this helper, not the calling test. Init has to come before the table
    // is appended.
    void Load(const std::vector<std::string>& rows) {
        ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
        ASSERT_EQ(player->AppendFile(TextStream(CsvRows(rows)).Get(), "main"), S_OK);
    }
    // The level sits in the system settings and is read when the check runs, so it can be set
    // after Load.
    void SetLevel(std::int32_t level) { systemRoot->SetLong("check_avg/behavior/check_fileexist", level); }
    // Reads raw bytes, because the report mixes "\r\n" and "\n" and the tests compare both
    // exactly.
    std::string Report() const {
        const std::vector<std::uint8_t> bytes = TempFolder::ReadAll(folder.File("debug.txt"));
        return std::string(bytes.begin(), bytes.end());
    }
    // The report goes to the current folder, so the folder is changed just for the call and
    // debug.txt lands where Report looks.
    void Check(IKScDirector* director = nullptr) {
        WorkingFolder working(folder.Path());
        player->ScriptCheck(director);
    }
    IKCDBNode* Project() { return player->GetScenarioNode(); }

    TempFolder folder;
    // Only made here; Load initialises it, after SetUp has prepared the settings.
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
    ref_ptr<ScriptedInput> input = ref_ptr<ScriptedInput>::New();
    std::vector<std::vector<std::string>> started;
};

// Eight columns: the rows below need their cells in this order, so a "$" command is the second
// cell and a page's text the eighth.
constexpr char kHeader[] = "%line%,%seq%,%cg%,%bg%,%music%,%st0_name%,%st0_face%,%text%";
constexpr char kScriptSection[] = "§スクリプトエラーチェック\r\n";
constexpr char kFilesSection[] = "\r\n\r\n§ファイル存在チェック\r\n";
constexpr char kUnusedSection[] = "\r\n\r\n§ファイル未使用チェック\r\n";

TEST_F(ScriptCheckTest, SectionsFollowTheLevel) {
    struct Case {
        std::int32_t level;
        bool files;
        bool unused;
    };
    // Level 0 gives neither file section, 5 only the unused files, 10 and 100 both. The script
    // section is there at each of these levels.
    for (const Case& c : {Case{0, false, false}, Case{5, false, true}, Case{10, true, true}, Case{100, true, true}}) {
        SCOPED_TRACE(c.level);
        // A new player for each level, so that "main" is loaded into an empty one and not next to
        // the last round's table.
        player = ref_ptr<TestPlayer>::New();
        Load({kHeader, "1,$nosuch,,,,,,"});
        SetLevel(c.level);
        Check();
        const std::string report = Report();
        EXPECT_EQ(report.rfind(kScriptSection, 0), 0u);
        const std::size_t files = report.find(kFilesSection);
        const std::size_t unused = report.find(kUnusedSection);
        EXPECT_EQ(files != std::string::npos, c.files);
        EXPECT_EQ(unused != std::string::npos, c.unused);
        // Compared only when both were found, since npos is no position.
        if (c.files && c.unused) {
            EXPECT_LT(files, unused);
        }
    }
}

TEST_F(ScriptCheckTest, ReportByteForByte) {
    WriteFile("pic/bg_a.png");
    WriteFile("pic/cg_a.png");
    WriteFile("pic/cg_b.png");
    WriteFile("pic/hana.stx");
    WriteFile("music/bgm01.ogg");
    // Row 2 uses CG a, BG b1, bgm01 and face 1 of hana; the quotes keep "bgm01,80" in one cell.
    // Row 7 uses face 5. The bad command between the macro marks must not show up in the report,
    // while the one in row 1 must.
    Load({kHeader,
          "1,$nosuch,,,,,,",
          "2,,a,b1,\"bgm01,80\",hana,1,text",
          "3,#macro_begin,,,,,,",
          "4,$alsobad,,,,,,",
          "5,,,,,hana,,in a macro",
          "6,#macro_end,,,,,,",
          "7,,,,,hana,5,"});
    IKCDBNode* project = Project();
    project->SetString("bg/b1/filename", "bg_a.png");
    // Neither on disk nor used by a row, so b2 appears in both file sections; its info closes the
    // line in the first.
    project->SetString("bg/b2/filename", "bg_gone.png");
    project->SetString("bg/b2/info", "lost");
    project->SetString("cg/a/filename", "cg_a.png");
    // The picture of CG a exists but its thumbnail does not; for CG b it is the other way round.
    // Both kinds of line are thus covered.
    project->SetString("cg/a/thumbnail", "cg_a_t.png");
    project->SetString("cg/b/filename", "cg_none.png");
    project->SetString("cg/b/thumbnail", "cg_b.png");
    project->SetString("stand/hana/stx", "hana.stx");
    // Faces 1 and 5 are used by the rows, which leaves 2 and 3 for the report.
    for (int face : {1, 2, 3, 5}) project->SetLong(FormatString("stand/hana/face_map/default/%d", face).c_str(), face);
    // Another map leads to face 3 as well, yet the report names the face once.
    project->SetLong("stand/hana/face_map/other/9", 3);
    project->SetString("stand/hana/face_map/other/x", "text");
    // Given without an extension and found as bgm01.ogg.
    project->SetString("music/bgm01/filename", "bgm01");
    project->SetString("music/2/filename", "bgm02");
    // The keys 0 and abc have no file either, but only key 2 is listed as not existing. All three
    // are listed as unused.
    project->SetString("music/0/filename", "zero");
    project->SetString("music/abc/filename", "letters");
    SetLevel(10);
    Check();

    // Script errors end in "\r\n", the lines of the file sections in "\n". In the unused section a
    // blank line closes each of the groups CG, BG, ST and BGM.
    const std::string expected = std::string(kScriptSection) +
                                 "■[エラー発生:       1行目(1)]\r\n"
                                 "file[main(1):1] 未定義のシーケンスコマンドかも知れません:$nosuch\r\n" +
                                 kFilesSection +
                                 "[ファイルが存在しない]:BG b2:bg_gone.png:lost\n"
                                 "[ファイルが存在しない]:Thumbnail a:cg_a_t.png:\n"
                                 "[ファイルが存在しない]:CG b:cg_none.png:\n"
                                 "[ファイルが存在しない]:MUSIC 2:bgm02:\n" +
                                 kUnusedSection +
                                 "[ファイル未使用]:CG b\n"
                                 "\n"
                                 "[ファイル未使用]:BG b2\n"
                                 "\n"
                                 "[表情未使用]:ST hana:2\n"
                                 "[表情未使用]:ST hana:3\n"
                                 "\n"
                                 "[ファイル未使用]:BGM 2\n"
                                 "[ファイル未使用]:BGM 0\n"
                                 "[ファイル未使用]:BGM abc\n"
                                 "\n";
    EXPECT_EQ(Report(), expected);
    const std::string absolute = (folder.Path() / "debug.txt").string();
    // The report is opened once, by its absolute path, which still holds after the working folder
    // has changed back.
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", absolute}}));
    // The errors went to the report and not to message boxes.
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ScriptCheckTest, PlayerStateIsAsBefore) {
    Load({kHeader, "1,@start,,,,,,", "2,,,,,,,hello", "3,*local,,,,,,", "4,$nosuch,,,,,,"});
    ASSERT_EQ(player->StartNewGame("start"), S_OK);
    // A count that was there before the check. It must stay 1, and the label "start.local", which
    // the check passes, must leave no count behind.
    player->GetGlobalNode()->SetLong("labels/start", 1);
    const std::deque<ScExecPtr> stack = player->m_stack;
    IKCDBNode* page = player->GetPageNode();
    ref_ptr<IKStream> log = TextStream("");
    player->SetScriptLog(log.Get(), false);
    ref_ptr<TestDirector> outer = ref_ptr<TestDirector>::New();
    // The check is given a director of its own; this one has to be back in place afterwards.
    player->m_director.ResetCom(outer.Get());
    ref_ptr<TestDirector> director = ref_ptr<TestDirector>::New();
    Check(director.Get());

    ASSERT_EQ(player->m_stack.size(), stack.size());
    EXPECT_EQ(player->m_stack.back().row, stack.back().row);
    EXPECT_EQ(player->m_stack.back().pos.labelKey, "start");
    // Compares the pointers: the very same page node has to return, not an equal copy.
    EXPECT_EQ(player->GetPageNode(), page);
    EXPECT_EQ(player->m_director.Get(), outer.Get());
    EXPECT_TRUE(player->m_showScriptErrors);
    EXPECT_EQ(player->GetGlobalNode()->GetLong("labels/start"), 1);
    EXPECT_EQ(player->GetGlobalNode()->GetData("labels/start.local"), nullptr);
    // The page row went to the director's check; the "$" row was checked.
    EXPECT_NE(std::find(director->calls.begin(), director->calls.end(), "PageCheck"), director->calls.end());
    EXPECT_EQ(director->commands.size(), 1u);
    player->m_director.Reset();
}

TEST_F(ScriptCheckTest, QuitDuringTheCheckPutsTheStateBackAndGoesOn) {
    Load({kHeader, "1,@start,,,,,,", "2,,,,,,,hello"});
    ASSERT_EQ(player->StartNewGame("start"), S_OK);
    const std::size_t depth = player->m_stack.size();
    ref_ptr<HeadlessTestApp> app = MakeHeadlessAppCurrent();
    SetCurrentSpecialFolderSource([this] { return &folders; });
    // The quit is asked for before the check starts, so the check meets it on the way and throws.
    app->Quit(0);
    EXPECT_THROW(Check(), KLibAppQuitException);
    EXPECT_EQ(player->m_stack.size(), depth);
    EXPECT_EQ(player->GetGlobalNode()->GetData("labels/__label_0__"), nullptr);
    // A check that was broken off leaves no report and opens nothing.
    EXPECT_FALSE(std::filesystem::exists(folder.File("debug.txt")));
    EXPECT_TRUE(started.empty());
}

TEST_F(ScriptCheckTest, UnmakeableReportWaitsAndCancelEndsIt) {
    Load({kHeader, "1,$nosuch,,,,,,"});
    // The report's temporary file cannot be made.
    KLibAtomicFileStream::SetOpenFaultForTesting(true);
    // Lifts the fault however the test ends; otherwise later tests could not write their files.
    struct OpenFaultEnds {
        ~OpenFaultEnds() { KLibAtomicFileStream::SetOpenFaultForTesting(false); }
    } openFaultEnds;
    ref_ptr<HeadlessTestApp> app = MakeHeadlessAppCurrent();
    SetCurrentSpecialFolderSource([this] { return &folders; });
    app->onFrame = [&](int frame) {
        // Nothing else ends this wait: the pressed key from SetUp is not enough, only the released
        // cancel action is.
        if (frame == 5) input->released = KLIB_SC_ACTION_CANCEL;
    };
    const std::size_t depth = player->m_stack.size();
    Check();
    // The wait ends in the very frame that brings the cancel.
    EXPECT_EQ(app->frames, 5);
    EXPECT_FALSE(std::filesystem::exists(folder.File("debug.txt")));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(player->m_stack.size(), depth);
}

TEST_F(ScriptCheckTest, HeldKeyIsReleasedThenAFreshPressOpensTheReport) {
    Load({kHeader, "2,,,,,,,hello"});
    // Replaces the pressed key of SetUp with one that is held down from before the check.
    input->anyActive = true;
    input->anyPressed = false;
    ref_ptr<HeadlessTestApp> app = MakeHeadlessAppCurrent();
    SetCurrentSpecialFolderSource([this] { return &folders; });
    int releasedAt = 0;
    // The key is let go in frame 10 and pressed anew in frame 13, three frames later. Testing
    // anyActive makes sure releasedAt is set only once.
    app->onFrame = [&](int frame) {
        if (input->anyActive && frame >= 10) {
            input->anyActive = false;
            releasedAt = frame;
        }
        if (releasedAt != 0 && frame == releasedAt + 3) input->anyPressed = true;
        // Holds for frame 13 too, since the press is only seen after this callback has set it.
        EXPECT_TRUE(started.empty()) << frame;
    };
    Check();
    EXPECT_EQ(releasedAt, 10);
    EXPECT_EQ(app->frames, 13);
    EXPECT_EQ(started.size(), 1u);
    // No level was set and no row is wrong, so the heading is the whole report.
    EXPECT_EQ(Report(), kScriptSection);
}

}  // namespace
