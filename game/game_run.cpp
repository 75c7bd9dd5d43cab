// Game runs: a new game at the entry label or a save restored, played by a
// new game director; after the run, a load chosen during play or a new game
// asked for in game follows at once, anything else goes back to the title.
#include <string>

#include "data/cdb_node.h"
#include "device/display.h"
#include "device/menubar.h"
#include "device/sound.h"
#include "director/fader/scene_fader_calls.h"
#include "director/game/avg_director.h"
#include "director/transitions/sf_cross_fade.h"
#include "game/app_class.h"
#include "game/load_failure.h"
#include "game/new_game_ids.h"
#include "game/title_waits.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "scenario/save_file_stream.h"
#include "scenario/sc_player.h"
#include "ui/common_msg_box.h"

namespace {

constexpr const char kEntryPointPath[] = "avg/exec/entrypoint";
constexpr const char kExitCodePath[] = "exit/code";
constexpr const char kResumeEnablePath[] = "system/save/resumeenable";
constexpr const char kUnfitScenario[] = "シナリオ不適合です。ゲームを開始できません。";
constexpr std::int32_t kMessageTimeLimitMs = 3000;
constexpr std::int32_t kMessageKey = 300;
constexpr std::uint32_t kMusicFadeAtStartMs = 2000;
constexpr std::uint32_t kMusicFadeAfterRunMs = 1000;
constexpr std::uint32_t kCrossFadeAfterRunMs = 700;
constexpr std::int32_t kCrossFadeEasing = 4;
constexpr std::int32_t kMenuInGame = 4;
constexpr std::int32_t kMenuOutOfGame = 2;

void ShowRunMessage(const char* text) { ShowMessageAndWait(text, 0, kMessageTimeLimitMs, kMessageKey); }

// The label of the next new game: a one-shot entry point when the system
// tree holds one (emptied here), else the built-in label.
std::string TakeEntryLabel(IKCDBNode* system) {
    const char* entry = system ? system->GetString(kEntryPointPath) : nullptr;
    if (!entry || !*entry) return kBuiltinEntryLabel;
    std::string label = entry;
    system->SetString(kEntryPointPath, "");
    return label;
}

void StopMusic(std::uint32_t fadeMs) {
    if (IKMusicMng* music = KLibIfSingleton<IKMusicMng>::Get(IID_IKMusicMng)) music->Stop(fadeMs);
}

void SetMenuMode(KLibApp& app, std::int32_t mode) {
    IKWindow* window = app.GetWindow();
    if (KLibMenubar* menu = window ? window->GetMenubar() : nullptr) menu->SetUserData(mode);
}

// The screen as the run left it becomes the start of the next transition.
void PrepareFromRunScreen() {
    RunFrame();
    IKDisplay* display = KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay);
    if (IKSceneFader* fader = display ? display->GetSceneFader() : nullptr) fader->Prepare();
    RunFrame();
}

// Stops a started director however the run is left: a quit request unwinds
// through the run, and the director's planes must not stay under the root
// job after it is gone.
class StartedDirector {
public:
    explicit StartedDirector(ref_ptr<AvgDirector> director) : m_director(std::move(director)) { m_director->Start(); }
    ~StartedDirector() { Stop(); }
    StartedDirector(const StartedDirector&) = delete;
    StartedDirector& operator=(const StartedDirector&) = delete;
    AvgDirector* Get() const { return m_director.Get(); }
    void Stop() {
        if (m_director && m_director->IsStarted()) m_director->Stop();
        m_director.Reset();
    }

private:
    ref_ptr<AvgDirector> m_director;
};

// How a pass ended, and what follows it.
enum class AfterRun { LoadWaiting, NewGame, Title, Ending };

AfterRun DecideAfterRun(IKScPlayer& player, const std::string& exitCode) {
    if (player.HasLoadStream()) return AfterRun::LoadWaiting;
    if (exitCode == kAbortForNewGame) return AfterRun::NewGame;
    if (exitCode.empty()) return AfterRun::Title;
    return AfterRun::Ending;
}

// The stream the player kept for a load, dropped from the player.
ref_ptr<IKStream> TakeLoadStream(IKScPlayer& player) {
    IKStream* raw = nullptr;
    ref_ptr<IKStream> stream;
    if (SUCCEEDED(player.GetLoadStream(&raw)) && raw) {
        stream.ResetCom(raw);
        raw->Release();
    }
    player.ClearLoadStream();
    return stream;
}

void CrossFadeAfterRun() {
    StopMusic(kMusicFadeAfterRunMs);
    RunSceneFade(new SfCrossFade(kCrossFadeEasing), kCrossFadeAfterRunMs);
}

}  // namespace

HRESULT AppClass::RunGame(const char* savePath) { return RunGameOpening(savePath, &OpenSaveFileStream); }

HRESULT AppClass::RunOutsideSave(const char* savePath) {
    return RunGameOpening(savePath, &OpenOutsideSaveFileStream);
}

HRESULT AppClass::RunGameOpening(const char* savePath, ref_ptr<IKStream> (*open)(const char*)) {
    IKScPlayer* player = GetScenarioPlayer();
    if (!player) return E_FAIL;
    IKCDBNode* system = player->GetSystemRoot();
    StopMusic(kMusicFadeAtStartMs);

    ref_ptr<IKStream> stream;
    if (savePath && *savePath) {
        stream = open(savePath);
        // Asked to load, the player must not silently get a new game.
        if (!stream) {
            ShowLoadFailure(E_FAIL);
            player->SaveGlobalData();
            return E_FAIL;
        }
    }

    for (;;) {
        if (!stream) {
            const std::string label = TakeEntryLabel(system);
            if (FAILED(player->StartNewGame(label.c_str()))) {
                ShowRunMessage(kUnfitScenario);
                return E_FAIL;
            }
            InitNewGameIds();
        } else {
            player->StartNewGame(nullptr);
            const HRESULT loaded = player->LoadFromStream(stream.Get());
            if (FAILED(loaded)) {
                ShowLoadFailure(loaded);
                player->SaveGlobalData();
                return E_FAIL;
            }
        }
        stream.Reset();

        std::string exitCode;
        {
            StartedDirector director(ref_ptr<AvgDirector>::New(false));
            if (system) system->SetString(kExitCodePath, "");
            if (IKCDBNode* global = player->GetGlobalNode()) global->SetLong(kResumeEnablePath, 1);
            SetMenuMode(*this, kMenuInGame);
            player->Run(director.Get());
            SetMenuMode(*this, kMenuOutOfGame);
            const char* code = system ? system->GetString(kExitCodePath) : nullptr;
            exitCode = code ? code : "";
            PrepareFromRunScreen();
            director.Stop();
        }

        switch (DecideAfterRun(*player, exitCode)) {
        case AfterRun::LoadWaiting:
            CrossFadeAfterRun();
            stream = TakeLoadStream(*player);
            continue;
        case AfterRun::NewGame:
            CrossFadeAfterRun();
            player->SetRequestsEnabled(true);
            player->ClearLoadStream();
            continue;
        case AfterRun::Title:
            CrossFadeAfterRun();
            player->SetRequestsEnabled(true);
            break;
        case AfterRun::Ending:
            FadeOutGameScene();
            StopMusic(kMusicFadeAfterRunMs);
            player->SetRequestsEnabled(true);
            if (IKCDBNode* global = player->GetGlobalNode()) global->SetLong(kResumeEnablePath, 0);
            break;
        }
        break;
    }
    player->SaveGlobalData();
    return S_OK;
}
