/*
 * Turns Win32-style or typed box calls into a request, has the current backend show it and logs
 * the answer. MessageBoxA decodes the type bits and maps the result back to an ID; both
 * ShowMessageBox forms meet in the request overload, which corrects the default button, shows the
 * box and records it. The backend pointer and the log have separate mutexes, and neither is held
 * while a box is open.
 */
#include "platform/message_boxes/message_box.h"

#include <algorithm>
#include <mutex>

#include "platform/dialogs/dialog_internal.h"
#include "platform/message_boxes/headless_message_box.h"
#include "platform/window/window_messages.h"

namespace platform {
namespace {

struct Backend {
    std::mutex mutex;
    std::shared_ptr<MessageBoxBackend> current = std::make_shared<HeadlessMessageBoxBackend>();
};

// Built on first use, so a box shown during static initialization still finds a backend.
Backend& TheBackend() {
    static Backend backend;
    return backend;
}

struct Record {
    std::mutex mutex;
    std::vector<MessageBoxCall> calls;
};

Record& TheRecord() {
    static Record record;
    return record;
}

bool HasButton(MessageBoxButtons buttons, MessageBoxResult button) {
    const std::vector<MessageBoxResult> all = ButtonsOf(buttons);
    return std::find(all.begin(), all.end(), button) != all.end();
}

// The low four bits hold one value, not flags to test singly; a kind not listed here becomes a
// plain Ok box.
MessageBoxButtons ButtonsOfType(UINT type) {
    switch (type & 0xF) {
    case MB_OKCANCEL: return MessageBoxButtons::OkCancel;
    case MB_YESNOCANCEL: return MessageBoxButtons::YesNoCancel;
    case MB_YESNO: return MessageBoxButtons::YesNo;
    default: return MessageBoxButtons::Ok;
    }
}

MessageBoxIcon IconOfType(UINT type) {
    switch (type & 0xF0) {
    case MB_ICONHAND: return MessageBoxIcon::Error;
    case MB_ICONQUESTION: return MessageBoxIcon::Question;
    case MB_ICONEXCLAMATION: return MessageBoxIcon::Warning;
    case MB_ICONASTERISK: return MessageBoxIcon::Information;
    default: return MessageBoxIcon::None;
    }
}

// MB_DEFBUTTON2 and 3 name the second and third button; a box with fewer
// keeps the first.
MessageBoxResult DefaultOfType(UINT type, MessageBoxButtons buttons) {
    const std::vector<MessageBoxResult> all = ButtonsOf(buttons);
    // MB_DEFBUTTON2 is 0x100, so the index is 1 and a YesNo box gets No; MB_DEFBUTTON3 gives 2,
    // which is Cancel for YesNoCancel but past the end for OkCancel, so Ok.
    const std::size_t index = (type & 0xF00) >> 8;
    return index < all.size() ? all[index] : all.front();
}

int Identifier(MessageBoxResult result) {
    switch (result) {
    case MessageBoxResult::Ok: return IDOK;
    case MessageBoxResult::Cancel: return IDCANCEL;
    case MessageBoxResult::Yes: return IDYES;
    case MessageBoxResult::No: return IDNO;
    }
    return IDOK;
}

}  // namespace

// ButtonsOf returns at least one button for every input, so front() is valid.
MessageBoxResult FirstButton(MessageBoxButtons buttons) { return ButtonsOf(buttons).front(); }

// The order matters: FirstButton takes the front and DefaultOfType indexes into it.
std::vector<MessageBoxResult> ButtonsOf(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::Ok: return {MessageBoxResult::Ok};
    case MessageBoxButtons::OkCancel: return {MessageBoxResult::Ok, MessageBoxResult::Cancel};
    case MessageBoxButtons::YesNo: return {MessageBoxResult::Yes, MessageBoxResult::No};
    case MessageBoxButtons::YesNoCancel:
        return {MessageBoxResult::Yes, MessageBoxResult::No, MessageBoxResult::Cancel};
    }
    return {MessageBoxResult::Ok};
}

MessageBoxResult ShowMessageBox(void* owner, const std::string& caption, const std::string& text,
                                MessageBoxButtons buttons, MessageBoxResult defaultButton) {
    return ShowMessageBox(owner, MessageBoxRequest{caption, text, buttons, MessageBoxIcon::None, defaultButton});
}

MessageBoxResult ShowMessageBox(void* owner, MessageBoxRequest request) {
    // Done before the backend sees the request, so a backend that just returns the default still
    // gives a button the box has.
    if (!HasButton(request.buttons, request.defaultButton)) request.defaultButton = FirstButton(request.buttons);
    // Shown outside the lock: a box waits for the player, and a backend being
    // replaced meanwhile stays alive until its box is closed.
    std::shared_ptr<MessageBoxBackend> backend;
    {
        Backend& state = TheBackend();
        std::lock_guard lock(state.mutex);
        backend = state.current;
    }
    const MessageBoxResult answer = backend->ShowRequest(owner, request);
    Record& record = TheRecord();
    std::lock_guard lock(record.mutex);
    // Appended once the answer is known, so a box opened and answered while another is still up is
    // logged before it.
    record.calls.push_back({request.caption, request.text, request.buttons, answer});
    return answer;
}

int MessageBoxA(void* owner, const char* text, const char* caption, UINT type) {
    MessageBoxRequest request;
    // A std::string must not be built from a null pointer, so null becomes empty text.
    request.caption = caption ? caption : "";
    request.text = text ? text : "";
    request.buttons = ButtonsOfType(type);
    request.icon = IconOfType(type);
    // Needs request.buttons already set, since the index is checked against that box's buttons.
    request.defaultButton = DefaultOfType(type, request.buttons);
    // A box owned by a dialog shows over it, in the dialog's window.
    return Identifier(ShowMessageBox(detail::TopLevelOf(owner), std::move(request)));
}

void SetMessageBoxBackend(std::unique_ptr<MessageBoxBackend> backend) {
    std::shared_ptr<MessageBoxBackend> replacement = std::move(backend);
    if (!replacement) replacement = std::make_shared<HeadlessMessageBoxBackend>();
    Backend& state = TheBackend();
    std::lock_guard lock(state.mutex);
    // After the swap replacement holds the old backend; it outlives the lock, so a backend
    // destroyed here may itself use these functions without deadlock.
    state.current.swap(replacement);
}

// Returns a copy made under the lock, so later boxes or a clear do not disturb the caller's list.
std::vector<MessageBoxCall> RecordedMessageBoxes() {
    Record& record = TheRecord();
    std::lock_guard lock(record.mutex);
    return record.calls;
}

void ClearRecordedMessageBoxes() {
    Record& record = TheRecord();
    std::lock_guard lock(record.mutex);
    record.calls.clear();
}

}  // namespace platform
