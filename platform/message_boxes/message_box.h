// Modal message boxes. The engine hands over CP932 text; a backend shows it.
//
// The default backend draws a box whose owner is a window on a real screen
// in that window, modal the Windows way (platform/message_boxes/modal_box.h), and a box
// without an owner (before the window exists, say) the same way in a small
// window of its own. Without a display (or under SDL's dummy driver) the
// caption and text go to stderr as UTF-8 and the default button answers;
// SDL's simple box stands in only where a display is there but no window of
// ours can be made. Every box shown, by
// whatever backend, is recorded for tests to read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/system/wintypes.h"

namespace platform {

enum class MessageBoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageBoxResult { Ok, Cancel, Yes, No };
enum class MessageBoxIcon { None, Error, Question, Warning, Information };

struct MessageBoxRequest {
    std::string caption;  // CP932
    std::string text;     // CP932
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    MessageBoxIcon icon = MessageBoxIcon::None;
    // The button that has the focus at first, and what a box nobody can
    // answer answers.
    MessageBoxResult defaultButton = MessageBoxResult::Ok;
};

struct MessageBoxCall {
    std::string caption;  // CP932, as the engine gave it
    std::string text;     // CP932
    MessageBoxButtons buttons;
    MessageBoxResult answer;
};

class MessageBoxBackend {
public:
    virtual ~MessageBoxBackend() = default;
    // owner: the native window the box is modal to, or null for none.
    virtual MessageBoxResult Show(void* owner, const std::string& caption, const std::string& text,
                                  MessageBoxButtons buttons, MessageBoxResult defaultButton) = 0;
    // The whole request; a backend that shows no icon answers as Show.
    virtual MessageBoxResult ShowRequest(void* owner, const MessageBoxRequest& request) {
        return Show(owner, request.caption, request.text, request.buttons, request.defaultButton);
    }
};

// Shows a box and waits for the answer. defaultButton is what a headless box
// answers; one that is not among the box's buttons becomes FirstButton(buttons).
MessageBoxResult ShowMessageBox(void* owner, const std::string& caption, const std::string& text,
                                MessageBoxButtons buttons, MessageBoxResult defaultButton);
MessageBoxResult ShowMessageBox(void* owner, MessageBoxRequest request);

// MessageBoxA: MB_OK, MB_OKCANCEL, MB_YESNO or MB_YESNOCANCEL, an MB_ICON*
// mark, MB_DEFBUTTON2 or MB_DEFBUTTON3; IDOK, IDCANCEL, IDYES or IDNO. The
// text is displayed, never used as a format.
int MessageBoxA(void* owner, const char* text, const char* caption, UINT type);

// The first button of a box kind (Ok, Ok, Yes, Yes): the Windows default.
MessageBoxResult FirstButton(MessageBoxButtons buttons);
// The buttons of a box kind, left to right.
std::vector<MessageBoxResult> ButtonsOf(MessageBoxButtons buttons);

// Replaces the backend; null restores the default one. The default is the
// headless backend (platform/message_boxes/headless_message_box.h) until the program
// chooses the window's backend (platform/message_boxes/sdl_message_box.h).
void SetMessageBoxBackend(std::unique_ptr<MessageBoxBackend> backend);

// Every box shown so far, oldest first.
std::vector<MessageBoxCall> RecordedMessageBoxes();
void ClearRecordedMessageBoxes();

}  // namespace platform
