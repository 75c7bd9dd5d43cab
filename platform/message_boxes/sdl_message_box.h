// The message box backend of the program: a box whose owner is a window on
// a real screen is drawn in that window as a modal box (platform/message_boxes/modal_box.h);
// a box without an owner window is drawn the same way in a small window of
// its own; where that window cannot be made the box is SDL's simple box where
// there is a display, and otherwise goes to stderr with the default answer
// (the headless backend).
#pragma once

#include "platform/message_boxes/message_box.h"

namespace platform {

class WindowMessageBoxBackend : public MessageBoxBackend {
public:
    // drawWithoutScreen: draw boxes under SDL's dummy driver too, in their
    // owner's window or one of their own (tests answer them with injected
    // input).
    explicit WindowMessageBoxBackend(bool drawWithoutScreen = false) : m_drawWithoutScreen(drawWithoutScreen) {}

    MessageBoxResult Show(void* owner, const std::string& caption, const std::string& text,
                          MessageBoxButtons buttons, MessageBoxResult defaultButton) override;
    MessageBoxResult ShowRequest(void* owner, const MessageBoxRequest& request) override;

private:
    bool m_drawWithoutScreen;
};

// Makes the window's backend the backend when a display exists; leaves the
// headless one otherwise.
void SelectMessageBoxBackend();

}  // namespace platform
