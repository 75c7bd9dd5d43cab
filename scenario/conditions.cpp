// Conditions and scopes: the comparisons that set "%cmp_flag%", the line
// form ("$true" / "$false") that runs or skips the rest of a script line, the
// nesting scope form ("$true_begin" … "$true_end") and "$macro_ifchange".
//
// Skipping compares the raw sequence cells of the rows with the command
// words; it never parses them.
#include <string>

#include "kernel/string_util.h"
#include "scenario/sequence_commands.h"

namespace {

using Commands = KLibScenario::SequenceCommands;

// A row whose line cell is exactly this mark continues the script line above it.
const char kContinuation[] = "↓";

// Without a file the text is empty, which never equals the continuation mark, so the walks below
// end there.
std::string CellOfRow(const ScExecPtr& frame, klib_scenario::ScriptColumn column, std::int32_t row) {
    return frame.file ? frame.file->CellText(column, row) : std::string();
}

// The result of "a op b"; false in `known` for an operator the scripts do not
// have.
bool Evaluate(std::int32_t a, const std::string& op, std::int32_t b, bool& known) {
    known = true;
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    // The logical operators take any nonzero number as true: 2 && 1 holds, 2 && 0 does not.
    if (op == "||") return a != 0 || b != 0;
    if (op == "&&") return a != 0 && b != 0;
    known = false;
    return false;
}

// A missing node, a missing value and a value of another type all read as 0; the type test must
// stay ahead of the cast.
std::int32_t IntegerAt(IKCDBNode* node, const char* path) {
    IKCDBData* value = node ? node->GetData(path) : nullptr;
    if (!value || value->GetType() != CDB_TYPE_LONG) return 0;
    return static_cast<IKCDBDataLong*>(value)->Get();
}

std::string TextAt(IKCDBNode* node, const char* path) {
    IKCDBData* value = node ? node->GetData(path) : nullptr;
    if (!value || value->GetType() != CDB_TYPE_STRING) return std::string();
    return static_cast<IKCDBDataString*>(value)->Get();
}

// A number absent from one page and 0 on the other counts as unchanged, since both read as 0.
bool IntegerChanged(IKCDBNode* prior, IKCDBNode* next, const char* path) {
    return IntegerAt(prior, path) != IntegerAt(next, path);
}

bool TextChanged(IKCDBNode* prior, IKCDBNode* next, const char* path) {
    return TextAt(prior, path) != TextAt(next, path);
}

// One differing slot is enough; slot 0 is compared through "plane/stand/0/name", "cloth" and
// "face", the last as an integer.
bool StandsChanged(IKCDBNode* prior, IKCDBNode* next) {
    for (std::int32_t slot = 0; slot < klib_scenario::kStandSlotCount; ++slot) {
        const std::string base = FormatString("plane/stand/%d/", static_cast<int>(slot));
        if (TextChanged(prior, next, (base + "name").c_str()) || TextChanged(prior, next, (base + "cloth").c_str()) ||
            IntegerChanged(prior, next, (base + "face").c_str()))
            return true;
    }
    return false;
}

// Whether the page element of that kind (lowered) differs between the pages;
// a kind the scripts do not have never differs.
bool KindChanged(const std::string& kind, IKCDBNode* prior, IKCDBNode* next) {
    const bool any = kind == "any";
    if ((any || kind == "bgm") && IntegerChanged(prior, next, "music/no")) return true;
    if ((any || kind == "bg") && IntegerChanged(prior, next, "plane/bg/no")) return true;
    if ((any || kind == "cg") && IntegerChanged(prior, next, "plane/cg/no")) return true;
    if ((any || kind == "ov") && TextChanged(prior, next, "plane/overlap/name")) return true;
    if ((any || kind == "st") && StandsChanged(prior, next)) return true;
    return false;
}

std::string LowerAsciiText(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// False when there was no frame or the step changed the stack depth: the current row then belongs
// to another frame, and the caller must stop walking.
bool KLibScenario::SequenceCommands::StepWithinLevel(KLibScenario& player) {
    const std::size_t depth = player.m_stack.size();
    player.ReadRowMarks();
    return depth != 0 && player.m_stack.size() == depth;
}

// Looks one row ahead and steps while that row continues the line, then takes a last step onto the
// row that ended the search. With steps of one row, from row 10 with continuations at 11 and 12,
// it ends on row 13, or on row 12 if that holds the stop word.
bool KLibScenario::SequenceCommands::SkipRestOfLine(KLibScenario& player, std::string_view stopAt) {
    for (;;) {
        // Fetched anew on each pass because the step may alter the stack.
        const ScExecPtr* frame = player.CurrentFrame();
        if (!frame) return false;
        const std::int32_t next = frame->row + 1;
        if (CellOfRow(*frame, klib_scenario::kColumnLine, next) != kContinuation) break;
        // An empty stop word means the end of the line; without this guard a continuation row with
        // an empty sequence cell would end the skip.
        if (!stopAt.empty() && CellOfRow(*frame, klib_scenario::kColumnSeq, next) == stopAt) break;
        if (!StepWithinLevel(player)) return false;
    }
    return StepWithinLevel(player);
}

// Null without a local node; the readers of the flag then take the condition as false.
IKCDBDataLong* KLibScenario::SequenceCommands::ConditionFlag(KLibScenario& player) {
    IKCDBNode* local = player.GetLocalNode();
    return local ? local->GetOrCreateLong("flags/%cmp_flag%") : nullptr;
}

KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::Compare(KLibScenario& player, const CommandCall& call) {
    if (call.params.size() != 3) {
        player.ErrorF("$cmp:パラメータが異常です");
        return 0;
    }
    // Both sides are read (and an undefined name reported) before the
    // operator is looked at.
    const std::int32_t a = player.ValueOf(call.Param(0).c_str());
    const std::int32_t b = player.ValueOf(call.Param(2).c_str());
    bool known = false;
    const bool result = Evaluate(a, call.Param(1), b, known);
    if (!known) {
        player.ErrorF("$cmp:演算子が異常です");
        return 0;
    }
    // A check gets this far so that operands and operator are tested, but it must leave the flag
    // alone.
    if (call.checkOnly) return 1;
    IKCDBDataLong* flag = ConditionFlag(player);
    if (!flag) return 1;
    // The stored word is matched as written, so the lowered word tells them
    // apart exactly.
    bool stored = result;
    // With the flag at 1, a false result stores 0 for "$and_cmp" and 1 for "$or_cmp"; any other
    // word simply overwrites the flag.
    if (call.word == "$and_cmp") stored = flag->Get() != 0 && result;
    if (call.word == "$or_cmp") stored = flag->Get() != 0 || result;
    flag->Set(stored ? 1 : 0);
    return 1;
}

// The flag is only read, so both halves of a line see the same condition: with 0, "$true" skips to
// the "$false" row, which then runs; with 1, "$true" runs on and the later "$false" skips.
KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::LineCondition(KLibScenario& player, const CommandCall& call) {
    if (call.checkOnly) return 1;
    IKCDBDataLong* flag = ConditionFlag(player);
    const bool condition = flag && flag->Get() != 0;
    const bool runsOnTrue = call.word == "$true";
    if (condition == runsOnTrue) return 1;
    SkipRestOfLine(player, runsOnTrue ? "$false" : "$true");
    return 1;
}

// An entered scope pushes its condition for ScopeEnd to pop; a skipped one pushes nothing and is
// walked over here, its end included, which keeps the scope stack balanced.
KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::ScopeBegin(KLibScenario& player, const CommandCall& call) {
    if (call.checkOnly) return 1;
    IKCDBDataLong* flag = ConditionFlag(player);
    const std::int32_t condition = flag && flag->Get() != 0 ? 1 : 0;
    const bool isTrueScope = call.word == "$true_begin";
    const char* matchingEnd = isTrueScope ? "$true_end" : "$false_end";
    const char* fault = isTrueScope ? "$true_begin:スコープ対応が異常です" : "$false_begin:スコープ対応が異常です";
    if (condition == (isTrueScope ? 1 : 0)) {
        player.m_scopeStack.push_back(condition);
        return 1;
    }

    // The whole scope lies on continuation rows of this line.
    std::int32_t depth = 1;
    // Begins and ends of both kinds count, so nested scopes are passed over whole: skipping
    // "$true_begin", an inner "$false_begin" gives 2, its end 1, and the closing "$true_end" 0.
    for (;;) {
        if (!StepWithinLevel(player)) {
            player.ErrorF("%s", fault);
            return 0;
        }
        const ScExecPtr& frame = *player.CurrentFrame();
        if (CellOfRow(frame, klib_scenario::kColumnLine, frame.row) != kContinuation) {
            player.ErrorF("%s", fault);
            return 0;
        }
        const std::string seq = CellOfRow(frame, klib_scenario::kColumnSeq, frame.row);
        if (seq == "$true_begin" || seq == "$false_begin") {
            ++depth;
        } else if (seq == "$true_end" || seq == "$false_end") {
            --depth;
            // An end of the other kind at depth 0 does not close the scope; another end directly
            // after it takes the depth to -1, which is the fault below.
            if (depth == 0 && seq == matchingEnd) {
                // Moves off the end row: if that command ran, it would pop the condition of an
                // enclosing scope, or fail on an empty stack.
                StepWithinLevel(player);
                return 1;
            }
            if (depth < 0) {
                player.ErrorF("%s", fault);
                return 0;
            }
        }
    }
}

KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::ScopeEnd(KLibScenario& player, const CommandCall& call) {
    // A check pushes nothing at the begin, so it must not pop here.
    if (call.checkOnly) return 1;
    if (player.m_scopeStack.empty()) {
        player.ErrorF("%s", call.word == "$true_end" ? "$true_end:スコープ対応が異常です"
                                                     : "$false_end:スコープ対応が異常です");
        return 0;
    }
    // Puts back the condition the scope was entered with, undoing comparisons made inside it, so a
    // "$false_begin" after "$true_end" still tests the original one.
    const std::int32_t condition = player.m_scopeStack.back();
    player.m_scopeStack.pop_back();
    if (IKCDBDataLong* flag = ConditionFlag(player)) flag->Set(condition);
    return 1;
}

// Runs the rest of the line when the named page element differs between the prior and next page,
// and otherwise skips to the line's end with no stop word.
KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::MacroIfChange(KLibScenario& player, const CommandCall& call) {
    if (call.checkOnly) return 1;
    IKCDBNode* local = player.GetLocalNode();
    if (!local) return 1;
    // Pages not yet recorded are created here; two empty ones show no difference, so the line is
    // skipped.
    IKCDBNode* prior = local->GetOrCreateNode("macro_ref/page/prior");
    IKCDBNode* next = local->GetOrCreateNode("macro_ref/page/next");
    if (KindChanged(LowerAsciiText(call.Param(0)), prior, next)) return 1;
    SkipRestOfLine(player, "");
    return 1;
}
