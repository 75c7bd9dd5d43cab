// The save system's request handlers on the real player: quick saves into
// their slot files, refusals in replays and system screens, loads handed to
// the player as its pending load (confirmation switched off, as the
// configuration allows), and paths from outside the save folders refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/save_folders.h"
#include "platform/system/local_time.h"
#include "save/name_dialog_commands.h"
#include "scenario/save_file_info.h"
#include "scenario/save_file_stream.h"
#include "scenario/sc_records.h"
#include "scenario/scenario_player.h"
#include "tests/fixtures/open_watch.h"
#include "tests/scenario/scenario_test_support.h"

namespace save_commands_test {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

platform::LocalDateTime Now() { return {2017, 1, 1, 9, 8, 5, 3, 0}; }

using save_test_files::Os;
using save_test_files::ReadAll;
using save_test_files::SavingPlayer;
using save_test_files::StartSavingPlayer;

class SaveCommandsTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        platform::SetLocalTimeSourceForTesting(&Now);
        systemRoot->SetString("app/name", "brightkettle");
        systemRoot->SetString("app/productname_a", "BrightKettleTrial1");
        systemRoot->SetLong("savedata/maxsavefile", 1000);
        CreateSaveFolders();
        quick = GetQuickSaveFolder(false) + "\\";
        automatic = GetAutoSaveFolder(false) + "\\";
        normal = GetSaveFolder(kNormalSaveListId, false) + "\\";
        player = StartSavingPlayer(systemRoot.Get());
        ASSERT_TRUE(player);
        commands = ref_ptr<AvgSaveCommands>::New();
    }
    void TearDown() override {
        SetScenarioPlayerForTests(nullptr);
        platform::SetLocalTimeSourceForTesting(nullptr);
        commands.Reset();
        player.Reset();
        ScenarioTest::TearDown();
    }

    void Config(const char* path, std::int32_t value) { player->GetConfigNode()->SetLong(path, value); }
    // A request waits, as one posted while the handler's screen was open.
    void PostWaiting() { player->PostRequest("waiting", ""); }
    bool Waiting() { return player->GetPendingRequest() != nullptr; }
    Bytes PendingLoad() {
        ref_ptr<IKStream> stream;
        if (FAILED(player->GetLoadStream(reinterpret_cast<IKStream**>(stream.GetOutAddress()))) || !stream)
            return {};
        Bytes bytes(stream->GetSize());
        stream->Seek(0);
        stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return bytes;
    }
    std::string Save(const std::string& path, const char* dataName = nullptr) {
        EXPECT_EQ(player->SaveToFile(path.c_str(), dataName), S_OK) << path;
        return path;
    }

    std::string quick;
    std::string automatic;
    std::string normal;
    ref_ptr<SavingPlayer> player;
    ref_ptr<AvgSaveCommands> commands;
};

// The cases that write open the busy box, which needs the interface's fonts:
// the refusals write nothing and open nothing. (The menu, opened without a
// slot, is tried with the fonts in quick_slot_menu_test.cpp.)
TEST_F(SaveCommandsTest, QuickSaveRefusesInReplaysAndSystemScreens) {
    struct Case {
        const char* what;
        const char* param;
        const char* flag;  // a variable set to 1 or 2 first
        std::int32_t flagValue;
        std::vector<std::string> files;
        bool cleared;
    };
    const Case cases[] = {
        {"a system screen open", "3", "%sysmode%", 1, {}, false},
        {"a scene replayed", "3", "%memory%", 2, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Os(quick));
        fs::create_directory(Os(quick));
        player->CreateFlag("%sysmode%", true, 0, true);
        player->CreateFlag("%memory%", true, 0, true);
        if (c.flag) player->CreateFlag(c.flag, true, c.flagValue, true);
        PostWaiting();
        EXPECT_EQ(commands->SysCmdQuickSave("qsave", c.param, player.Get()), 1);
        std::vector<std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(Os(quick)))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(Waiting(), !c.cleared);
    }
}

TEST_F(SaveCommandsTest, LoadsHandTheFileToThePlayerAndEndTheRun) {
    Config("control/bypass_conf_load", 1);
    const std::string slot = Save(quick + "qsave03.sav");
    const std::string first = Save(automatic + "abort201701090805030.sav", "abort");
    Save(automatic + "abort201701090805031.sav", "abort");
    const std::string named = Save(normal + "save201701090805030.sav");
    struct Case {
        const char* what;
        KLIB_SC_SEQ_RESULT (AvgSaveCommands::*handler)(const char*, const char*, IKScPlayer*);
        std::string param;
        KLIB_SC_SEQ_RESULT result;
        std::string loaded;  // the file whose bytes are the pending load
    };
    const Case cases[] = {
        {"qload 3", &AvgSaveCommands::SysCmdQuickLoad, "3", 2, slot},
        {"qload of an empty slot", &AvgSaveCommands::SysCmdQuickLoad, "4", 1, ""},
        {"qloadex", &AvgSaveCommands::SysCmdQuickLoadEx, slot, 2, slot},
        {"loadabort: the first in name order", &AvgSaveCommands::SysCmdLoadAbort, "", 2, first},
        {"loadfile of a quick save", &AvgSaveCommands::SysCmdLoadFile, "q03" + slot, 2, slot},
        {"loadfile of a normal save", &AvgSaveCommands::SysCmdLoadFile, "n00" + named, 2, named},
        {"loadfile of three characters", &AvgSaveCommands::SysCmdLoadFile, "q03", 1, ""},
        {"backlastauto without a match", &AvgSaveCommands::SysCmdBackLastAuto, "", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->ClearLoadStream();
        PostWaiting();
        EXPECT_EQ((commands.Get()->*c.handler)("load", c.param.c_str(), player.Get()), c.result);
        EXPECT_EQ(PendingLoad(), c.loaded.empty() ? Bytes() : ReadAll(c.loaded));
        EXPECT_FALSE(Waiting()) << "every load handler clears";
    }
}

// "backlastauto" goes back to the automatic save this game wrote last, found
// by the game's and the save's identities in its information block, not by
// its name or time: of four automatic saves only one is this game's with the
// last save identity. The player handed that file loads, and the game is the
// one it holds.
TEST_F(SaveCommandsTest, BackLastAutoLoadsTheLastAutomaticSaveOfThisGame) {
    Config("control/bypass_conf_load", 1);
    IKCDBNode* local = player->GetLocalNode();
    struct Written {
        const char* file;
        const char* gameUid;
        const char* saveUid;
        std::int32_t progress;
    };
    const Written written[] = {
        {"auto201701090805030.sav", "G1", "S1", 1},
        {"auto201701090805031.sav", "G2", "S2", 2},  // another game's
        {"auto201701090805032.sav", "G1", "S2", 3},  // the one
        {"auto201701090805033.sav", "G1", "S3", 4},  // newer, but not the last of this game
    };
    for (const Written& w : written) {
        local->SetLong("progress", w.progress);
        player->UpdateSnapshot("");
        const std::string path = Save(automatic + w.file, "autosave");
        ref_ptr<IKCDBNode> info = klib_scenario::NewSettingsNode();
        info->SetString("game/uid", w.gameUid);
        info->SetString("save/uid", w.saveUid);
        ASSERT_EQ(player->ReplaceFileSafely(path.c_str(), info.Get()), S_OK);
    }
    local->SetString("game/uid", "G1");
    local->SetString("game/lastautosave/save_uid", "S2");
    local->SetLong("progress", 9);
    PostWaiting();
    EXPECT_EQ(commands->SysCmdBackLastAuto("backlastauto", "", player.Get()), 2);
    EXPECT_FALSE(Waiting());
    const std::string chosen = automatic + written[2].file;
    ASSERT_EQ(PendingLoad(), ReadAll(chosen));

    // As the game flow loads it (from its start: the comparison read it).
    ref_ptr<IKStream> stream;
    ASSERT_EQ(player->GetLoadStream(reinterpret_cast<IKStream**>(stream.GetOutAddress())), S_OK);
    stream->Seek(0);
    player->ClearLoadStream();
    ASSERT_EQ(player->StartNewGame(nullptr), S_OK);
    ASSERT_EQ(player->LoadFromStream(stream.Get()), S_OK);
    EXPECT_EQ(player->GetLocalNode()->GetLong("progress"), 3);
}

TEST_F(SaveCommandsTest, PathsFromOutsideMustNameASaveInsideTheSaveFolders) {
    Config("control/bypass_conf_load", 1);
    const std::string inside = Save(normal + "save201701090805030.sav");
    const std::string outside = Save(home.Root() + "/save201701090805030.sav");
    const std::string text = Save(normal + "notes.txt");
    fs::create_directories(Os(normal + "sub"));
    const std::string deeper = Save(normal + "sub\\save201701090805031.sav");
    const std::string link = normal + "link.sav";
    fs::create_symlink(Os(outside), Os(link));
    // Never waited on: a FIFO's open would wait for a writer for ever. Nor
    // opened at all, also through a link: what opens is the file checked.
    const std::string fifo = normal + "fifo.sav";
    ASSERT_EQ(mkfifo(Os(fifo).c_str(), 0600), 0);
    const std::string fifoLink = normal + "fifo-link.sav";
    fs::create_symlink(Os(fifo), Os(fifoLink));
    const std::string innerLink = normal + "inner-link.sav";
    fs::create_symlink(Os(inside), Os(innerLink));
    const std::string folder = normal + "folder.sav";
    fs::create_directories(Os(folder));
    struct Case {
        std::string path;
        bool opens;
    };
    const Case cases[] = {
        {inside, true},
        {normal + "..\\SAVEDATA\\save201701090805030.sav", true},
        {outside, false},
        {text, false},
        {deeper, false},
        {link, false},
        {innerLink, true},
        {fifo, false},
        {fifoLink, false},
        {folder, false},
        {"/etc/passwd", false},
        {normal, false},
        {normal + std::string(2100, 'a') + ".sav", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        OpenWatch fifoOpens(Os(fifo));
        ASSERT_TRUE(fifoOpens.IsWatching());
        EXPECT_EQ(OpenOutsideSaveFileStream(c.path.c_str()).IsValid(), c.opens);
        player->ClearLoadStream();
        EXPECT_EQ(commands->SysCmdLoadFile("loadfile", ("n00" + c.path).c_str(), player.Get()), c.opens ? 2 : 1);
        EXPECT_EQ(player->HasLoadStream(), c.opens);
        EXPECT_FALSE(fifoOpens.Opened()) << "the FIFO was opened before it was refused";
    }
}

TEST_F(SaveCommandsTest, SaveNowRefusesInASystemScreen) {
    player->CreateFlag("%sysmode%", true, 1, true);
    EXPECT_EQ(commands->SysCmdSaveNow("savenow", "", player.Get()), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(Os(normal)), {}), 0);
}

TEST_F(SaveCommandsTest, ReturnEndsTheRunAndANewGameLeavesItsCode) {
    EXPECT_EQ(commands->SysCmdReturn("return", "", player.Get()), 2);
    EXPECT_EQ(std::string(systemRoot->GetString("exit/code")), "");
    Config("control/bypass_conf_abort", 1);
    EXPECT_EQ(commands->SysCmdReturn("return", "newgame", player.Get()), 2);
    EXPECT_EQ(std::string(systemRoot->GetString("exit/code")), "@@_Abort_for_Newgame_");
}

TEST_F(SaveCommandsTest, TheWaitingQueryAlsoSeesRequestsBehindARunningHandler) {
    EXPECT_FALSE(player->IsRequestWaiting());
    player->QueueRequest("load", "x");
    EXPECT_TRUE(player->IsRequestWaiting());
    player->ClearQueuedRequest();
    player->PostRequest("qsave", "");
    EXPECT_TRUE(player->IsRequestWaiting());
    player->ClearPendingRequest();
    EXPECT_FALSE(player->IsRequestWaiting());
}

}  // namespace save_commands_test
