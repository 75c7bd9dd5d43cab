/*
 * Handles the history screen's input and page display, one Exec per frame. Input from keys, wheel,
 * toolbar and page list is gathered into one Command, which moves m_index in single mode or
 * scrolls the page list in multi mode. Index 0 is the newest record and m_count - 1 the oldest, so
 * "next" counts down and "prev" counts up. When the index has changed, Exec shows that record as
 * text or as a choice menu and refreshes the toolbar. Requests to cancel, hide or load are queued
 * as events, which the screen's own loop takes out with PopEvent.
 */
#include "screens/history_screen_job.h"

#include <algorithm>
#include <cstring>

#include "data/cdb_node.h"
#include "device/display.h"
#include "device/draw_target.h"
#include "device/input.h"
#include "device/mouse.h"
#include "director/engine/published.h"
#include "director/engine/sc_director.h"
#include "image/bg_helpers.h"
#include "kernel/rect.h"
#include "kernel/service_ids.h"
#include "scenario/sc_actions.h"
#include "scenario/sc_player.h"
#include "screens/history_page_view.h"
#include "screens/history_toolbar.h"
#include "screens/history_voice_job.h"
#include "sprite/picture/bg_info.h"
#include "ui/menu_window.h"
#include "ui/text_window.h"

namespace {

constexpr std::int32_t kVoiceKey = 0;
constexpr std::int32_t kHistoryJobWindowKey = 10;
constexpr std::int32_t kPageListKey = 20;
constexpr std::int32_t kToolbarKey = 21;
constexpr std::uint32_t kHistoryJobLongHoldMs = 1000;
constexpr const char* kHistoryJobChoiceCommand = "$menu$";
// The keyboard's own actions of the Tab and Shift keys (one per key code).
constexpr std::uint32_t kActionTabKey = 9;
constexpr std::uint32_t kActionShiftKey = 16;

std::string StringOf(IKCDBNode* node, const char* path) {
    const char* text = node ? node->GetString(path) : nullptr;
    return text ? std::string(text) : std::string();
}

std::string RecordPath(const char* folder, std::int32_t index) {
    return std::string(folder) + "/" + std::to_string(index);
}

bool IsChoiceRecord(IKCDBNode* record) { return StringOf(record, "sequence/command") == kHistoryJobChoiceCommand; }

}  // namespace

HistoyScreenJob::HistoyScreenJob(IKScPlayer* player, IKCDBNode* list, KLibScDirector* director)
    : m_player(player) {
    if (m_player) m_config.ResetCom(m_player->GetConfigNode());
    m_list.ResetCom(list);
    m_count = m_list ? m_list->GetLong("info/num") : 0;
    const std::string effect = StringOf(GetConfig(), "view/screen_effect");
    if (effect == "none")
        m_effectFactor = 0.0;
    else if (effect == "high")
        m_effectFactor = 0.2;
    // Taken before the page list is made below, because ShowPageList passes m_snapshot to the
    // list's constructor.
    TakeSnapshot();
    if (IKCDBNode* state = GetStateNode()) m_input.ResetCom(state->GetOrCreateNode("system/history/input"));

    if (StringOf(GetConfig(), "control/history_mode") == "multi") {
        m_mode = 1;
        m_index = std::min(m_count - 1, 0);
        ShowPageList(static_cast<std::int32_t>(m_effectFactor * 400));
    } else {
        m_mode = 0;
        // Starts one record back from the newest: five records give 1, a single record gives 0 and
        // an empty list gives -1, for which GetRecord returns null.
        m_index = std::min(m_count - 1, 1);
    }
    // While this is set, CanLoad refuses every record, so the toolbar's load button stays off and
    // single mode queues no "load".
    m_memoryScene = m_player && m_player->GetFlag("%memory%") != 0;
    if (IKCDBNode* state = GetStateNode()) {
        state->SetLong("system/history/enable/voice", 0);
        state->SetLong("system/history/enable/next", 0);
        state->SetLong("system/history/enable/prev", 1);
    }
    m_voiceJob = ref_ptr<HistoryVoiceJob>::New(director);

    CreateToolbar();
    m_toolbar->SetButtonEnable("load", CanLoad(m_index));

    m_textWindow = ref_ptr<AVG_TextWindow>::New(director);
    m_textWindow->ShowWaitCursor(false);
    m_menuWindow = ref_ptr<AVG_MenuWindow>::New(director);
    m_menuWindow->SetVisible(false);
    m_choiceShown = false;

    // Needs the toolbar, voice job and both windows made above: the Show methods skip whichever is
    // null, so an earlier call would lose the first page's text, voice or button state.
    ShowPage(m_index);
    AddChild(m_textWindow.Get(), kHistoryJobWindowKey);
    AddChild(m_menuWindow.Get(), kHistoryJobWindowKey);
    AddChild(m_toolbar.Get(), kToolbarKey);
}

HistoyScreenJob::~HistoyScreenJob() {
    // Keeps the mode for the next opening, where the constructor reads it back. It has to run
    // before m_config is released below.
    if (IKCDBNode* config = GetConfig()) config->SetString("control/history_mode", m_mode == 1 ? "multi" : "single");
    m_snapshot.Reset();
    m_pageList.Reset();
    m_toolbar.Reset();
    m_events.clear();
    m_voiceJob.Reset();
    m_menuWindow.Reset();
    m_textWindow.Reset();
    m_list.Reset();
    m_input.Reset();
    m_config.Reset();
}

IKCDBNode* HistoyScreenJob::GetConfig() const { return m_config.Get(); }
IKCDBNode* HistoyScreenJob::GetStateNode() const { return m_player ? m_player->GetLocalNode() : nullptr; }

void HistoyScreenJob::TakeSnapshot() {
    const ref_ptr<IKDisplay> display = PublishedService<IKDisplay>(IID_IKDisplay);
    IKDrawTarget* target = display ? display->GetDrawTarget() : nullptr;
    IKBg* surface = target ? target->GetSurface() : nullptr;
    const KLibSize* extent = surface ? surface->GetExtent() : nullptr;
    if (!extent) return;
    // Half the surface each way, so 1280 by 720 gives 640 by 360. A side of 1 halves to 0 and no
    // snapshot is made; the page list then gets a null picture.
    const KLibSize half{extent->width / 2, extent->height / 2};
    if (half.width <= 0 || half.height <= 0) return;
    if (FAILED(CreateBg(m_snapshot, half.width, half.height, false, false))) return;
    m_snapshot->Blt(surface, 0, 0, 255, nullptr, &half, nullptr, kBltNormal);
}

void HistoyScreenJob::CreateToolbar() {
    const ref_ptr<IKBg> screen = LoadBg(kScreenPicture, kPictureFlags);
    const ref_ptr<IKBg> background = LoadBg(kToolbarPicture, kPictureFlags);
    const ref_ptr<IKBg> buttons = LoadBg(kToolbarButtonPicture, kPictureFlags);
    m_toolbar = ref_ptr<AvgHistoryToolbar>::New(background.Get(), buttons.Get());
    m_toolbar->SetVisible(false);
    KLibBgInfo info(screen.Get());
    KLibRect corner{};
    info.GetLayerRect("%btn_win", 0, &corner);
    m_toolbar->SetPositionXYZ(corner.left, corner.top, 0);
    m_toolbar->Show();
}

// --- Events ---

bool HistoyScreenJob::PopEvent(std::string& name, std::int32_t& number) {
    // On an empty queue, name and number stay untouched, so the caller must clear its own. Events
    // leave in the order they were pushed.
    if (m_events.empty()) return false;
    name = std::move(m_events.front().name);
    number = m_events.front().number;
    m_events.pop_front();
    return true;
}

void HistoyScreenJob::PushEvent(const std::string& name, std::int32_t number) {
    m_events.push_back(Event{name, number});
}

void HistoyScreenJob::ClearEvents() { m_events.clear(); }

void HistoyScreenJob::SetVisibleAll(bool visible) {
    if (m_textWindow) m_textWindow->SetVisible(visible);
    if (m_toolbar) m_toolbar->SetVisible(visible);
    if (m_pageList) m_pageList->SetVisible(visible);
    // The menu comes back only on a choice page; showing it with the rest would bring up an old
    // menu over a text page after the hide mode.
    if (m_menuWindow) m_menuWindow->SetVisible(visible && m_choiceShown);
}

void HistoyScreenJob::KillThread() {
    if (!m_voiceJob) return;
    if (m_voiceJob->HasParent()) m_voiceJob->Detach();
    m_voiceJob->ClearDirector();
}

void HistoyScreenJob::Deactivate() {
    KLibJob::Deactivate();
    Update();
}

// --- Records ---

IKCDBNode* HistoyScreenJob::GetRecord(std::int32_t index) {
    if (!m_list || index < 0) return nullptr;
    return m_list->FindNode(RecordPath("history", index).c_str());
}

bool HistoyScreenJob::CanLoad(std::int32_t index) {
    // One rule for both modes: the page list's load buttons follow it too.
    return !m_memoryScene && CanResumeAtHistoryRecord(m_list.Get(), index);
}

void HistoyScreenJob::ShowPage(std::int32_t index) {
    IKCDBNode* record = GetRecord(index);
    // Hidden before the record is checked, so a menu never outlives its page. With no record the
    // text window keeps what it showed.
    if (m_menuWindow) m_menuWindow->SetVisible(false);
    m_choiceShown = false;
    if (!record) return;
    if (IsChoiceRecord(record))
        ShowChoiceRecord(record);
    else
        ShowTextRecord(record);
}

void HistoyScreenJob::ShowChoiceRecord(IKCDBNode* record) {
    IKCDBDataStringArray* texts = record->GetOrCreateStringArray("sequence/param");
    const std::int32_t count = texts ? texts->GetCount() : 0;
    const std::int32_t taken = record->GetLong("sequence/selected");
    if (m_textWindow) {
        m_textWindow->ClearText();
        m_textWindow->SetSpeaker("", "", nullptr, 0);
        m_textWindow->SetText("");
        m_textWindow->FinishState(3);
    }

    ref_ptr<IKCDBNode> menu = ref_ptr<KLibCDBNode>::New();
    menu->SetString("menu_info/title", "");
    menu->SetString("menu_info/param", "$history$");
    // Rebuilds the menu from the recorded texts: with three texts and 1 selected,
    // "menu_item/1/default" is 1 and the others 0, and the order reads 0, 1, 2. A selected value
    // outside the list marks no item.
    for (std::int32_t k = 0; k < count; ++k) {
        const std::string item = RecordPath("menu_item", k) + "/";
        const char* text = texts->Get(k);
        menu->SetString(item + "text", text ? text : "");
        menu->SetLong(item + "default", k == taken ? 1 : 0);
        menu->SetString(item + "jump", "");
        menu->SetLong(item + "jumpflag", 0);
        menu->SetLong(item + "show", 1);
        menu->SetLongAt("menu_info/order", k, k);
    }
    if (m_menuWindow) {
        m_menuWindow->SetVisible(true);
        m_choiceShown = true;
        m_menuWindow->SetMenu(menu.Get());
        m_menuWindow->SetState("open");
        m_menuWindow->FinishState(3);
    }
    if (m_toolbar) m_toolbar->SetButtonEnable("play", false);
}

void HistoyScreenJob::ShowTextRecord(IKCDBNode* record) {
    const std::string name = StringOf(record, "text/name");
    const std::string trueName = StringOf(record, "text/true_name");
    const std::string text = StringOf(record, "text/text");
    const std::string voice = StringOf(record, "text/voice");
    const std::int32_t volume = record->GetLong("page_setting/voice_setting/volume");
    if (m_textWindow) {
        m_textWindow->ClearText();
        m_textWindow->SetSpeaker(name.c_str(), trueName.c_str(), voice.c_str(), volume);
        m_textWindow->SetText(text.c_str());
        m_textWindow->FinishState(3);
    }
    if (!m_voiceJob) return;
    // Auto replay starts whenever a page is shown, which is why Exec must call ShowPage only when
    // the index changes; calling it each frame would restart the voice each time.
    if (StringOf(GetConfig(), "control/voice_auto_replay") == "enable" && !voice.empty()) StartReplay(record);
    if (m_toolbar) m_toolbar->SetButtonEnable("play", !voice.empty());
}

// --- Voice ---

void HistoyScreenJob::StartReplay(IKCDBNode* record) {
    const std::string trueName = StringOf(record, "text/true_name");
    const std::string voice = StringOf(record, "text/voice");
    const std::int32_t volume = record->GetLong("page_setting/voice_setting/volume");
    if (!m_voiceJob) return;
    if (!m_voiceJob->HasParent()) AddChild(m_voiceJob.Get(), kVoiceKey);
    m_voiceJob->Stop();
    m_voiceJob->SetVoices(voice, trueName, volume);
}

void HistoyScreenJob::ReplayVoice(std::int32_t index) {
    if (IKCDBNode* record = GetRecord(index)) StartReplay(record);
}

// --- Every frame ---

bool HistoyScreenJob::CheckKey(std::uint32_t action, const char* name, Command& command) {
    const ref_ptr<IKInput> input = PublishedService<IKInput>(IID_IKInput);
    if (!input) return false;
    const std::uint32_t held = input->GetHoldTime(action);
    const std::uint32_t state = input->GetAction(action);
    if ((state & kActionHeld) && held > kHistoryJobLongHoldMs) {
        command = Command{name, held, 2};
        return true;
    }
    if (!(state & kActionTriggered)) return false;
    command = Command{name, held, 1};
    if (held == 0 && m_toolbar) m_toolbar->FlashButton(name);
    return true;
}

void HistoyScreenJob::UpdateSingleMode(Command& command) {
    const bool newer = CheckKey(kActionDown, "next", command) || CheckKey(kActionRight, "next", command) ||
                       CheckKey(KLIB_SC_ACTION_PAGEDOWN, "next", command);
    if (newer && command.hold == 0 && m_index <= 1) {
        // A fresh newer-page press on the two newest records leaves; a held
        // key walks on to the newest without leaving.
        command.name.clear();
        // A toolbar click on "next" does not set newer, so from record 1 it still goes to record
        // 0.
        PushEvent("cancel", 0);
    }
    // Clamped at the newest record: a step of 2 from index 1 would give -1 and becomes 0.
    if (command.name == "next") m_index = std::max(m_index - command.step, 0);

    // These calls may replace a "next" already carried out above, so opposite keys held together
    // move the index both ways, for example from 5 to 3 and back to 5.
    CheckKey(kActionUp, "prev", command);
    CheckKey(kActionLeft, "prev", command);
    CheckKey(KLIB_SC_ACTION_PAGEUP, "prev", command);
    if (command.name == "prev") m_index = std::min(m_index + command.step, m_count - 1);

    const bool voicePlay = m_input && m_input->GetLong("voiceplay") != 0;
    if (command.name == "play" || voicePlay) {
        ReplayVoice(m_index);
        // Reset so that one request plays once, not each frame.
        if (m_input) m_input->SetLong("voiceplay", 0);
    }
    // Only a record the game can resume at: a click on a disabled-looking
    // button that still arrives is dropped.
    if (command.name == "load" && m_index >= 0 && CanLoad(m_index)) PushEvent("load", m_index);
}

// Unlike CheckKey it reports only triggers, with the caller's step; the speed-up for a held key is
// applied later in UpdateMultiMode.
bool HistoyScreenJob::CheckListKey(std::uint32_t action, const char* name, std::int32_t step, Command& command) {
    const ref_ptr<IKInput> input = PublishedService<IKInput>(IID_IKInput);
    if (!input || !(input->GetAction(action) & kActionTriggered)) return false;
    command = Command{name, input->GetHoldTime(action), step};
    return true;
}

// Sources are asked in a fixed order for each direction: arrow keys, then the wheel, then the page
// key with step 10, then the list's own button. "prev" is decided after "next" and replaces it, so
// one frame scrolls one way. At most one list event is taken per frame.
void HistoyScreenJob::UpdateMultiMode(Command& command) {
    AvgUICallbackStatus event;
    const bool hasEvent = m_pageList && m_pageList->PopEvent(event);
    const bool numbered = hasEvent && !event.values.empty();
    const std::int32_t number = numbered ? event.values.front() : 0;
    const ref_ptr<IKMouse> mouse = PublishedService<IKMouse>(IID_IKMouse);
    const std::int32_t wheel = mouse ? mouse->GetWheel() : 0;
    // Whole notches without the sign: -240 gives 2, while -60 truncates to 0 and makes a step of
    // 0.
    const auto notches = [wheel] { return wheel / 120 < 0 ? -(wheel / 120) : wheel / 120; };

    if (!CheckListKey(kActionDown, "next", 1, command) && !CheckListKey(kActionRight, "next", 1, command)) {
        if (wheel < 0)
            command = Command{"next", 0, notches()};
        else if (!CheckListKey(KLIB_SC_ACTION_PAGEDOWN, "next", 10, command) && hasEvent && event.name == "btn_down")
            command = Command{"next", 0, 1};
    }
    if (!CheckListKey(kActionUp, "prev", 1, command) && !CheckListKey(kActionLeft, "prev", 1, command)) {
        if (wheel > 0)
            command = Command{"prev", 0, notches()};
        else if (!CheckListKey(KLIB_SC_ACTION_PAGEUP, "prev", 10, command) && hasEvent && event.name == "btn_up")
            command = Command{"prev", 0, 1};
    }
    // A key held for over a second goes five times as far: 1 becomes 5 and 10 becomes 50. Wheel
    // and list button commands carry hold 0 and keep their step.
    if (command.hold > kHistoryJobLongHoldMs) command.step *= 5;
    if (m_pageList && command.name == "next") m_pageList->ScrollDown(command.step);
    if (m_pageList && command.name == "prev") m_pageList->ScrollUp(command.step);

    // A numbered event can only have come from the page list, so m_pageList needs no null check
    // below.
    if (!numbered) return;
    if (event.name == "scr_pick") m_pageList->ScrollTo(number);
    if (event.name == "voice") ReplayVoice(number);
    if (event.name == "load") PushEvent("load", number);
    // Exec notices the changed index and shows this record too, so a later switch to single mode
    // opens on it.
    if (event.name == "screenupdate") m_index = number;
}

void HistoyScreenJob::ShowPageList(std::int32_t fadeMs) {
    if (!m_pageList) m_pageList = ref_ptr<AvgHistoryPageview>::New(m_player, m_list.Get(), m_snapshot.Get());
    if (!m_pageList->HasParent()) AddChild(m_pageList.Get(), kPageListKey);
    m_pageList->StartFade(true, fadeMs);
}

void HistoyScreenJob::QueueCommonEvents(const Command& command) {
    const ref_ptr<IKInput> input = PublishedService<IKInput>(IID_IKInput);
    const std::uint32_t cancel = input ? input->GetAction(KLIB_SC_ACTION_CANCEL) : 0;
    if ((cancel & kActionPressed) || command.name == "close") PushEvent("cancel", 0);
    const std::uint32_t hide = input ? input->GetAction(KLIB_SC_ACTION_HIDE) : 0;
    IKCDBNode* state = GetStateNode();
    // The flag is only read here: while it stays set, "hide" is queued every frame, until the
    // screen's hide mode sets it back to 0.
    if ((hide & kActionPressed) || (state && state->GetLong("system/history/input/hide") != 0))
        PushEvent("hide", 0);
}

void HistoyScreenJob::SwitchMode() {
    // With "high" the factor 0.2 gives 40 ms here, against 80 ms for the list's first fade in the
    // constructor.
    const auto fadeMs = static_cast<std::int32_t>(m_effectFactor * 200);
    if (m_mode == 0) {
        m_mode = 1;
        ShowPageList(fadeMs);
        return;
    }
    m_mode = 0;
    if (m_pageList) m_pageList->StartFade(false, fadeMs);
    if (m_toolbar) m_toolbar->SetButtonEnable("load", CanLoad(m_index));
}

void HistoyScreenJob::MoveToolbarFocus() {
    const ref_ptr<IKInput> input = PublishedService<IKInput>(IID_IKInput);
    if (!input || !m_toolbar || !(input->GetAction(kActionTabKey) & kActionTriggered)) return;
    m_toolbar->MoveKeyFocus(input->GetAction(kActionShiftKey) != 0);
}

void HistoyScreenJob::Exec() {
    const std::int32_t start = m_index;
    if (m_toolbar) m_toolbar->LockButtons(m_mode == 1);
    MoveToolbarFocus();
    Command command;
    // Keys are checked later and may overwrite this name, so a key beats a toolbar click taken in
    // the same frame.
    if (m_toolbar) command.name = m_toolbar->PopEvent();
    if (m_mode == 0)
        UpdateSingleMode(command);
    else
        UpdateMultiMode(command);
    QueueCommonEvents(command);
    if (m_index != start) {
        if (m_toolbar) {
            m_toolbar->SetButtonEnable("prev", m_index != m_count - 1);
            m_toolbar->SetButtonEnable("next", m_index != 0);
        }
        ShowPage(m_index);
        // In either mode, so that the button never offers a record the game
        // cannot resume at.
        if (m_toolbar) m_toolbar->SetButtonEnable("load", CanLoad(m_index));
    }
    // Switched last, so that this frame's input is handled wholly in the old mode.
    if (command.name == "mode") SwitchMode();
}
