#include "ui/text_window_checks.h"

#include "data/cdb_node.h"
#include "kernel/ref_ptr.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_player.h"

namespace {

// Run modes of the player at and above which it skips to the next choice.
constexpr std::int32_t kSkipToChoiceMode = 5;

ref_ptr<IKCDBDataLong> g_historyActive;
ref_ptr<IKCDBDataLong> g_memoryMode;

// The value at the path of the tree, held in `held` from the first look-up
// on; null while there is no tree.
IKCDBDataLong* HeldValue(ref_ptr<IKCDBDataLong>& held, IKCDBNode* tree, const char* path) {
    if (!held && tree) held.ResetCom(tree->GetOrCreateLong(path));
    return held.Get();
}

}  // namespace

bool IsHistoryScreenActive() {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBDataLong* value =
        HeldValue(g_historyActive, player ? player->GetLocalNode() : nullptr, "system/history/active");
    return value && value->Get() != 0;
}

bool IsMemoryMode() {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBDataLong* value = HeldValue(g_memoryMode, player ? player->GetSystemRoot() : nullptr, "avg/memory/ismemory");
    return value && value->Get() != 0;
}

bool IsSkippingToChoice() {
    IKScPlayer* player = GetScenarioPlayer();
    return player && player->GetSkipMode() >= kSkipToChoiceMode;
}

bool IsSystemMode() {
    IKScPlayer* player = GetScenarioPlayer();
    return player && player->HasFlag("%sysmode%") && player->GetFlag("%sysmode%") != 0;
}

void ReleaseTextWindowChecks() {
    g_historyActive.Reset();
    g_memoryMode.Reset();
}
