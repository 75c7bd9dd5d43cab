// The sequence-command executor: reads the command the row reader stored in
// the page, checks its parameter count against the table and runs it (or, in
// check mode, only validates it). Words the table does not know go to the
// director, which runs the game's own commands.
#include "scenario/sequence_commands.h"

#include <array>

#include "platform/text/cp932.h"

namespace {

using Commands = KLibScenario::SequenceCommands;
using Entry = KLibScenario::SequenceCommands::Entry;

// Lowered for the table, walking whole characters so a second byte is never
// touched.
std::string LowerAscii(const std::string& word) {
    std::string lowered = word;
    for (std::size_t i = 0; i < lowered.size();) {
        // In CP932 the second byte of a two-byte character can fall in the range of 'A' to 'Z':
        // "ア" is 0x83 0x41, and a loop over single bytes would turn that 0x41 into 0x61 and so
        // make another character. Testing the length first keeps such bytes as they are.
        const std::size_t length = platform::CharacterLength(lowered, i);
        char& c = lowered[i];
        if (length == 1 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        i += length;
    }
    return lowered;
}

// A text value of the node; "" when absent. Nothing is created.
std::string TextAt(IKCDBNode* node, const char* path) {
    IKCDBData* value = node ? node->GetData(path) : nullptr;
    // The type test guards the cast below, so a number or a node under this path reads as "", just
    // like a missing value.
    if (!value || value->GetType() != CDB_TYPE_STRING) return std::string();
    return static_cast<IKCDBDataString*>(value)->Get();
}

// The texts of an array value in their stored order; an absent value or one of another type gives
// an empty list, which the executor counts as no parameters.
std::vector<std::string> TextsAt(IKCDBNode* node, const char* path) {
    std::vector<std::string> texts;
    IKCDBData* value = node ? node->GetData(path) : nullptr;
    if (!value || value->GetType() != CDB_TYPE_STRING_ARRAY) return texts;
    auto* array = static_cast<IKCDBDataStringArray*>(value);
    for (std::int32_t i = 0; i < array->GetCount(); ++i) {
        const char* text = array->Get(i);
        // A std::string must not be built from a null pointer. Storing "" instead of skipping the
        // element keeps the later parameters at their index and the count unchanged.
        texts.emplace_back(text ? text : "");
    }
    return texts;
}

// Each row holds the word, the least and greatest parameter count (both allowed) and the body.
// Words must be lower case here, because the lookup gets the lowered word. Several words can share
// one body, which can then tell them apart by the call's word.
constexpr std::array kCommands = {
    Entry{"$go", 1, 1, &Commands::Go},
    Entry{"$gosub", 2, 2, &Commands::Gosub},
    Entry{"$return", 0, 0, &Commands::Return},
    Entry{"$event_return", 0, 0, &Commands::EventReturn},
    Entry{"$exit", 0, 1, &Commands::Exit},
    Entry{"$true", 0, 0, &Commands::LineCondition},
    Entry{"$false", 0, 0, &Commands::LineCondition},
    Entry{"$true_begin", 0, 0, &Commands::ScopeBegin},
    Entry{"$false_begin", 0, 0, &Commands::ScopeBegin},
    Entry{"$true_end", 0, 0, &Commands::ScopeEnd},
    Entry{"$false_end", 0, 0, &Commands::ScopeEnd},
    Entry{"$fset", 2, 2, &Commands::Set},
    Entry{"$frand", 2, 2, &Commands::Random},
    Entry{"$fadd", 2, 2, &Commands::Arithmetic},
    Entry{"$fsub", 2, 2, &Commands::Arithmetic},
    Entry{"$fmul", 2, 2, &Commands::Arithmetic},
    Entry{"$fdiv", 2, 2, &Commands::Arithmetic},
    Entry{"$fmod", 2, 2, &Commands::Arithmetic},
    Entry{"$fmax", 3, 3, &Commands::MaxMin},
    Entry{"$fmin", 3, 3, &Commands::MaxMin},
    Entry{"$fcdb_get_local", 2, 2, &Commands::TreeGet},
    Entry{"$fcdb_get_global", 2, 2, &Commands::TreeGet},
    Entry{"$fcdb_get_table", 2, 2, &Commands::TreeGet},
    Entry{"$fcdb_set_local", 2, 2, &Commands::TreeSet},
    Entry{"$fcdb_set_global", 2, 2, &Commands::TreeSet},
    Entry{"$fcdb_set_table", 2, 2, &Commands::TreeSet},
    Entry{"$request_enable", 0, 0, &Commands::RequestEnable},
    Entry{"$request_disable", 0, 0, &Commands::RequestEnable},
    Entry{"$request", 1, 2, &Commands::Request},
    Entry{"$request_proc", 0, 0, &Commands::RequestProc},
    Entry{"$stand", 1, 2, &Commands::Stand},
    Entry{"$stand_reset", 0, 0, &Commands::StandReset},
    Entry{"$menu_begin", 0, 2, &Commands::MenuBegin},
    Entry{"$menu_item", 3, 4, &Commands::BlockItem},
    Entry{"$menu_end", 0, 0, &Commands::BlockRow},
    Entry{"$menu_default", 1, 1, &Commands::BlockRow},
    Entry{"$jump_begin", 0, 0, &Commands::JumpBegin},
    Entry{"$jump_item", 3, 3, &Commands::BlockItem},
    Entry{"$jump_end", 0, 0, &Commands::BlockRow},
    Entry{"$macro_ifchange", 1, 1, &Commands::MacroIfChange},
};

// Kept out of kCommands because these are compared with the word as stored: "$CMP" is lowered to
// "$cmp", which kCommands lacks, and as "$CMP" it misses here too, so it goes on to the director.
constexpr std::array kComparisons = {
    Entry{"$cmp", 3, 3, &Commands::Compare},
    Entry{"$and_cmp", 3, 3, &Commands::Compare},
    Entry{"$or_cmp", 3, 3, &Commands::Compare},
};

// Compares contents, not pointers, and the first match wins. The result points into a table that
// lives as long as the program, so callers may keep it and never free it.
template <std::size_t N>
const Entry* FindIn(const std::array<Entry, N>& table, std::string_view word) {
    for (const Entry& entry : table)
        if (word == entry.word) return &entry;
    return nullptr;
}

// Lets Param return a reference for a missing index; a temporary would be gone before the caller
// read it.
const std::string kNoParam;

}  // namespace

// The reference is good only while this call object lives. A missing parameter and an empty one
// look the same here; HasParam tells them apart.
const std::string& KLibScenario::CommandCall::Param(std::size_t i) const {
    return i < params.size() ? params[i] : kNoParam;
}

const Entry* KLibScenario::SequenceCommands::Find(std::string_view lowered) { return FindIn(kCommands, lowered); }

const Entry* KLibScenario::SequenceCommands::FindComparison(std::string_view stored) {
    return FindIn(kComparisons, stored);
}

KLIB_SC_SEQ_RESULT KLibScenario::ExecSequenceCommand(bool checkOnly) {
    CommandCall call;
    call.checkOnly = checkOnly;
    call.page = m_pageState.page.Get();
    // Without a frame or a file the flag keeps its default, true.
    if (const ScExecPtr* frame = CurrentFrame(); frame && frame->file)
        call.lineTop = frame->file->CellText(klib_scenario::kColumnLine, frame->row) != "↓";
    // The stored spelling is kept beside the lowered one: the comparison lookup and the check
    // report both need it.
    const std::string stored = TextAt(call.page, "sequence/command");
    call.word = LowerAscii(stored);
    call.params = TextsAt(call.page, "sequence/param");

    const SequenceCommands::Entry* entry = nullptr;
    // An empty word skips both tables and is handled like an unknown one.
    if (!call.word.empty()) {
        entry = SequenceCommands::Find(call.word);
        if (!entry) entry = SequenceCommands::FindComparison(stored);
    }
    if (entry) {
        const auto count = static_cast<std::int32_t>(call.params.size());
        // The count is tested in both modes before the body runs, so a body may rely on its
        // minimum. "$exit" (0 to 1) takes none or one parameter, while two stop here with 0.
        if (count > entry->maxParams) {
            ErrorF("%s:パラメータの数が多すぎます(%d/%d)", call.word.c_str(), count, entry->maxParams);
            return 0;
        }
        if (count < entry->minParams) {
            ErrorF("%s:パラメータの数が不足しています", call.word.c_str());
            return 0;
        }
        return entry->body(*this, call);
    }

    // Not the player's: the director may run it as one of the game's.
    if (m_director) {
        // The director's result is passed on unchanged, so a quit from one of the game's commands
        // reaches RunCommandRow.
        if (!checkOnly) return m_director->ExecCommand(call.page, false);
        // A nonzero answer means the director accepts the word; 0 falls through to the report
        // below.
        if (m_director->ExecCommand(call.page, true) != 0) return 1;
    }
    // Reported only in check mode. In a run without a director an unknown word is passed over
    // silently, and the result is 1 either way.
    if (checkOnly) ErrorF("未定義のシーケンスコマンドかも知れません:%s", stored.c_str());
    return 1;
}

// The label operations report their own failures; the command stays done.
KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::Go(KLibScenario& player, const CommandCall& call) {
    player.Go(call.Param(0).c_str(), call.checkOnly);
    return 1;
}

KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::Gosub(KLibScenario& player, const CommandCall& call) {
    player.Gosub(call.Param(0).c_str(), call.Param(1).c_str(), call.checkOnly);
    return 1;
}

KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::Return(KLibScenario& player, const CommandCall& call) {
    if (!call.checkOnly) player.EnterLabel(false);
    return 1;
}

// Returns only while a scene is replayed from the memories.
KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::EventReturn(KLibScenario& player, const CommandCall& call) {
    // RunMemory sets the flag to 1 or 2, so both of its modes return here; Run and StartNewGame
    // set it to 0, which makes the row do nothing.
    if (!call.checkOnly && player.GetFlag("%memory%") != 0) player.EnterLabel(false);
    return 1;
}

KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::Exit(KLibScenario& player, const CommandCall& call) {
    // Without a parameter the exit code is "".
    if (!call.checkOnly) player.Exit(call.Param(0).c_str(), false);
    return 1;
}

KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::RequestEnable(KLibScenario& player, const CommandCall& call) {
    // Relies on the lowered word: "$request_disable", the other word with this body, gives false.
    if (!call.checkOnly) player.SetRequestsEnabled(call.word == "$request_enable");
    return 1;
}

// Only posted: it runs at the next safe point.
KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::Request(KLibScenario& player, const CommandCall& call) {
    if (!call.checkOnly) player.PostRequest(call.Param(0).c_str(), call.Param(1).c_str());
    return 1;
}

// The state at this row becomes the save point first, so a "save" request
// saves this row.
KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::RequestProc(KLibScenario& player, const CommandCall& call) {
    if (call.checkOnly) return 1;
    player.UpdateSnapshot("");
    // The result is handed back, so a request that ends in a quit stops the sequence loop.
    return player.RunPendingRequest();
}

KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::Stand(KLibScenario& player, const CommandCall& call) {
    (void)player;
    if (call.checkOnly || !call.page) return 1;
    // HasParam is asked instead of testing for "", so an empty second parameter is stored as given
    // and only a missing one becomes "default".
    const std::string cloth = call.HasParam(1) ? call.Param(1) : "default";
    // The first parameter becomes the last part of the path: "a" with no second parameter writes
    // "default" to "cloth_info/a".
    call.page->SetString("cloth_info/" + call.Param(0), cloth);
    return 1;
}

KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::StandReset(KLibScenario& player, const CommandCall& call) {
    (void)player;
    // Drops the whole node, and with it the entries Stand wrote for every name.
    if (!call.checkOnly && call.page) call.page->RemoveNode("cloth_info");
    return 1;
}

