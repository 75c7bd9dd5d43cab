// The game's frame step: commands forwarded by a second start of the
// program (or its jump list), the boss key and the return from boss mode.
#include <cstdio>
#include <cstring>
#include <string>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "device/display.h"
#include "device/input.h"
#include "device/menubar.h"
#include "device/window.h"
#include "game/abort_save.h"
#include "game/app_class.h"
#include "game/jump_list.h"
#include "kernel/frame_activity.h"
#include "kernel/if_singleton.h"
#include "kernel/rect.h"
#include "kernel/service_ids.h"
#include "kernel/time_counter.h"
#include "kernel/writable_folders.h"
#include "platform/desktop/icon.h"
#include "platform/window/native_window.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_messages.h"
#include "scenario/save_image.h"
#include "scenario/sc_actions.h"
#include "scenario/sc_player.h"

namespace {

constexpr std::uint32_t kPollIntervalMs = 200;
constexpr std::size_t kTitleBufferSize = 1024;
constexpr char kBossTitle[] = "無題";
constexpr char kBossWindowText[] = "bossmode/windowtext";
constexpr char kMute[] = "sound/mute";
// How long a window that has not been seen minimised yet counts as going down.
constexpr std::uint32_t kBossMinimiseGraceMs = 1000;

constexpr char kLoadPrefix[] = "load:";

// Restores a minimised window and shows it normally.
constexpr int kShowNormal = platform::SW_RESTORE;

struct CommandRow {
    const char* command;
    const char* request;       // in a game; null: none
    const char* requestParam;  // null: none
    const char* titleCommand;  // at the title; null: none
};

// The commands matched as whole texts; "load:" is matched by its head.
constexpr CommandRow kCommands[] = {
    {"start_newgame", "return", "newgame", "newgame"},
    {"load_abortdata", "loadabort", nullptr, "continue"},
    {"open_savefolder", nullptr, nullptr, nullptr},
    {"open_picturefolder", nullptr, nullptr, nullptr},
};

}  // namespace

bool AppClass::ConfirmQuit() {
    // Only a game in its run (its director attached) is left with an abort
    // save; the title and the other screens quit at once.
    IKScPlayer* player = GetScenarioPlayer();
    if (!player || !player->GetDirector()) return true;
    if (!IsSessionEnding()) return SaveAbortOrAskToLeave(*player, AbortLeaving::kQuit);
    // A logout or a termination signal: nobody is left to ask, and a kill
    // may follow. What could not be written is told where the program was
    // started from.
    if (player->SaveAbort() == klib_scenario::kScSaveNotWritten)
        std::fputs("brightkettle: the abort save could not be written; the progress since the last save is lost\n",
                   stderr);
    return true;
}

void AppClass::DoFrame() {
    if (m_jumpList) PollCommand();
    IKScPlayer* player = GetScenarioPlayer();
    IKInput* input = KLibIfSingleton<IKInput>::Get(IID_IKInput);
    if (input && player && input->IsTriggered(KLIB_SC_ACTION_BOSS)) EnterBossMode();
    if (GetScenarioPlayer())
        LeaveBossModeWhenRestored();
    else
        m_bossActive.Reset();
    KLibApp::DoFrame();
}

void AppClass::PollCommand() {
    if (!m_pollTimer) m_pollTimer = std::make_unique<KLibTimeCounter>();
    const std::uint32_t elapsed = m_pollTimer->GetTime();
    // The poll asks for no frame of its own: it rides the frames, which come
    // at least every quiet interval, so a forwarded command is read at most
    // that much past its poll's time.
    if (elapsed <= kPollIntervalMs) return;
    m_pollTimer->Reset(0);
    if (!m_jumpList->HasCommand()) return;
    CarryOutCommand(m_jumpList->ReadCommand());
}

void AppClass::CarryOutCommand(const std::string& command) {
    if (command == "showactive") {
        ShowWindowInFront();
        return;
    }
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
    if (!system) return;
    const bool atTitle = system->GetLong("titlescreen/exec") != 0;
    const auto giveTitleCommand = [system](const char* name, const std::string& param) {
        system->SetString("titlescreen/commandname", name);
        system->SetString("titlescreen/commandparam", param);
    };
    if (command.rfind(kLoadPrefix, 0) == 0) {
        // The kind code and the path go on unchanged; the save system opens
        // and checks them.
        const std::string rest = command.substr(std::strlen(kLoadPrefix));
        if (atTitle)
            giveTitleCommand("loadfile", rest);
        else
            player->QueueRequest("loadfile", rest.c_str());
        return;
    }
    for (const CommandRow& row : kCommands) {
        if (command != row.command) continue;
        if (atTitle && row.titleCommand) giveTitleCommand(row.titleCommand, "");
        if (!atTitle && row.request) player->QueueRequest(row.request, row.requestParam);
    }
    const KLibSpecialFolder* folders = GetSpecialFolder();
    if (!folders) return;
    if (command == "open_savefolder") folders->OpenSaveFolder(GetWindowHandle());
    if (command == "open_picturefolder") folders->OpenScreenshotFolder(GetWindowHandle());
}

void AppClass::ShowWindowInFront() {
    auto* window = static_cast<platform::HWND>(GetWindowHandle());
    if (!window) return;
    platform::ShowWindow(window, kShowNormal);
    constexpr UINT kKeepPlace = platform::SWP_NOMOVE | platform::SWP_NOSIZE;
    platform::SetWindowPos(window, platform::HWND_TOPMOST, 0, 0, 0, 0, kKeepPlace);
    platform::SetWindowPos(window, platform::HWND_NOTOPMOST, 0, 0, 0, 0, kKeepPlace);
}

// Hidden: the view moved off the logical screen, so the window shows an
// empty area; else the whole logical screen.
void AppClass::SetViewOffset(bool hidden) {
    IKDisplay* display = KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay);
    if (!display) return;
    std::int32_t width = 0;
    std::int32_t height = 0;
    display->GetMode(&width, &height, nullptr, nullptr);
    const KLibRect rect = hidden ? KLibRect{width - 1, height - 1, 2 * width - 1, 2 * height - 1}
                                 : KLibRect{0, 0, width, height};
    display->SetViewRect(&rect);
}

void AppClass::RefreshWindowMenu() {
    if (IKWindow* window = GetWindow()) {
        if (KLibMenubar* menubar = window->GetMenubar()) menubar->Update();
    }
}

void AppClass::EnterBossMode() {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* config = player ? player->GetConfigNode() : nullptr;
    IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
    if (!config || !system) return;
    // Pressed again before the window came back: the title and the mute the
    // first press saved are the player's; the window only goes down again.
    const bool again = system->GetLong(kBossModeActivePath) != 0;
    const std::int32_t mutedBefore = config->GetLong(kMute);
    config->SetLong(kMute, 1);
    RefreshWindowMenu();
    IKWindow* window = GetWindow();
    char title[kTitleBufferSize] = {};
    if (window) {
        platform::HICON generic = platform::LoadGenericApplicationIcon();
        window->SetIcon(generic, generic);
        window->GetText(title, static_cast<std::int32_t>(kTitleBufferSize - 1));
        window->SetText(kBossTitle);
    }
    if (!again) {
        system->SetString(kBossWindowText, title);
        system->SetLong(kBossModeMutePath, mutedBefore);
        system->SetLong(kBossModeActivePath, 1);
    }
    SetViewOffset(true);
    KLibApp::DoFrame();
    if (auto* handle = static_cast<platform::HWND>(GetWindowHandle())) platform::ShowWindow(handle, platform::SW_MINIMIZE);
    // The window manager minimises the window when it gets to it; until it
    // has (or for a while, where nothing minimises) the window counts as
    // still going down, not as restored.
    m_bossMinimised = false;
    m_bossTimer = std::make_unique<KLibTimeCounter>();
}

void AppClass::LeaveBossModeWhenRestored() {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* system = player->GetSystemRoot();
    if (!system) return;
    if (!m_bossActive) m_bossActive.ResetCom(system->GetOrCreateLong(kBossModeActivePath));
    if (!m_bossActive || m_bossActive->Get() == 0) return;
    auto* handle = static_cast<platform::HWND>(GetWindowHandle());
    if (handle && platform::IsIconic(handle)) {
        m_bossMinimised = true;
        return;
    }
    if (m_bossTimer && !m_bossMinimised) {
        const std::uint32_t waited = m_bossTimer->GetTime();
        if (waited < kBossMinimiseGraceMs) {
            // Where nothing minimises the window, the grace ends on time even
            // when the frames meanwhile are quiet.
            frame_activity::NoteDueIn(kBossMinimiseGraceMs - waited);
            return;
        }
    }
    m_bossTimer.reset();
    m_bossActive->Set(0);
    GiveWindowIcons();
    if (IKWindow* window = GetWindow()) {
        const char* title = system->GetString(kBossWindowText);
        window->SetText(title ? title : "");
    }
    SetViewOffset(false);
    if (IKCDBNode* config = player->GetConfigNode()) config->SetLong(kMute, system->GetLong(kBossModeMutePath));
    RefreshWindowMenu();
}
