#include "game/app_class.h"

#include "data/cdb_data.h"
#include "director/game/avg_game_services.h"
#include "game/jump_list.h"
#include "game/system_menu.h"
#include "game/window_icons.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/time_counter.h"
#include "kernel/writable_folders.h"
#include "platform/desktop/icon.h"
#include "platform/desktop/jump_list.h"
#include "platform/dialogs/dialog_presence.h"
#include "scenario/sc_player.h"
#include "ui/history_thumb_cache.h"
#include "ui/popup_notice.h"

namespace {

AppClass* g_appClass = nullptr;

constexpr char kOpenSaveFolder[] = "open_savefolder";
constexpr char kOpenPictureFolder[] = "open_picturefolder";

}  // namespace

AppClass::AppClass() { g_appClass = this; }

AppClass::~AppClass() {
    if (g_appClass == this) g_appClass = nullptr;
    m_bossActive.Reset();
    m_player.Reset();
    m_pollTimer.reset();
    m_bossTimer.reset();
    m_jumpList.reset();
    m_popupMng.Reset();
    platform::DestroyIcon(static_cast<platform::HICON>(m_smallIcon));
    platform::DestroyIcon(static_cast<platform::HICON>(m_bigIcon));
}

HRESULT AppClass::Run() {
    const std::string& commandLine = GetCommandLine();
    m_folderCommand = commandLine == kOpenSaveFolder      ? FolderCommand::Save
                      : commandLine == kOpenPictureFolder ? FolderCommand::Picture
                                                          : FolderCommand::None;
    if (m_folderCommand == FolderCommand::None) return KLibApp::Run();
    // A first run asks where saves go before the folder can be known. Its
    // dialogs show in the game's window and are served by its frames: the
    // engine runs for them, and Main opens the folder and ends.
    if (!HasSaveDestination() && platform::CanAnswerDialogs()) {
        const HRESULT result = KLibApp::Run();
        return m_folderNotOpened ? E_FAIL : result;
    }
    // Otherwise only the folder opens: no window, no engine service.
    OpenCommandFolder(nullptr);
    return m_folderNotOpened ? E_FAIL : S_OK;
}

void AppClass::OpenCommandFolder(void* owner) {
    // Cancelled, or no folder could be set: there is nothing to open.
    if (FAILED(SetupSaveDestination(GetConfig()))) return;
    const KLibSpecialFolder* folders = GetSpecialFolder();
    if (!folders) return;
    const HRESULT opened =
        m_folderCommand == FolderCommand::Save ? folders->OpenSaveFolder(owner) : folders->OpenScreenshotFolder(owner);
    m_folderNotOpened = FAILED(opened);
}

void AppClass::Initialize() {
    // Before the engine's part: the window class must name the application
    // before the window is made.
    m_jumpList = std::make_unique<AvgJumpList>(u"Pellamsoft.K19.Demo.Web");
    m_jumpList->SetLauncher(GetDescription().title, JumpListProgramIcons());
    m_jumpList->Prepare();
    m_iconsAhead = std::make_unique<WindowIconsAhead>();
    KLibApp::Initialize();
    m_popupMng = ref_ptr<AvgPopupMng2>::New();
    if (KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob)) root->AddChild(m_popupMng.Get(), 0);
    KLibIfSingleton<AvgPopupMng2>::Set(m_popupMng.Get(), IID_AvgPopupMng2);
    // The in-game system menu, which the game's director opens.
    if (IKInterfaceMng* mng = GetInterfaceMng()) {
        const ref_ptr<AvgGameShell> shell = ref_ptr<AvgGameShell>::New();
        mng->RegisterInstance(IID_IAvgGameShell, shell.Get());
    }
}

void AppClass::Terminate() {
    // The last lists committed are stored before the run ends, while the log
    // can still take a failure.
    if (m_jumpList) m_jumpList->FinishCommits();
    KLibApp::Terminate();
    m_popupMng.Reset();
    KLibIfSingleton<AvgPopupMng2>::Set(nullptr, IID_AvgPopupMng2);
    AvgHistoryThumbCache::Instance().Clear();
    if (IKInterfaceMng* mng = GetInterfaceMng()) mng->RegisterInstance(IID_IAvgGameShell, nullptr);
}

void* AppClass::GetWindowHandle() { return KLibApp::GetWindowHandle(); }

IKScPlayer* AppClass::GetScenarioPlayer() { return m_player.Get(); }

void AppClass::SetScenarioPlayer(IKScPlayer* player) { m_player.ResetCom(player); }

void AppClass::SetJumpList(std::unique_ptr<AvgJumpList> list) {
    m_pollTimer.reset();
    m_jumpList = std::move(list);
}

AvgPopupMng2* AppClass::GetPopupMng() const { return m_popupMng.Get(); }

HRESULT AppClass::ReleaseScenarioPlayer() {
    if (m_player) m_player->Clear();
    m_player.Reset();
    return S_OK;
}

AppClass* GetAppClass() { return g_appClass; }

void LogicalScreenSize(std::int32_t& width, std::int32_t& height) {
    width = 1920;
    height = 1080;
    if (g_appClass) {
        width = g_appClass->GetDescription().logicalWidth;
        height = g_appClass->GetDescription().logicalHeight;
    }
}
