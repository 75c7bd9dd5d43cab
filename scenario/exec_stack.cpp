// The label operations that move the execution stack: jump, plain entry,
// call, end of run, and the two seeks that restore a saved position or open a
// table at a row.
#include <algorithm>
#include <optional>
#include <string>

#include "scenario/scenario.h"
#include "scenario/sc_text.h"

namespace {

bool IsSubLabelKind(std::int32_t kind) {
    return kind == klib_scenario::kLabelSub || kind == klib_scenario::kLabelSubMinor;
}

const char kLineContinued[] = "↓";

// The first row from `from` on whose line cell reads the number (rows
// continued with "↓" are passed over); nothing when no row does.
std::optional<std::int32_t> NumberedRow(const klib_scenario::ScriptFile& file, std::int32_t from, std::int32_t lineNo) {
    for (std::int32_t row = from; row < file.RowCount(); ++row) {
        if (file.CellText(klib_scenario::kColumnLine, row) == kLineContinued) continue;
        if (file.CellInt(klib_scenario::kColumnLine, row) == lineNo) return row;
    }
    return std::nullopt;
}

}  // namespace

const KLibScenario::ExecPos* KLibScenario::FindJumpLabel(const std::string& label, bool exactOnly) const {
    if (!exactOnly && !m_stack.empty()) {
        const auto local = m_labels.find(m_stack.back().pos.majorLabel + "." + label);
        if (local != m_labels.end()) return &local->second;
    }
    const auto found = m_labels.find(label);
    return found == m_labels.end() ? nullptr : &found->second;
}

// A jump from a label to another must stay within its kind: no way out of a
// sub-label by a plain jump, no plain jump into one, and a local label only of
// the current major label. False after the report (none when quiet).
bool KLibScenario::ObeysJumpRules(const ExecPos& target, const std::string& name, bool quiet) {
    const ExecPos& current = m_stack.back().pos;
    const char* refusal = nullptr;
    if (target.subLabel.empty()) {
        if (IsSubLabelKind(current.kind))
            refusal = "go:サブラベル内から、大ラベルへのgoはできません(%s)";
        else if (IsSubLabelKind(target.kind))
            refusal = "go:飛び先が、サブラベルです(%s)";
    } else if (target.majorLabel != current.majorLabel) {
        refusal = "go:飛び先が、他の大ラベルまたはサブラベルに属している(%s)";
    }
    if (refusal && !quiet) ErrorF(refusal, name.c_str());
    return refusal == nullptr;
}

// On an empty stack a jump looks its label up by the exact key, obeys no
// rule and pushes a fresh frame, but only once the label was found: a failed
// jump leaves no frame without a table behind, and its report no position.
HRESULT KLibScenario::JumpToLabel(const char* label, bool checkOnly, bool obeyRules, bool quiet) {
    const std::string name = label ? label : "";
    const bool fresh = m_stack.empty();
    const ExecPos* found = FindJumpLabel(name, fresh);
    if (!found) {
        if (!quiet) ErrorF("go:指定ラベルが見つからない:(%s);", name.c_str());
        return E_FAIL;
    }
    const ExecPos target = *found;
    if (!fresh && obeyRules && !ObeysJumpRules(target, name, quiet)) return E_FAIL;
    if (fresh) m_stack.emplace_back();
    if (!checkOnly) SetExecPos(target);
    return S_OK;
}

HRESULT KLibScenario::Go(const char* label, bool checkOnly) { return JumpToLabel(label, checkOnly, true); }

HRESULT KLibScenario::EnterLabelEx(const char* label, bool checkOnly) { return JumpToLabel(label, checkOnly, false); }

// A call's target: a sub-label or a local label of one, by its exact key.
// Null after the report.
const KLibScenario::ExecPos* KLibScenario::FindCallTarget(const std::string& target) {
    const auto found = m_labels.find(target);
    if (found == m_labels.end()) {
        ErrorF("gosub:飛び先ラベルが見つからない(%s)", target.c_str());
        return nullptr;
    }
    if (!IsSubLabelKind(found->second.kind)) {
        ErrorF("gosub:飛び先ラベルがサブラベルではありません(%s)", target.c_str());
        return nullptr;
    }
    return &found->second;
}

HRESULT KLibScenario::Gosub(const char* label, const char* returnLabel, bool checkOnly) {
    const std::string target = label ? label : "";
    const std::string resume = returnLabel ? returnLabel : "";
    // The caller resumes at the return label once the call returns. Without
    // one the call is not made: the caller would come back to this very row
    // and call again for ever. The failure is one report, and the run goes on
    // after the row as after any failed jump; the check still validates the
    // target.
    // The jump to the return label moves the caller (or, with no frame,
    // makes one).
    // A call past the deepest stack is not made, before anything moves: the
    // run goes on after the row, as after any call that cannot be made.
    if (!checkOnly && m_stack.size() >= static_cast<std::size_t>(kScMostCallFrames)) {
        ErrorF("gosub:呼び出しが深すぎます(%s)", target.c_str());
        return E_FAIL;
    }
    const std::optional<ScExecPtr> caller = m_stack.empty() ? std::nullopt : std::optional(m_stack.back());
    if (FAILED(JumpToLabel(resume.c_str(), checkOnly, true, true))) {
        ErrorF("gosub:戻り先ラベル設定失敗(%s)", resume.c_str());
        if (checkOnly) FindCallTarget(target);
        return E_FAIL;
    }
    const ExecPos* found = FindCallTarget(target);
    if (!found) {
        // A call that cannot be made leaves the caller on its row: left at a
        // return label at or above the row, it would come back to the row and
        // fail again for ever.
        if (caller)
            m_stack.back() = *caller;
        else
            m_stack.clear();
        return E_FAIL;
    }
    if (checkOnly) return S_OK;
    const ExecPos called = *found;
    m_stack.emplace_back();
    SetExecPos(called);
    return S_OK;
}

HRESULT KLibScenario::Exit(const char* code, bool checkOnly) {
    if (checkOnly) return S_OK;
    // The code may live in the very value it is stored into.
    const std::string text = code ? code : "";
    m_stack.clear();
    if (m_systemRoot) m_systemRoot->SetString("exit/code", text);
    CheckContinualEffects();
    return S_OK;
}

bool KLibScenario::HasScriptLine(const char* label, std::int32_t lineNo) {
    const auto found = m_labels.find(label ? label : "");
    if (found == m_labels.end()) return false;
    const auto file = m_files.find(found->second.fileIndex);
    return file != m_files.end() && NumberedRow(*file->second, found->second.row, lineNo).has_value();
}

HRESULT KLibScenario::SeekLine(const char* labelKey, std::int32_t lineNo) {
    const auto found = m_labels.find(labelKey ? labelKey : "");
    if (found == m_labels.end()) return E_FAIL;
    const ExecPos label = found->second;
    const auto file = m_files.find(label.fileIndex);
    const std::optional<std::int32_t> row =
        file == m_files.end() ? std::nullopt : NumberedRow(*file->second, label.row, lineNo);
    // A failed seek leaves no frame of its own behind (the save loader would
    // run a level it never meant to make); a frame that was there stays at
    // the label row.
    if (!row && m_stack.empty()) return E_FAIL;
    if (m_stack.empty()) m_stack.emplace_back();
    SetExecPos(label);
    if (!row) return E_FAIL;
    ScExecPtr& top = m_stack.back();
    top.row = *row;
    top.lineNo = lineNo;
    return S_OK;
}

HRESULT KLibScenario::SeekFileRow(const char* fileName, std::int32_t row) {
    const std::string name = fileName ? fileName : "";
    ref_ptr<ScriptFile> file;
    for (const auto& [index, candidate] : m_files) {
        if (klib_scenario::EqualsIgnoringAsciiCase(candidate->name, name)) {
            file = candidate;
            break;
        }
    }
    if (!file) return E_FAIL;

    // Upwards from the row: the nearest numbered line, the nearest local
    // label, and the "@" or "&" label that encloses them. Rows past the
    // table's end are empty, so the walk starts at its last row.
    const std::int32_t firstRow = std::min(row, file->RowCount() - 1);
    std::int32_t lineNo = 0;
    bool lineFound = false;
    std::string localLabel;
    bool localFound = false;
    std::string majorLabel;
    bool majorFound = false;
    for (std::int32_t r = firstRow; r >= 1 && !majorFound; --r) {
        const std::string line = file->CellText(klib_scenario::kColumnLine, r);
        if (!lineFound && !line.empty() && line != kLineContinued) {
            lineNo = file->CellInt(klib_scenario::kColumnLine, r);
            lineFound = true;
        }
        const std::string seq = file->CellText(klib_scenario::kColumnSeq, r);
        if (seq.empty()) continue;
        if (seq[0] == '*' && !localFound) {
            localLabel = seq.substr(1);
            localFound = true;
        } else if (seq[0] == '@' || seq[0] == '&') {
            majorLabel = seq.substr(1);
            majorFound = true;
        }
    }

    std::string key;
    if (majorFound) {
        key = localFound ? majorLabel + "." + localLabel : majorLabel;
    } else {
        // The label of this table nearest above the row (of equal rows the
        // later key), else its first label in key order.
        const ExecPos* nearest = nullptr;
        const ExecPos* first = nullptr;
        for (const auto& [labelKey, label] : m_labels) {
            if (label.fileIndex != file->fileIndex) continue;
            if (!first) first = &label;
            if (label.row < row && (!nearest || label.row >= nearest->row)) nearest = &label;
        }
        if (!nearest) nearest = first;
        if (!nearest) return E_FAIL;
        key = nearest->labelKey;
    }
    return SeekLine(key.c_str(), lineNo);
}

// The player's interface: never in check mode.
HRESULT KLibScenario::Go(const char* label) { return Go(label, false); }
HRESULT KLibScenario::Gosub(const char* label, const char* returnLabel) { return Gosub(label, returnLabel, false); }
HRESULT KLibScenario::Exit(const char* code) { return Exit(code, false); }
HRESULT KLibScenario::EnterLabelEx(const char* label) { return EnterLabelEx(label, false); }
