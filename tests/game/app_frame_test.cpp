// The game's frame step on the real window and keyboard (SDL's dummy
// driver), an injected clock and a fake player: forwarded commands at the
// title and in a game, the pacing of the channel's poll, boss mode on and off.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device/input.h"
#include "game/app_class.h"
#include "game/jump_list.h"
#include "kernel/app_entry.h"
#include "kernel/app_exception.h"
#include "platform/desktop/command_channel.h"
#include "platform/desktop/icon.h"
#include "platform/desktop/jump_list.h"
#include "platform/message_boxes/message_box.h"
#include "platform/window/native_window.h"
#include "platform/desktop/spawn.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_messages.h"
#include "platform/window/window_testing.h"
#include "scenario/sc_actions.h"
#include "scenario/save_image.h"
#include "tests/fixtures/temp_home.h"
#include "tests/scenario/null_director.h"
#include "tests/kernel/app_test_support.h"
#include "tests/ui/fake_sc_player.h"

namespace app_frame_test {

using namespace app_test;

// A datagram of no bytes on the game's command channel (the program's own
// client always sends a NUL at least).
bool SendEmptyDatagram() {
    const std::optional<std::string> path = platform::CommandChannelPath(kCommandMailslot, false);
    sockaddr_un address{};
    if (!path || path->size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->c_str(), path->size() + 1);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const ssize_t sent = sendto(fd, "", 0, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
    return sent == 0;
}

class AppFrameTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        home.SetUserFolders();
        TempHome::Set("XDG_RUNTIME_DIR", home.Root());
        platform::SetJumpListBackendForTesting([] { return platform::MakeNullJumpList(); });
        platform::SetStartProgramHookForTesting([this](const std::vector<std::string>& argv) {
            opened.push_back(argv.back());
            return true;
        });
        Start({}, {Fake::Window, Fake::Input});
        AppDescription description;
        description.title = "Kettle";
        app->SetAppInfo(&description, nullptr);
    }
    void TearDown() override {
        if (initialized) app->Terminate();
        app.Reset();
        SetInstanceLockHeldForTesting(false);
        platform::SetStartProgramHookForTesting(nullptr);
        platform::SetJumpListBackendForTesting(nullptr);
        unsetenv("XDG_RUNTIME_DIR");
        AppFixture::TearDown();
    }
    void Initialize(bool holdLock) {
        SetInstanceLockHeldForTesting(holdLock);
        app->Initialize();
        initialized = true;
    }
    // The teardown of a quit application, as its run does it.
    void TerminateAfterQuit() {
        try {
            app->Terminate();
        } catch (const KLibAppQuitException&) {
        }
        initialized = false;
    }
    void Frame(std::uint32_t ms = 50) {
        world.tick += ms;
        app->DoFrame();
    }
    platform::HWND Window() { return static_cast<platform::HWND>(app->GetWindowHandle()); }
    std::string Title() {
        char buffer[2048] = {};
        platform::GetWindowTextA(Window(), buffer, sizeof buffer);
        return buffer;
    }
    std::string Queued() const { return player->queuedRequest + "|" + player->queuedParam; }
    std::string TitleCommand() const {
        const auto text = [this](const char* path) {
            const char* value = player->system->GetString(path);
            return std::string(value ? value : "<none>");
        };
        return text("titlescreen/commandname") + "|" + text("titlescreen/commandparam");
    }

    TempHome home;
    std::vector<std::string> opened;
    bool initialized = false;
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
    ref_ptr<AppClass> app = ref_ptr<AppClass>::New();
    ref_ptr<NullDirector> director = ref_ptr<NullDirector>::New();
};

// Answers every box with one button, as the player would.
class AnsweringBoxes final : public platform::MessageBoxBackend {
public:
    explicit AnsweringBoxes(platform::MessageBoxResult answer) : m_answer(answer) {}
    platform::MessageBoxResult Show(void*, const std::string&, const std::string&, platform::MessageBoxButtons,
                                    platform::MessageBoxResult) override {
        return m_answer;
    }

private:
    platform::MessageBoxResult m_answer;
};

// A quit whose abort save could not be written asks, in the game's words,
// whether to quit all the same: no goes on with the game, yes quits. A quit
// whose save was written (or not due) asks nothing; the way out writes no
// second save.
TEST_F(AppFrameTest, AQuitWhoseAbortSaveFailedAsksWhetherToQuit) {
    Initialize(false);
    app->SetScenarioPlayer(player.Get());
    player->director = director.Get();
    const std::string question = "中断セーブに失敗しました。\n終了すると、最後にセーブしてからの進行状況は失われます。\n"
                                 "終了してもよろしいですか？";
    struct Step {
        HRESULT save;
        platform::MessageBoxResult answer;
        bool quits;
        std::size_t boxes;
    };
    const Step steps[] = {
        {klib_scenario::kScSaveNotWritten, platform::MessageBoxResult::No, false, 1},
        {klib_scenario::kScSaveNotWritten, platform::MessageBoxResult::Yes, true, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.quits);
        player->abortSaveResult = step.save;
        platform::SetMessageBoxBackend(std::make_unique<AnsweringBoxes>(step.answer));
        const std::int32_t savesBefore = player->abortSaves;
        app->Quit(0);
        if (step.quits) {
            EXPECT_THROW(Frame(), KLibAppQuitException);
            EXPECT_THROW(Frame(), KLibAppQuitException);
        } else {
            EXPECT_NO_THROW(Frame());
            EXPECT_NO_THROW(Frame());
        }
        EXPECT_EQ(player->abortSaves, savesBefore + 1);
        const std::vector<platform::MessageBoxCall> boxes = platform::RecordedMessageBoxes();
        ASSERT_EQ(boxes.size(), step.boxes);
        EXPECT_EQ(boxes.back().text, question);
        EXPECT_EQ(boxes.back().caption, "Kettle");
        EXPECT_EQ(boxes.back().buttons, platform::MessageBoxButtons::YesNo);
    }
    platform::SetMessageBoxBackend(nullptr);
    TerminateAfterQuit();
    player->director = nullptr;
}

// A quit whose abort save was written (or not due) asks nothing; outside a
// game's run (no director attached: the title) no abort save is tried.
class AppQuitTest : public AppFrameTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AppQuitTest, AQuitWithItsAbortSaveWrittenOrOutsideARunAsksNothing) {
    const bool inRun = GetParam();
    Initialize(false);
    app->SetScenarioPlayer(player.Get());
    player->director = inRun ? director.Get() : nullptr;
    app->Quit(0);
    EXPECT_THROW(Frame(), KLibAppQuitException);
    EXPECT_EQ(player->abortSaves, inRun ? 1 : 0);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
    TerminateAfterQuit();
    player->director = nullptr;
}

INSTANTIATE_TEST_SUITE_P(InARunOrNot, AppQuitTest, ::testing::Bool());

TEST_F(AppFrameTest, CommandsActAtTheTitleAndInAGame) {
    Initialize(false);
    app->SetScenarioPlayer(player.Get());
    app->SetupSaveDestination(app->GetConfig());
    struct Case {
        std::string command;
        std::string inGame;   // queued request|parameter
        std::string atTitle;  // title command|parameter
    };
    const std::vector<Case> cases = {
        {"start_newgame", "return|newgame", "newgame|"},
        {"load_abortdata", "loadabort|<null>", "continue|"},
        {"load:n00/saves/a b.sav", "loadfile|n00/saves/a b.sav", "loadfile|n00/saves/a b.sav"},
        {"load:", "loadfile|", "loadfile|"},
        {"Start_newgame", "|", "<none>|<none>"},
        {"start_newgame ", "|", "<none>|<none>"},
        {"", "|", "<none>|<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        player->system->SetLong("titlescreen/exec", 0);
        player->ClearQueuedRequest();
        player->queuedParam.clear();
        app->CarryOutCommand(c.command);
        EXPECT_EQ(Queued(), c.inGame);
        player->system->SetLong("titlescreen/exec", 1);
        player->system->SetString("titlescreen/commandname", "<none>");
        player->system->SetString("titlescreen/commandparam", "<none>");
        player->ClearQueuedRequest();
        app->CarryOutCommand(c.command);
        EXPECT_EQ(TitleCommand(), c.atTitle);
        EXPECT_EQ(player->queuedRequest, "");
    }
    EXPECT_TRUE(opened.empty());
    app->CarryOutCommand("open_savefolder");
    app->CarryOutCommand("open_picturefolder");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].find("screenshot"), std::string::npos);
    EXPECT_NE(opened[1].find("screenshot"), std::string::npos);

    // Without a player only "showactive" acts.
    app->SetScenarioPlayer(nullptr);
    player->system->SetLong("titlescreen/exec", 0);
    player->ClearQueuedRequest();
    for (const char* command : {"start_newgame", "open_savefolder", "load:n00x"}) app->CarryOutCommand(command);
    EXPECT_EQ(player->queuedRequest, "");
    EXPECT_EQ(opened.size(), 2u);
    platform::ShowWindow(Window(), platform::SW_MINIMIZE);
    app->CarryOutCommand("showactive");
    EXPECT_FALSE(platform::IsIconic(Window()));
}

TEST_F(AppFrameTest, TheChannelIsReadOnePollAtATimeAtMostEvery200Ms) {
    Initialize(true);
    ASSERT_TRUE(app->GetJumpList()->IsServingCommands());
    app->SetScenarioPlayer(player.Get());
    std::string message("start_newgame\0junk", 18);
    ASSERT_TRUE(SendCommandLineToFirstInstance(message));
    ASSERT_TRUE(SendEmptyDatagram());
    ASSERT_TRUE(SendCommandLineToFirstInstance(std::string(2000, 'x')));
    ASSERT_TRUE(SendCommandLineToFirstInstance("load_abortdata"));
    // The poll comes before the frame's clock step: a frame sees the time
    // the frames before it let pass. The first poll waits until the new
    // timer shows more than 200 ms.
    Frame(0);
    Frame(200);
    Frame(1);
    EXPECT_EQ(player->queuedRequest, "");
    Frame(0);
    EXPECT_EQ(Queued(), "return|newgame");
    player->ClearQueuedRequest();
    // The empty one is read and ignored at the next poll, the long one is
    // dropped whole at the poll after it; the last waits for its own poll.
    Frame(150);
    Frame(51);
    Frame(0);
    EXPECT_EQ(player->queuedRequest, "");
    Frame(200);
    Frame(1);
    Frame(0);
    EXPECT_EQ(player->queuedRequest, "");
    Frame(200);
    Frame(1);
    EXPECT_EQ(player->queuedRequest, "");
    Frame(0);
    EXPECT_EQ(Queued(), "loadabort|<null>");
}

TEST_F(AppFrameTest, WithoutTheInstanceLockNoChannelIsServed) {
    Initialize(false);
    ASSERT_NE(app->GetJumpList(), nullptr);
    EXPECT_FALSE(app->GetJumpList()->IsServingCommands());
    EXPECT_FALSE(app->GetJumpList()->HasCommand());
    EXPECT_EQ(app->GetJumpList()->ReadCommand(), "");
}

TEST_F(AppFrameTest, TheBossKeyHidesTheGameAndRestoringBringsItBack) {
    Initialize(false);
    ref_ptr<IKInput> input = Published<IKInput>(IID_IKInput);
    ASSERT_TRUE(input.IsValid());
    input->AddActionKey(KLIB_SC_ACTION_BOSS, 'B');
    const std::string longTitle(1100, 't');
    platform::SetWindowTextA(Window(), longTitle.c_str());
    const auto bossPress = [&input] { input->SetActionState(KLIB_SC_ACTION_BOSS, kActionTriggered | 1); };

    // Without a player the key does nothing.
    bossPress();
    Frame();
    EXPECT_EQ(Title(), longTitle);

    app->SetScenarioPlayer(player.Get());
    player->config->SetLong("sound/mute", 1);
    world.calls.clear();
    bossPress();
    Frame();
    EXPECT_EQ(Title(), "無題");
    EXPECT_TRUE(platform::IsIconic(Window()));
    EXPECT_EQ(player->config->GetLong("sound/mute"), 1);
    EXPECT_EQ(player->system->GetLong("bossmode/active"), 1);
    EXPECT_EQ(std::string(player->system->GetString("bossmode/windowtext")), longTitle.substr(0, 1022));
    EXPECT_EQ(platform::WindowIconsForTesting(Window()).first, platform::LoadGenericApplicationIcon());
    const auto hidden = std::find(world.calls.begin(), world.calls.end(), "display.SetViewRect(1919,1079,3839,2159)");
    ASSERT_NE(hidden, world.calls.end());
    // One engine frame presents the empty picture before the window goes down.
    EXPECT_NE(std::find(hidden, world.calls.end(), "display.Frame(1)"), world.calls.end());

    // Still minimised: nothing changes.
    Frame();
    EXPECT_EQ(Title(), "無題");
    // Restored by the player: title, icons, picture, and the mute it had.
    world.calls.clear();
    // The restore reaches the window in the frame's pump; the next frame
    // sees it.
    platform::ShowWindow(Window(), platform::SW_RESTORE);
    Frame();
    Frame();
    EXPECT_EQ(Title(), longTitle.substr(0, 1022));
    EXPECT_EQ(player->system->GetLong("bossmode/active"), 0);
    EXPECT_EQ(player->config->GetLong("sound/mute"), 1);
    EXPECT_NE(platform::WindowIconsForTesting(Window()).first, platform::LoadGenericApplicationIcon());
    EXPECT_NE(std::find(world.calls.begin(), world.calls.end(), "display.SetViewRect(0,0,1920,1080)"),
              world.calls.end());

    // Unmuted before: unmuted after.
    player->config->SetLong("sound/mute", 0);
    bossPress();
    Frame();
    EXPECT_EQ(player->config->GetLong("sound/mute"), 1);
    Frame();
    platform::ShowWindow(Window(), platform::SW_RESTORE);
    Frame();
    Frame();
    EXPECT_EQ(player->config->GetLong("sound/mute"), 0);
}

// The key pressed again before the window came back (a window manager slow
// to minimise, a player pressing twice) only sends the window down again:
// restoring it brings back the title and the mute the player had, never
// what boss mode had put in their place.
TEST_F(AppFrameTest, ASecondBossPressKeepsWhatTheFirstSaved) {
    Initialize(false);
    ref_ptr<IKInput> input = Published<IKInput>(IID_IKInput);
    ASSERT_TRUE(input.IsValid());
    input->AddActionKey(KLIB_SC_ACTION_BOSS, 'B');
    platform::SetWindowTextA(Window(), "Kettle");
    app->SetScenarioPlayer(player.Get());
    player->config->SetLong("sound/mute", 0);
    for (int press = 0; press < 2; ++press) {
        input->SetActionState(KLIB_SC_ACTION_BOSS, kActionTriggered | 1);
        Frame();
        EXPECT_EQ(Title(), "無題") << press;
        EXPECT_TRUE(platform::IsIconic(Window())) << press;
        EXPECT_EQ(player->config->GetLong("sound/mute"), 1) << press;
    }
    platform::ShowWindow(Window(), platform::SW_RESTORE);
    Frame();
    Frame();
    EXPECT_EQ(player->system->GetLong("bossmode/active"), 0);
    EXPECT_EQ(Title(), "Kettle");
    EXPECT_EQ(player->config->GetLong("sound/mute"), 0);
}

TEST_F(AppFrameTest, TheCachedBossFlagIsLookedUpAgainForANewPlayer) {
    Initialize(false);
    app->SetScenarioPlayer(player.Get());
    Frame();
    // A frame without a player forgets the flag; the next player's own is read.
    app->SetScenarioPlayer(nullptr);
    Frame();
    ref_ptr<FakeScPlayer> next = ref_ptr<FakeScPlayer>::New();
    next->system->SetLong("bossmode/active", 1);
    next->system->SetString("bossmode/windowtext", "Back");
    app->SetScenarioPlayer(next.Get());
    Frame();
    EXPECT_EQ(next->system->GetLong("bossmode/active"), 0);
    EXPECT_EQ(Title(), "Back");
}

}  // namespace app_frame_test
