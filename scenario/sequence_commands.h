// The sequence-command executor's table and the bodies of its commands.
// Internal to the player: KLibScenario::ExecSequenceCommand dispatches here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/cdb_node.h"
#include "scenario/scenario.h"

// One command as the executor hands it to its body.
struct KLibScenario::CommandCall {
    std::string word;  // as written in the page, ASCII letters lowered
    std::vector<std::string> params;
    bool checkOnly = false;
    // The row's line cell is anything but "↓" (an empty cell counts too).
    bool lineTop = true;
    IKCDBNode* page = nullptr;

    // Parameter i, or "" when absent.
    const std::string& Param(std::size_t i) const;
    bool HasParam(std::size_t i) const { return i < params.size(); }
};

class KLibScenario::SequenceCommands {
public:
    using Body = KLIB_SC_SEQ_RESULT (*)(KLibScenario& player, const CommandCall& call);
    struct Entry {
        const char* word;
        std::int32_t minParams;
        std::int32_t maxParams;
        Body body;
    };

    // The command of the lowered word; null when the table lacks it.
    static const Entry* Find(std::string_view lowered);
    // "$cmp", "$and_cmp", "$or_cmp", matched as written (letter case counts).
    static const Entry* FindComparison(std::string_view stored);

    // Control flow.
    static KLIB_SC_SEQ_RESULT Go(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT Gosub(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT Return(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT EventReturn(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT Exit(KLibScenario& player, const CommandCall& call);
    // Requests.
    static KLIB_SC_SEQ_RESULT RequestEnable(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT Request(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT RequestProc(KLibScenario& player, const CommandCall& call);
    // Standing-picture cloths.
    static KLIB_SC_SEQ_RESULT Stand(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT StandReset(KLibScenario& player, const CommandCall& call);
    // Conditions and scopes (scenario/conditions.cpp).
    static KLIB_SC_SEQ_RESULT Compare(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT LineCondition(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT ScopeBegin(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT ScopeEnd(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT MacroIfChange(KLibScenario& player, const CommandCall& call);
    // Choice menus and jump tables (scenario/menu_commands.cpp).
    static KLIB_SC_SEQ_RESULT MenuBegin(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT JumpBegin(KLibScenario& player, const CommandCall& call);
    // The item and end rows: read by their begin command, nothing alone when
    // running. In check mode an item row validates its target label (p2).
    static KLIB_SC_SEQ_RESULT BlockRow(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT BlockItem(KLibScenario& player, const CommandCall& call);

    // Variables (scenario/variable_commands.cpp).
    static KLIB_SC_SEQ_RESULT Set(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT Random(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT Arithmetic(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT MaxMin(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT TreeGet(KLibScenario& player, const CommandCall& call);
    static KLIB_SC_SEQ_RESULT TreeSet(KLibScenario& player, const CommandCall& call);

private:
    // One step to the next row that stays on the current call level; false
    // when the step ended the level (the stack shrank), after which no row of
    // another level may be read.
    static bool StepWithinLevel(KLibScenario& player);
    // Steps over the continuation rows after the current row up to one whose
    // sequence cell is exactly `stopAt` ("" for none), then once more. False
    // when a step ended the level.
    static bool SkipRestOfLine(KLibScenario& player, std::string_view stopAt);
    // Reads a menu block up to "$menu_end" into the tree, the kept ids into
    // `order`; false when the block left its line or its call level first.
    static bool CollectMenu(KLibScenario& player, IKCDBNode* menu, std::vector<std::int32_t>& order);
    // Check mode of "$menu_begin" (menu) or "$jump_begin": validates the
    // block's rows without moving the position. 1.
    static KLIB_SC_SEQ_RESULT CheckBlock(KLibScenario& player, bool menu);
    // The "%cmp_flag%" integer of the local tree, created with 0.
    static IKCDBDataLong* ConditionFlag(KLibScenario& player);
    // The tree a "$fcdb_…" word names by its ending: local, global or table.
    static IKCDBNode* TreeOf(KLibScenario& player, std::string_view word);
};

// The integer entry at the path of the tree; null when the path holds none or
// a value of another type. Nothing is created.
IKCDBDataLong* FindChildOfType1(IKCDBNode* tree, const char* path);

namespace klib_scenario {

// Seeds the process's 15-bit generator, which "$frand" draws from, from the
// clock; only the first call of the process does anything.
void SeedScriptRandomOnce();

}  // namespace klib_scenario
