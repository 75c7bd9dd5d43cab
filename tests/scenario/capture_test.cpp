// What the player keeps while a game runs: the snapshot with its play time,
// the history list, the page-state ring and the history screen's request;
// and the global save data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
#include "data/mem_stream.h"
#include "platform/system/clock.h"
#include "tests/data/temp_folder.h"
#include "tests/scenario/null_director.h"
#include "tests/scenario/scenario_test_support.h"

namespace {

// The using lines make protected members public, so the tests can read the ring and the snapshot
// directly, swap the director and switch capturing off without a running sequence loop.
class CapturingPlayer : public KLibScenario {
public:
    // Clear() runs while the whole object still exists, before the base class destructor starts on
    // its members.
    ~CapturingPlayer() override { Clear(); }
    using KLibScenario::m_captureEnabled;
    using KLibScenario::m_director;
    using KLibScenario::m_history;
    using KLibScenario::m_saveWork;
    using KLibScenario::m_snapshot;
};

// Answers the history screen as a player would, in place of the screen.
class AnsweringDirector : public NullDirector {
public:
    // The request is copied before the answer goes in, so "shown" holds what the player sent and
    // not the reply. The reply is written into the player's own request node, which is where
    // OpenHistory finds it. With an empty answer the request stays untouched and the call still
    // returns S_OK, like a screen closed without a choice.
    HRESULT ShowHistory(IKCDBNode* request, std::int32_t) override {
        shown = ref_ptr<KLibCDBNode>::New();
        shown->Copy(request);
        if (!answer.empty()) {
            request->SetString("result/code", answer);
            request->SetLong("result/pageno", page);
        }
        return S_OK;
    }
    std::string answer;
    // Counts back from the newest history entry, which is 0. It is sent along with a non-empty
    // answer and otherwise ignored.
    std::int32_t page = 0;
    ref_ptr<IKCDBNode> shown;
};

class CaptureTest : public ScenarioTest {
protected:
    // The base fixture runs first because systemRoot is used right after it. The app names are in
    // place before Init and before the global data tests, where a file saved under another
    // "app/name" is refused. The last step gives the game a uid, so that the first Show can make
    // its ring entry.
    void SetUp() override {
        ScenarioTest::SetUp();
        systemRoot->SetString("app/name", "brightkettle");
        systemRoot->SetString("app/productname_a", "BrightKettleTrial1");
        player = ref_ptr<CapturingPlayer>::New();
        ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
        ASSERT_EQ(player->StartNewGame(nullptr), S_OK);
        player->NewSaveUid();
    }
    // The tick lambdas refer to a local variable of the test body, which is gone by now, so the
    // source is cleared before anything can read the clock again. The player is released before
    // the base fixture, whose systemRoot was handed to Init.
    void TearDown() override {
        platform::SetTickSourceForTesting(nullptr);
        player.Reset();
        ScenarioTest::TearDown();
    }

    // Sets both numbers alike: the bound on what the player keeps and the share of the history
    // that goes into the snapshot. With 0 nothing is dropped, as the 120 pages below show.
    void Limit(std::int32_t limit) { player->SetHistoryLimit(limit, limit); }
    // Plays one page in the order the ring needs. The snapshot is refreshed before Capture because
    // the ring stores the snapshot; the other way round, the entry would hold the page before. The
    // new uid comes last, so the next page can have an entry of its own. The page node is reused,
    // so the default empty voice also wipes the voice of the page before.
    void Show(const std::string& text, bool complete = true, const std::string& voice = "") {
        player->GetPageNode()->SetString("text/text", text);
        player->GetPageNode()->SetString("text/voice", voice);
        player->UpdateSnapshot("");
        player->Capture(player->GetPageNode(), complete);
        player->NewSaveUid();
    }
    // Entry 0 is the newest, so the texts come back in reverse order of showing.
    std::vector<std::string> HistoryTexts() {
        std::vector<std::string> texts;
        for (std::uint32_t i = 0; i < player->GetHistoryCount(); ++i)
            texts.push_back(player->GetHistoryEntry(static_cast<std::int32_t>(i))->GetString("text/text"));
        return texts;
    }
    // Ring entries are children named by their running number from 0, so "4" is the fifth page.
    // "(none)" tells a dropped entry from one whose text is empty.
    std::string RingText(std::int32_t n) {
        IKCDBNode* entry = player->m_saveWork->FindChild(std::to_string(n).c_str());
        return entry ? entry->GetString("page/text/text") : "(none)";
    }

    ref_ptr<CapturingPlayer> player;
};

TEST_F(CaptureTest, LimitsKeepTheNewestEntries) {
    Limit(0);
    // The pages take the numbers 0 to 119. "last_node" is the number the next page will get, so it
    // ends at 120, while "first_node" stays at the oldest entry kept, 0.
    for (int i = 0; i < 120; ++i) Show("p" + std::to_string(i));
    EXPECT_EQ(player->GetHistoryCount(), 120u);
    EXPECT_EQ(player->m_saveWork->GetLong("last_node"), 120);
    EXPECT_EQ(player->m_saveWork->GetLong("first_node"), 0);

    // A fresh ring starts numbering at 0 again. The history list still holds the 120 pages, so the
    // new limit has to clear those out as well.
    player->m_saveWork = ref_ptr<KLibCDBNode>::New();
    Limit(3);
    for (const char* text : {"a", "b", "c", "d", "e"}) Show(text);
    EXPECT_EQ(HistoryTexts(), (std::vector<std::string>{"e", "d", "c"}));
    // The pages a to e take the numbers 0 to 4. With three kept, 0 and 1 are dropped and 2, 3 and
    // 4 remain, so first is 2, last is 5, and their difference equals the three child nodes.
    EXPECT_EQ(player->m_saveWork->GetLong("first_node"), 2);
    EXPECT_EQ(player->m_saveWork->GetLong("last_node"), 5);
    EXPECT_EQ(player->m_saveWork->GetNodeCount(), 3u);
    // The ring holds the snapshot of each page.
    EXPECT_EQ(RingText(4), "e");
    EXPECT_EQ(player->m_saveWork->FindChild("4")->GetString("thumbnail_opt"),
              std::string("<jpeg quality=50 baseline=enable method=fast>"));
}

TEST_F(CaptureTest, AnIncompletePageJoinsTheNext) {
    // An incomplete page leaves its history entry open. The next page appends to it: "A" and "B"
    // become "AB", and the voices are joined with "|".
    Show("A", false, "va");
    Show("B", true, "vb");
    ASSERT_EQ(player->GetHistoryCount(), 1u);
    EXPECT_STREQ(player->GetHistoryEntry(0)->GetString("text/text"), "AB");
    EXPECT_STREQ(player->GetHistoryEntry(0)->GetString("text/voice"), "va|vb");
    // Neither page has a name, yet the separator is still written, so two empty names give a lone
    // "|". The parts therefore stay in step with the voices.
    EXPECT_STREQ(player->GetHistoryEntry(0)->GetString("text/true_name"), "|");
    // Two captures, even under two uids, made one ring entry, because the joined page counts as
    // one.
    EXPECT_EQ(player->m_saveWork->GetLong("last_node"), 1);

    // A menu after an incomplete page becomes the front; the next page joins
    // the menu's entry instead of making its own.
    Show("C", false);
    // The count goes to three: "AB", the still open "C", and the menu at the front. The parameters
    // are the choices in order, and "selected" is an index into them, so 1 means "right".
    player->RecordMenu({"left", "right"}, 1);
    ASSERT_EQ(player->GetHistoryCount(), 3u);
    EXPECT_STREQ(player->GetHistoryEntry(0)->GetString("sequence/command"), "$menu$");
    EXPECT_STREQ(player->GetHistoryEntry(0)->GetStringAt("sequence/param", 1), "right");
    EXPECT_EQ(player->GetHistoryEntry(0)->GetLong("sequence/selected"), 1);
    // The open state left by "C" now applies to the front entry, which is the menu. "D" therefore
    // lands there, the count stays at three, and "C" remains as it was.
    Show("D");
    ASSERT_EQ(player->GetHistoryCount(), 3u);
    EXPECT_STREQ(player->GetHistoryEntry(0)->GetString("text/text"), "D");
    EXPECT_STREQ(player->GetHistoryEntry(1)->GetString("text/text"), "C");
}

TEST_F(CaptureTest, TheHistoryRequestPairsEntriesWithTheirResumePoints) {
    auto director = ref_ptr<AnsweringDirector>::New();
    player->m_director = director;
    // Two pages and a menu make three history entries but only two resume points, since the menu
    // has none of its own. The request must still give a "save" node for each "history" node,
    // under the same index.
    Show("P1");
    player->RecordMenu({"x"}, 0);
    Show("P2");
    ASSERT_EQ(player->OpenHistory(), S_OK);
    IKCDBNode* request = director->shown.Get();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetLong("info/max"), 3);
    EXPECT_EQ(request->GetLong("info/num"), 3);
    EXPECT_STREQ(request->GetString("history/0/text/text"), "P2");
    EXPECT_STREQ(request->GetString("history/1/sequence/command"), "$menu$");
    EXPECT_STREQ(request->GetString("history/2/text/text"), "P1");
    // The menu's resume point is the page after it.
    EXPECT_STREQ(request->GetString("save/0/page/text/text"), "P2");
    EXPECT_STREQ(request->GetString("save/1/page/text/text"), "P2");
    EXPECT_STREQ(request->GetString("save/2/page/text/text"), "P1");
    // The director gave no answer, so opening the history alone must not leave a load waiting.
    EXPECT_FALSE(player->HasLoadStream());
    player->m_director.Reset();
}

TEST_F(CaptureTest, ALoadAnswerResumesAnEarlierPage) {
    auto director = ref_ptr<AnsweringDirector>::New();
    player->m_director = director;
    // The director's page 2 counts from the newest entry: 0 is p4, 1 is p3 and 2 is p2.
    for (const char* text : {"p1", "p2", "p3", "p4"}) Show(text);
    director->answer = "load";
    director->page = 2;
    ASSERT_EQ(player->OpenHistory(), S_OK);
    ASSERT_TRUE(player->HasLoadStream());
    IKStream* stream = nullptr;
    // The stream comes with a reference that belongs to the caller, hence the Release once the
    // load is done.
    ASSERT_EQ(player->GetLoadStream(&stream), S_OK);
    ASSERT_EQ(player->LoadFromStream(stream), S_OK);
    stream->Release();
    EXPECT_STREQ(player->GetPageNode()->GetString("text/text"), "p2");
    // The load also takes the ring back to the chosen moment. p1 and p2 hold the numbers 0 and 1,
    // so the next number is 2, and p3 and p4 no longer count.
    EXPECT_EQ(player->m_saveWork->GetLong("last_node"), 2);
    player->m_director.Reset();

    // Right after a load: no ring entry until a page with text has given the
    // game a new uid.
    player->UpdateSnapshot("");
    player->Capture(player->GetPageNode(), true);
    EXPECT_EQ(player->m_saveWork->GetLong("last_node"), 2);
    // Stands in for the page with text. Under the new uid the next capture takes number 2, and
    // "last_node" rises to 3.
    player->NewSaveUid();
    Show("p3 again");
    EXPECT_EQ(player->m_saveWork->GetLong("last_node"), 3);
}

TEST_F(CaptureTest, PlayTimeRoundsToTheNearestSecondAcrossAWrap) {
    // The counter starts 4096 ms before a 32-bit tick count wraps to zero. The lambda reads this
    // variable by reference, so a later assignment moves the clock.
    std::uint32_t now = 0xFFFFF000u;
    platform::SetTickSourceForTesting([&] { return now; });
    // The game is started again because SetUp started it before this tick source was in place, and
    // the play time counts from the start.
    ASSERT_EQ(player->StartNewGame(nullptr), S_OK);
    struct Case {
        std::uint32_t elapsed;
        std::int32_t seconds;
    };
    // 59.4 s gives 59 and 59.5 s gives 60. The last case goes back to 0, which shows that the time
    // is worked out from the start tick at each refresh and not added up from call to call.
    for (const Case& c : {Case{59400, 59}, Case{59500, 60}, Case{0, 0}}) {
        // For 59400 the sum wraps to 55304. Unsigned subtraction of the start tick gives 59400
        // back, so the wrap does no harm.
        now = 0xFFFFF000u + c.elapsed;  // wraps past zero
        player->UpdateSnapshot("");
        EXPECT_EQ(player->GetLocalNode()->GetLong("game/playtime"), c.seconds) << c.elapsed;
    }
}

TEST_F(CaptureTest, ALoadedPlayTimeContinues) {
    std::uint32_t now = 1000;
    platform::SetTickSourceForTesting([&] { return now; });
    player->GetLocalNode()->SetLong("game/playtime", 3600);
    player->UpdateSnapshot("");
    // The refresh writes its own computed play time into this node, so 3600 is set again before
    // the node is saved into the snapshot below.
    player->GetLocalNode()->SetLong("game/playtime", 3600);
    auto saved = ref_ptr<KLibMemStream>::New();
    // The snapshot's local image carries the play time of its refresh.
    player->m_snapshot.local = ref_ptr<KLibMemStream>::New();
    player->GetLocalNode()->Save(player->m_snapshot.local.Get());
    ASSERT_EQ(player->SaveToStream(saved.Get(), nullptr), S_OK);
    saved->Seek(0);
    // The 49 seconds between saving and loading must not count. The load takes the tick of this
    // moment as its new start, so 10 seconds later the play time is 3600 + 10 = 3610.
    now = 50000;
    ASSERT_EQ(player->LoadFromStream(saved.Get()), S_OK);
    now += 10000;
    player->UpdateSnapshot("");
    EXPECT_EQ(player->GetLocalNode()->GetLong("game/playtime"), 3610);
}

TEST_F(CaptureTest, SnapshotRefreshes) {
    // Only the exact kind "autosave" remembers the uid.
    for (const char* kind : {"autosav", "autosave2", "", "autosave"}) {
        player->GetLocalNode()->SetString("game/save/uid", kind);
        player->UpdateSnapshot(kind);
    }
    EXPECT_STREQ(player->GetLocalNode()->GetString("game/lastautosave/save_uid"), "autosave");

    // The history share: the newest entries up to the count.
    player->SetHistoryLimit(0, 2);
    for (const char* text : {"a", "b", "c", "d", "e"}) Show(text);
    // Show refreshes the snapshot before it captures, so "e" was not yet in the history at its own
    // refresh. This further one brings it into the share.
    player->UpdateSnapshot("");
    ASSERT_EQ(player->m_snapshot.history.size(), 2u);
    EXPECT_STREQ(player->m_snapshot.history[0]->GetString("text/text"), "e");

    // While a macro runs the snapshot stays that of the calling row.
    player->m_captureEnabled = false;
    // The page node does change here; with capturing off, the refresh must leave the snapshot
    // alone, so it still holds "e".
    player->GetPageNode()->SetString("text/text", "inside the macro");
    player->UpdateSnapshot("");
    EXPECT_STREQ(player->m_snapshot.page->GetString("text/text"), "e");
}

// Runs on the player from CaptureTest, with a temporary folder for each test. As a member, the
// folder is destroyed after TearDown, so it outlives the player. File() names a path and creates
// nothing.
class GlobalDataTest : public CaptureTest {
protected:
    std::string File() const { return folder.File("gsave.dat"); }
    TempFolder folder;
};

TEST_F(GlobalDataTest, SavedValuesComeBack) {
    systemRoot->SetString("global_savedata/filename", File());
    player->GetGlobalNode()->SetLong("flags/seen", 5);
    ASSERT_EQ(player->SaveGlobalData(), S_OK);
    EXPECT_TRUE(std::filesystem::exists(File()));
    // Memory now differs from the file, so a 5 after the load can come from the file alone.
    player->GetGlobalNode()->SetLong("flags/seen", 9);
    ASSERT_EQ(player->LoadGlobalData(), S_OK);
    EXPECT_EQ(player->GetGlobalNode()->GetLong("flags/seen"), 5);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(GlobalDataTest, NoFileNameMeansNoDiskAccess) {
    systemRoot->SetString("global_savedata/filename", "");
    // Without a name there is nothing to write, which counts as success, but loading reports
    // E_FAIL because no data came in.
    EXPECT_EQ(player->SaveGlobalData(), S_OK);
    EXPECT_EQ(player->LoadGlobalData(), E_FAIL);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    // A first start: no file, quietly.
    systemRoot->SetString("global_savedata/filename", File());
    EXPECT_EQ(player->LoadGlobalData(), E_FAIL);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(GlobalDataTest, UnreadableFilesAreSetAsideWithOneMessage) {
    systemRoot->SetString("global_savedata/filename", File());
    player->GetGlobalNode()->SetLong("flags/seen", 5);
    ASSERT_EQ(player->SaveGlobalData(), S_OK);
    // Kept to prove that setting the file aside renames it with its bytes unchanged.
    const std::vector<std::uint8_t> written = TempFolder::ReadAll(File());

    // Another product's file, then a damaged one.
    systemRoot->SetString("app/name", "another");
    // Marks the values in memory: a refused load must leave them as they are and not fill in half
    // of a file.
    player->GetGlobalNode()->SetLong("flags/seen", 1);
    EXPECT_EQ(player->LoadGlobalData(), E_FAIL);
    EXPECT_EQ(player->GetGlobalNode()->GetLong("flags/seen"), 1);
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_EQ(TempFolder::ReadAll(File() + ".damaged"), written);
    EXPECT_EQ(platform::RecordedMessageBoxes().size(), 1u);

    // These six bytes are no complete save file. The name ".damaged" is taken by now, so this file
    // gets ".damaged2" and the first one is not overwritten. A second file means a second message.
    TempFolder::WriteAll(File(), {'Q', 'M', 'V', 0, 1, 2});
    EXPECT_EQ(player->LoadGlobalData(), E_FAIL);
    EXPECT_TRUE(std::filesystem::exists(File() + ".damaged2"));
    EXPECT_EQ(platform::RecordedMessageBoxes().size(), 2u);

    // The next save writes a new file; the kept ones stay.
    systemRoot->SetString("app/name", "brightkettle");
    ASSERT_EQ(player->SaveGlobalData(), S_OK);
    EXPECT_EQ(player->LoadGlobalData(), S_OK);
    EXPECT_EQ(TempFolder::ReadAll(File() + ".damaged"), written);
}

// A path as the engine builds it ("\" before the file name) and as the
// player must read it in a message.
std::string EnginePath(const std::string& osPath) {
    std::string path = osPath;
    // Turns the last "/" into "\", so "dir/gsave.dat" becomes "dir\gsave.dat". The path must
    // contain a "/", otherwise the index would be out of range.
    path[path.rfind('/')] = '\\';
    return path;
}

TEST_F(GlobalDataTest, TheSetAsideMessageNamesThePathAsTheSystemDoes) {
    systemRoot->SetString("global_savedata/filename", EnginePath(File()).c_str());
    TempFolder::WriteAll(File(), {'Q', 'M', 'V', 0, 1, 2});
    EXPECT_EQ(player->LoadGlobalData(), E_FAIL);
    const std::vector<platform::MessageBoxCall> boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The blank after ".damaged" is part of the search, so a longer name such as ".damaged2" would
    // not match.
    EXPECT_NE(boxes[0].text.find(File() + ".damaged "), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].text.find('\\'), std::string::npos) << boxes[0].text;
}

// A write that fails tells the player once, naming the file; it is tried
// again at every later write, and once one succeeded the next failure is
// told again.
TEST_F(GlobalDataTest, AFailedWriteIsToldOnceForEachRunOfFailures) {
    systemRoot->SetString("global_savedata/filename", EnginePath(File()).c_str());
    struct Step {
        bool diskFull;
        HRESULT result;
        std::size_t boxes;  // shown so far
    };
    // The first failure shows a box and the second stays quiet. A success adds no box but ends the
    // run of failures, so the last failure brings the count to two.
    const Step steps[] = {
        {true, E_FAIL, 1}, {true, E_FAIL, 1}, {false, S_OK, 1}, {false, S_OK, 1}, {true, E_FAIL, 2},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(n++);
        // As the first number, 0 makes the save fail and -1 lets it through. The faults are
        // cleared right after the save so that they cannot reach later file work.
        KLibAtomicFileStream::SetFaultsForTesting({step.diskFull ? 0 : -1, false, false, false});
        EXPECT_EQ(player->SaveGlobalData(), step.result);
        KLibAtomicFileStream::SetFaultsForTesting({});
        EXPECT_EQ(platform::RecordedMessageBoxes().size(), step.boxes);
    }
    const std::vector<platform::MessageBoxCall> boxes = platform::RecordedMessageBoxes();
    ASSERT_FALSE(boxes.empty());
    // rfind from position 0 matches at the very start or not at all, so this tests a prefix. What
    // follows the path line is left open.
    EXPECT_EQ(boxes[0].text.rfind("グローバルセーブデータを書き込めませんでした。\n" + File() + "\n", 0), 0u)
        << boxes[0].text;
}

// The save folder deleted while the game runs is made again.
TEST_F(GlobalDataTest, AVanishedFolderIsMadeAgain) {
    // Neither "gone" nor "deeper" exists, so the save has to make two levels of folders, and
    // without a message.
    const std::string file = folder.File("gone/deeper/gsave.dat");
    systemRoot->SetString("global_savedata/filename", EnginePath(file).c_str());
    EXPECT_EQ(player->SaveGlobalData(), S_OK);
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(GlobalDataTest, AFailedSaveKeepsTheOldFile) {
    systemRoot->SetString("global_savedata/filename", File());
    ASSERT_EQ(player->SaveGlobalData(), S_OK);
    const std::vector<std::uint8_t> old = TempFolder::ReadAll(File());
    // Makes the new content differ from the old, so a file replaced in spite of the failure would
    // show in the comparison.
    player->GetGlobalNode()->SetLong("flags/seen", 77);
    KLibAtomicFileStream::SetFaultsForTesting({20, false, false, false});
    EXPECT_EQ(player->SaveGlobalData(), E_FAIL);
    KLibAtomicFileStream::SetFaultsForTesting({});
    EXPECT_EQ(TempFolder::ReadAll(File()), old);
}

}  // namespace
