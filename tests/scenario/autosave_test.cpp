// Automatic saves: names per kind and second, the limit of each kind with
// the oldest by file time pruned after a committed write only (never the save
// just written), damaged and foreign files left alone, a vanished folder made
// again, and the two triggers (before a choice menu, when a running game is
// left), which tell a save that was due and failed from one that was not due.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
#include "kernel/save_folders.h"
#include "platform/system/local_time.h"
#include "scenario/save_image.h"
#include "tests/scenario/scenario_test_support.h"

namespace autosave_test {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

platform::LocalDateTime g_now{2015, 3, 6, 7, 9, 5, 2, 0};
platform::LocalDateTime Now() { return g_now; }

class AutoSavingPlayer : public KLibScenario {
public:
    ~AutoSavingPlayer() override { Clear(); }
    using KLibScenario::m_autoSaveFolder;
    using KLibScenario::m_execCount;
};

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class AutoSaveTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        g_now = {2015, 3, 6, 7, 9, 5, 2, 0};
        platform::SetLocalTimeSourceForTesting(&Now);
        systemRoot->SetString("app/name", "brightkettle");
        systemRoot->SetString("app/productname_a", "BrightKettleTrial1");
        CreateSaveFolders();
        folder = fs::path(Os(GetAutoSaveFolder(false)));
        player = ref_ptr<AutoSavingPlayer>::New();
        ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
        ASSERT_EQ(player->StartNewGame(nullptr), S_OK);
        player->NewSaveUid();
        player->UpdateSnapshot("autosave");
    }
    void TearDown() override {
        KLibAtomicFileStream::SetFaultsForTesting({});
        platform::SetLocalTimeSourceForTesting(nullptr);
        player.Reset();
        ScenarioTest::TearDown();
    }

    static std::string Os(std::string path) {
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    }
    void Limit(const std::string& kind, std::int32_t limit) {
        systemRoot->SetLong(("savedata/history/" + kind).c_str(), limit);
    }
    // Saves of a kind, one second apart, written under a generous limit.
    void Earlier(const std::string& kind, int count) {
        Limit(kind, 100);
        for (int i = 0; i < count; ++i) {
            ++g_now.second;
            ASSERT_EQ(player->WriteAutoSave(kind.c_str()), S_OK);
        }
        ++g_now.second;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string DataName(const std::string& name) const {
        const Bytes bytes = ReadAll(folder / name);
        if (bytes.size() < kScSaveHeaderSize) return "(short)";
        return klib_scenario::SaveHeaderDataName(reinterpret_cast<const std::uint8_t*>(bytes.data()));
    }

    fs::path folder;
    ref_ptr<AutoSavingPlayer> player;
};

TEST_F(AutoSaveTest, EachKindKeepsItsLimitAndPrunesTheOldest) {
    struct Case {
        const char* kind;
        int earlier;
        std::int32_t limit;
        HRESULT result;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"autosave", 10, 10, S_OK,
         {"auto201503070905040.sav", "auto201503070905050.sav", "auto201503070905060.sav",
          "auto201503070905070.sav", "auto201503070905080.sav", "auto201503070905090.sav",
          "auto201503070905100.sav", "auto201503070905110.sav", "auto201503070905120.sav",
          "auto201503070905130.sav"}},
        {"abort", 1, 1, S_OK, {"abort201503070905040.sav"}},
        {"autosave", 2, 0, E_FAIL, {}},
        {"autosave", 2, -1, E_FAIL, {"auto201503070905030.sav", "auto201503070905040.sav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " limit " + std::to_string(c.limit));
        fs::remove_all(folder);
        fs::create_directory(folder);
        g_now.second = 2;
        Earlier(c.kind, c.earlier);
        Limit(c.kind, c.limit);
        EXPECT_EQ(player->WriteAutoSave(c.kind), c.result);
        EXPECT_EQ(Names(), c.left);
    }
}

TEST_F(AutoSaveTest, NamesFollowTheKindAndTheDigitOfTheSecond) {
    struct Case {
        const char* kind;
        std::vector<std::string> names;  // two saves within one second
    };
    const Case cases[] = {
        {"autosave", {"auto201503070905020.sav", "auto201503070905021.sav"}},
        {"chapter", {"etc201503070905020.sav", "etc201503070905021.sav"}},
        {"Autosave", {"etc201503070905020.sav", "etc201503070905021.sav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fs::remove_all(folder);
        fs::create_directory(folder);
        Limit(c.kind, 5);
        ASSERT_EQ(player->WriteAutoSave(c.kind), S_OK);
        ASSERT_EQ(player->WriteAutoSave(c.kind), S_OK);
        EXPECT_EQ(Names(), c.names);
        for (const std::string& name : Names()) EXPECT_EQ(DataName(name), c.kind);
    }
    // The limit of "chapter" is its own: it never prunes the automatic saves.
    Limit("autosave", 1);
    ASSERT_EQ(player->WriteAutoSave("autosave"), S_OK);
    Limit("chapter", 0);
    EXPECT_EQ(player->WriteAutoSave("chapter"), E_FAIL);
    EXPECT_EQ(Names().size(), 3u) << "saves of other kinds stay";
}

// More saves within one second than the limit keeps: each takes the digit
// after the newest (never a digit freed by pruning, so that the names of a
// second keep the order of writing), and the second holds ten at most; the
// eleventh is due and cannot be written.
TEST_F(AutoSaveTest, SavesWithinOneSecondKeepTheNewestBeyondTheLimit) {
    Limit("abort", 1);
    for (int n = 0; n < 10; ++n) {
        ASSERT_EQ(player->WriteAutoSave("abort"), S_OK) << n;
        EXPECT_EQ(Names(), std::vector<std::string>{"abort20150307090502" + std::to_string(n) + ".sav"}) << n;
    }
    EXPECT_EQ(player->WriteAutoSave("abort"), klib_scenario::kScSaveNotWritten);
    EXPECT_EQ(Names(), std::vector<std::string>{"abort201503070905029.sav"});
    ++g_now.second;
    ASSERT_EQ(player->WriteAutoSave("abort"), S_OK);
    EXPECT_EQ(Names(), std::vector<std::string>{"abort201503070905030.sav"});
}

TEST_F(AutoSaveTest, PruningCountsCopiesOfTheKindAndLeavesDamagedFilesAlone) {
    Earlier("autosave", 2);
    const std::vector<std::string> made = Names();
    const Bytes good = ReadAll(folder / made[0]);
    // A copy under another name, older than both; a cut and a changed copy
    // are no saves at all.
    fs::copy_file(folder / made[0], folder / "aaa_copied.sav");
    fs::last_write_time(folder / "aaa_copied.sav", fs::last_write_time(folder / made[0]) - std::chrono::hours(1));
    std::ofstream(folder / "a_cut.sav", std::ios::binary).write(good.data(), 611);
    Bytes changed = good;
    changed[100] ^= 1;
    std::ofstream(folder / "a_checksum.sav", std::ios::binary).write(changed.data(), std::streamsize(changed.size()));

    Limit("autosave", 2);
    ASSERT_EQ(player->WriteAutoSave("autosave"), S_OK);
    const std::vector<std::string> left = Names();
    EXPECT_EQ(std::count(left.begin(), left.end(), "aaa_copied.sav"), 0) << "the copy counted and went first";
    EXPECT_EQ(std::count(left.begin(), left.end(), made[0]), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), made[1]), 1);
    EXPECT_EQ(ReadAll(folder / "a_cut.sav"), Bytes(good.begin(), good.begin() + 611));
    EXPECT_EQ(ReadAll(folder / "a_checksum.sav"), changed);
    EXPECT_EQ(left.size(), 4u);
}

TEST_F(AutoSaveTest, AFailedWriteLeavesEverySaveAndNoTemporary) {
    Earlier("abort", 1);
    const std::vector<std::string> before = Names();
    const Bytes saved = ReadAll(folder / before[0]);
    struct Case {
        const char* name;
        KLibAtomicFileStream::Faults faults;
    };
    const Case cases[] = {
        {"the disk full after 700 bytes", {700, false, false, false}},
        {"the sync failing", {-1, true, false, false}},
        {"the commit failing", {-1, false, false, true}},
    };
    Limit("abort", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KLibAtomicFileStream::SetFaultsForTesting(c.faults);
        EXPECT_EQ(player->WriteAutoSave("abort"), klib_scenario::kScSaveNotWritten);
        EXPECT_EQ(Names(), before);
        EXPECT_EQ(ReadAll(folder / before[0]), saved);
    }
}

// The clock set back (summer time ending, a clock put right): the save
// written now is named before every other, yet it stays; the others go by
// their file time, whatever their names say, and the limit holds.
TEST_F(AutoSaveTest, PruningKeepsTheNewSaveAndDropsTheOldestByFileTime) {
    struct Case {
        const char* kind;
        std::int32_t limit;
        int earlier;  // named in 2099, the last name the oldest file
    };
    const Case cases[] = {{"autosave", 10, 10}, {"abort", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fs::remove_all(folder);
        fs::create_directory(folder);
        g_now = {2099, 12, 6, 31, 23, 59, 59 - c.earlier, 0};
        Earlier(c.kind, c.earlier);
        std::vector<std::string> earlier = Names();
        ASSERT_EQ(earlier.size(), static_cast<std::size_t>(c.earlier));
        const auto now = fs::file_time_type::clock::now();
        for (std::size_t i = 0; i < earlier.size(); ++i)
            fs::last_write_time(folder / earlier[i], now - std::chrono::hours(1 + i));
        if (c.kind == std::string("abort")) {
            EXPECT_EQ(earlier[0], "abort20991231235959" + std::string("0.sav"));
        }

        g_now = {2015, 3, 6, 7, 9, 5, 2, 0};
        Limit(c.kind, c.limit);
        ASSERT_EQ(player->WriteAutoSave(c.kind), S_OK);
        std::vector<std::string> expected(earlier.begin(), earlier.end() - 1);
        expected.insert(expected.begin(), std::string(c.kind == std::string("abort") ? "abort" : "auto") +
                                              "201503070905020.sav");
        EXPECT_EQ(Names(), expected);
    }
}

// Saves written before the clock was set back carry times in the future: the
// saves written since stay ahead of them, so a new save never costs the one
// written just before it, and the future-dated ones go first.
TEST_F(AutoSaveTest, SavesWrittenSinceTheClockWentBackAreKeptAheadOfFutureDatedOnes) {
    Earlier("autosave", 3);
    const std::vector<std::string> dated = Names();
    const auto now = fs::file_time_type::clock::now();
    for (std::size_t i = 0; i < dated.size(); ++i)
        fs::last_write_time(folder / dated[i], now + std::chrono::hours(24 + i));

    g_now = {2015, 3, 6, 7, 8, 0, 0, 0};
    Limit("autosave", 3);
    std::vector<std::string> since;
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        ++g_now.second;
        ASSERT_EQ(player->WriteAutoSave("autosave"), S_OK);
        since.push_back("auto2015030708000" + std::to_string(n + 1) + "0.sav");
        const std::vector<std::string> left = Names();
        ASSERT_EQ(left.size(), 3u);
        for (std::size_t k = since.size() > 3 ? since.size() - 3 : 0; k < since.size(); ++k)
            EXPECT_EQ(std::count(left.begin(), left.end(), since[k]), 1) << since[k];
        // The future-dated that stay are the newest of them.
        for (std::size_t k = 0; k + since.size() < dated.size(); ++k)
            EXPECT_EQ(std::count(left.begin(), left.end(), dated[dated.size() - 1 - k]), 1) << dated.size() - 1 - k;
    }
}

// Another instance sharing the folder (its saves written since this program
// started by no commit of this process) keeps its automatic and abort saves:
// pruning here never takes that game's newest, whatever the limit. Our own
// older saves still go.
TEST_F(AutoSaveTest, AnotherInstancesSavesSinceThisOneStartedStay) {
    for (const char* kind : {"autosave", "abort"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(folder);
        fs::create_directory(folder);
        Earlier(kind, 2);
        const std::vector<std::string> ours = Names();
        // The other instance's save: the same bytes under a name of its own,
        // placed now.
        const std::string theirs = std::string(kind == std::string("abort") ? "abort" : "auto") + "201503070901009.sav";
        fs::copy_file(folder / ours[0], folder / theirs);
        fs::last_write_time(folder / theirs, fs::file_time_type::clock::now());

        Limit(kind, 1);
        ASSERT_EQ(player->WriteAutoSave(kind), S_OK);
        const std::vector<std::string> left = Names();
        EXPECT_EQ(std::count(left.begin(), left.end(), theirs), 1) << "the other game's save stays";
        EXPECT_EQ(std::count(left.begin(), left.end(), ours[0]), 0);
        EXPECT_EQ(std::count(left.begin(), left.end(), ours[1]), 0);
        EXPECT_EQ(left.size(), 2u);
    }
}

// A folder that refuses the sync of its entries: the save was placed, so it
// is written once, reported written, and the older saves are pruned.
TEST_F(AutoSaveTest, AFolderThatRefusesItsSyncKeepsOneNewSaveAndPrunes) {
    for (const char* kind : {"autosave", "abort"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(folder);
        fs::create_directory(folder);
        g_now.second = 2;
        Earlier(kind, 2);
        Limit(kind, 1);
        KLibAtomicFileStream::Faults refused;
        refused.failFolderSync = true;
        KLibAtomicFileStream::SetFaultsForTesting(refused);
        EXPECT_EQ(player->WriteAutoSave(kind), S_OK);
        KLibAtomicFileStream::SetFaultsForTesting({});
        EXPECT_EQ(Names(), std::vector<std::string>{std::string(kind == std::string("abort") ? "abort" : "auto") +
                                                    "201503070905050.sav"});
    }
}

// The folder deleted while the game runs (with the whole save root) is made
// again by the next save of every kind.
TEST_F(AutoSaveTest, AVanishedFolderIsMadeAgain) {
    for (const char* kind : {"autosave", "abort"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(fs::path(Os(folders.GetFilePath(""))));
        Limit(kind, 1);
        EXPECT_EQ(player->WriteAutoSave(kind), S_OK);
        EXPECT_EQ(Names().size(), 1u);
    }
}

// The save root's path taken by a file from the start: a due save of either
// trigger is a save not written (which the player is told of), not one that
// was never due; a limit of 0 still means none due, and so does a program
// without user folders. Once the file is gone the root is made again.
TEST_F(AutoSaveTest, WithoutASaveRootADueSaveIsNotWritten) {
    // The root's path without its trailing separator.
    const fs::path root = fs::path(Os(folders.GetFilePath(""))).parent_path();
    fs::remove_all(root);
    std::ofstream(root) << "in the way";
    ref_ptr<AutoSavingPlayer> rootless = ref_ptr<AutoSavingPlayer>::New();
    ASSERT_EQ(rootless->Init(systemRoot.Get(), false), S_OK);
    ASSERT_EQ(rootless->StartNewGame(nullptr), S_OK);
    ASSERT_TRUE(rootless->m_autoSaveFolder.empty());
    rootless->m_execCount = 1;
    rootless->SetFlag("%sysmode%", 0);
    struct Case {
        const char* name;
        std::int32_t limit;
        bool userFolders;
        std::function<HRESULT()> save;
        HRESULT result;
    };
    const Case cases[] = {
        {"before a choice", 10, true, [&] { return rootless->AutoSavePoint(); }, klib_scenario::kScSaveNotWritten},
        {"leaving the game", 1, true, [&] { return rootless->SaveAbort(); }, klib_scenario::kScSaveNotWritten},
        {"a limit of 0", 0, true, [&] { return rootless->WriteAutoSave("autosave"); }, E_FAIL},
        {"no user folders", 10, false, [&] { return rootless->WriteAutoSave("autosave"); }, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Limit("autosave", c.limit);
        Limit("abort", c.limit);
        rootless->NewSaveUid();
        rootless->UpdateSnapshot("autosave");
        if (!c.userFolders) SetCurrentSpecialFolderSource({});
        EXPECT_EQ(c.save(), c.result);
        SetCurrentSpecialFolderSource([this] { return &folders; });
        EXPECT_TRUE(fs::is_regular_file(root));
    }
    fs::remove(root);
    Limit("autosave", 10);
    EXPECT_EQ(rootless->WriteAutoSave("autosave"), S_OK);
    EXPECT_EQ(Names().size(), 1u);
    rootless->m_execCount = 0;
}

TEST_F(AutoSaveTest, TheChoiceTriggerSavesOnlyAMovedOnGameOutsideReplays) {
    Limit("autosave", 10);
    struct Case {
        const char* name;
        bool justLoaded;
        std::int32_t replaying;
        bool diskFull;
        HRESULT result;
    };
    const Case cases[] = {
        {"a game that moved on", false, 0, false, S_OK},
        {"right after a load", true, 0, false, E_FAIL},
        {"a replayed scene", false, 1, false, E_FAIL},
        {"the disk full", false, 0, true, klib_scenario::kScSaveNotWritten},
        {"the disk full right after a load", true, 0, true, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directory(folder);
        player->NewSaveUid();
        if (c.justLoaded)
            player->GetLocalNode()->SetString("autosave/lastload_saveuid",
                                              player->GetLocalNode()->GetString("game/save/uid"));
        systemRoot->SetLong("avg/memory/ismemory", c.replaying);
        KLibAtomicFileStream::SetFaultsForTesting({c.diskFull ? 0 : -1, false, false, false});
        EXPECT_EQ(player->AutoSavePoint(), c.result);
        KLibAtomicFileStream::SetFaultsForTesting({});
        EXPECT_EQ(Names().size(), c.result == S_OK ? 1u : 0u);
    }
}

TEST_F(AutoSaveTest, TheAbortSaveIsWrittenOnlyInARunOutsideSystemScreens) {
    Limit("abort", 1);
    struct Case {
        const char* name;
        std::int32_t depth;
        std::int32_t sysmode;
        bool diskFull;
        HRESULT result;
        std::size_t files;
    };
    const Case cases[] = {
        {"in a run", 1, 0, false, S_OK, 1},
        {"a system screen open", 1, 1, false, S_OK, 0},
        {"outside a run", 0, 0, false, S_OK, 0},
        {"the disk full", 1, 0, true, klib_scenario::kScSaveNotWritten, 0},
        {"the disk full, a system screen open", 1, 1, true, S_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directory(folder);
        player->UpdateSnapshot("");
        player->m_execCount = c.depth;
        player->SetFlag("%sysmode%", c.sysmode);
        KLibAtomicFileStream::SetFaultsForTesting({c.diskFull ? 0 : -1, false, false, false});
        EXPECT_EQ(player->SaveAbort(), c.result);
        KLibAtomicFileStream::SetFaultsForTesting({});
        EXPECT_EQ(Names().size(), c.files);
    }
    player->m_execCount = 0;
}

// Leaving twice with one state (the quit's own check, then the run's way out)
// writes one abort save; the next page row's state is written again, and a
// failed write is tried again.
TEST_F(AutoSaveTest, OneStateGivesOneAbortSave) {
    Limit("abort", 5);
    player->m_execCount = 1;
    player->SetFlag("%sysmode%", 0);
    KLibAtomicFileStream::SetFaultsForTesting({0, false, false, false});
    EXPECT_EQ(player->SaveAbort(), klib_scenario::kScSaveNotWritten);
    KLibAtomicFileStream::SetFaultsForTesting({});
    EXPECT_EQ(player->SaveAbort(), S_OK);
    EXPECT_EQ(player->SaveAbort(), S_OK);
    EXPECT_EQ(Names().size(), 1u);
    player->UpdateSnapshot("");
    EXPECT_EQ(player->SaveAbort(), S_OK);
    EXPECT_EQ(Names().size(), 2u);
    player->m_execCount = 0;
}

}  // namespace autosave_test
