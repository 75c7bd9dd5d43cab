// The message box backend for processes with a display: SDL's message box,
// with the text and caption in UTF-8 and the owner window as its parent.
// Without a display, or when SDL cannot show the box, the headless backend
// answers instead (stderr, the default button, the record tests read).
#pragma once

#include "platform/message_box.h"

namespace platform {

class SdlMessageBoxBackend : public MessageBoxBackend {
public:
    MessageBoxResult Show(void* owner, const std::string& caption, const std::string& text,
                          MessageBoxButtons buttons, MessageBoxResult defaultButton) override;
};

// Makes SDL's box the backend when a display exists; leaves the headless one
// otherwise.
void SelectMessageBoxBackend();

}  // namespace platform
