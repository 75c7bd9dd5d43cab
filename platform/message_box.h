// Modal message boxes. The engine hands over CP932 text; a backend shows it.
// Headless (tests, CI, no display) the caption and text go to stderr as UTF-8,
// the default button answers, and every call is recorded for tests to read.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class MessageBoxButtons { Ok, OkCancel, YesNo };
enum class MessageBoxResult { Ok, Cancel, Yes, No };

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
};

// Shows a box and waits for the answer. defaultButton is what a headless box
// answers; one that is not among the box's buttons becomes FirstButton(buttons).
MessageBoxResult ShowMessageBox(void* owner, const std::string& caption, const std::string& text,
                                MessageBoxButtons buttons, MessageBoxResult defaultButton);

// The first button of a box kind (Ok, Ok, Yes): the Windows default.
MessageBoxResult FirstButton(MessageBoxButtons buttons);

// Replaces the backend; null restores the default one. The default is the
// headless backend (platform/headless_message_box.h) until the window brings
// an SDL one for processes with a display.
void SetMessageBoxBackend(std::unique_ptr<MessageBoxBackend> backend);

// Every box shown so far through the headless backend, oldest first.
std::vector<MessageBoxCall> RecordedMessageBoxes();
void ClearRecordedMessageBoxes();

}  // namespace platform
