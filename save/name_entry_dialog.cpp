/*
 * Asks for the protagonist's family and given name in a modal dialog, with the start-up tables as
 * the shared store. The constructor registers the template and writes the starting names into the
 * tables; the init message later copies them into the fields. OK reads the fields back, cuts and
 * checks them and stores them once they pass, while Cancel stores the default names. The dialog
 * procedure is static, so the tables are the way names get in and out.
 */
#include "save/name_entry_dialog.h"

#include <cstdio>

#include "kernel/app_manager.h"
#include "kernel/startup_tables.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_presence.h"
#include "platform/message_boxes/message_box.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_messages.h"
#include "save/name_checks.h"
#include "save/name_text.h"
#include "ui/protagonist_names.h"

namespace {

constexpr UINT kNameEntryDialogInitDialog = 0x0110;
constexpr UINT kNameEntryDialogCommand = 0x0111;
constexpr int kFieldReadBytes = 15;
constexpr int kFrameRunsAfterClosing = 3;
constexpr int kRefusedLengthChars = 3;
constexpr int kTipLengthChars = 6;

std::string FieldText(void* window, int id) {
    char buffer[kFieldReadBytes + 1] = {};
    // The size passed counts the terminator, so at most 15 bytes arrive. That is more than the six
    // bytes of a valid name, so an overlong name is still recognised as such.
    platform::GetWindowTextA(platform::GetDlgItem(window, id), buffer, sizeof buffer);
    return buffer;
}

void SetField(void* window, int id, const std::string& text) {
    platform::SetWindowTextA(platform::GetDlgItem(window, id), text.c_str());
}

void ShowBothNames(void* window, const std::string& family, const std::string& given) {
    SetField(window, AvgNameEntryDialog::kFamilyField, family);
    SetField(window, AvgNameEntryDialog::kGivenField, given);
}

std::string Formatted(const char* format, int value) {
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A name longer than three full-width characters: its message, and the
// field cut on a character boundary.
bool CutTooLong(void* window, int field, const std::string& name, const char* format) {
    // Sizes are in bytes, not characters: four full-width characters take 8 bytes, exceed 6 and
    // are cut to the first three.
    if (name.size() <= AvgNameEntryDialog::kNameBytes) return false;
    const std::string text = Formatted(format, kRefusedLengthChars);
    platform::MessageBoxA(window, text.c_str(), "制限文字数を超えています",
                          platform::MB_ICONEXCLAMATION | platform::MB_OK);
    SetField(window, field, CutAtCharacter(name, AvgNameEntryDialog::kNameBytes));
    return true;
}

void Confirm(void* window) {
    StartupTables& tables = GetStartupTables();
    const std::string given = FieldText(window, AvgNameEntryDialog::kGivenField);
    const std::string family = FieldText(window, AvgNameEntryDialog::kFamilyField);
    // Both fields are measured before anything is decided, into two separate flags, so two
    // overlong names give two messages and both get cut.
    const bool familyTooLong = CutTooLong(window, AvgNameEntryDialog::kFamilyField, family, "姓は%d文字以内で入力してください");
    const bool givenTooLong = CutTooLong(window, AvgNameEntryDialog::kGivenField, given, "名は%d文字以内で入力してください");
    // The characters are checked on the texts as read, not as cut.
    if (!CheckProtagonistNames(window, given, family)) {
        // A refusal puts the stored names back in both fields, which also replaces a text that was
        // just cut.
        ShowBothNames(window, tables.protagonistFamilyName, tables.protagonistGivenName);
        return;
    }
    // After a cut the dialog stays open and stores nothing; the shortened text needs a second OK.
    if (familyTooLong || givenTooLong) return;
    tables.protagonistFamilyName = family;
    tables.protagonistGivenName = given;
    KLibDialog::EndDialog(window, 0);
}

}  // namespace

AvgNameEntryDialog::AvgNameEntryDialog(void* parent, const std::string& familyName, const std::string& givenName)
    : KLibDialog(parent, kResourceId) {
    RegisterTemplate();
    StartupTables& tables = GetStartupTables();
    tables.protagonistFamilyName = familyName;
    tables.protagonistGivenName = givenName;
    SetDialogHook(&NameEntryDlgProc);
}

void AvgNameEntryDialog::RegisterTemplate() {
    using platform::DialogControlKind;
    // The controls keep a margin of 7 on every side: Cancel ends at 142 + 50 = 192 of 199 across
    // and at 64 + 18 = 82 of 89 down.
    platform::DialogTemplate t;
    t.width = 199;
    t.height = 89;
    t.style = platform::WS_CAPTION;
    t.controls = {
        {DialogControlKind::Static, -1, "姓", 7, 15, 9, 8, 0},
        {DialogControlKind::Edit, kFamilyField, "", 7, 27, 57, 15, platform::WS_TABSTOP | platform::ES_AUTOHSCROLL},
        {DialogControlKind::Static, -1, "名", 71, 15, 9, 8, 0},
        {DialogControlKind::Edit, kGivenField, "", 71, 27, 57, 15, platform::WS_TABSTOP | platform::ES_AUTOHSCROLL},
        {DialogControlKind::PushButton, kDefaultButton, "デフォルト", 136, 28, 50, 14, platform::WS_TABSTOP},
        {DialogControlKind::DefaultPushButton, platform::IDOK, "OK", 84, 64, 50, 18, platform::WS_TABSTOP},
        {DialogControlKind::PushButton, platform::IDCANCEL, "キャンセル", 142, 64, 50, 18, platform::WS_TABSTOP},
    };
    platform::RegisterDialogTemplate(static_cast<int>(kResourceId), std::move(t));
}

HRESULT AvgNameEntryDialog::DoModal() {
    if (!platform::CanAnswerDialogs()) return 0;
    return KLibDialog::DoModal();
}

HRESULT AvgNameEntryDialog::OnCreate(void* dialog) {
    CenterOnParent();
    platform::SetWindowTextA(dialog, "主人公の名前を入力してください。");
    // The input method is opened for typing Japanese names; GetResult turns it off again, on the
    // parent window.
    platform::ImmSetOpenStatus(dialog, true);
    SetToolTip(Formatted("主人公の姓を全角%d文字以内で入力してください。", kTipLengthChars).c_str(), kFamilyField);
    SetToolTip(Formatted("主人公の名を全角%d文字以内で入力してください。", kTipLengthChars).c_str(), kGivenField);
    SetToolTip("入力欄の内容をデフォルトネームに戻します。", kDefaultButton);
    return 0;
}

// Polls the fields instead of reacting to edits, so text set by the default button or by a cut
// counts as well.
void AvgNameEntryDialog::OnFrame() {
    void* window = GetWindow();
    const bool bothFilled = !FieldText(window, kFamilyField).empty() && !FieldText(window, kGivenField).empty();
    platform::EnableWindow(platform::GetDlgItem(window, platform::IDOK), bothFilled);
}

HRESULT AvgNameEntryDialog::GetResult() {
    platform::ImmSetOpenStatus(GetParent(), false);
    for (int i = 0; i < kFrameRunsAfterClosing; ++i)
        if (IKApp* app = GetApp()) app->DoFrame();
    return 0;
}

std::intptr_t AvgNameEntryDialog::NameEntryDlgProc(void* window, UINT message, std::uintptr_t wParam, std::intptr_t) {
    StartupTables& tables = GetStartupTables();
    if (message == kNameEntryDialogInitDialog) {
        ShowBothNames(window, tables.protagonistFamilyName, tables.protagonistGivenName);
        platform::SetFocus(platform::GetDlgItem(window, kFamilyField));
        // By the Win32 convention, zero here keeps the system from moving the focus that was just
        // set.
        return 0;
    }
    // The high word is the notification code and the low word the control. Edit fields send
    // commands too, and those are not clicks.
    if (message != kNameEntryDialogCommand || platform::HiWord(wParam) != platform::BN_CLICKED) return 0;
    switch (platform::LoWord(wParam)) {
    case kDefaultButton:
        // Changes the fields alone; the tables keep their names until OK or Cancel.
        ShowBothNames(window, kDefaultFamilyName, kDefaultGivenName);
        platform::SetFocus(platform::GetDlgItem(window, kFamilyField));
        return 1;
    case platform::IDOK:
        Confirm(window);
        return 1;
    case platform::IDCANCEL:
        tables.protagonistFamilyName = kDefaultFamilyName;
        tables.protagonistGivenName = kDefaultGivenName;
        EndDialog(window, 0);
        return 1;
    default:
        return 0;
    }
}
