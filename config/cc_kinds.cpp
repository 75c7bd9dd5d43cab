/*
 * Runs the reset button, check box, drop-down list and track bar of the configuration pages. Apart
 * from the button, each looks up a table row by its id when constructed, and that row supplies its
 * key, tip, values and any special duty. Init carries the stored value to the window, Store
 * carries the window's state to the key, and Reset puts the default into both. The list and the
 * track bar end their Reset with Store, so the director hears of a reset as it does of a change by
 * hand. A screen mode is only stored at first; Apply switches the display.
 */
#include "config/cc_kinds.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/cdb_node.h"
#include "device/display.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "platform/dialogs/common_controls.h"
#include "platform/window/message_queue.h"
#include "scenario/sc_director.h"
#include "scenario/sc_player.h"
#include "sprite/font/font_maker.h"
#include "scenario/scenario_player.h"

namespace {

// Asks the page to reset the control whose id is in wParam; the number has to agree with the one
// the page procedure handles.
constexpr UINT kResetMessage = platform::WM_USER + 10;

// Tells the attached director that a group of settings changed; nothing
// without a running game.
void NoticeGroup(const char* group) {
    IKScPlayer* player = GetScenarioPlayer();
    if (IKScDirector* director = player ? player->GetDirector() : nullptr) director->ApplyConfigGroup(group);
}

// TBM_SETRANGE takes the minimum in the low word and the maximum in the high word. Narrowing to 16
// bits first keeps a negative minimum from spilling into the maximum: -50 to 50 becomes
// 0x0032FFCE.
std::intptr_t RangeParameter(std::int32_t minimum, std::int32_t maximum) {
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint16_t>(minimum));
    const auto high = static_cast<std::uint32_t>(static_cast<std::uint16_t>(maximum));
    return static_cast<std::intptr_t>(low | (high << 16));
}

// The installed fonts' names in byte order (a prefix before the longer name).
std::vector<std::string> SortedFontNames() {
    std::vector<std::string> names;
    IKFontMaker* maker = KLibIfSingleton<IKFontMaker>::Get(IID_IKFontMaker);
    IKCDBNode* root = maker ? maker->GetFontList() : nullptr;
    IKCDBNode* list = root ? root->GetOrCreateNode("fontlist") : nullptr;
    if (!list) return names;
    list->ForEachNode([&names](IKCDBNode* child) { names.emplace_back(child->GetName()); });
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// --- Page reset button ---

void AVGCCButtonBody::Init(void*) { SetToolTip(kResetButtonTip); }

bool AVGCCButtonBody::Store(void* page) {
    // Posted rather than sent, so this handler returns before the page takes the resets one by one
    // from its message queue.
    for (std::int32_t id : ResetIdsOf(GetId())) platform::PostMessage(page, kResetMessage, static_cast<platform::WPARAM>(id), 0);
    return false;
}

// --- Check box ---

AVGCCCheckBoxBody::AVGCCCheckBoxBody(std::int32_t id) : AVGCCBase(id), m_row(FindCheckBoxRow(id)) {}

void AVGCCCheckBoxBody::SetKey() {
    if (m_row) AssignKey(m_row->key);
}

void AVGCCCheckBoxBody::Init(void*) {
    if (!m_row) return;
    SetToolTip(m_row->tip);
    // Only an exact match shows a check. With 1 as the checked number, a stored 2 shows a clear
    // box, and the key keeps 2 until the player clicks.
    const bool checked = m_row->numeric ? ReadLong() == m_row->checkedNumber : ReadString() == m_row->checkedText;
    SendItem(platform::BM_SETCHECK, checked ? platform::BST_CHECKED : platform::BST_UNCHECKED);
}

bool AVGCCCheckBoxBody::Store(void*) {
    if (!m_row) return false;
    const bool checked = SendItem(platform::BM_GETCHECK) == static_cast<std::intptr_t>(platform::BST_CHECKED);
    if (m_row->numeric)
        WriteLong(checked ? m_row->checkedNumber : m_row->uncheckedNumber);
    else
        WriteString(checked ? m_row->checkedText : m_row->uncheckedText);
    return false;
}

// No Store is needed afterwards, since the reset helpers write the key themselves.
void AVGCCCheckBoxBody::Reset(void*) {
    if (!m_row) return;
    if (m_row->numeric)
        ResetCheckFromLong(m_row->checkedNumber);
    else
        ResetCheckFromString(m_row->checkedText);
}

// --- Drop-down list ---

AVGCCComboBoxBody::AVGCCComboBoxBody(std::int32_t id) : AVGCCBase(id), m_row(FindComboRow(id)) {}

void AVGCCComboBoxBody::SetKey() {
    if (m_row) AssignKey(m_row->key);
}

// Position -1 appends, and CB_INSERTSTRING never sorts, so entries stay in the order they were
// added. The value is filed under the index the window returned; an insertion further up would
// shift the window's entries but not the indices in m_items, which is why the fill loops append.
std::int32_t AVGCCComboBoxBody::AddItem(const char* label, const std::string& text, std::int32_t position) {
    void* item = GetItem();
    if (!item) return -1;
    const auto index = static_cast<std::int32_t>(platform::SendMessageA(
        item, platform::CB_INSERTSTRING, static_cast<platform::WPARAM>(position), reinterpret_cast<platform::LPARAM>(label ? label : "")));
    if (index < 0) return -1;
    m_items[index].text = text;
    return index;
}

std::int32_t AVGCCComboBoxBody::AddNumberItem(const char* label, std::int32_t number, std::int32_t position) {
    void* item = GetItem();
    if (!item) return -1;
    const auto index = static_cast<std::int32_t>(platform::SendMessageA(
        item, platform::CB_INSERTSTRING, static_cast<platform::WPARAM>(position), reinterpret_cast<platform::LPARAM>(label ? label : "")));
    if (index < 0) return -1;
    m_items[index].number = number;
    return index;
}

// Looking up an unknown index adds a blank item to m_items, so callers rule out -1 first.
std::string AVGCCComboBoxBody::GetItemString(std::int32_t index) { return m_items[index].text; }

std::int32_t AVGCCComboBoxBody::GetItemNumber(std::int32_t index) { return m_items[index].number; }

std::int32_t AVGCCComboBoxBody::FindIndexByLong(std::int32_t number) const {
    for (const auto& [index, item] : m_items)
        if (item.number == number) return index;
    return -1;
}

std::int32_t AVGCCComboBoxBody::FindIndexByString(const std::string& text) const {
    for (const auto& [index, item] : m_items)
        if (item.text == text) return index;
    return -1;
}

std::int32_t AVGCCComboBoxBody::GetSelection() const {
    if (!GetItem()) return -1;
    return static_cast<std::int32_t>(SendItem(platform::CB_GETCURSEL));
}

void AVGCCComboBoxBody::Select(std::int32_t index) {
    // Index -1, the answer of a failed search, clears the selection.
    SendItem(platform::CB_SETCURSEL, static_cast<platform::WPARAM>(static_cast<std::intptr_t>(index)));
}

void AVGCCComboBoxBody::FillFontList() {
    for (const std::string& name : SortedFontNames()) AddItem(name.c_str(), name, -1);
}

void AVGCCComboBoxBody::FillItems() {
    if (!m_row) return;
    if (m_row->extra == ComboExtra::FontList) {
        FillFontList();
        return;
    }
    for (const ComboChoice& choice : m_row->choices) {
        if (m_row->numeric)
            AddNumberItem(choice.label, choice.number, -1);
        else
            AddItem(choice.label, choice.text, -1);
    }
}

void AVGCCComboBoxBody::SelectStored() {
    // Leaves before reading, because a read would create the key.
    if (m_items.empty()) return;
    const bool numeric = m_row && m_row->numeric;
    const std::int32_t storedNumber = numeric ? ReadLong() : 0;
    const std::string storedText = numeric ? std::string() : ReadString();
    // Walking backwards without stopping makes the lowest matching index the last one selected,
    // the same choice the FindIndex functions make: with equal values at 1 and 3, entry 1 stays
    // selected. Without a match nothing is selected and the key is untouched.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        const bool equal = numeric ? it->second.number == storedNumber : it->second.text == storedText;
        if (equal) Select(it->first);
    }
}

void AVGCCComboBoxBody::Init(void*) {
    if (m_row) SetToolTip(m_row->tip);
    FillItems();
    SelectStored();
}

void AVGCCComboBoxBody::NoticeView() {
    if (m_row && m_row->extra == ComboExtra::FontList) NoticeGroup("view");
}

bool AVGCCComboBoxBody::Store(void*) {
    const std::int32_t index = GetSelection();
    // With nothing selected the key keeps what it holds: a reset whose
    // default the list does not offer has just written it.
    if (index >= 0) {
        if (m_row && m_row->numeric)
            WriteLongIfKeyed(GetItemNumber(index));
        else
            WriteStringIfKeyed(GetItemString(index));
    }
    NoticeView();
    // True only for the screen mode, whose change waits for Apply; the other lists have taken full
    // effect by now.
    return m_row && m_row->extra == ComboExtra::ScreenMode;
}

// The type of the default, not the row, decides how it is searched and written. It is written here
// even though Store follows, because a default the list does not offer leaves nothing selected and
// Store would then write nothing.
void AVGCCComboBoxBody::Reset(void* page) {
    if (IKCDBData* fallback = GetDefault()) {
        if (fallback->GetType() == CDB_TYPE_LONG) {
            const std::int32_t value = static_cast<IKCDBDataLong*>(fallback)->Get();
            Select(FindIndexByLong(value));
            WriteLongIfKeyed(value);
        } else if (fallback->GetType() == CDB_TYPE_STRING) {
            const std::string value = static_cast<IKCDBDataString*>(fallback)->Get();
            Select(FindIndexByString(value));
            WriteStringIfKeyed(value);
        }
    }
    Store(page);
}

bool AVGCCComboBoxBody::Apply(void*) {
    if (!m_row || m_row->extra != ComboExtra::ScreenMode) return true;
    IKDisplay* display = KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay);
    if (!display) return true;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
    bool fullScreen = false;
    display->GetMode(&width, &height, &bitsPerPixel, &fullScreen);
    const std::string screen = ReadString();
    // The display is touched only when the stored mode differs from the current one, and it keeps
    // its width and height. Any other stored text changes nothing.
    if (screen == "window" && fullScreen)
        display->SetMode(width, height, 0, false);
    else if (screen == "full32" && !fullScreen)
        display->SetMode(width, height, 32, true);
    return true;
}

// --- Track bar ---

AVGCCTrackBarBody::AVGCCTrackBarBody(std::int32_t id) : AVGCCBase(id), m_row(FindTrackBarRow(id)) {}

void AVGCCTrackBarBody::SetKey() {
    if (m_row) AssignKey(m_row->key);
}

void AVGCCTrackBarBody::Init(void*) {
    if (!m_row) return;
    SetToolTip(m_row->tip);
    // The range comes before the position, since a track bar clamps a position to the range it has
    // at that moment.
    SendItem(platform::TBM_SETRANGE, 1, RangeParameter(m_row->minimum, m_row->maximum));
    SendItem(platform::TBM_SETLINESIZE, 0, m_row->line);
    SendItem(platform::TBM_SETPAGESIZE, 0, m_row->page);
    // Whole-number division: with a scale of 10, a stored 55 shows as position 5, and the key
    // keeps 55 until a Store writes position times scale.
    SendItem(platform::TBM_SETPOS, 1, ReadLong() / m_row->scale);
    if (m_row->tickAtZero) SendItem(platform::TBM_SETTIC, 0, 0);
    // The master slider shows silence while the sound is muted.
    IKCDBNode* config = ConfigDialogNode();
    // Only the slider moves here. The volume key is not written, so the stored level outlasts the
    // muting.
    if (m_row->extra == TrackExtra::MasterVolume && config) {
        IKCDBDataLong* mute = config->GetOrCreateLong("sound/mute");
        if (mute && mute->Get() == 1) SendItem(platform::TBM_SETPOS, 1, m_row->minimum);
    }
}

bool AVGCCTrackBarBody::Store(void*) {
    if (!m_row) return false;
    const std::int32_t position = GetItem() ? static_cast<std::int32_t>(SendItem(platform::TBM_GETPOS)) : -1;
    WriteLongIfKeyed(position * m_row->scale);
    switch (m_row->extra) {
    case TrackExtra::ViewNotice: NoticeGroup("view"); break;
    case TrackExtra::SoundNotice: NoticeGroup("sound"); break;
    case TrackExtra::MasterVolume:
        // Moving the master slider lifts the mute. The flag is cleared before the notice, so a
        // director reading the settings in response finds the new state.
        if (IKCDBNode* config = ConfigDialogNode()) config->SetLong("sound/mute", 0);
        NoticeGroup("sound");
        break;
    case TrackExtra::None: break;
    }
    return false;
}

void AVGCCTrackBarBody::Reset(void* page) {
    IKCDBData* fallback = GetDefault();
    if (!fallback) {
        SendItem(platform::TBM_SETPOS, 1, 0);
        WriteLongIfKeyed(0);
    } else if (fallback->GetType() == CDB_TYPE_LONG) {
        const std::int32_t value = static_cast<IKCDBDataLong*>(fallback)->Get();
        SendItem(platform::TBM_SETPOS, 1, value);
        WriteLongIfKeyed(value);
    }
    // Runs even when the default was of another type, so the notice still goes out and a reset of
    // the master slider also lifts the mute.
    Store(page);
}
