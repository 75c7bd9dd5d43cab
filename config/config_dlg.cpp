/*
 * Runs the configuration sheet as a modeless property sheet that behaves like a modal one.
 * ShowConfigDialog backs up the configuration, builds the pages, opens the sheet and then drives
 * the application's frames itself until the sheet closes. OpenSheet holds all that must be undone:
 * the disabled main window, the blocked player requests, the input barrier and the page objects.
 * Finish ends a normal run, and the destructor covers an exception. A shared voice player for the
 * sound page lives as long as an AVGConfigDlg.
 */
#include "config/config_dlg.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "config/config_controls.h"
#include "config/config_page_templates.h"
#include "config/config_prop_page.h"
#include "device/window.h"
#include "director/voice/sc_voice_mng.h"
#include "kernel/app.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "kernel/job.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "platform/dialogs/dialog.h"
#include "platform/window/native_window.h"
#include "platform/dialogs/property_sheet.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_messages.h"
#include "scenario/sc_player.h"
#include "sprite/ui_sprite.h"
#include "scenario/scenario_player.h"

namespace {

// The position in this array is the page index, so its order must match kPageTitles,
// kConfigPageTemplates and the switch in AddConfigPageControls.
constexpr std::array<const char*, 5> kStartPageNames{"view", "control", "input", "system", "sound"};
constexpr std::array<const char*, 5> kPageTitles{"表示", "操作", "入力", "システム", "サウンド"};
constexpr std::int32_t kBarrierKey = 100000;
constexpr UINT kNoSendChanging = 0x0400;

bool g_open = false;

void* ConfigMainWindow() {
    if (IKWindow* window = KLibIfSingleton<IKWindow>::Get(IID_IKWindow))
        if (void* handle = window->GetHandle()) return handle;
    return platform::GetMainWindow();
}

KLibApp* Application() { return dynamic_cast<KLibApp*>(GetApp()); }

// The page handles of the five pages, each on its template and procedure.
std::array<platform::HPROPSHEETPAGE, 5> CreatePageHandles(void* instance) {
    std::array<platform::HPROPSHEETPAGE, 5> handles{};
    for (std::size_t i = 0; i < handles.size(); ++i) {
        platform::PROPSHEETPAGEA page;
        page.dwFlags = platform::PSP_USETITLE;
        page.hInstance = instance;
        page.templateId = kConfigPageTemplates[i];
        page.pszTitle = kPageTitles[i];
        page.pfnDlgProc = &ConfigPageDlgProc;
        // Gives the page procedure the same index that BuildPages gives the page object.
        page.lParam = static_cast<platform::LPARAM>(i);
        handles[i] = platform::CreatePropertySheetPageA(&page);
    }
    return handles;
}

// Input to the game's widgets stops at this sprite while the sheet is open.
ref_ptr<KLibUISprite> RaiseBarrier() {
    ref_ptr<KLibUISprite> barrier = ref_ptr<KLibUISprite>::New();
    barrier->SetKind(barrier->GetKind() | kJobKindModal);
    if (KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob)) root->AddChild(barrier.Get(), kBarrierKey);
    return barrier;
}

// Everything an open sheet holds, taken back on every way out. A quit while
// the sheet is open leaves through the exception of the frame step: then the
// configuration as it was at the opening comes back and nothing is saved.
class OpenSheet {
public:
    OpenSheet(IKScPlayer& player, void* mainWindow) : m_player(player), m_mainWindow(mainWindow) { g_open = true; }
    // m_closed is still false only when Finish did not complete, as when DoFrame throws. The pages
    // go last, after Close has destroyed the sheet window.
    ~OpenSheet() {
        if (!m_closed) {
            m_player.ApplyConfig(true);
            Close();
        }
        DestroyPages();
        g_open = false;
    }
    OpenSheet(const OpenSheet&) = delete;
    OpenSheet& operator=(const OpenSheet&) = delete;

    void BuildPages() {
        for (std::int32_t index = 0; index < static_cast<std::int32_t>(kPageTitles.size()); ++index) {
            m_pages.push_back(std::make_unique<AVGConfigPropPage>(index));
            AddConfigPageControls(*m_pages.back());
        }
    }

    void Open(std::array<platform::HPROPSHEETPAGE, 5>& handles, void* instance, std::int32_t start) {
        platform::PROPSHEETHEADERA header;
        header.dwFlags = platform::PSH_MODELESS | platform::PSH_NOCONTEXTHELP;
        header.hwndParent = m_mainWindow;
        header.hInstance = instance;
        header.pszCaption = "設定";
        header.nPages = static_cast<UINT>(handles.size());
        header.nStartPage = 0;
        header.phpage = handles.data();
        m_sheet = platform::PropertySheetA(&header);
        if (!m_sheet) {
            for (platform::HPROPSHEETPAGE handle : handles) platform::DestroyPropertySheetPage(handle);
            return;
        }
        ConfigSheetWindow() = m_sheet;
        // The header starts at page 0; the wanted page is selected once the sheet exists.
        platform::SendMessageA(m_sheet, platform::PSM_SETCURSEL, static_cast<platform::WPARAM>(start), 0);
        // A modeless sheet does not disable its owner, so this is done by hand, and Close has to
        // undo it.
        platform::EnableWindow(m_mainWindow, false);
        m_player.SetRequestsEnabled(false);
        m_barrier = RaiseBarrier();
        // The frame step's pump gives every message the sheet's handling first.
        if (KLibApp* app = Application()) app->SetDialogWindow(m_sheet);
    }

    // After OK or Cancel a modeless sheet keeps its window but reports no current page. That null
    // answer is the sign to stop, and Close then destroys the window.
    bool IsShowing() const {
        return m_sheet && platform::IsWindow(m_sheet) &&
               platform::SendMessageA(m_sheet, platform::PSM_GETCURRENTPAGEHWND, 0, 0) != 0;
    }

    // Steps 9 to 11 of a sheet that closed by itself.
    void Finish() {
        Close();
        // True only for a cancelled sheet, which brings back what BackupConfig kept; otherwise the
        // changes stand.
        m_player.ApplyConfig(ConfigSheetResult() == kConfigSheetCancelled);
        m_closed = true;
    }

private:
    void Close() {
        if (m_sheet && platform::IsWindow(m_sheet)) platform::DestroyWindow(m_sheet);
        ConfigSheetWindow() = nullptr;
        m_player.SetRequestsEnabled(true);
        m_player.ClearPendingRequest();
        if (m_mainWindow) {
            platform::EnableWindow(m_mainWindow, true);
            // Raises the main window only; the flags make the zero position and size ignored.
            platform::SetWindowPos(m_mainWindow, platform::HWND_TOP, 0, 0, 0, 0,
                                   platform::SWP_NOSIZE | platform::SWP_NOMOVE | kNoSendChanging);
        }
        // Clears the pump's dialog window only if it is still this sheet. It has to come before
        // m_sheet is set to null, which would spoil the comparison.
        if (KLibApp* app = Application(); app && app->GetDialogWindow() == m_sheet) app->SetDialogWindow(nullptr);
        m_sheet = nullptr;
        if (m_barrier) m_barrier->Detach();
        m_barrier.Reset();
    }

    // Popping from the back fixes the order: the last page goes first.
    void DestroyPages() {
        while (!m_pages.empty()) m_pages.pop_back();
    }

    IKScPlayer& m_player;
    void* m_mainWindow;
    void* m_sheet = nullptr;
    bool m_closed = false;
    ref_ptr<KLibUISprite> m_barrier;
    std::vector<std::unique_ptr<AVGConfigPropPage>> m_pages;
};

}  // namespace

// Empty until an AVGConfigDlg is made and again after it is destroyed.
ref_ptr<KLibScVoiceMng>& SharedConfigVoiceMng() {
    static ref_ptr<KLibScVoiceMng> shared;
    return shared;
}

AVGConfigDlg::AVGConfigDlg() {
    SharedConfigVoiceMng() = ref_ptr<KLibScVoiceMng>(ptr_holder<KLibScVoiceMng>(new KLibScVoiceMng(GetScenarioPlayer())));
}

AVGConfigDlg::~AVGConfigDlg() { SharedConfigVoiceMng().Reset(); }

namespace avg_config {

// The comparison is case-sensitive: "system" gives 3, while "System", an unknown name or null
// gives the first page.
std::int32_t StartPageIndex(const char* name) {
    if (!name) return 0;
    for (std::size_t i = 0; i < kStartPageNames.size(); ++i)
        if (std::strcmp(name, kStartPageNames[i]) == 0) return static_cast<std::int32_t>(i);
    return 0;
}

bool IsConfigDialogOpen() { return g_open; }

bool ShowConfigDialog(const char* startPage) {
    IKScPlayer* player = GetScenarioPlayer();
    // The loop below runs whole frames, so game code can call this again while the sheet is open;
    // g_open turns that call away.
    if (g_open || !player) return false;
    // Must come before the controls can write a setting, since a cancel returns to this state.
    player->BackupConfig();
    RegisterConfigPageTemplates();
    void* mainWindow = ConfigMainWindow();
    void* instance = reinterpret_cast<void*>(platform::GetWindowLongPtr(mainWindow, platform::GWL_HINSTANCE));
    std::array<platform::HPROPSHEETPAGE, 5> handles = CreatePageHandles(instance);
    OpenSheet sheet(*player, mainWindow);
    sheet.BuildPages();
    sheet.Open(handles, instance, StartPageIndex(startPage));
    // Each turn runs one frame, which also pumps the sheet's messages. The application is fetched
    // anew each time because it may be gone after a frame.
    while (sheet.IsShowing()) {
        IKApp* app = GetApp();
        if (!app) {
            // Nothing runs the sheet: it counts as cancelled.
            ConfigSheetResult() = kConfigSheetCancelled;
            break;
        }
        app->DoFrame();
    }
    sheet.Finish();
    return false;
}

}  // namespace avg_config
