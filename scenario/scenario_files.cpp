// Script tables: loading a table with its labels, and forgetting one.
#include <utility>
#include <vector>

#include "kernel/string_util.h"
#include "scenario/scenario.h"
#include "scenario/sc_text.h"

using klib_scenario::ExecPos;
using klib_scenario::ScriptColumn;
using klib_scenario::ScriptFile;

namespace {

// Pairs a header cell's text with the field index used in ScriptFile::columns.
struct ColumnTag {
    std::string tag;
    std::int32_t column;
};

std::vector<ColumnTag> MakeColumnTags() {
    using namespace klib_scenario;
    std::vector<ColumnTag> tags = {
        {"%line%", kColumnLine},       {"%seq%", kColumnSeq},     {"%effect%", kColumnEffect},
        {"%music%", kColumnMusic},     {"%voice%", kColumnVoice}, {"%cg%", kColumnCg},
        {"%bg%", kColumnBg},           {"%ov%", kColumnOv},       {"%time%", kColumnTime},
        {"%layer%", kColumnLayer},     {"%truename%", kColumnTrueName}, {"%name%", kColumnName},
        {"%pageflag%", kColumnPageFlag}, {"%text%", kColumnText},   {"%comment%", kColumnComment},
    };
    for (std::int32_t slot = 0; slot < kStandSlotCount; ++slot) {
        // The doubled percent signs print as single ones: slot 2 gives "%st2_name%" and the field
        // kColumnStandName0 + 2. The name, face and pos fields must therefore each be numbered
        // consecutively by slot.
        tags.push_back({FormatString("%%st%d_name%%", slot), kColumnStandName0 + slot});
        tags.push_back({FormatString("%%st%d_face%%", slot), kColumnStandFace0 + slot});
        tags.push_back({FormatString("%%st%d_pos%%", slot), kColumnStandPos0 + slot});
    }
    return tags;
}

const std::vector<ColumnTag>& ColumnTags() {
    // Built on first use and then shared by later loads; the language makes this initialisation
    // happen once even with several threads.
    static const std::vector<ColumnTag> tags = MakeColumnTags();
    return tags;
}

// Records the column of every header cell that names a field; a later column
// with the same tag wins.
void ReadHeaderRow(ScriptFile& file) {
    // Row 0 is the header row. Cells that match no tag are passed over, so a table may carry extra
    // columns and have its columns in any order.
    const std::int32_t cells = file.table->GetColumnCount(0);
    for (std::int32_t column = 0; column < cells; ++column) {
        const std::string text = file.table->GetText(column, 0);
        for (const ColumnTag& tag : ColumnTags()) {
            if (klib_scenario::EqualsIgnoringAsciiCase(text, tag.tag)) {
                file.columns[tag.column] = column;
                break;
            }
        }
    }
}

// A cell type of 0 counts as empty. Skipping one column lets AppendFile ask whether a row without
// a line number holds anything else.
bool RowHasContentBesides(const ScriptFile& file, std::int32_t row, std::int32_t skippedColumn) {
    const std::int32_t cells = file.table->GetColumnCount(row);
    for (std::int32_t column = 0; column < cells; ++column) {
        if (column != skippedColumn && file.table->GetCellType(column, row) != 0) return true;
    }
    return false;
}

}  // namespace

// Loads a table, checks its rows and collects its labels, and adds both to the player only at the
// end. Faults are shown in a box, and those that stop the load return E_FAIL.
HRESULT KLibScenario::AppendFile(IKStream* stream, const char* fileName) {
    ref_ptr<KLibCsvRead> table(ptr_holder<KLibCsvRead>(new KLibCsvRead()));
    if (!stream || !table->Load(stream)) {
        ErrorBoxF("KLibScenario::AppendFile　ストリームが異常です");
        return E_FAIL;
    }

    ref_ptr<ScriptFile> file(ptr_holder<ScriptFile>(new ScriptFile()));
    file->name = fileName ? fileName : "";
    // The number is used up even when the load fails later, so file indexes can have gaps.
    file->fileIndex = m_nextFileIndex++;
    file->table = table;
    ReadHeaderRow(*file);

    const std::int32_t lineColumn = file->columns[klib_scenario::kColumnLine];
    if (file->columns[klib_scenario::kColumnSeq] == klib_scenario::kNoColumn) {
        ErrorBoxF("seqは必須です");
        if (lineColumn == klib_scenario::kNoColumn) ErrorBoxF("lineは必須です");
        return E_FAIL;
    }

    // The table's labels are gathered first and join the label table only
    // when the whole table is sound, so a failed load leaves both tables as
    // they were.
    std::map<std::string, ExecPos> labels;
    // Every table gets a label for its first row after the header, so it can be entered without
    // one of its own: file index 3 gives "__label_3__". A '*' label placed before any '@' or '&'
    // row is attached to it.
    ExecPos implicitLabel;
    implicitLabel.majorLabel = FormatString("__label_%d__", file->fileIndex);
    implicitLabel.labelKey = implicitLabel.majorLabel;
    implicitLabel.row = 1;
    implicitLabel.fileIndex = file->fileIndex;
    implicitLabel.kind = klib_scenario::kLabelMajor;
    labels[implicitLabel.labelKey] = implicitLabel;

    std::string majorLabel = implicitLabel.majorLabel;
    char majorMarker = '@';
    const std::int32_t rows = file->RowCount();
    for (std::int32_t row = 1; row < rows; ++row) {
        const std::string seq = file->CellText(klib_scenario::kColumnSeq, row);
        const std::string line = file->CellText(klib_scenario::kColumnLine, row);
        const char marker = seq.empty() ? '\0' : seq[0];
        // Comment rows skip all the checks below, including the one for a line number.
        if (marker == '#') continue;

        if (marker == '@' || marker == '&' || marker == '*') {
            // This is only reported and the label is still recorded. A row whose line cell has
            // type 0 then fails the check at the end of the loop, while one marked "↓" goes on.
            if (line.empty() || line == "↓") ErrorBoxF("行番号行以外でのラベルは不正です [%d]", row);
            ExecPos label;
            // A '*' label is qualified by the latest '@' or '&' label, and its kind depends on
            // which of them it was. After "@ch1", "*a" becomes "ch1.a" of kind kLabelMinor; after
            // "&ch2" it becomes "ch2.a" of kind kLabelSubMinor.
            if (marker == '*') {
                label.majorLabel = majorLabel;
                label.subLabel = seq.substr(1);
                label.labelKey = majorLabel + "." + label.subLabel;
                label.kind = majorMarker == '@' ? klib_scenario::kLabelMinor : klib_scenario::kLabelSubMinor;
            } else {
                majorLabel = seq.substr(1);
                majorMarker = marker;
                label.majorLabel = majorLabel;
                label.labelKey = majorLabel;
                label.kind = marker == '@' ? klib_scenario::kLabelMajor : klib_scenario::kLabelSub;
            }
            label.row = row;
            label.lineNo = file->CellInt(klib_scenario::kColumnLine, row);
            label.fileIndex = file->fileIndex;
            // Keys must be unique across all loaded tables, not just this one. A table with labels
            // of its own must therefore go through RemoveFile before it is loaded again.
            if (labels.count(label.labelKey) != 0 || m_labels.count(label.labelKey) != 0) {
                ErrorBoxF("同名のラベルが存在します[%s]", seq.c_str());
                return E_FAIL;
            }
            labels.emplace(label.labelKey, std::move(label));
        } else if (marker != '$' && marker != '\0') {
            ErrorBoxF("シーケンス行に不正な文字列があります。[%s]", seq.c_str());
            return E_FAIL;
        }

        if (file->CellType(klib_scenario::kColumnLine, row) == 0 && RowHasContentBesides(*file, row, lineColumn)) {
            ErrorBoxF("行番号が指定されていません At #%d (%d)", file->fileIndex, row);
            return E_FAIL;
        }
    }

    // From here on nothing is rejected, so the file and its labels enter the player together.
    m_files[file->fileIndex] = file;
    for (auto& [key, label] : labels) m_labels[key] = std::move(label);
    return S_OK;
}

// Removes the first table whose name matches, ignoring ASCII case, along with its labels. One call
// removes one table, and E_FAIL means that none matched.
HRESULT KLibScenario::RemoveFile(const char* fileName) {
    const std::string name = fileName ? fileName : "";
    for (auto entry = m_files.begin(); entry != m_files.end(); ++entry) {
        if (!klib_scenario::EqualsIgnoringAsciiCase(entry->second->name, name)) continue;
        // The index is copied first because erasing the entry invalidates the iterator, and the
        // labels are then found by that index.
        const std::int32_t index = entry->first;
        m_files.erase(entry);
        std::erase_if(m_labels, [index](const auto& label) { return label.second.fileIndex == index; });
        return S_OK;
    }
    return E_FAIL;
}
