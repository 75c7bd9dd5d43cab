// The dialog host: templates, handles of dialogs, controls and tooltip
// windows, and the Win32 calls the engine's dialogs make.
#include <SDL.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/system/clock.h"
#include "platform/text/cp932.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_internal.h"

namespace platform {
namespace detail {
namespace {

// Dialog, control and tooltip handles come from a range of their own, never
// reused; native windows count up from 1.
constexpr std::uintptr_t kFirstDialogHandle = 0x40000000;
// The range alone marks a handle as one of these, so a handle still tests as a dialog handle after
// its dialog is gone.
constexpr std::uintptr_t kLastDialogHandle = 0x7FFFFFFF;
// The owner window's timer that shows tips once the pointer has rested.
constexpr std::uintptr_t kTooltipTimerId = 0x7D1A;
constexpr std::uint32_t kTooltipTimerMs = 50;

// The mutex guards all the maps and the counter. It is not recursive and the functions below lock
// it themselves, so it has to be released before calling into a dialog, whose code may come back
// here for a handle or a lookup.
struct Registry {
    std::mutex mutex;
    std::map<int, DialogTemplate> templates;
    std::map<HWND, std::shared_ptr<DialogWindow>> dialogs;
    // Plain pointers that own nothing; the dialogs map holds the shared reference to the same
    // object.
    std::map<HWND, DialogWindow*> controls;
    std::map<HWND, std::unique_ptr<TooltipWindow>> tooltips;
    // Text being composed, in UTF-8, by the window it belongs to. An entry stays until it is
    // overwritten or DestroyDialogsOf erases it.
    std::map<HWND, std::string> compositions;
    std::uintptr_t next = kFirstDialogHandle;
};

// Built on first use, so a template can be registered from another file's static initialiser
// whatever the order of initialisation.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Returns a copy made under the lock. Callers can then run dialog code unlocked, and a dialog
// destroyed halfway through their loop stays alive until the copy goes. The map is sorted by
// handle and handles count up, so the oldest dialog comes first.
std::vector<std::shared_ptr<DialogWindow>> DialogsOf(HWND owner) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<std::shared_ptr<DialogWindow>> found;
    for (const auto& [handle, dialog] : registry.dialogs)
        if (dialog->Owner() == owner) found.push_back(dialog);
    return found;
}

// Serves every dialog of one owner window with a single timer. The same tick drives tips and the
// repeat check, and one reading of the clock is used for all dialogs.
void DialogTimer(HWND window, UINT, std::uintptr_t id, std::uint32_t) {
    const std::vector<std::shared_ptr<DialogWindow>> dialogs = DialogsOf(window);
    if (dialogs.empty()) {
        // With no dialog left the timer ends itself; creating a tooltip starts it again.
        KillTimer(window, id);
        return;
    }
    const std::uint32_t now = TickMilliseconds();
    for (const auto& dialog : dialogs) {
        dialog->CheckTooltips(now);
        dialog->CheckRepeat(now);
    }
}

// An owner without window state counts as placed at 0,0, so coordinates then pass through
// unshifted.
WindowPoint OriginOf(HWND owner) {
    std::shared_ptr<WindowState> state = FindWindowState(owner);
    return state ? WindowPoint{state->x, state->y} : WindowPoint{};
}

}  // namespace

// Says only that the value lies in the range, not that such a dialog, control or tooltip exists.
bool IsDialogHandle(HWND handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    return value >= kFirstDialogHandle && value <= kLastDialogHandle;
}

std::shared_ptr<DialogWindow> FindDialog(HWND handle) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.dialogs.find(handle);
    return found == registry.dialogs.end() ? nullptr : found->second;
}

// The control argument may be null when only the dialog matters. It is written only when a dialog
// is found, and ControlOf may still yield null, which is why callers test both the dialog and the
// control.
std::shared_ptr<DialogWindow> FindDialogOfControl(HWND handle, DialogControl** control) {
    DialogWindow* owner = nullptr;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        const auto found = registry.controls.find(handle);
        if (found == registry.controls.end()) return nullptr;
        owner = found->second;
    }
    std::shared_ptr<DialogWindow> dialog = FindDialog(owner->Handle());
    if (dialog && control) *control = dialog->ControlOf(handle);
    return dialog;
}

// The registry keeps ownership: the pointer is good only until DestroyDialogHandle takes the
// tooltip out of the map.
TooltipWindow* FindTooltip(HWND handle) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.tooltips.find(handle);
    return found == registry.tooltips.end() ? nullptr : found->second.get();
}

HWND NewDialogHandle() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return reinterpret_cast<HWND>(registry.next++);
}

void RegisterControlHandle(HWND handle, DialogWindow* dialog) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.controls[handle] = dialog;
}

// Takes the handle of a dialog or of a control; a handle that is in neither map is no error.
// Tooltips are not removed here but in DestroyDialogHandle.
void ForgetHandle(HWND handle) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.dialogs.erase(handle);
    registry.controls.erase(handle);
}

// The last match wins. DialogsOf lists handles in rising order, so with 0x40000000 and 0x40000005
// both shown the result is 0x40000005, the one created later.
std::shared_ptr<DialogWindow> ShownDialogOf(HWND owner) {
    std::shared_ptr<DialogWindow> newest;
    for (const auto& dialog : DialogsOf(owner))
        if (dialog->IsShown()) newest = dialog;
    return newest;
}

void DestroyDialogsOf(HWND owner) {
    for (const auto& dialog : DialogsOf(owner)) dialog->Destroy();
    // Locked only after the loop, because Destroy runs dialog code that may need the same mutex.
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.compositions.erase(owner);
}

// Leads from any handle to the native window under it. A native handle is returned at once; a
// tooltip belongs to a dialog, so the recursive call ends in the dialog's branch. A handle in the
// range that is no longer registered comes back unchanged.
HWND TopLevelOf(HWND handle) {
    if (!IsDialogHandle(handle)) return handle;
    if (std::shared_ptr<DialogWindow> dialog = FindDialog(handle)) return dialog->Owner();
    if (std::shared_ptr<DialogWindow> dialog = FindDialogOfControl(handle, nullptr)) return dialog->Owner();
    if (TooltipWindow* tooltip = FindTooltip(handle)) return TopLevelOf(tooltip->Owner());
    return handle;
}

// One byte of size is kept for the terminator, and a double-byte character is never cut in half.
// Two such characters (4 bytes) into a buffer of 4: room is 3, the first fits, the second would
// reach 4, so 2 bytes and the terminator are written and 2 is returned.
int CopyWholeCharacters(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const auto room = static_cast<std::size_t>(size) - 1;
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t length = CharacterLength(text, end);
        if (end + length > room) break;
        end += length;
    }
    text.copy(buffer, end);
    buffer[end] = '\0';
    return static_cast<int>(end);
}

// --- The window functions for dialog handles ---

bool DestroyDialogHandle(HWND handle) {
    if (std::shared_ptr<DialogWindow> dialog = FindDialog(handle)) {
        dialog->Destroy();
        return true;
    }
    // Moved out of the map into this local, so that the tooltip outlives the lock and is still
    // valid when its dialog is told to drop it. It is freed on return.
    std::unique_ptr<TooltipWindow> tooltip;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        const auto found = registry.tooltips.find(handle);
        if (found == registry.tooltips.end()) return false;
        tooltip = std::move(found->second);
        registry.tooltips.erase(found);
    }
    // The dialog may have gone before its tooltip; then there is nobody left to tell.
    if (std::shared_ptr<DialogWindow> owner = FindDialog(tooltip->Owner())) owner->RemoveTooltip(tooltip.get());
    return true;
}

namespace {

// The length excludes the terminator, while the size passed with WM_GETTEXT includes it: a text of
// 5 bytes needs a size of 6.
LRESULT TextMessage(const std::string& text, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
    // Capped before the cast, since a larger value would not fit an int and could turn negative,
    // which copies nothing.
    const auto size = static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF));
    return CopyWholeCharacters(text, reinterpret_cast<char*>(lParam), size);
}

LRESULT ControlMessage(DialogWindow& dialog, DialogControl& control, UINT message, WPARAM wParam, LPARAM lParam) {
    // The common controls see each message first. When they take one, their result is final and
    // the switch below is not reached, even for WM_SETTEXT.
    if (LRESULT result = 0; dialog.CommonControlMessage(control, message, wParam, lParam, result)) return result;
    const bool isEdit = control.kind == DialogControlKind::Edit;
    switch (message) {
    case WM_SETTEXT:
        dialog.SetControlText(control, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return 1;
    case WM_GETTEXT:
    // An edit control's current text lives in its EditText; for the other kinds it is
    // control.text.
    case WM_GETTEXTLENGTH: return TextMessage(isEdit ? control.edit.Text() : control.text, message, wParam, lParam);
    case EM_SETSEL:
        if (!isEdit) return 0;
        // The wParam passes through a signed type so that -1 arrives as -1, which SetSelection
        // reads as a request to drop the selection.
        control.edit.SetSelection(static_cast<long>(static_cast<std::intptr_t>(wParam)), static_cast<long>(lParam));
        dialog.Invalidate();
        return 0;
    case EM_GETSEL:
        if (!isEdit) return 0;
        // Start in the low word, end in the high word: a selection from 2 to 5 gives 0x00050002.
        // Without a selection both words hold the caret.
        return static_cast<LRESULT>(control.edit.SelectionStart() | control.edit.SelectionEnd() << 16);
    case EM_LIMITTEXT:
        if (isEdit) control.edit.SetLimit(wParam);
        return 0;
    case EM_SETREADONLY:
        if (!isEdit) return 0;
        // A state set to what it is already changes nothing on screen.
        if (control.edit.IsReadOnly() == (wParam != 0)) return 1;
        control.edit.SetReadOnly(wParam != 0);
        dialog.Invalidate();
        return 1;
    case BM_GETCHECK: return control.checked ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        // Any value other than BST_CHECKED counts as unchecked. Setting the state it already has
        // causes no redraw.
        if (control.checked == (wParam == BST_CHECKED)) return 0;
        control.checked = wParam == BST_CHECKED;
        dialog.Invalidate();
        return 0;
    default: return 0;
    }
}

}  // namespace

// The handle is tried as a dialog, then as a control, then as a tooltip; an unknown one gives 0.
// The local shared pointer keeps the dialog alive through the call, even if handling the message
// destroys it.
LRESULT SendDialogMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (std::shared_ptr<DialogWindow> dialog = FindDialog(handle)) {
        switch (message) {
        case WM_SETTEXT:
            dialog->SetCaption(lParam ? reinterpret_cast<const char*>(lParam) : "");
            return 1;
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: return TextMessage(dialog->Caption(), message, wParam, lParam);
        default: return dialog->Call(message, wParam, lParam);
        }
    }
    DialogControl* control = nullptr;
    if (std::shared_ptr<DialogWindow> dialog = FindDialogOfControl(handle, &control); dialog && control)
        return ControlMessage(*dialog, *control, message, wParam, lParam);
    if (TooltipWindow* tooltip = FindTooltip(handle)) return tooltip->Message(message, wParam, lParam);
    return 0;
}

// Dialog placements are relative to the owner window, so its origin is added: with the window at
// 100,50 and a dialog at 20,30, the result starts at 120,80. A tooltip has no rectangle here and
// gives false, leaving rect untouched.
bool GetDialogHandleRect(HWND handle, WindowRect* rect) {
    if (!rect) return false;
    WindowRect area;
    HWND owner = nullptr;
    DialogControl* control = nullptr;
    if (std::shared_ptr<DialogWindow> dialog = FindDialog(handle)) {
        area = dialog->Placement();
        owner = dialog->Owner();
    } else if (std::shared_ptr<DialogWindow> parent = FindDialogOfControl(handle, &control); parent && control) {
        // A control's rectangle is relative to the client area of its dialog, which is added
        // first: client left 25 and control left 10 make 35, before the window's origin.
        const WindowRect client = parent->ClientArea();
        area = {client.left + control->rect.left, client.top + control->rect.top, client.left + control->rect.right,
                client.top + control->rect.bottom};
        owner = parent->Owner();
    } else {
        return false;
    }
    const WindowPoint origin = OriginOf(owner);
    *rect = {area.left + origin.x, area.top + origin.y, area.right + origin.x, area.bottom + origin.y};
    return true;
}

bool SetDialogHandlePos(HWND handle, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                        UINT flags) {
    std::shared_ptr<DialogWindow> dialog = FindDialog(handle);
    // Nothing is moved for a handle that is not a dialog's; the result then only tells whether the
    // window exists.
    if (!dialog) return IsWindow(handle);
    const WindowPoint origin = OriginOf(dialog->Owner());
    // The reverse of GetDialogHandleRect: a requested x of 120 with the window at 100 stores 20.
    if (!(flags & SWP_NOMOVE)) dialog->MoveTo(x - origin.x, y - origin.y);
    (void)width;
    (void)height;  // dialogs keep their template's size
    return true;
}

// Returns whether the dialog was shown before the call, not whether the call worked. Every command
// except SW_HIDE shows it.
bool ShowDialogHandle(HWND handle, int command) {
    std::shared_ptr<DialogWindow> dialog = FindDialog(handle);
    if (!dialog) return false;
    const bool was = dialog->IsShown();
    dialog->Show(command != SW_HIDE);
    return was;
}

// A control answers with the state of its dialog.
bool IsDialogHandleVisible(HWND handle) {
    if (std::shared_ptr<DialogWindow> dialog = FindDialog(handle)) return dialog->IsShown();
    if (std::shared_ptr<DialogWindow> dialog = FindDialogOfControl(handle, nullptr)) return dialog->IsShown();
    return false;
}

int GetDialogHandleText(HWND handle, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    return static_cast<int>(SendDialogMessage(handle, WM_GETTEXT, static_cast<WPARAM>(size),
                                              reinterpret_cast<LPARAM>(buffer)));
}

// The existence check decides the result, because SendDialogMessage returns 0 for an unknown
// handle as well as for some handled messages. A null text sets an empty one.
bool SetDialogHandleText(HWND handle, const char* text) {
    if (!IsWindow(handle)) return false;
    SendDialogMessage(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
    return true;
}

HWND CreateTooltipWindow(HWND owner) {
    std::shared_ptr<DialogWindow> dialog = FindDialog(owner);
    if (!dialog) return nullptr;
    const HWND handle = NewDialogHandle();
    auto tooltip = std::make_unique<TooltipWindow>(handle, owner);
    // The dialog gets a plain pointer while the registry takes ownership below. Moving the
    // unique_ptr leaves the object where it is, so that pointer stays valid.
    dialog->AddTooltip(tooltip.get());
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        registry.tooltips[handle] = std::move(tooltip);
    }
    // Set on the dialog's owner window, because DialogTimer finds its dialogs by the window that
    // the timer belongs to.
    StartDialogTimer(dialog->Owner());
    return handle;
}

void RegisterDialogWindow(HWND handle, const std::shared_ptr<DialogWindow>& dialog) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.dialogs[handle] = dialog;
}

void StartDialogTimer(HWND owner) { SetTimer(owner, kTooltipTimerId, kTooltipTimerMs, DialogTimer); }

// Makes a page inside a host, filling the given area. Unlike CreateDialogParamA it accepts an
// unknown template, and it leaves showing the page to the caller. The group is stored as a plain
// pointer argument and set before Initialise, so it is already known while the page starts up.
std::shared_ptr<DialogWindow> CreatePageDialog(int templateId, HWND host, DLGPROC procedure, LPARAM parameter,
                                               DialogGroup* group, const WindowRect& area, std::int32_t textHeight) {
    DialogTemplate dialogTemplate;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        const auto found = registry.templates.find(templateId & 0xFFFF);
        if (found != registry.templates.end())
            dialogTemplate = found->second;
        else
            procedure = nullptr;  // an empty page that hears nothing
    }
    // The template's own style is replaced whole, which also drops WS_VISIBLE. Its position is
    // zeroed because the area passed in decides where the page goes.
    dialogTemplate.style = WS_CHILD;
    dialogTemplate.x = 0;
    dialogTemplate.y = 0;
    const HWND handle = NewDialogHandle();
    auto dialog = std::make_shared<DialogWindow>(handle, host, procedure);
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        // Registered before Build and Initialise, so that calls made with this handle during them
        // find the dialog.
        registry.dialogs[handle] = dialog;
    }
    dialog->SetTextHeight(textHeight);
    dialog->Build(dialogTemplate);
    dialog->SetGroup(group);
    dialog->SetPlacement(area);
    dialog->Initialise(parameter);
    // A page can be destroyed during its own initialisation; the caller then gets null instead of
    // a dead dialog.
    return dialog->IsDestroyed() ? nullptr : dialog;
}

// On an unknown template width and height keep the values the caller gave them.
bool TemplateSize(int templateId, std::int32_t& width, std::int32_t& height) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.templates.find(templateId & 0xFFFF);
    if (found == registry.templates.end()) return false;
    width = found->second.width;
    height = found->second.height;
    return true;
}

// When the newest shown dialog belongs to a group, keys go to the group's handle rather than to
// the page itself. Null means that the owner shows no dialog.
HWND KeyTargetOf(HWND owner) {
    std::shared_ptr<DialogWindow> shown = ShownDialogOf(owner);
    if (!shown) return nullptr;
    if (DialogGroup* group = shown->Group()) return group->GroupHandle();
    return shown->Handle();
}

// Reads and writes in one: a null value only reads, otherwise the previous result is returned
// after the new one is stored. Indexes other than 0 give 0 and change nothing.
LONG_PTR DialogWindowLong(HWND handle, int index, const LONG_PTR* value) {
    std::shared_ptr<DialogWindow> dialog = FindDialog(handle);
    if (!dialog || index != 0 /* DWLP_MSGRESULT */) return 0;
    const LONG_PTR before = dialog->MessageResult();
    if (value) dialog->SetMessageResult(*value);
    return before;
}

void SetComposition(HWND window, const std::string& utf8) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.compositions[window] = utf8;
}

std::string CompositionOf(HWND window) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.compositions.find(window);
    return found == registry.compositions.end() ? std::string() : found->second;
}

}  // namespace detail

// --- The calls ---

void RegisterDialogTemplate(int resourceId, DialogTemplate dialogTemplate) {
    detail::Registry& registry = detail::TheRegistry();
    std::lock_guard lock(registry.mutex);
    // Only the low 16 bits count, here and in the lookups: 65637 is stored as 101. Registering an
    // id again replaces its template, but dialogs are built from a copy and so are not affected.
    registry.templates[resourceId & 0xFFFF] = std::move(dialogTemplate);
}

void UnregisterDialogTemplate(int resourceId) {
    detail::Registry& registry = detail::TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.templates.erase(resourceId & 0xFFFF);
}

HWND CreateDialogParamA(void*, const char* templateName, HWND owner, DLGPROC procedure, LPARAM parameter) {
    const auto name = reinterpret_cast<std::uintptr_t>(templateName);
    // An integer resource name is a small number carried in the pointer, so a value above 0xFFFF
    // is a real string and is refused.
    if (name > 0xFFFF || !procedure) return nullptr;  // only integer resource names are registered
    // The owner may itself be a dialog or a control; the new dialog is attached to the native
    // window beneath it.
    HWND host = detail::TopLevelOf(owner);
    if (!detail::FindWindowState(host)) return nullptr;
    DialogTemplate dialogTemplate;
    {
        detail::Registry& registry = detail::TheRegistry();
        std::lock_guard lock(registry.mutex);
        const auto found = registry.templates.find(static_cast<int>(name));
        if (found == registry.templates.end()) return nullptr;
        dialogTemplate = found->second;
    }
    const HWND handle = detail::NewDialogHandle();
    auto dialog = std::make_shared<detail::DialogWindow>(handle, host, procedure);
    {
        detail::Registry& registry = detail::TheRegistry();
        std::lock_guard lock(registry.mutex);
        registry.dialogs[handle] = dialog;
    }
    const DWORD visible = dialogTemplate.style & WS_VISIBLE;
    // Visibility is taken out of the style and applied last, so the dialog does not appear before
    // Initialise has filled it in, nor at all if it was destroyed there.
    dialogTemplate.style &= ~WS_VISIBLE;
    dialog->Build(dialogTemplate);
    dialog->Initialise(parameter);
    if (dialog->IsDestroyed()) return nullptr;
    if (visible) dialog->Show(true);
    return handle;
}

// Property sheets handle their own messages. For a plain dialog the tip and repeat checks run with
// each message too, besides the timer. False means the handle is no dialog or OnMessage did not
// take the message.
bool IsDialogMessageA(HWND dialog, const Message& message) {
    if (detail::IsSheetHandle(dialog)) return detail::SheetDialogMessage(dialog, message);
    std::shared_ptr<detail::DialogWindow> found = detail::FindDialog(dialog);
    if (!found) return false;
    found->CheckTooltips(TickMilliseconds());
    found->CheckRepeat(TickMilliseconds());
    return found->OnMessage(message);
}

HWND GetDlgItem(HWND dialog, int id) {
    std::shared_ptr<detail::DialogWindow> found = detail::FindDialog(dialog);
    if (!found) return nullptr;
    const detail::DialogControl* control = found->ControlById(id);
    return control ? control->handle : nullptr;
}

int GetDlgCtrlID(HWND control) {
    detail::DialogControl* found = nullptr;
    if (!detail::FindDialogOfControl(control, &found) || !found) return 0;
    return found->id;
}

// Returns whether the window was disabled before, so the old state is read ahead of the change.
// False can therefore also mean an unknown control.
bool EnableWindow(HWND window, bool enable) {
    if (!detail::IsDialogHandle(window)) return detail::EnableTopLevelWindow(window, enable);
    if (std::shared_ptr<detail::DialogWindow> dialog = detail::FindDialog(window)) {
        const bool wasDisabled = !dialog->IsEnabled();
        dialog->Enable(enable);
        return wasDisabled;
    }
    detail::DialogControl* control = nullptr;
    std::shared_ptr<detail::DialogWindow> dialog = detail::FindDialogOfControl(window, &control);
    if (!dialog || !control) return false;
    const bool wasDisabled = !control->enabled;
    dialog->EnableControl(*control, enable);
    return wasDisabled;
}

bool IsWindowEnabled(HWND window) {
    if (std::shared_ptr<detail::DialogWindow> dialog = detail::FindDialog(window)) return dialog->IsEnabled();
    detail::DialogControl* control = nullptr;
    if (detail::FindDialogOfControl(window, &control) && control) return control->enabled;
    if (!detail::IsDialogHandle(window)) return detail::IsTopLevelWindowEnabled(window);
    // Reached for handles in the range that are neither dialog nor control, such as tooltips: they
    // count as enabled as long as they exist.
    return IsWindow(window);
}

HWND SetFocus(HWND control) {
    detail::DialogControl* found = nullptr;
    std::shared_ptr<detail::DialogWindow> dialog = detail::FindDialogOfControl(control, &found);
    if (!dialog || !found) return nullptr;
    // Read before SetFocusTo, which changes it. The returned handle is the control that had the
    // focus within this dialog; null can mean that there was none or that the call failed.
    const detail::DialogControl* before = dialog->Focus();
    dialog->SetFocusTo(found);
    return before ? before->handle : nullptr;
}

HWND GetDialogFocus(HWND dialog) {
    std::shared_ptr<detail::DialogWindow> found = detail::FindDialog(dialog);
    const detail::DialogControl* focus = found ? found->Focus() : nullptr;
    return focus ? focus->handle : nullptr;
}

bool ImmSetOpenStatus(HWND window, bool open) {
    // The window is only checked for existence: SDL's text input is one switch for the whole
    // program, not one per window.
    if (!IsWindow(window)) return false;
    if (open)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
    return true;
}

std::string ShownTipForTesting(HWND tooltip) {
    const detail::TooltipWindow* found = detail::FindTooltip(tooltip);
    return found ? found->ShownText() : std::string();
}

bool ImmGetOpenStatus(HWND window) { return IsWindow(window) && SDL_IsTextInputActive() == SDL_TRUE; }

}  // namespace platform
