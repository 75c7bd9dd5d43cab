/*
 * Answers at once with the caller's default button, unchecked, after writing one line to stderr;
 * fwrite takes the text as bytes, never as a format.
 */
#include "platform/message_boxes/headless_message_box.h"

#include <cstdio>

#include "platform/text/cp932.h"

namespace platform {

MessageBoxResult HeadlessMessageBoxBackend::Show(void*, const std::string& caption, const std::string& text,
                                                 MessageBoxButtons, MessageBoxResult defaultButton) {
    const std::string line = "[" + Cp932ToUtf8(caption) + "] " + Cp932ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return defaultButton;
}

}  // namespace platform
