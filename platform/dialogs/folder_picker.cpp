// The folder picker's dialog, its folder rows and its modal loop.
#include "platform/dialogs/folder_picker.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/dialogs/common_controls.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/dialogs/dialog_presence.h"
#include "platform/files/folder_entries.h"
#include "platform/system/frame_timing.h"
#include "platform/window/message_queue.h"
#include "platform/text/os_path.h"
#include "platform/present/presenter.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_messages.h"

namespace platform {
namespace {

// Runs a modal folder choice as a nested message loop. BrowseForFolder puts a Picker on its own
// stack, points g_picker at it, creates the dialog and serves the queue until that dialog's window
// is gone. In between, the procedure sends commands to GoTo, which changes the shown folder, and
// to UpdateOk, which decides whether OK may be pressed. Confirm stores the answer and destroys the
// dialog, and the loop takes the lost window as its end, so leaving by another way yields nothing.
constexpr int kTemplateId = 0x7F01;
// The loop wakes at least this often, so a test's step and the picture keep
// going while nothing arrives.
constexpr std::uint32_t kWaitSliceMs = 30;

// Lives as long as one BrowseForFolder call. An empty folder means that no GoTo has succeeded yet.
struct Picker {
    std::string folder;
    FolderSelectionCheck check;
    std::optional<std::string> answer;
    bool filling = false;  // the picker's own change of the edit
    bool typed = false;    // the edit holds what the user typed
};

// Set only while BrowseForFolder runs. It gives the procedure its state and also makes a second,
// nested call return at once.
Picker* g_picker = nullptr;

std::function<void(HWND)>& StepForTesting() {
    static std::function<void(HWND)> step;
    return step;
}

DialogTemplate PickerTemplate(const std::string& title) {
    DialogTemplate t;
    t.caption = title.empty() ? "フォルダーの参照" : title;
    t.width = 280;
    t.height = 200;
    t.style = WS_CAPTION | DS_CENTER;
    t.controls = {
        {DialogControlKind::Static, -1, "フォルダー：", 7, 9, 44, 10, 0},
        {DialogControlKind::Edit, kFolderPickerEdit, "", 52, 7, 221, 14, WS_TABSTOP | ES_AUTOHSCROLL},
        {DialogControlKind::ListBox, kFolderPickerList, "", 7, 26, 266, 144, WS_TABSTOP},
        {DialogControlKind::DefaultPushButton, IDOK, "OK", 160, 177, 54, 16, WS_TABSTOP},
        {DialogControlKind::PushButton, IDCANCEL, "キャンセル", 219, 177, 54, 16, WS_TABSTOP},
    };
    return t;
}

// A folder path without trailing slashes ("/" stays).
std::string Trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// HOME is used only when it is an absolute path; unset, empty or relative, it gives "/". The name
// is converted because the picker's paths are CP932.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return "/";
    return Trimmed(FromOsName(home));
}

// Reads up to 1023 bytes plus the terminator; longer text is cut there.
std::string TextOf(HWND control) {
    char text[1024] = {};
    GetWindowTextA(control, text, sizeof text);
    return text;
}

std::string RowText(HWND list, LRESULT index) {
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // A negative length is the list's error result, for instance for an index out of range.
    if (length < 0) return {};
    // LB_GETTEXT also writes a terminator, so the buffer has one byte more than the text and is
    // cut back afterwards.
    std::string row(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(row.data()));
    row.resize(static_cast<std::size_t>(length));
    return row;
}

// The folder the picker would answer now.
std::string SelectedFolder(HWND dialog, const Picker& picker) {
    HWND list = GetDlgItem(dialog, kFolderPickerList);
    const LRESULT selection = SendMessageA(list, LB_GETCURSEL, 0, 0);
    // A selected row wins over the edit: in "/a" with row "b" selected this gives "/a/b", though
    // the edit still shows "/a".
    if (selection >= 0) return PickerFolderOf(picker.folder, RowText(list, selection));
    return Trimmed(TextOf(GetDlgItem(dialog, kFolderPickerEdit)));
}

void UpdateOk(HWND dialog, const Picker& picker) {
    const std::string folder = SelectedFolder(dialog, picker);
    // The caller's check comes last, so it is asked only about an absolute path that exists as a
    // folder. The edit may hold a half-typed path, hence the tests before it.
    const bool usable = !folder.empty() && folder[0] == '/' && GetEntryKind(folder) == EntryKind::Folder &&
                        (!picker.check || picker.check(folder));
    EnableWindow(GetDlgItem(dialog, IDOK), usable);
}

// Shows the folder: its path in the edit and its subfolders in the list;
// false (nothing changed) when it cannot be listed.
bool GoTo(HWND dialog, Picker& picker, const std::string& folder) {
    const std::string path = Trimmed(folder);
    // Everything that can fail is tested before the first change, so a failed move leaves the
    // path, the rows and the typed text as they were. The listing is tried too, since a folder can
    // exist and still be unreadable.
    if (path.empty() || path[0] != '/' || GetEntryKind(path) != EntryKind::Folder || !ListFolder(path)) return false;
    picker.folder = path;
    // Setting the text can raise EN_CHANGE, which Command would take for typing; the flag makes it
    // ignore the change.
    picker.filling = true;
    SetWindowTextA(GetDlgItem(dialog, kFolderPickerEdit), path.c_str());
    picker.filling = false;
    picker.typed = false;
    HWND list = GetDlgItem(dialog, kFolderPickerList);
    // Emptying the list also drops its selection, so the UpdateOk below judges the new folder from
    // the edit.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& row : PickerRows(path))
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    UpdateOk(dialog, picker);
    return true;
}

void Confirm(HWND dialog, Picker& picker) {
    // Enter in the edit after typing goes to the typed folder.
    if (picker.typed && GetDialogFocus(dialog) == GetDlgItem(dialog, kFolderPickerEdit)) {
        // When the typed path cannot be opened, typed stays true and the dialog stays open. With
        // the focus elsewhere a typed path is not entered but answered directly below.
        GoTo(dialog, picker, TextOf(GetDlgItem(dialog, kFolderPickerEdit)));
        return;
    }
    // IDOK can come from the keyboard as well as from the button, so the verdict of UpdateOk is
    // looked up again here.
    if (!IsWindowEnabled(GetDlgItem(dialog, IDOK))) return;
    // Must come before the destruction, because the answer is read from the dialog's controls.
    picker.answer = SelectedFolder(dialog, picker);
    DestroyWindow(dialog);
}

void Command(HWND dialog, Picker& picker, int id, std::uint16_t code) {
    HWND list = GetDlgItem(dialog, kFolderPickerList);
    switch (id) {
    case kFolderPickerList:
        if (code == LBN_SELCHANGE) UpdateOk(dialog, picker);
        if (code == LBN_DBLCLK) {
            const LRESULT selection = SendMessageA(list, LB_GETCURSEL, 0, 0);
            // The target is built as a string of its own, so GoTo can overwrite picker.folder
            // while still using its argument.
            if (selection >= 0) GoTo(dialog, picker, PickerFolderOf(picker.folder, RowText(list, selection)));
        }
        return;
    case kFolderPickerEdit:
        if (code != EN_CHANGE || picker.filling) return;
        picker.typed = true;
        // An index of -1 clears the selection; otherwise SelectedFolder would keep answering the
        // old row instead of the typed text.
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        UpdateOk(dialog, picker);
        return;
    case IDOK: Confirm(dialog, picker); return;
    case IDCANCEL: DestroyWindow(dialog); return;
    default: return;
    }
}

std::intptr_t PickerProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Picker* picker = g_picker;
    if (!picker) return 0;
    switch (message) {
    case WM_INITDIALOG: {
        const std::string* start = reinterpret_cast<const std::string*>(lParam);
        // Tries the start folder, then the home folder; a folder still empty after both leads to
        // "/".
        if (!start || !GoTo(dialog, *picker, *start)) GoTo(dialog, *picker, HomeFolder());
        if (picker->folder.empty()) GoTo(dialog, *picker, "/");
        SetFocus(GetDlgItem(dialog, kFolderPickerList));
        // Zero tells the dialog code that the focus was set here and must not be moved to the
        // first tab stop.
        return 0;
    }
    case WM_COMMAND:
        Command(dialog, *picker, LoWord(wParam), HiWord(wParam));
        return 1;
    case WM_CLOSE: DestroyWindow(dialog); return 1;
    default: return 0;
    }
}

// The range tests rely on the key and the pointer messages having adjoining numbers. Paint and
// timer messages fall outside, so the host still gets them while the picker is open.
bool IsInput(UINT message) {
    return (message >= WM_KEYDOWN && message <= WM_SYSKEYUP) || (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) ||
           message == WM_CHAR || message == WM_IME_COMPOSITION;
}

// Serves the queue: the picker's keys first; other input of the window is
// dropped while the picker is modal. False on a quit request.
bool ServeQueue(HWND host, HWND picker, int& quitCode) {
    Message message;
    // Tested before each message, since the one just handled may have closed the picker; what
    // remains stays queued for the outer loop.
    while (IsWindow(picker) && PeekMessage(message, nullptr, true)) {
        if (message.message == WM_QUIT) {
            // The quit message is already off the queue here, so its code is handed out for
            // BrowseForFolder to post again.
            quitCode = static_cast<int>(message.wParam);
            return false;
        }
        if (IsDialogMessageA(picker, message)) continue;
        if (IsInput(message.message) && detail::TopLevelOf(message.window) == host) continue;
        TranslateMessage(message);
        DispatchMessage(message);
    }
    return true;
}

// Keeps the dialog under the picker from taking input, and gives it back.
class Disabled {
public:
    explicit Disabled(HWND dialog) : m_dialog(dialog) {
        // EnableWindow returns whether the window was disabled before. A dialog that already was
        // stays so afterwards.
        if (m_dialog) m_wasDisabled = EnableWindow(m_dialog, false);
    }
    ~Disabled() {
        if (m_dialog && IsWindow(m_dialog) && !m_wasDisabled) EnableWindow(m_dialog, true);
    }
    Disabled(const Disabled&) = delete;
    Disabled& operator=(const Disabled&) = delete;

private:
    HWND m_dialog;
    bool m_wasDisabled = false;
};

}  // namespace

std::vector<std::string> PickerRows(const std::string& folder) {
    std::vector<std::string> rows;
    const std::string path = Trimmed(folder);
    if (path != "/") rows.emplace_back("..");
    // A folder that cannot be listed still gets its ".." row, so there is a way back up.
    const std::optional<std::vector<FolderEntry>> entries = ListFolder(path);
    if (!entries) return rows;
    std::vector<std::string> names;
    for (const FolderEntry& entry : *entries)
        if (entry.kind == EntryKind::Folder && entry.convertible && !entry.name.empty() && entry.name[0] != '.')
            names.push_back(entry.name);
    // Strings compare as unsigned bytes, so names starting with a CP932 lead byte come after the
    // ASCII ones. The ".." row is already in place and takes no part in the sort.
    std::sort(names.begin(), names.end());
    rows.insert(rows.end(), names.begin(), names.end());
    return rows;
}

std::string PickerFolderOf(const std::string& folder, const std::string& row) {
    const std::string path = Trimmed(folder);
    if (row == "..") {
        // A slash is not a possible second byte of a CP932 character, so a plain byte search finds
        // real separators. For "/a" the slash is at 0 and the parent is "/"; "/" is its own
        // parent.
        const std::size_t slash = path.find_last_of('/');
        return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
    return path == "/" ? "/" + row : path + "/" + row;
}

void SetFolderPickerStepForTesting(std::function<void(HWND picker)> step) { StepForTesting() = std::move(step); }

std::optional<std::string> BrowseForFolder(HWND owner, const std::string& title, const std::string& startFolder,
                                           const FolderSelectionCheck& onSelection) {
    if (g_picker || !CanAnswerDialogs()) return std::nullopt;
    const HWND host = detail::TopLevelOf(owner);
    if (!host || !IsWindow(host)) return std::nullopt;
    // Registered on each call because the caption is part of the template.
    RegisterDialogTemplate(kTemplateId, PickerTemplate(title));
    std::shared_ptr<detail::DialogWindow> under = detail::ShownDialogOf(host);
    Disabled disabled(under ? under->Handle() : nullptr);
    Picker picker;
    picker.check = onSelection;
    g_picker = &picker;
    const HWND dialog = CreateDialogParamA(nullptr, MakeIntResource(kTemplateId), host, &PickerProcedure,
                                           reinterpret_cast<LPARAM>(&startFolder));
    if (dialog) ShowWindow(dialog, SW_SHOW);
    bool quit = false;
    int quitCode = 0;
    // Stays unsignalled, so the wait below ends by a message or by its time limit.
    Event never(false);
    while (dialog && IsWindow(dialog) && IsWindow(host)) {
        if (!ServeQueue(host, dialog, quitCode)) {
            quit = true;
            picker.answer.reset();
            break;
        }
        // Once the session ends nobody is left to choose.
        if (IsSessionEnding()) {
            picker.answer.reset();
            break;
        }
        if (!IsWindow(dialog)) break;
        // A copy is called, so the step may replace or clear the hook while it runs.
        if (const std::function<void(HWND)> step = StepForTesting()) step(dialog);
        if (!IsWindow(dialog)) break;
        if (Presenter* presenter = GetPresenter(host)) presenter->Recompose(nullptr);
        MsgWaitForMultipleObjects(never, kWaitSliceMs, QS_ALLEVENTS);
    }
    // The window still exists when the loop ended by a quit or by the end of the session.
    if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
    // Cleared after the destruction, whose messages still need the state, and before the local
    // Picker goes away.
    g_picker = nullptr;
    if (Presenter* presenter = GetPresenter(host); presenter && IsWindow(host)) presenter->Recompose(nullptr);
    // Posted only after the picker is gone, so that the outer loop receives the quit.
    if (quit) PostQuitMessage(quitCode);
    return picker.answer;
}

}  // namespace platform
