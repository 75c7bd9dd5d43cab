// The variable commands: integer arithmetic on script variables and integer
// access to the local, global and project trees. In check mode none does
// anything.
//
// Arithmetic wraps around like the 32-bit integers of the scripts; a division
// that has no 32-bit result (by 0, or the smallest integer by -1) leaves the
// variable as it was and is reported.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/system/clock.h"
#include "platform/files/file_time.h"
#include "platform/system/random15.h"
#include "scenario/sc_text.h"
#include "scenario/sequence_commands.h"

namespace {

std::int32_t Wrap(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// The result of "$fadd" … "$fmod" on the current value; false when the
// division has no 32-bit result.
bool Compute(std::string_view word, std::int32_t current, std::int32_t operand, std::int32_t& result) {
    const auto a = static_cast<std::uint32_t>(current);
    const auto b = static_cast<std::uint32_t>(operand);
    if (word == "$fadd") {
        result = Wrap(a + b);
    } else if (word == "$fsub") {
        result = Wrap(a - b);
    } else if (word == "$fmul") {
        result = Wrap(a * b);
    } else {
        if (operand == 0 || (current == std::numeric_limits<std::int32_t>::min() && operand == -1)) return false;
        result = word == "$fdiv" ? current / operand : current % operand;
    }
    return true;
}

}  // namespace

IKCDBDataLong* FindChildOfType1(IKCDBNode* tree, const char* path) {
    IKCDBData* value = tree && path ? tree->GetData(path) : nullptr;
    if (!value || value->GetType() != CDB_TYPE_LONG) return nullptr;
    return static_cast<IKCDBDataLong*>(value);
}

namespace klib_scenario {

void SeedScriptRandomOnce() {
    // A fixed seed would repeat the same numbers in every play.
    static const bool seeded = [] {
        const std::uint64_t now = platform::UtcFileTime();
        platform::SeedRandom15(static_cast<std::uint32_t>(now ^ (now >> 32)) ^ platform::TickMilliseconds());
        return true;
    }();
    (void)seeded;
}

}  // namespace klib_scenario

KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::Set(KLibScenario& player, const CommandCall& call) {
    if (call.checkOnly) return 1;
    player.SetFlag(call.Param(0).c_str(), player.ValueOf(call.Param(1).c_str()));
    return 1;
}

// 0 to abs(range) - 1; the range is read as a number, never as a variable.
KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::Random(KLibScenario& player, const CommandCall& call) {
    if (call.checkOnly) return 1;
    const std::int32_t range = klib_scenario::DecimalValue(call.Param(1).c_str());
    // The draw is never negative, so its remainder is not either, whatever the
    // range's sign.
    const std::int32_t value = range == 0 ? 0 : platform::Random15() % range;
    player.SetFlag(call.Param(0).c_str(), value);
    return 1;
}

KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::Arithmetic(KLibScenario& player, const CommandCall& call) {
    if (call.checkOnly) return 1;
    const char* name = call.Param(0).c_str();
    const std::int32_t current = player.GetFlag(name);
    const std::int32_t operand = player.GetFlagOrNumber(call.Param(1).c_str());
    std::int32_t result = 0;
    if (!Compute(call.word, current, operand, result)) {
        player.ErrorF("%s:パラメータが異常です", call.word.c_str());
        return 0;
    }
    player.SetFlag(name, result);
    return 1;
}

KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::MaxMin(KLibScenario& player, const CommandCall& call) {
    if (call.checkOnly) return 1;
    const std::int32_t a = player.GetFlagOrNumber(call.Param(1).c_str());
    const std::int32_t b = player.GetFlagOrNumber(call.Param(2).c_str());
    player.SetFlag(call.Param(0).c_str(), call.word == "$fmax" ? std::max(a, b) : std::min(a, b));
    return 1;
}

IKCDBNode* KLibScenario::SequenceCommands::TreeOf(KLibScenario& player, std::string_view word) {
    if (word.ends_with("_local")) return player.m_local.Get();
    if (word.ends_with("_global")) return player.m_globalData.Get();
    return player.m_project.Get();
}

// Only an integer entry counts; without one nothing is stored or reported.
KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::TreeGet(KLibScenario& player, const CommandCall& call) {
    if (call.checkOnly) return 1;
    if (IKCDBDataLong* entry = FindChildOfType1(TreeOf(player, call.word), call.Param(1).c_str()))
        player.SetFlag(call.Param(0).c_str(), entry->Get());
    return 1;
}

// Writes only an integer entry that exists: a script never creates one.
KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::TreeSet(KLibScenario& player, const CommandCall& call) {
    if (call.checkOnly) return 1;
    if (IKCDBDataLong* entry = FindChildOfType1(TreeOf(player, call.word), call.Param(0).c_str()))
        entry->Set(player.ValueOf(call.Param(1).c_str()));
    return 1;
}
