// The execution position and the readers of the current frame's row.
#include "kernel/string_util.h"
#include "scenario/cell_parser.h"
#include "scenario/scenario.h"

namespace {

constexpr std::int32_t kRowComment = 0;
constexpr std::int32_t kRowLabel = 1;
constexpr std::int32_t kRowCommand = 2;
constexpr std::int32_t kRowPage = 3;

constexpr std::int32_t kMarksRunning = 1;
constexpr std::int32_t kMarksEnded = 2;

bool IsLabelMarker(char c) { return c == '@' || c == '&' || c == '*'; }

// Whether a label row of that marker ends a label of that kind: any label
// ends at an "&" row; a sub-label also at an "@" row; a "*" row never ends a
// label, and an "@" label flows on into the next "@" label.
bool EndsLabel(char marker, std::int32_t kind) {
    if (marker == '&') return true;
    if (marker == '@') return kind == klib_scenario::kLabelSub || kind == klib_scenario::kLabelSubMinor;
    return false;
}

}  // namespace

HRESULT KLibScenario::SetExecPos(const ExecPos& label) {
    ScExecPtr* frame = CurrentFrame();
    if (!frame) return E_FAIL;
    frame->pos = label;
    const auto file = m_files.find(label.fileIndex);
    if (file != m_files.end())
        frame->file = file->second;
    else
        frame->file.Reset();
    frame->row = label.row;
    frame->lineNo = label.lineNo;
    MarkLineRead();
    CheckContinualEffects();
    return S_OK;
}

bool KLibScenario::MarkLineRead() {
    ScExecPtr* frame = CurrentFrame();
    if (!frame || !m_globalData) return false;
    IKCDBDataLong* mark = m_globalData->GetOrCreateLong(FormatString("labels/%s", frame->pos.labelKey.c_str()).c_str());
    if (!mark) return false;
    const std::int32_t reached = mark->Get();
    if (reached != 0 && reached >= frame->lineNo) return true;
    mark->Set(frame->lineNo);
    return false;
}

HRESULT KLibScenario::EnterLabel(bool checkOnly) {
    if (checkOnly) return S_OK;
    if (!m_stack.empty()) m_stack.pop_back();
    CheckContinualEffects();
    return S_OK;
}

std::int32_t KLibScenario::ReadRowSequence() {
    ScExecPtr* frame = CurrentFrame();
    // A fresh frame, pushed by a jump on an empty stack, has no table yet.
    if (!frame || !frame->file) return kRowComment;
    const ScriptFile& file = *frame->file;
    if (file.CellText(klib_scenario::kColumnLine, frame->row) != "↓")
        frame->lineNo = file.CellInt(klib_scenario::kColumnLine, frame->row);

    const std::string seq = file.CellText(klib_scenario::kColumnSeq, frame->row);
    const char marker = seq.empty() ? '\0' : seq[0];
    if (marker == '#') return kRowComment;
    if (IsLabelMarker(marker)) return kRowLabel;
    // A malformed command cell was reported; the row then runs nothing, like
    // a comment row, rather than a command with partial arguments.
    if (marker == '$') return StoreCommandRow(seq) ? kRowCommand : kRowComment;
    return kRowPage;
}

bool KLibScenario::StoreCommandRow(const std::string& cell) {
    NamedArgs command;
    if (ParseCommandLine(cell.c_str(), command) != S_OK) return false;
    IKCDBNode* page = m_pageState.page.Get();
    if (!page) return true;
    // The arguments of an earlier, longer command must not show through.
    page->RemoveNode("sequence");
    page->SetString("sequence/command", command.name);
    if (IKCDBDataStringArray* params = page->GetOrCreateStringArray("sequence/param")) {
        for (std::size_t i = 0; i < command.args.size(); ++i)
            params->Set(command.args[i].c_str(), static_cast<std::int32_t>(i));
    }
    return true;
}

void KLibScenario::ReadRowLabel() {
    ScExecPtr* frame = CurrentFrame();
    if (!frame || !frame->file) return;
    const std::string seq = frame->file->CellText(klib_scenario::kColumnSeq, frame->row);
    if (seq.empty() || !IsLabelMarker(seq[0])) return;
    const std::string name = seq.substr(1);
    const std::string key = seq[0] == '*' ? frame->pos.majorLabel + "." + name : name;

    // A key the label table lacks cannot come from a table that loaded: the
    // row is passed over.
    const auto label = m_labels.find(key);
    if (label == m_labels.end()) return;
    const ExecPos target = label->second;
    SetExecPos(target);
    if (IKScDirector* director = GetDirector()) director->SetChapter(target.labelKey.c_str());
}

std::int32_t KLibScenario::ReadRowMarks() {
    ScExecPtr* frame = CurrentFrame();
    if (!frame) return kMarksEnded;
    ++frame->row;
    const bool tableEnded = !frame->file || frame->row >= frame->file->RowCount();
    if (tableEnded || frame->file->CellText(klib_scenario::kColumnLine, frame->row).empty()) {
        EnterLabel(false);
    } else {
        const std::string seq = frame->file->CellText(klib_scenario::kColumnSeq, frame->row);
        if (!seq.empty() && EndsLabel(seq[0], frame->pos.kind)) EnterLabel(false);
    }
    return IsCallStackEmpty() ? kMarksEnded : kMarksRunning;
}
