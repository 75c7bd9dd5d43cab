// The debug link: reading the blocks, the window hook, the scene the rows
// above a line leave, and whole links on a recording window, driven frame by
// frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/window.h"
#include "kernel/app_exception.h"
#include "platform/window/window_messages.h"
#include "scenario/debug_link.h"
#include "tests/fixtures/null_devices.h"
#include "tests/scenario/scenario_test_support.h"
#include "tests/scenario/test_director.h"

namespace {

using klib_scenario::DebugBlock;

// Tests the debug link from block parsing up to whole runs. A block is a begin marker with a line
// end, a command and an end marker; ReadDebugBlock sorts it into a kind with a body or a file and
// line. For whole links, RecordingWindow passes blocks to the hooks the link installs, while the
// fixture supplies keys, music and a director that records pages. RunLink drives everything by
// frame: the step sends blocks or releases keys, then the root job runs.
const std::string kBegin = std::string(klib_scenario::kDebugBegin) + "\r\n";
const std::string kEnd = klib_scenario::kDebugEnd;

// Adds no line end before the end marker, so a command without its own runs straight into the
// marker. Some cases rely on that.
std::string Block(const std::string& command) { return kBegin + command + kEnd; }

TEST(DebugBlockTest, Reading) {
    struct Case {
        std::string data;
        DebugBlock::Kind kind;
        std::string body;
    };
    // A missing end marker or a byte before the begin marker makes the data bad. The end row
    // matches in any case, as End and END show. In the sixth case mixed line ends become CRLF and
    // empty lines drop out, leaving a, b and c on a line each.
    const std::vector<Case> cases = {
        {std::string(klib_scenario::kDebugBegin) + "exec_this\r\n", DebugBlock::kBadData, ""},
        {" " + Block("exec_this\r\nbegin\r\nend\r\n"), DebugBlock::kBadData, ""},
        {Block("exec_this\r\nrows\r\nend\r\n"), DebugBlock::kNoBegin, ""},
        {Block("exec_this\r\nbegin\r\na,b\r\n"), DebugBlock::kNoEnd, ""},
        {Block("exec_this\r\nbegin\r\na,b\r\nEnd\r\n"), DebugBlock::kExecThis, "a,b\r\n"},
        {Block("exec_this\r\nbegin\r\na\r\r\n\r\nb\rc\nEND\r\n"), DebugBlock::kExecThis, "a\r\nb\r\nc\r\n"},
        {Block("exec_that\r\n"), DebugBlock::kBadCommand, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const DebugBlock block = klib_scenario::ReadDebugBlock(c.data);
        EXPECT_EQ(block.kind, c.kind);
        EXPECT_EQ(block.body, c.body);
    }
}

TEST(DebugBlockTest, ExecFromNamesFileAndLine) {
    struct Case {
        std::string command;
        std::string file;
        std::int32_t line;
    };
    // The second case has no line end, and the number still reads as -3 with the marker behind it.
    // Without a second comma the marker becomes part of the file name. A line that is missing or
    // not a number reads as 0.
    for (const Case& c : std::vector<Case>{{"exec_from,main,12\r\n", "main", 12},
                                           {"exec_from,none,-3", "none", -3},
                                           {"exec_from,main,x", "main", 0},
                                           {"exec_from,main", "main" + kEnd, 0}}) {
        SCOPED_TRACE(c.command);
        const DebugBlock block = klib_scenario::ReadDebugBlock(Block(c.command));
        EXPECT_EQ(block.kind, DebugBlock::kExecFrom);
        EXPECT_EQ(block.file, c.file);
        EXPECT_EQ(block.line, c.line);
    }
}

TEST(DebugBlockTest, ExecFromLinesAtTheEndsOfTheRange) {
    // The link seeks the row before the line, so the lowest 32-bit number
    // and anything outside the range are refused rather than wrapped.
    struct Case {
        std::string number;
        DebugBlock::Kind kind;
        std::int32_t line;
    };
    for (const Case& c : std::vector<Case>{{"2147483647", DebugBlock::kExecFrom, INT32_MAX},
                                           {"-2147483647", DebugBlock::kExecFrom, INT32_MIN + 1},
                                           {"-2147483648", DebugBlock::kBadCommand, 0},
                                           {"2147483648", DebugBlock::kBadCommand, 0},
                                           {"-9223372036854775808", DebugBlock::kBadCommand, 0},
                                           {"99999999999999999999999", DebugBlock::kBadCommand, 0},
                                           {"-99999999999999999999999", DebugBlock::kBadCommand, 0}}) {
        SCOPED_TRACE(c.number);
        const DebugBlock block = klib_scenario::ReadDebugBlock(Block("exec_from,main," + c.number + "\r\n"));
        EXPECT_EQ(block.kind, c.kind);
        EXPECT_EQ(block.line, c.line);
    }
}

TEST(DebugBlockTest, OnlyMarkedBlocksReachTheLink) {
    EXPECT_TRUE(klib_scenario::IsDebugBlock(Block("exec_this\r\n")));
    EXPECT_FALSE(klib_scenario::IsDebugBlock(kBegin + "exec_this\r\n"));
    EXPECT_FALSE(klib_scenario::IsDebugBlock(" " + Block("x")));
    // The string is built by count because a literal holding only a zero byte would convert to an
    // empty string and test something else.
    EXPECT_FALSE(klib_scenario::IsDebugBlock(kBegin + std::string(1, '\0') + kEnd));
    // The end marker counts only after the begin marker.
    EXPECT_FALSE(klib_scenario::IsDebugBlock(std::string(klib_scenario::kDebugBegin).substr(0, 10)));
}

// A window that keeps its title and hooks, and hands a block to its hooks as
// the platform's channel does.
class RecordingWindow final : public NullWindow {
public:
    // Copies at most size - 1 bytes and always ends the text when it succeeds: size 4 gives three
    // bytes and the terminator. The cut is by bytes, so it can fall inside a character.
    HRESULT GetText(char* buffer, std::int32_t size) override {
        if (!buffer || size <= 0) return E_FAIL;
        const std::size_t n = std::min<std::size_t>(title.size(), static_cast<std::size_t>(size - 1));
        title.copy(buffer, n);
        buffer[n] = '\0';
        return S_OK;
    }
    HRESULT SetText(const char* text) override {
        title = text;
        titles.push_back(title);
        return S_OK;
    }
    // Keeps a bare pointer without taking a reference, so a hook has to be removed before its
    // object goes.
    HRESULT AddHook(IKWindowHook* hook) override {
        hooks.push_back(hook);
        return S_OK;
    }
    // Succeeds for an unknown hook too, and drops every copy of a hook that was added twice.
    HRESULT RemoveHook(IKWindowHook* hook) override {
        std::erase(hooks, hook);
        return S_OK;
    }
    // Delivers the bytes synchronously: the record and the data it points to are valid only during
    // the call, so a hook that needs them later must copy them. The length travels separately, so
    // zero bytes pass through.
    void Send(const std::string& bytes) {
        platform::COPYDATASTRUCT record;
        record.cbData = static_cast<DWORD>(bytes.size());
        record.lpData = bytes.data();
        KLibWindowCallbackInfo info;
        // Walks a copy of the list, because a hook may add or remove hooks while it handles the
        // message and would invalidate the loop.
        for (IKWindowHook* hook : std::vector<IKWindowHook*>(hooks))
            hook->Invoke(nullptr, platform::WM_COPYDATA, 0, reinterpret_cast<std::intptr_t>(&record), info);
    }

    // The link replaces this title while it runs, and the tests expect exactly this text back
    // afterwards.
    std::string title = "ゲーム";
    std::vector<std::string> titles;
    std::vector<IKWindowHook*> hooks;
};

using ScriptedKeys = ReleasedActionInput;

class RecordingMusic final : public NullMusicMng {
public:
    HRESULT Stop(std::uint32_t fade) override {
        stops.push_back(fade);
        return S_OK;
    }
    std::vector<std::uint32_t> stops;
};

class DebugLinkTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // Published before the player first looks for them.
        mng->RegisterInstance(IID_IKWindow, window.Get());
        mng->RegisterInstance(IID_IKInput, keys.Get());
        mng->RegisterInstance(IID_IKMusicMng, music.Get());
        player = InitializedPlayer();
        app = MakeHeadlessAppCurrent();
        // The source captures the fixture and hands out its folders, so it is usable only while
        // the fixture lives.
        SetCurrentSpecialFolderSource([this] { return &folders; });
        director = ref_ptr<TestDirector>::New();
    }
    // The director and player go first, while what the base fixture set up for them still stands.
    void TearDown() override {
        director.Reset();
        player.Reset();
        ScenarioTest::TearDown();
    }

    // Runs the link; the step sees every frame and acts on some.
    // The root job runs the link's job each frame; a link still running
    // after 300 frames is stopped by a quit.
    void RunLink(std::function<void(int frame)> step) {
        // Frame numbers in a step count from the start of its own link, also when one test runs
        // several links on the same app.
        app->frames = 0;
        app->onFrame = [this, step](int frame) {
            // Clearing the key first makes a release last a single frame. The step runs before the
            // root job, so the job sees a key or block in the frame that set it.
            keys->released = 0;
            step(frame);
            rootJob->RunFrame();
            if (frame > 300) app->Quit(0);
        };
        // The quit arrives as an exception; catching it here turns a link that hangs into a test
        // failure.
        try {
            EXPECT_EQ(player->DebugLink(director.Get()), S_OK);
        } catch (const KLibAppQuitException&) {
            ADD_FAILURE() << "the link did not end";
        }
    }
    std::vector<std::string> PageTexts() const {
        std::vector<std::string> texts;
        for (const TestDirector::Page& page : director->pages) texts.push_back(page.Text());
        return texts;
    }

    ref_ptr<RecordingWindow> window = ref_ptr<RecordingWindow>::New();
    ref_ptr<ScriptedKeys> keys = ref_ptr<ScriptedKeys>::New();
    ref_ptr<RecordingMusic> music = ref_ptr<RecordingMusic>::New();
    ref_ptr<HeadlessTestApp> app;
    ref_ptr<TestDirector> director;
    ref_ptr<TestPlayer> player;
};

// The header row names the columns of the rows below it. Each of the two text rows makes one page.
const std::string kRows = "exec_this\r\nbegin\r\n%line%,%seq%,%text%\r\n1,,first\r\n2,,second\r\nend\r\n";

TEST_F(DebugLinkTest, ExecThisRunsTheRowsThenPauseEndsTheLink) {
    std::vector<std::string> titlesSeen;
    RunLink([&](int frame) {
        titlesSeen.push_back(window->title);
        if (frame == 3) window->Send(Block(kRows));
        if (frame == 20) keys->released = 19;
    });
    // The title has already changed by the first frame, before any block arrives.
    EXPECT_EQ(titlesSeen.front(), "KLibScenarioTest");
    EXPECT_EQ(window->title, "ゲーム");
    EXPECT_TRUE(window->hooks.empty());
    EXPECT_EQ(PageTexts(), (std::vector<std::string>{"first", "second"}));
    // One stop with no fade in the whole link, although a run took place.
    EXPECT_EQ(music->stops, std::vector<std::uint32_t>{0});
    // Reloaded as after loading: the project's scripts, no "tmp".
    EXPECT_EQ(player->openScenarioFilesCalls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(player->m_files.empty());
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(DebugLinkTest, BadBlocksShowTheirBoxes) {
    struct Case {
        std::string data;
        std::string box;
        bool linkEnds;
    };
    // Only the first case, with no line end after the begin marker, ends the link. The others show
    // their box and leave it waiting for the key at frame 10. The number in the box tells a
    // missing begin (0) from a missing end (1).
    for (const Case& c : std::vector<Case>{
             {std::string(klib_scenario::kDebugBegin) + "x" + kEnd, "異常データ", true},
             {Block("exec_this\r\nrows\r\n"), "コマンドエラー(0)", false},
             {Block("exec_this\r\nbegin\r\n1,,a\r\n"), "コマンドエラー(1)", false},
             {Block("run\r\n"), "異常コマンド", false},
             {Block("exec_from,main,-2147483648\r\n"), "異常コマンド", false},
         }) {
        SCOPED_TRACE(c.box);
        // Boxes pile up across cases, so each case starts from an empty record.
        platform::ClearRecordedMessageBoxes();
        int endedAt = 0;
        RunLink([&](int frame) {
            endedAt = frame;
            if (frame == 2) window->Send(c.data);
            if (frame == 10) keys->released = 19;
        });
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
        // Holds the last frame the step saw. The block goes out at frame 2, so a link that ends by
        // itself stops well before the key at 10.
        EXPECT_EQ(endedAt < 10, c.linkEnds);
        EXPECT_TRUE(director->pages.empty());
    }
}

TEST_F(DebugLinkTest, BackspaceEndsARunAndThenTheLink) {
    const std::string rows = "exec_this\r\nbegin\r\n%line%,%seq%,%text%\r\n1,,first\r\nend\r\n";
    bool pressedInRun = false;
    int lastFrame = 0;
    RunLink([&](int frame) {
        lastFrame = frame;
        if (frame == 2) window->Send(Block(rows));
        // Released while the page shows: the run ends, the link waits again.
        if (director->pages.size() == 1 && !pressedInRun) {
            // The page count stays at 1 after the run ends, so without the flag the key would be
            // released again in the following frames and end the waiting link as well.
            keys->released = 8;
            pressedInRun = true;
        }
        if (frame == 40) keys->released = 8;
    });
    EXPECT_TRUE(pressedInRun);
    EXPECT_EQ(director->pages.size(), 1u);
    // The wait ends at frame 40, then one frame for the wait screen and one
    // after the job is detached.
    EXPECT_EQ(lastFrame, 40 + 2);
    EXPECT_EQ(window->title, "ゲーム");
}

TEST_F(DebugLinkTest, ASecondBlockEndsTheRunAndRunsNext) {
    const std::string second = "exec_this\r\nbegin\r\n%line%,%seq%,%text%\r\n1,,second block\r\nend\r\n";
    director->onPresent = [&](TestDirector& d) {
        // Sends from inside the presentation of the first page, in the middle of a run. The second
        // block's page raises the count to 2, so the block is sent once, and the row "second" of
        // the first block never shows.
        if (d.pages.size() == 1) window->Send(Block(second));
    };
    RunLink([&](int frame) {
        if (frame == 2) window->Send(Block(kRows));
        if (frame == 30) keys->released = 19;
    });
    EXPECT_EQ(PageTexts(), (std::vector<std::string>{"first", "second block"}));
}

TEST_F(DebugLinkTest, ExecFromAnUnknownFileEndsTheLinkQuietly) {
    int lastFrame = 0;
    RunLink([&](int frame) {
        lastFrame = frame;
        // The run at frame 2 cannot find the file, and the link ends with no key released and no
        // box shown.
        if (frame == 2) window->Send(Block("exec_from,none,3"));
    });
    EXPECT_LT(lastFrame, 10);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(window->title, "ゲーム");
}

TEST_F(DebugLinkTest, SceneAboveStopsAtTheNearestMajorLabel) {
    // Row numbers equal line numbers here, since the header is row 0. Cells that hold a comma are
    // quoted.
    const std::vector<std::string> rows = {
        "%line%,%seq%,%music%,%bg%,%st0_name%,%st1_name%,%text%",
        "1,@first,,,,,",
        "2,,\"9,50\",7,\"hana,red\",,far",
        "3,@start,,,,,",
        "4,,\"3,80\",,\"hana,blue\",,a",
        "5,$nop,,,,,",
        "6,,4,12,,\"mio,school\",b",
        "7,,,,\"hana,green\",,c",
        "8,,,,,,here",
    };
    ASSERT_EQ(Append(*player, rows, "main"), S_OK);
    ASSERT_EQ(player->SeekFileRow("main", 8), S_OK);
    // Going up from row 8, the nearest value wins: row 7 dresses hana in green, hiding blue in row
    // 4, and row 6 gives music 4, background 12 and mio. Row 6 names no volume, so it is 0 and not
    // the 80 of row 4. The search passes the $nop row and stops at @start, so nothing from row 2
    // counts.
    const klib_scenario::DebugScene scene = player->SceneAbove();
    EXPECT_EQ(scene.music, "4");
    EXPECT_EQ(scene.volume, "0");
    EXPECT_EQ(scene.background, "12");
    EXPECT_EQ(scene.cloths, (std::map<std::string, std::string>{{"hana", "green"}, {"mio", "school"}}));
}

}  // namespace
