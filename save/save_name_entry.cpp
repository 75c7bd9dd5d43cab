/*
 * Runs the modal prompt for a save's name and keeps the text within the width limit. The name
 * passes through the start-up tables: the constructor puts it there, the static dialog procedure
 * copies it into the field, and OK writes the field's text back. Change notifications go to
 * LimitField, while Confirm checks the length once more before closing.
 */
#include "save/save_name_entry.h"

#include <cstdio>

#include "kernel/app_manager.h"
#include "kernel/startup_tables.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_presence.h"
#include "platform/message_boxes/message_box.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_messages.h"
#include "save/name_text.h"

namespace {

constexpr UINT kSaveNameEntryInitDialog = 0x0110;
constexpr UINT kSaveNameEntryCommand = 0x0111;
constexpr int kFieldReadBytes = 99;
constexpr int kFrameRunsAfterClosing = 3;
constexpr int kFullWidthChars = 12;

std::string FieldText(void* window) {
    // Zeroed, so a read that writes nothing yields an empty string; text beyond 99 bytes is cut
    // off here.
    char buffer[kFieldReadBytes + 1] = {};
    platform::GetWindowTextA(platform::GetDlgItem(window, AvgSaveLoadNameEntry::kNameField), buffer, sizeof buffer);
    return buffer;
}

void SetField(void* window, const std::string& text) {
    platform::SetWindowTextA(platform::GetDlgItem(window, AvgSaveLoadNameEntry::kNameField), text.c_str());
}

// Every change: a text over the width (or with control characters) is
// written back shortened, the caret at its end.
void LimitField(void* window) {
    const std::string text = FieldText(window);
    const std::string limited = LimitSaveNameWidth(text);
    // Writing the field raises another change notification, so this function is entered again from
    // SetField; the early return ends that once limiting alters nothing.
    if (limited == text) return;
    SetField(window, limited);
    void* field = platform::GetDlgItem(window, AvgSaveLoadNameEntry::kNameField);
    const auto caret = static_cast<std::intptr_t>(limited.size());
    // Equal start and end place the caret without selecting text; replacing the text would
    // otherwise leave it at the front, in the way of further typing.
    platform::SendMessageA(field, platform::EM_SETSEL, static_cast<std::uintptr_t>(caret), caret);
}

void Confirm(void* window) {
    const std::string text = FieldText(window);
    // The size counts bytes, so 12 full-width characters of two bytes each fill the same 24 as 24
    // half-width ones. A longer text is cut in the field, and the dialog stays open for another
    // OK.
    if (text.size() > kSaveNameWidth) {
        char message[128];
        std::snprintf(message, sizeof message, "名前は全角%d文字以内で入力してください", kFullWidthChars);
        platform::MessageBoxA(window, message, "制限文字数を超えています",
                              platform::MB_ICONEXCLAMATION | platform::MB_OK);
        SetField(window, CutAtCharacter(text, kSaveNameWidth));
        return;
    }
    GetStartupTables().saveName = text;
    KLibDialog::EndDialog(window, 0);
}

}  // namespace

AvgSaveLoadNameEntry::AvgSaveLoadNameEntry(void* parent, const std::string& initialName)
    : KLibDialog(parent, kResourceId) {
    RegisterTemplate();
    // Stored before the dialog opens, because the static procedure has no object and takes its
    // initial text from here.
    GetStartupTables().saveName = initialName;
    SetDialogHook(&SaveNameDlgProc);
}

void AvgSaveLoadNameEntry::RegisterTemplate() {
    using platform::DialogControlKind;
    platform::DialogTemplate t;
    t.width = 171;
    t.height = 75;
    t.style = platform::WS_CAPTION;
    t.controls = {
        {DialogControlKind::Static, -1, "名前：", 11, 19, 21, 8, 0},
        {DialogControlKind::Edit, kNameField, "", 47, 16, 109, 16, platform::WS_TABSTOP | platform::ES_AUTOHSCROLL},
        {DialogControlKind::DefaultPushButton, platform::IDOK, "OK", 51, 44, 50, 21, platform::WS_TABSTOP},
        {DialogControlKind::PushButton, platform::IDCANCEL, "キャンセル", 106, 44, 50, 21, platform::WS_TABSTOP},
    };
    platform::RegisterDialogTemplate(static_cast<int>(kResourceId), std::move(t));
}

HRESULT AvgSaveLoadNameEntry::DoModal() {
    if (platform::CanAnswerDialogs()) return KLibDialog::DoModal();
    std::string& name = GetStartupTables().saveName;
    // No one can type in this case, so the given name is limited directly; if limiting leaves
    // nothing, the stored name stays as it was.
    const std::string shown = LimitSaveNameWidth(name);
    if (!shown.empty()) name = shown;
    return 0;
}

HRESULT AvgSaveLoadNameEntry::OnCreate(void* dialog) {
    CenterOnParent();
    platform::SetWindowTextA(dialog, "新しい名前を入力してください。");
    platform::ImmSetOpenStatus(dialog, true);
    char tip[160];
    std::snprintf(tip, sizeof tip, "セーブデータの名前を全角%d文字（半角%d文字）以内で入力してください", kFullWidthChars,
                  static_cast<int>(kSaveNameWidth));
    SetToolTip(tip, kNameField);
    return 0;
}

void AvgSaveLoadNameEntry::OnFrame() {
    void* window = GetWindow();
    platform::EnableWindow(platform::GetDlgItem(window, platform::IDOK), !FieldText(window).empty());
}

HRESULT AvgSaveLoadNameEntry::GetResult() {
    platform::ImmSetOpenStatus(GetParent(), false);
    for (int i = 0; i < kFrameRunsAfterClosing; ++i)
        if (IKApp* app = GetApp()) app->DoFrame();
    return 0;
}

std::intptr_t AvgSaveLoadNameEntry::SaveNameDlgProc(void* window, UINT message, std::uintptr_t wParam, std::intptr_t) {
    if (message == kSaveNameEntryInitDialog) {
        // Setting the text notifies the change, which applies the limit at once.
        SetField(window, GetStartupTables().saveName);
        void* field = platform::GetDlgItem(window, kNameField);
        platform::SetFocus(field);
        // The range 0 to -1 selects the whole text, so the first key typed replaces the old name.
        platform::SendMessageA(field, platform::EM_SETSEL, 0, -1);
        return 0;
    }
    if (message != kSaveNameEntryCommand || platform::LoWord(wParam) == 0) return 0;
    // The low word carries the control's id and the high word its notification code; both must
    // match below, so other events of the same control fall through to 0.
    const std::uint16_t id = platform::LoWord(wParam);
    const std::uint16_t code = platform::HiWord(wParam);
    if (id == kNameField && code == platform::EN_CHANGE) {
        LimitField(window);
        return 1;
    }
    if (id == platform::IDOK && code == platform::BN_CLICKED) {
        Confirm(window);
        return 1;
    }
    // Cancel ends through the base with the name left as it was.
    return 0;
}
