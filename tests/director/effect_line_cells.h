// A page's effect cell written under its "effect/line" as the page builder
// writes it: one numbered line per command, with its parameters and the
// label, stack level and run count the builder stood at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "kernel/string_util.h"
#include "scenario/cell_parser.h"

struct EffectLineOrigin {
    const char* label;
    std::int32_t stackLevel;
    std::int32_t execCount;
};

// Replaces the page's effect lines by the cell's commands; false (nothing
// written) when the cell does not parse.
inline bool WriteEffectLines(IKCDBNode& page, const std::string& cell, const EffectLineOrigin& origin) {
    std::vector<TagCommand> commands;
    if (klib_scenario::ParseEffectCellText(cell.c_str(), commands) != klib_scenario::kCellParsed) return false;
    page.RemoveNode("effect/line");
    for (std::size_t k = 0; k < commands.size(); ++k) {
        IKCDBNode* line = page.GetOrCreateNode(FormatString("effect/line/%d", static_cast<int>(k)).c_str());
        line->SetLong("uid", static_cast<std::int32_t>(k));
        line->SetString("command", commands[k].name);
        IKCDBNode* params = line->GetOrCreateNode("param");
        for (const auto& [key, value] : commands[k].parameters) params->SetString(key, value);
        line->SetString("sys/label", origin.label);
        line->SetLong("sys/lifetime", 0);
        line->SetLong("sys/stack_level", origin.stackLevel);
        line->SetLong("sys/exec_count", origin.execCount);
    }
    return true;
}
