/*
 * Runs a modeless dialog window as if it were modal. DoModal claims the single running slot, has
 * Create make the window and call OnCreate, then turns frames until the window no longer exists,
 * so destroying the window is what ends the loop. The platform calls the static DialogProc, which
 * finds the object through g_byWindow, or g_creating during creation, and offers the message to
 * its hook. EndDialog leaves its value in SharedResult, while GetResult supplies DoModal's own
 * return value.
 */
#include "ui/dialog.h"

#include <utility>
#include <vector>

#include "kernel/app.h"
#include "kernel/app_manager.h"
#include "kernel/string_util.h"
#include "platform/system/debug_output.h"
#include "platform/dialogs/dialog.h"
#include "platform/window/window_geometry.h"

std::int32_t KLibDialog::SharedResult = 0;

namespace {

constexpr UINT kClose = 0x0010;
constexpr UINT kCommand = 0x0111;
constexpr std::uint16_t kEditChange = 0x0300;
constexpr std::uint16_t kOk = 1;
constexpr std::uint16_t kCancel = 2;

// The dialog that DoModal runs now; one at a time.
KLibDialog* g_running = nullptr;
// The dialog whose window is being made (its WM_INITDIALOG comes before the
// window is known), and the dialogs by window.
KLibDialog* g_creating = nullptr;
std::vector<std::pair<void*, KLibDialog*>> g_byWindow;

KLibApp* Application() { return dynamic_cast<KLibApp*>(GetApp()); }

// Clears the running dialog and the application's dialog window however
// the modal loop ends, and destroys a dialog window left behind.
class ModalRun {
public:
    explicit ModalRun(KLibDialog& dialog) { g_running = &dialog; }
    ~ModalRun() {
        g_running = nullptr;
        if (KLibApp* app = Application()) app->SetDialogWindow(nullptr);
        if (m_window && platform::IsWindow(m_window)) platform::DestroyWindow(m_window);
    }
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;
    void Watch(void* window) { m_window = window; }

private:
    void* m_window = nullptr;
};

}  // namespace

KLibDialog::KLibDialog(void* parent, std::uint32_t resourceId) : m_parent(parent), m_resourceId(resourceId) {
    // Constructing a dialog wipes the shared result, so a caller must read the previous dialog's
    // value first.
    SharedResult = 0;
}

KLibDialog::~KLibDialog() {
    // The table holds bare pointers, and destroying the window does not remove its entry; without
    // this DialogOf could return a deleted object.
    std::erase_if(g_byWindow, [this](const auto& entry) { return entry.second == this; });
    if (g_creating == this) g_creating = nullptr;
    m_dialogHook = nullptr;
    m_window = nullptr;
}

KLibDialog* KLibDialog::DialogOf(void* window) {
    for (const auto& [handle, dialog] : g_byWindow)
        if (handle == window) return dialog;
    return g_creating;
}

HRESULT KLibDialog::Create() {
    g_creating = this;
    m_window = platform::CreateDialogParamA(m_instance, platform::MakeIntResource(static_cast<int>(m_resourceId)),
                                            m_parent, &KLibDialog::DialogProc, 0);
    g_creating = nullptr;
    // Registered before OnCreate, so messages that filling the controls sends back already find
    // this object.
    if (m_window) g_byWindow.emplace_back(m_window, this);
    // A template that cannot be made is a failure, not an empty answer.
    if (!m_window) return E_FAIL;
    return OnCreate(m_window);
}

HRESULT KLibDialog::DoModal() {
    // Without an application nothing would serve the dialog: it could never
    // be answered.
    if (g_running || !GetApp()) return E_FAIL;
    ModalRun run(*this);
    const HRESULT created = Create();
    // Handed over before the failure test: when OnCreate fails after the window was made, the
    // guard destroys it on return.
    run.Watch(m_window);
    if (FAILED(created)) return E_FAIL;
    platform::ShowWindow(m_window, platform::SW_SHOW);
    KLibApp* app = Application();
    if (app) app->SetDialogWindow(m_window);
    while (platform::IsWindow(m_window)) {
        OnFrame();
        if (IKApp* current = GetApp()) current->DoFrame();
    }
    return GetResult();
}

HRESULT KLibDialog::OnCreate(void*) { return 0; }

void KLibDialog::OnFrame() {}

HRESULT KLibDialog::GetResult() { return 0; }

std::int32_t KLibDialog::GetTipWidth() { return 0; }

std::intptr_t KLibDialog::DialogProc(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
    KLibDialog* dialog = DialogOf(window);
    // Only an exact 1 stops here. After another value the default handling below still runs, so a
    // hook that wants command 1 or 2 to leave the dialog open must return 1.
    if (dialog && dialog->m_dialogHook && dialog->m_dialogHook(window, message, wParam, lParam) == 1) return 1;
    if (message == kClose) {
        platform::DestroyWindow(window);
        return 1;
    }
    if (message == kCommand) {
        // Edit notifications carry the control's number in the low word: 0x03000001 would
        // otherwise read as command 1 and close the dialog at a keystroke.
        if (platform::HiWord(wParam) == kEditChange) return 0;
        const std::uint16_t command = platform::LoWord(wParam);
        if (command == kOk || command == kCancel) {
            platform::DestroyWindow(window);
            return 1;
        }
    }
    return 0;
}

void KLibDialog::EndDialog(void* window, std::int32_t result) {
    SharedResult = result;
    platform::DestroyWindow(window);
}

void KLibDialog::CenterOnParent() {
    platform::WindowRect parent;
    platform::WindowRect dialog;
    if (!platform::GetWindowRect(m_parent, &parent) || !platform::GetWindowRect(m_window, &dialog)) return;
    // Half the parent less half the dialog, each truncated: a parent from 100 to 900 and a dialog
    // 300 wide give 100 + 400 - 150 = 350.
    const std::int32_t x = parent.left + (parent.right - parent.left) / 2 - (dialog.right - dialog.left) / 2;
    const std::int32_t y = parent.top + (parent.bottom - parent.top) / 2 - (dialog.bottom - dialog.top) / 2;
    platform::SetWindowPos(m_window, nullptr, x, y, 0, 0, platform::SWP_NOSIZE | platform::SWP_NOZORDER);
}

HRESULT KLibDialog::SetToolTip(const char* text, int controlId) {
    // One tooltip window serves the dialog's controls. It is made on first use and again once its
    // handle has died, as happens when the owning dialog is destroyed.
    if (!m_tooltip || !platform::IsWindow(m_tooltip)) {
        m_tooltip = platform::CreateWindowExA(0, platform::TOOLTIPS_CLASSA, nullptr, platform::TTS_ALWAYSTIP,
                                              platform::CW_USEDEFAULT, platform::CW_USEDEFAULT,
                                              platform::CW_USEDEFAULT, platform::CW_USEDEFAULT, m_window, nullptr,
                                              m_instance, nullptr);
        if (!m_tooltip) return E_FAIL;
    }
    void* control = platform::GetDlgItem(m_window, controlId);
    const auto count = static_cast<std::uintptr_t>(platform::SendMessageA(m_tooltip, platform::TTM_GETTOOLCOUNT, 0, 0));
    for (std::uintptr_t i = 0; i < count; ++i) {
        platform::TOOLINFOA tool;
        tool.uFlags = platform::TTF_IDISHWND;
        if (!platform::SendMessageA(m_tooltip, platform::TTM_ENUMTOOLSA, i, reinterpret_cast<std::intptr_t>(&tool)))
            continue;
        // Tools are identified by the control's window handle. The old one goes before the new one
        // is added, and the search stops there because deleting shifts the remaining indices.
        if (reinterpret_cast<void*>(tool.uId) == control) {
            platform::SendMessageA(m_tooltip, platform::TTM_DELTOOLA, 0, reinterpret_cast<std::intptr_t>(&tool));
            break;
        }
    }
    if (!control) return E_FAIL;
    platform::TOOLINFOA tool;
    tool.uFlags = platform::TTF_IDISHWND | platform::TTF_SUBCLASS;
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<std::uintptr_t>(control);
    tool.lpszText = const_cast<char*>(text ? text : "");
    if (!platform::SendMessageA(m_tooltip, platform::TTM_ADDTOOLA, 0, reinterpret_cast<std::intptr_t>(&tool))) {
        platform::WriteDebugOutput(FormatString("TTM_ADDTOOL failed. : %d(%s)", controlId, text ? text : ""));
        return E_FAIL;
    }
    // Applies to the whole tooltip window, not this one tool; a set width also makes long text
    // wrap onto several lines.
    if (const std::int32_t width = GetTipWidth(); width != 0) {
        platform::SendMessageA(m_tooltip, platform::TTM_SETMAXTIPWIDTH, 0, width);
    }
    return 0;
}
