/*
 * Asks the player where the saves shall go and checks a folder they name before it is taken.
 * ChooseInitialSaveFolder enters one of two loops, depending on whether a default user folder is
 * available; both run modal dialogs whose procedures end with a number that RunDialog reads back.
 * The folder travels apart from that number: ConfirmCustomize stores it in the start-up tables,
 * and the loops fetch it there after a result of 2. A path is judged by CheckChosenSaveFolder with
 * message boxes, while the folder browser uses the silent IsSelectableSaveFolder.
 */
#include "save/initial_save_folder.h"

#include <cstdio>
#include <optional>
#include <random>

#include "kernel/error_reporter.h"
#include "kernel/startup_tables.h"
#include "kernel/writable_folders.h"
#include "platform/dialogs/common_controls.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_presence.h"
#include "platform/dialogs/folder_picker.h"
#include "platform/files/folder_checks.h"
#include "platform/files/folders.h"
#include "platform/message_boxes/message_box.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_messages.h"

namespace {

// The two window messages the dialog procedures act on; they answer 0 to the others.
constexpr UINT kInitDialog = 0x0110;
constexpr UINT kCommand = 0x0111;
// The longest path, in bytes, taken from the field. FieldText adds one byte for the terminator.
constexpr int kPathReadBytes = 260;
constexpr std::int32_t kTipWidth = 600;
// The errno value of a denied access, compared with the errors GetFolderState and
// MakeFolderTreeError report.
constexpr int kEacces = 13;

constexpr char kCaption[] = "セーブデータ保存フォルダー選択";
constexpr char kPathError[] = "フォルダー指定のエラー";
constexpr char kFolderError[] = "フォルダー指定エラー";
constexpr char kAccessDenied[] = "指定されたフォルダーへのアクセスが拒否されました。フォルダー指定をご確認ください。";

void Stop(void* owner, const char* text, const char* caption) {
    platform::MessageBoxA(owner, text, caption, platform::MB_ICONHAND | platform::MB_OK);
}

// Puts the login user's name into a format, which must hold exactly one %s. The text is empty when
// no name is known, and the callers then leave their control as it is; a result over 1023 bytes is
// cut.
std::string UserText(const char* format) {
    const std::optional<std::string> name = platform::LoginUserName();
    if (!name) return {};
    char text[1024];
    std::snprintf(text, sizeof text, format, name->c_str());
    return text;
}

void* Item(void* window, int id) { return platform::GetDlgItem(window, id); }

void Check(void* window, int id, bool checked) {
    platform::SendMessageA(Item(window, id), platform::BM_SETCHECK, checked ? platform::BST_CHECKED : platform::BST_UNCHECKED,
                           0);
}

bool IsChecked(void* window, int id) {
    return platform::SendMessageA(Item(window, id), platform::BM_GETCHECK, 0, 0) == platform::BST_CHECKED;
}

std::string FieldText(void* window) {
    // Zeroed first, so a read that writes nothing gives an empty text.
    char buffer[kPathReadBytes + 1] = {};
    platform::GetWindowTextA(Item(window, Dlg_Customize::kPathField), buffer, sizeof buffer);
    return buffer;
}


// The reason a readable folder cannot hold the saves; empty when it can.
std::string RefusalReason(const std::string& path, const platform::FolderState& state) {
    // The order matters: the attributes already read and the system-folder test come before the
    // probe, so nothing is written into a folder that is refused anyway.
    if (!state.isFolder) return "フォルダーではないファイルパスが指定されています。";
    if (state.readOnly) return "指定されたフォルダーは読み込み専用です。";
    if (platform::IsSystemFolder(path)) return "指定されたフォルダーはシステムフォルダーです。";
    // The probe draws its random numbers from this generator, which is seeded afresh on each call.
    std::random_device seed;
    std::mt19937 generator(seed());
    switch (platform::ProbeFolderWrites(path, [&] { return static_cast<std::uint32_t>(generator()); })) {
    case platform::WriteProbe::FileFailed: return "指定されたフォルダーに書き込みできません。[ファイル作成失敗]";
    case platform::WriteProbe::FolderFailed: return "指定されたフォルダーに書き込みできません。[フォルダー作成失敗]";
    // Leaves the switch for the empty text below, which the caller reads as accepted.
    case platform::WriteProbe::Written: break;
    }
    return {};
}

// The attributes after offering to create a missing folder; nothing when
// the check ends here (declined, refused or failed: reported).
std::optional<platform::FolderState> StateAfterCreation(void* owner, const std::string& path) {
    char question[1024];
    // A path too long for the buffer is cut in the question only; the folder is made from the full
    // path.
    std::snprintf(question, sizeof question, "指定されたフォルダーは存在しません。作成しますか？\n %s", path.c_str());
    if (platform::MessageBoxA(owner, question, "フォルダー作成確認", platform::MB_ICONQUESTION | platform::MB_YESNO) !=
        platform::IDYES)
        return std::nullopt;
    // Only a denied access is told apart here. Other failures are left to the state read again
    // below, where a folder that still cannot be read gets the general message.
    if (platform::MakeFolderTreeError(path) == kEacces) {
        Stop(owner, kAccessDenied, kFolderError);
        return std::nullopt;
    }
    const platform::FolderState state = platform::GetFolderState(path);
    if (!state.readable) {
        Stop(owner, "フォルダーが作成できませんでした。フォルダー指定をご確認ください。", "フォルダー作成エラー");
        return std::nullopt;
    }
    return state;
}

}  // namespace

// One of the two kinds is enough. The answer selects the loop in ChooseInitialSaveFolder and
// decides in InitCustomize whether the default button can be used.
bool HasDefaultUserFolder(const KLibSpecialFolder* folders) {
    return folders && (folders->IsKindAvailable(KLibSpecialFolder::kMyGames) ||
                       folders->IsKindAvailable(KLibSpecialFolder::kSavedGames));
}

std::string DefaultSaveFolderText(const KLibSpecialFolder* folders) {
    if (!folders) return {};
    // Saved Games goes before My Games. A kind that is available but builds an empty path is
    // passed over, so the second can still supply the text.
    for (const std::int32_t kind : {KLibSpecialFolder::kSavedGames, KLibSpecialFolder::kMyGames}) {
        if (!folders->IsKindAvailable(kind)) continue;
        const std::string path = folders->BuildBasePath(kind, "");
        if (!path.empty()) return platform::PathForPlayer(path);
    }
    return {};
}

void FillDefaultFolderPath(void* edit, const KLibSpecialFolder* folders) {
    if (!edit) return;
    const std::string path = DefaultSaveFolderText(folders);
    // Without a default folder the control keeps the text it has; it is not cleared.
    if (!path.empty()) platform::SetWindowTextA(edit, path.c_str());
}

bool CheckChosenSaveFolder(void* owner, const std::string& path) {
    // A full path begins with "/": "saves/a" and an empty text are turned away here, while
    // "/home/a" goes on to the drive test.
    if (path.empty() || path[0] != '/') {
        Stop(owner, "フォルダーはフルパスで指定してください。", kPathError);
        return false;
    }
    if (!platform::IsOnLocalFixedDrive(path)) {
        Stop(owner, "指定されたドライブが有効な固定ドライブではありません。", kPathError);
        return false;
    }
    platform::FolderState state = platform::GetFolderState(path);
    // Denied access has to be settled before the next step, which takes every other unreadable
    // folder for a missing one and offers to create it.
    if (!state.readable && state.error == kEacces) {
        Stop(owner, kAccessDenied, kFolderError);
        return false;
    }
    if (!state.readable) {
        const std::optional<platform::FolderState> created = StateAfterCreation(owner, path);
        if (!created) return false;
        // From here on the state is that of the new folder, so a folder just created passes
        // through the same refusal tests as one that was there before.
        state = *created;
    }
    const std::string reason = RefusalReason(path, state);
    if (reason.empty()) return true;
    const std::string text = "指定されたフォルダーは保存先として使用できません：\n" + reason;
    platform::MessageBoxA(owner, text.c_str(), kFolderError, platform::MB_ICONEXCLAMATION | platform::MB_OK);
    return false;
}

// Applies the tests of CheckChosenSaveFolder that need neither a message box nor a write. The
// write probe is left out, so a folder that can be picked in the browser may still be refused when
// the dialog is confirmed.
bool IsSelectableSaveFolder(const std::string& path) {
    if (path.empty() || path[0] != '/' || !platform::IsOnLocalFixedDrive(path)) return false;
    const platform::FolderState state = platform::GetFolderState(path);
    return state.readable && state.isFolder && !state.readOnly && !platform::IsSystemFolder(path);
}

// --- Dlg_IsDefault ---

Dlg_IsDefault::Dlg_IsDefault(void* parent) : KLibDialog(parent, kResourceId) {
    // ChooseWithDefault builds this dialog anew on every pass of its loop, so the template is
    // registered again under the same identifier each time.
    RegisterTemplate();
    SetDialogHook(&IsDefaultDlgProc);
}

void Dlg_IsDefault::RegisterTemplate() {
    using platform::DialogControlKind;
    platform::DialogTemplate t;
    t.caption = kCaption;
    t.width = 307;
    t.height = 162;
    t.style = platform::WS_CAPTION;
    // The text control starts empty because its words contain the user's name; IsDefaultDlgProc
    // fills it in when the dialog opens.
    t.controls = {
        {DialogControlKind::Static, kText, "", 14, 23, 278, 40, 0},
        {DialogControlKind::DefaultPushButton, kStartButton, "今すぐゲーム起動", 14, 77, 278, 46, platform::WS_TABSTOP},
        {DialogControlKind::PushButton, kCustomizeButton, "セーブ先フォルダーのカスタマイズ", 14, 130, 278, 21,
         platform::WS_TABSTOP},
    };
    platform::RegisterDialogTemplate(static_cast<int>(kResourceId), std::move(t));
}

HRESULT Dlg_IsDefault::OnCreate(void*) {
    CenterOnParent();
    SetToolTip("セーブ先フォルダーをデフォルトの設定に決定してゲームを起動します。", kStartButton);
    SetToolTip("セーブ先フォルダーを自分で設定したい場合にはこちらを選んでください。", kCustomizeButton);
    return 0;
}

// Turns the two buttons into the results ChooseWithDefault reads: 1 takes the default folder, 2
// goes on to Dlg_Customize. Returning 1 marks a command as handled.
std::intptr_t Dlg_IsDefault::IsDefaultDlgProc(void* window, UINT message, std::uintptr_t wParam, std::intptr_t) {
    if (message == kInitDialog) {
        const std::string text = UserText(
            "ゲーム中のセーブデータは、現在プログラムを実行しているユーザー (\"%s\") の個人データフォルダーに保存されます。"
            "\n\n特別の理由がない限りは「今すぐゲームを起動」ボタンを押してゲームを起動してください。");
        if (!text.empty()) platform::SetWindowTextA(Item(window, kText), text.c_str());
        return 0;
    }
    if (message != kCommand) return 0;
    switch (platform::LoWord(wParam)) {
    case kStartButton: EndDialog(window, 1); return 1;
    case kCustomizeButton: EndDialog(window, 2); return 1;
    // Enter and Esc end nothing here: only the two buttons do.
    case platform::IDOK:
    case platform::IDCANCEL: return 1;
    default: return 0;
    }
}

// --- Dlg_Customize ---

Dlg_Customize::Dlg_Customize(void* parent, const KLibSpecialFolder* folders)
    : KLibDialog(parent, kResourceId), m_folders(folders) {
    // The dialog keeps the folders pointer without owning it, so the object has to outlive the
    // dialog. The choice loops pass the address of their own reference parameter, which does.
    RegisterTemplate();
    SetDialogHook(&CustomizeDlgProc);
}

// The procedure is static and receives only a window, so the dialog object is found again from
// that. A null result is fine for the callers: the functions they hand it to treat null as having
// no default folder.
const KLibSpecialFolder* Dlg_Customize::FoldersOf(void* window) {
    const auto* dialog = dynamic_cast<const Dlg_Customize*>(DialogOf(window));
    return dialog ? dialog->m_folders : nullptr;
}

void Dlg_Customize::RegisterTemplate() {
    using platform::DialogControlKind;
    platform::DialogTemplate t;
    t.caption = kCaption;
    t.width = 408;
    t.height = 193;
    t.style = platform::WS_CAPTION;
    // The path field starts read-only to suit the default choice; ChooseOwn opens it for typing
    // and ChooseDefault locks it again. The texts with the id -1 are not addressed later.
    t.controls = {
        {DialogControlKind::Static, -1,
         "セーブデータを保存するコンピューター上のフォルダーを指定してください。\n以降、このフォルダーにゲーム中のデータが保存されます。",
         14, 10, 380, 24, 0},
        {DialogControlKind::AutoRadioButton, kDefaultRadio, "標準の設定を使用　（推奨）", 23, 41, 270, 10,
         platform::WS_TABSTOP | platform::WS_GROUP},
        {DialogControlKind::Static, kDefaultText, "", 36, 57, 358, 19, 0},
        {DialogControlKind::AutoRadioButton, kOwnRadio, "任意のフォルダーを指定", 23, 76, 270, 10, platform::WS_TABSTOP},
        {DialogControlKind::Static, -1, "指定されたフォルダーにデータを保存します。空のフォルダーを指定してください。", 33,
         92, 247, 11, 0},
        {DialogControlKind::PushButton, kBrowseButton, "フォルダーを参照...", 300, 82, 94, 19, platform::WS_TABSTOP},
        {DialogControlKind::Static, -1, "指定されたフォルダー：", 14, 143, 70, 8, 0},
        {DialogControlKind::Edit, kPathField, "", 84, 141, 310, 14,
         platform::WS_TABSTOP | platform::ES_READONLY | platform::ES_AUTOHSCROLL},
        {DialogControlKind::PushButton, platform::IDOK, "決定してゲーム起動", 300, 161, 94, 22, platform::WS_TABSTOP},
    };
    platform::RegisterDialogTemplate(static_cast<int>(kResourceId), std::move(t));
}

HRESULT Dlg_Customize::OnCreate(void*) {
    CenterOnParent();
    SetToolTip("セーブ先フォルダーをデフォルトの設定にします。", kDefaultRadio);
    SetToolTip("セーブ先フォルダーを自由に指定できます。指定されたフォルダーを直接本ゲームのフォルダーとして使用しますので空の"
               "フォルダーを指定してください。",
               kOwnRadio);
    SetToolTip("セーブ先フォルダーを選択します。選択したフォルダーを直接本ゲームのフォルダーとして使用しますので空のフォルダー"
               "を指定してください。",
               kBrowseButton);
    SetToolTip("セーブ先フォルダーをこの状態で決定してゲームを起動します。", platform::IDOK);
    return 0;
}

namespace {

void ChooseDefault(void* window, const KLibSpecialFolder* folders) {
    void* field = Item(window, Dlg_Customize::kPathField);
    // Read-only bars the player's typing, not the program's, so the default path can still be
    // written in the next step.
    platform::SendMessageA(field, platform::EM_SETREADONLY, 1, 0);
    FillDefaultFolderPath(field, folders);
    // The other button is cleared explicitly, here and in ChooseOwn, because ConfirmCustomize
    // decides by the default button's state alone.
    Check(window, Dlg_Customize::kOwnRadio, false);
    platform::EnableWindow(Item(window, Dlg_Customize::kBrowseButton), false);
}

// Leaves the field's text alone, so a default path shown there becomes the starting point for the
// player's own.
void ChooseOwn(void* window) {
    platform::SendMessageA(Item(window, Dlg_Customize::kPathField), platform::EM_SETREADONLY, 0, 0);
    Check(window, Dlg_Customize::kDefaultRadio, false);
    platform::EnableWindow(Item(window, Dlg_Customize::kBrowseButton), true);
}

// The player picks the folder in the platform's picker, which offers OK only
// on folders that can hold the saves; the pick goes into the path field.
void BrowseForSaveFolder(void* window) {
    const std::optional<std::string> folder = platform::BrowseForFolder(
        window, "セーブデータを保存するフォルダーを指定してください。", "", &IsSelectableSaveFolder);
    // Without a pick the field keeps the path it had.
    if (folder) platform::SetWindowTextA(Item(window, Dlg_Customize::kPathField), folder->c_str());
}

void InitCustomize(void* window, const KLibSpecialFolder* folders) {
    const std::string text = UserText("プログラムを実行しているユーザー (\"%s\") の個人データフォルダーにデータを保存します");
    if (!text.empty()) platform::SetWindowTextA(Item(window, Dlg_Customize::kDefaultText), text.c_str());
    // With no default folder to offer, the default button and its text are disabled and the other
    // button is preselected, which leaves the player to name a folder or cancel.
    if (!HasDefaultUserFolder(folders)) {
        platform::EnableWindow(Item(window, Dlg_Customize::kDefaultRadio), false);
        Check(window, Dlg_Customize::kOwnRadio, true);
        platform::EnableWindow(Item(window, Dlg_Customize::kDefaultText), false);
        platform::SetWindowTextA(Item(window, Dlg_Customize::kPathField), "");
        return;
    }
    // Brings the dialog to the state ChooseDefault would give it. The field is already read-only
    // from the template, so the path and the browse button are what is left to set.
    Check(window, Dlg_Customize::kDefaultRadio, true);
    FillDefaultFolderPath(Item(window, Dlg_Customize::kPathField), folders);
    platform::EnableWindow(Item(window, Dlg_Customize::kBrowseButton), false);
}

// Ends the dialog with 1 for the default folder or 2 for a named one. The table is written before
// EndDialog, since ChooseWithDefault and ChooseWithoutDefault read the folder from it as soon as
// they see a 2.
void ConfirmCustomize(void* window) {
    StartupTables& tables = GetStartupTables();
    if (IsChecked(window, Dlg_Customize::kDefaultRadio)) {
        // An empty text stands for the default folder, so a folder stored earlier must not remain.
        tables.chosenSaveFolder.clear();
        KLibDialog::EndDialog(window, 1);
        return;
    }
    const std::string path = FieldText(window);
    // A path that fails keeps the dialog open with the field unchanged, so the player can correct
    // it and confirm again.
    if (!CheckChosenSaveFolder(window, path)) return;
    tables.chosenSaveFolder = path;
    KLibDialog::EndDialog(window, 2);
}

}  // namespace

std::intptr_t Dlg_Customize::CustomizeDlgProc(void* window, UINT message, std::uintptr_t wParam, std::intptr_t) {
    if (message == kInitDialog) {
        InitCustomize(window, FoldersOf(window));
        return 0;
    }
    if (message != kCommand) return 0;
    // A command carries the control's id in the low word and its notification in the high word:
    // typing in the path field arrives as 1015 with EN_CHANGE.
    const std::uint16_t id = platform::LoWord(wParam);
    const std::uint16_t code = platform::HiWord(wParam);
    // The field is handled ahead of the switch because only one of its notifications matters. On a
    // change the confirm button follows the text, disabled while the field is empty; the rest
    // count as handled.
    if (id == kPathField) {
        if (code == platform::EN_CHANGE)
            platform::EnableWindow(Item(window, platform::IDOK), !FieldText(window).empty());
        return 1;
    }
    switch (id) {
    case kDefaultRadio: ChooseDefault(window, FoldersOf(window)); return 1;
    case kOwnRadio: ChooseOwn(window); return 1;
    case kBrowseButton: BrowseForSaveFolder(window); return 1;
    // Neither loop takes 0 as an answer, so each starts over with its first question.
    case platform::IDCANCEL: EndDialog(window, 0); return 1;
    case platform::IDOK: ConfirmCustomize(window); return 1;
    default: return 0;
    }
}

// --- the choice ---

namespace {

constexpr char kCancelled[] = "セーブデータの保存先設定をキャンセルしました。";

// The shared result of a dialog run to its end; nothing when it could not be
// shown (no window to show it in, say), which no answer can follow.
std::optional<std::int32_t> RunDialog(KLibDialog& dialog) {
    // SharedResult belongs to the class and not to this dialog, so it is read straight after
    // DoModal, before another dialog can run.
    if (FAILED(dialog.DoModal())) return std::nullopt;
    return KLibDialog::SharedResult;
}

// Where the default folder is offered: the first dialog takes it, or the
// second names a folder; closing the second asks the first again.
std::string ChooseWithDefault(const KLibSpecialFolder& folders, void* owner) {
    // For example, 2 from the first dialog opens the second; 0 from the second asks the first
    // again; 2 from the second returns the stored folder.
    for (;;) {
        Dlg_IsDefault first(owner);
        const std::optional<std::int32_t> start = RunDialog(first);
        if (!start || *start == 1) return {};
        Dlg_Customize second(owner, &folders);
        const std::optional<std::int32_t> customised = RunDialog(second);
        if (!customised || *customised == 1) return {};
        if (*customised == 2) return GetStartupTables().chosenSaveFolder;
    }
}

// Where no default folder exists: the player must name one, or cancel.
std::string ChooseWithoutDefault(const KLibSpecialFolder& folders, void* owner) {
    for (;;) {
        const int answer = platform::MessageBoxA(
            owner,
            "お使いのコンピューター上に、\"マイ ドキュメント\"および\"保存したゲーム\"フォルダーが存在しません。\nこのため、セーブ"
            "データの保存先の設定ができませんでした。\nOKを押して次のダイアログでセーブデータを保存するフォルダーを指定してください。",
            "セーブデータの初期保存先を設定できませんでした", platform::MB_ICONHAND | platform::MB_OKCANCEL);
        // Stays empty unless the dialog really ran. That tells a dialog closed without a folder
        // (0, so the box comes again) from one that could not be shown, which ends the loop.
        std::optional<std::int32_t> result;
        if (answer == platform::IDOK) {
            Dlg_Customize dialog(owner, &folders);
            result = RunDialog(dialog);
            if (result && *result == 2) return GetStartupTables().chosenSaveFolder;
        }
        // Cancelled, or the dialog cannot be shown: asking again would only
        // bring the same box back.
        if (answer != platform::IDOK || !result) {
            g_errorReporter.Show("%s", kCancelled);
            // The marker takes the place of a path. It does not begin with "/", so it cannot be
            // confused with a folder CheckChosenSaveFolder has accepted.
            return kExitGameAnswer;
        }
    }
}

}  // namespace

namespace save {

std::string ChooseInitialSaveFolder(const KLibSpecialFolder& folders, void* owner) {
    // Tested first because both loops wait for an answer. The empty result means the default
    // folder, even where HasDefaultUserFolder would find none.
    if (!platform::CanAnswerDialogs()) return {};
    if (HasDefaultUserFolder(&folders)) return ChooseWithDefault(folders, owner);
    return ChooseWithoutDefault(folders, owner);
}

}  // namespace save
