/*
 * Ties a dialog control to one configuration value: messages go to the window found by page and
 * id, values to an entry of the scenario player's configuration node. Neither the window nor the
 * node is kept between calls, so the page window has to be set before messages can arrive, and the
 * key assigned before values are read or written. Without a player, reads give an empty string or
 * 0 and writes do nothing. The check-box resets join both sides, setting the check and the stored
 * value from the key's default.
 */
#include "config/cc_base.h"

#include "data/cdb_node.h"
#include "kernel/string_util.h"
#include "platform/system/debug_output.h"
#include "platform/dialogs/dialog.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_player.h"

namespace {

constexpr std::intptr_t kMaxTipWidth = 600;

IKScPlayer* Player() { return GetScenarioPlayer(); }

// Takes the control's tool out of the tooltip window, when it has one.
void RemoveTool(void* tooltip, void* control) {
    const auto count = static_cast<std::uintptr_t>(platform::SendMessageA(tooltip, platform::TTM_GETTOOLCOUNT, 0, 0));
    for (std::uintptr_t i = 0; i < count; ++i) {
        platform::TOOLINFOA tool;
        if (!platform::SendMessageA(tooltip, platform::TTM_ENUMTOOLSA, i, reinterpret_cast<std::intptr_t>(&tool)))
            continue;
        if (reinterpret_cast<void*>(tool.uId) == control) {
            platform::SendMessageA(tooltip, platform::TTM_DELTOOLA, 0, reinterpret_cast<std::intptr_t>(&tool));
            // Deleting a tool shifts the ones after it, so the walk over indices ends here.
            return;
        }
    }
}

}  // namespace

IKCDBNode* ConfigDialogNode() {
    IKScPlayer* player = Player();
    return player ? player->GetConfigNode() : nullptr;
}

AVGCCBase::AVGCCBase(std::int32_t id) : m_id(id) {}

AVGCCBase::~AVGCCBase() = default;

void AVGCCBase::Enable(bool enable) {
    if (void* item = GetItem()) platform::EnableWindow(item, enable);
}

void AVGCCBase::SetKey() {}
void AVGCCBase::Init(void*) {}
bool AVGCCBase::Store(void*) { return false; }
bool AVGCCBase::OnChanged(void*) { return false; }
void AVGCCBase::Reset(void*) {}
bool AVGCCBase::Apply(void*) { return true; }
std::intptr_t AVGCCBase::OnCtlColor(std::intptr_t) { return 0; }

void* AVGCCBase::GetItem() const {
    if (!m_pageWindow) return nullptr;
    return platform::GetDlgItem(m_pageWindow, m_id);
}

// An answer of 0 can also mean there was no window. Where 0 is a real value, as with the first
// entry of a list, the caller asks GetItem first.
std::intptr_t AVGCCBase::SendItem(UINT message, std::uintptr_t wParam, std::intptr_t lParam) const {
    void* item = GetItem();
    return item ? platform::SendMessageA(item, message, wParam, lParam) : 0;
}

void AVGCCBase::AssignKey(const char* key) {
    if (m_key.empty() && key) m_key = key;
}

std::string AVGCCBase::ReadString() {
    IKCDBNode* config = ConfigDialogNode();
    if (!config) return {};
    IKCDBDataString* value = config->GetOrCreateString(m_key.c_str());
    return value ? std::string(value->Get()) : std::string();
}

std::int32_t AVGCCBase::ReadLong() {
    IKCDBNode* config = ConfigDialogNode();
    if (!config) return 0;
    IKCDBDataLong* value = config->GetOrCreateLong(m_key.c_str());
    return value ? value->Get() : 0;
}

void AVGCCBase::WriteString(const std::string& value) {
    IKCDBNode* config = ConfigDialogNode();
    if (!config) return;
    if (IKCDBDataString* data = config->GetOrCreateString(m_key.c_str())) data->Set(value);
}

void AVGCCBase::WriteLong(std::int32_t value) {
    IKCDBNode* config = ConfigDialogNode();
    if (!config) return;
    if (IKCDBDataLong* data = config->GetOrCreateLong(m_key.c_str())) data->Set(value);
}

void AVGCCBase::WriteStringIfKeyed(const std::string& value) {
    if (!m_key.empty()) WriteString(value);
}

void AVGCCBase::WriteLongIfKeyed(std::int32_t value) {
    if (!m_key.empty()) WriteLong(value);
}

IKCDBData* AVGCCBase::GetDefault() {
    IKScPlayer* player = Player();
    if (!player || m_key.empty()) return nullptr;
    return player->GetDefaultConfigData(m_key.c_str());
}

void AVGCCBase::SetToolTip(const char* text) {
    if (!text || !*text) return;
    void* control = GetItem();
    // The old tool goes first, so a second call replaces the tip instead of adding another tool
    // for the same control.
    if (m_toolTipWindow) RemoveTool(m_toolTipWindow, control);
    if (m_id != 0 && m_pageWindow && m_toolTipWindow) {
        platform::TOOLINFOA tool;
        // TTF_IDISHWND makes uId a window handle, which is what RemoveTool compares; TTF_SUBCLASS
        // lets the tooltip window catch the control's mouse messages without the page relaying
        // them.
        tool.uFlags = platform::TTF_IDISHWND | platform::TTF_SUBCLASS;
        tool.hwnd = m_pageWindow;
        tool.uId = reinterpret_cast<std::uintptr_t>(control);
        tool.lpszText = const_cast<char*>(text);
        if (!platform::SendMessageA(m_toolTipWindow, platform::TTM_ADDTOOLA, 0, reinterpret_cast<std::intptr_t>(&tool)))
            platform::WriteDebugOutput(FormatString("TTM_ADDTOOL failed. : %d(%s)", m_id, text));
    }
    // A width limit also makes the tooltip window honour line breaks, which tips containing \r\n
    // need.
    if (m_toolTipWindow) platform::SendMessageA(m_toolTipWindow, platform::TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
}

// A default of another type leaves both the check and the key alone. A null argument is compared
// as the empty string.
void AVGCCBase::ResetCheckFromString(const char* checked) {
    IKCDBData* fallback = GetDefault();
    if (!fallback || fallback->GetType() != CDB_TYPE_STRING) return;
    const std::string value = static_cast<IKCDBDataString*>(fallback)->Get();
    SendItem(platform::BM_SETCHECK, value == (checked ? checked : "") ? platform::BST_CHECKED : platform::BST_UNCHECKED);
    WriteString(value);
}

// The default is stored even when it is not the checked number: with 1 as that number, a default
// of 2 clears the box and writes 2. The result tells whether a numeric default was found, not
// whether the box is checked.
bool AVGCCBase::ResetCheckFromLong(std::int32_t checked) {
    IKCDBData* fallback = GetDefault();
    if (!fallback || fallback->GetType() != CDB_TYPE_LONG) return false;
    const std::int32_t value = static_cast<IKCDBDataLong*>(fallback)->Get();
    SendItem(platform::BM_SETCHECK, value == checked ? platform::BST_CHECKED : platform::BST_UNCHECKED);
    WriteLong(value);
    return true;
}
