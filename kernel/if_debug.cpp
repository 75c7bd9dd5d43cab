/*
 * Tracks resource ids as live or released, reports unexpected transitions in a box, and lists what
 * is still live at destruction. OnCreate and OnRelease feed the state table and the live count
 * that the destructor reads.
 */
#include "kernel/if_debug.h"

#include "kernel/error_reporter.h"
#include "kernel/string_util.h"
#include "platform/system/debug_output.h"
#include "platform/message_boxes/message_box.h"

KLibIfDebug::~KLibIfDebug() {
    // A single live resource is accepted silently; the report starts at two.
    if (m_liveCount <= 1) return;
    const std::string list = LiveListText();
    if (!list.empty()) platform::WriteDebugOutput(list);
    platform::ShowMessageBox(nullptr, "異常", FormatString("InterfaceResource Left:( %d )", m_liveCount),
                             platform::MessageBoxButtons::Ok, platform::MessageBoxResult::Ok);
}

void KLibIfDebug::OnCreate(DWORD id) {
    const auto found = m_states.find(id);
    if (found != m_states.end() && found->second == State::Live) g_errorReporter.Show("リソース取り扱い異常（生成時）");
    m_states[id] = State::Live;
    // Counts calls, not distinct ids: creating an id that is already live is reported and still
    // adds one.
    ++m_liveCount;
}

void KLibIfDebug::OnRelease(DWORD id) {
    const auto found = m_states.find(id);
    if (found == m_states.end() || found->second != State::Live) g_errorReporter.Show("リソース取り扱い異常（開放時）");
    m_states[id] = State::Released;
    --m_liveCount;
}

void KLibIfDebug::SetBreakList(const DWORD* ids) {
    m_breakList.clear();
    if (!ids) return;
    for (; *ids != 0; ++ids) m_breakList.insert(*ids);
}

std::string KLibIfDebug::LiveListText() const {
    std::string text;
    int written = 0;
    for (const auto& [id, state] : m_states) {  // ascending
        if (state != State::Live) continue;
        if (text.empty()) text = "DWORD breakpoint[]={\n";
        text += FormatString("0x%08x,", static_cast<unsigned>(id));
        if (++written % 10 == 0) text += "\n";
    }
    // The closing 0 matches the terminator at which SetBreakList stops reading.
    if (!text.empty()) text += "0 };\n";
    return text;
}
