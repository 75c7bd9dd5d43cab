// One game run: a new game at the entry label, played by the game's director.
#include <string>

#include "data/cdb_node.h"
#include "director/game/avg_director.h"
#include "game/app_class.h"
#include "scenario/sc_player.h"
#include "ui/common_msg_box.h"

namespace {

constexpr const char kEntryPointPath[] = "avg/exec/entrypoint";
constexpr const char kExitCodePath[] = "exit/code";
constexpr const char kUnfitScenario[] = "シナリオ不適合です。ゲームを開始できません。";
constexpr std::int32_t kMessageTimeLimitMs = 3000;
constexpr std::int32_t kMessageKey = 300;

// The label of the next new game: a one-shot entry point when the system
// tree holds one (emptied here), else the built-in label.
std::string TakeEntryLabel(IKCDBNode* system) {
    const char* entry = system ? system->GetString(kEntryPointPath) : nullptr;
    if (!entry || !*entry) return kBuiltinEntryLabel;
    std::string label = entry;
    system->SetString(kEntryPointPath, "");
    return label;
}

// Stops a started director however the run is left: a quit request unwinds
// through the run, and the director's planes must not stay under the root
// job after it is gone.
class StartedDirector {
public:
    explicit StartedDirector(ref_ptr<AvgDirector> director) : m_director(std::move(director)) { m_director->Start(); }
    ~StartedDirector() {
        if (m_director->IsStarted()) m_director->Stop();
    }
    StartedDirector(const StartedDirector&) = delete;
    StartedDirector& operator=(const StartedDirector&) = delete;
    AvgDirector* Get() const { return m_director.Get(); }

private:
    ref_ptr<AvgDirector> m_director;
};

}  // namespace

HRESULT AppClass::RunGame() {
    IKScPlayer* player = GetScenarioPlayer();
    if (!player) return E_FAIL;
    IKCDBNode* system = player->GetSystemRoot();
    const std::string label = TakeEntryLabel(system);
    if (FAILED(player->StartNewGame(label.c_str()))) {
        ShowMessageAndWait(kUnfitScenario, 0, kMessageTimeLimitMs, kMessageKey);
        return E_FAIL;
    }
    {
        StartedDirector director(ref_ptr<AvgDirector>::New(false));
        if (system) system->SetString(kExitCodePath, "");
        player->Run(director.Get());
    }
    return S_OK;
}
