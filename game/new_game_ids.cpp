/*
 * Writes a fresh identity into the scenario player's per-game data, with an identifier derived
 * from a file time. InitNewGameIds only supplies the current time.
 */
#include "game/new_game_ids.h"

#include <cstdio>

#include "data/cdb_node.h"
#include "platform/files/file_time.h"
#include "scenario/sc_player.h"
#include "ui/protagonist_names.h"
#include "scenario/scenario_player.h"

std::string FormatGameUid(std::uint64_t fileTime) {
    // Sixteen digits and the terminator. The time 0x01DA000012345678 becomes "1234567801DA0000".
    char text[17] = {};
    std::snprintf(text, sizeof text, "%08X%08X", static_cast<unsigned>(fileTime & 0xFFFFFFFFu),
                  static_cast<unsigned>(fileTime >> 32));
    return text;
}

void InitNewGameIds() { InitNewGameIdsAt(platform::UtcFileTime()); }

void InitNewGameIdsAt(std::uint64_t fileTime) {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* local = player ? player->GetLocalNode() : nullptr;
    // Without a player or its local node, nothing is written and the caller is not told.
    if (!local) return;
    local->SetString("game/uid", FormatGameUid(fileTime).c_str());
    local->SetString("game/chapter/title", "");
    local->SetString("autosave/lastload_saveuid", "00000000");
    local->SetString("namemod/default/first", kDefaultGivenName);
    local->SetString("namemod/default/last", kDefaultFamilyName);
    // The current name is reset along with the default, so one set earlier in this data does not
    // carry over.
    local->SetString("namemod/current/first", kDefaultGivenName);
    local->SetString("namemod/current/last", kDefaultFamilyName);
}
