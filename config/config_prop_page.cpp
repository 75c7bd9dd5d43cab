/*
 * Connects the windows of the configuration sheet with the objects that hold their settings. A
 * page registers itself by index when constructed; WM_INITDIALOG finds it by that index and ties
 * it to its window, and later messages find it by the window. The procedure then passes each
 * notice on to the control concerned, which stores, applies or resets its own setting, and a
 * reported change is forwarded to the sheet. Registry, sheet window and result code are
 * process-wide and unlocked, so all this belongs on one thread.
 */
#include "config/config_prop_page.h"

#include "platform/dialogs/common_controls.h"
#include "platform/dialogs/dialog.h"
#include "platform/window/native_window.h"
#include "platform/dialogs/property_sheet.h"
#include "platform/window/window_messages.h"

namespace {

// The wParam carries the id of the control to reset, so resetting several controls takes one
// message for each.
constexpr UINT kPropPageResetMessage = platform::WM_USER + 10;

// Holds plain pointers and owns no page; the constructor and destructor of AVGConfigPropPage keep
// it in step with the living objects.
std::map<std::int32_t, AVGConfigPropPage*>& Registry() {
    static std::map<std::int32_t, AVGConfigPropPage*> registry;
    return registry;
}

// Enables the sheet's Apply button.
void MarkChanged(void* page) {
    if (void* sheet = ConfigSheetWindow()) platform::SendMessageA(sheet, platform::PSM_CHANGED, reinterpret_cast<platform::WPARAM>(page), 0);
}

// Accepts null, because notices also come from controls that have an id in the template but no
// setting on the page.
void StoreAndMark(AVGCCBase* control, void* page) {
    if (control && control->Store(page)) MarkChanged(page);
}

// The lParam is the sheet's page record, whose own lParam carries the page index. SetWindow must
// happen here, since until then FindByWindow cannot match this window and its messages go
// unhandled. Returning 1 lets the dialog manager set the first focus.
std::intptr_t OnInitDialog(void* window, std::intptr_t lParam) {
    const auto* record = reinterpret_cast<const platform::PROPSHEETPAGEA*>(lParam);
    AVGConfigPropPage* page = record ? AVGConfigPropPage::GetPage(static_cast<std::int32_t>(record->lParam)) : nullptr;
    if (!page) return 1;
    ConfigSheetResult() = 0;
    page->SetWindow(window);
    void* instance = reinterpret_cast<void*>(platform::GetWindowLongPtr(window, platform::GWL_HINSTANCE));
    // One tooltip window serves all controls of the page. The page window owns it, so it is
    // destroyed along with the page.
    void* tooltip = platform::CreateWindowExA(0, platform::TOOLTIPS_CLASSA, nullptr, platform::TTS_ALWAYSTIP,
                                              platform::CW_USEDEFAULT, platform::CW_USEDEFAULT,
                                              platform::CW_USEDEFAULT, platform::CW_USEDEFAULT, window, nullptr,
                                              instance, nullptr);
    for (const auto& [id, control] : page->Controls()) {
        control->SetPageWindow(window);
        control->SetToolTipWindow(tooltip);
        // Init comes last so that the control already knows its page and tooltip window.
        control->Init(window);
    }
    return 1;
}

// WM_HSCROLL names its sender by window handle and not by id, so the controls are searched by
// handle. A zero lParam is skipped, as it would otherwise match controls that have no window.
void OnScroll(AVGConfigPropPage& page, void* window, std::uintptr_t wParam, std::intptr_t lParam) {
    const bool endOfDrag = platform::LoWord(wParam) == platform::TB_ENDTRACK;
    for (const auto& [id, control] : page.Controls()) {
        if (reinterpret_cast<std::intptr_t>(control->GetItem()) != lParam || lParam == 0) continue;
        bool changed = control->Store(window);
        // By the end of a drag the last position may have been stored by an earlier notice, and
        // Store then reports no change. OnChanged is called in that case so the control still
        // learns that the drag is over.
        if (endOfDrag && !changed) changed = control->OnChanged(window);
        if (changed) MarkChanged(window);
    }
}

// PSN_APPLY: each control applies; the first refusal keeps the sheet here.
std::intptr_t OnApply(AVGConfigPropPage& page, void* window) {
    // Controls apply in ascending id order, and those before a refusal stay applied. A dialog
    // procedure returns its real answer through DWLP_MSGRESULT, and the 1 tells the dialog manager
    // to use it.
    for (const auto& [id, control] : page.Controls()) {
        if (control->Apply(window)) continue;
        platform::SetWindowLongPtr(window, platform::DWLP_MSGRESULT, platform::PSNRET_INVALID);
        return 1;
    }
    return 0;
}

std::intptr_t OnNotify(AVGConfigPropPage& page, void* window, std::intptr_t lParam) {
    const auto* header = reinterpret_cast<const platform::NMHDR*>(lParam);
    if (!header) return 0;
    switch (header->code) {
    case platform::PSN_APPLY: return OnApply(page, window);
    case platform::PSN_QUERYCANCEL:
        ConfigSheetResult() = kConfigSheetCancelled;
        // A zero result permits the cancel; a nonzero one would keep the sheet open.
        platform::SetWindowLongPtr(window, platform::DWLP_MSGRESULT, 0);
        return 1;
    case platform::NM_CLICK:
    case platform::NM_RETURN: {
        AVGCCBase* control = page.Find(static_cast<std::int32_t>(header->idFrom));
        if (!control) return 1;
        StoreAndMark(control, window);
        return 0;
    }
    default: return 0;
    }
}

// The wParam is the device context the control is about to paint with. A result of 0 leaves the
// colours to the system.
std::intptr_t OnCtlColor(AVGConfigPropPage& page, std::uintptr_t wParam, std::intptr_t lParam) {
    for (const auto& [id, control] : page.Controls()) {
        if (reinterpret_cast<std::intptr_t>(control->GetItem()) != lParam) continue;
        if (const std::intptr_t brush = control->OnCtlColor(static_cast<std::intptr_t>(wParam))) return brush;
    }
    return 0;
}

}  // namespace

std::int32_t& ConfigSheetResult() {
    static std::int32_t result = 0;
    return result;
}

void*& ConfigSheetWindow() {
    static void* sheet = nullptr;
    return sheet;
}

AVGConfigPropPage::AVGConfigPropPage(std::int32_t index) : m_index(index) { Registry()[index] = this; }

AVGConfigPropPage::~AVGConfigPropPage() {
    const auto found = Registry().find(m_index);
    // The entry is removed only if it is still this page. When page B takes index 0 while page A
    // exists, A's later destruction must not unregister B.
    if (found != Registry().end() && found->second == this) Registry().erase(found);
}

void AVGConfigPropPage::Add(AVGCCBase* control) {
    if (!control) return;
    // Ownership is taken before the duplicate check, so a rejected control is deleted on return
    // and the caller must not use it afterwards.
    std::unique_ptr<AVGCCBase> owned(control);
    if (m_controls.count(control->GetId()) != 0) return;
    AVGCCBase* added = m_controls.emplace(control->GetId(), std::move(owned)).first->second.get();
    added->SetKey();
}

AVGCCBase* AVGConfigPropPage::Find(std::int32_t id) const {
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second.get();
}

AVGConfigPropPage* AVGConfigPropPage::GetPage(std::int32_t index) {
    const auto found = Registry().find(index);
    return found == Registry().end() ? nullptr : found->second;
}

AVGConfigPropPage* AVGConfigPropPage::FindByWindow(void* window) {
    // Pages not yet initialised have a null window, so searching for null would return one of
    // them.
    if (!window) return nullptr;
    for (const auto& [index, page] : Registry())
        if (page->GetWindow() == window) return page;
    return nullptr;
}

std::size_t AVGConfigPropPage::RegisteredCount() { return Registry().size(); }

std::intptr_t ConfigPageDlgProc(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (message == platform::WM_INITDIALOG) return OnInitDialog(window, lParam);
    AVGConfigPropPage* page = AVGConfigPropPage::FindByWindow(window);
    if (!page) return 0;
    switch (message) {
    case platform::WM_COMMAND: {
        const std::uint16_t code = platform::HiWord(wParam);
        if (code == platform::CBN_SELCHANGE || code == platform::BN_CLICKED || code == platform::EN_CHANGE)
            StoreAndMark(page->Find(platform::LoWord(wParam)), window);
        return 0;
    }
    case platform::WM_HSCROLL: OnScroll(*page, window, wParam, lParam); return 0;
    case platform::WM_NOTIFY: return OnNotify(*page, window, lParam);
    case platform::WM_CTLCOLORSTATIC: return OnCtlColor(*page, wParam, lParam);
    case kPropPageResetMessage:
        if (AVGCCBase* control = page->Find(static_cast<std::int32_t>(wParam))) control->Reset(window);
        return 0;
    default: return 0;
    }
}
