// The game director's sequence commands, the protagonist-name entry, the
// chapter title, the save information and the replay of one voice.
#include <string>
#include <string_view>

#include "director/engine/published.h"
#include "director/game/avg_director.h"
#include "director/game/avg_game_services.h"
#include "director/voice/sc_voice_mng.h"
#include "kernel/string_util.h"
#include "ui/protagonist_names.h"
#include "scenario/scenario_player.h"

namespace {

// These names only answer the query in ExecCommand; what a command does is decided by the
// comparisons further down in that method. A new command therefore needs an entry here and a
// branch there.
const char* const kGameCommands[] = {"$warning",   "$name_entry",     "$clear_history",   "$set_title",
                                     "$staffroll", "$is_addin_exist", "$k19_hizuri_song"};

bool IsGameCommand(std::string_view command) {
    for (const char* name : kGameCommands)
        if (command == name) return true;
    return false;
}

// Parameter i of the command; a missing element is empty.
std::string Param(IKCDBNode* command, std::int32_t index) {
    IKCDBData* data = command ? command->GetData("sequence/param") : nullptr;
    // The type is checked before the cast, so a parameter stored as anything but a string array
    // counts as missing. With one element, index 0 gives its text and index 1 an empty string.
    if (!data || data->GetType() != CDB_TYPE_STRING_ARRAY) return std::string();
    auto* params = static_cast<IKCDBDataStringArray*>(data);
    if (index < 0 || index >= params->GetCount()) return std::string();
    const char* text = params->Get(index);
    return text ? std::string(text) : std::string();
}

std::string TextAt(IKCDBNode* node, const char* path) {
    const char* text = node ? node->GetString(path) : nullptr;
    return text ? std::string(text) : std::string();
}

// The target node of `info` becomes a copy of the source, or empty when
// there is no source.
void CopyNode(IKCDBNode* info, const char* target, IKCDBNode* source) {
    IKCDBNode* node = info->GetOrCreateNode(target);
    if (!node) return;
    if (source) {
        node->Copy(source);
        return;
    }
    // Copying an empty node instead of returning early keeps content already under the target from
    // surviving into the new information.
    const ref_ptr<IKCDBNode> empty = ref_ptr<KLibCDBNode>::New();
    node->Copy(empty.Get());
}

// A "repvoc" text field: 1 to 255 bytes.
bool IsReplayField(const std::string& field) { return !field.empty() && field.size() <= 255; }

// An optional sign, then a digit.
// Sets a script variable, defining it first in the per-game state when the
// project's tables do not.
void SetScriptVariable(IKScPlayer* player, const char* name, std::int32_t value) {
    // A variable that already exists keeps its definition and only has its value changed.
    if (!player->HasFlag(name)) player->CreateFlag(name, true, 0, true);
    player->SetFlag(name, value);
}

// Only the beginning is checked: "80", "-5" and "80abc" pass, while an empty text, a lone "+" and
// " 80" fail.
bool StartsAsNumber(const std::string& text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

}  // namespace

KLIB_SC_SEQ_RESULT AvgDirector::ExecCommand(IKCDBNode* command, bool query) {
    const std::string name = TextAt(command, "sequence/command");
    // A query runs nothing: it gives 1 for a listed name and 0 for any other, including the empty
    // name of a null command.
    if (query) return IsGameCommand(name) ? 1 : 0;
    bool done = true;
    if (name == "$name_entry") {
        done = EnterProtagonistName();
    } else if (name == "$clear_history") {
        done = ClearHistory();
    } else if (name == "$set_title") {
        // Without a parameter the title becomes empty, which clears the one stored before.
        done = SetChapterTitle(Param(command, 0).c_str());
    } else if (name == "$is_addin_exist") {
        done = CheckAddin(Param(command, 0).c_str());
    } else if (name == "$k19_hizuri_song") {
        if (const ref_ptr<IAvgExtraScreens> screens = PublishedService<IAvgExtraScreens>(IID_IAvgExtraScreens))
            screens->K19_Hizuri_Song();
    }
    // "$warning" and "$staffroll" only read their parameters; unknown
    // commands pass.
    return done ? 1 : kScResultQuit;
}

bool AvgDirector::ClearHistory() {
    IKScPlayer* player = GetPlayer();
    if (!player) return true;
    IKCDBNode* config = player->GetConfigNode();
    // Without a configuration node both limits become 0.
    const std::int32_t limit = config ? config->GetLong("control/history_num") : 0;
    player->SetHistoryLimit(limit, limit);
    return true;
}

bool AvgDirector::SetChapterTitle(const char* title) {
    IKScPlayer* player = GetPlayer();
    if (IKCDBNode* local = player ? player->GetLocalNode() : nullptr)
        local->SetString("game/chapter/title", title ? title : "");
    return true;
}

bool AvgDirector::CheckAddin(const char* name) {
    IKScPlayer* player = GetPlayer();
    if (!player) return true;
    IKCDBNode* system = player->GetSystemRoot();
    // The tests run from left to right, so a null name never reaches the string concatenation, and
    // an empty one counts as absent instead of matching the "additional/" path itself.
    const bool exists = name && *name && system && system->FindNode((std::string("additional/") + name).c_str());
    SetScriptVariable(player, "%addin_exist%", exists ? 1 : 0);
    return true;
}

// Starts the dialog with the names last entered, kept in the global node, and compares the answer
// with the scenario's defaults in the local node. The outcome goes to "namemod/enable" for this
// run and to "%namemod%" for scripts, and the two must stay in step. Without a save system the
// names come back unchanged and are judged in the same way.
bool AvgDirector::EnterProtagonistName() {
    // A director not yet attached to a run (the test loop asks for the names
    // before its first link) asks for the game's player's names.
    IKScPlayer* player = GetPlayer() ? GetPlayer() : GetScenarioPlayer();
    IKCDBNode* local = player ? player->GetLocalNode() : nullptr;
    IKCDBNode* global = player ? player->GetGlobalNode() : nullptr;
    if (!local || !global) return true;
    const std::string defaultGiven = TextAt(local, "namemod/default/first");
    const std::string defaultFamily = TextAt(local, "namemod/default/last");
    std::string given = TextAt(global, "namemod/last_enter/first");
    std::string family = TextAt(global, "namemod/last_enter/last");
    // An empty stored name is replaced by the built-in one and written back at once, so the global
    // node holds a name even if the defaults are chosen below.
    if (given.empty()) {
        given = kDefaultGivenName;
        global->SetString("namemod/last_enter/first", given);
    }
    if (family.empty()) {
        family = kDefaultFamilyName;
        global->SetString("namemod/last_enter/last", family);
    }
    // The dialog takes the family name first, as it shows them.
    if (const ref_ptr<IAvgSaveCommands> saves = PublishedService<IAvgSaveCommands>(IID_IAvgSaveCommands))
        saves->AvgNameEntryDialog(family, given);
    // Both names must match: changing only the family name already switches the replacement on.
    // This path leaves the names under "namemod/current" and "namemod/last_enter" as they are.
    if (given == defaultGiven && family == defaultFamily) {
        local->SetLong("namemod/enable", 0);
        SetScriptVariable(player, "%namemod%", 0);
        return true;
    }
    local->SetLong("namemod/enable", 1);
    local->SetString("namemod/current/first", given);
    local->SetString("namemod/current/last", family);
    global->SetString("namemod/last_enter/first", given);
    global->SetString("namemod/last_enter/last", family);
    SetScriptVariable(player, "%namemod%", 1);
    return true;
}

HRESULT AvgDirector::SetChapter(const char* chapter) {
    IKScPlayer* player = GetPlayer();
    IKCDBNode* project = player ? player->GetScenarioNode() : nullptr;
    IKCDBNode* chapters = project ? project->FindNode("chapter") : nullptr;
    if (!chapters || !chapter) return S_OK;
    std::string title;
    // All entries are visited, so if several carry the chapter's name, the last one with a string
    // title wins.
    chapters->ForEachNode([&](IKCDBNode* entry) {
        const char* entryName = entry->GetName();
        if (!entryName || std::string_view(entryName) != chapter) return;
        IKCDBData* value = entry->GetData("title");
        if (value && value->GetType() == CDB_TYPE_STRING) title = static_cast<IKCDBDataString*>(value)->Get();
    });
    // An unknown chapter, or one without a title, leaves the current title in place.
    if (!title.empty()) SetChapterTitle(title.c_str());
    return S_OK;
}

HRESULT AvgDirector::FillSaveInfo(IKCDBNode* info) {
    IKScPlayer* player = GetPlayer();
    IKCDBNode* local = player ? player->GetLocalNode() : nullptr;
    if (!local || !info) return E_FAIL;
    CopyNode(info, "save", local->FindNode("game/save"));
    CopyNode(info, "page", player->GetPageNode());
    // The whole "game" node must be copied before "game/name" and "game/namemod" are written,
    // because both lie inside it and a later copy would replace them.
    CopyNode(info, "game", local->FindNode("game"));
    // The title is read from the copy just made, so the save's name is the chapter title that
    // SetChapterTitle stored, or empty if none was set.
    info->SetString("game/name", TextAt(info, "game/chapter/title"));
    // In the local node "namemod" lies beside "game", not under it, so the copy above did not
    // bring it along.
    CopyNode(info, "game/namemod", local->FindNode("namemod"));
    CopyNode(info, "thumbaddinfo/stand", player->GetSnapshotNode());
    return S_OK;
}

// Cuts the parameter at its first two colons. For "v01:hana:80" they stand at 3 and 8, giving the
// file "v01", a speaker of 8 - 3 - 1 = 4 characters, "hana", and the volume "80". A further colon
// would stay in the volume text.
KLIB_SC_SEQ_RESULT AvgDirector::OnReplayVoice(const char*, const char* param, IKScPlayer*) {
    const std::string text = param ? param : "";
    const std::size_t first = text.find(':');
    if (first == std::string::npos) return 1;
    const std::size_t second = text.find(':', first + 1);
    if (second == std::string::npos) return 1;
    const std::string file = text.substr(0, first);
    const std::string speaker = text.substr(first + 1, second - first - 1);
    const std::string volume = text.substr(second + 1);
    // Everything is checked before the voice manager is touched, so a malformed request does not
    // disturb a voice already playing.
    if (!IsReplayField(file) || !IsReplayField(speaker) || !StartsAsNumber(volume)) return 1;
    KLibScVoiceMng* voices = GetVoiceMng();
    if (!voices) return 1;
    voices->Play(file.c_str(), speaker.c_str(), DecimalValue(volume), KLibScVoiceMng::kAllChannels);
    voices->Start(KLibScVoiceMng::kAllChannels);
    return 1;
}
