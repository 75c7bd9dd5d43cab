// The save destination: which folder is the user folder, from the
// configuration's "config/savedest", chosen by the player on the first run.
#include <string>

#include "game/app_class.h"
#include "game/game_shell.h"
#include "kernel/error_reporter.h"
#include "kernel/save_folders.h"
#include "kernel/writable_folders.h"
#include "platform/files/folders.h"

namespace {

constexpr char kSaveDestKey[] = "config/savedest";
constexpr char kSavedGamesMarker[] = "<savedgame>";
constexpr char kMyGamesMarker[] = "<mygame>";
constexpr char kExitGameAnswer[] = "<exitgame>";
constexpr char kCannotSetDestination[] = "セーブデータの保存先設定ができませんでした。";
constexpr char kChoiceNotKept[] =
    "セーブデータの保存先設定を記録できませんでした。\n次回の起動時にも同じ保存先を選んでください。\n"
    "（%s に書き込めません）";

// The kind a stored key selects; the markers compare exactly.
std::int32_t KindOfStoredKey(const std::string& key) {
    if (key == kMyGamesMarker) return KLibSpecialFolder::kMyGames;
    if (key == kSavedGamesMarker) return KLibSpecialFolder::kSavedGames;
    return KLibSpecialFolder::kGiven;
}

HRESULT ReportNoDestination() {
    g_errorReporter.Show("%s", kCannotSetDestination);
    return E_FAIL;
}

// The first-run choice applied: the key to remember, or empty when the
// player cancelled or no folder could be set (reported).
std::string ApplyFirstRunChoice(KLibSpecialFolder& folders, void* owner, HRESULT& result) {
    const std::string answer = ChooseInitialSaveFolder(folders, owner);
    result = E_FAIL;
    if (answer == kExitGameAnswer) return {};
    if (!answer.empty()) {
        if (!folders.SetBaseKind(KLibSpecialFolder::kGiven, answer.c_str())) {
            result = ReportNoDestination();
            return {};
        }
        result = S_OK;
        return answer;
    }
    const std::int32_t kind = folders.GetDefaultKind();
    const char* marker = kind == KLibSpecialFolder::kSavedGames ? kSavedGamesMarker
                         : kind == KLibSpecialFolder::kMyGames  ? kMyGamesMarker
                                                                : nullptr;
    if (!marker || !folders.SetBaseKind(kind, nullptr)) {
        result = ReportNoDestination();
        return {};
    }
    result = S_OK;
    return marker;
}

}  // namespace

bool AppClass::HasSaveDestination() { return !GetConfig().GetString(kSaveDestKey).empty(); }

// A folder that cannot be made is reported and nothing is created under
// whatever base was in force before: saves never go where the player did
// not choose.
HRESULT AppClass::SetupSaveDestination(ConfigInfo& config) {
    KLibSpecialFolder* folders = GetSpecialFolder();
    if (!folders) return E_FAIL;
    const std::string stored = config.GetString(kSaveDestKey);
    if (!stored.empty()) {
        const std::int32_t kind = KindOfStoredKey(stored);
        if (!folders->SetBaseKind(kind, kind == KLibSpecialFolder::kGiven ? stored.c_str() : nullptr))
            return ReportNoDestination();
        CreateSaveFolders(*folders);
        return S_OK;
    }
    HRESULT result = E_FAIL;
    const std::string key = ApplyFirstRunChoice(*folders, GetWindowHandle(), result);
    if (FAILED(result)) return result;
    // The game goes on with the chosen folder; only the next start would ask
    // again, and another answer there would hide these saves: the player is
    // told to give the same one. (Without a configuration file in use, as
    // in a harness that loads none, there is nothing to store it in.)
    if (!config.SetString(kSaveDestKey, key) && !config.GetPath().empty())
        g_errorReporter.Show(kChoiceNotKept, platform::PathForPlayer(config.GetPath()).c_str());
    CreateSaveFolders(*folders);
    return S_OK;
}
