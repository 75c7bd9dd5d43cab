// The game shell's development aids run by the game's application on the
// engine's real services over the sample (SDL's dummy drivers): the clock
// moves 16 ms per frame, keys and clicks go in through the platform's test
// hooks (in the run on an X server of the tests' own, keys and the middle
// button through XTest), one scripted step a frame. The player is a
// recording wrapper around the real one, so the checks, the link and the
// export are seen as the aids call them. The test loop's link is driven by
// the tools' own client over the link's channel, in a runtime folder of the
// test's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "data/stream_mng.h"
#include "device/menubar.h"
#include "device/input.h"
#include "device/sound.h"
#include "device/window.h"
#include "director/game/avg_director.h"
#include "director/game/avg_game_services.h"
#include "director/layer/sc_layer.h"
#include "game/app_class.h"
#include "game/dev_aids.h"
#include "game/select_menu.h"
#include "game/window_menu.h"
#include "kernel/config_info.h"
#include "kernel/factory.h"
#include "kernel/if_singleton.h"
#include "kernel/rect.h"
#include "kernel/root_job.h"
#include "platform/desktop/copy_data_channel.h"
#include "platform/text/cp932.h"
#include "platform/present/presenter.h"
#include "platform/window/native_window.h"
#include "platform/dialogs/common_controls.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_presence.h"
#include "platform/dialogs/folder_picker.h"
#include "platform/desktop/process.h"
#include "platform/sound/sound_output.h"
#include "platform/desktop/spawn.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_messages.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_testing.h"
#include "save/name_dialog_commands.h"
#include "scenario/scenario.h"
#include "scenario/scenario_factory.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_char.h"
#include "sprite/text/text_sprite.h"
#include "tests/engine/game_description.h"
#include "tests/engine/x_server.h"
#include "tests/fixtures/temp_home.h"
#include "tests/fixtures/working_folder.h"
#include "tests/kernel/app_test_support.h"
#include "tools/sample_assets/sample_pictures.h"
#include "tools/sample_assets/sample_ui_layout.h"
#include "ui/common_menu.h"
#include "ui/ui_button.h"
#include "ui/protagonist_names.h"


namespace dev_aids_test {

using namespace app_test;
using namespace sample_assets;

constexpr std::uint32_t kFrameMs = 16;
// A run that goes wrong is quit here instead of hanging.
constexpr int kMostFrames = 20000;
constexpr char kLinkTitle[] = "KLibScenarioTest";
// Set (to the display) in the run on the test's own X server.
constexpr char kOnScreenVariable[] = "DEV_AIDS_ON_SCREEN";
constexpr std::uint8_t kVkPause = 0x13;
constexpr std::uint8_t kVkEnd = 0x23;
constexpr std::uint8_t kVkHome = 0x24;
// Keys and buttons through XTest are let go at once: the frames here run
// far faster than the clock they are told (16 ms a frame), so a hold of
// real milliseconds would be a long hold to the game, with key repeats. The
// press is latched for the next reading all the same. The test then waits
// this long for the server to deliver both events before it goes on.
constexpr unsigned long kXKeyHoldMs = 1;
constexpr useconds_t kXDeliveryUs = 50000;
// A click moves the pointer first, 40 ms a step.
constexpr useconds_t kXClickDeliveryUs = 150000;
// Where the pointer rests in the real window (logical screen): off the
// aids' menus and the message window.
constexpr KLibPoint kPointerRest{960, 60};

std::string TextAt(IKCDBNode* node, const char* path) {
    const char* text = node ? node->GetString(path) : nullptr;
    return text ? text : "";
}

// The text a text sprite holds, as bytes (line breaks left out).
std::string SpriteText(const KLibTextSprite& sprite) {
    std::string text;
    for (const KLibTextChar& c : sprite.GetChars()) {
        if (!c.attrib) continue;
        const std::uint32_t code = c.code & 0xFFFFu;
        if (code > 0xFF) text += static_cast<char>(code >> 8);
        text += static_cast<char>(code & 0xFF);
    }
    return text;
}

KLibJob* RootChildAt(std::int32_t key) {
    KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob);
    if (!root) return nullptr;
    KLibJob* found = nullptr;
    KLibJob::EnumHandle* cursor = root->EnumChildren();
    while (KLibJob* child = root->NextChild(cursor))
        if (!found && child->GetKey() == key) found = child;
    root->EndEnumChildren(cursor);
    return found;
}

// --- The recording player ---

struct Call {
    std::string what;  // "check", "link", "export"
    std::int32_t fileLevel = -1;
    std::int32_t textLevel = -1;
    bool directorStarted = false;
    std::string folder;
    HRESULT result = E_FAIL;
    // The names as a pass of the test loop finds them.
    std::string localDefault;
    std::string globalLastEnter;
    std::string systemDefault;
};

class RecordingPlayer final : public KLibScenario {
public:
    static inline std::vector<Call> calls;
    static inline std::vector<ref_ptr<IKScDirector>> directors;
    // The real check runs (else the call is only written down).
    static inline bool realCheck = false;
    // After each link the names are spoiled, so that the next pass must
    // write them again.
    static inline bool spoilNamesAfterLink = false;

    HRESULT ScriptCheck(IKScDirector* director) override {
        Call call = Begin("check", director);
        IKCDBNode* system = GetSystemRoot();
        call.fileLevel = system ? system->GetLong("check_avg/behavior/check_fileexist") : -1;
        call.textLevel = system ? system->GetLong("check_avg/behavior/check_text") : -1;
        calls.push_back(call);
        const HRESULT result = realCheck ? KLibScenario::ScriptCheck(director) : S_OK;
        calls.back().result = result;
        return result;
    }
    HRESULT DebugLink(IKScDirector* director) override {
        Call call = Begin("link", director);
        call.localDefault = TextAt(GetLocalNode(), "namemod/default/first");
        call.globalLastEnter = TextAt(GetGlobalNode(), "namemod/last_enter/first");
        call.systemDefault = TextAt(GetSystemRoot(), "namemod/default/first");
        calls.push_back(call);
        const HRESULT result = KLibScenario::DebugLink(director);
        if (spoilNamesAfterLink) {
            GetLocalNode()->SetString("namemod/default/first", "spoilt");
            GetGlobalNode()->SetString("namemod/last_enter/first", "spoilt");
            GetSystemRoot()->SetString("namemod/default/first", "spoilt");
        }
        return result;
    }
    HRESULT ExportTablesToFolder(const char* folder) override {
        Call call = Begin("export", nullptr);
        call.folder = folder ? folder : "(null)";
        call.result = KLibScenario::ExportTablesToFolder(folder);
        calls.push_back(call);
        return call.result;
    }

private:
    static Call Begin(const char* what, IKScDirector* director) {
        Call call;
        call.what = what;
        call.directorStarted = director && director->IsStarted();
        if (director) {
            ref_ptr<IKScDirector> held;
            held.ResetCom(director);
            directors.push_back(held);
        }
        return call;
    }
};

// The window menu with every mode it is given written down.
class RecordingMenubar final : public AVGMenubar {
public:
    static inline std::vector<std::int32_t> modes;
    std::int32_t SetUserData(std::int32_t value) override {
        modes.push_back(value);
        return AVGMenubar::SetUserData(value);
    }
};

// The save system's commands with only the name dialog of interest: it
// counts its showings and answers with the names it was given.
class CountingNameDialog final : public KLibCounted<IAvgSaveCommands> {
public:
    static inline int shown = 0;
#define DEV_AIDS_DECLINE(name) \
    KLIB_SC_SEQ_RESULT name(const char*, const char*, IKScPlayer*) override { return 1; }
    DEV_AIDS_DECLINE(SysCmdSave)
    DEV_AIDS_DECLINE(SysCmdLoad)
    DEV_AIDS_DECLINE(SysCmdSaveNow)
    DEV_AIDS_DECLINE(SysCmdConfig)
    DEV_AIDS_DECLINE(SysCmdVolume)
    DEV_AIDS_DECLINE(SysCmdSaveConfig)
    DEV_AIDS_DECLINE(SysCmdReturn)
    DEV_AIDS_DECLINE(SysCmdQuickSave)
    DEV_AIDS_DECLINE(SysCmdQuickLoad)
    DEV_AIDS_DECLINE(SysCmdQuickLoadEx)
    DEV_AIDS_DECLINE(SysCmdLoadAbort)
    DEV_AIDS_DECLINE(SysCmdLoadFile)
    DEV_AIDS_DECLINE(SysCmdBackLastAuto)
#undef DEV_AIDS_DECLINE
    void AvgNameEntryDialog(std::string&, std::string&) override { ++shown; }
};

// --- The application ---

class DevAidsApp final : public AppClass {
public:
    void Main() override {
        if (main) main(*this);
    }
    void DoFrame() override {
        if (beforeFrame) beforeFrame();
        AppClass::DoFrame();
        platform::Message message;
        while (platform::PeekMessage(message, nullptr, true)) TranslateAndDispatch(message);
    }
    void Terminate() override {
        SetScenarioPlayer(nullptr);
        AppClass::Terminate();
    }
    void* Window() { return MainWindowHandle(); }

    std::function<void(DevAidsApp&)> main;
    std::function<void()> beforeFrame;
};

class DevAidsTest : public AppFixture {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        RecordingPlayer::calls.clear();
        RecordingPlayer::directors.clear();
        RecordingPlayer::realCheck = false;
        RecordingPlayer::spoilNamesAfterLink = false;
        RecordingMenubar::modes.clear();
        CountingNameDialog::shown = 0;
        AppFixture::SetUp();
        home.SetUserFolders();
        work = fs::path(home.Root()) / "work";
        fs::create_directories(work);
        for (const char* name : {"data.kac", "config.org"})
            fs::create_symlink(fs::path(platform::ExecutableFolder()) / name, work / name);
        // The link's channel in a runtime folder of this test's own.
        const fs::path runtime = fs::path(home.Root()) / "runtime";
        fs::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        const char* savedRuntime = getenv("XDG_RUNTIME_DIR");
        m_savedRuntime = savedRuntime ? std::optional<std::string>(savedRuntime) : std::nullopt;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        platform::SetStartProgramHookForTesting([this](const std::vector<std::string>& arguments) {
            started.push_back(arguments);
            return true;
        });
        if (const char* display = getenv(kOnScreenVariable)) screen = std::make_unique<XClient>(display);
        if (!screen) platform::SetDisplaysForTesting({{0, 0, 2560, 1600}});
        platform::ResetPointerForTesting();
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Manual);
        world.timerMode = World::TimerMode::Immediate;
        Start({}, {Fake::Window, Fake::BgMng, Fake::Display, Fake::Input, Fake::Mouse, Fake::PcmDevice,
                   Fake::MusicMng, Fake::SeMng, Fake::FontMaker, Fake::Font});
        ref_ptr<IKFactory> factory;
        factory.ResetCom(new KLibFactory<RecordingPlayer>);
        GetInterfaceMng()->RegisterFactory(CLSID_KLibScenario, factory.Get());
        ASSERT_EQ(RegisterScenarioFactory(*GetInterfaceMng()), S_OK);
    }
    void TearDown() override {
        SetExportFolderBrowser({});
        platform::SetFolderPickerStepForTesting(nullptr);
        platform::SetDialogsAnsweredForTesting(-1);
        if (IKInterfaceMng* mng = GetInterfaceMng()) mng->RegisterInstance(IID_IAvgSaveCommands, nullptr);
        app.Reset();
        RecordingPlayer::directors.clear();
        platform::ResetPointerForTesting();
        platform::SetDisplaysForTesting({});
        AppFixture::TearDown();
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Sdl);
        platform::SetStartProgramHookForTesting({});
        if (m_savedRuntime)
            setenv("XDG_RUNTIME_DIR", m_savedRuntime->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    // The configuration file the aids read, "section/key=value" lines.
    void WriteConfig(const std::vector<std::pair<std::string, std::string>>& values) {
        std::map<std::string, std::vector<std::string>> sections;
        for (const auto& [name, value] : values) {
            const std::size_t slash = name.find('/');
            sections[name.substr(0, slash)].push_back(name.substr(slash + 1) + "=" + value);
        }
        std::ofstream file(work / "config.cfg");
        for (const auto& [section, lines] : sections) {
            file << "[" << section << "]\n";
            for (const std::string& line : lines) file << line << "\n";
        }
    }

    // Runs the application: the game's start-up settings, the test's
    // configuration file, then `body`.
    void Run(const std::function<void(DevAidsApp&)>& body) {
        AppDescription description = GameDescription("Pellam Soft", "brightkettle");
        description.className = "K19_APP_CLASS";
        const WindowPlacement placement = FullHdPlacement();
        app = ref_ptr<DevAidsApp>::New();
        app->SetAppInfo(&description, &placement);
        app->main = [this, body](DevAidsApp& self) {
            ASSERT_TRUE(SUCCEEDED(self.InitGameSettings()));
            self.GetConfig() = ConfigInfo((work / "config.cfg").string());
            body(self);
            bodyReturned = true;
        };
        app->beforeFrame = [this] { OnFrame(); };
        const WorkingFolder folder(work.string());
        ASSERT_EQ(app->Run(), S_OK);
    }

    // --- Scripted input: one step a frame; a step that answers false is
    // tried again in the next frame ---
    void Then(std::function<bool()> step) { m_steps.push_back(std::move(step)); }
    void Do(std::function<void()> action) {
        Then([action = std::move(action)] {
            action();
            return true;
        });
    }
    void WaitFrames(int frames) {
        for (int i = 0; i < frames; ++i) Then([] { return true; });
    }
    // Keys as a person presses them: in the real window through XTest (the
    // pointer rests on the window, which has the keyboard then), headless
    // through the platform's hook.
    void TapKeys(const std::vector<std::uint8_t>& keys) {
        for (std::uint8_t key : keys) {
            if (screen) {
                Do([this, key] {
                    RestPointerOnWindow();
                    screen->PressKey(KeysymName(key), kXKeyHoldMs);
                    usleep(kXDeliveryUs);
                });
                WaitFrames(2);
                continue;
            }
            Do([this, key] { platform::PushKeyEventForTesting(app->Window(), key, true); });
            WaitFrames(1);
            Do([this, key] { platform::PushKeyEventForTesting(app->Window(), key, false); });
            WaitFrames(1);
        }
    }
    // The middle button pressed and released on the window.
    void MiddleClick() {
        if (screen) {
            Do([this] {
                const KLibPoint at = OnScreen(kPointerRest);
                screen->Click(2, at.x, at.y, kXKeyHoldMs);
                usleep(kXClickDeliveryUs);
            });
            WaitFrames(2);
            return;
        }
        Do([this] { platform::PushButtonEventForTesting(app->Window(), 2, true, 960, 60); });
        WaitFrames(1);
        Do([this] { platform::PushButtonEventForTesting(app->Window(), 2, false, 960, 60); });
        WaitFrames(1);
    }
    static const char* KeysymName(std::uint8_t key) {
        switch (key) {
        case platform::VK_RETURN: return "Return";
        case platform::VK_ESCAPE: return "Escape";
        case platform::VK_BACK: return "BackSpace";
        case platform::VK_TAB: return "Tab";
        case platform::VK_UP: return "Up";
        case platform::VK_DOWN: return "Down";
        case platform::VK_LEFT: return "Left";
        case platform::VK_RIGHT: return "Right";
        case kVkPause: return "Pause";
        case kVkEnd: return "End";
        case kVkHome: return "Home";
        default: ADD_FAILURE() << "no X key named for " << int{key}; return "VoidSymbol";
        }
    }
    // A point of the logical screen on the X server's screen.
    KLibPoint OnScreen(KLibPoint point) {
        platform::WindowPoint origin{0, 0};
        platform::ClientToScreen(static_cast<platform::HWND>(app->Window()), &origin);
        const KLibPoint client = ToClient(point);
        return {origin.x + client.x, origin.y + client.y};
    }
    // Once: X gives the keys to the window under the pointer (no window
    // manager gives the focus). The point lies off every menu of the aids.
    void RestPointerOnWindow() {
        if (m_pointerResting) return;
        const KLibPoint at = OnScreen(kPointerRest);
        screen->MovePointer(at.x, at.y);
        m_pointerResting = true;
    }
    void RightClick() {
        Do([this] { platform::PushButtonEventForTesting(app->Window(), 1, true, 1500, 900); });
        WaitFrames(1);
        Do([this] { platform::PushButtonEventForTesting(app->Window(), 1, false, 1500, 900); });
        WaitFrames(1);
    }
    // Clicks the middle of the open menu's item at the index.
    void ClickItem(int index) {
        Then([this, index] {
            AvgCommonMenu* menu = OpenMenu();
            if (!menu) return false;
            int i = 0;
            for (const AvgCommonMenu::Item& item : menu->GetBuiltItems()) {
                if (i++ != index || !item.button) continue;
                const KLibVector3 at = *menu->GetPositionPtr();
                const KLibVector3 button = *item.button->GetPositionPtr();
                std::int32_t w = 0;
                std::int32_t h = 0;
                item.button->GetSize(w, h);
                m_point = {static_cast<std::int32_t>(at.x + button.x) + w / 2,
                           static_cast<std::int32_t>(at.y + button.y) + h / 2};
            }
            return true;
        });
        Do([this] {
            m_point = ToClient(m_point);
            platform::PushPointerMoveForTesting(app->Window(), m_point.x, m_point.y);
        });
        WaitFrames(2);
        Do([this] { platform::PushButtonEventForTesting(app->Window(), 0, true, m_point.x, m_point.y); });
        WaitFrames(2);
        Do([this] { platform::PushButtonEventForTesting(app->Window(), 0, false, m_point.x, m_point.y); });
        WaitFrames(2);
    }
    // A point of the logical screen in the window's client, which the frame
    // fills (a real window may be smaller than the frame).
    KLibPoint ToClient(KLibPoint point) {
        std::shared_ptr<platform::Presenter> presenter = platform::FindPresenter(app->Window());
        const std::int32_t width = presenter ? presenter->Width() : 0;
        const std::size_t size = presenter ? presenter->Composed().size() : 0;
        if (width <= 0 || size == 0) return point;
        // The presenter's picture holds the menu strip above the client.
        const std::int32_t strip = platform::GetMenuStripHeight(static_cast<platform::HWND>(app->Window()));
        const auto height = static_cast<std::int32_t>(size / static_cast<std::size_t>(width)) - strip;
        return {point.x * width / kScreenWidth, point.y * height / kScreenHeight};
    }
    // The selection menu standing open under its key, at rest.
    static AvgCommonMenu* OpenMenu() {
        auto* menu = dynamic_cast<AvgCommonMenu*>(RootChildAt(kScriptCheckMenuKey));
        return menu && !menu->IsBusy() && menu->GetState().empty() ? menu : nullptr;
    }
    // On the test's own X server (the run again in a real window): the
    // screen shows what the presenter composed at the point of the logical
    // screen.
    bool ScreenShows(std::int32_t x, std::int32_t y) {
        if (!screen || !screen->IsOpen()) return true;
        auto* window = static_cast<platform::HWND>(app->Window());
        platform::WindowPoint origin{0, 0};
        std::shared_ptr<platform::Presenter> presenter = platform::FindPresenter(app->Window());
        if (!presenter || !platform::ClientToScreen(window, &origin)) return false;
        const std::vector<std::uint32_t>& pixels = presenter->Composed();
        const std::int32_t width = presenter->Width();
        // The presenter's picture holds the menu strip above the client.
        const std::int32_t strip = platform::GetMenuStripHeight(window);
        const std::int32_t height = width > 0 ? static_cast<std::int32_t>(pixels.size()) / width - strip : 0;
        if (width <= 0 || height <= 0) return false;
        // The frame fills the client.
        const std::int32_t cx = x * width / kScreenWidth;
        const std::int32_t cy = y * height / kScreenHeight;
        const std::uint32_t composed = pixels[static_cast<std::size_t>(strip + cy) * width + cx] & 0xFFFFFFu;
        const std::uint32_t shown = screen->PixelAt(origin.x + cx, origin.y + cy) & 0xFFFFFFu;
        for (int shift : {0, 8, 16}) {
            const int a = static_cast<int>((shown >> shift) & 0xFFu);
            const int b = static_cast<int>((composed >> shift) & 0xFFu);
            if (a - b > 48 || b - a > 48) return false;
        }
        return true;
    }
    // Waits for a fresh showing of the menu and notes what it shows.
    void WaitForMenu() {
        Then([this] {
            AvgCommonMenu* menu = OpenMenu();
            if (!menu || !m_menuMoved) return false;
            m_menuMoved = false;
            MenuSeen seen;
            seen.x = static_cast<std::int32_t>(menu->GetPositionPtr()->x);
            seen.y = static_cast<std::int32_t>(menu->GetPositionPtr()->y);
            for (const AvgCommonMenu::Item& item : menu->GetBuiltItems()) {
                seen.texts.push_back(item.text);
                seen.enabled.push_back(item.enabled);
            }
            menus.push_back(seen);
            return true;
        });
        WaitFrames(3);
        // In a real window the screen shows the menu's frame where it stands:
        // its corner, its middle and the point beside it as composed.
        Then([this] {
            AvgCommonMenu* menu = OpenMenu();
            if (!menu || !screen) return true;
            std::int32_t w = 0;
            std::int32_t h = 0;
            menu->GetSize(w, h);
            const KLibVector3 at = *menu->GetPositionPtr();
            const auto x = static_cast<std::int32_t>(at.x);
            const auto y = static_cast<std::int32_t>(at.y);
            return ScreenShows(x + 8, y + 8) && ScreenShows(x + w / 2, y + h / 2) && ScreenShows(x - 40, y + h / 2);
        });
    }
    // Chooses the menu's item by the cursor keys: the first Down takes the
    // first item.
    void ChooseByKeys(int index) {
        std::vector<std::uint8_t> keys(static_cast<std::size_t>(index) + 1, platform::VK_DOWN);
        keys.push_back(platform::VK_RETURN);
        TapKeys(keys);
    }
    void WaitUntil(std::function<bool()> condition) { Then(std::move(condition)); }

    static std::string ReadFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    struct MenuSeen {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::vector<std::string> texts;
        std::vector<bool> enabled;
    };

    TempHome home;
    // The test's own X server when the run is the one in a real window.
    std::unique_ptr<XClient> screen;
    std::filesystem::path work;
    ref_ptr<DevAidsApp> app;
    std::vector<MenuSeen> menus;
    std::vector<std::vector<std::string>> started;
    bool bodyReturned = false;
    std::function<void()> everyFrame;

private:
    void OnFrame() {
        world.tick += kFrameMs;
        ref_ptr<IKPcmDevice> device = Published<IKPcmDevice>(IID_IKPcmDevice);
        if (device && device->GetJobRoot()) device->GetJobRoot()->RunFrame();
        platform::MixManualSoundOutputForTesting(44100 * kFrameMs / 1000);
        if (everyFrame) everyFrame();
        auto* menu = dynamic_cast<AvgCommonMenu*>(RootChildAt(kScriptCheckMenuKey));
        // Every showing is a new menu that opens first.
        if (menu && menu->GetState() == "open") m_menuMoved = true;
        if (++m_frames == kMostFrames) {
            ADD_FAILURE() << "the run did not end; steps left: " << m_steps.size();
            app->Quit(0);
        }
        if (!m_steps.empty() && m_steps.front()()) m_steps.pop_front();
    }

    std::deque<std::function<bool()>> m_steps;
    // A menu opened since the last showing seen.
    bool m_menuMoved = false;
    KLibPoint m_point{};
    bool m_pointerResting = false;
    int m_frames = 0;
    std::optional<std::string> m_savedRuntime;
};

// --- The selection menu ---

// Items chosen by clicks: an action that does not close runs and the menu
// comes back with the states it left (a disabled item cannot be chosen); a
// closing item ends it with its text; "×終了" only without a closing item;
// cancel by each of its inputs when allowed, by none when not.
TEST_F(DevAidsTest, TheSelectionMenuRunsActionsShowsAgainAndEndsByItsClosingItemOrACancel) {
    // Clicks go in through the platform's hooks, which a real window's
    // pointer on an X server does not follow.
    if (screen) GTEST_SKIP() << "clicks are injected only into the headless window";
    std::vector<std::string> ran;
    std::vector<std::string> results;
    // 1: cancel not allowed: Esc, the right button and cursor right leave
    // the menu standing.
    WaitForMenu();
    TapKeys({platform::VK_ESCAPE});
    RightClick();
    TapKeys({platform::VK_RIGHT});
    WaitFrames(10);
    Do([&] {
        EXPECT_NE(OpenMenu(), nullptr);
        EXPECT_TRUE(ran.empty());
    });
    ClickItem(0);
    WaitForMenu();
    ClickItem(1);
    WaitFrames(10);
    Do([&] { EXPECT_EQ(ran.size(), 1u) << "a disabled item was chosen"; });
    ClickItem(3);
    // 2: a closing item of its own.
    WaitForMenu();
    ClickItem(0);
    WaitForMenu();
    ClickItem(1);
    // 3..5: cancelled by Esc, the right button, cursor right.
    WaitForMenu();
    TapKeys({platform::VK_ESCAPE});
    WaitForMenu();
    RightClick();
    WaitForMenu();
    TapKeys({platform::VK_RIGHT});

    Run([&](DevAidsApp&) {
        {
            AvgSelectMenu menu(true);
            std::int32_t second = 1;
            menu.AddItem("一", [&] { ran.push_back("one"); menu.SetItemEnabled(second, false); }, false, true);
            second = menu.AddItem("二", [&] { ran.push_back("two"); }, false, true);
            menu.AddItem("三", [&] { ran.push_back("three"); }, false, false);
            menu.SetItemEnabled(99, false);
            std::string result = "x";
            menu.Run(result, false, kScriptCheckMenuKey);
            results.push_back(result);
        }
        {
            AvgSelectMenu menu(true);
            menu.AddItem("続ける", [&] { ran.push_back("go"); }, false, true);
            menu.AddItem("閉じる", [&] { ran.push_back("close"); }, true, true);
            std::string result;
            menu.Run(result, true, kScriptCheckMenuKey);
            results.push_back(result);
        }
        for (int i = 0; i < 3; ++i) {
            AvgSelectMenu menu(true);
            menu.AddItem("項目", [&] { ran.push_back("item"); }, false, true);
            std::string result = "x";
            menu.Run(result, true, kScriptCheckMenuKey);
            results.push_back(result);
        }
    });
    EXPECT_TRUE(bodyReturned);
    EXPECT_EQ(ran, (std::vector<std::string>{"one", "go", "close"}));
    EXPECT_EQ(results, (std::vector<std::string>{"×終了", "閉じる", "", "", ""}));
    ASSERT_EQ(menus.size(), 7u);
    EXPECT_EQ(menus[0].texts, (std::vector<std::string>{"一", "二", "三", "×終了"}));
    EXPECT_EQ(menus[0].enabled, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(menus[1].texts, menus[0].texts);
    EXPECT_EQ(menus[1].enabled, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(menus[2].texts, (std::vector<std::string>{"続ける", "閉じる"}));
    EXPECT_EQ(menus[3].texts, menus[2].texts);
    for (const MenuSeen& seen : menus) {
        EXPECT_EQ(seen.x, AvgSelectMenu::kDefaultX);
        EXPECT_EQ(seen.y, AvgSelectMenu::kDefaultY);
    }
    EXPECT_EQ(RootChildAt(kScriptCheckMenuKey), nullptr);
}

// --- The check modes ---

struct Levels {
    std::int32_t file;
    std::int32_t text;
    bool operator==(const Levels&) const = default;
};

// Each of the seven modes chosen in turn by the cursor keys and Return: its
// levels written before the check, a started director handed to it and
// stopped afterwards, the menu shown again; "×終了" ends the menu, and so
// does Esc in a second one.
TEST_F(DevAidsTest, EachCheckModeWritesItsLevelsAndChecksWithAStartedDirector) {
    for (int i = 0; i < 7; ++i) {
        WaitForMenu();
        ChooseByKeys(i);
        WaitUntil([i] { return RecordingPlayer::calls.size() == static_cast<std::size_t>(i) + 1; });
    }
    WaitForMenu();
    ChooseByKeys(7);
    WaitForMenu();
    TapKeys({platform::VK_ESCAPE});
    std::vector<HRESULT> results;
    Run([&](DevAidsApp&) {
        results.push_back(RunScriptCheckMenu());
        results.push_back(RunScriptCheckMenu());
    });
    EXPECT_TRUE(bodyReturned);
    EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, S_OK}));
    const std::vector<Levels> expected = {{100, 100}, {10, 100}, {1, 100}, {0, 100}, {100, 0}, {10, 0}, {0, 0}};
    ASSERT_EQ(RecordingPlayer::calls.size(), expected.size());
    std::set<IKScDirector*> distinct;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Call& call = RecordingPlayer::calls[i];
        EXPECT_EQ(call.what, "check");
        EXPECT_EQ((Levels{call.fileLevel, call.textLevel}), expected[i]);
        EXPECT_TRUE(call.directorStarted);
        EXPECT_FALSE(RecordingPlayer::directors[i]->IsStarted());
        distinct.insert(RecordingPlayer::directors[i].Get());
    }
    EXPECT_EQ(distinct.size(), expected.size()) << "a director was used twice";
    ASSERT_EQ(menus.size(), 9u);
    const std::vector<std::string> labels = {
        "text:厳密　file:厳密", "text:厳密　file:ボイス以外存在チェック", "text:厳密　file:基本",
        "text:厳密　file:なし", "text:基本　file:厳密", "text:基本　file:ボイス以外のファイルチェック",
        "text:基本　file:なし", "×終了"};
    for (const MenuSeen& seen : menus) EXPECT_EQ(seen.texts, labels);
    EXPECT_EQ(RootChildAt(kScriptCheckMenuKey), nullptr);
}

// The basic mode twice with the real check: the report is written each time
// (the second replaces the first) and handed to the desktop's opener once a
// key ends the check.
TEST_F(DevAidsTest, TwoChecksInARowWriteTheReportTwice) {
    RecordingPlayer::realCheck = true;
    const std::filesystem::path report = work / "debug.txt";
    const std::string marker = "-- the first report --";
    std::string first;
    WaitForMenu();
    ChooseByKeys(6);
    WaitUntil([&] { return std::filesystem::exists(report); });
    WaitFrames(5);
    TapKeys({platform::VK_RETURN});
    WaitUntil([this] { return started.size() == 1; });
    Do([&] {
        first = ReadFile(report);
        std::ofstream(report, std::ios::app) << marker;
    });
    WaitForMenu();
    ChooseByKeys(6);
    WaitUntil([&] { return ReadFile(report).find(marker) == std::string::npos; });
    WaitFrames(5);
    TapKeys({platform::VK_RETURN});
    WaitUntil([this] { return started.size() == 2; });
    WaitForMenu();
    TapKeys({platform::VK_ESCAPE});
    Run([](DevAidsApp&) { RunScriptCheckMenu(); });

    ASSERT_EQ(RecordingPlayer::calls.size(), 2u);
    for (const Call& call : RecordingPlayer::calls) {
        EXPECT_EQ((Levels{call.fileLevel, call.textLevel}), (Levels{0, 0}));
        EXPECT_EQ(call.result, S_OK);
    }
    EXPECT_EQ(first.rfind("§スクリプトエラーチェック\r\n", 0), 0u);
    EXPECT_EQ(first.find("§ファイル未使用チェック"), std::string::npos);
    EXPECT_EQ(ReadFile(report), first);
    const std::filesystem::path absolute = std::filesystem::canonical(work) / "debug.txt";
    for (const std::vector<std::string>& arguments : started) {
        ASSERT_FALSE(arguments.empty());
        EXPECT_EQ(std::filesystem::path(arguments.back()), absolute);
    }
}

// --- The scenario test loop ---

std::string LinkBlock(const std::string& command) {
    return std::string("###AVG_DEBUG_EXCEL_DATA_BEGIN###\r\n") + command + "###AVG_DEBUG_EXCEL_DATA_END###";
}

// The row of the park's page in "main", as a spreadsheet counts it (the
// header is row 1).
constexpr int kParkPageRow = 32;
const std::string kParkPage = "公園に着いた。";
const std::string kLinkPage = "リンクの頁。";

class DevAidsLoopTest : public DevAidsTest {
protected:
    void InstallMenubar(DevAidsApp& self) {
        ref_ptr<AVGMenubar> bar;
        bar.Attach(new RecordingMenubar, true);
        ref_ptr<AVGMenubarMng> manager = ref_ptr<AVGMenubarMng>::New();
        bar->Attach(self.GetWindow());
        self.GetWindow()->SetMenubar(ref_ptr<KLibMenubar>(bar), manager.Get());
    }
    // The link's wait screen: its text under the root job (the director
    // keeps jobs of its own under the same key while a block runs).
    static bool Waiting() {
        KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob);
        if (!root) return false;
        bool shown = false;
        KLibJob::EnumHandle* cursor = root->EnumChildren();
        while (KLibJob* child = root->NextChild(cursor)) {
            auto* text = dynamic_cast<KLibTextSprite*>(child);
            if (child->GetKey() == kLinkStatusKey && text && SpriteText(*text).rfind(kLinkWaitText, 0) == 0)
                shown = true;
        }
        root->EndEnumChildren(cursor);
        return shown;
    }
    std::string PageText() const {
        IKScPlayer* player = app ? app->GetScenarioPlayer() : nullptr;
        return player ? TextAt(player->GetPageNode(), "text/text") : std::string();
    }
    std::uint32_t Presented(std::int32_t x, std::int32_t y) {
        std::shared_ptr<platform::Presenter> presenter = platform::FindPresenter(app->Window());
        if (!presenter || presenter->Width() != kScreenWidth) return 0xDEADBEEFu;
        const std::size_t index = static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x);
        const std::vector<std::uint32_t>& pixels = presenter->Composed();
        return index < pixels.size() ? pixels[index] & 0x00FFFFFFu : 0xDEADBEEFu;
    }
    bool ShowsPark() {
        return Presented(240, 200) == (BackgroundColourAt(kBgPark, 240, 200) & 0xFFFFFFu) &&
               Presented(1680, 200) == (BackgroundColourAt(kBgPark, 1680, 200) & 0xFFFFFFu);
    }
    // The colour of the director's background plane at the point of the
    // logical screen (the park's page shows an event picture over it).
    std::uint32_t BackgroundPlaneAt(std::int32_t x, std::int32_t y) {
        IKScPlayer* player = app ? app->GetScenarioPlayer() : nullptr;
        auto* director = player ? dynamic_cast<AvgDirector*>(player->GetDirector()) : nullptr;
        KLibScLayer* layer = director ? director->GetLayer("bg") : nullptr;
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
    bool ParkPlane() {
        return BackgroundPlaneAt(240, 200) == (BackgroundColourAt(kBgPark, 240, 200) & 0xFFFFFFu);
    }
    // Sends the block over the link's channel once it listens.
    void SendWhenListening(const std::string& block) {
        WaitUntil([block] { return platform::SendCopyData(kLinkTitle, block); });
    }
    void WaitForLink(std::size_t pass) {
        WaitUntil([pass] { return RecordingPlayer::calls.size() == pass && Waiting(); });
        WaitFrames(3);
    }

    static constexpr std::int32_t kLinkStatusKey = 10000;
    static constexpr char kLinkWaitText[] = "デバグ情報待ちうけ中です。";
};

// Two passes of the link without asking for names, driven over the channel
// by the tools' client: an "exec_this" page shows its background, an
// "exec_from," block ends that run and starts "main" at the park's page with
// the background and music of the rows above, a block naming a file the
// project lacks ends the pass (the title comes back, the menu leaves its
// in-game mode); the default names are written before each pass; the quit
// ends the loop.
TEST_F(DevAidsLoopTest, TwoPassesOfTheLinkEndedByTheQuit) {
    RecordingPlayer::spoilNamesAfterLink = true;
    std::vector<std::string> titles;
    WaitForLink(1);
    SendWhenListening(LinkBlock("exec_this\r\nbegin\r\n%line%,%seq%,%bg%,%name%,%text%\r\n1,,2,花子," + kLinkPage +
                                "\r\nend\r\n"));
    WaitUntil([this] { return PageText() == kLinkPage && ShowsPark(); });
    // A new block ends the running one.
    SendWhenListening(LinkBlock("exec_from,main," + std::to_string(kParkPageRow) + "\r\n"));
    WaitUntil([this] {
        ref_ptr<IKMusicMng> music = Published<IKMusicMng>(IID_IKMusicMng);
        return PageText() == kParkPage && ParkPlane() && music && music->IsPlaying();
    });
    // A file the project does not have ends the link.
    SendWhenListening(LinkBlock("exec_from,none,3\r\n"));
    WaitForLink(2);
    Do([this] { app->Quit(0); });

    everyFrame = [this, &titles] {
        char title[256] = {};
        if (IKWindow* window = app->GetWindow(); window && SUCCEEDED(window->GetText(title, sizeof title)))
            if (titles.empty() || titles.back() != title) titles.push_back(title);
    };
    Run([this](DevAidsApp& self) {
        InstallMenubar(self);
        RunScenarioTestLoop(false);
    });
    EXPECT_FALSE(bodyReturned);
    ASSERT_EQ(RecordingPlayer::calls.size(), 2u);
    for (const Call& call : RecordingPlayer::calls) {
        EXPECT_EQ(call.what, "link");
        EXPECT_TRUE(call.directorStarted);
        EXPECT_EQ(call.localDefault, kDefaultGivenName);
        EXPECT_EQ(call.globalLastEnter, kDefaultGivenName);
        EXPECT_EQ(call.systemDefault, kDefaultGivenName);
    }
    for (const ref_ptr<IKScDirector>& director : RecordingPlayer::directors) EXPECT_FALSE(director->IsStarted());
    EXPECT_EQ(RecordingMenubar::modes, (std::vector<std::int32_t>{4, 2, 4}));
    EXPECT_EQ(CountingNameDialog::shown, 0);
    // The game's title, the link's, the game's again, the link's.
    ASSERT_GE(titles.size(), 4u);
    EXPECT_EQ(titles[1], kLinkTitle);
    EXPECT_EQ(titles[2], titles[0]);
    EXPECT_EQ(titles[3], kLinkTitle);
}

// Asking for the names: the name dialog on the first pass only.
TEST_F(DevAidsLoopTest, AskingForTheNamesShowsTheDialogOnTheFirstPassOnly) {
    ref_ptr<CountingNameDialog> dialog = ref_ptr<CountingNameDialog>::New();
    WaitForLink(1);
    Do([] { EXPECT_EQ(CountingNameDialog::shown, 1); });
    SendWhenListening(LinkBlock("exec_from,none,3\r\n"));
    WaitForLink(2);
    SendWhenListening(LinkBlock("exec_from,none,3\r\n"));
    WaitForLink(3);
    Do([this] { app->Quit(0); });
    Run([&](DevAidsApp& self) {
        GetInterfaceMng()->RegisterInstance(IID_IAvgSaveCommands, dialog.Get());
        InstallMenubar(self);
        RunScenarioTestLoop(true);
    });
    EXPECT_EQ(CountingNameDialog::shown, 1);
    ASSERT_EQ(RecordingPlayer::calls.size(), 3u);
    EXPECT_EQ(RecordingPlayer::calls[0].systemDefault, kDefaultGivenName);
}

// What a person ends things with during the link, pressed in turn: on a
// running block (its page shown, or in the first frames of the run)
// Backspace and the middle button end the run and the wait screen comes
// back (the link goes on, its title stays); on the wait screen Pause,
// Backspace and the middle button each end the link, and the loop starts
// the next pass. In the real window the keys and the button come through
// XTest.
TEST_F(DevAidsLoopTest, BackspaceAndTheMiddleButtonEndARunPauseBackspaceAndTheMiddleButtonEndTheLink) {
    enum class When { kOnThePage, kAsTheRunBegins, kWaiting };
    struct Ending {
        const char* name;
        When when;
        std::function<void()> press;
    };
    const std::vector<Ending> endings = {
        {"Backspace on a page", When::kOnThePage, [this] { TapKeys({platform::VK_BACK}); }},
        {"the middle button on a page", When::kOnThePage, [this] { MiddleClick(); }},
        {"Backspace as a run begins", When::kAsTheRunBegins, [this] { TapKeys({platform::VK_BACK}); }},
        {"the middle button as a run begins", When::kAsTheRunBegins, [this] { MiddleClick(); }},
        {"Pause while waiting", When::kWaiting, [this] { TapKeys({kVkPause}); }},
        {"Backspace while waiting", When::kWaiting, [this] { TapKeys({platform::VK_BACK}); }},
        {"the middle button while waiting", When::kWaiting, [this] { MiddleClick(); }},
    };
    std::vector<std::string> reached;
    std::vector<std::string> titlesAfterRuns;
    std::size_t pass = 1;
    WaitForLink(pass);
    for (const Ending& ending : endings) {
        if (ending.when != When::kWaiting) {
            SendWhenListening(LinkBlock("exec_this\r\nbegin\r\n%line%,%seq%,%bg%,%name%,%text%\r\n1,,2,花子," +
                                        kLinkPage + "\r\nend\r\n"));
            if (ending.when == When::kAsTheRunBegins) {
                WaitUntil([] { return !Waiting(); });
            } else {
                WaitUntil([this] { return PageText() == kLinkPage && !Waiting(); });
                WaitFrames(5);
            }
            ending.press();
            WaitUntil([pass] { return Waiting() || RecordingPlayer::calls.size() != pass; });
            Do([&, pass, name = ending.name] {
                if (RecordingPlayer::calls.size() == pass) reached.push_back(name);
                char title[256] = {};
                if (IKWindow* window = app->GetWindow()) window->GetText(title, sizeof title);
                titlesAfterRuns.push_back(title);
            });
        } else {
            ending.press();
            WaitForLink(++pass);
            Do([&, name = ending.name] { reached.push_back(name); });
        }
    }
    Do([this] { app->Quit(0); });
    Run([this](DevAidsApp& self) {
        // The game's own save commands answer the director's requests, as
        // in the game: Backspace is also the key that goes back to the last
        // automatic save.
        ASSERT_EQ(PublishSaveCommands(*GetInterfaceMng()), S_OK);
        InstallMenubar(self);
        RunScenarioTestLoop(false);
    });
    std::vector<std::string> expected;
    for (const Ending& ending : endings) expected.push_back(ending.name);
    EXPECT_EQ(reached, expected);
    EXPECT_EQ(titlesAfterRuns, (std::vector<std::string>{kLinkTitle, kLinkTitle, kLinkTitle, kLinkTitle}));
    EXPECT_EQ(RecordingPlayer::calls.size(), 4u);
}

// --- The table tool ---

struct TableToolCase {
    const char* name;
    const char* source;  // "archive/scenario"; null: absent
    bool answer;         // the browser's answer
    std::string folder;  // the folder it gives
    bool exported;
};

// The tool's text while the browser is up, the browser asked with the
// tool's title and flags over the main window, the folder handed to the
// export (which writes nothing) only when one was chosen, and the text
// gone afterwards.
TEST_F(DevAidsTest, TheTableToolShowsItsSourceAndExportsOnlyAChosenFolder) {
    const std::string chosen = (work / "out").string();
    const std::vector<TableToolCase> cases = {
        {"chosen", "scenario_csv", true, chosen, true},
        {"cancelled", "scenario_csv", false, chosen, false},
        {"no source", nullptr, true, chosen, true},
        {"too long a path", "scenario_csv", true, "/" + std::string(259, 'a'), false},
    };
    std::filesystem::create_directories(work / "out");
    struct Seen {
        int asked = 0;
        void* owner = nullptr;
        std::string title;
        std::uint32_t flags = 0;
        std::string shown = "(no text)";
        bool textLeft = true;
        std::vector<Call> calls;
    };
    std::vector<Seen> seen(cases.size());
    std::size_t at = 0;
    SetExportFolderBrowser([&](void* window, const char* title, std::uint32_t flags, std::string& folder) {
        Seen& s = seen[at];
        ++s.asked;
        s.owner = window;
        s.title = title;
        s.flags = flags;
        if (auto* text = dynamic_cast<KLibTextSprite*>(RootChildAt(kTableToolTextKey))) s.shown = SpriteText(*text);
        folder = cases[at].folder;
        return cases[at].answer;
    });
    void* mainWindow = nullptr;
    Run([&](DevAidsApp& self) {
        mainWindow = self.Window();
        for (at = 0; at < cases.size(); ++at) {
            const std::filesystem::path file = work / ("tool" + std::to_string(at) + ".cfg");
            std::ofstream out(file);
            out << "[config]\nsavedest=<savedgame>\n";
            if (cases[at].source) out << "[archive]\nscenario=" << cases[at].source << "\n";
            out.close();
            self.GetConfig() = ConfigInfo(file.string());
            RecordingPlayer::calls.clear();
            RunTableConversionTool();
            self.DoFrame();
            seen[at].textLeft = RootChildAt(kTableToolTextKey) != nullptr;
            seen[at].calls = RecordingPlayer::calls;
        }
    });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TableToolCase& c = cases[i];
        const Seen& s = seen[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.asked, 1);
        EXPECT_EQ(s.owner, mainWindow);
        EXPECT_EQ(s.title, "BCSを出力するフォルダを指定してください");
        EXPECT_EQ(s.flags, 0x51u);
        EXPECT_EQ(s.shown, std::string("CSV読み込み元パス：") + (c.source ? c.source : ""));
        EXPECT_FALSE(s.textLeft);
        if (c.exported) {
            ASSERT_EQ(s.calls.size(), 1u);
            EXPECT_EQ(s.calls[0].folder, c.folder);
            EXPECT_EQ(s.calls[0].result, S_OK);
        } else {
            EXPECT_TRUE(s.calls.empty());
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(work / "out"));
}

// The tool with the engine's own folder picker, driven by keys as a person
// drives it (in the real window through XTest): the picker stands over the
// game in its window; End takes the last folder of the home folder, Tab goes
// to OK and Return chooses it, so the export gets that folder; in a second
// showing Esc cancels and nothing is exported.
TEST_F(DevAidsTest, TheTableToolsPickerChoosesAFolderByKeysAndEscCancelsIt) {
    namespace fs = std::filesystem;
    const fs::path chosen = fs::path(home.Home()) / "zz_bcs";
    fs::create_directories(chosen);
    ASSERT_EQ(platform::PickerRows(home.Home()).back(), "zz_bcs") << "the folder is not the home folder's last";
    platform::SetDialogsAnsweredForTesting(1);
    int pickers = 0;
    bool overTheGame = !screen;
    std::size_t next = 0;
    int passes = 0;
    int showing = 0;
    const auto press = [this](std::uint8_t key) {
        return [this, key](platform::HWND) {
            if (screen) {
                RestPointerOnWindow();
                screen->PressKey(KeysymName(key), kXKeyHoldMs);
                usleep(kXDeliveryUs);
            } else {
                platform::PushKeyEventForTesting(app->Window(), key, true);
                platform::PushKeyEventForTesting(app->Window(), key, false);
            }
            return true;
        };
    };
    const auto list = [](platform::HWND picker) { return platform::GetDlgItem(picker, platform::kFolderPickerList); };
    const std::vector<std::function<bool(platform::HWND)>> script = {
        // The first showing: it stands in the middle of the window, on the
        // screen too.
        [&](platform::HWND) {
            if (!screen) return true;
            const KLibPoint middle{kScreenWidth / 2, kScreenHeight / 2};
            const KLibPoint at = OnScreen(middle);
            const std::uint32_t shown = screen->PixelAt(at.x, at.y) & 0xFFFFFFu;
            for (std::uint32_t colour : {platform::ui_theme::kBoxColour, platform::ui_theme::kBarColour})
                if (shown == (colour & 0xFFFFFFu)) overTheGame = true;
            return overTheGame || passes > 300;
        },
        press(kVkEnd),
        [&](platform::HWND picker) {
            const platform::LRESULT count = platform::SendMessageA(list(picker), platform::LB_GETCOUNT, 0, 0);
            return platform::SendMessageA(list(picker), platform::LB_GETCURSEL, 0, 0) == count - 1;
        },
        press(platform::VK_TAB),
        [&](platform::HWND picker) {
            return platform::GetDialogFocus(picker) == platform::GetDlgItem(picker, platform::IDOK);
        },
        press(platform::VK_RETURN),
        // The second showing.
        [&](platform::HWND) { return showing == 1; },
        press(platform::VK_ESCAPE),
    };
    platform::SetFolderPickerStepForTesting([&](platform::HWND picker) {
        // A script that went wrong ends the picker instead of hanging.
        if (passes == 0) ++pickers;
        if (++passes > 3000) {
            press(platform::VK_ESCAPE)(picker);
            return;
        }
        if (next < script.size() && script[next](picker)) ++next;
    });
    std::vector<std::vector<Call>> calls;
    Run([&](DevAidsApp&) {
        for (showing = 0; showing < 2; ++showing) {
            RecordingPlayer::calls.clear();
            passes = 0;
            RunTableConversionTool();
            calls.push_back(RecordingPlayer::calls);
        }
    });
    EXPECT_EQ(pickers, 2);
    EXPECT_EQ(next, script.size()) << "the script stopped at step " << next;
    EXPECT_TRUE(overTheGame) << "the picker did not show on the screen";
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[0].size(), 1u);
    EXPECT_EQ(calls[0][0].what, "export");
    EXPECT_EQ(calls[0][0].folder, chosen.string());
    EXPECT_EQ(calls[0][0].result, S_OK);
    EXPECT_TRUE(calls[1].empty()) << "a cancelled picker exported";
    EXPECT_TRUE(fs::is_empty(chosen));
}

// --- The add-on lookup ---

struct AddOnCase {
    const char* name;
    bool configured;                   // "extra/<code>" names the folder
    bool trailingSeparator;
    std::vector<std::string> files;    // made in the folder
    std::vector<std::string> folders;  // made in the folder
    HRESULT result;
    std::string code = "{0B4F2C1E-7D3A-4E59-9C61-2A8B5F0E7D34}";
};

TEST_F(DevAidsTest, TheAddOnIsFoundThroughTheConfigurationAndRecordedWithItsThreeArchives) {
    const std::vector<AddOnCase> cases = {
        {"only the pictures, no separator", true, false, {"datapic.kac"}, {}, S_OK},
        {"all three, with a separator", true, true, {"datascn.kac", "datapic.kac", "datavoc.kac"}, {}, S_OK},
        {"none of the three", true, false, {"other.kac"}, {}, E_FAIL},
        {"the scenario archive a folder", true, false, {}, {"datascn.kac"}, E_FAIL},
        {"no configuration key", false, false, {"datapic.kac"}, {}, E_FAIL},
        {"a code holding a separator", true, false, {"datapic.kac"}, {}, E_FAIL, "{0B4F2C1E}/x"},
    };
    int n = 0;
    for (const AddOnCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& code = c.code;
        const std::filesystem::path folder = std::filesystem::path(home.Root()) / ("addon" + std::to_string(n++));
        std::filesystem::create_directories(folder);
        for (const std::string& file : c.files) std::ofstream(folder / file) << "KArc";
        for (const std::string& sub : c.folders) std::filesystem::create_directories(folder / sub);
        const std::string written = folder.string() + (c.trailingSeparator ? "/" : "");
        std::vector<std::pair<std::string, std::string>> config = {{"config/savedest", "<savedgame>"}};
        if (c.configured) config.emplace_back("extra/" + code, written);
        WriteConfig(config);
        // The application's configuration, without running it.
        app = ref_ptr<DevAidsApp>::New();
        app->GetConfig() = ConfigInfo((work / "config.cfg").string());
        ref_ptr<IKCDBNode> node = ref_ptr<KLibCDBNode>::New();
        EXPECT_EQ(LocateAdditionalContent(node.Get(), code), c.result);
        IKCDBNode* entry = node->FindNode(("additional/" + code).c_str());
        if (c.result != S_OK) {
            EXPECT_EQ(node->FindNode("additional"), nullptr);
            app.Reset();
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(TextAt(entry, "dir"), c.trailingSeparator ? written : written + "\\");
        EXPECT_EQ(TextAt(entry, "arc/scenario"), "datascn.kac");
        EXPECT_EQ(TextAt(entry, "arc/pic"), "datapic.kac");
        EXPECT_EQ(TextAt(entry, "arc/voice"), "datavoc.kac");
        app.Reset();
    }
}

// --- The check over a damaged copy of the sample ---

// The text of a game file as the player reads it.
std::string GameFileText(const char* path) {
    ref_ptr<IKStream> stream = OpenStreamByPath(path);
    if (!stream) return std::string();
    std::string text(stream->GetSize(), '\0');
    stream->Seek(0);
    text.resize(stream->Read(text.data(), static_cast<std::uint32_t>(text.size())));
    return text;
}

// The text with a row added at its end, in the file's own line ending.
std::string WithRow(const std::string& text, const std::string& row) {
    const std::string ending = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string result = text;
    if (!result.empty() && result.back() != '\n') result += ending;
    return result + row + ending;
}

// Removes the first occurrence of the part; false when it is not there.
bool Cut(std::string& text, const std::string& part) {
    const std::size_t at = text.find(part);
    if (at == std::string::npos) return false;
    text.erase(at, part.size());
    return true;
}

// The check's report over the sample and over a copy with an unknown
// command, a background whose file is missing, and a CG whose thumbnail is
// missing and which no page shows: the copy's report is the sample's with
// exactly the error block of that row, the two missing-file lines and the
// two unused-file lines added, each in its section.
TEST_F(DevAidsTest, TheCheckOfADamagedCopyReportsExactlyItsFaults) {
    namespace fs = std::filesystem;
    RecordingPlayer::realCheck = true;
    const fs::path report = work / "debug.txt";
    std::string clean;
    std::string damaged;
    for (int pass = 1; pass <= 2; ++pass) {
        WaitUntil([&] { return fs::exists(report); });
        WaitFrames(5);
        TapKeys({platform::VK_RETURN});
        WaitUntil([this, pass] { return started.size() == static_cast<std::size_t>(pass); });
    }
    Run([&](DevAidsApp& self) {
        RunScriptCheck(10, 0);
        clean = ReadFile(report);
        fs::remove(report);

        fs::create_directories(work / "damaged");
        std::ofstream(work / "damaged" / "main.csv", std::ios::binary)
            << WithRow(GameFileText("scenario/main.csv"), "200,$no_such_command,,,,,,,,,,,,");
        std::ofstream(work / "damaged" / "_bg.csv", std::ios::binary)
            << WithRow(GameFileText("scenario/_bg.csv"), "3,bg_missing,欠けた背景");
        std::ofstream(work / "damaged" / "_cg.csv", std::ios::binary)
            << WithRow(GameFileText("scenario/_cg.csv"), "3,ev_sakura01,,th_missing,親指なし,1.0,");
        IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
        ASSERT_NE(streams, nullptr);
        streams->Mount("scenario", "damaged/");
        streams->AddArchive("scenario", "data.kac");
        auto* player = static_cast<RecordingPlayer*>(self.GetScenarioPlayer());
        player->InitProject();
        player->OpenScenarioFiles(false);
        player->StartNewGame(nullptr);

        RunScriptCheck(10, 0);
        damaged = ReadFile(report);
    });
    ASSERT_FALSE(clean.empty());
    ASSERT_FALSE(damaged.empty());
    EXPECT_EQ(clean.find("■[エラー発生"), std::string::npos) << platform::Cp932ToUtf8(clean);

    const std::size_t exist = damaged.find("§ファイル存在チェック");
    const std::size_t unused = damaged.find("§ファイル未使用チェック");
    ASSERT_NE(exist, std::string::npos);
    ASSERT_NE(unused, std::string::npos);
    struct Expected {
        std::string text;
        std::size_t after;  // the section it belongs to starts before it
        std::size_t before;
    };
    // The error block: its header, then the player's line for the command.
    const std::size_t blockAt = damaged.find("行目(200)]\r\n");
    ASSERT_NE(blockAt, std::string::npos) << platform::Cp932ToUtf8(damaged);
    const std::size_t blockStart = damaged.rfind("■[エラー発生:", blockAt);
    const std::size_t blockEnd = damaged.find("\r\n\r\n§", blockAt);
    ASSERT_NE(blockStart, std::string::npos);
    const std::string block = damaged.substr(blockStart, blockEnd - blockStart);
    EXPECT_NE(block.find("未定義のシーケンスコマンドかも知れません:$no_such_command"), std::string::npos)
        << platform::Cp932ToUtf8(block);
    EXPECT_LT(blockEnd, exist);
    const std::vector<Expected> lines = {
        {"[ファイルが存在しない]:BG 3:bg_missing:欠けた背景\n", exist, unused},
        {"[ファイルが存在しない]:Thumbnail 3:th_missing:親指なし\n", exist, unused},
        {"[ファイル未使用]:CG 3\n", unused, std::string::npos},
        {"[ファイル未使用]:BG 3\n", unused, std::string::npos},
    };
    for (const Expected& line : lines) {
        SCOPED_TRACE(platform::Cp932ToUtf8(line.text));
        const std::size_t at = damaged.find(line.text);
        ASSERT_NE(at, std::string::npos) << platform::Cp932ToUtf8(damaged);
        EXPECT_GT(at, line.after);
        EXPECT_LT(at, line.before);
        EXPECT_EQ(damaged.find(line.text, at + 1), std::string::npos);
    }
    // The CG's own picture is there: no CG line for it.
    EXPECT_EQ(damaged.find("[ファイルが存在しない]:CG 3:"), std::string::npos);
    std::string rest = damaged;
    EXPECT_TRUE(Cut(rest, block));
    for (const Expected& line : lines) EXPECT_TRUE(Cut(rest, line.text));
    EXPECT_EQ(rest, clean) << "the copy's report differs by more than its faults";
}

// --- In a real window ---

// The aids' tests run again on an X server of their own with SDL's X11
// driver: the menus in a real window, whose screen shows each menu's frame
// at its place, the link's channel, the report and the export as above.
TEST(DevAidsXvfbTest, TheAidsRunAgainInARealWindow) {
    if (getenv(kOnScreenVariable)) GTEST_SKIP() << "already on the X server";
    XvfbServer server(2048, 1200);
    if (server.Display().empty()) GTEST_SKIP() << "Xvfb cannot be started (is the xvfb package installed?)";
    EXPECT_EQ(RunThisProgramOnXServer(server, "DevAidsTest.*:DevAidsLoopTest.*", kOnScreenVariable,
                                      {"SDL_VIDEODRIVER"}, {"SDL_VIDEODRIVER=x11"}),
              0)
        << "the run on the X server failed or did not end (its output is above)";
}

}  // namespace dev_aids_test
