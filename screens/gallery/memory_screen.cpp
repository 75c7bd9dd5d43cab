/*
 * Runs the gallery as a blocking modal screen: the parts are built once, attached to the root job,
 * driven frame by frame and dropped when the player leaves. One tab number selects the button, the
 * percentage and the list alike, with the CG tabs first and the scene tabs after them. Hiding the
 * screen only detaches its parts, so the CG viewer and a scene replay can take over and the same
 * objects come back afterwards. Transitions stretch or vanish with m_fadeScale, which is read
 * again from the configuration around the longer actions.
 */
#include "screens/gallery/memory_screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data/cdb_node.h"
#include "device/input.h"
#include "device/menubar.h"
#include "device/sound.h"
#include "device/window.h"
#include "director/engine/published.h"
#include "director/fader/scene_fader_calls.h"
#include "director/game/avg_director.h"
#include "director/transitions/sf_cross_fade.h"
#include "image/bg_helpers.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/startup_tables.h"
#include "kernel/string_util.h"
#include "scenario/sc_player.h"
#include "screens/gallery/cg_viewer.h"
#include "screens/gallery/chara_button_sprite.h"
#include "screens/gallery/mem_thumb_list.h"
#include "screens/gallery/memory_btn_control.h"
#include "screens/gallery/perc_sprite.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "ui/protagonist_names.h"
#include "ui/pt_button.h"
#include "scenario/scenario_player.h"
#include "ui/scroll_pick.h"

namespace {

constexpr std::int32_t kMemoryScreenLoadOption = 5;
constexpr std::int32_t kMemoryScreenEasing = 4;
// Root-job keys.
constexpr std::int32_t kBackgroundKey = 0;
// Keys are not identifiers: the window and the music player share 1, and all the lists go in under
// 100.
constexpr std::int32_t kWindowKey = 1;
constexpr std::int32_t kMusicKey = 1;
constexpr std::int32_t kCloseKey = 2;
constexpr std::int32_t kListKey = 100;
constexpr std::int32_t kWhiteKey = 100;
constexpr std::int32_t kTabKey = 102;
constexpr std::int32_t kPercentKey = 103;
// Base transition times.
constexpr std::uint32_t kOpenMs = 700;
constexpr std::uint32_t kTabMs = 400;
constexpr std::uint32_t kWhiteMs = 1200;
constexpr std::uint32_t kCloseMs = 1000;
// Handed straight to the player's Stop, so unlike the transition times it is not multiplied by
// m_fadeScale.
constexpr std::uint32_t kMusicFadeMs = 2000;
// The menu bar's states of a scene replay and of a game that has ended.
constexpr std::int32_t kMenubarReplay = 6;
constexpr std::int32_t kMenubarEnded = 2;
// Tab j counts for 300 + 100 * j ms, so tab 0 takes 300 ms and tab 3 takes 600 ms and the figures
// settle one after another.
constexpr std::int32_t kCountBaseMs = 300;
constexpr std::int32_t kCountStepMs = 100;
constexpr std::uint32_t kActionCancelKey = 0x10000020;
// The cursor keys move the focus to the nearest part each way.
const KLibJob::NavigationRecord kNavigation{};

IKScPlayer* MemoryScreenPlayer() { return GetScenarioPlayer(); }

// Looked up at each use and possibly null, so callers test the result.
ref_ptr<KLibRootJob> RootJob() { return PublishedService<KLibRootJob>(IID_KLibRootJob); }

// A part that was never created, or a missing root job, is passed over silently, which lets Show
// hand in its parts without testing them.
void AddToRoot(KLibJob* job, std::int32_t key) {
    if (!job) return;
    if (const ref_ptr<KLibRootJob> root = RootJob()) root->AddChild(job, key);
}

void DetachJob(KLibJob* job) {
    if (job) job->Detach();
}

void SetMenubarState(std::int32_t state) {
    const ref_ptr<IKWindow> window = PublishedService<IKWindow>(IID_IKWindow);
    if (KLibMenubar* bar = window ? window->GetMenubar() : nullptr) bar->SetUserData(state);
}

// The index picks one of several layers with the same name, which is how "%btn_common" gives a
// place to every tab button.
KLibRect LayerRect(KLibBgInfo& info, const char* layer, std::int32_t index) {
    KLibRect rect;
    info.GetLayerRect(layer, index, &rect);
    return rect;
}

// Makes a one-character string from a character code: 65 gives "A".
std::string CodeName(std::int32_t code) { return FormatString("%c", static_cast<char>(code)); }

}  // namespace

// A null setting, as when there is no player or configuration node, keeps the full transition
// times. The comparison is exact; "high" turns a 700 ms transition into 140 ms.
double GalleryFadeScale(const char* screenEffect) {
    if (!screenEffect) return 1.0;
    if (std::strcmp(screenEffect, "none") == 0) return 0.0;
    if (std::strcmp(screenEffect, "high") == 0) return 0.2;
    return 1.0;
}

// Only resets the counter and reads the effect setting; there are no parts until Layout is called,
// and the getters return null until then.
AVGMemoryScreen::AVGMemoryScreen() {
    if (IKScPlayer* player = MemoryScreenPlayer())
        if (IKCDBNode* system = player->GetSystemRoot()) system->SetLong("omake/evcount", 0);
    UpdateFadeScale();
}

// Defined here because the header only forward-declares the part types. It drops the references
// but detaches nothing, so Release has to come first; Run reaches it through Close.
AVGMemoryScreen::~AVGMemoryScreen() = default;

// Read again around tab changes, CG viewing and replays, so a setting changed in the meantime
// applies to the next transition.
void AVGMemoryScreen::UpdateFadeScale() {
    IKScPlayer* player = MemoryScreenPlayer();
    IKCDBNode* config = player ? player->GetConfigNode() : nullptr;
    m_fadeScale = GalleryFadeScale(config ? config->GetString("view/screen_effect") : nullptr);
}

// The scaled time is truncated to whole milliseconds. With a scale of 0 the fade is still run,
// with a duration of 0, so callers need no separate path.
void AVGMemoryScreen::Transition(std::uint32_t baseMs) {
    const ref_ptr<SfCrossFade> fade = ref_ptr<SfCrossFade>::New(kMemoryScreenEasing);
    RunSceneFade(fade.Get(), static_cast<std::uint32_t>(baseMs * m_fadeScale));
}

CharaButtonSprite* AVGMemoryScreen::GetTabButton(std::size_t tab) const {
    return tab < m_characterButtons.size() ? m_characterButtons[tab].Get() : nullptr;
}

PercSprite* AVGMemoryScreen::GetPercent(std::size_t tab) const {
    return tab < m_percentSprites.size() ? m_percentSprites[tab].Get() : nullptr;
}

// Maps a tab number onto the two list vectors. With four CG lists, tab 5 is scene list 1. A number
// past both vectors gives null.
MemThumbListMenu* AVGMemoryScreen::GetList(std::size_t tab) const {
    if (tab < m_cgLists.size()) return m_cgLists[tab].Get();
    const std::size_t scene = tab - m_cgLists.size();
    return tab >= m_cgLists.size() && scene < m_sceneLists.size() ? m_sceneLists[scene].Get() : nullptr;
}

MemoryBtnControl* AVGMemoryScreen::GetMusicPlayer() const { return m_musicPlayer.Get(); }

AVGPtButton* AVGMemoryScreen::GetCloseButton() const { return m_closeButton.Get(); }

KLibSpriteBg* AVGMemoryScreen::GetWindow() const { return m_window.Get(); }

MemThumbCgListMenu* AVGMemoryScreen::GetCgList(std::size_t index) const {
    return index < m_cgLists.size() ? m_cgLists[index].Get() : nullptr;
}

void AVGMemoryScreen::BuildTabs() {
    const ref_ptr<IKBg> layout = LoadBg(kGalleryLayoutPicture, kMemoryScreenLoadOption);
    KLibBgInfo info(layout.Get());
    const StartupTables& tables = GetStartupTables();
    // CG codes first, scene codes second. BuildLists goes through the two tables in the same
    // order, and buttons, lists and percentages are matched by index alone, so both places must
    // change together.
    std::vector<std::int32_t> codes = tables.galleryCharacterCodes;
    codes.insert(codes.end(), tables.galleryCharacterCodes2.begin(), tables.galleryCharacterCodes2.end());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const auto button =
            ref_ptr<CharaButtonSprite>::New(CodeName(codes[i]).c_str(), KLibUIButton::kTypeLatch, true);
        const KLibRect place = LayerRect(info, "%btn_common", static_cast<std::int32_t>(i));
        button->SetPositionXYZ(place.left, place.top, 0);
        // The button is given an address, and kNavigation lasts as long as the program, so the
        // pointer cannot dangle.
        button->SetNavigation(&kNavigation);
        m_characterButtons.push_back(button);
    }
    const ref_ptr<IKBg> close = LoadBg(kGalleryCloseButtonPicture, kMemoryScreenLoadOption);
    // Run polls this button's on state once per pass to decide when to leave, and Close switches
    // it off again.
    m_closeButton = ref_ptr<AVGPtButton>::New(close.Get(), "", KLibUIButton::kTypeLatch, true);
    const KLibRect place = LayerRect(info, "%btn_close", 0);
    m_closeButton->SetPositionXYZ(place.left, place.top, 0);
    m_closeButton->SetNavigation(&kNavigation);
}

// Has to follow BuildTabs, because a finished list marks the button of its tab. Every list adds
// exactly one percentage, which keeps the indices of the two in step.
void AVGMemoryScreen::BuildLists() {
    const StartupTables& tables = GetStartupTables();
    // Runs on across both loops, so the first scene list continues where the CG lists stopped.
    std::size_t tab = 0;
    const auto addPercent = [&](std::int32_t completion) {
        const auto percent = ref_ptr<PercSprite>::New(static_cast<std::int32_t>(tab));
        percent->SetPercent(completion);
        m_percentSprites.push_back(percent);
        if (completion >= 100 && tab < m_characterButtons.size()) m_characterButtons[tab]->SetComplete();
        ++tab;
    };
    for (const std::int32_t code : tables.galleryCharacterCodes) {
        const auto list = ref_ptr<MemThumbCgListMenu>::New(code);
        list->Setup();
        m_cgLists.push_back(list);
        addPercent(list->GetCompletion());
    }
    for (const std::int32_t code : tables.galleryCharacterCodes2) {
        const auto list = ref_ptr<MemThumbEvListMenu>::New(code);
        list->Setup();
        m_sceneLists.push_back(list);
        addPercent(list->GetCompletion());
    }
}

// The layer rectangle supplies both the position and the area of each figure.
void AVGMemoryScreen::PlacePercentages() {
    const ref_ptr<IKBg> layout = LoadBg(kGalleryLayoutPicture, kMemoryScreenLoadOption);
    KLibBgInfo info(layout.Get());
    for (std::size_t j = 0; j < m_percentSprites.size(); ++j) {
        const auto index = static_cast<std::int32_t>(j);
        const KLibRect a = LayerRect(info, "%percent", index);
        m_percentSprites[j]->SetPositionXYZ(a.left, a.top, 0);
        m_percentSprites[j]->SetArea(a.right - a.left, a.bottom - a.top);
    }
}

// The order matters: the buttons must exist before the lists, the percentages before they are
// placed, and the initial button must be on before Show, which reveals only the list whose button
// is on.
void AVGMemoryScreen::Layout(std::int32_t initialTab) {
    CreateSpriteBg(m_background);
    const ref_ptr<IKBg> background = LoadBg(kGalleryBackgroundPicture, kMemoryScreenLoadOption);
    if (m_background) m_background->SetBg(background.Get());

    const ref_ptr<IKBg> layout = LoadBg(kGalleryLayoutPicture, kMemoryScreenLoadOption);
    KLibBgInfo info(layout.Get());
    CreateSpriteBg(m_window);
    if (m_window) {
        const KLibRect win = LayerRect(info, "win", 0);
        m_window->SetBg(layout.Get());
        // The same rectangle cuts the window out of the layout picture and positions it on the
        // screen, so the window appears where it was drawn in the layout.
        m_window->SetSourceRect(&win);
        m_window->SetPositionXYZ(win.left, win.top, 0);
        m_window->SetPattern(0);
    }
    BuildTabs();
    BuildLists();
    PlacePercentages();
    m_musicPlayer = ref_ptr<MemoryBtnControl>::New();
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. With
    // eight tabs a request for 12 becomes 7; with no tabs the result is 0 and GetTabButton then
    // returns null.
    m_currentTab = std::clamp(initialTab, 0, std::max<std::int32_t>(0, static_cast<std::int32_t>(GetTabCount()) - 1));
    if (CharaButtonSprite* button = GetTabButton(static_cast<std::size_t>(m_currentTab))) button->SetOn(true);
    // The marks are children of the percentage sprite, so their places are taken relative to its
    // corner: a figure at 300 with a mark at 340 gives an offset of 40.
    for (std::size_t j = 0; j < m_percentSprites.size(); ++j) {
        const auto index = static_cast<std::int32_t>(j);
        const KLibRect a = LayerRect(info, "%percent", index);
        const KLibRect b = LayerRect(info, "%comp_mark", index);
        const KLibRect c = LayerRect(info, "%comp_mark2", index);
        m_percentSprites[j]->SetMarkOffset(b.left - a.left, b.top - a.top, 0);
        m_percentSprites[j]->SetMarkOffset(c.left - a.left, c.top - a.top, 1);
    }
    PrepareSceneFade();
    Show(true);
    Transition(kOpenMs);
    // Started after the opening transition, so the counting is not set going while the screen is
    // still being faded in.
    for (std::size_t j = 0; j < m_percentSprites.size(); ++j)
        m_percentSprites[j]->StartCount(kCountBaseMs + kCountStepMs * static_cast<std::int32_t>(j));
}

// Attaches or detaches the parts without destroying them, so list contents, button states and the
// music player survive a hide and show.
void AVGMemoryScreen::Show(bool show) {
    if (!show) {
        DetachJob(m_closeButton.Get());
        DetachJob(m_musicPlayer.Get());
        for (const auto& button : m_characterButtons) DetachJob(button.Get());
        for (const auto& list : m_cgLists) DetachJob(list.Get());
        for (const auto& list : m_sceneLists) DetachJob(list.Get());
        for (const auto& percent : m_percentSprites) DetachJob(percent.Get());
        DetachJob(m_window.Get());
        DetachJob(m_background.Get());
        return;
    }
    AddToRoot(m_background.Get(), kBackgroundKey);
    AddToRoot(m_window.Get(), kWindowKey);
    // Every list is attached but hidden first; the button loop below then reveals the one that
    // belongs to a button that is on.
    for (const auto& list : m_cgLists) {
        AddToRoot(list.Get(), kListKey);
        list->SetVisible(false);
    }
    for (const auto& list : m_sceneLists) {
        AddToRoot(list.Get(), kListKey);
        list->SetVisible(false);
    }
    for (std::size_t i = 0; i < m_characterButtons.size(); ++i) {
        AddToRoot(m_characterButtons[i].Get(), kTabKey);
        if (m_characterButtons[i]->IsOn())
            if (MemThumbListMenu* list = GetList(i)) list->SetVisible(true);
    }
    for (const auto& percent : m_percentSprites) AddToRoot(percent.Get(), kPercentKey);
    AddToRoot(m_musicPlayer.Get(), kMusicKey);
    AddToRoot(m_closeButton.Get(), kCloseKey);
}

// Each part is detached before its reference goes, so the root job is not left with a child the
// screen no longer tracks. A second call finds null references and empty vectors and does nothing.
// It does not stop the music itself; Close does that beforehand.
void AVGMemoryScreen::Release() {
    DetachJob(m_closeButton.Get());
    m_closeButton.Reset();
    for (const auto& percent : m_percentSprites) DetachJob(percent.Get());
    m_percentSprites.clear();
    for (const auto& button : m_characterButtons) DetachJob(button.Get());
    m_characterButtons.clear();
    for (const auto& list : m_cgLists) DetachJob(list.Get());
    m_cgLists.clear();
    for (const auto& list : m_sceneLists) DetachJob(list.Get());
    m_sceneLists.clear();
    DetachJob(m_musicPlayer.Get());
    m_musicPlayer.Reset();
    DetachJob(m_window.Get());
    m_window.Reset();
    DetachJob(m_background.Get());
    m_background.Reset();
}

// Without an input service nothing counts as pressed, and the close button remains the way out.
bool AVGMemoryScreen::CancelPressed() {
    const ref_ptr<IKInput> input = PublishedService<IKInput>(IID_IKInput);
    return input && (input->GetAction(kActionCancelKey) & kActionPressed);
}

// One frame runs before the first test, so the states tested come from a frame with the gallery
// already attached. A list command is taken before a tab switch, so it is matched with the tab
// that was current when it was raised.
void AVGMemoryScreen::Run() {
    RunFrame();
    while (!CancelPressed() && !(m_closeButton && m_closeButton->IsOn())) {
        TakeListCommand();
        SwitchTabs();
        RunFrame();
    }
    Close();
}

// Takes at most one event per call, from the current tab's list alone. The name is peeked at
// first, so an event other than "push" stays in the queue.
void AVGMemoryScreen::TakeListCommand() {
    MemThumbListMenu* list = GetList(static_cast<std::size_t>(m_currentTab));
    if (!list || list->PeekEventName() != "push") return;
    const bool cgTab = static_cast<std::size_t>(m_currentTab) < m_cgLists.size();
    if (cgTab) {
        UpdateFadeScale();
        AvgUICallbackStatus record;
        list->PopEvent(record);
        // The record carries the seen bits of the first 32 variations only:
        // the item at its index holds the whole CG.
        CgData cg;
        // The cast holds because GetList answers from m_cgLists for every tab number below its
        // size, which cgTab has just established.
        auto* cgList = static_cast<MemThumbCgListMenu*>(list);
        const std::int32_t count = cgList->GetItemCount();
        // An index outside the list gives no item, and the CG is then rebuilt from the values in
        // the record.
        MemCgThumbItem* item = record.index >= 0 && record.index < count ? cgList->GetCgItem(record.index) : nullptr;
        if (item) {
            cg = item->GetCgData();
        } else if (!cg.FromInts(record.values)) {
            return;
        }
        // Leaves before anything is detached, so an empty CG does not disturb the screen.
        if (cg.Empty()) return;
        PrepareSceneFade();
        Show(false);
        WatchCG(cg);
        UpdateFadeScale();
        Show(true);
        Transition(kOpenMs);
        return;
    }
    AvgUICallbackStatus record;
    list->PopEvent(record);
    UpdateFadeScale();
    // A replay needs "look" as the first string and the event number as the first value; any other
    // pushed event has already been removed and is dropped.
    if (!record.strings.empty() && record.strings[0] == "look" && !record.values.empty())
        ReplayScene(record.values[0]);
    UpdateFadeScale();
}

// Compares the tab before and after looking at the presses. If several buttons begin a press in
// one frame, the highest index wins; a press on the current tab changes nothing here.
void AVGMemoryScreen::SwitchTabs() {
    const std::int32_t old = m_currentTab;
    for (std::size_t i = 0; i < m_characterButtons.size(); ++i)
        if (m_characterButtons[i]->StateFlags() & KLibUIButton::kStatePressBegan)
            m_currentTab = static_cast<std::int32_t>(i);
    if (m_currentTab == old) return;
    UpdateFadeScale();
    const ref_ptr<KLibRootJob> root = RootJob();
    // Remembered because the switch runs a transition and a frame; the focus is put back on the
    // same part afterwards.
    KLibJob* focus = root ? root->GetFocus() : nullptr;
    for (std::size_t i = 0; i < m_characterButtons.size(); ++i) {
        // The lock stays on through the transition, so a second tab press cannot cut in. The on
        // states are set by hand because Show relies on only the current tab's button being on.
        m_characterButtons[i]->SetInputLock(true);
        m_characterButtons[i]->SetOn(static_cast<std::int32_t>(i) == m_currentTab);
    }
    PrepareSceneFade();
    const auto kinds = static_cast<std::int32_t>(m_cgLists.size());
    const bool wasCg = old < kinds;
    const bool isCg = m_currentTab < kinds;
    // The pattern changes only when crossing between the two kinds. With four CG tabs, going from
    // 2 to 5 selects pattern 1, while 5 to 6 leaves it alone.
    if (m_window && wasCg != isCg) m_window->SetPattern(isCg ? 0 : 1);
    if (MemThumbListMenu* list = GetList(static_cast<std::size_t>(m_currentTab))) list->SetVisible(true);
    if (MemThumbListMenu* list = GetList(static_cast<std::size_t>(old))) list->SetVisible(false);
    Transition(kTabMs);
    for (const auto& button : m_characterButtons) button->SetInputLock(false);
    RunFrame();
    if (root) root->SetFocus(focus, false);
    UpdateFadeScale();
}

void AVGMemoryScreen::WatchCG(const CgData& cg) { WatchCgVariations(cg, m_fadeScale); }

// Gives the replay the names the player last entered, taken from the global node, or the defaults
// if that node is missing. It writes into the local node, so it must run after StartNewGame has
// set up the replay's state.
void AVGMemoryScreen::WriteReplayNames() {
    IKScPlayer* player = MemoryScreenPlayer();
    IKCDBNode* local = player ? player->GetLocalNode() : nullptr;
    IKCDBNode* global = player ? player->GetGlobalNode() : nullptr;
    if (!local) return;
    local->SetString("namemod/default/first", kDefaultGivenName);
    local->SetString("namemod/default/last", kDefaultFamilyName);
    const std::string first = global ? global->GetString("namemod/last_enter/first") : kDefaultGivenName;
    const std::string last = global ? global->GetString("namemod/last_enter/last") : kDefaultFamilyName;
    // One differing name is enough: a changed given name with the default family name still sets
    // "namemod/enable" to 1 and writes both current names.
    const bool chosen = first != kDefaultGivenName || last != kDefaultFamilyName;
    local->SetLong("namemod/enable", chosen ? 1 : 0);
    if (chosen) {
        local->SetString("namemod/current/first", first);
        local->SetString("namemod/current/last", last);
    }
    // A fresh game state may not define the variable yet.
    if (!player->HasFlag("%namemod%")) player->CreateFlag("%namemod%", true, 0, true);
    // Mirrors "namemod/enable" in the variable, so the two must be changed together.
    player->SetFlag("%namemod%", chosen ? 1 : 0);
}

// Replays one scene in a new game state and returns to the gallery through a white picture.
// Without a player it returns before touching the screen. The gallery's parts stay detached from
// before the director starts until after it stops.
void AVGMemoryScreen::ReplayScene(std::int32_t event) {
    IKScPlayer* player = MemoryScreenPlayer();
    if (!player) return;
    PrepareSceneFade();
    Show(false);
    // The player object outlives the detaching, so Play at the end can bring the music back.
    if (m_musicPlayer) m_musicPlayer->Stop(kMusicFadeMs);
    Transition(kOpenMs);

    const ref_ptr<AvgDirector> director = ref_ptr<AvgDirector>::New(true);
    director->Start();
    SetMenubarState(kMenubarReplay);
    player->StartNewGame(nullptr);
    WriteReplayNames();
    IKCDBNode* system = player->GetSystemRoot();
    // Set only around RunMemory and cleared directly after it, so that ordinary play does not find
    // the replay mark still set.
    if (system) system->SetLong("avg/memory/ismemory", 1);
    IKCDBNode* scenario = player->GetScenarioNode();
    // The label comes from the scenario table by event number; event 12 reads "event/12/label".
    const std::string label = scenario ? scenario->GetString(FormatString("event/%d/label", event)) : "";
    player->RunMemory(director.Get(), label.c_str(), true);
    if (system) system->SetLong("avg/memory/ismemory", 0);
    UpdateFadeScale();

    PrepareSceneFade();
    // The scene first fades to this white picture, then the picture is removed and the gallery
    // fades in from it.
    ref_ptr<KLibSpriteBg> white;
    CreateSpriteBg(white);
    if (white) {
        const ref_ptr<IKBg> picture = LoadBg(kGalleryWhitePicture, kMemoryScreenLoadOption);
        white->SetBg(picture.Get());
        AddToRoot(white.Get(), kWhiteKey);
    }
    Transition(kWhiteMs);
    PrepareSceneFade();
    DetachJob(white.Get());
    white.Reset();
    director->Stop();
    SetMenubarState(kMenubarEnded);

    Show(true);
    // CG lists occupy the first tabs, so i is also the index of their percentage. A count time of
    // 0 shows the new figure at once instead of counting up to it.
    for (std::size_t i = 0; i < m_cgLists.size(); ++i) {
        m_cgLists[i]->Refresh();
        if (i < m_percentSprites.size()) {
            m_percentSprites[i]->SetPercent(m_cgLists[i]->GetCompletion());
            m_percentSprites[i]->StartCount(0);
        }
    }
    // Lets the refreshed lists and percentages go through a frame before the fade brings them in.
    RunFrame();
    Transition(kOpenMs);
    if (m_musicPlayer) m_musicPlayer->Play();
}

// The music is told to stop before Release, which drops the player. The closing transition runs
// last, when the parts are already gone from the root job.
void AVGMemoryScreen::Close() {
    if (m_closeButton) m_closeButton->SetOn(false);
    PrepareSceneFade();
    if (m_musicPlayer) m_musicPlayer->Stop(kMusicFadeMs);
    PrepareSceneFade();
    Release();
    Transition(kCloseMs);
}

// The screen lives on the stack, so no reference to it may be kept beyond this call.
void RunGallery() {
    AVGMemoryScreen screen;
    screen.Layout(0);
    screen.Run();
}
