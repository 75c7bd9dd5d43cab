// The sample game played in this process as the game plays it: the game's
// application on the engine's real services under SDL's dummy video driver,
// set up by the game's own start-up and played by its own run (a new game
// with a new game director), clicks and keys injected through the platform's
// test hooks as a player gives them (the key configuration binds them), and
// what each frame showed read back from the headless presenter. The clock
// moves 16 ms per frame; the frame timer is set at once, so a run takes no
// longer than its frames. The sound device plays on the manual output, mixed
// a frame's worth each frame after the device's own step, so that voices and
// music keep the test's time (a real-time output would let a voice outlast
// many of the test's frames).
//
// How a run starts: a new game starts at the game's own entry label
// "k19_kettle_trial", which plays the flag, staging, transition and wave
// pages before it goes on to the story ("start"). A case that examines only
// the story sets `fromStory`: the run then writes "start" into the game's
// one-shot entry label ("avg/exec/entrypoint") before the game, as the title
// does, and the new game begins at the story's first page. The cases that
// look at the earlier pages, or at what a run passes through before the
// story, play the whole run from the entry label.
//
// Pages are found by their text: pages of other scripts come before the
// story and may grow.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/cc_system.h"
#include "config/config_dlg.h"
#include "config/config_prop_page.h"
#include "data/atomic_file_stream.h"
#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "data/seal_stream.h"
#include "device/display.h"
#include "device/sound.h"
#include "director/effects/effect_distortion.h"
#include "director/engine/published.h"
#include "director/game/avg_director.h"
#include "director/layer/sc_layer.h"
#include "director/stand/stand_mng.h"
#include "director/voice/sc_voice_mng.h"
#include "engine/game_shell_services.h"
#include "game/app_class.h"
#include "game/window_menu.h"
#include "kernel/if_singleton.h"
#include "kernel/root_job.h"
#include "kernel/save_folders.h"
#include "kernel/startup_tables.h"
#include "kernel/writable_folders.h"
#include "platform/desktop/process.h"
#include "platform/desktop/spawn.h"
#include "platform/dialogs/common_controls.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/dialogs/dialog_presence.h"
#include "platform/dialogs/dialog_presence.h"
#include "platform/dialogs/property_sheet.h"
#include "platform/files/folders.h"
#include "platform/menus/menu.h"
#include "platform/menus/menu_bar.h"
#include "platform/message_boxes/message_box.h"
#include "platform/present/presenter.h"
#include "platform/sound/sound_output.h"
#include "platform/system/frame_timing.h"
#include "platform/text/cp932.h"
#include "platform/text/os_path.h"
#include "platform/window/display_modes.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_messages.h"
#include "platform/window/window_testing.h"
#include "save/avg_scenario.h"
#include "save/name_dialog_commands.h"
#include "save/name_dialog_commands.h"
#include "save/name_entry_dialog.h"
#include "save/save_list_item.h"
#include "save/save_list_menu.h"
#include "save/save_name_entry.h"
#include "save/save_screen_panels.h"
#include "scenario/save_file_enum.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_factory.h"
#include "screens/extra_screens.h"
#include "screens/gallery/cg_viewer.h"
#include "screens/gallery/mem_thumb_list.h"
#include "screens/gallery/memory_btn_control.h"
#include "screens/gallery/perc_sprite.h"
#include "screens/history_page_view.h"
#include "screens/history_screen.h"
#include "screens/history_screen_job.h"
#include "screens/kashi_sprite.h"
#include "screens/song_scene.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_char.h"
#include "sprite/text/text_sprite.h"
#include "tests/engine/game_description.h"
#include "tests/fixtures/temp_home.h"
#include "tests/fixtures/working_folder.h"
#include "tests/kernel/app_test_support.h"
#include "tests/scenario/scenario_test_support.h"
#include "tests/scenario/test_director.h"
#include "tools/sample_assets/sample_gallery_pictures.h"
#include "tools/sample_assets/sample_history_pictures.h"
#include "tools/sample_assets/sample_pictures.h"
#include "tools/sample_assets/sample_save_pictures.h"
#include "tools/sample_assets/sample_stand.h"
#include "tools/sample_assets/sample_ui_layout.h"
#include "ui/common_msg_box.h"
#include "ui/common_yes_no.h"
#include "ui/menu_window.h"
#include "ui/name_window.h"
#include "ui/popup_notice.h"
#include "ui/pt_button.h"
#include "ui/scroll_pick.h"
#include "ui/text_window.h"
#include "ui/wait_cursor.h"

namespace {

using namespace app_test;
using namespace sample_assets;

constexpr std::uint32_t kFrameMs = 16;
// The game's one-shot entry label and the story's label: a new game started
// there skips the feature pages the game's own entry plays first.
constexpr const char kGameRunEntryLabelPath[] = "avg/exec/entrypoint";
constexpr const char kGameRunStoryLabel[] = "start";
// A run that goes wrong is quit here instead of hanging.
constexpr int kMostFrames = 8000;
// The key configuration's auto-play key.
constexpr std::uint8_t kAutoPlayKey = 'P';
// Page Up, one of the keys that open the backlog.
constexpr std::uint8_t kPageUpKey = 0x21;
// Frames the wait cursor stands before the test clicks: it is drawn by then.
constexpr int kCursorFramesBeforeClick = 3;
// Where the test clicks to go on: the sky, clear of every sprite and button.
constexpr std::int32_t kClickX = 960;
constexpr std::int32_t kClickY = 60;

// The sample's pages this test looks for.
const std::string kMusicPage = "音楽が流れ始めたね。";
const std::string kWaitPage = "しばらくお待ちください。";
const std::string kPausePage = "ここでひと息。";
const std::string kSilencePage = "音楽が止まった。";
const std::string kFirstStoryPage = "おはよう、太郎くん。";
const std::string kSecondStoryPage = "今日もいい天気だね。";
const std::string kMenuPage = "どちらへ行く？";
const std::string kParkPage = "公園に着いた。";
const std::string kSchoolPage = "学校に着いた。";
const std::string kPetalsPage = "花びらが舞っている。";
// After school: the second menu's question (a menu that writes no automatic
// save) and its second way's page.
const std::string kAfterSchoolPage = "放課後はどうする？";
const std::string kRoofPage = "屋上は風が気持ちいいね。";
// The walk's first page, after the park's song.
const std::string kWalkPage = "噴水の前で待ち合わせ。";
// The page after the protagonist-name entry: the entered names in the name
// plate and in the text, through the message filter.
const std::string kNamePage = "ぼくは＜姓＞＜名＞。よろしく。";
// The pages the macro "greet" shows, called from the staging pages and from
// the story, and the pages of the rows that call it (they wait again once
// the macro has returned).
const std::string kStagingMacroPage = "ようこそ！";
const std::string kStagingCallingPage = "マクロの後の頁。";
const std::string kStoryMacroPage = "こんにちは！";
const std::string kStoryCallingPage = "マクロを呼びます。";

std::string TextOf(IKCDBNode* node, const char* path) {
    IKCDBData* value = node ? node->GetData(path) : nullptr;
    if (!value || value->GetType() != CDB_TYPE_STRING) return std::string();
    return static_cast<IKCDBDataString*>(value)->Get();
}

// --- The window menu ---

// The item the window's installed menu shows under the labels (each level's
// text before its tab), as the player sees it; found false when none.
struct ShownMenuItem {
    bool found = false;
    bool disabled = false;
    bool checked = false;
    std::uint32_t id = 0;
    std::string text;
};

ShownMenuItem ShownItem(void* window, const std::vector<std::string>& labels) {
    ShownMenuItem shown;
    platform::HMENU menu = platform::GetMenu(window);
    for (std::size_t level = 0; level < labels.size(); ++level) {
        platform::MenuRecord record;
        if (!menu || !platform::ReadMenu(menu, record)) return {};
        const auto item = std::find_if(record.items.begin(), record.items.end(), [&](const platform::MenuItemRecord& i) {
            return i.text.substr(0, i.text.find('\t')) == labels[level];
        });
        if (item == record.items.end()) return {};
        if (level + 1 < labels.size()) {
            menu = item->submenu;
            continue;
        }
        shown = {true, item->IsDisabled(), item->IsChecked(), item->id, item->text};
    }
    return shown;
}

// The texts of the shown menu's items under the label.
std::vector<std::string> ShownTexts(void* window, const std::string& label) {
    platform::MenuRecord bar;
    std::vector<std::string> texts;
    if (!platform::ReadMenu(platform::GetMenu(window), bar)) return texts;
    for (const platform::MenuItemRecord& item : bar.items) {
        platform::MenuRecord menu;
        if (item.text != label || !platform::ReadMenu(item.submenu, menu)) continue;
        for (const platform::MenuItemRecord& entry : menu.items) texts.push_back(entry.text);
    }
    return texts;
}

// The item chosen as the menu loop chooses it: WM_COMMAND with its
// identifier, served by the frame's message pump. False when not shown or
// disabled.
bool ChooseShownItem(void* window, const std::vector<std::string>& labels) {
    const ShownMenuItem item = ShownItem(window, labels);
    if (!item.found || item.disabled) return false;
    return platform::PostMessage(window, platform::WM_COMMAND, static_cast<platform::WPARAM>(item.id), 0);
}

// --- The configuration sheet, driven as its controls report ---

platform::HWND SheetPage() {
    return reinterpret_cast<platform::HWND>(
        platform::SendMessageA(ConfigSheetWindow(), platform::PSM_GETCURRENTPAGEHWND, 0, 0));
}
platform::HWND SheetItem(int id) { return platform::GetDlgItem(SheetPage(), id); }
void PressSheetButton(int id) {
    platform::SendMessageA(ConfigSheetWindow(), platform::WM_COMMAND,
                           (static_cast<platform::WPARAM>(platform::BN_CLICKED) << 16) | static_cast<platform::WPARAM>(id),
                           0);
}
std::vector<std::string> ListLabels(int id) {
    platform::detail::DialogControl* control = nullptr;
    platform::detail::FindDialogOfControl(SheetItem(id), &control);
    return control ? control->items : std::vector<std::string>{};
}
std::string SelectedLabel(int id) {
    const auto index = static_cast<std::int32_t>(platform::SendMessageA(SheetItem(id), platform::CB_GETCURSEL, 0, 0));
    const std::vector<std::string> labels = ListLabels(id);
    return index >= 0 && static_cast<std::size_t>(index) < labels.size() ? labels[static_cast<std::size_t>(index)]
                                                                          : std::string("(none)");
}
void PickInList(int id, std::int32_t index) {
    platform::SendMessageA(SheetItem(id), platform::CB_SETCURSEL, static_cast<platform::WPARAM>(index), 0);
    ConfigPageDlgProc(SheetPage(), platform::WM_COMMAND,
                      (static_cast<platform::WPARAM>(platform::CBN_SELCHANGE) << 16) | static_cast<platform::WPARAM>(id),
                      reinterpret_cast<platform::LPARAM>(SheetItem(id)));
}
bool PickLabel(int id, const std::string& label) {
    const std::vector<std::string> labels = ListLabels(id);
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == label) {
            PickInList(id, static_cast<std::int32_t>(i));
            return true;
        }
    return false;
}
// The thumb moved to the position (TB_THUMBTRACK) or let go there
// (TB_ENDTRACK).
void MoveThumb(int id, std::int32_t position, std::uint16_t code) {
    platform::SendMessageA(SheetItem(id), platform::TBM_SETPOS, 1, position);
    ConfigPageDlgProc(SheetPage(), platform::WM_HSCROLL, code, reinterpret_cast<platform::LPARAM>(SheetItem(id)));
}
bool DisplayIsFullScreen() {
    ref_ptr<IKDisplay> display = PublishedService<IKDisplay>(IID_IKDisplay);
    bool full = false;
    if (display) display->GetMode(nullptr, nullptr, nullptr, &full);
    return full;
}
std::string FileBytes(const std::string& enginePath) {
    std::ifstream in(platform::ToOsPath(enginePath), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
bool FileExists(const std::string& enginePath) { return std::filesystem::exists(platform::ToOsPath(enginePath)); }

// The box that tells the player the global save file could not be written.
std::string GlobalDataNotWrittenBox(const std::string& enginePath) {
    return "グローバルセーブデータを書き込めませんでした。\n" + platform::PathForPlayer(enginePath) +
           "\n既読情報や設定は、次に書き込めるまで保存されません。保存先の空き容量をご確認ください。";
}

// Whether a writer's temporary of the file lies beside it.
bool TemporaryBeside(const std::string& enginePath) {
    const std::filesystem::path path = platform::ToOsPath(enginePath);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(path.filename().string() + ".") && name.ends_with(KLibAtomicFileStream::kTemporarySuffix))
            return true;
    }
    return false;
}
void WriteBytes(const std::string& enginePath, std::size_t count) {
    const std::filesystem::path path = platform::ToOsPath(enginePath);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

// The game's sound-effect manager with the files it was asked to play
// recorded.
class RecordingEffects final : public KLibCounted<IKSeMng> {
public:
    explicit RecordingEffects(IKSeMng* real) { m_real.ResetCom(real); }
    HRESULT SetDevice(IKPcmDevice* device) override { return m_real->SetDevice(device); }
    HRESULT Reset() override { return m_real->Reset(); }
    HRESULT GetDevice(IKPcmDevice** out) override { return m_real->GetDevice(out); }
    HRESULT Register(std::int32_t id, const char* name, std::int32_t voices) override {
        return m_real->Register(id, name, voices);
    }
    void Update() override { m_real->Update(); }
    HRESULT PlayFile(const char* name, bool loop, std::uint32_t* handle) override {
        played.emplace_back(name ? name : "");
        return m_real->PlayFile(name, loop, handle);
    }
    HRESULT Play(std::int32_t id, bool loop, std::uint32_t* handle) override { return m_real->Play(id, loop, handle); }
    HRESULT Stop(std::uint32_t handle) override { return m_real->Stop(handle); }
    bool IsPlaying(std::uint32_t handle) override { return m_real->IsPlaying(handle); }
    HRESULT StopId(std::int32_t id) override { return m_real->StopId(id); }
    bool IsPlayingId(std::int32_t id) override { return m_real->IsPlayingId(id); }
    HRESULT StopAll() override { return m_real->StopAll(); }
    HRESULT Enable(bool enable) override { return m_real->Enable(enable); }
    HRESULT SetVolume(std::int32_t attenuation) override { return m_real->SetVolume(attenuation); }
    HRESULT SetDefaultVolume(std::int32_t attenuation) override { return m_real->SetDefaultVolume(attenuation); }
    bool IsEnabled() override { return m_real->IsEnabled(); }
    std::int32_t GetVolume() override { return m_real->GetVolume(); }
    std::int32_t GetDefaultVolume() override { return m_real->GetDefaultVolume(); }
    HRESULT SetHandleVolume(std::uint32_t handle, std::int32_t attenuation) override {
        return m_real->SetHandleVolume(handle, attenuation);
    }
    std::int32_t GetHandleVolume(std::uint32_t handle) override { return m_real->GetHandleVolume(handle); }
    HRESULT SetHandlePan(std::uint32_t handle, std::int32_t pan) override { return m_real->SetHandlePan(handle, pan); }
    std::int32_t GetHandlePan(std::uint32_t handle) override { return m_real->GetHandlePan(handle); }

    std::vector<std::string> played;

private:
    ref_ptr<IKSeMng> m_real;
};

// --- The backlog ---

// The first pages of the staging script, which come right after the flag
// pages.
const std::string kChimePage = "チャイムが鳴った。";
const std::string kWindPage = "風の音が聞こえる。";

// The steps of the test's hands, one after another: each runs once a frame
// until it reports that it is done, and the next starts in the next frame.
class HandSteps {
public:
    using Step = std::function<bool()>;
    void Add(Step step) { m_steps.push_back(std::move(step)); }
    void Frames(int count) {
        auto left = std::make_shared<int>(count);
        Add([left] { return --*left <= 0; });
    }
    // True while steps are left (they take the frame).
    bool Run() {
        if (m_next >= m_steps.size()) return false;
        if (m_steps[m_next]()) ++m_next;
        return true;
    }
    bool Done() const { return m_next >= m_steps.size(); }
    std::size_t At() const { return m_next; }

private:
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
};

KLibJob* RootChildAt(std::int32_t key) {
    ref_ptr<KLibRootJob> root = PublishedService<KLibRootJob>(IID_KLibRootJob);
    if (!root) return nullptr;
    KLibJob* found = nullptr;
    KLibJob::EnumHandle* handle = root->EnumChildren();
    while (KLibJob* child = root->NextChild(handle))
        if (!found && child->GetKey() == key) found = child;
    root->EndEnumChildren(handle);
    return found;
}

HistoyScreenJob* Backlog() { return dynamic_cast<HistoyScreenJob*>(RootChildAt(kHistoryJobKey)); }

// The texts of the notices standing at the top right, in CP932.
std::vector<std::string> ShownNotices() {
    std::vector<std::string> texts;
    ref_ptr<KLibRootJob> root = PublishedService<KLibRootJob>(IID_KLibRootJob);
    if (!root) return texts;
    AvgPopupMng2* notices = nullptr;
    KLibJob::EnumHandle* handle = root->EnumChildren();
    while (KLibJob* child = root->NextChild(handle))
        if (!notices) notices = dynamic_cast<AvgPopupMng2*>(child);
    root->EndEnumChildren(handle);
    if (!notices) return texts;
    for (const ref_ptr<AvgPopupWindow2>& notice : notices->GetShown()) {
        std::string text;
        if (KLibTextSprite* sprite = notice->GetTextSprite())
            for (const KLibTextChar& c : sprite->GetChars()) {
                if (c.code > 0xFF) text += static_cast<char>(c.code >> 8 & 0xFF);
                text += static_cast<char>(c.code & 0xFF);
            }
        texts.push_back(text);
    }
    return texts;
}

// The song scene's lyric band while the scene runs; null otherwise.
KashiSprite* SongBand() {
    ref_ptr<KLibRootJob> root = PublishedService<KLibRootJob>(IID_KLibRootJob);
    if (!root) return nullptr;
    KashiSprite* found = nullptr;
    KLibJob::EnumHandle* handle = root->EnumChildren();
    while (KLibJob* child = root->NextChild(handle))
        if (!found) found = dynamic_cast<KashiSprite*>(child);
    root->EndEnumChildren(handle);
    return found;
}

bool FaderIdle() {
    ref_ptr<IKDisplay> display = PublishedService<IKDisplay>(IID_IKDisplay);
    return !(display && display->GetSceneFader() && display->GetSceneFader()->IsRunning());
}

// The colour the director's background plane shows at the point of the
// logical screen; 0xDEADBEEF without one.
std::uint32_t BackgroundPlaneAt(AvgDirector& director, std::int32_t x, std::int32_t y) {
    KLibScLayer* layer = director.GetLayer("bg");
    auto* sprite = layer ? dynamic_cast<KLibSpriteBg*>(layer->GetPicture()) : nullptr;
    IKBg* picture = nullptr;
    if (!sprite || FAILED(sprite->GetBg(&picture, nullptr)) || !picture) return 0xDEADBEEFu;
    std::int32_t width = 0;
    std::int32_t height = 0;
    picture->GetSize(&width, &height);
    const std::uint32_t colour = x < width && y < height ? picture->GetLines()[y][x] & 0xFFFFFFu : 0xDEADBEEFu;
    picture->Release();
    return colour;
}

KLibPoint ToolButtonCentre(const char* name) {
    for (std::int32_t i = 0; i < kHistoryToolButtonCount; ++i) {
        if (std::string(kHistoryToolButtonNames[i]) != name) continue;
        const LayoutRect button = HistoryToolButtonRect(i);
        return {kHistoryToolbarCorner.left + (button.left + button.right) / 2,
                kHistoryToolbarCorner.top + (button.top + button.bottom) / 2};
    }
    return {};
}

// The toolbar's button of the name on the running backlog; null without.
AvgHistoryToolbarButton* BacklogButton(const char* name) {
    HistoyScreenJob* job = Backlog();
    if (!job || !job->GetToolbar()) return nullptr;
    for (const ref_ptr<AvgHistoryToolbarButton>& button : job->GetToolbar()->GetButtons())
        if (button->GetName() == name) return button.Get();
    return nullptr;
}

// --- The application ---

// The game's application with the test's main flow; before each frame the
// test sees the game and moves the clock on.
class GameRunApp final : public AppClass {
public:
    void Main() override {
        if (main) main(*this);
    }
    void DoFrame() override {
        if (beforeFrame) beforeFrame();
        AppClass::DoFrame();
        // The frame timer is set at once, so the paced wait serves no
        // messages: they are served here, as that wait would serve them.
        platform::Message message;
        while (platform::PeekMessage(message, nullptr, true)) TranslateAndDispatch(message);
    }
    void Terminate() override {
        SetScenarioPlayer(nullptr);
        AppClass::Terminate();
    }
    void* Window() { return MainWindowHandle(); }

    std::function<void(GameRunApp&)> main;
    std::function<void()> beforeFrame;
};

// --- What the run showed ---

// One page as its frames showed it.
struct PageSeen {
    std::string text;
    std::uint32_t firstMs = 0;  // the clock at its first frame
    int frames = 0;            // while no choice window hangs
    bool transition = false;   // the scene fader ran on one of its frames
    bool cursorShown = false;  // the wait cursor stood on one of them
    bool clicked = false;      // the test clicked while it was shown
    bool voicePlayed = false;
    bool voiceAtEnd = false;  // the page's voice still played at its last frame
    bool musicAtEnd = false;  // the music played at its last frame
    bool autoPlayAtEnd = false;  // auto-play was on at its last frame
    std::size_t charsAtStart = 0;  // characters the message window held at its first frame
    std::int32_t autoWaitMs = 0;
};

// The first story page at rest, its wait cursor standing.
struct Shot {
    std::uint32_t redMarker = 0;
    std::uint32_t blueMarker = 0;
    std::uint32_t ground = 0;
    std::uint32_t body = 0;
    std::uint32_t badge = 0;
    std::vector<std::string> stands;  // "name cloth x,y"
    bool plateOpen = false;
    std::size_t nameChars = 0;
    int plateInk = 0;  // points of the plate's strip that are not the ground
    int textInk = 0;   // glyph points on the text's line
    int cursorInk = 0;
    bool wholeText = false;
    std::size_t textChars = 0;
};

class GameRunTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        home.SetUserFolders();
        // A screen that holds the whole window: the client shows the frame
        // one to one.
        platform::SetDisplaysForTesting({{0, 0, 2560, 1600}});
        platform::ResetPointerForTesting();
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Manual);
        world.timerMode = World::TimerMode::Immediate;
        StartEngine();
    }
    // The engine's services on a new interface manager, as the program
    // entry sets them up.
    void StartEngine() {
        Start({}, {Fake::Window, Fake::BgMng, Fake::Display, Fake::Input, Fake::Mouse, Fake::PcmDevice,
                   Fake::MusicMng, Fake::SeMng, Fake::FontMaker, Fake::Font});
        // The program entry registers the player's class before the
        // application runs.
        ASSERT_EQ(RegisterPlayer(*GetInterfaceMng()), S_OK);
        // So does it publish the extra screens (the backlog, the song); the
        // tests that need the save system's commands (the name entry, the
        // quick save) publish them as it does.
        ASSERT_EQ(PublishExtraScreens(*GetInterfaceMng()), S_OK);
    }
    // The game's next start is a new process: the application and every
    // service of the engine go, and new ones start; the home stays. A second
    // application on the same interface manager would not do: the services
    // the engine keeps for the process (window, display, input, mouse) would
    // still be the first application's, and its window would never see the
    // new one's frames and clicks.
    void RestartEngine() {
        app.Reset();
        EndProcessServices();
        StartEngine();
    }
    void TearDown() override {
        if (IKInterfaceMng* mng = GetInterfaceMng()) {
            mng->RegisterInstance(IID_IAvgExtraScreens, nullptr);
            mng->RegisterInstance(IID_IAvgSaveCommands, nullptr);
        }
        app.Reset();
        platform::ResetPointerForTesting();
        platform::SetDisplaysForTesting({});
        AppFixture::TearDown();
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Sdl);
    }

    // The engine's own player; a fixture that needs the game's registers it
    // first, as the program entry does.
    virtual HRESULT RegisterPlayer(IKInterfaceMng& mng) { return RegisterScenarioFactory(mng); }

    // Plays a new game to its end; `configure` makes the player's choices
    // in the configuration before the run.
    void Play(const std::function<void(IKCDBNode& config)>& configure = {}) {
        AppDescription description = GameDescription("Pellam Soft", "brightkettle");
        description.className = "K19_APP_CLASS";
        const WindowPlacement placement = FullHdPlacement();
        app = ref_ptr<GameRunApp>::New();
        app->SetAppInfo(&description, &placement);
        // A new window has no key down.
        m_shiftHeld = false;
        m_controlHeld = false;
        app->main = [this, &configure](GameRunApp& self) {
            ASSERT_TRUE(SUCCEEDED(self.InitGameSettings()));
            IKScPlayer* player = self.GetScenarioPlayer();
            ASSERT_NE(player, nullptr);
            IKCDBNode* system = player->GetSystemRoot();
            ASSERT_NE(system, nullptr);
            if (configure) configure(*player->GetConfigNode());
            if (fromStory) system->SetString(kGameRunEntryLabelPath, kGameRunStoryLabel);
            if (beforeRun) beforeRun(self);
            runResult = self.RunGame(loadPath.empty() ? nullptr : loadPath.c_str());
            exitCode = TextOf(system, "exit/code");
            if (afterRun) afterRun(self);
        };
        app->beforeFrame = [this] { OnFrame(); };
        const WorkingFolder folder(platform::ExecutableFolder());
        ASSERT_EQ(app->Run(), S_OK);
        EXPECT_EQ(BoxTexts(), expectedBoxes);
        if (fromStory) {
            EXPECT_EQ(FirstTextShown(), kFirstStoryPage) << "the run did not start at the story";
        }
    }
    // The text of the first page shown with text; empty when none was.
    std::string FirstTextShown() const {
        for (const PageSeen& page : pages)
            if (!page.text.empty()) return page.text;
        return std::string();
    }

    // The page with the text; fails when the run showed none.
    const PageSeen& Seen(const std::string& text) {
        for (const PageSeen& page : pages)
            if (page.text == text) return page;
        std::string texts;
        for (const PageSeen& page : pages) texts += "[" + platform::Cp932ToUtf8(page.text) + "]";
        ADD_FAILURE() << "no page " << platform::Cp932ToUtf8(text) << " among " << texts;
        static const PageSeen none;
        return none;
    }
    bool WasShown(const std::string& text) const {
        return std::any_of(pages.begin(), pages.end(), [&text](const PageSeen& page) { return page.text == text; });
    }
    // Milliseconds from the page's first frame to the next page's first.
    std::uint32_t Duration(const std::string& text) {
        for (std::size_t i = 0; i + 1 < pages.size(); ++i)
            if (pages[i].text == text) return pages[i + 1].firstMs - pages[i].firstMs;
        ADD_FAILURE() << "no page after " << platform::Cp932ToUtf8(text);
        return 0;
    }
    // The pages from one text to another, both included.
    std::vector<const PageSeen*> PagesFromTo(const std::string& first, const std::string& last) {
        std::vector<const PageSeen*> found;
        bool inside = false;
        for (const PageSeen& page : pages) {
            inside = inside || page.text == first;
            if (inside) found.push_back(&page);
            if (inside && page.text == last) return found;
        }
        ADD_FAILURE() << "no pages from " << platform::Cp932ToUtf8(first) << " to " << platform::Cp932ToUtf8(last);
        return {};
    }

    // --- The test's hands ---
    std::function<void(const std::string& text, IKScPlayer& player)> onPageBegins;
    std::set<std::string> handsOff;  // pages the test does not click on
    std::int32_t menuChoice = 1;
    bool holdControl = false;
    // Set once a case has made the checks that need the pages as played:
    // from the next frame the run holds the game's skip as a player does,
    // Shift (which lets it run pages not yet read) then Control, and the
    // pages pass without their transitions, voices or waits until it is
    // cleared. A choice menu lets Control up and takes the test's click as
    // ever; the skip is held again once the menu has gone.
    bool holdSkip = false;
    std::function<void(AvgDirector& director)> onShot;
    std::string shotPage;
    // Called in the frames that run without a director (the title flow's
    // screens), once no click of the test is under way.
    std::function<void()> onIdleFrame;
    // A run that plays pages twice (a resume) or visits the gallery takes longer.
    int mostFrames = kMostFrames;
    // Runs in the game's main flow after the game.
    std::function<void(GameRunApp& app)> afterRun;
    // Runs in the game's main flow after its settings, before the game.
    std::function<void(GameRunApp& app)> beforeRun;
    // True starts the new game at the story's label, past the pages of the
    // game's entry label, for the cases that examine only the story.
    bool fromStory = false;
    // The save the run starts from, as the game's start with a save file
    // does; empty for a new game.
    std::string loadPath;
    // The message boxes the run shows; none unless a test expects some.
    std::vector<std::string> expectedBoxes;

    // On the story's first page `prepare` runs, then slot 1 of the window
    // menu's quick saves is chosen (the choice menu later takes item 2).
    void QuickSaveOnTheFirstStoryPage(std::function<void()> prepare) {
        ASSERT_EQ(PublishSaveCommands(*GetInterfaceMng()), S_OK);
        menuChoice = 2;
        shotPage = kFirstStoryPage;
        handsOff.insert(kFirstStoryPage);
        onShot = [this, prepare](AvgDirector&) {
            if (prepare) prepare();
            quickSaveChosen = ChooseShownItem(app->Window(), {"セーブ(&S)", "クイックセーブ(&Q)", "no. 1    [データなし]"});
            quickSaveFrames = 0;
        };
    }
    // Counts the frames after that quick save: true in the 90th, when the
    // first page is clicked on again.
    bool QuickSaveFramesEnd() {
        if (quickSaveFrames < 0 || ++quickSaveFrames < 90) return false;
        handsOff.erase(kFirstStoryPage);
        quickSaveFrames = -1;
        return true;
    }
    // Plays on after the save, gathering every notice shown, and quits when
    // the school's page begins.
    void GatherNoticesAndQuitAtTheSchool(std::set<std::string>& notices) {
        handsOff.insert(kSchoolPage);
        onPageBegins = [this](const std::string& text, IKScPlayer&) {
            if (text == kSchoolPage) app->Quit(0);
        };
        hands = [this, &notices](AvgDirector&, IKScPlayer&) {
            for (const std::string& text : ShownNotices()) notices.insert(text);
            QuickSaveFramesEnd();
            return false;
        };
    }
    bool quickSaveChosen = false;
    int quickSaveFrames = -1;
    // The song scene as the run saw it: its frames, the song's position when
    // the test's key skipped it (a player's key once the song has played a
    // little past the seconds a key must wait for), and the position of the
    // song when it was left.
    int songFrames = 0;
    std::int32_t songSkippedAtMs = -1;
    std::int32_t songLastMs = -1;
    std::int32_t songSkipAfterMs = SongScene::kSkipAfterMs + 500;
    // Runs in every frame of the song scene before the test's key.
    std::function<void(KashiSprite& band, std::int32_t songMs)> duringSong;

    bool IsClicking() const { return Clicking(); }
    // Runs first in every frame, nested frames of a dialog included.
    std::function<void()> everyFrame;

    // Presses the key now and lets it go two frames later.
    void TapKey(std::uint8_t key) { m_keyTap = KeyTap{0, key}; }
    // Clicks there as the test clicks on a page.
    void ClickAt(std::int32_t x, std::int32_t y) { StartClick(x, y); }
    bool IsBusy() const { return Clicking() || m_keyTap.step >= 0; }
    // The test's own hands, before its page clicks: true takes this frame
    // from them.
    std::function<bool(AvgDirector& director, IKScPlayer& player)> hands;

    std::vector<PageSeen> pages;
    HRESULT runResult = E_FAIL;
    std::string exitCode = "(not run)";
    TempHome home;
    ref_ptr<GameRunApp> app;

    // --- What was presented ---

    // The window's drawable area holds the menu strip above the client: the
    // frame's point (x, y) is the drawable area's (x, ClientTop() + y), for
    // what was presented and for the pointer alike.
    std::int32_t ClientTop() { return platform::GetMenuStripHeight(app->Window()); }

    std::uint32_t Presented(std::int32_t x, std::int32_t y) {
        std::shared_ptr<platform::Presenter> presenter = platform::FindPresenter(app->Window());
        if (!presenter || presenter->Width() != kScreenWidth) return 0xDEADBEEFu;
        const std::size_t index = static_cast<std::size_t>(ClientTop() + y) * static_cast<std::size_t>(kScreenWidth) +
                                  static_cast<std::size_t>(x);
        const std::vector<std::uint32_t>& pixels = presenter->Composed();
        return index < pixels.size() ? pixels[index] & 0x00FFFFFFu : 0xDEADBEEFu;
    }
    // Points of the area whose colour differs from the one its row shows at
    // column `plainX`.
    int InkAgainstRow(const KLibRect& area, std::int32_t plainX) {
        int ink = 0;
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            const std::uint32_t plain = Presented(plainX, y);
            for (std::int32_t x = area.left; x < area.right; ++x) ink += Presented(x, y) != plain ? 1 : 0;
        }
        return ink;
    }

    Shot TakeShot(AvgDirector& director) {
        Shot shot;
        shot.redMarker = Presented(240, 200);
        shot.blueMarker = Presented(1680, 200);
        shot.ground = Presented(400, 700);
        shot.body = Presented(800, 600);
        shot.badge = Presented(1030, 510);
        if (KLibStandMng* stands = director.GetStandManager())
            stands->ForEachStand([&shot](const char* name, const char* cloth, std::int32_t, std::int32_t x,
                                         std::int32_t y) {
                shot.stands.push_back(std::string(name) + " " + cloth + " " + std::to_string(x) + "," +
                                      std::to_string(y));
            });
        AVG_TextWindow* window = director.GetGameTextWindow();
        if (!window) return shot;
        if (AVG_NameWindow* plate = window->GetNamePlate()) {
            shot.plateOpen = plate->IsOpen();
            if (plate->GetNameText()) shot.nameChars = plate->GetNameText()->GetChars().size();
        }
        // The plate's strip left of the name, against the ground beside the
        // window.
        const std::uint32_t ground = Presented(100, 772);
        for (std::int32_t x = kNamePlateRect.left + 4; x < kNameRect.left - 4; ++x)
            shot.plateInk += Presented(x, 772) != ground ? 1 : 0;
        // The text's first line against the window's own colour left of the
        // text on the same row.
        const std::int32_t plainX = kTextWindowRect.left + 40;
        shot.textInk = InkAgainstRow(KLibRect{kTextRect.left, kTextRect.top, kTextRect.left + 600,
                                              kTextRect.top + kTextLinePitch},
                                     plainX);
        if (KLibTextSprite* text = window->GetTextSprite()) {
            shot.wholeText = text->IsAllShown();
            shot.textChars = text->GetChars().size();
        }
        if (AvgWaitCursor* cursor = window->GetWaitCursor()) {
            const KLibVector3* at = cursor->GetPositionPtr();
            const auto x = static_cast<std::int32_t>(at->x);
            const auto y = static_cast<std::int32_t>(at->y);
            shot.cursorInk = InkAgainstRow(KLibRect{x, y, x + kWaitCursorSize, y + kWaitCursorSize}, plainX);
        }
        return shot;
    }

private:
    struct Click {
        int step = -1;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };

    // The pointer moves there, presses two frames later and lets go three
    // after that (the choice window's buttons take the focus meanwhile).
    void StartClick(std::int32_t x, std::int32_t y) { m_click = Click{0, x, y}; }
    bool Clicking() const { return m_click.step >= 0; }
    void StepClick() {
        if (!Clicking()) return;
        void* window = app->Window();
        const std::int32_t y = ClientTop() + m_click.y;
        if (m_click.step == 0) platform::PushPointerMoveForTesting(window, m_click.x, y);
        if (m_click.step == 2) platform::PushButtonEventForTesting(window, 0, true, m_click.x, y);
        if (m_click.step == 5) platform::PushButtonEventForTesting(window, 0, false, m_click.x, y);
        if (++m_click.step > 7) m_click.step = -1;
    }

    // The sound device's step and a frame's worth of its output.
    static void PlayFrameOfSound() {
        ref_ptr<IKPcmDevice> device = Published<IKPcmDevice>(IID_IKPcmDevice);
        if (device && device->GetJobRoot()) device->GetJobRoot()->RunFrame();
        platform::MixManualSoundOutputForTesting(44100 * kFrameMs / 1000);
    }

    void OnFrame() {
        world.tick += kFrameMs;
        PlayFrameOfSound();
        if (everyFrame) everyFrame();
        if (++m_frames == mostFrames) {
            ADD_FAILURE() << "the run did not end; last page "
                          << (pages.empty() ? std::string("none") : platform::Cp932ToUtf8(pages.back().text))
                          << (SongBand() ? ", in the song scene" : "")
                          << (app->GetDialogWindow() ? ", a dialog open" : "");
            app->Quit(0);
        }
        if (StepSong()) return;
        IKScPlayer* player = app->GetScenarioPlayer();
        auto* director = player ? dynamic_cast<AvgDirector*>(player->GetDirector()) : nullptr;
        if (!director) {
            StepKeyTap();
            StepClick();
            if (!Clicking() && onIdleFrame) onIdleFrame();
            return;
        }
        AVG_TextWindow* window = director->GetGameTextWindow();
        KLibScVoiceMng* voices = director->GetVoiceMng();
        ref_ptr<IKDisplay> display = Published<IKDisplay>(IID_IKDisplay);
        ref_ptr<IKMusicMng> music = Published<IKMusicMng>(IID_IKMusicMng);

        const std::string text = TextOf(player->GetPageNode(), "text/text");
        if (pages.empty() || pages.back().text != text) {
            PageSeen page;
            page.text = text;
            page.firstMs = world.tick;
            if (window && window->GetTextSprite()) page.charsAtStart = window->GetTextSprite()->GetChars().size();
            page.autoWaitMs = director->GetAutoWaitTime(text.c_str());
            pages.push_back(page);
            m_cursorFrames = 0;
            if (onPageBegins) onPageBegins(text, *player);
        }
        PageSeen& page = pages.back();
        AVG_MenuWindow* menu = director->GetGameMenuWindow();
        const bool menuOpen = menu && menu->HasParent();
        page.frames += menuOpen ? 0 : 1;
        page.transition = page.transition || (display && display->GetSceneFader() &&
                                               display->GetSceneFader()->IsRunning());
        page.voiceAtEnd = voices && voices->IsPlaying(-1);
        page.voicePlayed = page.voicePlayed || page.voiceAtEnd;
        page.musicAtEnd = music && music->IsPlaying();
        IKCDBNode* system = player->GetSystemRoot();
        page.autoPlayAtEnd = system && system->GetLong("avg/auto_play/state") == 1;

        if (holdSkip != m_shiftHeld) {
            platform::PushKeyEventForTesting(app->Window(), platform::VK_SHIFT, holdSkip);
            m_shiftHeld = holdSkip;
        }
        const bool control = holdControl || (holdSkip && !menuOpen);
        if (control != m_controlHeld) {
            platform::PushKeyEventForTesting(app->Window(), platform::VK_CONTROL, control);
            m_controlHeld = control;
        }
        StepKeyTap();
        StepClick();
        if (hands && hands(*director, *player)) return;
        if (Clicking()) return;
        if (menuOpen && !menu->IsBusy() && !menu->IsChosen()) {
            holdControl = false;
            for (const AVG_MenuWindow::MenuItem& item : menu->GetItems())
                if (item.id == menuChoice) StartClick(item.x + kChoiceCellWidth / 2, item.y + kChoiceCellHeight / 2);
            return;
        }
        const bool cursor = window && window->IsWaitCursorShown();
        page.cursorShown = page.cursorShown || cursor;
        m_cursorFrames = cursor ? m_cursorFrames + 1 : 0;
        if (m_cursorFrames < kCursorFramesBeforeClick) return;
        if (text == shotPage && onShot) {
            onShot(*director);
            shotPage.clear();
        }
        if (handsOff.contains(text)) return;
        page.clicked = true;
        StartClick(kClickX, kClickY);
    }

    // The frames of the song scene: the pages wait meanwhile; once the song
    // has played past songSkipAfterMs, Return skips it.
    bool StepSong() {
        KashiSprite* band = SongBand();
        if (!band) {
            m_inSong = false;
            return false;
        }
        // Each showing of the scene (a loaded game may reach it again) is
        // skipped on its own.
        if (!m_inSong) songSkippedAtMs = -1;
        m_inSong = true;
        ++songFrames;
        ref_ptr<IKMusicMng> music = Published<IKMusicMng>(IID_IKMusicMng);
        const std::int32_t songMs = music ? music->GetPosition() : 0;
        songLastMs = songMs;
        if (duringSong) duringSong(*band, songMs);
        StepKeyTap();
        StepClick();
        if (!IsBusy() && songMs > songSkipAfterMs && songSkippedAtMs < 0) {
            songSkippedAtMs = songMs;
            TapKey(platform::VK_RETURN);
        }
        return true;
    }

    struct KeyTap {
        int step = -1;
        std::uint8_t key = 0;
    };

    void StepKeyTap() {
        if (m_keyTap.step < 0) return;
        if (m_keyTap.step == 0) platform::PushKeyEventForTesting(app->Window(), m_keyTap.key, true);
        if (m_keyTap.step == 2) platform::PushKeyEventForTesting(app->Window(), m_keyTap.key, false);
        if (++m_keyTap.step > 2) m_keyTap.step = -1;
    }

    Click m_click;
    KeyTap m_keyTap;
    int m_frames = 0;
    bool m_inSong = false;
    int m_cursorFrames = 0;
    bool m_controlHeld = false;
    bool m_shiftHeld = false;
};

// The flag pages, the story's first page, auto-play and the way to the park:
// every page is clicked on once its cursor stands, but for the pages that
// end by themselves.
TEST_F(GameRunTest, TheGameRunsFromItsEntryToTheParkWithItsFlagPagesAndAutoPlay) {
    Shot shot;
    shotPage = kFirstStoryPage;
    onShot = [this, &shot](AvgDirector& director) { shot = TakeShot(director); };
    handsOff = {kSecondStoryPage};
    // Auto-play as a player uses it: its key switches it on as the page
    // begins, and off again as the choice's page begins (a request waits
    // while a macro's page shows, so the pages between end by themselves).
    onPageBegins = [this](const std::string& text, IKScPlayer&) {
        if (text == kSecondStoryPage || text == kMenuPage) TapKey(kAutoPlayKey);
    };
    menuChoice = 1;
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    EXPECT_TRUE(WasShown(kParkPage));
    EXPECT_FALSE(WasShown(kSchoolPage));
    // The park's song played, and the key after its first seconds ended it.
    EXPECT_GT(songFrames, 0);
    EXPECT_GT(songSkippedAtMs, SongScene::kSkipAfterMs) << songFrames << " frames, last at " << songLastMs;
    EXPECT_TRUE(WasShown(kWalkPage));

    // The first page starts the music; a page without music stops it; the
    // story's first page starts it again.
    EXPECT_TRUE(Seen(kMusicPage).musicAtEnd);
    EXPECT_FALSE(Seen(kSilencePage).musicAtEnd);
    EXPECT_TRUE(Seen(kFirstStoryPage).musicAtEnd);

    // "wait,1500": no input, no cursor, over by itself after its time.
    const PageSeen& wait = Seen(kWaitPage);
    EXPECT_FALSE(wait.cursorShown);
    EXPECT_FALSE(wait.clicked);
    EXPECT_GE(Duration(kWaitPage), 1500u);
    EXPECT_LE(Duration(kWaitPage), 1500u + 20 * kFrameMs);
    // "pause" keeps its text in the window past its end; the wait page's
    // text was cleared.
    EXPECT_EQ(Seen(kPausePage).charsAtStart, 0u);
    EXPECT_GT(Seen(kSilencePage).charsAtStart, 0u);

    // The story's first page: the school's markers, Hana in her uniform at
    // her place in the middle, the window with its plate, the whole text and
    // the wait cursor after it.
    EXPECT_EQ(shot.redMarker, BackgroundColourAt(kBgSchool, 240, 200) & 0xFFFFFFu);
    EXPECT_EQ(shot.blueMarker, BackgroundColourAt(kBgSchool, 1680, 200) & 0xFFFFFFu);
    EXPECT_EQ(shot.ground, BackgroundColourAt(kBgSchool, 400, 700) & 0xFFFFFFu);
    EXPECT_EQ(shot.body, kHanaBodySeifuku.colour & 0xFFFFFFu);
    EXPECT_EQ(shot.badge, kHanaBodySeifuku.markerColour & 0xFFFFFFu);
    EXPECT_EQ(shot.stands, (std::vector<std::string>{"hana 制服 0,0"}));
    EXPECT_TRUE(shot.plateOpen);
    EXPECT_EQ(shot.nameChars, 2u);
    EXPECT_GT(shot.plateInk, (kNameRect.left - kNamePlateRect.left) / 2);
    EXPECT_TRUE(shot.wholeText);
    EXPECT_EQ(shot.textChars, 10u);
    EXPECT_GT(shot.textInk, 500);
    EXPECT_GT(shot.cursorInk, 50);
    EXPECT_TRUE(Seen(kFirstStoryPage).voicePlayed);

    // Auto-play ends the next page without a click, after its auto-wait and
    // once its voice has ended.
    const PageSeen& automatic = Seen(kSecondStoryPage);
    EXPECT_TRUE(automatic.autoPlayAtEnd);
    EXPECT_FALSE(automatic.clicked);
    EXPECT_TRUE(automatic.voicePlayed);
    EXPECT_FALSE(automatic.voiceAtEnd);
    EXPECT_GT(Duration(kSecondStoryPage), static_cast<std::uint32_t>(automatic.autoWaitMs));
    EXPECT_LT(Duration(kSecondStoryPage), static_cast<std::uint32_t>(automatic.autoWaitMs) + 1500u);
    // Switched off again, the later pages wait for their clicks.
    EXPECT_FALSE(Seen(kParkPage).autoPlayAtEnd);
    EXPECT_TRUE(Seen(kParkPage).clicked);
    // A page that changes its scene runs a transition.
    EXPECT_TRUE(Seen(kParkPage).transition);
}

// The story's protagonist-name entry answered in the running game. The
// dialog stands over the page that calls it (the park still drawn beside
// it); a family name of five characters is refused with its message and cut
// to three; "鈴木" and "一郎" committed through the input method are taken,
// the game keeps them, and the next page shows them through the message
// filter: in its name plate and in its text, glyph by glyph.
TEST_F(GameRunTest, TheNameEntryTakesTheCommittedNamesAndTheNextPageShowsThem) {
    fromStory = true;
    ASSERT_EQ(PublishSaveCommands(*GetInterfaceMng()), S_OK);
    StartupTables& tables = GetStartupTables();
    const std::string familyBefore = tables.protagonistFamilyName;
    const std::string givenBefore = tables.protagonistGivenName;
    menuChoice = 2;
    // Dialogs wait for the test's hands from the story's macro page on.
    onPageBegins = [](const std::string& text, IKScPlayer&) {
        if (text == kStoryMacroPage) platform::SetDialogsAnsweredForTesting(1);
    };
    int dialogFrames = 0;
    std::string cutFamily;
    std::vector<std::string> refusals;
    std::uint32_t dialogMiddle = 0;
    std::uint32_t besideDialog = 0;
    everyFrame = [&] {
        void* dialog = app->GetDialogWindow();
        if (!dialog || !platform::IsWindow(dialog)) return;
        void* window = app->Window();
        const auto field = [&](int id) { return platform::GetDlgItem(dialog, id); };
        const auto typeInto = [&](int id, const char8_t* text) {
            platform::SetFocus(field(id));
            platform::SendMessageA(field(id), platform::EM_SETSEL, 0, static_cast<platform::LPARAM>(-1));
            platform::PushTextEventForTesting(window, reinterpret_cast<const char*>(text));
        };
        const auto enter = [window] {
            platform::PushKeyEventForTesting(window, platform::VK_RETURN, true);
            platform::PushKeyEventForTesting(window, platform::VK_RETURN, false);
        };
        switch (++dialogFrames) {
        case 3: {
            platform::WindowRect rect;
            platform::GetWindowRect(dialog, &rect);
            platform::WindowPoint origin{0, 0};
            platform::ClientToScreen(window, &origin);
            dialogMiddle = Presented((rect.left + rect.right) / 2 - origin.x, (rect.top + rect.bottom) / 2 - origin.y);
            besideDialog = Presented(100, 300);
            typeInto(AvgNameEntryDialog::kFamilyField, u8"鈴木あいう");
            break;
        }
        case 5: typeInto(AvgNameEntryDialog::kGivenField, u8"一郎"); break;
        case 7: enter(); break;
        case 10: {
            char text[32] = {};
            platform::GetWindowTextA(field(AvgNameEntryDialog::kFamilyField), text, sizeof text);
            cutFamily = text;
            refusals = BoxTexts();
            platform::ClearRecordedMessageBoxes();
            typeInto(AvgNameEntryDialog::kFamilyField, u8"鈴木");
            break;
        }
        case 12: enter(); break;
        default: break;
        }
    };
    // The name page at rest: the codes its plate and text hold, and the
    // glyph points of each character cell of the text's line.
    std::vector<std::uint32_t> plateCodes;
    std::vector<std::uint32_t> textCodes;
    std::vector<int> textCellInk;
    int plateInk = 0;
    std::string storedFamily;
    std::string storedGiven;
    shotPage = kNamePage;
    onShot = [&](AvgDirector& director) {
        AVG_TextWindow* window = director.GetGameTextWindow();
        ASSERT_NE(window, nullptr);
        AVG_NameWindow* plate = window->GetNamePlate();
        ASSERT_TRUE(plate && plate->GetNameText());
        for (const KLibTextChar& c : plate->GetNameText()->GetChars()) plateCodes.push_back(c.code & 0xFFFFu);
        const std::uint32_t ground = Presented(kNamePlateRect.left + 4, (kNameRect.top + kNameRect.bottom) / 2);
        for (std::int32_t y = kNameRect.top; y < kNameRect.bottom; ++y)
            for (std::int32_t x = kNameRect.left; x < kNameRect.right; ++x) plateInk += Presented(x, y) != ground ? 1 : 0;
        ASSERT_NE(window->GetTextSprite(), nullptr);
        const std::int32_t plainX = kTextWindowRect.left + 40;
        for (const KLibTextChar& c : window->GetTextSprite()->GetChars()) {
            textCodes.push_back(c.code & 0xFFFFu);
            textCellInk.push_back(InkAgainstRow(KLibRect{kTextRect.left + c.rect.left, kTextRect.top + c.rect.top,
                                                         kTextRect.left + c.rect.right, kTextRect.top + c.rect.bottom},
                                                plainX));
        }
        IKCDBNode* local = app->GetScenarioPlayer()->GetLocalNode();
        storedFamily = TextOf(local, "namemod/current/last");
        storedGiven = TextOf(local, "namemod/current/first");
    };
    Play();
    platform::SetDialogsAnsweredForTesting(-1);
    const std::string family = tables.protagonistFamilyName;
    const std::string given = tables.protagonistGivenName;
    tables.protagonistFamilyName = familyBefore;
    tables.protagonistGivenName = givenBefore;
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "school");

    EXPECT_GE(dialogFrames, 12);
    EXPECT_EQ(refusals, std::vector<std::string>{"姓は3文字以内で入力してください"});
    EXPECT_EQ(cutFamily, "鈴木あ");
    EXPECT_EQ(family, "鈴木");
    EXPECT_EQ(given, "一郎");
    EXPECT_EQ(storedFamily, "鈴木");
    EXPECT_EQ(storedGiven, "一郎");
    // The dialog's own face in the middle, the page's park beside it.
    EXPECT_NE(dialogMiddle, BackgroundColourAt(kBgPark, 960, 540) & 0xFFFFFFu);
    EXPECT_EQ(besideDialog, BackgroundColourAt(kBgPark, 100, 300) & 0xFFFFFFu);

    const auto codes = [](const std::string& text) {
        std::vector<std::uint32_t> out;
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
            out.push_back(static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[i])) << 8 |
                          static_cast<std::uint8_t>(text[i + 1]));
        return out;
    };
    EXPECT_EQ(plateCodes, codes("鈴木一郎"));
    EXPECT_GT(plateInk, 200);
    ASSERT_EQ(textCodes, codes("ぼくは鈴木一郎。よろしく。"));
    for (std::size_t i = 3; i < 7; ++i) EXPECT_GT(textCellInk[i], 20) << "character " << i;
}

// A quick save into a save folder that has stopped taking data since the
// game chose it (a full disk, simulated in the file layer): the window
// menu's first quick-save row tells the player "セーブに失敗しました。", and
// neither the slot's file nor its temporary is left in the folder.
TEST_F(GameRunTest, AQuickSaveOntoAFullDiskTellsTheFailureAndLeavesNothingBehind) {
    fromStory = true;
    std::string slotPath;
    std::set<std::string> notices;
    QuickSaveOnTheFirstStoryPage([&] {
        const KLibSpecialFolder* folders = GetCurrentSpecialFolder();
        ASSERT_NE(folders, nullptr);
        slotPath = folders->GetFilePath("QUICKSAVE\\qsave01.sav");
        KLibAtomicFileStream::Faults full;
        full.writeLimit = 0;
        KLibAtomicFileStream::SetFaultsForTesting(full);
    });
    hands = [&](AvgDirector&, IKScPlayer&) {
        if (quickSaveFrames < 0) return false;
        for (const std::string& text : ShownNotices()) notices.insert(text);
        // The disk has room again once the notice stands (the game's own
        // files are written on as usual).
        if (!notices.empty()) KLibAtomicFileStream::SetFaultsForTesting({});
        if (QuickSaveFramesEnd()) KLibAtomicFileStream::SetFaultsForTesting({});
        return false;
    };
    Play();
    KLibAtomicFileStream::SetFaultsForTesting({});
    EXPECT_EQ(runResult, S_OK);
    EXPECT_TRUE(quickSaveChosen);
    EXPECT_EQ(notices, std::set<std::string>{"セーブに失敗しました。"});
    ASSERT_FALSE(slotPath.empty());
    EXPECT_FALSE(FileExists(slotPath));
    EXPECT_FALSE(TemporaryBeside(slotPath));
    const std::filesystem::path folder = std::filesystem::path(platform::ToOsPath(slotPath)).parent_path();
    if (std::filesystem::exists(folder)) {
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

// The configuration dialog over the story's first page: the opacity thumb
// dragged changes the message window on screen while it moves; Ctrl+Tab,
// Space and a list choice on "操作", then OK keeps the choices in the global
// save file; the game goes on afterwards.
TEST_F(GameRunTest, TheConfigurationDialogChangesTheRunningGameAndOkSavesIt) {
    fromStory = true;
    const std::int32_t windowX = 200;
    const std::int32_t windowY = 1000;
    std::vector<std::uint32_t> windowColours;
    std::vector<std::function<void()>> steps;
    std::size_t next = 0;
    const auto scrollAlpha = [](std::int32_t position, std::uint16_t code) {
        platform::HWND page = reinterpret_cast<platform::HWND>(
            platform::SendMessageA(ConfigSheetWindow(), platform::PSM_GETCURRENTPAGEHWND, 0, 0));
        platform::HWND item = platform::GetDlgItem(page, 1103);
        platform::SendMessageA(item, platform::TBM_SETPOS, 1, position);
        ConfigPageDlgProc(page, platform::WM_HSCROLL, code, reinterpret_cast<platform::LPARAM>(item));
    };
    steps = {
        [&] {
            windowColours.push_back(Presented(windowX, windowY));
            scrollAlpha(0, platform::TB_THUMBTRACK);
        },
        [&] {
            windowColours.push_back(Presented(windowX, windowY));
            scrollAlpha(255, platform::TB_THUMBTRACK);
        },
        [&] {
            windowColours.push_back(Presented(windowX, windowY));
            scrollAlpha(255, platform::TB_ENDTRACK);
        },
        [&] {
            platform::PushKeyEventForTesting(app->Window(), platform::VK_CONTROL, true, platform::FCONTROL);
            platform::PushKeyEventForTesting(app->Window(), platform::VK_TAB, true, platform::FCONTROL);
            platform::PushKeyEventForTesting(app->Window(), platform::VK_TAB, false, platform::FCONTROL);
            platform::PushKeyEventForTesting(app->Window(), platform::VK_CONTROL, false);
        },
        [&] {
            EXPECT_EQ(platform::CurrentSheetPageForTesting(ConfigSheetWindow()), 1);
            platform::PushKeyEventForTesting(app->Window(), platform::VK_SPACE, true);
            platform::PushKeyEventForTesting(app->Window(), platform::VK_SPACE, false);
        },
        [&] {
            platform::HWND page = reinterpret_cast<platform::HWND>(
                platform::SendMessageA(ConfigSheetWindow(), platform::PSM_GETCURRENTPAGEHWND, 0, 0));
            platform::HWND item = platform::GetDlgItem(page, 1205);
            platform::SendMessageA(item, platform::CB_SETCURSEL, 1, 0);
            ConfigPageDlgProc(page, platform::WM_COMMAND,
                              (static_cast<platform::WPARAM>(platform::CBN_SELCHANGE) << 16) | 1205,
                              reinterpret_cast<platform::LPARAM>(item));
            platform::SendMessageA(ConfigSheetWindow(), platform::WM_COMMAND,
                                   (static_cast<platform::WPARAM>(platform::BN_CLICKED) << 16) | platform::IDOK, 0);
        },
    };
    everyFrame = [&] {
        if (ConfigSheetWindow() && next < steps.size()) steps[next++]();
    };
    shotPage = kFirstStoryPage;
    handsOff = {kFirstStoryPage};
    std::string savedSkip;
    std::string savedMode;
    onShot = [&](AvgDirector&) {
        shotPage.clear();
        {
            AVGConfigDlg scope;
            avg_config::ShowConfigDialog("view");
        }
        IKScPlayer* player = app->GetScenarioPlayer();
        const std::string path = TextOf(player->GetSystemRoot(), "global_savedata/filename");
        ref_ptr<KLibSealStream> sealed = ref_ptr<KLibSealStream>::New();
        ref_ptr<IKCDBNode> saved = ref_ptr<KLibCDBNode>::New();
        if (sealed->Load(path.c_str(), true) && saved->Load(sealed.Get()) != 0) {
            savedSkip = TextOf(saved.Get(), "config/v2.0/control/message_skip");
            savedMode = TextOf(saved.Get(), "config/v2.0/control/history_mode");
        }
        handsOff.clear();
    };
    Play();
    EXPECT_EQ(next, steps.size());
    ASSERT_EQ(windowColours.size(), 3u);
    EXPECT_NE(windowColours[0], windowColours[1]);
    EXPECT_NE(windowColours[1], windowColours[2]);
    EXPECT_EQ(savedSkip, "all");
    EXPECT_EQ(savedMode, "multi");
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
}

// The window menu in a game, read from the menu the window shows and chosen
// as the menu loop chooses: the strip stands above the 1920 x 1080 client,
// whose size the screen-size line shows; in the game the game's items work;
// "テキストウィンドウ消去(&H)"
// hides the message window until a click; "ゲーム中断(&B)" asks, and N
// leaves the game on its page with no abort save written; "オートプレイ(&A)"
// starts auto-play and shows its check. After the game the bar is out of a
// game.
TEST_F(GameRunTest, TheWindowMenuFollowsTheGameAndItsCommandsActOnThePage) {
    fromStory = true;
    // As the program entry does: the save system answers "return", so an
    // abort that went ahead would leave the game for the title.
    ASSERT_EQ(PublishSaveCommands(*GetInterfaceMng()), S_OK);
    const std::vector<std::string> autoPlay = {"ゲーム(&G)", "オートプレイ(&A)"};
    const std::vector<std::string> history = {"ゲーム(&G)", "テキストログ表示(&L)"};
    const std::vector<std::string> saveNow = {"セーブ(&S)", "新規セーブ実行"};
    const std::vector<std::string> hide = {"表示(&V)", "テキストウィンドウ消去(&H)"};
    const std::vector<std::string> abortGame = {"ゲーム(&G)", "ゲーム中断(&B)"};
    const auto question = [] { return dynamic_cast<AvgCommonYesNo*>(RootChildAt(100000)); };
    const auto abortSaves = [] {
        std::size_t count = 0;
        const std::filesystem::path folder = platform::ToOsPath(GetAutoSaveFolder(false));
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().filename().string().rfind("abort", 0) == 0) ++count;
        return count;
    };
    bool asked = false;
    std::string pageAsked;
    std::string pageAfterNo;
    std::int32_t modeAfterNo = -1;
    std::size_t abortSavesAfterNo = 99;
    std::int32_t stripHeight = -1;
    platform::WindowRect client{};
    std::int32_t modeInGame = -1;
    std::vector<std::string> viewTexts;
    std::vector<ShownMenuItem> normal;
    bool hidden = false;
    bool shownAgain = false;
    ShownMenuItem autoPlayOn;
    std::int32_t modeAfter = -1;
    const auto read = [&](std::vector<ShownMenuItem>& into) {
        for (const auto* labels : {&autoPlay, &history, &saveNow}) into.push_back(ShownItem(app->Window(), *labels));
    };
    IKCDBNode* system = nullptr;
    AvgDirector* current = nullptr;
    bool armed = false;
    onPageBegins = [&](const std::string& text, IKScPlayer&) { armed = armed || text == kFirstStoryPage; };

    HandSteps steps;
    steps.Add([&] { return current->GetGameTextWindow()->IsWaitCursorShown(); });
    steps.Frames(5);
    steps.Add([&] {
        stripHeight = ClientTop();
        platform::GetClientRect(app->Window(), &client);
        modeInGame = app->GetWindow()->GetMenubar()->GetUserData();
        viewTexts = ShownTexts(app->Window(), "表示(&V)");
        read(normal);
        return true;
    });
    steps.Add([&] { return ChooseShownItem(app->Window(), hide); });
    steps.Add([&] { return system->GetLong("avg/window_hide/state") == 1 && FaderIdle(); });
    steps.Frames(10);
    steps.Add([&] {
        hidden = !current->GetGameTextWindow()->IsVisible();
        ClickAt(kClickX, kClickY);
        return true;
    });
    steps.Add([&] { return !IsBusy() && system->GetLong("avg/window_hide/state") == 0; });
    steps.Frames(10);
    steps.Add([&] {
        shownAgain = current->GetGameTextWindow()->IsVisible();
        pageAsked = pages.back().text;
        return ChooseShownItem(app->Window(), abortGame);
    });
    // The question runs its own frames inside the menu's command.
    steps.Add([&] { return question() && !question()->IsBusy(); });
    steps.Add([&] {
        asked = true;
        TapKey('N');
        return true;
    });
    steps.Add([&] { return !question() && !IsBusy(); });
    steps.Frames(10);
    steps.Add([&] {
        pageAfterNo = pages.back().text;
        modeAfterNo = app->GetWindow()->GetMenubar()->GetUserData();
        abortSavesAfterNo = abortSaves();
        return ChooseShownItem(app->Window(), autoPlay);
    });
    steps.Add([&] { return system->GetLong("avg/auto_play/state") == 1; });
    steps.Frames(2);
    steps.Add([&] {
        autoPlayOn = ShownItem(app->Window(), autoPlay);
        return true;
    });
    hands = [&](AvgDirector& director, IKScPlayer& player) {
        current = &director;
        system = player.GetSystemRoot();
        return armed && steps.Run();
    };
    afterRun = [&](GameRunApp& self) { modeAfter = self.GetWindow()->GetMenubar()->GetUserData(); };
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    ASSERT_TRUE(steps.Done()) << "stopped at step " << steps.At();

    EXPECT_EQ(stripHeight, 20);
    EXPECT_EQ(client.right - client.left, kScreenWidth);
    EXPECT_EQ(client.bottom - client.top, kScreenHeight);
    EXPECT_EQ(modeInGame, 4);
    EXPECT_NE(std::find(viewTexts.begin(), viewTexts.end(), "< 現在の画面:1920*1080 (100%) >"), viewTexts.end())
        << ::testing::PrintToString(viewTexts);
    ASSERT_EQ(normal.size(), 3u);
    for (const ShownMenuItem& item : normal) EXPECT_TRUE(item.found && !item.disabled) << item.text;
    EXPECT_EQ(normal[0].text, "オートプレイ(&A)\tP") << "the bound key after a tab";
    EXPECT_FALSE(normal[0].checked);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shownAgain);
    EXPECT_TRUE(asked) << "ゲーム中断(&B) asked nothing";
    EXPECT_EQ(pageAfterNo, pageAsked) << "N leaves the game on its page";
    EXPECT_EQ(modeAfterNo, 4) << "still in the game";
    EXPECT_EQ(abortSavesAfterNo, 0u) << "N writes no abort save";
    EXPECT_TRUE(autoPlayOn.checked);
    EXPECT_EQ(modeAfter, 2);
}

// The game run on the game's own player, as the program entry registers it.
class GameRunGamePlayerTest : public GameRunTest {
protected:
    HRESULT RegisterPlayer(IKInterfaceMng& mng) override {
        const HRESULT game = RegisterAvgScenarioFactory(mng);
        return FAILED(game) ? game : RegisterScenarioFactory(mng);
    }
};

// A system screen sets "%sysmode%" in a game: from the next frame on the
// window menu greys what must not run over it (auto-play, the text log, the
// saves and the quick-save submenu) and leaves the rest; cleared, the items
// work again on the next frame.
TEST_F(GameRunGamePlayerTest, SysmodeGreysTheItemsASystemScreenForbidsFromTheNextFrame) {
    fromStory = true;
    struct Item {
        std::vector<std::string> labels;
        bool greyedBySysmode;
    };
    const std::vector<Item> items = {
        {{"ゲーム(&G)", "オートプレイ(&A)"}, true},
        {{"ゲーム(&G)", "テキストログ表示(&L)"}, true},
        {{"セーブ(&S)", "新規セーブ実行"}, true},
        {{"セーブ(&S)", "セーブ画面(&S)..."}, true},
        {{"セーブ(&S)", "クイックセーブ(&Q)"}, true},
        {{"ゲーム(&G)", "スキップ開始(&S)"}, false},
        {{"ロード(&L)", "ロード画面(&L)..."}, false},
        {{"表示(&V)", "テキストウィンドウ消去(&H)"}, false},
    };
    const auto read = [&] {
        std::vector<ShownMenuItem> shown;
        for (const Item& item : items) shown.push_back(ShownItem(app->Window(), item.labels));
        return shown;
    };
    bool gamesPlayer = false;
    std::vector<ShownMenuItem> before;
    std::vector<ShownMenuItem> set;
    std::vector<ShownMenuItem> cleared;
    IKScPlayer* current = nullptr;
    AvgDirector* director = nullptr;
    bool armed = false;
    onPageBegins = [&](const std::string& text, IKScPlayer&) { armed = armed || text == kFirstStoryPage; };

    HandSteps steps;
    steps.Add([&] { return director->GetGameTextWindow()->IsWaitCursorShown(); });
    steps.Frames(5);
    steps.Add([&] {
        gamesPlayer = dynamic_cast<AvgScenario*>(current) != nullptr;
        before = read();
        current->SetFlag("%sysmode%", 1);
        return true;
    });
    steps.Add([&] {
        set = read();
        current->SetFlag("%sysmode%", 0);
        return true;
    });
    steps.Add([&] {
        cleared = read();
        return true;
    });
    hands = [&](AvgDirector& d, IKScPlayer& player) {
        director = &d;
        current = &player;
        return armed && steps.Run();
    };
    Play();
    EXPECT_EQ(runResult, S_OK);
    ASSERT_TRUE(steps.Done()) << "stopped at step " << steps.At();
    EXPECT_TRUE(gamesPlayer) << "the run plays on the game's player";
    ASSERT_EQ(before.size(), items.size());
    ASSERT_EQ(set.size(), items.size());
    ASSERT_EQ(cleared.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(platform::Cp932ToUtf8(items[i].labels.back()));
        EXPECT_TRUE(before[i].found && !before[i].disabled);
        EXPECT_EQ(set[i].disabled, items[i].greyedBySysmode) << "the frame after \"%sysmode%\" 1";
        EXPECT_FALSE(cleared[i].disabled) << "the frame after \"%sysmode%\" 0";
    }
}

// The dialog opened three times over a page: OK with nothing changed writes
// the global save file; "フルスクリーン表示" applied puts the display in full
// screen, and Cancel brings the window back with the configuration as at the
// opening and the file's bytes untouched, no temporary file beside it; an OK
// whose replacement of the file fails (its rename refused) keeps the former
// bytes, leaves no temporary file and tells the player, while the change
// holds in memory.
TEST_F(GameRunTest, ApplyThenCancelAndAFailedSaveLeaveTheGlobalSaveFileAsItWas) {
    fromStory = true;
    platform::SetDisplayModesForTesting({{1920, 1080, 32, 60}, {2560, 1600, 32, 60}});
    HandSteps sheet;
    everyFrame = [&] {
        if (ConfigSheetWindow()) sheet.Run();
    };
    bool fullAfterApply = false;
    sheet.Add([&] {
        PressSheetButton(platform::IDOK);
        return true;
    });
    sheet.Add([&] {
        PickInList(1100, 1);
        PressSheetButton(platform::ID_APPLY_NOW);
        return true;
    });
    sheet.Add([&] { return fullAfterApply = DisplayIsFullScreen(); });
    sheet.Add([&] {
        PressSheetButton(platform::IDCANCEL);
        return true;
    });
    sheet.Add([&] {
        PickInList(1205, 1);
        PressSheetButton(platform::IDOK);
        return true;
    });
    shotPage = kFirstStoryPage;
    handsOff = {kFirstStoryPage};
    std::string path;
    std::string saved;
    std::string afterCancel;
    std::string afterFailedSave;
    std::string screenAfterCancel;
    std::string historyMode;
    bool temporaryAfterCancel = true;
    bool temporaryAfterFailedSave = true;
    bool fullLater = true;
    int framesAfter = -1;
    onShot = [&](AvgDirector&) {
        IKScPlayer* player = app->GetScenarioPlayer();
        path = TextOf(player->GetSystemRoot(), "global_savedata/filename");
        const auto open = [](const char* page) {
            AVGConfigDlg scope;
            avg_config::ShowConfigDialog(page);
        };
        open("view");
        saved = FileBytes(path);
        open("view");
        afterCancel = FileBytes(path);
        temporaryAfterCancel = TemporaryBeside(path);
        screenAfterCancel = TextOf(player->GetConfigNode(), "view/screen");
        KLibAtomicFileStream::Faults faults;
        faults.failRename = true;
        KLibAtomicFileStream::SetFaultsForTesting(faults);
        open("control");
        KLibAtomicFileStream::SetFaultsForTesting({});
        afterFailedSave = FileBytes(path);
        temporaryAfterFailedSave = TemporaryBeside(path);
        historyMode = TextOf(player->GetConfigNode(), "control/history_mode");
        expectedBoxes = {GlobalDataNotWrittenBox(path)};
        framesAfter = 0;
    };
    // The mode the Cancel gave back holds some frames later.
    hands = [&](AvgDirector&, IKScPlayer&) {
        if (framesAfter < 0 || ++framesAfter != 30) return false;
        fullLater = DisplayIsFullScreen();
        handsOff.clear();
        return false;
    };
    Play();
    platform::SetDisplayModesForTesting({});
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    ASSERT_TRUE(sheet.Done()) << "stopped at step " << sheet.At();
    EXPECT_FALSE(saved.empty()) << "OK wrote the global save file";
    EXPECT_TRUE(fullAfterApply);
    EXPECT_FALSE(fullLater) << "Cancel brought the window back";
    EXPECT_EQ(screenAfterCancel, "window");
    EXPECT_EQ(afterCancel, saved) << "Cancel wrote nothing";
    EXPECT_FALSE(temporaryAfterCancel);
    EXPECT_EQ(afterFailedSave, saved) << "the failed replacement kept the former file";
    EXPECT_FALSE(temporaryAfterFailedSave);
    EXPECT_EQ(historyMode, "multi") << "the change holds in memory";
}

// The dialog's key, system and sound pages on the running game: at "input"
// the first key of "ページ進める:" becomes F2 while F2 for "システムメニュー:"
// is refused (its list shows its old key again), and after OK F2 advances
// the page; at "system" the disk usage counts the save files and captures
// the test wrote and the save folder's link starts the opener with the
// folder; at "sound" a drag and release of the sound-effect slider plays the
// chime once, of the voice slider a sample on channel 999, and Cancel gives
// the volumes back.
TEST_F(GameRunTest, TheKeySystemAndSoundPagesActOnTheRunningGame) {
    fromStory = true;
    constexpr std::uint8_t kF2 = 0x71;
    constexpr std::uint64_t kMegabyte = 1048576;
    std::vector<std::vector<std::string>> started;
    platform::SetStartProgramHookForTesting([&](const std::vector<std::string>& args) {
        started.push_back(args);
        return true;
    });
    HandSteps sheet;
    everyFrame = [&] {
        if (ConfigSheetWindow()) sheet.Run();
    };
    std::int32_t pushKey = -1;
    std::int32_t menuKey = -1;
    std::string menuLabel;
    std::string diskUsage;
    std::string userFolder;
    std::vector<std::string> played;
    bool voiceSample = false;
    std::int32_t seDuring = 0;
    IKCDBNode* config = nullptr;
    sheet.Add([&] {
        EXPECT_TRUE(PickLabel(1310, "F2"));
        pushKey = static_cast<std::int32_t>(config->GetLong("control/keyconf_push"));
        EXPECT_TRUE(PickLabel(1311, "F2"));
        menuKey = static_cast<std::int32_t>(config->GetLong("control/keyconf_menu"));
        menuLabel = SelectedLabel(1311);
        PressSheetButton(platform::IDOK);
        return true;
    });
    sheet.Add([&] {
        char text[128] = {};
        platform::GetWindowTextA(SheetItem(1401), text, sizeof text);
        diskUsage = text;
        platform::NMHDR header{SheetItem(1413), 1413, platform::NM_CLICK};
        ConfigPageDlgProc(SheetPage(), platform::WM_NOTIFY, 1413, reinterpret_cast<platform::LPARAM>(&header));
        PressSheetButton(platform::IDCANCEL);
        return true;
    });
    sheet.Add([&] {
        MoveThumb(1502, -5, platform::TB_THUMBTRACK);
        seDuring = static_cast<std::int32_t>(config->GetLong("sound/se"));
        MoveThumb(1502, -5, platform::TB_ENDTRACK);
        MoveThumb(1503, -1, platform::TB_THUMBTRACK);
        MoveThumb(1503, -1, platform::TB_ENDTRACK);
        return true;
    });
    sheet.Add([&] {
        voiceSample = SharedConfigVoiceMng() && SharedConfigVoiceMng()->IsPlaying(999);
        PressSheetButton(platform::IDCANCEL);
        return true;
    });
    shotPage = kFirstStoryPage;
    handsOff = {kFirstStoryPage};
    std::int32_t seBefore = 0;
    std::int32_t voiceBefore = 0;
    std::int32_t seAfter = 1;
    std::int32_t voiceAfter = 1;
    bool tapF2 = false;
    bool tapped = false;
    std::string pageAfterF2;
    onPageBegins = [&](const std::string& text, IKScPlayer&) {
        if (!tapped || !pageAfterF2.empty()) return;
        pageAfterF2 = text;
        handsOff.clear();
    };
    onShot = [&](AvgDirector&) {
        IKScPlayer* player = app->GetScenarioPlayer();
        config = player->GetConfigNode();
        {
            AVGConfigDlg scope;
            avg_config::ShowConfigDialog("input");
        }
        const KLibSpecialFolder* folders = app->GetSpecialFolder();
        userFolder = folders->GetFilePath("");
        // Bytes without a save header in the save list's folder are no save
        // and are not counted; a quick slot counts whatever lies in it.
        WriteBytes(folders->GetFilePath("SAVEDATA\\save20260101000000.sav"), 3 * kMegabyte);
        WriteBytes(folders->GetFilePath("QUICKSAVE\\qsave01.sav"), kMegabyte);
        WriteBytes(folders->GetScreenshotPath("cap1.jpg"), kMegabyte);
        {
            AVGConfigDlg scope;
            avg_config::ShowConfigDialog("system");
        }
        seBefore = static_cast<std::int32_t>(config->GetLong("sound/se"));
        voiceBefore = static_cast<std::int32_t>(config->GetLong("sound/voice"));
        ref_ptr<IKSeMng> realEffects;
        realEffects.ResetCom(KLibIfSingleton<IKSeMng>::Get(IID_IKSeMng));
        ASSERT_TRUE(realEffects.IsValid());
        ref_ptr<RecordingEffects> recording = ref_ptr<RecordingEffects>::New(realEffects.Get());
        KLibIfSingleton<IKSeMng>::Set(recording.Get(), IID_IKSeMng);
        {
            AVGConfigDlg scope;
            avg_config::ShowConfigDialog("sound");
        }
        KLibIfSingleton<IKSeMng>::Set(realEffects.Get(), IID_IKSeMng);
        played = recording->played;
        seAfter = static_cast<std::int32_t>(config->GetLong("sound/se"));
        voiceAfter = static_cast<std::int32_t>(config->GetLong("sound/voice"));
        tapF2 = true;
    };
    hands = [&](AvgDirector&, IKScPlayer&) {
        if (!tapF2 || IsBusy()) return false;
        tapF2 = false;
        tapped = true;
        TapKey(kF2);
        return true;
    };
    Play();
    platform::SetStartProgramHookForTesting(nullptr);
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    ASSERT_TRUE(sheet.Done()) << "stopped at step " << sheet.At();

    EXPECT_EQ(pushKey, kF2);
    EXPECT_EQ(menuKey, 27) << "F2 is held by the page advance";
    EXPECT_EQ(menuLabel, "ESC");
    EXPECT_EQ(pageAfterF2, kSecondStoryPage) << "F2 advanced the page";
    EXPECT_FALSE(Seen(kFirstStoryPage).clicked);

    EXPECT_EQ(diskUsage, DiskUsageText(2 * kMegabyte)) << "the quick slot and the capture";
    ASSERT_EQ(started.size(), 1u);
    ASSERT_FALSE(started[0].empty());
    EXPECT_EQ(started[0].front(), "xdg-open");
    EXPECT_TRUE(std::filesystem::equivalent(started[0].back(), platform::ToOsPath(userFolder))) << started[0].back();

    EXPECT_EQ(seDuring, -5) << "the level follows the thumb";
    EXPECT_EQ(played, std::vector<std::string>{"se/chime_home"});
    EXPECT_TRUE(voiceSample);
    EXPECT_EQ(seAfter, seBefore);
    EXPECT_EQ(voiceAfter, voiceBefore);
}

// The session's end (a logout's SIGTERM) on the story's first page with the
// data home full: the abort save cannot be written, yet nothing asks whether to
// quit without it (nobody is left to answer, and a kill may follow) and the
// game ends; only the global data's failure is told, as at any quit.
TEST_F(GameRunGamePlayerTest, TheSessionsEndOnAFullDiskAsksNothingAndEndsTheGame) {
    fromStory = true;
    std::string automatic;
    beforeRun = [&](GameRunApp& self) {
        const std::string global = TextOf(self.GetScenarioPlayer()->GetSystemRoot(), "global_savedata/filename");
        expectedBoxes = {GlobalDataNotWrittenBox(global)};
        automatic = GetAutoSaveFolder(false);
    };
    int pageFrames = -1;
    handsOff.insert(kFirstStoryPage);
    onPageBegins = [&](const std::string& text, IKScPlayer&) {
        if (text != kFirstStoryPage) return;
        pageFrames = 0;
        KLibAtomicFileStream::Faults full;
        full.writeLimit = 0;
        KLibAtomicFileStream::SetFaultsForTesting(full);
    };
    hands = [&](AvgDirector&, IKScPlayer&) {
        if (pageFrames >= 0 && ++pageFrames == 10) app->EndSession();
        return false;
    };
    Play();
    KLibAtomicFileStream::SetFaultsForTesting({});
    EXPECT_TRUE(WasShown(kFirstStoryPage));
    ASSERT_FALSE(automatic.empty());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(platform::ToOsPath(automatic), error))
        EXPECT_NE(entry.path().filename().string().rfind("abort", 0), 0u) << entry.path();
}

std::size_t AutomaticSaves(const std::string& root);

// Control skip held from the start runs the story's pages without
// transitions, voices or clicks; at the menu it is let go and the school
// taken, and after school the roof; that second menu ("nosave") leaves the
// first menu's automatic save the only one.
TEST_F(GameRunTest, ControlSkipRunsThePagesWithoutTransitionsToTheMenuAndTheSchool) {
    holdControl = true;
    menuChoice = 2;
    // Skipping reaches unread pages only when the player allows it.
    Play([](IKCDBNode& config) { config.SetString("control/message_skip", "all"); });
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "school");
    EXPECT_FALSE(WasShown(kParkPage));
    EXPECT_TRUE(WasShown(kSchoolPage));
    EXPECT_TRUE(WasShown(kPetalsPage));
    EXPECT_TRUE(WasShown(kAfterSchoolPage));
    EXPECT_TRUE(WasShown(kRoofPage));
    EXPECT_EQ(AutomaticSaves(home.Root()), 1u);

    for (const PageSeen* page : PagesFromTo(kFirstStoryPage, kMenuPage)) {
        const std::string name = platform::Cp932ToUtf8(page->text);
        EXPECT_FALSE(page->transition) << name;
        EXPECT_FALSE(page->voicePlayed) << name;
        EXPECT_FALSE(page->clicked) << name;
        EXPECT_LE(page->frames, 8) << name;
    }
    // Once let go the pages wait for clicks again, and change with
    // transitions.
    EXPECT_TRUE(Seen(kSchoolPage).clicked);
    EXPECT_TRUE(Seen(kSchoolPage).transition);
}

// A "quit" posted while the first page shows ends that page with 2, and the
// run with it: nothing after it is shown and no exit code is set.
TEST_F(GameRunTest, APostedQuitEndsTheRun) {
    onPageBegins = [](const std::string& text, IKScPlayer& player) {
        if (text == kMusicPage) player.PostRequest("quit", "");
    };
    handsOff = {kMusicPage};
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "");
    EXPECT_FALSE(Seen(kMusicPage).clicked);
    EXPECT_FALSE(WasShown(kWaitPage));
    EXPECT_FALSE(WasShown(kFirstStoryPage));
}

// A request posted while a macro's page shows cannot run there (requests run
// in the outermost loop only): the page ends by auto-play as any other, its
// wait cursor standing, and the request runs once the macro has returned,
// on the calling row's page. The pages between the staging pages and the
// story, which this does not examine, pass under the skip.
TEST_F(GameRunTest, ARequestPostedOnAMacrosPageWaitsForTheMacroWhileAutoPlayEndsThePage) {
    struct Case {
        const std::string& macroPage;
        const std::string& callingPage;
    };
    const Case cases[] = {{kStagingMacroPage, kStagingCallingPage}, {kStoryMacroPage, kStoryCallingPage}};
    std::vector<std::string> ranOn;
    bool passedToTheStory = false;
    const ref_ptr<KLibScRequestHandler> probe =
        MakeRequestHandler([&ranOn](const char*, const char*, IKScPlayer* player) {
            ranOn.push_back(TextOf(player->GetPageNode(), "text/text"));
            return KLIB_SC_SEQ_RESULT{1};
        });
    onPageBegins = [&](const std::string& text, IKScPlayer& player) {
        player.RegisterRequest("probe", probe.Get());
        const bool macroPage = std::any_of(std::begin(cases), std::end(cases),
                                           [&text](const Case& c) { return c.macroPage == text; });
        // Auto-play is on while a macro's page shows, and off elsewhere.
        player.GetSystemRoot()->SetLong("avg/auto_play/state", macroPage ? 1 : 0);
        if (macroPage) player.PostRequest("probe", text.c_str());
        // Once the staging pages' request has run, the pages between them
        // and the story pass under the skip; the story plays as ever.
        if (!passedToTheStory && ranOn.size() == 1 && text != kStagingCallingPage) {
            holdSkip = true;
            passedToTheStory = true;
        }
        if (text == kFirstStoryPage) holdSkip = false;
    };
    for (const Case& c : cases) handsOff.insert(c.macroPage);
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    std::vector<std::string> expectedRuns;
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Cp932ToUtf8(c.macroPage));
        const PageSeen& page = Seen(c.macroPage);
        EXPECT_FALSE(page.clicked);
        EXPECT_TRUE(page.cursorShown);
        EXPECT_TRUE(page.autoPlayAtEnd);
        EXPECT_GE(Duration(c.macroPage), static_cast<std::uint32_t>(page.autoWaitMs));
        EXPECT_LT(Duration(c.macroPage), static_cast<std::uint32_t>(page.autoWaitMs) + 1500u);
        expectedRuns.push_back(c.callingPage);
    }
    EXPECT_EQ(ranOn, expectedRuns);
}

// The transition pages each run their transition; the wave pages make the
// screen waver over the school's red marker while the distortion runs, and
// show the plain picture again once it has faded out and left the tree.
TEST_F(GameRunTest, TheTransitionPagesRunTheirTransitionsAndTheWavePagesWaver) {
    // Points around the red marker whose colour differs from the plain
    // background's.
    const auto wavering = [this] {
        int moved = 0;
        for (std::int32_t y = 100; y < 300; y += 2)
            for (std::int32_t x = 140; x < 340; x += 2)
                moved += Presented(x, y) != (BackgroundColourAt(kBgSchool, x, y) & 0xFFFFFFu) ? 1 : 0;
        return moved;
    };
    const auto distortions = [] {
        int count = 0;
        ref_ptr<KLibRootJob> root = Published<KLibRootJob>(IID_KLibRootJob);
        if (!root) return -1;
        KLibJob::EnumHandle* cursor = root->EnumChildren();
        while (KLibJob* child = root->NextChild(cursor))
            if (dynamic_cast<KLibEffectDistortion*>(child)) ++count;
        root->EndEnumChildren(cursor);
        return count;
    };
    int movedWhileRunning = -1;
    int distortionsWhileRunning = -1;
    onPageBegins = [&](const std::string& text, IKScPlayer&) {
        if (text == "ゆらめき：揺らぎが消えていく。") {
            movedWhileRunning = wavering();
            distortionsWhileRunning = distortions();
        }
    };
    int movedAfter = -1;
    int distortionsAfter = -1;
    shotPage = "ゆらめき：元の景色。";
    onShot = [&](AvgDirector&) {
        movedAfter = wavering();
        distortionsAfter = distortions();
    };
    Play();
    EXPECT_EQ(runResult, S_OK);
    for (const char* text :
         {"場面転換：クロスフェード。", "場面転換：緩急つきのクロスフェード。", "場面転換：ルール画像のクロスフェード。",
          "場面転換：アルファマップのクロスフェード。", "場面転換：逆向きのルールクロスフェード。", "場面転換：ぼかし。",
          "場面転換：回転。", "場面転換：イベント絵から次のイベント絵へズーム。", "場面転換：パネル。",
          "場面転換：同じ背景の中をズーム。", "場面転換：ブロック。", "場面転換：ブラインドのワイプ。",
          "場面転換：きらきらワイプ。", "場面転換：ホワイトアウト。", "場面転換：ホワイトイン。", "場面転換：ラスター。",
          "場面転換：表にない言葉はクロスフェード。"})
        EXPECT_TRUE(Seen(text).transition) << platform::Cp932ToUtf8(text);
    EXPECT_EQ(distortionsWhileRunning, 1);
    EXPECT_GT(movedWhileRunning, 0);
    EXPECT_EQ(distortionsAfter, 0);
    EXPECT_EQ(movedAfter, 0);
}

// --- The gallery ---

// The jobs of a type under the root job, in the tree's order.
template <class T>
std::vector<T*> OnRoot() {
    std::vector<T*> found;
    ref_ptr<KLibRootJob> root = PublishedService<KLibRootJob>(IID_KLibRootJob);
    if (!root) return found;
    KLibJob::EnumHandle* cursor = root->EnumChildren();
    while (KLibJob* child = root->NextChild(cursor))
        if (auto* typed = dynamic_cast<T*>(child)) found.push_back(typed);
    root->EndEnumChildren(cursor);
    return found;
}

// The automatic and abort saves under the test's home.
std::size_t AutomaticSaves(const std::string& root) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("auto", 0) == 0 || name.rfind("abort", 0) == 0) ++count;
    }
    return count;
}

// The park's branch shows CGs 1000 and 1001 and passes the scene
// "park_walk"; then the game flow's gallery command opens the gallery as the
// title would: the first tab's CG item shows the thumbnail of 1000 and its
// percentage counts up to the list's share; the viewer shows 1000, then
// 1001, and a third click returns; the scene tab replays the scene's two
// pages with the replay director and no automatic save; the white fade
// brings the gallery back; "next" twice wraps the music to track 1; Escape
// closes the gallery.
TEST_F(GameRunTest, TheGalleryShowsTheParkBranchsCgsReplaysItsSceneAndPlaysTheMusic) {
    fromStory = true;
    const std::string kRainbowPage = "噴水に虹が架かったよ。";
    mostFrames = 12000;
    menuChoice = 1;
    afterRun = [](GameRunApp& self) {
        ASSERT_EQ(PublishGameShellServices(*GetInterfaceMng()), S_OK);
        std::string path;
        self.CarryOutTitleResult(kTitleGallery, path);
        GetInterfaceMng()->RegisterInstance(IID_IKGameShellServices, nullptr);
    };

    enum class Step { kOpening, kFirstPicture, kSecondPicture, kBackFromViewer, kSceneTab, kReplay, kNext, kNextAgain,
                      kClosing };
    Step step = Step::kOpening;
    int settled = 0;  // frames without a running transition
    // What the gallery showed.
    bool itemEnabled = false;
    std::uint32_t thumbnailColour = 0;
    std::int32_t completion = -1;
    std::int32_t countedTo = -1;
    std::int32_t shownLater = -1;
    bool firstPicture = false;
    bool secondPicture = false;
    bool viewerClosed = false;
    std::size_t savesBeforeReplay = 0;
    std::size_t savesAfterReplay = 99;
    std::int32_t memoryFlagOnReplay = -1;
    std::int32_t replayDirectorFlag = -1;
    bool galleryBack = false;
    std::vector<std::int32_t> tracks;
    int countFrames = 0;

    const auto centreOf = [](AVGPtButton* button) {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        button->GetPositionXY(x, y);
        button->GetSize(w, h);
        return KLibPoint{x + w / 2, y + h / 2};
    };
    onPageBegins = [&](const std::string& text, IKScPlayer& player) {
        if (step != Step::kReplay || text != kWalkPage) return;
        memoryFlagOnReplay = player.GetFlag("%memory%");
        if (auto* director = dynamic_cast<AvgDirector*>(player.GetDirector()))
            replayDirectorFlag = director->GetConstructorFlag() ? 1 : 0;
    };
    onIdleFrame = [&] {
        ref_ptr<IKDisplay> display = Published<IKDisplay>(IID_IKDisplay);
        const bool fading = display && display->GetSceneFader() && display->GetSceneFader()->IsRunning();
        settled = fading ? 0 : settled + 1;
        const std::vector<MemThumbCgListMenu*> cgLists = OnRoot<MemThumbCgListMenu>();
        const std::vector<MemThumbEvListMenu*> sceneLists = OnRoot<MemThumbEvListMenu>();
        const std::vector<PercSprite*> percents = OnRoot<PercSprite>();
        const std::vector<MotherSp*> viewer = OnRoot<MotherSp>();
        const std::vector<MemoryBtnControl*> music = OnRoot<MemoryBtnControl>();
        switch (step) {
        case Step::kOpening: {
            if (cgLists.size() != 4 || percents.size() != 8 || settled < 3) return;
            if (percents[0]->GetCountState() != PercSprite::kIdle || percents[0]->GetShownValue() < 0) return;
            if (countedTo < 0) {
                MemCgThumbItem* item = cgLists[0]->GetCgItem(1);
                if (!item) return;
                itemEnabled = item->IsEnable();
                std::int32_t x = 0, y = 0;
                item->GetPositionXY(x, y);
                thumbnailColour = Presented(x + kGalleryThumbRect.left + 100, y + kGalleryThumbRect.top + 50);
                completion = cgLists[0]->GetCompletion();
                countedTo = percents[0]->GetShownValue();
                return;
            }
            if (++countFrames < 10) return;
            shownLater = percents[0]->GetShownValue();
            const KLibPoint at = centreOf(cgLists[0]->GetCgItem(1));
            ClickAt(at.x, at.y);
            step = Step::kFirstPicture;
            return;
        }
        case Step::kFirstPicture:
            if (viewer.empty() || settled < 3) return;
            firstPicture = Presented(960, 60) == (kEvGallery[0].areas[0].colour & 0xFFFFFFu);
            ClickAt(960, 300);
            step = Step::kSecondPicture;
            return;
        case Step::kSecondPicture:
            if (viewer.empty() || settled < 3) return;
            if (Presented(960, 60) != (kEvGallery[1].areas[0].colour & 0xFFFFFFu)) return;
            secondPicture = true;
            ClickAt(960, 300);
            step = Step::kBackFromViewer;
            return;
        case Step::kBackFromViewer: {
            if (!viewer.empty() || cgLists.size() != 4 || settled < 3) return;
            viewerClosed = true;
            const LayoutRect tab = GalleryTabRect(kGalleryCharacters);
            ClickAt((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
            step = Step::kSceneTab;
            return;
        }
        case Step::kSceneTab:
            if (sceneLists.size() != 4 || !sceneLists[0]->IsVisible() || settled < 3) return;
            savesBeforeReplay = AutomaticSaves(home.Root());
            if (auto* item = dynamic_cast<AVGPtButton*>(sceneLists[0]->GetItem(0))) {
                const KLibPoint at = centreOf(item);
                ClickAt(at.x, at.y);
            }
            step = Step::kReplay;
            return;
        case Step::kReplay:
            if (music.empty() || sceneLists.empty() || settled < 5 || memoryFlagOnReplay < 0) return;
            galleryBack = true;
            savesAfterReplay = AutomaticSaves(home.Root());
            tracks.push_back(music[0]->GetCurrent());
            {
                const LayoutRect next = GalleryMusicButtonRect(3);
                ClickAt((next.left + next.right) / 2, (next.top + next.bottom) / 2);
            }
            step = Step::kNext;
            return;
        case Step::kNext:
        case Step::kNextAgain: {
            if (music.empty() || music[0]->GetCurrent() == tracks.back()) return;
            tracks.push_back(music[0]->GetCurrent());
            if (step == Step::kNextAgain) {
                TapKey(platform::VK_ESCAPE);
                step = Step::kClosing;
                return;
            }
            const LayoutRect next = GalleryMusicButtonRect(3);
            ClickAt((next.left + next.right) / 2, (next.top + next.bottom) / 2);
            step = Step::kNextAgain;
            return;
        }
        case Step::kClosing:
            return;
        }
    };
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    EXPECT_TRUE(itemEnabled);
    EXPECT_EQ(thumbnailColour, kGalleryThumbnails[2].colour & 0xFFFFFFu);
    EXPECT_GT(completion, 0);
    EXPECT_EQ(countedTo, completion);
    EXPECT_EQ(shownLater, completion);
    EXPECT_TRUE(firstPicture);
    EXPECT_TRUE(secondPicture);
    EXPECT_TRUE(viewerClosed);
    // The scene's two pages, once in the game and once in the replay.
    EXPECT_EQ(std::count_if(pages.begin(), pages.end(), [&](const PageSeen& p) { return p.text == kWalkPage; }), 2);
    EXPECT_EQ(std::count_if(pages.begin(), pages.end(), [&](const PageSeen& p) { return p.text == kRainbowPage; }),
              2);
    EXPECT_EQ(memoryFlagOnReplay, 1);
    EXPECT_EQ(replayDirectorFlag, 1);
    EXPECT_TRUE(galleryBack);
    EXPECT_EQ(savesAfterReplay, savesBeforeReplay);
    EXPECT_EQ(tracks, (std::vector<std::int32_t>{1, 2, 1}));
    EXPECT_EQ(step, Step::kClosing);
    EXPECT_TRUE(OnRoot<MemThumbCgListMenu>().empty());
}

// The backlog opened with Page Up over the first staging page: it shows the
// page before it (the flag pages' pause page joined to the next one) with
// that page's scene rebuilt behind, replays its two voice steps one after
// the other (by itself, then by "play"), pages older with cursor Up to the
// page whose voice is two files sounding together, steps aside with Space
// until the next press, and gives the page back with Esc: its frame and its
// stands as before. The game then passes the rest of its pages under the
// skip to its end.
TEST_F(GameRunTest, TheBacklogPagesReplaysStepsAsideAndGivesThePageBack) {
    struct Look {
        std::int32_t index = -1;
        std::string text;
        std::uint32_t plane = 0;
        bool play = false;
        std::uint32_t marker = 0;
        // The screen where the scene's red marker and its sky lie.
        std::uint32_t sceneMarker = 0;
        std::uint32_t sceneSky = 0;
    };
    std::vector<Look> looks;
    // The replay's steps still queued in each frame in which a voice
    // sounds, one entry per change.
    std::vector<std::size_t> queued;
    std::size_t mostVoices = 0;
    bool hiddenBackground = false;
    bool hiddenWindow = false;
    std::uint32_t hiddenMarker = 0;
    bool shownAgain = false;
    Shot before;
    Shot after;
    std::int32_t activeAfter = -1;
    bool windowShownAfter = false;

    AvgDirector* current = nullptr;
    bool armed = false;
    onPageBegins = [&](const std::string& text, IKScPlayer&) { armed = armed || text == kChimePage; };
    const auto look = [&] {
        Look seen;
        if (HistoyScreenJob* job = Backlog()) {
            seen.index = job->GetIndex();
            seen.text = job->GetTextWindow()->GetPageText();
        }
        seen.plane = BackgroundPlaneAt(*current, 240, 200);
        if (AvgHistoryToolbarButton* play = BacklogButton("play")) seen.play = play->IsEnable();
        seen.marker = Presented(kHistoryMarkerA.left + 4, kHistoryMarkerA.top + 4);
        seen.sceneMarker = Presented(240, 200);
        seen.sceneSky = Presented(700, 400);
        looks.push_back(seen);
    };
    const auto replayOver = [&] {
        HistoyScreenJob* job = Backlog();
        return job && !job->GetVoiceJob()->HasParent() && !current->GetVoiceMng()->IsPlaying(-1);
    };
    const auto backlogAtRest = [&] { return Backlog() && FaderIdle() && !IsBusy(); };

    HandSteps steps;
    steps.Add([&] { return current->GetGameTextWindow()->IsWaitCursorShown(); });
    steps.Frames(30);
    steps.Add([&] {
        before = TakeShot(*current);
        TapKey(kPageUpKey);
        return true;
    });
    steps.Add(backlogAtRest);
    steps.Frames(5);
    steps.Add([&] {
        look();
        return true;
    });
    steps.Add(replayOver);
    steps.Add([&] {
        queued.push_back(99);  // the automatic replay ends here
        ClickAt(ToolButtonCentre("play").x, ToolButtonCentre("play").y);
        return true;
    });
    steps.Add([&] { return !IsBusy() && Backlog() && Backlog()->GetVoiceJob()->HasParent(); });
    steps.Add(replayOver);
    for (int older = 0; older < 2; ++older) {
        steps.Add([&] {
            TapKey(platform::VK_UP);
            return true;
        });
        steps.Add(backlogAtRest);
        steps.Frames(30);
        steps.Add([&] {
            look();
            return true;
        });
    }
    steps.Add([&] {
        TapKey(platform::VK_SPACE);
        return true;
    });
    steps.Add([&] { return !IsBusy() && FaderIdle(); });
    steps.Frames(20);
    steps.Add([&] {
        auto* background = dynamic_cast<KLibSprite*>(RootChildAt(kHistoryBackgroundKey));
        hiddenBackground = background && !background->IsVisible();
        hiddenWindow = !Backlog()->GetTextWindow()->IsVisible();
        hiddenMarker = Presented(kHistoryMarkerA.left + 4, kHistoryMarkerA.top + 4);
        TapKey(platform::VK_SPACE);
        return true;
    });
    steps.Add(backlogAtRest);
    steps.Frames(20);
    steps.Add([&] {
        auto* background = dynamic_cast<KLibSprite*>(RootChildAt(kHistoryBackgroundKey));
        shownAgain = background && background->IsVisible() && Backlog()->GetTextWindow()->IsVisible();
        TapKey(platform::VK_ESCAPE);
        return true;
    });
    // Closed once the job is gone from both its keys, the screen inactive
    // and the fade back to the page over.
    steps.Add([&] {
        return !Backlog() && !RootChildAt(kHistoryClosingJobKey) && FaderIdle() && !IsBusy() &&
               app->GetScenarioPlayer()->GetLocalNode()->GetLong("system/history/active") == 0;
    });
    steps.Frames(30);
    steps.Add([&] {
        after = TakeShot(*current);
        activeAfter = app->GetScenarioPlayer()->GetLocalNode()->GetLong("system/history/active");
        windowShownAfter = current->GetGameTextWindow()->IsVisible();
        holdSkip = true;
        return true;
    });

    hands = [&](AvgDirector& director, IKScPlayer&) {
        current = &director;
        if (!armed) return false;
        if (HistoyScreenJob* job = Backlog(); job && director.GetVoiceMng()->IsPlaying(-1)) {
            const std::size_t left = job->GetVoiceJob()->GetSteps().size();
            if (queued.empty() || queued.back() != left) queued.push_back(left);
            if (looks.size() >= 2) mostVoices = std::max(mostVoices, director.GetVoiceMng()->GetVoiceCount());
        }
        return steps.Run();
    };
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    ASSERT_TRUE(steps.Done()) << "stopped at step " << steps.At();

    const std::uint32_t school = BackgroundColourAt(kBgSchool, 240, 200) & 0xFFFFFFu;
    const std::uint32_t markerA = kHistoryMarkerColourA & 0xFFFFFFu;
    ASSERT_EQ(looks.size(), 3u);
    // It opens on the page before the newest, and pages older from there.
    EXPECT_EQ(looks[0].index, 1);
    EXPECT_EQ(looks[0].text, kPausePage + kSilencePage);
    EXPECT_TRUE(looks[0].play);
    EXPECT_EQ(looks[1].index, 2);
    EXPECT_EQ(looks[1].text, kWaitPage);
    EXPECT_FALSE(looks[1].play) << "a page without voice";
    EXPECT_EQ(looks[2].index, 3);
    EXPECT_EQ(looks[2].text, kMusicPage);
    EXPECT_TRUE(looks[2].play);
    // The scene shows through the backlog's panel: each colour of it as the
    // panel dims it, never one backdrop over all.
    const auto dimmed = [](std::uint32_t scene) { return HistoryScreenOver(scene & 0xFFFFFFu); };
    const auto near = [](std::uint32_t shown, std::uint32_t expected) {
        for (int shift : {16, 8, 0})
            if (std::abs(static_cast<int>((shown >> shift) & 0xFFu) - static_cast<int>((expected >> shift) & 0xFFu)) > 2)
                return false;
        return true;
    };
    const std::uint32_t sceneMarker = dimmed(BackgroundColourAt(kBgSchool, 240, 200));
    const std::uint32_t sceneSky = dimmed(BackgroundColourAt(kBgSchool, 700, 400));
    for (const Look& seen : looks) {
        EXPECT_EQ(seen.plane, school) << "the page's scene rebuilt behind";
        EXPECT_EQ(seen.marker, markerA) << "the backlog's own picture on screen";
        EXPECT_TRUE(near(seen.sceneMarker, sceneMarker))
            << std::hex << seen.sceneMarker << " where the scene's marker shows through as " << sceneMarker;
        EXPECT_TRUE(near(seen.sceneSky, sceneSky))
            << std::hex << seen.sceneSky << " where the scene's sky shows through as " << sceneSky;
    }
    // Two steps, one after the other, each time: the first sounds with the
    // second queued, then the second alone.
    EXPECT_EQ(queued, (std::vector<std::size_t>{1, 0, 99, 1, 0})) << ::testing::PrintToString(queued);
    EXPECT_EQ(mostVoices, 2u) << "the two files of one step sound together";

    // Space steps the screen aside until the next press.
    EXPECT_TRUE(hiddenBackground);
    EXPECT_TRUE(hiddenWindow);
    EXPECT_NE(hiddenMarker, markerA);
    EXPECT_TRUE(shownAgain);

    // Esc: the page as it was.
    EXPECT_EQ(activeAfter, 0);
    EXPECT_TRUE(windowShownAfter);
    EXPECT_EQ(after.redMarker, before.redMarker);
    EXPECT_EQ(after.redMarker, school);
    EXPECT_EQ(after.blueMarker, before.blueMarker);
    EXPECT_EQ(after.body, before.body);
    EXPECT_EQ(after.stands, before.stands);
    EXPECT_EQ(after.textChars, before.textChars);
    EXPECT_EQ(after.textInk, before.textInk);
}

// The backlog opened on a later page: two records back, "load" clicked and
// the question answered with N (the backlog stays), then "load" again and
// Y. The run ends, and the next one
// starts from that page: the pages after it are played once more up to the
// chime page, and the game passes the rest under the skip to its end.
TEST_F(GameRunTest, TheBacklogResumesTheGameFromAnEarlierPage) {
    AvgDirector* current = nullptr;
    bool armed = false;
    std::int32_t firstIndex = -1;
    std::string firstText;
    std::int32_t chosenIndex = -1;
    std::string chosenText;
    bool loadEnabled = false;
    int asked = 0;
    std::int32_t indexAfterNo = -1;

    HandSteps steps;
    steps.Add([&] { return current->GetGameTextWindow()->IsWaitCursorShown(); });
    steps.Frames(5);
    steps.Add([&] {
        TapKey(kPageUpKey);
        return true;
    });
    steps.Add([&] { return Backlog() && FaderIdle() && !IsBusy(); });
    steps.Add([&] {
        firstIndex = Backlog()->GetIndex();
        firstText = Backlog()->GetTextWindow()->GetPageText();
        TapKey(platform::VK_UP);
        return true;
    });
    steps.Add([&] { return !IsBusy() && FaderIdle(); });
    steps.Frames(30);
    steps.Add([&] {
        chosenIndex = Backlog()->GetIndex();
        chosenText = Backlog()->GetTextWindow()->GetPageText();
        if (AvgHistoryToolbarButton* load = BacklogButton("load")) loadEnabled = load->IsEnable();
        ClickAt(ToolButtonCentre("load").x, ToolButtonCentre("load").y);
        return true;
    });
    const auto question = [] { return dynamic_cast<AvgCommonYesNo*>(RootChildAt(kHistoryQuestionKey)) != nullptr; };
    // Answered N first: the backlog stays on its page.
    steps.Add(question);
    steps.Frames(30);
    steps.Add([&] {
        ++asked;
        TapKey(static_cast<std::uint8_t>(AvgCommonYesNo::kActionNo));
        return true;
    });
    steps.Add([&] { return !IsBusy() && !question(); });
    // The pointer leaves the button and comes back, as a player's would.
    steps.Add([&] {
        platform::PushPointerMoveForTesting(app->Window(), kClickX, ClientTop() + kClickY);
        return true;
    });
    steps.Frames(10);
    steps.Add([&] {
        indexAfterNo = Backlog() ? Backlog()->GetIndex() : -1;
        ClickAt(ToolButtonCentre("load").x, ToolButtonCentre("load").y);
        return true;
    });
    steps.Add(question);
    steps.Frames(30);
    steps.Add([&] {
        ++asked;
        TapKey(static_cast<std::uint8_t>(AvgCommonYesNo::kActionYes));
        return true;
    });
    steps.Add([&] { return !IsBusy(); });

    hands = [&](AvgDirector& director, IKScPlayer&) {
        current = &director;
        return armed && steps.Run();
    };
    // Once the resumed run has played the chime page again, the pages left
    // pass under the skip.
    onPageBegins = [&](const std::string& text, IKScPlayer&) {
        armed = armed || text == kWindPage;
        holdSkip = holdSkip || (steps.Done() && text == kChimePage);
    };
    mostFrames = 3 * kMostFrames;
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    ASSERT_TRUE(steps.Done()) << "stopped at step " << steps.At();
    EXPECT_EQ(firstIndex, 1);
    EXPECT_EQ(firstText, kChimePage);
    EXPECT_EQ(chosenIndex, 2);
    EXPECT_EQ(chosenText, kPausePage + kSilencePage);
    EXPECT_TRUE(loadEnabled);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(indexAfterNo, 2) << "answered no, the backlog stays on the page";

    // After the wind page the game went back to the flag pages' pause page
    // and played on from there through the staging pages once more.
    std::vector<std::string> texts;
    for (const PageSeen& page : pages) texts.push_back(page.text);
    const auto wind = std::find(texts.begin(), texts.end(), kWindPage);
    ASSERT_NE(wind, texts.end());
    const auto back = std::find_if(wind, texts.end(), [](const std::string& text) {
        return text == kPausePage || text == kSilencePage;
    });
    ASSERT_NE(back, texts.end()) << "no page of the chosen record after the wind page";
    EXPECT_NE(std::find(back, texts.end(), kChimePage), texts.end());
    EXPECT_NE(std::find(back, texts.end(), kFirstStoryPage), texts.end());
}

// The backlog's page list: "mode" on the backlog over a later page fades in
// every page read as a framed entry, the page on screen lowest at the bottom
// of the page area with the older ones above it, each with its text and a
// thumbnail of its screen; a wheel notch and the up button scroll it by one
// step each; a click on an entry shows that page in the screen's message
// window; Esc leaves, and the game passes the rest of its pages under the
// skip to its end.
TEST_F(GameRunTest, TheBacklogsPageListShowsThePagesReadAndScrolls) {
    AvgDirector* current = nullptr;
    bool armed = false;
    onPageBegins = [&](const std::string& text, IKScPlayer&) { armed = armed || text == kWindPage; };
    std::vector<std::string> texts;
    std::int32_t bottomOfNewest = -1;
    std::int32_t topOfNewest = -1;
    std::int32_t bottomOfOlder = -1;
    bool thumbnailShown = false;
    std::int32_t afterWheel = -1;
    std::int32_t afterButton = -1;
    std::string shownAfterClick;
    std::int32_t indexAfterClick = -1;
    bool loadOffered = false;
    std::string modeAfter;
    AvgHistoryPageview* list = nullptr;
    const auto entry = [&](std::int32_t i) {
        return list && list->GetContainer() ? list->GetContainer()->GetTypedItem(i) : nullptr;
    };
    const auto centreOf = [](KLibSprite* sprite, std::int32_t dx, std::int32_t dy) {
        const KLibVector3* at = sprite->GetPositionPtr();
        return KLibPoint{static_cast<std::int32_t>(at->x) + dx, static_cast<std::int32_t>(at->y) + dy};
    };

    HandSteps steps;
    steps.Add([&] { return current->GetGameTextWindow()->IsWaitCursorShown(); });
    steps.Frames(5);
    steps.Add([&] {
        TapKey(kPageUpKey);
        return true;
    });
    steps.Add([&] { return Backlog() && FaderIdle() && !IsBusy(); });
    steps.Add([&] {
        ClickAt(ToolButtonCentre("mode").x, ToolButtonCentre("mode").y);
        return true;
    });
    steps.Add([&] {
        list = Backlog() ? Backlog()->GetPageList() : nullptr;
        return !IsBusy() && list && list->GetFadeState() == AvgHistoryPageview::kShown;
    });
    // Every entry prepared, thumbnails included (their workers run in real
    // time).
    steps.Add([&] {
        for (std::int32_t i = 0; i < list->GetItemCount(); ++i)
            if (!entry(i) || entry(i)->GetWorkerState() != AvgListParts::kWorkerJoined) {
                platform::Sleep(2);
                return false;
            }
        return true;
    });
    steps.Frames(30);
    steps.Add([&] {
        for (std::int32_t i = 0; i < list->GetItemCount() && i < 4; ++i) texts.push_back(entry(i)->GetText());
        KLibSprite* newest = entry(0);
        bottomOfNewest = static_cast<std::int32_t>(newest->GetPositionPtr()->y) + newest->GetSizePtr()->height;
        topOfNewest = static_cast<std::int32_t>(newest->GetPositionPtr()->y);
        KLibSprite* older = entry(1);
        bottomOfOlder = static_cast<std::int32_t>(older->GetPositionPtr()->y) + older->GetSizePtr()->height;
        if (AvgHistoryThumbSprite* thumb = entry(1)->GetThumbnail())
            thumbnailShown = thumb->IsVisible() && thumb->GetOpacity() == 255 && thumb->GetPicture();
        platform::PushWheelEventForTesting(app->Window(), 1, 960, ClientTop() + 400);
        return true;
    });
    steps.Frames(15);
    steps.Add([&] {
        afterWheel = list->GetScrollTarget();
        const KLibPoint up{kHistoryButtonUp.left + 20, kHistoryButtonUp.top + 20};
        ClickAt(up.x, up.y);
        return true;
    });
    steps.Add([&] { return !IsBusy(); });
    steps.Frames(15);
    steps.Add([&] {
        afterButton = list->GetScrollTarget();
        // The middle of entry 1's text.
        const KLibPoint at = centreOf(entry(1), kHistoryPageText.left + 200, kHistoryPageText.top + 30);
        ClickAt(at.x, at.y);
        return true;
    });
    steps.Add([&] { return !IsBusy(); });
    steps.Frames(10);
    steps.Add([&] {
        indexAfterClick = Backlog()->GetIndex();
        shownAfterClick = Backlog()->GetTextWindow()->GetPageText();
        loadOffered = entry(2)->GetLoadButton() != nullptr && entry(0)->GetLoadButton() == nullptr;
        TapKey(platform::VK_ESCAPE);
        return true;
    });
    steps.Add([&] { return !Backlog() && !IsBusy(); });
    steps.Frames(30);
    steps.Add([&] {
        const char* mode = app->GetScenarioPlayer()->GetConfigNode()->GetString("control/history_mode");
        modeAfter = mode ? mode : "";
        holdSkip = true;
        return true;
    });

    hands = [&](AvgDirector& director, IKScPlayer&) {
        current = &director;
        return armed && steps.Run();
    };
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    ASSERT_TRUE(steps.Done()) << "stopped at step " << steps.At();

    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], kWindPage);
    EXPECT_EQ(texts[1], kChimePage);
    EXPECT_EQ(texts[2], kPausePage + kSilencePage);
    EXPECT_EQ(bottomOfNewest, kHistoryPageArea.bottom) << "the page on screen at the bottom";
    EXPECT_EQ(bottomOfOlder, topOfNewest - 10) << "the older page right above it";
    EXPECT_TRUE(thumbnailShown);
    EXPECT_EQ(afterWheel, 108) << "one notch: a tenth of the screen";
    EXPECT_EQ(afterButton, 216);
    EXPECT_EQ(indexAfterClick, 1);
    EXPECT_EQ(shownAfterClick, kChimePage);
    EXPECT_TRUE(loadOffered) << "an older page offers loading, the page on screen does not";
    EXPECT_EQ(modeAfter, "multi") << "the next opening starts in the mode last used";
}

// The colour of the picture at the point of the 1920 × 1080 screen it
// shows reduced; 0xDEADBEEF without a picture.
std::uint32_t ReducedAt(IKBg* picture, std::int32_t x, std::int32_t y) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!picture || FAILED(picture->GetSize(&width, &height)) || width <= 0 || height <= 0) return 0xDEADBEEFu;
    return picture->GetLines()[y * height / kScreenHeight][x * width / kScreenWidth] & 0xFFFFFFu;
}

// Within a JPEG's and two reductions' error of the colour, per channel.
bool Near(std::uint32_t colour, std::uint32_t expected) {
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>(colour >> shift & 255);
        const int b = static_cast<int>(expected >> shift & 255);
        if (a - b > 24 || b - a > 24) return false;
    }
    return true;
}

// The page list over the wind page: each entry's thumbnail is its page's
// screen (the school's markers; Hana redrawn on the pause page, none on the
// chime page); a click on an entry's load button asks to resume there
// (answered N, the list stays), a double-click on the entry asks again, and
// Y resumes the game at that page, from which the game passes the rest of its
// pages under the skip to its end.
TEST_F(GameRunTest, TheBacklogsPageListResumesByLoadButtonAndDoubleClick) {
    AvgDirector* current = nullptr;
    bool armed = false;
    AvgHistoryPageview* list = nullptr;
    const auto entry = [&](std::int32_t i) {
        return list && list->GetContainer() ? list->GetContainer()->GetTypedItem(i) : nullptr;
    };
    // A point of a sprite's own area, in screen units.
    const auto pointIn = [](KLibSprite* parent, KLibSprite* child, std::int32_t dx, std::int32_t dy) {
        const KLibVector3* at = parent->GetPositionPtr();
        const KLibVector3* in = child ? child->GetPositionPtr() : nullptr;
        return KLibPoint{static_cast<std::int32_t>(at->x + (in ? in->x : 0.0f)) + dx,
                         static_cast<std::int32_t>(at->y + (in ? in->y : 0.0f)) + dy};
    };
    const auto question = [] { return dynamic_cast<AvgCommonYesNo*>(RootChildAt(kHistoryQuestionKey)) != nullptr; };
    struct Thumb {
        std::uint32_t red = 0, blue = 0, middle = 0;
    };
    Thumb chime;
    Thumb pause;
    Thumb music;
    std::string recordTwo;
    int asked = 0;
    bool listAfterNo = false;

    HandSteps steps;
    steps.Add([&] { return current->GetGameTextWindow()->IsWaitCursorShown(); });
    steps.Frames(5);
    steps.Add([&] {
        TapKey(kPageUpKey);
        return true;
    });
    steps.Add([&] { return Backlog() && FaderIdle() && !IsBusy(); });
    steps.Add([&] {
        ClickAt(ToolButtonCentre("mode").x, ToolButtonCentre("mode").y);
        return true;
    });
    steps.Add([&] {
        list = Backlog() ? Backlog()->GetPageList() : nullptr;
        return !IsBusy() && list && list->GetFadeState() == AvgHistoryPageview::kShown;
    });
    steps.Add([&] {
        for (std::int32_t i = 0; i < list->GetItemCount(); ++i)
            if (!entry(i) || entry(i)->GetWorkerState() != AvgListParts::kWorkerJoined) {
                platform::Sleep(2);
                return false;
            }
        return true;
    });
    steps.Frames(30);
    steps.Add([&] {
        const std::pair<std::int32_t, Thumb*> thumbs[] = {{1, &chime}, {2, &pause}, {4, &music}};
        for (const auto& [i, thumb] : thumbs) {
            AvgHistoryThumbSprite* sprite = entry(i) ? entry(i)->GetThumbnail() : nullptr;
            IKBg* picture = sprite ? sprite->GetPicture() : nullptr;
            thumb->red = ReducedAt(picture, 240, 200);
            thumb->blue = ReducedAt(picture, 1680, 200);
            thumb->middle = ReducedAt(picture, 960, 700);
        }
        recordTwo = entry(2)->GetText();
        AVGPtButton* load = entry(2)->GetLoadButton();
        if (!load) return true;  // reported below: the steps stop at the question
        const KLibSize* size = load->GetSizePtr();
        const KLibPoint at = pointIn(entry(2), load, size->width / 2, size->height / 2);
        ClickAt(at.x, at.y);
        return true;
    });
    steps.Add(question);
    steps.Frames(30);
    steps.Add([&] {
        ++asked;
        TapKey(static_cast<std::uint8_t>(AvgCommonYesNo::kActionNo));
        return true;
    });
    steps.Add([&] { return !IsBusy() && !question(); });
    steps.Frames(10);
    steps.Add([&] {
        listAfterNo = Backlog() && Backlog()->GetPageList() == list && list->HasParent();
        platform::PushPointerMoveForTesting(app->Window(), kClickX, kClickY);
        return true;
    });
    steps.Frames(10);
    // A double-click on entry 2's text: press, release, and a second press
    // that the window reports as the second click.
    auto frame = std::make_shared<int>(0);
    steps.Add([&, frame] {
        const KLibPoint at = pointIn(entry(2), nullptr, kHistoryPageText.left + 200, kHistoryPageText.top + 30);
        void* window = app->Window();
        switch ((*frame)++) {
        case 0: platform::PushPointerMoveForTesting(window, at.x, at.y); break;
        case 2: platform::PushButtonEventForTesting(window, 0, true, at.x, at.y, 1); break;
        case 4: platform::PushButtonEventForTesting(window, 0, false, at.x, at.y, 1); break;
        case 6: platform::PushButtonEventForTesting(window, 0, true, at.x, at.y, 2); break;
        case 8: platform::PushButtonEventForTesting(window, 0, false, at.x, at.y, 2); break;
        default: break;
        }
        return *frame > 8 || question();
    });
    steps.Add(question);
    steps.Frames(30);
    steps.Add([&] {
        ++asked;
        TapKey(static_cast<std::uint8_t>(AvgCommonYesNo::kActionYes));
        return true;
    });
    steps.Add([&] { return !IsBusy(); });

    hands = [&](AvgDirector& director, IKScPlayer&) {
        current = &director;
        return armed && steps.Run();
    };
    // Once the game has resumed at the pause page, the pages left pass under
    // the skip.
    onPageBegins = [&](const std::string& text, IKScPlayer&) {
        armed = armed || text == kWindPage;
        holdSkip = holdSkip || (steps.Done() && text == kPausePage);
    };
    mostFrames = 3 * kMostFrames;
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    ASSERT_TRUE(steps.Done()) << "stopped at step " << steps.At();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(listAfterNo) << "answered no, the list stays";
    EXPECT_EQ(recordTwo, kPausePage + kSilencePage);

    // The thumbnails are the pages' screens: the school's markers, and
    // Hana's uniform in the middle only on the first page, where she stood.
    const std::uint32_t red = BackgroundColourAt(kBgSchool, 240, 200) & 0xFFFFFFu;
    const std::uint32_t blue = BackgroundColourAt(kBgSchool, 1680, 200) & 0xFFFFFFu;
    EXPECT_TRUE(Near(chime.red, red)) << std::hex << chime.red;
    EXPECT_TRUE(Near(chime.blue, blue)) << std::hex << chime.blue;
    EXPECT_TRUE(Near(pause.red, red)) << std::hex << pause.red;
    EXPECT_TRUE(Near(pause.blue, blue)) << std::hex << pause.blue;
    EXPECT_TRUE(Near(music.red, red)) << std::hex << music.red;
    EXPECT_TRUE(Near(music.middle, kHanaBodySeifuku.colour & 0xFFFFFFu)) << std::hex << music.middle;
    const std::uint32_t ground = BackgroundColourAt(kBgSchool, 960, 700) & 0xFFFFFFu;
    EXPECT_TRUE(Near(chime.middle, ground)) << std::hex << chime.middle;
    EXPECT_TRUE(Near(pause.middle, ground)) << std::hex << pause.middle;

    // After the wind page the game went back to the pause page and played on.
    std::vector<std::string> texts;
    for (const PageSeen& page : pages) texts.push_back(page.text);
    const auto wind = std::find(texts.begin(), texts.end(), kWindPage);
    ASSERT_NE(wind, texts.end());
    const auto back = std::find(wind, texts.end(), kPausePage);
    ASSERT_NE(back, texts.end()) << "the game did not resume at the pause page";
    EXPECT_NE(std::find(back, texts.end(), kFirstStoryPage), texts.end());
}

// --- Saves ---

// The message window's skip button among its buttons.
constexpr std::int32_t kSkipButton = 5;

// A page at rest as the run showed it, where a save is made or resumed.
struct RestingPage {
    std::string text;
    std::vector<std::uint32_t> frame;  // the presenter's last composed frame
    std::uint32_t background = 0;      // the background plane at the red marker
    std::vector<std::string> stands;   // "name cloth"
    std::vector<std::string> history;  // the records' texts, newest first
    std::int32_t playTime = -1;
    std::int32_t read = -1;             // the page's read flag
    KLibRect cursor{};                  // where the wait cursor stands
    KLibRect skip{};                    // the skip button
};

// Points whose colour differs between two frames of the same size, leaving
// out the areas (frame coordinates, the strip included).
std::size_t DifferingPoints(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                            std::int32_t width, const std::vector<KLibRect>& leftOut) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const auto x = static_cast<std::int32_t>(i % static_cast<std::size_t>(width));
        const auto y = static_cast<std::int32_t>(i / static_cast<std::size_t>(width));
        const bool out = std::any_of(leftOut.begin(), leftOut.end(), [x, y](const KLibRect& area) {
            return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
        });
        differing += !out && (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu) ? 1 : 0;
    }
    return differing;
}

std::vector<std::string> HistoryTexts(IKScPlayer& player) {
    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < player.GetHistoryCount(); ++i)
        texts.push_back(TextOf(player.GetHistoryEntry(static_cast<std::int32_t>(i)), "text/text"));
    return texts;
}

// The texts of the pages shown, empty ones left out.
std::vector<std::string> TextsShown(const std::vector<PageSeen>& pages) {
    std::vector<std::string> texts;
    for (const PageSeen& page : pages)
        if (!page.text.empty()) texts.push_back(page.text);
    return texts;
}

// Answers the history request in place of the history screen, as a player
// choosing to resume at a record would.
class LoadAnsweringScreens final : public KLibCounted<IAvgExtraScreens> {
public:
    HRESULT ShowHistory(IKScDirector*, IKCDBNode* request, ref_ptr<KLibJob>&) override {
        ++shown;
        newest = TextOf(request, "history/0/text/text");
        request->SetString("result/code", "load");
        request->SetLong("result/pageno", page);
        return S_OK;
    }
    void K19_Hizuri_Song() override {}

    std::int32_t page = 0;
    int shown = 0;
    std::string newest;
};

// The sample played to its third page with text and saved there to a file;
// the rest of its pages passed under the skip to its end, which writes the
// global save data. Then the game starts again as at its next start: the
// global data is back, and the save file, loaded and run by a new director,
// shows the same page again (text, background, stand, the very frame), with
// the first run's history and its play time continued; it passes on under
// the skip to the end again.
TEST_F(GameRunTest, AGameSavedOnItsThirdPageResumesThereAtTheNextStart) {
    const std::string savePath = home.Root() + "/third_page.sav";
    RestingPage saved;
    RestingPage resumed;
    RestingPage* taking = &saved;
    HRESULT saveResult = E_FAIL;
    std::vector<std::string> textsBeforeSave;
    std::int32_t clearedAtStart[2] = {-1, -1};
    int run = 0;
    int still = 0;
    hands = [&](AvgDirector& director, IKScPlayer& player) {
        if (!taking || TextOf(player.GetPageNode(), "text/text") != kPausePage) return false;
        // At rest: the text whole, the cursor standing, no transition.
        if (!director.GetGameTextWindow()->IsWaitCursorShown() || !FaderIdle() || IsBusy()) {
            still = 0;
            return false;
        }
        if (++still < 10) return false;
        RestingPage& page = *taking;
        page.text = TextOf(player.GetPageNode(), "text/text");
        std::shared_ptr<platform::Presenter> presenter = platform::FindPresenter(app->Window());
        if (presenter) page.frame = presenter->Composed();
        page.background = BackgroundPlaneAt(director, 240, 200);
        if (KLibStandMng* stands = director.GetStandManager())
            stands->ForEachStand([&page](const char* name, const char* cloth, std::int32_t, std::int32_t,
                                         std::int32_t) { page.stands.push_back(std::string(name) + " " + cloth); });
        page.history = HistoryTexts(player);
        page.playTime = player.GetLocalNode()->GetLong("game/playtime");
        page.read = player.GetPageNode()->GetLong("page_setting/page_skip/readflag");
        if (AvgWaitCursor* cursor = director.GetGameTextWindow()->GetWaitCursor()) {
            const KLibVector3* at = cursor->GetPositionPtr();
            const auto x = static_cast<std::int32_t>(at->x);
            const auto y = ClientTop() + static_cast<std::int32_t>(at->y);
            page.cursor = KLibRect{x, y, x + kWaitCursorSize, y + kWaitCursorSize};
        }
        const LayoutRect skip = WindowButtonRect(kSkipButton);
        page.skip = KLibRect{skip.left, ClientTop() + skip.top, skip.right, ClientTop() + skip.bottom};
        if (taking == &saved) {
            textsBeforeSave = TextsShown(pages);
            saveResult = player.SaveToFile(savePath.c_str(), nullptr);
        }
        taking = nullptr;
        handsOff.clear();
        holdSkip = true;
        return false;
    };
    handsOff = {kPausePage};
    beforeRun = [&](GameRunApp& self) { clearedAtStart[run] = self.GetScenarioPlayer()->GetFlag("cleared"); };
    mostFrames = 2 * kMostFrames;
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    ASSERT_EQ(saveResult, S_OK);
    EXPECT_EQ(textsBeforeSave, (std::vector<std::string>{kMusicPage, kWaitPage, kPausePage}));
    ASSERT_TRUE(std::filesystem::exists(savePath));

    // The next start.
    RestartEngine();
    pages.clear();
    ++run;
    taking = &resumed;
    still = 0;
    holdSkip = false;
    handsOff = {kPausePage};
    loadPath = savePath;
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    EXPECT_EQ(clearedAtStart[0], 0);
    EXPECT_EQ(clearedAtStart[1], 1) << "the global variable the first run set";
    ASSERT_EQ(taking, nullptr) << "the saved page was not shown again";
    const std::vector<std::string> texts = TextsShown(pages);
    ASSERT_FALSE(texts.empty());
    std::string shown;
    for (const std::string& text : texts) shown += "[" + platform::Cp932ToUtf8(text) + "]";
    // The snapshot's restored page (the wait page) may come first.
    const auto pause = std::find(texts.begin(), texts.end(), kPausePage);
    EXPECT_LE(pause - texts.begin(), 1) << "the run starts at the saved page: " << shown;
    EXPECT_NE(std::find(texts.begin(), texts.end(), kFirstStoryPage), texts.end());

    EXPECT_EQ(resumed.text, saved.text);
    EXPECT_EQ(resumed.background, saved.background);
    EXPECT_EQ(resumed.stands, saved.stands);
    EXPECT_EQ(resumed.history, saved.history);
    EXPECT_GE(saved.history.size(), 3u);
    ASSERT_EQ(resumed.frame.size(), saved.frame.size());
    ASSERT_FALSE(saved.frame.empty());
    // Two things rightly differ: the page was new to the player when it was
    // saved and has been read since (the global data keeps that), so the
    // skip button is enabled now; and the wait cursor's animation runs with
    // the message window, which is younger in the second run.
    EXPECT_EQ(saved.read, 0);
    EXPECT_EQ(resumed.read, 1);
    EXPECT_EQ(resumed.cursor.left, saved.cursor.left);
    EXPECT_EQ(resumed.cursor.top, saved.cursor.top);
    ASSERT_EQ(std::string(kWindowButtonNames[kSkipButton]), "skip");
    EXPECT_EQ(DifferingPoints(saved.frame, resumed.frame, kScreenWidth, {saved.skip, saved.cursor}), 0u)
        << "the resumed page's frame differs from the saved one's";
    EXPECT_NE(DifferingPoints(saved.frame, resumed.frame, kScreenWidth, {saved.cursor}), 0u)
        << "the skip button looks as it did on the unread page";
    // The play time goes on from the saved value, not from 0.
    EXPECT_GT(saved.playTime, 0);
    EXPECT_GE(resumed.playTime, saved.playTime);
    EXPECT_LE(resumed.playTime, saved.playTime + 5);
}

// The history request answered "load" with record 2 on the wind page (the
// page on screen is record 0, the chime page record 1): the game resumes at
// the flag pages' pause page, two pages back, and plays on from there to
// the chime page; the rest passes under the skip.
TEST_F(GameRunTest, AHistoryAnswerOfLoadResumesTwoPagesBack) {
    const auto screens = ref_ptr<LoadAnsweringScreens>::New();
    screens->page = 2;
    ASSERT_EQ(GetInterfaceMng()->RegisterInstance(IID_IAvgExtraScreens, screens.Get()), S_OK);
    enum class Phase { BeforeAsking, Asked, Resumed } phase = Phase::BeforeAsking;
    std::size_t pagesBeforeAsking = 0;
    hands = [&](AvgDirector& director, IKScPlayer& player) {
        const std::string text = TextOf(player.GetPageNode(), "text/text");
        switch (phase) {
        case Phase::BeforeAsking:
            if (text != kWindPage || !director.GetGameTextWindow()->IsWaitCursorShown() || IsBusy()) return false;
            pagesBeforeAsking = pages.size() - 1;  // from the wind page on
            TapKey(kPageUpKey);
            phase = Phase::Asked;
            return true;
        case Phase::Asked:
            // No click on the page while the request is served.
            if (text == kWindPage) return true;
            phase = Phase::Resumed;
            return false;
        case Phase::Resumed:
            // Past the chime page the pages left pass under the skip.
            holdSkip = holdSkip || text == kChimePage;
            return false;
        }
        return false;
    };
    mostFrames = 3 * kMostFrames;
    Play();
    EXPECT_EQ(runResult, S_OK);
    EXPECT_EQ(exitCode, "park");
    EXPECT_EQ(screens->shown, 1);
    EXPECT_EQ(screens->newest, kWindPage);
    ASSERT_EQ(phase, Phase::Resumed);
    const std::vector<PageSeen> after(pages.begin() + static_cast<std::ptrdiff_t>(pagesBeforeAsking), pages.end());
    const std::vector<std::string> texts = TextsShown(after);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], kWindPage);
    std::string shown;
    for (const std::string& text : texts) shown += "[" + platform::Cp932ToUtf8(text) + "]";
    // The resumed state is the one taken as the pause page's row began: the
    // page before it (the wait page) is the restored page until that row
    // presents the pause page.
    const auto pause = std::find(texts.begin() + 1, texts.end(), kPausePage);
    ASSERT_NE(pause, texts.end()) << shown;
    EXPECT_LE(pause - texts.begin(), 2) << "resumed two pages back: " << shown;
    if (pause - texts.begin() == 2) {
        EXPECT_EQ(texts[1], kWaitPage) << shown;
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), kChimePage), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), kFirstStoryPage), texts.end());
}

// The save system's requests in the running game, with the load and
// new-game questions switched off in the configuration: "qsave" "3" on the
// pause page writes slot 3; on the chime page "loadfile" of a copy outside
// the save folders is refused (nothing shown, the game goes on); on the wind
// page "loadfile" as the window menu queues it ("q03" + the path) and, the
// next time there, as the jump list forwards it ("q 3" + the path) each take
// the game back to the saved page; there "return" "newgame" writes the abort
// save and starts a new game, whose first page ends the test.
TEST_F(GameRunTest, QuickSavesAndLoadFileRequestsTakeTheRunningGameBackAndANewGameLeavesTheAbortSave) {
    ASSERT_EQ(PublishSaveCommands(*GetInterfaceMng()), S_OK);
    const std::string outside = home.Root() + "/outside.sav";
    std::string quick;
    int pauses = 0;
    int chimes = 0;
    int winds = 0;
    int musics = 0;
    std::vector<std::string> order;
    onPageBegins = [&](const std::string& text, IKScPlayer& player) {
        if (text == kPausePage || text == kChimePage || text == kWindPage || text == kMusicPage) order.push_back(text);
        if (text == kPausePage && ++pauses == 1) player.PostRequest("qsave", "3");
        if (text == kPausePage && pauses == 3) player.PostRequest("return", "newgame");
        if (text == kChimePage && ++chimes == 1) {
            quick = GetQuickSaveFolder(false) + "\\qsave03.sav";
            std::filesystem::copy_file(platform::ToOsPath(quick), outside);
            player.QueueRequest("loadfile", ("n00" + outside).c_str());
        }
        if (text == kWindPage && ++winds == 1) player.QueueRequest("loadfile", ("q03" + quick).c_str());
        if (text == kWindPage && winds == 2) player.QueueRequest("loadfile", ("q 3" + quick).c_str());
        if (text == kMusicPage && ++musics == 2) player.PostRequest("quit", "");
    };
    std::int64_t marked = -1;
    std::vector<std::string> aborts;
    afterRun = [&](GameRunApp& self) {
        marked = self.GetScenarioPlayer()->GetSystemRoot()->GetLong("savedata/quicksave/3/exist");
        for (const auto& entry : std::filesystem::directory_iterator(platform::ToOsPath(GetAutoSaveFolder(false))))
            if (entry.path().filename().string().rfind("abort", 0) == 0) aborts.push_back(entry.path().string());
    };
    mostFrames = 4 * kMostFrames;
    Play([](IKCDBNode& config) {
        config.SetLong("control/bypass_conf_load", 1);
        config.SetLong("control/bypass_conf_abort", 1);
    });
    EXPECT_EQ(runResult, S_OK);
    ASSERT_FALSE(quick.empty());
    EXPECT_TRUE(std::filesystem::exists(platform::ToOsPath(quick)));
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(aborts.size(), 1u) << "the abort save of the left game";
    const std::vector<std::string> expected = {kMusicPage, kPausePage, kChimePage, kWindPage, kPausePage,
                                               kChimePage, kWindPage,  kPausePage, kMusicPage};
    std::string shown;
    for (const std::string& text : order) shown += "[" + platform::Cp932ToUtf8(text) + "]";
    EXPECT_EQ(order, expected) << shown;
}

// --- The script check with the game's director ---

// The check of the sample's scripts with the game's director, run as the
// game runs it: in a working folder of its own (the sample's archive and
// shipped configuration linked in), with the desktop's opener a recording
// script first on the search path. Each level writes the script section,
// the unused-file section from level 1, the existence section from level 10;
// the sample's scripts give no error block. A key ends the check and the
// report is handed to the opener by its absolute path.
// --- The save and load screens ---

AvgSaveDataListMenu* SaveList() {
    ref_ptr<KLibRootJob> root = PublishedService<KLibRootJob>(IID_KLibRootJob);
    if (!root) return nullptr;
    AvgSaveDataListMenu* found = nullptr;
    KLibJob::EnumHandle* handle = root->EnumChildren();
    while (KLibJob* child = root->NextChild(handle))
        if (!found) found = dynamic_cast<AvgSaveDataListMenu*>(child);
    root->EndEnumChildren(handle);
    return found;
}

std::vector<std::string> NormalSaves() {
    std::vector<std::string> paths;
    AVGNormalSaveFileEnum saves;
    saves.ForEach([&paths](AVGSaveFileInfo& save) { paths.push_back(save.GetPath()); });
    return paths;
}

// The sort code of the sort button that is current on the screen; -1 when
// none is.
std::int32_t CurrentSortCode() {
    ref_ptr<KLibRootJob> root = PublishedService<KLibRootJob>(IID_KLibRootJob);
    if (!root) return -1;
    std::int32_t code = -1;
    KLibJob::EnumHandle* handle = root->EnumChildren();
    while (KLibJob* child = root->NextChild(handle))
        if (auto* sort = dynamic_cast<AvgSaveSortButton*>(child); sort && sort->IsOn()) code = sort->GetSortType();
    root->EndEnumChildren(handle);
    return code;
}

// A copy of the save cut a few bytes into its state body: its header and
// information stay whole, so the lists show it as a save.
void WriteCutCopy(const std::string& from, const std::string& to) {
    std::ifstream in(platform::ToOsPath(from), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = [&](std::size_t i) {
        std::uint32_t value = 0;
        for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<std::uint8_t>(bytes[i + k]);
        return value;
    };
    ASSERT_GT(bytes.size(), kScSaveHeaderSize + 4u);
    const std::size_t thumbnailAt = kScSaveHeaderSize + at(608);
    ASSERT_LT(thumbnailAt + 4, bytes.size());
    const std::size_t bodyAt = thumbnailAt + 4 + at(thumbnailAt);
    ASSERT_LT(bodyAt + 8, bytes.size());
    bytes.resize(bodyAt + 8);
    std::ofstream(platform::ToOsPath(to), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// "save" posted on the story's first page as the menus post it: the save
// screen shows its background, title and the new-save slot; the slot saved
// into after Y, a second slot offered; sorted by name and back; renamed
// through the dialog, rated three stars (the file keeps its time); a second
// save deleted with Y; Esc closes. Then "load" with a copy of the save whose
// body is cut: the normal tab sorted by name keeps that sort over a visit to
// the quick tab (ten slots, all disabled); the damaged copy chosen with Y is
// refused with the data error's message and the screen stays; the save
// chosen with Y ends the run, and the game goes on from the saved page.
TEST_F(GameRunTest, TheSaveAndLoadScreensSaveRenameRateDeleteAndLoad) {
    fromStory = true;
    // As the program entry does: the save system answers the director.
    ASSERT_EQ(PublishSaveCommands(*GetInterfaceMng()), S_OK);
    AvgDirector* current = nullptr;
    IKScPlayer* game = nullptr;
    bool armed = false;
    int savedPages = 0;
    onPageBegins = [&](const std::string& text, IKScPlayer&) {
        if (text == kFirstStoryPage) {
            armed = true;
            ++savedPages;
        }
    };
    const auto question = [] { return dynamic_cast<AvgCommonYesNo*>(RootChildAt(100000)) != nullptr; };
    const auto item = [](std::int32_t i) { return SaveList() ? SaveList()->GetSaveItem(i) : nullptr; };
    // A point of the item, from its own top-left corner.
    const auto clickItem = [&](std::int32_t i, std::int32_t dx, std::int32_t dy) {
        const KLibVector3* at = item(i)->GetPositionPtr();
        ClickAt(static_cast<std::int32_t>(at->x) + dx, static_cast<std::int32_t>(at->y) + dy);
    };
    const auto clickRect = [&](const LayoutRect& r) { ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
    const auto settled = [&] {
        AvgSaveDataListMenu* list = SaveList();
        return list && !IsBusy() && FaderIdle() && !question() && item(0) && item(0)->IsRealized();
    };
    const auto answerYes = [&](HandSteps& steps) {
        steps.Add(question);
        steps.Frames(20);
        steps.Add([&] {
            TapKey(static_cast<std::uint8_t>(AvgCommonYesNo::kActionYes));
            return true;
        });
        steps.Add([&] { return !IsBusy() && !question(); });
    };

    std::uint32_t marker = 0;
    std::uint32_t titleInk = 0;
    std::string firstKind;
    std::vector<std::string> afterSave;
    std::vector<std::string> kindsAfterSave;
    std::string firstSave;
    std::string nameAfterRename;
    std::string titleAfterRename;
    std::int32_t starAfterPress = -1;
    std::uint64_t timeBeforeStar = 1;
    std::uint64_t timeAfterStar = 0;
    std::vector<std::string> savesAfterDelete;
    std::int32_t countAfterDelete = -1;
    bool saveScreenClosed = false;
    std::int32_t quickItems = -1;
    int quickEnabled = -1;
    bool loadScreenNoSlot = false;
    std::string damaged;
    std::string storedSort;
    std::int32_t sortAfterTabs = -1;
    std::string refusal;
    bool screenStayed = false;

    HandSteps steps;
    steps.Add([&] { return current->GetGameTextWindow()->IsWaitCursorShown(); });
    steps.Frames(5);
    steps.Add([&] {
        game->PostRequest("save", "");
        return true;
    });
    steps.Add(settled);
    steps.Frames(70);
    steps.Add([&] {
        marker = Presented((kSaveScreenMarker.left + kSaveScreenMarker.right) / 2,
                           (kSaveScreenMarker.top + kSaveScreenMarker.bottom) / 2);
        titleInk = Presented(kSaveTitle.left + 200, kSaveTitle.top + 40);
        firstKind = item(0)->GetSaveKind();
        clickItem(0, kSaveItemWidth / 2, kSaveItemHeight / 2);
        return true;
    });
    steps.Add([&] { return !IsBusy(); });
    steps.Frames(5);
    steps.Add([&] {
        clickRect(kSaveInfoOpen);
        return true;
    });
    answerYes(steps);
    steps.Add([&] { return settled() && SaveList()->GetItemCount() == 2; });
    steps.Frames(150);  // the notice goes
    steps.Add([&] {
        afterSave = NormalSaves();
        for (std::int32_t i = 0; i < SaveList()->GetItemCount(); ++i) kindsAfterSave.push_back(item(i)->GetSaveKind());
        if (!afterSave.empty()) firstSave = afterSave[0];
        clickRect(SaveSortRect(2));  // name
        return true;
    });
    steps.Add(settled);
    steps.Frames(10);
    steps.Add([&] {
        clickRect(SaveSortRect(3));  // default
        return true;
    });
    steps.Add(settled);
    steps.Frames(10);
    steps.Add([&] {
        clickItem(1, kSaveItemWidth / 2, kSaveItemHeight / 2);
        return true;
    });
    steps.Add([&] { return !IsBusy(); });
    steps.Frames(5);
    steps.Add([&] {
        // The rename dialog waits for the test's hands (the story's own
        // name entry took its defaults at once).
        platform::SetDialogsAnsweredForTesting(1);
        clickRect(kSaveInfoRename);
        return true;
    });
    // The save-name dialog: a name typed into its field, then Return.
    auto typed = std::make_shared<int>(0);
    steps.Add([&, typed] {
        void* dialog = app->GetDialogWindow();
        if (!dialog) return false;
        void* field = platform::GetDlgItem(dialog, AvgSaveLoadNameEntry::kNameField);
        switch ((*typed)++) {
        case 2:
            platform::SetFocus(field);
            platform::SendMessageA(field, platform::EM_SETSEL, 0, static_cast<platform::LPARAM>(-1));
            platform::PushTextEventForTesting(app->Window(), reinterpret_cast<const char*>(u8"夕方の公園"));
            break;
        case 5: platform::PushKeyEventForTesting(app->Window(), platform::VK_RETURN, true); break;
        case 7: platform::PushKeyEventForTesting(app->Window(), platform::VK_RETURN, false); break;
        default: break;
        }
        return *typed > 7;
    });
    steps.Add([&] {
        if (app->GetDialogWindow() || !settled()) return false;
        platform::SetDialogsAnsweredForTesting(-1);
        return true;
    });
    steps.Frames(10);
    steps.Add([&] {
        nameAfterRename = AVGSaveFileInfo(firstSave).GetGameName();
        titleAfterRename = item(1) ? item(1)->GetTitle() : "";
        timeBeforeStar = AVGSaveFileInfo(firstSave).GetFileDate().FileTime();
        const LayoutRect star = SaveStarRect(2);
        clickItem(1, (star.left + star.right) / 2, (star.top + star.bottom) / 2);
        return true;
    });
    steps.Add([&] { return !IsBusy(); });
    steps.Frames(10);
    steps.Add([&] {
        AVGSaveFileInfo rated(firstSave);
        starAfterPress = rated.GetStar();
        timeAfterStar = rated.GetFileDate().FileTime();
        // A second save into the new slot, then deleted.
        clickItem(0, kSaveItemWidth / 2, kSaveItemHeight / 2);
        return true;
    });
    steps.Add([&] { return !IsBusy(); });
    steps.Frames(5);
    steps.Add([&] {
        clickRect(kSaveInfoOpen);
        return true;
    });
    answerYes(steps);
    steps.Add([&] { return settled() && SaveList()->GetItemCount() == 3; });
    steps.Frames(150);
    steps.Add([&] {
        // The newest save sorts last in the default order.
        const LayoutRect del = kSaveItemDelete;
        clickItem(2, (del.left + del.right) / 2, (del.top + del.bottom) / 2);
        return true;
    });
    answerYes(steps);
    steps.Add(settled);
    steps.Frames(10);
    steps.Add([&] {
        savesAfterDelete = NormalSaves();
        countAfterDelete = SaveList()->GetItemCount();
        TapKey(platform::VK_ESCAPE);
        return true;
    });
    steps.Add([&] { return !IsBusy() && !SaveList() && FaderIdle(); });
    steps.Frames(10);
    steps.Add([&] {
        saveScreenClosed = true;
        damaged = GetSaveFolder(kNormalSaveListId, false) + "\\save209912312359590.sav";
        WriteCutCopy(firstSave, damaged);
        game->PostRequest("load", "");
        return true;
    });
    steps.Add(settled);
    steps.Frames(10);
    steps.Add([&] {
        loadScreenNoSlot = item(0) && item(0)->GetSaveKind() != "new";
        clickRect(SaveSortRect(2));  // name
        return true;
    });
    steps.Add(settled);
    steps.Frames(10);
    steps.Add([&] {
        ClickAt((SaveTabRect(1).left + SaveTabRect(1).right) / 2, (SaveTabRect(1).top + SaveTabRect(1).bottom) / 2);
        return true;
    });
    steps.Add([&] { return settled() && SaveList()->GetListId() == AvgSaveDataListMenu::kQuick; });
    steps.Frames(10);
    steps.Add([&] {
        quickItems = SaveList()->GetItemCount();
        quickEnabled = 0;
        for (std::int32_t i = 0; i < quickItems; ++i) quickEnabled += item(i) && item(i)->IsEnable() ? 1 : 0;
        const char* stored = game->GetSystemRoot()->GetString("savescreen/normal/sorttype");
        storedSort = stored ? stored : "";
        clickRect(SaveTabRect(0));
        return true;
    });
    steps.Add([&] { return settled() && SaveList()->GetListId() == AvgSaveDataListMenu::kNormal; });
    steps.Frames(10);
    // The item of a save file, by its path; -1 when it is not listed.
    const auto itemOf = [&](const std::string& path) {
        for (std::int32_t i = 0; SaveList() && i < SaveList()->GetItemCount(); ++i)
            if (item(i) && item(i)->GetSavePath() == path) return i;
        return -1;
    };
    const auto chooseAndOpen = [&](const std::string* path) {
        steps.Add([&, path] {
            const std::int32_t i = itemOf(*path);
            if (i < 0) return false;
            clickItem(i, kSaveItemWidth / 2, kSaveItemHeight / 2);
            return true;
        });
        steps.Add([&] { return !IsBusy(); });
        steps.Frames(5);
        steps.Add([&] {
            clickRect(kSaveInfoOpen);
            return true;
        });
        answerYes(steps);
    };
    steps.Add([&] {
        sortAfterTabs = CurrentSortCode();
        return true;
    });
    chooseAndOpen(&damaged);
    steps.Add([&] {
        auto* box = dynamic_cast<AvgCommonMsgBox*>(RootChildAt(300));
        if (!box || !box->GetTextSprite()) return false;
        for (const KLibTextChar& c : box->GetTextSprite()->GetChars()) {
            if (c.code > 0xFF) refusal += static_cast<char>((c.code >> 8) & 0xFF);
            if (c.code != 0) refusal += static_cast<char>(c.code & 0xFF);
        }
        return true;
    });
    steps.Add([&] { return !RootChildAt(300) && settled(); });
    steps.Frames(10);
    steps.Add([&] {
        screenStayed = SaveList() && SaveList()->GetListId() == AvgSaveDataListMenu::kNormal;
        return true;
    });
    chooseAndOpen(&firstSave);

    hands = [&](AvgDirector& director, IKScPlayer& player) {
        current = &director;
        game = &player;
        return armed && steps.Run();
    };
    mostFrames = 4 * kMostFrames;
    Play();
    platform::SetDialogsAnsweredForTesting(-1);
    GetInterfaceMng()->RegisterInstance(IID_IAvgSaveCommands, nullptr);
    ASSERT_TRUE(steps.Done()) << "stopped at step " << steps.At();
    EXPECT_TRUE(Near(marker, kSaveScreenMarkerColour & 0xFFFFFFu)) << std::hex << marker;
    EXPECT_TRUE(Near(titleInk, kSaveTitleColour & 0xFFFFFFu)) << std::hex << titleInk;
    EXPECT_EQ(firstKind, "new");
    EXPECT_EQ(afterSave.size(), 1u);
    EXPECT_EQ(kindsAfterSave, (std::vector<std::string>{"new", "normal"}));
    EXPECT_EQ(nameAfterRename, "夕方の公園");
    EXPECT_EQ(titleAfterRename, "夕方の公園");
    EXPECT_EQ(starAfterPress, 3);
    EXPECT_EQ(timeAfterStar, timeBeforeStar) << "a rating keeps the file's time";
    EXPECT_EQ(savesAfterDelete, std::vector<std::string>{firstSave});
    EXPECT_EQ(countAfterDelete, 2);
    EXPECT_TRUE(saveScreenClosed);
    EXPECT_TRUE(loadScreenNoSlot);
    EXPECT_EQ(quickItems, 10);
    EXPECT_EQ(quickEnabled, 0);
    EXPECT_EQ(storedSort, "nn") << "the normal tab's sort, stored when the tab was left";
    EXPECT_EQ(sortAfterTabs, 4) << "and taken up again on return";
    EXPECT_EQ(refusal, "ロードに失敗しました。：データーエラー");
    EXPECT_TRUE(screenStayed);
    EXPECT_EQ(runResult, S_OK);
    EXPECT_GE(savedPages, 2) << "the loaded save shows the saved page again";
}

// Answers the message boxes in turn as the test scripted; a box beyond the
// script gets its default button.
class ScriptedBoxes final : public platform::MessageBoxBackend {
public:
    explicit ScriptedBoxes(std::vector<platform::MessageBoxResult> answers) : m_answers(std::move(answers)) {}
    platform::MessageBoxResult Show(void*, const std::string&, const std::string&, platform::MessageBoxButtons,
                                    platform::MessageBoxResult defaultButton) override {
        if (m_next >= m_answers.size()) return defaultButton;
        return m_answers[m_next++];
    }

private:
    std::vector<platform::MessageBoxResult> m_answers;
    std::size_t m_next = 0;
};

// The files of a save folder under the test's home whose names begin so.
std::size_t FilesIn(const std::string& engineFolder, const std::string& prefix) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(platform::ToOsPath(engineFolder), error))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
    return count;
}

// The save root deleted on the story's first page: the quick save, the
// automatic save of the choice and the abort save of the quit each make their
// folder again and write their file, with their usual notices; the global
// data is written again too.
TEST_F(GameRunGamePlayerTest, TheSaveRootDeletedMidGameIsMadeAgainByEverySave) {
    fromStory = true;
    std::string root;
    std::set<std::string> notices;
    QuickSaveOnTheFirstStoryPage([&] {
        const KLibSpecialFolder* folders = GetCurrentSpecialFolder();
        ASSERT_NE(folders, nullptr);
        root = folders->GetFilePath("");
        std::filesystem::remove_all(platform::ToOsPath(root));
    });
    GatherNoticesAndQuitAtTheSchool(notices);
    Play();
    EXPECT_TRUE(quickSaveChosen);
    ASSERT_FALSE(root.empty());
    EXPECT_TRUE(FileExists(root + "QUICKSAVE\\qsave01.sav"));
    EXPECT_EQ(FilesIn(root + "AUTOSAVE", "auto"), 1u);
    EXPECT_EQ(FilesIn(root + "AUTOSAVE", "abort"), 1u);
    EXPECT_TRUE(FileExists(root + "gsave.dat"));
    EXPECT_TRUE(notices.contains("クイックセーブデータ 1番にセーブしました。"));
    EXPECT_TRUE(notices.contains("オートセーブしました。"));
}

// The data home full from the story's first page on (the file layer takes no
// byte): the quick save says "セーブに失敗しました。", the choice's automatic
// save "オートセーブに失敗しました。" and the game goes on to the school; the
// quit asks whether to quit without the abort save: "no" keeps the game
// running, "yes" quits. The global data that cannot be written at the quit is
// told once.
TEST_F(GameRunGamePlayerTest, OnAFullDiskEverySaveTellsThePlayerAndTheQuitAsks) {
    fromStory = true;
    int schoolFrames = -1;
    bool ranAfterNo = false;
    std::set<std::string> notices;
    std::string automatic;
    const std::string question =
        "中断セーブに失敗しました。\n終了すると、最後にセーブしてからの進行状況は失われます。\n終了してもよろしいですか？";
    beforeRun = [&](GameRunApp& self) {
        platform::SetMessageBoxBackend(std::make_unique<ScriptedBoxes>(
            std::vector<platform::MessageBoxResult>{platform::MessageBoxResult::No, platform::MessageBoxResult::Yes}));
        const std::string global = TextOf(self.GetScenarioPlayer()->GetSystemRoot(), "global_savedata/filename");
        expectedBoxes = {question, question, GlobalDataNotWrittenBox(global)};
        automatic = GetAutoSaveFolder(false);
    };
    QuickSaveOnTheFirstStoryPage([] {
        KLibAtomicFileStream::Faults full;
        full.writeLimit = 0;
        KLibAtomicFileStream::SetFaultsForTesting(full);
    });
    handsOff.insert(kSchoolPage);
    onPageBegins = [&](const std::string& text, IKScPlayer&) {
        if (text == kSchoolPage) schoolFrames = 0;
    };
    hands = [&](AvgDirector&, IKScPlayer&) {
        for (const std::string& text : ShownNotices()) notices.insert(text);
        QuickSaveFramesEnd();
        if (schoolFrames < 0) return false;
        ++schoolFrames;
        // The first quit is answered "no": the page keeps running its frames.
        if (schoolFrames == 10) app->Quit(0);
        if (schoolFrames == 20) ranAfterNo = true;
        if (schoolFrames == 30) app->Quit(0);
        return false;
    };
    Play();
    KLibAtomicFileStream::SetFaultsForTesting({});
    platform::SetMessageBoxBackend(nullptr);
    EXPECT_TRUE(quickSaveChosen);
    EXPECT_TRUE(ranAfterNo) << "no kept the game";
    EXPECT_TRUE(WasShown(kSchoolPage)) << "the game went on past the choice";
    EXPECT_TRUE(notices.contains("セーブに失敗しました。"));
    EXPECT_TRUE(notices.contains("オートセーブに失敗しました。"));
    EXPECT_FALSE(notices.contains("オートセーブしました。"));
    ASSERT_FALSE(automatic.empty());
    EXPECT_EQ(FilesIn(automatic, "a"), 0u) << "neither an automatic nor an abort save";
}

// The save root's path taken by a file before the start (a read-only home
// leaves the game without one the same way): the start says once that no
// save folder could be set and the game plays on; then "新規セーブ実行" says
// "セーブに失敗しました。", the choice's automatic save "オートセーブに失敗しました。",
// and the quit asks whether to quit without the abort save.
TEST_F(GameRunGamePlayerTest, WithoutASaveRootEverySaveTellsThePlayerAndTheQuitAsks) {
    fromStory = true;
    KLibSpecialFolder names;
    names.SetNames("Pellam Soft", "brightkettle");
    const std::string root = names.BuildBasePath(names.GetDefaultKind(), "");
    ASSERT_FALSE(root.empty());
    // The root's path without its trailing separator.
    const std::filesystem::path inTheWay = std::filesystem::path(platform::ToOsPath(root)).parent_path();
    std::filesystem::create_directories(inTheWay.parent_path());
    std::ofstream(inTheWay) << "in the way";
    std::set<std::string> notices;
    const std::string question =
        "中断セーブに失敗しました。\n終了すると、最後にセーブしてからの進行状況は失われます。\n終了してもよろしいですか？";
    beforeRun = [&](GameRunApp&) {
        platform::SetMessageBoxBackend(
            std::make_unique<ScriptedBoxes>(std::vector<platform::MessageBoxResult>{platform::MessageBoxResult::Yes}));
    };
    expectedBoxes = {"セーブデータの保存先設定ができませんでした。", question};
    ASSERT_EQ(PublishSaveCommands(*GetInterfaceMng()), S_OK);
    bool saveChosen = false;
    menuChoice = 2;
    shotPage = kFirstStoryPage;
    handsOff.insert(kFirstStoryPage);
    onShot = [&](AvgDirector&) {
        saveChosen = ChooseShownItem(app->Window(), {"セーブ(&S)", "新規セーブ実行"});
        quickSaveFrames = 0;
    };
    GatherNoticesAndQuitAtTheSchool(notices);
    Play();
    platform::SetMessageBoxBackend(nullptr);
    EXPECT_TRUE(saveChosen);
    EXPECT_TRUE(WasShown(kSchoolPage)) << "the game went on past the choice";
    EXPECT_TRUE(notices.contains("セーブに失敗しました。"));
    EXPECT_TRUE(notices.contains("オートセーブに失敗しました。"));
    EXPECT_FALSE(notices.contains("新規データにセーブを行いました。"));
    EXPECT_FALSE(notices.contains("オートセーブしました。"));
    EXPECT_TRUE(std::filesystem::is_regular_file(inTheWay)) << "nothing was made in the file's place";
}

class GameScriptCheckTest : public GameRunTest, public ::testing::WithParamInterface<std::int32_t> {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        namespace fs = std::filesystem;
        work = fs::path(home.Root()) / "work";
        const fs::path bin = fs::path(home.Root()) / "bin";
        fs::create_directories(work);
        fs::create_directories(bin);
        const fs::path programFolder = platform::ExecutableFolder();
        for (const char* name : {"data.kac", "config.org"}) fs::create_symlink(programFolder / name, work / name);
        opened = fs::path(home.Root()) / "opened.txt";
        {
            std::ofstream opener(bin / "xdg-open");
            opener << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << opened.string() << ".part'\nmv '" << opened.string()
                   << ".part' '" << opened.string() << "'\n";
        }
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
        setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        GameRunTest::TearDown();
    }

    static std::string ReadFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path work;
    std::filesystem::path opened;
    std::string savedPath;
};

TEST_P(GameScriptCheckTest, TheSamplesScriptsPassAndTheReportOpens) {
    const std::int32_t level = GetParam();
    AppDescription description = GameDescription("Pellam Soft", "brightkettle");
    description.className = "K19_APP_CLASS";
    const WindowPlacement placement = FullHdPlacement();
    app = ref_ptr<GameRunApp>::New();
    app->SetAppInfo(&description, &placement);
    HRESULT checkResult = E_FAIL;
    app->main = [&](GameRunApp& self) {
        ASSERT_TRUE(SUCCEEDED(self.InitGameSettings()));
        IKScPlayer* player = self.GetScenarioPlayer();
        ASSERT_NE(player, nullptr);
        player->GetSystemRoot()->SetLong("check_avg/behavior/check_fileexist", level);
        player->GetSystemRoot()->SetLong("check_avg/behavior/check_text", 100);
        ref_ptr<AvgDirector> director = ref_ptr<AvgDirector>::New(false);
        director->Start();
        checkResult = player->ScriptCheck(director.Get());
        director->Stop();
    };
    // Return tapped now and then: the check waits for a fresh press at its end.
    int frames = 0;
    app->beforeFrame = [&] {
        world.tick += kFrameMs;
        ++frames;
        if (frames % 40 == 0) platform::PushKeyEventForTesting(app->Window(), platform::VK_RETURN, true);
        if (frames % 40 == 3) platform::PushKeyEventForTesting(app->Window(), platform::VK_RETURN, false);
        if (frames == kMostFrames * 4) {
            ADD_FAILURE() << "the check did not end";
            app->Quit(0);
        }
    };
    {
        const WorkingFolder folder(work.string());
        ASSERT_EQ(app->Run(), S_OK);
    }
    EXPECT_EQ(checkResult, S_OK);
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());

    const std::string report = ReadFile(work / "debug.txt");
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.rfind("§スクリプトエラーチェック\r\n", 0), 0u);
    EXPECT_EQ(report.find("■[エラー発生"), std::string::npos) << platform::Cp932ToUtf8(report);
    EXPECT_EQ(report.find("§ファイル存在チェック") != std::string::npos, level >= 10);
    EXPECT_EQ(report.find("§ファイル未使用チェック") != std::string::npos, level >= 1);
    if (level >= 10) {
        EXPECT_LT(report.find("§ファイル存在チェック"), report.find("§ファイル未使用チェック"));
    }

    for (int waited = 0; waited < 5000 && !std::filesystem::exists(opened); waited += 10) usleep(10000);
    std::string opener = ReadFile(opened);
    opener = opener.substr(0, opener.find('\n'));
    EXPECT_EQ(std::filesystem::path(opener), std::filesystem::canonical(work) / "debug.txt");
}

INSTANTIATE_TEST_SUITE_P(Levels, GameScriptCheckTest, ::testing::Values(0, 5, 10));

}  // namespace
