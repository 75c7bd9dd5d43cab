// The title menu: the title screen built from its pictures, faded in, the
// title music and a title voice, then frames until a button or a command of
// the title command record gives the game flow a result code.
#include <memory>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "device/input.h"
#include "device/menubar.h"
#include "device/sound.h"
#include "director/fader/scene_fader_calls.h"
#include "director/transitions/sf_cross_fade.h"
#include "director/voice/sc_voice_mng.h"
#include "game/app_class.h"
#include "game/game_shell.h"
#include "game/key_test.h"
#include "game/title_menu.h"
#include "game/title_sprites.h"
#include "game/title_voice.h"
#include "image/bg_helpers.h"
#include "kernel/if_singleton.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "scenario/sc_player.h"
#include "sprite/picture/bg_info.h"
#include "sprite/sprite_box.h"

namespace {

constexpr char kTitleMusic[] = "music/BGM01";
constexpr char kLayoutPicture[] = "pic/parts/title/title.png";
constexpr char kBackgroundPicture[] = "pic/parts/title/title.jpg";
constexpr char kButtonPicture[] = "pic/parts/title/btn.png";
constexpr std::int32_t kPictureLoadFlags = 5;
constexpr std::uint32_t kBackdropColour = 0xFFFFFFFFu;
constexpr std::int32_t kBackdropKey = 100;
constexpr std::int32_t kButtonsKey = 500;
constexpr std::int32_t kCrossFadeEasing = 4;

constexpr char kExecPath[] = "titlescreen/exec";
constexpr char kCommandNamePath[] = "titlescreen/commandname";

// The timings of one showing: the cross-fade runs first, and the other three values count from the
// moment it is over.
struct Entrance {
    std::uint32_t crossFadeMs;
    std::int32_t backgroundMs;
    std::int32_t buttonsMs;
    std::int32_t buttonsDelayMs;
};
// With five buttons, 800 ms are split into steps of 160: the buttons begin to appear 600, 760,
// 920, 1080 and 1240 ms after the start. The later entrance has 0 for both button values, so all
// of them begin together.
constexpr Entrance kFirstEntrance{1200, 4000, 800, 600};
constexpr Entrance kLaterEntrance{400, 200, 0, 0};

const std::vector<std::string>& TitleVoiceNames() {
    static const std::vector<std::string> names = {"sys_s2", "sys_k2", "sys_t2", "sys_a2"};
    return names;
}

KLibRootJob* RootJob() { return KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob); }

void RefreshMenubar(KLibApp& app) {
    IKWindow* window = app.GetWindow();
    if (KLibMenubar* menu = window ? window->GetMenubar() : nullptr) menu->Update();
}

// The code a command of the record gives; 0 for none (or an unknown one).
std::int32_t CommandCode(const std::string& command) {
    // "loadfile" has a code of its own, distinct from the kTitleLoad that the "load" button gives.
    if (command == "newgame") return kTitleNewGame;
    if (command == "continue") return kTitleContinue;
    if (command == "loadfile") return kTitleLoadFile;
    return kTitleNone;
}

// All three of K, E and Y held together.
bool KeyTestKeysHeld() {
    IKInput* keyboard = KLibIfSingleton<IKInput>::Get(IID_IKInput);
    return keyboard && keyboard->GetAction('K') != 0 && keyboard->GetAction('E') != 0 &&
           keyboard->GetAction('Y') != 0;
}

// The title screen's objects for one showing; they leave the job tree as
// they are let go.
struct TitleScreen {
    ref_ptr<IKBg> layout;
    std::unique_ptr<KLibBgInfo> layoutInfo;
    ref_ptr<KLibSpriteBox> backdrop;
    ref_ptr<TitleMoveObject> background;
    ref_ptr<TitleButtonManager> buttons;
    TitleVoices voices;

    // The job tree holds its own references, so letting go of the members alone would leave the
    // jobs in it. The null check covers a build that ended before all three were made.
    ~TitleScreen() {
        for (KLibJob* job : {static_cast<KLibJob*>(backdrop.Get()), static_cast<KLibJob*>(background.Get()),
                             static_cast<KLibJob*>(buttons.Get())})
            if (job) job->Detach();
    }
};

void BuildTitleScreen(TitleScreen& screen) {
    KLibRootJob* root = RootJob();
    // A picture that does not load (its error box already shown) leaves its
    // part empty: the menu still runs and can always be left.
    screen.layout = LoadBg(kLayoutPicture, kPictureLoadFlags);
    screen.layoutInfo = std::make_unique<KLibBgInfo>(screen.layout.Get());
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Without a layout picture both sizes stay 0, and so does the backdrop's size.
    if (screen.layout) screen.layout->GetSize(&width, &height);
    screen.backdrop = ref_ptr<KLibSpriteBox>::New();
    screen.backdrop->SetSize(width, height);
    screen.backdrop->SetColor(kBackdropColour);
    if (root) root->AddChild(screen.backdrop.Get(), kBackdropKey);

    screen.background = ref_ptr<TitleMoveObject>::New(LoadBg(kBackgroundPicture, kPictureLoadFlags).Get());
    if (root) root->AddChild(screen.background.Get(), kBackdropKey);

    screen.buttons = ref_ptr<TitleButtonManager>::New(kButtonPicture, TitleButtonNames());
    if (root) root->AddChild(screen.buttons.Get(), kButtonsKey);
    screen.buttons->Layout(screen.layoutInfo.get(), TitleButtonNames());
    // Disabling also relinks the keyboard navigation, so going right from "load" leads to "config"
    // and going left from "config" leads to "load".
    screen.buttons->SetButtonEnable("omake", false);
}

}  // namespace

// The same list is given to the button manager's constructor and to its Layout, which pair names
// and buttons by index; both must get the same order.
const std::vector<std::string>& TitleButtonNames() {
    static const std::vector<std::string> names = {"start", "load", "omake", "config", "exit"};
    return names;
}

std::int32_t AppClass::RunTitleMenu(std::int32_t previousCode) {
    const Entrance& entrance = previousCode == kTitleNone ? kFirstEntrance : kLaterEntrance;
    if (IKMusicMng* music = GetMusicMng()) music->PlayFile(kTitleMusic, true, 0, 0, 0, 0);
    // This must come before the new screen is built, so that the cross-fade starts from what was
    // shown until now.
    PrepareSceneFade();

    TitleScreen screen;
    BuildTitleScreen(screen);
    RunSceneFade(new SfCrossFade(kCrossFadeEasing), entrance.crossFadeMs);
    DoFrame();
    screen.voices = PlayRandomTitleVoice(TitleVoiceNames());
    // The background and the buttons are started only after the fade, so their stopwatches do not
    // run down while it is still covering them.
    screen.background->Start(entrance.backgroundMs, 0);
    screen.buttons->Start(entrance.buttonsMs, entrance.buttonsDelayMs);

    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
    if (system) system->SetLong(kExecPath, 1);
    RefreshMenubar(*this);
    // A command left from before this showing is dropped here; otherwise the loop's first pass
    // could take it and leave the title at once.
    if (system) system->SetString(kCommandNamePath, "");

    std::int32_t code = kTitleNone;
    // Each pass reads the buttons, then the key test, then the command record, and then runs a
    // frame. A button's code still gets that frame before the loop ends, while a command ends the
    // loop immediately.
    for (;;) {
        const std::string pressed = screen.buttons->GetPressedButton();
        if (pressed == "start") {
            code = kTitleNewGame;
            screen.buttons->SetButtonsOn(false);
        } else if (pressed == "load") {
            code = kTitleLoad;
        } else if (pressed == "config") {
            ShowConfigDialog(nullptr);
            // The buttons latch, so a "config" button left on would open the dialog again on the
            // next pass.
            screen.buttons->SetButtonsOn(false);
        } else if (pressed == "exit") {
            code = kTitleExit;
        }
        if (KeyTestKeysHeld()) {
            // The lock keeps the title buttons from reacting during the key test, and releasing
            // the latches afterwards keeps them from counting as pressed on the next pass.
            screen.buttons->SuspendButtons(true);
            KeyTest();
            screen.buttons->SuspendButtons(false);
            screen.buttons->SetButtonsOn(false);
        }
        if (system) {
            // The entry may have gone missing since the last pass; it is put back empty before it
            // is read.
            if (!system->GetData(kCommandNamePath)) system->SetString(kCommandNamePath, "");
            const char* command = system->GetString(kCommandNamePath);
            const std::int32_t commanded = CommandCode(command ? command : "");
            if (commanded != kTitleNone) {
                // A command replaces a code that a button set in this same pass.
                code = commanded;
                break;
            }
        }
        DoFrame();
        if (code != kTitleNone) break;
    }

    // The record is marked as no longer running before the last frame is drawn. PrepareSceneFade
    // comes while `screen` still exists, so the next transition starts from the title; its jobs
    // are detached only when the function returns.
    if (system) system->SetLong(kExecPath, 0);
    DoFrame();
    PrepareSceneFade();
    return code;
}
