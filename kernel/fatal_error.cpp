/*
 * Formats the message, shows it and then a closing notice in two boxes, and exits the process.
 */
#include "kernel/fatal_error.h"

#include <cstdarg>
#include <cstdlib>
#include <string>

#include "kernel/string_util.h"
#include "platform/system/exit_hold.h"
#include "platform/message_boxes/message_box.h"

namespace {

constexpr char kCaption[] = "システムエラー";
constexpr char kClosing[] = "システムを終了します";

// The owner is null, so unlike ErrorReporter's box this one needs neither the interface manager
// nor a main window.
void ShowFatalBox(const std::string& text) {
    platform::ShowMessageBox(nullptr, kCaption, text, platform::MessageBoxButtons::Ok,
                             platform::MessageBoxResult::Ok);
}

}  // namespace

void FatalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatStringV(format, args);
    va_end(args);
    ShowFatalBox(text);
    ShowFatalBox(kClosing);
    // Workers started at start-up may still read what the exit destroys.
    platform::ExitProcess(255);
}
