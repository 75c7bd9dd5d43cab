/*
 * Creates a status text through the interface manager, shows it at once and hides it on
 * destruction; if creation or showing fails, the pointer is left empty and the other methods do
 * nothing.
 */
#include "scenario/status_display.h"

#include <cstdarg>
#include <string>

#include "kernel/interface_mng.h"
#include "kernel/string_util.h"

namespace klib_scenario {

StatusDisplay::StatusDisplay(std::int32_t key, std::int32_t width, std::int32_t height, bool fit) {
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibScStatusText, m_text.GetOutAddress())) || !m_text.IsValid()) {
        m_text.Reset();
        return;
    }
    if (FAILED(m_text->Show(key, width, height, fit))) m_text.Reset();
}

StatusDisplay::~StatusDisplay() {
    if (m_text) m_text->Hide();
}

void StatusDisplay::Append(const char* text) {
    if (m_text && text) m_text->Append(text);
}

void StatusDisplay::AppendF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Formatting happens even when there is no display; Append then drops the text.
    const std::string text = FormatStringV(format, args);
    va_end(args);
    Append(text.c_str());
}

}  // namespace klib_scenario
