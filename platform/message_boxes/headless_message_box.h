// The message box backend for processes without a display: the box goes to
// stderr as "[caption] text" in UTF-8 and the default button answers.
#pragma once

#include "platform/message_boxes/message_box.h"

namespace platform {

class HeadlessMessageBoxBackend : public MessageBoxBackend {
public:
    MessageBoxResult Show(void* owner, const std::string& caption, const std::string& text,
                          MessageBoxButtons buttons, MessageBoxResult defaultButton) override;
};

}  // namespace platform
