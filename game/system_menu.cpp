/*
 * Shows the in-game popup menu modally and turns the chosen entry into an action. The menu
 * function runs frames itself until there is a result or a cancel, starts the closing, then hands
 * the choice to ActOn while the menu is still in the job tree. Choices that concern the running
 * game are posted to the player as named requests, whereas quitting sends the window a close
 * message. The replay flag is read once before the menu opens, and that value serves both the item
 * list and the leaving step.
 */
#include "game/system_menu.h"

#include <algorithm>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "device/input.h"
#include "game/abort_save.h"
#include "game/app_class.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "kernel/rect.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "platform/dialogs/dialog.h"
#include "platform/window/window_messages.h"
#include "scenario/sc_player.h"
#include "ui/common_menu.h"
#include "ui/common_yes_no.h"
#include "scenario/scenario_player.h"

namespace {

enum SystemMenuChoice : std::int32_t {
    kLeaveGame = 0,
    kHideWindows = 1,
    kStartSkip = 2,
    kSave = 3,
    kLoad = 4,
    kConfig = 5,
    kQuit = 6,
    kClose = 7,
};

constexpr std::int32_t kMenuJobKey = 1000;
constexpr std::int32_t kCornerInset = 10;
constexpr std::int32_t kQuestionKey = 100000;
constexpr char kLeaveReplayQuestion[] = "回想を終了します。\nよろしいですか？";
constexpr char kLeaveGameQuestion[] = "現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？";

// A missing player or a missing flag counts as not set. HasFlag comes first, so GetFlag is asked
// only about a flag that exists.
bool FlagSet(IKScPlayer* player, const char* name) {
    return player && player->HasFlag(name) && player->GetFlag(name) != 0;
}

void RunFrame() {
    if (IKApp* app = GetApp()) app->DoFrame();
}

// Asks unless the configuration says not to; the "abort" save is written
// outside a scene replay, then the game is left.
void LeaveGame(IKScPlayer& player, std::int32_t memory) {
    IKCDBNode* config = player.GetConfigNode();
    // Without a configuration node there is no bypass value and the question is asked; only a
    // stored non-zero value skips it.
    IKCDBDataLong* bypass = config ? config->GetOrCreateLong("control/bypass_conf_abort") : nullptr;
    if (!bypass || bypass->Get() == 0) {
        if (!AskYesNo(memory == 1 ? kLeaveReplayQuestion : kLeaveGameQuestion, 0, kQuestionKey, nullptr)) return;
    }
    // A false result, like a no to the question above, returns before the request is posted, so
    // the player is never told to leave.
    if (memory != 1 && !SaveAbortOrAskToLeave(player, AbortLeaving::kToTitle)) return;
    player.PostRequest("return", "");
}

void ActOn(std::int32_t choice, IKScPlayer* player, std::int32_t memory) {
    // Quitting comes before the player check because it needs only the window. A cancel (-1) and
    // kClose reach the default case below and do nothing.
    if (choice == kQuit) {
        AppClass* app = GetAppClass();
        if (void* window = app ? app->GetWindowHandle() : nullptr) platform::SendMessageA(window, platform::WM_CLOSE, 0, 0);
        return;
    }
    if (!player) return;
    switch (choice) {
    case kLeaveGame:
        LeaveGame(*player, memory);
        break;
    case kHideWindows:
        player->PostRequest("win_hide", "");
        break;
    case kStartSkip:
        player->PostRequest("skip_to_menu", "start");
        break;
    case kSave:
        player->PostRequest("save", "");
        break;
    case kLoad:
        player->PostRequest("load", "");
        break;
    case kConfig:
        player->PostRequest("config", "");
        break;
    default:
        break;
    }
}

}  // namespace

std::vector<SystemMenuItem> SystemMenuItems(bool sceneReplay) {
    std::vector<SystemMenuItem> items;
    items.push_back({kLeaveGame, sceneReplay ? "シーン再生中断" : "ゲーム中断"});
    items.push_back({kHideWindows, "ウィンドウ消去"});
    items.push_back({kStartSkip, "スキップ開始"});
    if (!sceneReplay) {
        items.push_back({kSave, "セーブ"});
        items.push_back({kLoad, "ロード"});
    }
    items.push_back({kConfig, "設定"});
    items.push_back({kQuit, "ゲーム終了"});
    items.push_back({kClose, "閉じる"});
    return items;
}

SystemMenuPosition PlaceSystemMenu(bool corner, const KLibPoint* cursor, std::int32_t width, std::int32_t height,
                                   std::int32_t screenWidth, std::int32_t screenHeight) {
    // On a 1280 by 720 screen a 200 by 300 menu goes to 1070, 410: 1280 - 200 - 10 and 720 - 300 -
    // 10.
    if (corner) return {screenWidth - width - kCornerInset, screenHeight - height - kCornerInset};
    const KLibPoint at = cursor ? *cursor : KLibPoint{};
    // With the same sizes a cursor at 1200, 100 gives 1080, 100: x is held back so that the right
    // edge still fits, y is kept.
    return {std::min(at.x, screenWidth - width), std::min(at.y, screenHeight - height)};
}

void ShowSystemPopupMenu(bool corner) {
    IKScPlayer* player = GetScenarioPlayer();
    const std::int32_t memory = player ? player->GetFlag("%memory%") : 0;

    ref_ptr<AvgCommonMenu> menu = ref_ptr<AvgCommonMenu>::New();
    for (const SystemMenuItem& item : SystemMenuItems(memory != 0)) menu->AddItem(item.identifier, item.text.c_str());
    KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob);
    if (root) root->AddChild(menu.Get(), kMenuJobKey);
    // The tree holds a reference: the menu leaves it however the call ends
    // (also by the quit exception).
    struct Leave {
        AvgCommonMenu& menu;
        ~Leave() { menu.Detach(); }
    } leave{*menu};
    menu->Layout();
    menu->SetItemEnable(kSave, !FlagSet(player, "%sysmode%"));

    std::int32_t width = 0;
    std::int32_t height = 0;
    menu->GetSize(width, height);
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    LogicalScreenSize(screenWidth, screenHeight);
    IKInput* keyboard = KLibIfSingleton<IKInput>::Get(IID_IKInput);
    const SystemMenuPosition at =
        PlaceSystemMenu(corner, keyboard ? keyboard->GetCursorPos() : nullptr, width, height, screenWidth, screenHeight);
    menu->SetPositionXYZ(at.x, at.y, 0);

    // The first loop waits for the opening state to run out, the second for a result or a cancel.
    // Both run frames themselves because this call does not return until the menu is done.
    menu->SetState("open");
    while (!menu->GetState().empty()) RunFrame();
    while (menu->GetResult() == -1 && !menu->IsCanceled()) RunFrame();
    // A cancel wins over a result and becomes -1, which ActOn ignores.
    const std::int32_t choice = menu->IsCanceled() ? -1 : menu->GetResult();
    menu->SetState("close");

    // The choice is acted on while the menu is closing. The loop after it keeps frames going until
    // the closing is over, and only then does `leave` detach the menu.
    ActOn(choice, player, memory);
    while (menu->IsBusy()) RunFrame();
}

// The leading :: selects the free function; without it the method would call itself endlessly.
void AvgGameShell::ShowSystemPopupMenu(bool corner) { ::ShowSystemPopupMenu(corner); }
