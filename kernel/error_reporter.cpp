#include "kernel/error_reporter.h"

#include <cstdarg>

#include "device/window.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"
#include "platform/message_boxes/message_box.h"

constinit ErrorReporter g_errorReporter("エラー");

namespace {

// The box is modal to the main window once the window service is published.
// The service is looked up afresh for every box: a box shown before the window
// exists must not leave every later box without an owner.
void* MainWindowHandle() {
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng) return nullptr;
    ref_ptr<IKWindow> window;
    if (FAILED(mng->QueryInstance(IID_IKWindow, window.GetOutAddress())) || !window.IsValid()) return nullptr;
    return window->GetHandle();
}

}  // namespace

void ErrorReporter::Show(const char* format, ...) {
    if (!m_enabled) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatStringV(format, args);
    va_end(args);
    platform::ShowMessageBox(MainWindowHandle(), m_caption, text, platform::MessageBoxButtons::Ok, platform::MessageBoxResult::Ok);
}
