// Script errors with their position, the script log, and state dumps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/string_util.h"
#include "scenario/node_dump.h"
#include "tests/fixtures/stream_contents.h"
#include "tests/scenario/scenario_test_support.h"

namespace {

class ScriptErrorTest : public InitializedPlayerTest {
protected:
    void SetUp() override {
        InitializedPlayerTest::SetUp();
    }

    // Each call writes to a stream of its own, so the text holds just the sections of these flags.
    std::string Dump(std::uint32_t flags) {
        ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
        EXPECT_EQ(player->DumpState(stream.Get(), flags), S_OK);
        return StreamText(stream.Get());
    }
};

TEST_F(ScriptErrorTest, PrefixNamesThePosition) {
    // The header is row 0, so "12,@here" is row 4 with line number 12; the last prefix shows both
    // as "(4):12".
    ASSERT_EQ(Append(*player, {"%line%,%seq%", "1,", "2,", "3,", "12,@here"}, "main"), S_OK);
    player->ReportScriptError("none");
    player->m_stack.emplace_back();
    player->ReportScriptError("fresh");
    ASSERT_EQ(player->SetExecPos(player->m_labels.at("here")), S_OK);
    player->ReportScriptError("table");
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"none", "mem[(-1):0] fresh", "file[main(4):12] table"}));
}

TEST_F(ScriptErrorTest, MessagesAreShownAsTheyAre) {
    // The message is plain text here, not a format. ErrorF formats once, so percent signs inside
    // an argument come out unchanged.
    player->ReportScriptError("100%d %s");
    player->ErrorF("label %s", "%n%s");
    player->ErrorBoxF("value %d", 5);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"100%d %s", "label %n%s", "value 5"}));
}

TEST_F(ScriptErrorTest, LongMessagesAreReportedWhole) {
    // Long enough that a fixed buffer of a usual size would cut the message and lose its closing
    // ");".
    const std::string label(5000, 'L');
    player->ErrorF("go:指定ラベルが見つからない:(%s);", label.c_str());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"go:指定ラベルが見つからない:(" + label + ");"});
}

TEST_F(ScriptErrorTest, ScriptLogAndBoxAreIndependent) {
    ref_ptr<KLibMemStream> log = ref_ptr<KLibMemStream>::New();
    // The flag decides whether script errors also show a box: with false they go to the log alone,
    // with true to both.
    player->SetScriptLog(log.Get(), false);
    player->ErrorF("first %d", 1);
    player->ReportScriptError("second");
    // The box of a failed write is no script error: it still shows.
    player->ErrorBoxF("box");
    EXPECT_EQ(StreamText(log.Get()), "first 1\r\nsecond\r\n");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"box"});

    player->SetScriptLog(log.Get(), true);
    player->ReportScriptError("third");
    EXPECT_EQ(StreamText(log.Get()), "first 1\r\nsecond\r\nthird\r\n");
    EXPECT_EQ(BoxTexts().back(), "third");

    // Without a log the earlier stream must not grow any more.
    player->SetScriptLog(nullptr, true);
    player->ReportScriptError("fourth");
    EXPECT_EQ(StreamText(log.Get()), "first 1\r\nsecond\r\nthird\r\n");
}

TEST_F(ScriptErrorTest, EmptyFlagsWriteNothing) { EXPECT_EQ(Dump(0), ""); }

TEST_F(ScriptErrorTest, SequenceSectionListsTheFramesWithTheTopStarred) {
    player->GetLocalNode()->SetString("game/chapter/title", "序章");
    // Frames are listed from the bottom of the stack up, so label2, pushed last, is the top and
    // carries the star. The chapter title comes from the local node and is the same on each line.
    for (int i = 0; i < 3; ++i) {
        ScExecPtr frame;
        frame.pos.labelKey = FormatString("label%d", i);
        frame.lineNo = 10 + i;
        player->m_stack.push_back(frame);
    }
    EXPECT_EQ(Dump(kScDumpSequence),
              "\n[シーケンス情報]\n"
              "[  00] ラベル:label0 行番号:10 （章タイトル:\"序章\"） \n"
              "[  01] ラベル:label1 行番号:11 （章タイトル:\"序章\"） \n"
              "[★02] ラベル:label2 行番号:12 （章タイトル:\"序章\"） \n");
    player->m_stack.clear();
    EXPECT_EQ(Dump(kScDumpSequence), "\n[シーケンス情報]\n");
}

// Twelve entries are stored; n0 to n9 are shown, and n10 and n11 are left out.
TEST_F(ScriptErrorTest, HistorySectionShowsTheFirstTenEntries) {
    for (int i = 0; i < 12; ++i) {
        ref_ptr<IKCDBNode> entry = klib_scenario::NewSettingsNode();
        entry->SetString("text/name", FormatString("n%d", i));
        entry->SetString("text/text", FormatString("t%d", i));
        player->m_history.push_back(entry);
    }
    std::string expected = "\n[ヒストリー要約]\n";
    // A full-width space stands between name and text.
    for (int i = 0; i < 10; ++i) expected += FormatString("[%02d]n%d　t%d\n", i, i, i);
    EXPECT_EQ(Dump(kScDumpHistory), expected);
}

TEST_F(ScriptErrorTest, SectionsFollowTheirOwnOrder) {
    player->GetScenarioNode()->SetLong("p", 1);
    // The flags are one bit set, so the order they are named in means nothing: the output is
    // history, project, system.
    const std::string dump = Dump(kScDumpHistory | kScDumpSystem | kScDumpProject);
    const std::size_t history = dump.find("[ヒストリー要約]");
    const std::size_t project = dump.find("[テーブルCDB]");
    const std::size_t system = dump.find("[システムCDB]");
    ASSERT_NE(history, std::string::npos);
    ASSERT_NE(project, std::string::npos);
    ASSERT_NE(system, std::string::npos);
    EXPECT_LT(history, project);
    EXPECT_LT(project, system);
}

TEST_F(ScriptErrorTest, MissingNodesLeaveTheirSectionsOut) {
    player->m_pageState.page.Reset();
    EXPECT_EQ(Dump(kScDumpPage), "");
    // After Clear the local, global, project and system nodes are gone, and their sections leave
    // not even a heading.
    ASSERT_EQ(player->Clear(), S_OK);
    EXPECT_EQ(Dump(kScDumpLocal | kScDumpGlobal | kScDumpProject | kScDumpSystem), "");
    // The two sections that always have their header.
    EXPECT_EQ(Dump(kScDumpSequence | kScDumpHistory), "\n[シーケンス情報]\n\n[ヒストリー要約]\n");
}

TEST_F(ScriptErrorTest, NodeSectionsHoldTheTextDump) {
    player->GetPageNode()->SetString("text/text", "hello");
    const std::string dump = Dump(kScDumpPage | kScDumpPrevPage);
    // The current page has to open the dump; the previous page's section may stand anywhere after
    // it.
    EXPECT_EQ(dump.rfind("\n[現在のページ情報]\n", 0), 0u);
    EXPECT_NE(dump.find("hello"), std::string::npos);
    EXPECT_NE(dump.find("\n[一つ前のページ情報]\n"), std::string::npos);
}

TEST_F(ScriptErrorTest, DumpToFile) {
    const std::string path = home.Root() + "/debug.txt";
    EXPECT_EQ(player->DumpStateToFile(path.c_str(), kScDumpSequence), S_OK);
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "\n[シーケンス情報]\n");

    const std::string unreachable = home.Root() + "/missing/folder/debug.txt";
    // The folders in between do not exist and are not made for the dump.
    EXPECT_EQ(player->DumpStateToFile(unreachable.c_str(), kScDumpSequence), E_FAIL);
    EXPECT_EQ(player->DumpState(nullptr, kScDumpSequence), E_FAIL);
}

TEST_F(ScriptErrorTest, NodeDumpToFileReplacesTheFile) {
    const std::string path = home.Root() + "/node.txt";
    // The unnamed stream closes at the end of this statement, so the old text is on disk before
    // the dump. Being longer, it would leave a tail if the file were not emptied first.
    std::ofstream(path) << "old content that is longer than the dump";
    ref_ptr<IKCDBNode> node = klib_scenario::NewSettingsNode();
    node->SetLong("value", 42);
    EXPECT_EQ(DumpNodeToFile(path.c_str(), node.Get()), S_OK);

    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ref_ptr<KLibMemStream> expected = ref_ptr<KLibMemStream>::New();
    // The expected text comes from the node itself, so the test does not depend on the layout of a
    // dump. The search for "42" rules out two empty texts being equal.
    node->DebugDump(expected.Get(), 0);
    EXPECT_EQ(text, StreamText(expected.Get()));
    EXPECT_NE(text.find("42"), std::string::npos);

    const std::string unreachable = home.Root() + "/missing/folder/node.txt";
    EXPECT_EQ(DumpNodeToFile(unreachable.c_str(), node.Get()), E_FAIL);
    EXPECT_EQ(DumpNodeToFile(path.c_str(), nullptr), E_FAIL);
}

}  // namespace
