// The engine's own named requests: hiding the windows, quitting, skipping to
// the next choice, auto-play, the history and muting. Each is a virtual slot
// the game's director may replace; the forwarders registered by Attach call
// the slot. Handlers that change what the window menu shows refresh it.
#include <cstring>

#include "device/input.h"
#include "device/menubar.h"
#include "device/window.h"
#include "director/engine/published.h"
#include "director/engine/sc_director.h"
#include "director/engine/window_hide_fade.h"
#include "director/fader/scene_fader_calls.h"
#include "kernel/service_ids.h"
#include "kernel/time_counter.h"
#include "ui/sc_menu_window.h"
#include "ui/sc_text_window.h"

namespace {

constexpr const char* kHideState = "avg/window_hide/state";
constexpr const char* kSkipState = "avg/skip_to_menu/state";
constexpr const char* kSkipEnable = "avg/skip_to_menu/enable";
constexpr const char* kAutoState = "avg/auto_play/state";
constexpr const char* kAutoEnable = "avg/auto_play/enable";
constexpr const char* kSystemMode = "%sysmode%";

// The window menu (when the window has one) re-reads its items' states.
void RefreshWindowMenu() {
    ref_ptr<IKWindow> window = PublishedService<IKWindow>(IID_IKWindow);
    if (!window) return;
    if (KLibMenubar* menubar = window->GetMenubar()) menubar->Update();
}

// The player runs a system sequence (title, menus) rather than the story.
bool IsSystemMode(IKScPlayer& player) { return player.HasFlag(kSystemMode) && player.GetFlag(kSystemMode) != 0; }

bool IsPressedNow(IKInput* input) { return input && input->IsAnyPressed(); }

// The two windows "win_hide" hides, with what it restores. Either may be
// missing (a director that could not make one).
class HiddenWindows {
public:
    HiddenWindows(KLibSprite* text, KLibSprite* menu, IKCDBNode* system) : m_system(system) {
        m_windows[0].ResetCom(text);
        m_windows[1].ResetCom(menu);
        for (int i = 0; i < 2; ++i) m_visible[i] = m_windows[i] && m_windows[i]->IsVisible();
    }
    // A quit that leaves the hide midway still gives the windows back.
    ~HiddenWindows() {
        if (!m_restored) Restore();
    }
    HiddenWindows(const HiddenWindows&) = delete;
    HiddenWindows& operator=(const HiddenWindows&) = delete;

    void SetOpacity(std::uint8_t opacity) {
        for (const ref_ptr<KLibSprite>& window : m_windows)
            if (window) window->SetOpacity(opacity);
    }
    // "avg/window_hide/state" is 1 exactly while they are hidden.
    void Hide() {
        for (const ref_ptr<KLibSprite>& window : m_windows)
            if (window) window->SetVisible(false);
        if (m_system) m_system->SetLong(kHideState, 1);
    }
    // Each window's remembered visibility, at opacity 0 for the fade in.
    void ShowAsBefore() {
        SetOpacity(0);
        for (int i = 0; i < 2; ++i)
            if (m_windows[i]) m_windows[i]->SetVisible(m_visible[i]);
    }
    void Restore() {
        ShowAsBefore();
        SetOpacity(255);
        if (m_system) m_system->SetLong(kHideState, 0);
        m_restored = true;
    }

private:
    // Held for the hide: the frames it runs may drop the director's hold.
    ref_ptr<KLibSprite> m_windows[2];
    IKCDBNode* m_system;
    bool m_visible[2] = {false, false};
    bool m_restored = false;
};

// Runs frames for the fade, setting the windows' opacity of the elapsed
// time each frame.
template <class Value>
void RunFade(HiddenWindows& windows, KLibTimeCounter& counter, std::int32_t fadeMs, Value value) {
    for (;;) {
        const auto t = static_cast<std::int32_t>(counter.GetTime());
        if (t >= fadeMs) return;
        windows.SetOpacity(value(t, fadeMs));
        RunFrame();
    }
}

}  // namespace

// --- Hiding the windows ---

KLIB_SC_SEQ_RESULT KLibScDirector::OnWinHide(const char*, const char*, IKScPlayer* player) {
    IKScPlayer* own = GetPlayer();
    if (!player) player = own;
    IKCDBNode* config = own ? own->GetConfigNode() : nullptr;
    const std::int32_t fadeMs = WindowHideFadeMs(config ? config->GetString("view/screen_effect") : nullptr);
    IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;

    KLibTimeCounter counter;
    RunFrame();
    counter.Reset(0, 0);
    RunFrame();

    HiddenWindows windows(GetTextWindow(), GetMenuWindow(), system);
    RunFade(windows, counter, fadeMs, WindowHideFadeOut);
    windows.Hide();

    // The press that asked for the hide must end before a new one counts.
    ref_ptr<IKInput> input = PublishedService<IKInput>(IID_IKInput);
    while (IsPressedNow(input.Get())) RunFrame();
    // A request queued meanwhile (a game started, ended or loaded from the
    // window menu) also brings the windows back.
    while (!IsPressedNow(input.Get()) && !(player && player->GetQueuedRequest())) RunFrame();

    windows.ShowAsBefore();
    RunFrame();
    counter.Reset(0, 0);
    RunFrame();
    RunFade(windows, counter, fadeMs, WindowHideFadeIn);
    windows.Restore();

    // A request posted while the windows were hidden is dropped; a queued
    // one runs at the next safe point.
    if (own) own->ClearPendingRequest();
    return 1;
}

// --- Quit, skip to the next choice, auto-play ---

KLIB_SC_SEQ_RESULT KLibScDirector::OnQuit(const char*, const char*, IKScPlayer*) { return kScResultQuit; }

KLIB_SC_SEQ_RESULT KLibScDirector::OnSkipToMenu(const char*, const char* param, IKScPlayer* player) {
    if (!player) player = GetPlayer();
    IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
    if (system && param && system->GetLong(kSkipEnable) != 0) {
        if (std::strcmp(param, "start") == 0)
            system->SetLong(kSkipState, 1);
        else if (std::strcmp(param, "stop") == 0)
            system->SetLong(kSkipState, 0);
    }
    RefreshWindowMenu();
    return 1;
}

KLIB_SC_SEQ_RESULT KLibScDirector::OnAutoplayBegin(const char*, const char*, IKScPlayer* player) {
    if (!player) player = GetPlayer();
    if (!player) return 1;
    if (IsSystemMode(*player)) return 1;
    IKCDBNode* system = player->GetSystemRoot();
    if (system && system->GetLong(kAutoEnable) != 0) system->SetLong(kAutoState, 1);
    RefreshWindowMenu();
    return 1;
}

KLIB_SC_SEQ_RESULT KLibScDirector::OnAutoplayEnd(const char*, const char*, IKScPlayer* player) {
    if (!player) player = GetPlayer();
    IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
    if (system) system->SetLong(kAutoState, 0);
    RefreshWindowMenu();
    return 1;
}

KLIB_SC_SEQ_RESULT KLibScDirector::OnAutoplay(const char* name, const char* param, IKScPlayer* player) {
    IKScPlayer* reader = player ? player : GetPlayer();
    IKCDBNode* system = reader ? reader->GetSystemRoot() : nullptr;
    const bool on = system && system->GetLong(kAutoState) != 0;
    return on ? OnAutoplayEnd(name, param, player) : OnAutoplayBegin(name, param, player);
}

// --- History and mute ---

KLIB_SC_SEQ_RESULT KLibScDirector::OnHistory(const char*, const char*, IKScPlayer* player) {
    if (!player) player = GetPlayer();
    if (!player) return 1;
    if (IsSystemMode(*player)) return 1;
    player->OpenHistory();
    RefreshWindowMenu();
    // A page chosen to resume from waits to be loaded: the page wait ends.
    return player->HasLoadStream() ? kScResultQuit : 1;
}

KLIB_SC_SEQ_RESULT KLibScDirector::OnMute(const char*, const char*, IKScPlayer* player) {
    if (!player) player = GetPlayer();
    IKCDBNode* config = player ? player->GetConfigNode() : nullptr;
    if (config) config->SetLong("sound/mute", config->GetLong("sound/mute") == 0 ? 1 : 0);
    RefreshWindowMenu();
    return 1;
}
