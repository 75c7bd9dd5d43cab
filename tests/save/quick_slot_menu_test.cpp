// The quick-slot menu on the real player's quick saves: which rows show and
// may be chosen in each mode, how it ends (a row, the last row, a cancel, a
// request waiting), the opening and closing motion, and the preview's wait
// and fades; then the save commands through it: a quick save into a chosen
// slot under the busy box, the overwrite question, a failed save that
// leaves the old file, a quick load after its question, and damaged saves
// refused before the running game is given up (the save/load screen's load
// among them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
#include "game/abort_save.h"
#include "kernel/app_exception.h"
#include "kernel/save_folders.h"
#include "platform/message_boxes/message_box.h"
#include "scenario/sc_player.h"
#include "scenario/sc_records.h"
#include "ui/common_msg_box.h"
#include "save/avg_scenario.h"
#include "save/quick_slot_menu.h"
#include "save/save_screens.h"
#include "scenario/save_file_info.h"
#include "scenario/save_image.h"
#include "tests/save/quick_slot_fixture.h"

namespace quick_slot_menu_test {

namespace fs = std::filesystem;
using namespace quick_slot_fixture;
using Bytes = std::vector<char>;
using save_test_files::Os;
using save_test_files::ReadAll;

class QuickSlotMenuTest : public QuickSlotFixture {
protected:
    // "return" "newgame" with every question it asks answered so; the last
    // question asked.
    std::string NewGameAnswered(std::uint32_t answer, KLIB_SC_SEQ_RESULT result) {
        std::string question;
        beforeFrame = [&](std::int32_t) {
            if (AvgCommonYesNo* asking = Question()) {
                question = asking->GetText();
                keyboard->actions[answer] = kActionHeld;
            }
        };
        EXPECT_EQ(commands->SysCmdReturn("return", "newgame", player.Get()), result);
        AppFrame();
        beforeFrame = nullptr;
        return question;
    }
    std::string Slot(std::int32_t n) {
        char name[32];
        std::snprintf(name, sizeof name, "qsave%02d.sav", n);
        return quick + name;
    }
    // A quick save in slot n, named when a name is given.
    std::string SaveSlot(std::int32_t n, const std::string& name = "") {
        const std::string path = Slot(n);
        EXPECT_EQ(player->SaveToFile(path.c_str(), nullptr), S_OK);
        if (!name.empty()) {
            AVGSaveFileInfo info(path);
            EXPECT_TRUE(info.SetGameName(name));
        }
        EXPECT_TRUE(AVGSaveFileInfo(path).IsValid());
        return path;
    }
    // Cuts the save a few bytes into its state body: header, information and
    // thumbnail stay whole, so every list still shows it as a save.
    void CutBody(const std::string& path) {
        const Bytes bytes = ReadAll(path);
        ASSERT_GT(bytes.size(), kScSaveHeaderSize + 4u);
        const auto at = [&](std::size_t i) {
            std::uint32_t value = 0;
            for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<std::uint8_t>(bytes[i + k]);
            return value;
        };
        const std::size_t thumbnailAt = kScSaveHeaderSize + at(608);
        const std::size_t bodyAt = thumbnailAt + 4 + at(thumbnailAt);
        ASSERT_LT(bodyAt + 8, bytes.size());
        fs::resize_file(Os(path), bodyAt + 8);
    }
    // The text of the message box that is open under the key, or "".
    std::string MessageShown(std::int32_t key) {
        for (AvgCommonMsgBox* box : Open<AvgCommonMsgBox>())
            if (box->GetKey() == key) return TextOf(box->GetTextSprite());
        return "";
    }
    // The frame from which the menu stands open (its rows hung and settled).
    // The rows of a menu that has returned leave the tree at the next frame:
    // a new menu is known by its own first row.
    bool MenuSettled(std::int32_t frame) {
        const std::vector<QSaveDataSelectSprite*> rows = Rows();
        if (rows.empty()) {
            m_menuFrame = -1;
            return false;
        }
        if (rows.back() != m_lastRowSeen) {
            m_lastRowSeen = rows.back();
            m_menuFrame = frame;
        }
        return frame - m_menuFrame >= 15;
    }
    std::int32_t SinceSettled(std::int32_t frame) const { return frame - m_menuFrame - 15; }

private:
    std::int32_t m_menuFrame = -1;
    QSaveDataSelectSprite* m_lastRowSeen = nullptr;
};

TEST_F(QuickSlotMenuTest, RowsShowTheSlotsAndOnlySavesCanBeLoaded) {
    SaveSlot(3, "camp");
    // A damaged save: its header fails, so the slot counts as empty.
    const std::string damaged = SaveSlot(5);
    fs::resize_file(Os(damaged), 611);
    struct Case {
        const char* what;
        std::int32_t mode;
        std::int32_t x0;
        std::vector<bool> enabled;
        std::int32_t focus;  // the focused slot row, -1 none
        const char* last;
    };
    const std::vector<bool> all(10, true);
    std::vector<bool> onlyThird(10, false);
    onlyThird[2] = true;
    const Case cases[] = {
        {"save mode: every row, slot 1 focused although empty", 0, kSaveX, all, 0, "＜セーブ画面を開く＞"},
        {"load mode: only the save", 1, kLoadX, onlyThird, 2, "＜ロード画面を開く＞"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RowSeen> seen;
        std::string last;
        std::int32_t focus = -2;
        std::int32_t lastY = 0;
        beforeFrame = [&](std::int32_t frame) {
            if (!MenuSettled(frame) || !seen.empty()) return;
            focus = -1;
            for (QSaveDataSelectSprite* row : Rows()) {
                seen.push_back(See(*row));
                if (row->HasFocus()) focus = row->GetIndex();
            }
            last = TextOf(LastRow()->GetText());
            std::int32_t x = 0;
            LastRow()->GetPositionXY(x, lastY);
            Release(kActionEscape);
        };
        EXPECT_EQ(save::ShowQuickSlotMenu(c.mode), -1);
        ASSERT_EQ(seen.size(), 10u);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            char number[16];
            std::snprintf(number, sizeof number, "%02d:", static_cast<int>(i) + 1);
            EXPECT_EQ(seen[i].number, number);
            EXPECT_EQ(seen[i].title, i == 2 ? "camp" : "no data");
            EXPECT_EQ(seen[i].date.size(), i == 2 ? 16u : 0u) << seen[i].date;
            EXPECT_EQ(seen[i].enabled, c.enabled[i]);
            EXPECT_TRUE(seen[i].visible);
            EXPECT_EQ(seen[i].x, c.x0);
            EXPECT_EQ(seen[i].y, kTop + static_cast<std::int32_t>(i) * kPitch);
        }
        EXPECT_EQ(focus, c.focus);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(lastY, kTop + 10 * kPitch);
        AppFrame();
        EXPECT_TRUE(Rows().empty()) << "the rows leave with the menu";
        EXPECT_EQ(LastRow(), nullptr);
    }
}

TEST_F(QuickSlotMenuTest, LoadModeWithoutSavesFocusesNothing) {
    std::int32_t enabled = -1;
    bool focused = true;
    beforeFrame = [&](std::int32_t frame) {
        if (!MenuSettled(frame)) return;
        enabled = 0;
        for (QSaveDataSelectSprite* row : Rows()) enabled += row->IsEnable() ? 1 : 0;
        focused = rootJob->GetFocus() != nullptr;
        Release(kActionEscape);
    };
    EXPECT_EQ(save::ShowQuickSlotMenu(1), -1);
    EXPECT_EQ(enabled, 0);
    EXPECT_FALSE(focused);
}

TEST_F(QuickSlotMenuTest, TheMenuEndsOnARowTheLastRowACancelOrAWaitingRequest) {
    SaveSlot(3);
    enum class Act { kClickRow3, kClickRow5, kClickLast, kLeftBeside, kLeftOnDisabledThenRight, kEsc, kPost, kQueue };
    struct Case {
        const char* what;
        std::int32_t mode;
        Act act;
        std::int32_t result;
    };
    const Case cases[] = {
        {"a click on slot 3 in load mode", 1, Act::kClickRow3, 3},
        {"a click on an empty slot in save mode", 0, Act::kClickRow5, 5},
        {"the last row", 1, Act::kClickLast, 0},
        {"a left release beside the rows", 0, Act::kLeftBeside, -1},
        {"a left release on a disabled row stays; the right button ends", 1, Act::kLeftOnDisabledThenRight, -1},
        {"Esc", 0, Act::kEsc, -1},
        {"a request posted meanwhile", 0, Act::kPost, -1},
        {"a request the shell queued meanwhile", 1, Act::kQueue, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool stayedOpen = false;
        beforeFrame = [&](std::int32_t frame) {
            if (!MenuSettled(frame)) return;
            const std::int32_t step = SinceSettled(frame);
            const std::vector<QSaveDataSelectSprite*> rows = Rows();
            switch (c.act) {
                case Act::kClickRow3: ClickStep(*rows[2], step); break;
                case Act::kClickRow5: ClickStep(*rows[4], step); break;
                case Act::kClickLast: ClickStep(*LastRow(), step); break;
                case Act::kLeftBeside:
                    PointAt(500, 400);
                    if (step == 1) Release(kActionLeftButton);
                    break;
                case Act::kLeftOnDisabledThenRight:
                    if (step < 3) ClickStep(*rows[4], step);
                    if (step == 6) stayedOpen = true;
                    if (step == 6) Release(kActionRightButton);
                    break;
                case Act::kEsc: Release(kActionEscape); break;
                case Act::kPost:
                    if (step == 0) player->PostRequest("waiting", "");
                    break;
                case Act::kQueue:
                    if (step == 0) player->QueueRequest("load", "x");
                    break;
            }
        };
        EXPECT_EQ(save::ShowQuickSlotMenu(c.mode), c.result);
        AppFrame();
        if (c.act == Act::kLeftOnDisabledThenRight) {
            EXPECT_TRUE(stayedOpen);
        }
        player->ClearPendingRequest();
        player->ClearQueuedRequest();
    }
}

// The motion at a clock step that lands on the middle of each animation:
// opening at 75 ms (f = 0.75, the rows on their way up from y0 + total),
// closing at 35 ms (f = 0.75 of the way down to y0 + total, half faded).
TEST_F(QuickSlotMenuTest, OpeningSpreadsTheRowsUpwardAndClosingGathersThemFading) {
    const double total = 11.0 * kPitch;
    struct Case {
        const char* what;
        std::uint32_t step;
        bool closing;
        double f;
        std::uint8_t opacity;
    };
    const Case cases[] = {
        {"opening at 75 ms", 75, false, 0.75, 255},
        {"closing at 35 ms", 35, true, 0.75, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        appStep = c.step;
        AppFrame();  // the clock moves by the step from here on
        std::vector<std::vector<RowSeen>> frames;
        beforeFrame = [&](std::int32_t frame) {
            const std::vector<QSaveDataSelectSprite*> rows = Rows();
            if (rows.size() != 10) return;
            std::vector<RowSeen> seen;
            for (QSaveDataSelectSprite* row : rows) seen.push_back(See(*row));
            RowSeen last;
            LastRow()->GetPositionXY(last.x, last.y);
            last.opacity = LastRow()->GetOpacity();
            seen.push_back(last);
            frames.push_back(seen);
            if (MenuSettled(frame)) Release(kActionEscape);
        };
        EXPECT_EQ(save::ShowQuickSlotMenu(0), -1);
        AppFrame();
        std::vector<std::int32_t> expected;
        for (std::int32_t i = 0; i <= 10; ++i) {
            const double y = c.closing ? kTop + c.f * total + (1 - c.f) * i * kPitch
                                       : kTop + (1 - c.f) * total + c.f * i * kPitch;
            expected.push_back(static_cast<std::int32_t>(y));
        }
        bool found = false;
        for (const std::vector<RowSeen>& seen : frames) {
            std::vector<std::int32_t> ys;
            for (const RowSeen& row : seen) ys.push_back(row.y);
            if (ys != expected) continue;
            found = true;
            for (const RowSeen& row : seen) EXPECT_EQ(row.opacity, c.opacity);
            for (std::size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_TRUE(seen[i].visible);
        }
        EXPECT_TRUE(found) << "no frame placed the rows at f = 0.75";
    }
}

// The pointer rests on slot 1 (a save): the preview waits 300 ms, then fades
// in over 200 ms at the pointer. On to slot 2 (a save): slot 1's stays for
// 300 ms more, then fades out in 100 ms while slot 2's fades in. Off the rows
// and back within 100 ms: the wait is only as long as the pointer was away.
TEST_F(QuickSlotMenuTest, ThePreviewWaitsAndFadesBetweenSlots) {
    SaveSlot(1);
    SaveSlot(2);
    struct Sample {
        std::uint32_t ms;
        std::int32_t first;   // fade states of slot 1's and slot 2's previews
        std::int32_t second;
        std::int32_t current;
        std::int32_t x;
        std::int32_t y;
    };
    std::vector<Sample> samples;
    std::uint32_t onFirst = 0;
    std::uint32_t onSecond = 0;
    std::uint32_t left = 0;
    std::uint32_t back = 0;
    beforeFrame = [&](std::int32_t frame) {
        if (!MenuSettled(frame)) return;
        const std::int32_t step = SinceSettled(frame);
        QSaveThumbSprite* preview = Preview();
        const std::vector<QSaveDataSelectSprite*> rows = Rows();
        std::int32_t x = 0;
        std::int32_t y = 0;
        preview->GetPositionXY(x, y);
        samples.push_back({appNow, preview->GetEntry(0)->GetFadeState(), preview->GetEntry(1)->GetFadeState(),
                           preview->GetCurrent(), x, y});
        std::int32_t rx = 0;
        std::int32_t ry = 0;
        if (step == 0) {
            rows[0]->GetPositionXY(rx, ry);
            PointAt(rx + 7, ry + 3);
            onFirst = appNow;
        } else if (step == 60) {
            rows[1]->GetPositionXY(rx, ry);
            PointAt(rx + 9, ry + 4);
            onSecond = appNow;
        } else if (step == 120) {
            PointAt(500, 400);
            left = appNow;
        } else if (step == 125) {
            rows[1]->GetPositionXY(rx, ry);
            PointAt(rx + 9, ry + 4);
            back = appNow;
        } else if (step == 160) {
            Release(kActionEscape);
        }
    };
    EXPECT_EQ(save::ShowQuickSlotMenu(1), -1);
    ASSERT_GT(back, 0u);
    // The first time each state is seen.
    const auto firstTime = [&](auto matches) -> std::uint32_t {
        for (const Sample& s : samples)
            if (matches(s)) return s.ms;
        return 0;
    };
    // The samples are taken before the frame runs: a state set in a frame
    // shows in the next sample, one step (16 ms) later.
    const std::uint32_t firstFadesIn = firstTime([](const Sample& s) { return s.first == 1; });
    EXPECT_GT(firstFadesIn - onFirst, 300u);
    EXPECT_LE(firstFadesIn - onFirst, 300u + 2 * 16u);
    const std::uint32_t firstShown = firstTime([](const Sample& s) { return s.first == 2; });
    EXPECT_GE(firstShown - firstFadesIn, 200u);
    EXPECT_LE(firstShown - firstFadesIn, 200u + 16u);
    for (const Sample& s : samples)
        if (s.current == 0 && s.ms > firstFadesIn) {
            EXPECT_GE(s.x, kLoadX) << "the preview stands at the pointer";
            EXPECT_LT(s.x, kLoadX + 20);
        }
    const std::uint32_t secondFadesIn = firstTime([&](const Sample& s) { return s.ms > onSecond && s.second == 1; });
    EXPECT_GT(secondFadesIn - onSecond, 300u);
    EXPECT_LE(secondFadesIn - onSecond, 300u + 2 * 16u);
    for (const Sample& s : samples) {
        if (s.ms > onSecond && s.ms < secondFadesIn) {
            EXPECT_EQ(s.first, 2) << "the old preview stays while waiting";
        }
        if (s.ms == secondFadesIn) {
            EXPECT_EQ(s.first, 3) << "and fades out as the new one fades in";
        }
    }
    const std::uint32_t firstHidden = firstTime([&](const Sample& s) { return s.ms > onSecond && s.first == 0; });
    EXPECT_GE(firstHidden - secondFadesIn, 100u);
    EXPECT_LE(firstHidden - secondFadesIn, 100u + 16u);
    // Away for five frames (80 ms): back, the preview comes again after 80
    // ms, not 300.
    const std::uint32_t again = firstTime([&](const Sample& s) { return s.ms > back && s.second == 1; });
    ASSERT_GT(again, back);
    EXPECT_LE(again - back, (back - left) + 2 * 16u);
}

// --- The save commands through the menu ---

// "qsave" and "qload" without a slot number (or with text) open the menu in
// their mode; cancelled, nothing is written or loaded, and a request posted
// meanwhile is dropped.
TEST_F(QuickSlotMenuTest, TheMenuCancelledDoesNothingAndDropsWaitingRequests) {
    struct Case {
        const char* what;
        bool load;
        const char* param;
        std::int32_t x0;
    };
    const Case cases[] = {
        {"qsave without a slot", false, "", kSaveX},
        {"qsave with text", false, "abc", kSaveX},
        {"qload without a slot", true, "", kLoadX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int32_t x = -1;
        beforeFrame = [&](std::int32_t frame) {
            if (!MenuSettled(frame) || x >= 0) return;
            std::int32_t y = 0;
            Rows().front()->GetPositionXY(x, y);
            player->PostRequest("waiting", "");
            Release(kActionEscape);
        };
        const KLIB_SC_SEQ_RESULT result = c.load ? commands->SysCmdQuickLoad("qload", c.param, player.Get())
                                                 : commands->SysCmdQuickSave("qsave", c.param, player.Get());
        AppFrame();
        EXPECT_EQ(result, 1);
        EXPECT_EQ(x, c.x0) << "the menu of the mode opened";
        EXPECT_TRUE(fs::is_empty(Os(quick)));
        EXPECT_FALSE(player->HasLoadStream());
        EXPECT_FALSE(player->IsRequestWaiting());
    }
}

// "qsave" without a slot: slot 3 chosen in the menu is written without a
// question (it was free), marked, and the notice names it; chosen again,
// the overwrite question comes, and "no" leaves the file and the request
// posted meanwhile; "yes" writes it anew.
TEST_F(QuickSlotMenuTest, AQuickSaveIntoTheChosenSlotAsksOnlyBeforeOverwriting) {
    struct Case {
        const char* what;
        std::uint32_t answer;  // 0: no question expected
        bool written;
        bool requestKept;
    };
    const Case cases[] = {
        {"a free slot", 0, true, false},
        {"over it, no", AvgCommonYesNo::kActionNo, false, true},
        {"over it, yes", AvgCommonYesNo::kActionYes, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool existed = fs::exists(Os(Slot(3)));
        if (existed) fs::last_write_time(Os(Slot(3)), fs::file_time_type::clock::now() - std::chrono::hours(1));
        const auto before = existed ? fs::last_write_time(Os(Slot(3))) : fs::file_time_type();
        std::string question;
        beforeFrame = [&](std::int32_t frame) {
            if (AvgCommonYesNo* asking = Question()) {
                if (question.empty()) player->PostRequest("waiting", "");
                question = asking->GetText();
                keyboard->actions[c.answer] = kActionHeld;
                return;
            }
            if (MenuSettled(frame)) ClickStep(*Rows()[2], SinceSettled(frame));
        };
        const std::size_t noticesBefore = Notices().size();
        EXPECT_EQ(commands->SysCmdQuickSave("qsave", "", player.Get()), 1);
        AppFrame();  // what the handler opened leaves the tree
        EXPECT_EQ(question, c.answer == 0 ? "" : "クイックセーブデータ 3番に上書きセーブします。\nよろしいですか？");
        ASSERT_TRUE(fs::exists(Os(Slot(3))));
        EXPECT_EQ(fs::last_write_time(Os(Slot(3))) != before, c.written);
        EXPECT_EQ(systemRoot->GetLong("savedata/quicksave/3/exist"), 1);
        const std::vector<std::string> shown = Notices();
        EXPECT_EQ(shown.size(), noticesBefore + (c.written ? 1 : 0));
        if (c.written) {
            EXPECT_EQ(shown.back(), "クイックセーブデータ 3番にセーブしました。");
        }
        EXPECT_EQ(player->IsRequestWaiting(), c.requestKept);
        player->ClearPendingRequest();
    }
}

// A slot number beyond the menu's ten writes its own file ("qsave 12"); "S"
// writes a new normal save with its notice, and at "savedata/maxsavefile"
// normal saves it refuses with the limit's message and writes nothing.
TEST_F(QuickSlotMenuTest, SavesWithoutTheMenuWriteTheirFilesAndSayWhereTheyWent) {
    EXPECT_EQ(commands->SysCmdQuickSave("qsave", "12", player.Get()), 1);
    EXPECT_TRUE(fs::exists(Os(Slot(12))));
    EXPECT_EQ(systemRoot->GetLong("savedata/quicksave/12/exist"), 1);
    ASSERT_FALSE(Notices().empty());
    EXPECT_EQ(Notices().back(), "クイックセーブデータ12番にセーブしました。");

    const std::string normal = GetSaveFolder(kNormalSaveListId, false);
    struct Case {
        const char* what;
        std::int32_t most;
        std::size_t files;
        const char* notice;
    };
    const Case cases[] = {
        {"room for one", 1, 1, "新規データにセーブを行いました。"},
        {"at the limit", 1, 1, nullptr},
        {"room again", 3, 2, "新規データにセーブを行いました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        systemRoot->SetLong("savedata/maxsavefile", c.most);
        const std::size_t noticesBefore = Notices().size();
        EXPECT_EQ(commands->SysCmdSaveNow("savenow", "", player.Get()), 1);
        AppFrame();
        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(Os(normal)), {})), c.files);
        EXPECT_EQ(Notices().size(), noticesBefore + (c.notice ? 1 : 0));
        if (c.notice) {
            EXPECT_EQ(Notices().back(), c.notice);
        }
    }
}

// A full disk while slot 3 is rewritten: the player learns of it, and the
// old save, its mark and the folder stay as they were.
TEST_F(QuickSlotMenuTest, AFailedQuickSaveSaysSoAndKeepsTheOldSave) {
    player->GetConfigNode()->SetLong("control/bypass_conf_save", 1);
    const Bytes old = ReadAll(SaveSlot(3));
    systemRoot->SetLong("savedata/quicksave/3/exist", 7);
    struct Case {
        const char* what;
        KLibAtomicFileStream::Faults faults;
    };
    KLibAtomicFileStream::Faults shortWrite;
    shortWrite.writeLimit = 700;
    KLibAtomicFileStream::Faults sync;
    sync.failSync = true;
    KLibAtomicFileStream::Faults rename;
    rename.failRename = true;
    const Case cases[] = {{"a short write", shortWrite}, {"the sync", sync}, {"the commit", rename}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KLibAtomicFileStream::SetFaultsForTesting(c.faults);
        EXPECT_EQ(commands->SysCmdQuickSave("qsave", "3", player.Get()), 1);
        KLibAtomicFileStream::SetFaultsForTesting({});
        EXPECT_EQ(ReadAll(Slot(3)), old);
        std::vector<std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(Os(quick)))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"qsave03.sav"});
        EXPECT_EQ(systemRoot->GetLong("savedata/quicksave/3/exist"), 7);
        ASSERT_FALSE(Notices().empty());
        EXPECT_EQ(Notices().back(), "セーブに失敗しました。");
    }
}

// "qload" without a slot: slot 3 chosen, the question names it, and "yes"
// hands its file to the player; "no" leaves nothing pending. The last row
// opens the load screen instead, which Esc closes without a choice.
TEST_F(QuickSlotMenuTest, AQuickLoadFromTheMenuAsksAndHandsTheFileOver) {
    const Bytes saved = ReadAll(SaveSlot(3));
    struct Case {
        const char* what;
        bool lastRow;
        std::uint32_t answer;
        KLIB_SC_SEQ_RESULT result;
        bool loaded;
        const char* question;
    };
    const Case cases[] = {
        {"slot 3, yes", false, AvgCommonYesNo::kActionYes, 2, true,
         "クイックセーブデータ 3番をロードします。\nよろしいですか？"},
        {"slot 3, no", false, AvgCommonYesNo::kActionNo, 1, false,
         "クイックセーブデータ 3番をロードします。\nよろしいですか？"},
        {"the last row", true, 0, 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->ClearLoadStream();
        std::string question;
        bool menuSeen = false;
        beforeFrame = [&](std::int32_t frame) {
            if (AvgCommonYesNo* asking = Question()) {
                question = asking->GetText();
                keyboard->actions[c.answer] = kActionHeld;
                return;
            }
            // The last row opened the load screen: Esc closes it unchosen.
            menuSeen = menuSeen || LastRow() != nullptr;
            if (c.lastRow && menuSeen && !LastRow()) {
                Release(kActionEscape);
                return;
            }
            if (!MenuSettled(frame)) return;
            if (c.lastRow)
                ClickStep(*LastRow(), SinceSettled(frame));
            else
                ClickStep(*Rows()[2], SinceSettled(frame));
        };
        EXPECT_EQ(commands->SysCmdQuickLoad("qload", "", player.Get()), c.result);
        AppFrame();
        EXPECT_EQ(question, c.question);
        EXPECT_EQ(player->HasLoadStream(), c.loaded);
        if (c.loaded) {
            ref_ptr<IKStream> stream;
            ASSERT_EQ(player->GetLoadStream(reinterpret_cast<IKStream**>(stream.GetOutAddress())), S_OK);
            Bytes bytes(stream->GetSize());
            stream->Seek(0);
            stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            EXPECT_EQ(bytes, saved);
        }
    }
}

// "loadfile" of a named quick save as the window menu queues it: the
// question carries the slot as given, the name and the file's date; a save
// whose header fails keeps only the first line and is still offered, then
// refused on yes (the damaged saves' own test).
TEST_F(QuickSlotMenuTest, LoadFileAsksWithTheSavesNameAndDate) {
    const std::string named = SaveSlot(3, "camp");
    const std::string damaged = SaveSlot(4);
    fs::resize_file(Os(damaged), 611);
    struct Case {
        std::string param;
        std::string question;
        std::size_t dateChars;  // "YYYY/MM/DD hh:mm" after the label
        bool loaded;
    };
    const Case cases[] = {
        {"q03" + named, "クイックセーブデータ03番をロードします。よろしいですか？\n「camp」\n　保存日時：", 16, true},
        {"q04" + damaged, "クイックセーブデータ04番をロードします。よろしいですか？", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        player->ClearLoadStream();
        std::string question;
        beforeFrame = [&](std::int32_t) {
            if (AvgCommonYesNo* asking = Question()) {
                question = asking->GetText();
                keyboard->actions[AvgCommonYesNo::kActionYes] = kActionHeld;
            }
        };
        EXPECT_EQ(commands->SysCmdLoadFile("loadfile", c.param.c_str(), player.Get()), c.loaded ? 2 : 1);
        AppFrame();
        EXPECT_EQ(question.substr(0, c.question.size()), c.question);
        EXPECT_EQ(question.size(), c.question.size() + c.dateChars) << question;
        EXPECT_EQ(player->HasLoadStream(), c.loaded);
    }
}

// A damaged save chosen for a load, after its question: the whole save is
// read before the run would end, so the load is refused with the message of
// its fault, nothing is handed to the player, the run goes on (1) and the
// file stays as it was. A body cut behind a sound header is the case that
// reaches the load: the menu offers such a slot like any save.
TEST_F(QuickSlotMenuTest, ADamagedSaveIsRefusedWithItsMessageAndTheGameGoesOn) {
    constexpr const char* kHeaderError = "ロードに失敗しました。：ヘッダーエラー";
    constexpr const char* kDataError = "ロードに失敗しました。：データーエラー";
    constexpr const char* kPositionLost =
        "セーブ時の状態に復帰できません。セーブ地点がゲーム内に見つかりませんでした。";
    enum class Damage { CutBody, Empty, CutHeader, HeaderAndAFew, WrongChecksum, PositionGone };
    enum class How { Menu, QuickLoad, LoadFile, QuickLoadEx, BackLastAuto };
    struct Case {
        const char* what;
        Damage damage;
        How how;
        const char* message;
    };
    const Case cases[] = {
        {"the menu's slot 3, its body cut", Damage::CutBody, How::Menu, kDataError},
        {"qload 3, its body cut", Damage::CutBody, How::QuickLoad, kDataError},
        {"qload 3, empty", Damage::Empty, How::QuickLoad, kHeaderError},
        {"qload 3, cut to 611 bytes", Damage::CutHeader, How::QuickLoad, kHeaderError},
        {"qload 3, the header and a few bytes", Damage::HeaderAndAFew, How::QuickLoad, kDataError},
        {"qload 3, a wrong checksum", Damage::WrongChecksum, How::QuickLoad, kHeaderError},
        {"loadfile q03, its body cut", Damage::CutBody, How::LoadFile, kDataError},
        {"qloadex, a wrong checksum", Damage::WrongChecksum, How::QuickLoadEx, kHeaderError},
        {"qload 3, saved at a label the running game's scripts lack", Damage::PositionGone, How::QuickLoad,
         kPositionLost},
        {"backlastauto, the body of this game's last automatic save cut", Damage::CutBody, How::BackLastAuto,
         kDataError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = SaveSlot(3);
        if (c.how == How::BackLastAuto) {
            // The automatic save this game wrote last, as its information
            // block and the game's variables record it.
            path = automatic + "auto201701090805030.sav";
            ASSERT_EQ(player->SaveToFile(path.c_str(), "autosave"), S_OK);
            ref_ptr<IKCDBNode> info = klib_scenario::NewSettingsNode();
            info->SetString("game/uid", "G1");
            info->SetString("save/uid", "S1");
            ASSERT_EQ(player->ReplaceFileSafely(path.c_str(), info.Get()), S_OK);
            player->GetLocalNode()->SetString("game/uid", "G1");
            player->GetLocalNode()->SetString("game/lastautosave/save_uid", "S1");
        }
        switch (c.damage) {
        case Damage::CutBody: CutBody(path); break;
        case Damage::Empty: fs::resize_file(Os(path), 0); break;
        case Damage::CutHeader: fs::resize_file(Os(path), kScSaveHeaderSize - 1); break;
        case Damage::HeaderAndAFew: fs::resize_file(Os(path), kScSaveHeaderSize + 5); break;
        case Damage::PositionGone: {
            // Written by a player whose scripts hold the label; the running
            // game's player has none.
            ref_ptr<save_test_files::SavingPlayer> writer = ref_ptr<save_test_files::SavingPlayer>::New();
            ASSERT_EQ(writer->Init(systemRoot.Get(), false), S_OK);
            ASSERT_EQ(Append(*writer, {kRowHeader, Row("1", "@camp"), Row("2", "", "by the fire")}, "main"), S_OK);
            ASSERT_EQ(writer->StartNewGame("camp"), S_OK);
            writer->UpdateSnapshot("");
            ASSERT_EQ(writer->SaveToFile(path.c_str(), nullptr), S_OK);
            break;
        }
        case Damage::WrongChecksum: {
            std::fstream file(Os(path), std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(532);
            file.put('\x5A');
            break;
        }
        }
        const Bytes before = ReadAll(path);
        player->ClearLoadStream();
        bool asked = false;
        std::string message;
        beforeFrame = [&](std::int32_t frame) {
            if (AvgCommonYesNo* asking = Question()) {
                asked = asked || !asking->GetText().empty();
                keyboard->actions[AvgCommonYesNo::kActionYes] = kActionHeld;
                return;
            }
            if (message.empty()) message = MessageShown(300);
            if (c.how == How::Menu && MenuSettled(frame)) ClickStep(*Rows()[2], SinceSettled(frame));
        };
        KLIB_SC_SEQ_RESULT result = 0;
        switch (c.how) {
        case How::Menu: result = commands->SysCmdQuickLoad("qload", "", player.Get()); break;
        case How::QuickLoad: result = commands->SysCmdQuickLoad("qload", "3", player.Get()); break;
        case How::LoadFile: result = commands->SysCmdLoadFile("loadfile", ("q03" + path).c_str(), player.Get()); break;
        case How::QuickLoadEx: result = commands->SysCmdQuickLoadEx("qloadex", path.c_str(), player.Get()); break;
        case How::BackLastAuto: result = commands->SysCmdBackLastAuto("backlastauto", "", player.Get()); break;
        }
        AppFrame();
        EXPECT_TRUE(asked) << "the load is offered first";
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(result, 1) << "the running game goes on";
        EXPECT_FALSE(player->HasLoadStream());
        EXPECT_EQ(ReadAll(path), before);
        EXPECT_EQ(MessageShown(300), "") << "the message is done";
    }
}

// The save/load screen's load: after its question a save that does not read
// completely is refused with its message and the screen is not left; a
// sound one gives its path.
TEST_F(QuickSlotMenuTest, TheSaveScreensLoadRefusesADamagedSaveAndStays) {
    const std::string sound = SaveSlot(2);
    const std::string cut = SaveSlot(3);
    CutBody(cut);
    const std::string checksum = SaveSlot(4);
    {
        std::fstream file(Os(checksum), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(532);
        file.put('\x5A');
    }
    struct Case {
        std::string path;
        bool chosen;
        const char* message;
    };
    const Case cases[] = {
        {cut, false, "ロードに失敗しました。：データーエラー"},
        {checksum, false, "ロードに失敗しました。：ヘッダーエラー"},
        {sound, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string question;
        std::string message;
        beforeFrame = [&](std::int32_t) {
            if (AvgCommonYesNo* asking = Question()) {
                question = asking->GetText();
                keyboard->actions[AvgCommonYesNo::kActionYes] = kActionHeld;
                return;
            }
            if (message.empty()) message = MessageShown(300);
        };
        std::string out = "unchanged";
        EXPECT_EQ(save::LoadFromListItem(out, c.path), c.chosen);
        AppFrame();
        EXPECT_EQ(question, "ロードしてもよろしいですか？");
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(out, c.chosen ? c.path : "unchanged");
        EXPECT_FALSE(player->HasLoadStream());
    }
}

// A quick save runs under the busy box: from the frame it opens on, every
// frame the handler runs shows it, first with the slot not yet written and
// still after the slot is written; it leaves with the handler.
TEST_F(QuickSlotMenuTest, TheBusyBoxStandsWhileTheQuickSaveIsWritten) {
    constexpr std::int32_t kBusyKey = 1001;
    std::vector<bool> busy;
    std::vector<bool> written;
    beforeFrame = [&](std::int32_t) {
        busy.push_back(MessageShown(kBusyKey) == "セーブ中です……");
        written.push_back(fs::exists(Os(Slot(5))));
    };
    EXPECT_EQ(commands->SysCmdQuickSave("qsave", "5", player.Get()), 1);
    const std::vector<bool> seenBusy = busy;
    const std::vector<bool> seenWritten = written;
    beforeFrame = nullptr;
    const auto opened = std::find(seenBusy.begin(), seenBusy.end(), true);
    ASSERT_NE(opened, seenBusy.end()) << "the busy box never showed";
    const auto from = static_cast<std::size_t>(opened - seenBusy.begin());
    EXPECT_EQ(std::count(opened, seenBusy.end(), false), 0) << "the box closed before the handler ended";
    EXPECT_FALSE(seenWritten[from]) << "the box stands before the write begins";
    EXPECT_TRUE(seenWritten.back()) << "and still after it";
    EXPECT_TRUE(fs::exists(Os(Slot(5))));
    AppFrame();
    EXPECT_EQ(MessageShown(kBusyKey), "");
}

// The game's player in a run, outside system screens, so that its abort save
// is due.
class RunningGame final : public AvgScenario {
public:
    using KLibScenario::m_execCount;
};

// "return" "newgame" asks first: "no" goes on with nothing changed, "yes"
// writes the abort save and ends the run with the new game's code. When that
// save cannot be written (a full disk; the first question bypassed) it asks
// again, saying what is lost: "no" keeps the game, "yes" leaves it all the
// same.
TEST_F(QuickSlotMenuTest, ANewGameAsksFirstAndAgainWhenItsAbortSaveFailed) {
    const std::string first = "現在のゲームを中断して新たにゲームを開始します。\nよろしいですか？";
    const std::string again =
        "中断セーブに失敗しました。\n新たにゲームを開始すると、最後にセーブしてからの進行状況は失われます。\n"
        "よろしいですか？";
    systemRoot->SetLong("savedata/history/abort", 1);
    ref_ptr<RunningGame> game = ref_ptr<RunningGame>::New();
    ASSERT_EQ(game->Init(systemRoot.Get(), false), S_OK);
    ASSERT_EQ(game->StartNewGame(nullptr), S_OK);
    game->SetFlag("%sysmode%", 0);
    game->m_execCount = 1;
    SetScenarioPlayerForTests(game.Get());
    struct Case {
        bool diskFull;
        std::uint32_t answer;
        KLIB_SC_SEQ_RESULT result;
        const char* code;
        const std::string& question;
        std::size_t abortSaves;
    };
    const Case cases[] = {
        {false, AvgCommonYesNo::kActionNo, 1, "", first, 0},
        {false, AvgCommonYesNo::kActionYes, 2, "@@_Abort_for_Newgame_", first, 1},
        {true, AvgCommonYesNo::kActionNo, 1, "", again, 0},
        {true, AvgCommonYesNo::kActionYes, 2, "@@_Abort_for_Newgame_", again, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.diskFull ? "full " : "") + c.code);
        fs::remove_all(Os(automatic));
        game->UpdateSnapshot("");
        systemRoot->SetString("exit/code", "");
        player->GetConfigNode()->SetLong("control/bypass_conf_abort", c.diskFull ? 1 : 0);
        KLibAtomicFileStream::SetFaultsForTesting({c.diskFull ? 0 : -1, false, false, false});
        const std::string question = NewGameAnswered(c.answer, c.result);
        KLibAtomicFileStream::SetFaultsForTesting({});
        EXPECT_EQ(question, c.question);
        EXPECT_EQ(std::string(systemRoot->GetString("exit/code")), c.code);
        std::error_code none;
        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(Os(automatic), none), {})),
                  c.abortSaves);
    }
    game->m_execCount = 0;
    SetScenarioPlayerForTests(player.Get());
}

// The automatic save before a choice: its notice when written, a notice of
// the failure in its place when the disk is full (the game goes on), none
// when no save was due.
TEST_F(QuickSlotMenuTest, AnAutomaticSaveTellsItsOutcome) {
    systemRoot->SetLong("savedata/history/autosave", 10);
    ref_ptr<AvgScenario> game = ref_ptr<AvgScenario>::New();
    ASSERT_EQ(game->Init(systemRoot.Get(), false), S_OK);
    ASSERT_EQ(game->StartNewGame(nullptr), S_OK);
    SetScenarioPlayerForTests(game.Get());
    struct Case {
        const char* what;
        bool diskFull;
        bool justLoaded;
        HRESULT result;
        const char* notice;  // none: no notice
    };
    const Case cases[] = {
        {"written", false, false, S_OK, "オートセーブしました。"},
        {"the disk full", true, false, klib_scenario::kScSaveNotWritten, "オートセーブに失敗しました。"},
        {"unchanged since its load", false, true, E_FAIL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game->NewSaveUid();
        if (c.justLoaded)
            game->GetLocalNode()->SetString("autosave/lastload_saveuid", game->GetLocalNode()->GetString("game/save/uid"));
        game->UpdateSnapshot("autosave");
        const std::size_t noticesBefore = Notices().size();
        KLibAtomicFileStream::SetFaultsForTesting({c.diskFull ? 0 : -1, false, false, false});
        EXPECT_EQ(game->AutoSavePoint(), c.result);
        KLibAtomicFileStream::SetFaultsForTesting({});
        ASSERT_EQ(Notices().size(), noticesBefore + (c.notice ? 1 : 0));
        if (c.notice) {
            EXPECT_EQ(Notices().back(), c.notice);
        }
    }
    SetScenarioPlayerForTests(player.Get());
}

// Another copy of the game on the same save folder: while this one writes
// its new save, the other's new save lands under the name this one chose.
class RacedPlayer : public save_test_files::SavingPlayer {
public:
    HRESULT SaveToStream(IKStream* stream, const char* dataName) override {
        if (raced) {
            const std::string taken = MakeNormalSaveFileName();
            raced = false;
            const HRESULT other = SaveToFile(taken.c_str(), dataName);
            if (FAILED(other)) return other;
            otherSave = save_test_files::ReadAll(taken);
            otherPath = taken;
        }
        return save_test_files::SavingPlayer::SaveToStream(stream, dataName);
    }
    bool raced = false;
    std::string otherPath;
    std::vector<char> otherSave;
};

// Two new saves in one second, the second writer's name taken by the first
// meanwhile: neither replaces the other, both are told written, and each
// file is its own writer's.
TEST_F(QuickSlotMenuTest, ANewSaveWhoseNameAnotherCopyTookGoesUnderTheNextName) {
    ref_ptr<RacedPlayer> game = ref_ptr<RacedPlayer>::New();
    ASSERT_EQ(game->Init(systemRoot.Get(), false), S_OK);
    ASSERT_EQ(game->StartNewGame(nullptr), S_OK);
    game->NewSaveUid();
    game->UpdateSnapshot("");
    SetScenarioPlayerForTests(game.Get());
    const std::string normal = GetSaveFolder(kNormalSaveListId, false);
    fs::remove_all(Os(normal));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        game->raced = true;
        const std::size_t noticesBefore = Notices().size();
        EXPECT_EQ(commands->SysCmdSaveNow("savenow", "", game.Get()), 1);
        AppFrame();
        ASSERT_EQ(Notices().size(), noticesBefore + 1);
        EXPECT_EQ(Notices().back(), "新規データにセーブを行いました。");
        EXPECT_EQ(save_test_files::ReadAll(game->otherPath), game->otherSave) << "the other copy's save stays whole";
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(Os(normal))) {
        names.push_back(entry.path().filename().string());
        EXPECT_TRUE(AVGSaveFileInfo(entry.path().string()).IsValid()) << names.back();
    }
    // Six saves, each under a name of its own.
    EXPECT_EQ(names.size(), 6u);
    SetScenarioPlayerForTests(player.Get());
}

// A folder that refuses the sync of its entries (a network or user-space
// file system) after the save was placed: the save is written, once, and
// the player is told so.
TEST_F(QuickSlotMenuTest, ASavePlacedWhereTheFolderRefusesItsSyncIsToldWritten) {
    player->GetConfigNode()->SetLong("control/bypass_conf_save", 1);
    systemRoot->SetLong("savedata/history/autosave", 10);
    ref_ptr<AvgScenario> game = ref_ptr<AvgScenario>::New();
    ASSERT_EQ(game->Init(systemRoot.Get(), false), S_OK);
    ASSERT_EQ(game->StartNewGame(nullptr), S_OK);
    game->NewSaveUid();
    game->UpdateSnapshot("autosave");
    struct Case {
        const char* what;
        std::function<void()> save;
        std::string folder;
        const char* notice;
    };
    const Case cases[] = {
        {"a new save", [&] { commands->SysCmdSaveNow("savenow", "", player.Get()); },
         GetSaveFolder(kNormalSaveListId, false), "新規データにセーブを行いました。"},
        {"a quick save", [&] { commands->SysCmdQuickSave("qsave", "3", player.Get()); }, quick,
         "クイックセーブデータ 3番にセーブしました。"},
        {"an automatic save",
         [&] {
             SetScenarioPlayerForTests(game.Get());
             EXPECT_EQ(game->AutoSavePoint(), S_OK);
             SetScenarioPlayerForTests(player.Get());
         },
         automatic, "オートセーブしました。"},
    };
    KLibAtomicFileStream::Faults refused;
    refused.failFolderSync = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Os(c.folder));
        fs::create_directories(Os(c.folder));
        const std::size_t noticesBefore = Notices().size();
        KLibAtomicFileStream::SetFaultsForTesting(refused);
        c.save();
        KLibAtomicFileStream::SetFaultsForTesting({});
        AppFrame();
        EXPECT_EQ(std::distance(fs::directory_iterator(Os(c.folder)), {}), 1);
        ASSERT_EQ(Notices().size(), noticesBefore + 1);
        EXPECT_EQ(Notices().back(), c.notice);
    }
}

// The save root deleted while the game runs: a quick save and a new save
// each make their folder again and write their file.
TEST_F(QuickSlotMenuTest, SavesMakeAVanishedFolderAgain) {
    const std::string root = folders.GetFilePath("");
    struct Case {
        const char* what;
        std::function<void()> save;
        std::string folder;
        const char* notice;
    };
    const Case cases[] = {
        {"a quick save", [&] { commands->SysCmdQuickSave("qsave", "3", player.Get()); }, quick,
         "クイックセーブデータ 3番にセーブしました。"},
        {"a new save", [&] { commands->SysCmdSaveNow("savenow", "", player.Get()); },
         GetSaveFolder(kNormalSaveListId, false), "新規データにセーブを行いました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Os(root));
        c.save();
        AppFrame();
        EXPECT_EQ(std::distance(fs::directory_iterator(Os(c.folder)), {}), 1);
        ASSERT_FALSE(Notices().empty());
        EXPECT_EQ(Notices().back(), c.notice);
    }
}

// The quit answered while "セーブ中です……" stands (in the frames that open
// the box, before the file is written) waits for the save: the asked-for save
// is written, and the quit is carried out after it. For S, a quick save and
// the save screen's save.
TEST_F(QuickSlotMenuTest, AQuitDuringTheBusyBoxWaitsForTheSave) {
    constexpr std::int32_t kBusyKey = 1001;
    player->GetConfigNode()->SetLong("control/bypass_conf_save", 1);
    const std::string normal = GetSaveFolder(kNormalSaveListId, false) + "\\";
    const std::string screenSave = normal + "save201701010908050.sav";
    struct Case {
        const char* what;
        std::function<void()> save;
        std::string folder;
    };
    const Case cases[] = {
        {"S", [&] { commands->SysCmdSaveNow("savenow", "", player.Get()); }, normal},
        {"a quick save", [&] { commands->SysCmdQuickSave("qsave", "4", player.Get()); }, quick},
        {"the save screen", [&] { save::SaveToListItem(screenSave); }, normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Os(normal));
        fs::create_directories(Os(normal));
        fs::remove_all(Os(quick));
        fs::create_directories(Os(quick));
        // A new run of the application for each case: a quit carried out
        // ends its frames for good.
        app = ref_ptr<HookedApp>::New();
        app->hook = [this] { AppFrame(); };
        RegisterAppWithManager(app.Get());
        SetCurrentSpecialFolderSource([this] { return &folders; });
        bool quitAsked = false;
        bool writtenAtQuit = true;
        beforeFrame = [&](std::int32_t) {
            if (quitAsked || MessageShown(kBusyKey) != "セーブ中です……") return;
            quitAsked = true;
            writtenAtQuit = std::distance(fs::directory_iterator(Os(c.folder)), {}) != 0;
            app->Quit(0);
        };
        bool quit = false;
        try {
            c.save();
            app->DoFrame();
        } catch (const KLibAppQuitException&) {
            quit = true;
        }
        beforeFrame = nullptr;
        ASSERT_TRUE(quitAsked) << "the busy box never stood";
        EXPECT_FALSE(writtenAtQuit) << "the quit came before the write";
        EXPECT_TRUE(quit) << "the quit was carried out";
        EXPECT_EQ(std::distance(fs::directory_iterator(Os(c.folder)), {}), 1) << "the save was written";
    }
}

// A system box answered "no" (the quit's question).
class AnsweringNo final : public platform::MessageBoxBackend {
public:
    platform::MessageBoxResult Show(void*, const std::string&, const std::string&, platform::MessageBoxButtons,
                                    platform::MessageBoxResult) override {
        return platform::MessageBoxResult::No;
    }
};

// The save root's path taken by a file from the start (as a read-only home
// leaves the game without one): S says "セーブに失敗しました。", the automatic
// save before a choice "オートセーブに失敗しました。", and a quit, a return to
// the title and a new game each ask as for an abort save that failed.
TEST_F(QuickSlotMenuTest, WithoutASaveRootEverySaveSaysSo) {
    const fs::path root = fs::path(Os(folders.GetFilePath(""))).parent_path();
    fs::remove_all(root);
    std::ofstream(root) << "in the way";
    systemRoot->SetLong("savedata/history/autosave", 10);
    systemRoot->SetLong("savedata/history/abort", 1);
    ref_ptr<RunningGame> game = ref_ptr<RunningGame>::New();
    ASSERT_EQ(game->Init(systemRoot.Get(), false), S_OK);
    ASSERT_EQ(game->StartNewGame(nullptr), S_OK);
    game->SetFlag("%sysmode%", 0);
    game->m_execCount = 1;
    SetScenarioPlayerForTests(game.Get());

    const std::size_t noticesBefore = Notices().size();
    EXPECT_EQ(commands->SysCmdSaveNow("savenow", "", game.Get()), 1);
    AppFrame();
    ASSERT_EQ(Notices().size(), noticesBefore + 1) << "S";
    EXPECT_EQ(Notices().back(), "セーブに失敗しました。");

    game->NewSaveUid();
    game->UpdateSnapshot("autosave");
    EXPECT_EQ(game->AutoSavePoint(), klib_scenario::kScSaveNotWritten);
    ASSERT_EQ(Notices().size(), noticesBefore + 2) << "the choice";
    EXPECT_EQ(Notices().back(), "オートセーブに失敗しました。");

    struct Case {
        AbortLeaving leaving;
        const char* question;
    };
    const Case cases[] = {
        {AbortLeaving::kQuit,
         "中断セーブに失敗しました。\n終了すると、最後にセーブしてからの進行状況は失われます。\n"
         "終了してもよろしいですか？"},
        {AbortLeaving::kToTitle,
         "中断セーブに失敗しました。\nタイトル画面へ戻ると、最後にセーブしてからの進行状況は失われます。\n"
         "よろしいですか？"},
        {AbortLeaving::kNewGame,
         "中断セーブに失敗しました。\n新たにゲームを開始すると、最後にセーブしてからの進行状況は失われます。\n"
         "よろしいですか？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        // The quit asks in a system box, answered "no"; the others in the
        // game's own yes/no, answered "no" as well.
        platform::ClearRecordedMessageBoxes();
        platform::SetMessageBoxBackend(std::make_unique<AnsweringNo>());
        std::string asked;
        beforeFrame = [&](std::int32_t) {
            if (AvgCommonYesNo* question = Question()) {
                asked = question->GetText();
                keyboard->actions[AvgCommonYesNo::kActionNo] = kActionHeld;
            }
        };
        game->UpdateSnapshot("");
        EXPECT_FALSE(SaveAbortOrAskToLeave(*game, c.leaving)) << "no keeps the game";
        AppFrame();
        beforeFrame = nullptr;
        platform::SetMessageBoxBackend(nullptr);
        const std::vector<platform::MessageBoxCall> boxes = platform::RecordedMessageBoxes();
        if (c.leaving == AbortLeaving::kQuit) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes.front().text, c.question);
        } else {
            EXPECT_EQ(asked, c.question);
        }
    }
    EXPECT_TRUE(fs::is_regular_file(root)) << "nothing was made in the file's place";
    game->m_execCount = 0;
    SetScenarioPlayerForTests(player.Get());
}

}  // namespace quick_slot_menu_test
