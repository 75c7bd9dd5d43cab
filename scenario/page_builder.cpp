// The page builder: turns a page row into the page tree the director
// presents, and presents the scene alone before a choice menu.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/string_util.h"
#include "kernel/tag_command.h"
#include "platform/text/cp932.h"
#include "scenario/cell_parser.h"
#include "scenario/sc_text.h"
#include "scenario/scenario.h"

namespace {

using klib_scenario::ScriptColumn;

// Plain comparisons stay defined for the negative char values that double-byte text can hold,
// where isspace would not be, and no locale changes the result.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The text of a macro reference, or null.
const char* MacroSource(const std::string& field) {
    // The whole field must match, so a blank before the dollar sign makes it ordinary text. The
    // result ends in a slash so that a target path such as "plane/bg" can be appended directly.
    if (field == "$prev") return "macro_ref/page/prior/";
    if (field == "$next") return "macro_ref/page/next/";
    return nullptr;
}

// The parts a cell gives by "part,part,…,word": each part is the text up to
// the next comma (a comma inside a double-byte character does not count); the
// word after the last comma is the first run of non-blank characters. An empty
// part ends the reading, and every later part counts as missing.
std::vector<std::string> ReadParts(const std::string& cell, std::size_t partCount) {
    // With a partCount of 1, "a,b" gives {"a", "b"} and "a" or "a," gives just {"a"}. With 2,
    // "100,,50" gives only {"100"}, because the empty second part ends the reading. Callers must
    // therefore test the size before they index. Commas no longer separate anything in the final
    // word: "a,b,c" with 1 gives {"a", "b,c"}.
    std::vector<std::string> parts;
    std::size_t pos = 0;
    for (std::size_t k = 0; k < partCount; ++k) {
        std::size_t end = pos;
        while (end < cell.size() && cell[end] != ',') end += platform::CharacterLength(cell, end);
        // A step over a multi-byte character may land past the end of a cut-off cell; the clamp
        // keeps the tests below exact.
        if (end > cell.size()) end = cell.size();
        if (end == pos) return parts;
        parts.push_back(cell.substr(pos, end - pos));
        // No comma follows this part, so there is no word left to read.
        if (end >= cell.size()) return parts;
        pos = end + 1;
    }
    while (pos < cell.size() && IsBlank(cell[pos])) ++pos;
    std::size_t end = pos;
    while (end < cell.size() && !IsBlank(cell[end])) ++end;
    if (end > pos) parts.push_back(cell.substr(pos, end - pos));
    return parts;
}

// A zoom field as 4096ths, truncated toward zero; text that is no number gives
// 0, and values beyond the integer range stop at its ends.
std::int32_t ZoomOf(const std::string& field) {
    std::size_t pos = 0;
    while (pos < field.size() && IsBlank(field[pos])) ++pos;
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand
    // first.
    if (pos < field.size() && field[pos] == '+') ++pos;
    double value = 0.0;
    const char* first = field.data() + pos;
    // Only the start of the text has to be a number: "1.5x" reads as 1.5. NaN is refused here
    // because it would fail both range tests below and reach the cast.
    if (std::from_chars(first, field.data() + field.size(), value).ec != std::errc() || std::isnan(value)) return 0;
    const double scaled = std::trunc(value * 4096.0);
    // Casting a double outside the target's range is undefined, so both ends are tested before the
    // cast. "1.5" gives 6144 and "-0.5" gives -2048, while "600000" would be 2457600000 and stops
    // at 2147483647.
    if (scaled >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(scaled);
}

std::int32_t NumberOf(const std::string& text) { return klib_scenario::DecimalValue(text.c_str()); }

// Puts the real page node back on every way out, the quit exception
// included, so a temporary scene never stays the player's page.
class PageSwap {
public:
    // The real page is moved into m_real before the body overwrites the slot; m_slot is bound to
    // the same slot, so the order matters.
    PageSwap(ref_ptr<IKCDBNode>& slot, ref_ptr<IKCDBNode> temporary) : m_slot(slot), m_real(std::move(slot)) {
        m_slot = std::move(temporary);
    }
    ~PageSwap() { m_slot = std::move(m_real); }
    PageSwap(const PageSwap&) = delete;
    PageSwap& operator=(const PageSwap&) = delete;

private:
    // A reference to the owner's slot, which must outlive this object.
    ref_ptr<IKCDBNode>& m_slot;
    ref_ptr<IKCDBNode> m_real;
};

}  // namespace

// Works on a copy of the page with its text, effect lines and page settings removed, so the real
// page keeps them for its own presentation later.
HRESULT KLibScenario::PresentSceneOnly() {
    if (!m_sceneNotShown) return S_OK;
    ref_ptr<IKCDBNode> scene = klib_scenario::NewSettingsNode();
    if (scene && m_pageState.page) scene->Copy(m_pageState.page.Get());
    if (scene) {
        for (const char* path : {"text", "effect/line", "page_setting"}) scene->RemoveNode(path);
        // Set after the removal above, which would otherwise take this value away with the rest of
        // page_setting.
        scene->SetLong("page_setting/window/hide", 1);
    }
    {
        // The inner block ends the swap before the effects are ticked, so that call already finds
        // the real page in place.
        PageSwap swap(m_pageState.page, scene);
        if (m_director) m_director->PresentPage();
    }
    TickContinualEffects();
    // Reached only when the presentation returns normally; if it throws, the scene still counts as
    // not shown.
    m_sceneNotShown = false;
    return S_OK;
}

// The cells of the current row as the builder reads them: defines expanded
// and trimmed; a column the table lacks is absent.
class KLibScenario::PageRowCells {
public:
    PageRowCells(KLibScenario& player, const ScExecPtr& frame) : m_player(player), m_frame(frame) {}
    // Reads through the frame's file without a null check, so the file must be known to exist
    // before this object is used; BuildPage tests it first.
    bool Has(ScriptColumn column) const { return m_frame.file->columns[column] != klib_scenario::kNoColumn; }
    std::string Cell(ScriptColumn column) const {
        if (!Has(column)) return std::string();
        return m_player.ReplaceDefines(m_frame.file->CellText(column, m_frame.row).c_str());
    }

private:
    KLibScenario& m_player;
    // Held by reference, so the frame must stay where it is while cells are being read.
    const ScExecPtr& m_frame;
};

// The source is copied first and the row is laid over it, so what a cell leaves unset carries on
// from the source. Empty bg, overlap, effect and voice cells change nothing, whereas empty text,
// name, true name, comment and page flag cells overwrite the carried value with an empty string.
HRESULT KLibScenario::BuildPage(IKCDBNode* source, IKCDBNode* target) {
    if (!target) return S_OK;
    if (source && source != target) target->Copy(source);
    // With no source, the target serves as both, and BuildStand looks up the last stands in it.
    if (!source) source = target;
    IKCDBNode* page = target;
    const ScExecPtr* frame = CurrentFrame();
    if (!frame || !frame->file) return S_OK;
    const PageRowCells cells(*this, *frame);

    if (cells.Has(klib_scenario::kColumnBg)) {
        const std::string cell = cells.Cell(klib_scenario::kColumnBg);
        if (!cell.empty()) BuildPicture(page, "plane/bg", cell);
    }
    // Unlike bg, an empty cg cell is still passed on: it keeps the number, position and zoom but
    // sets alpha back to 255.
    if (cells.Has(klib_scenario::kColumnCg)) BuildPicture(page, "plane/cg", cells.Cell(klib_scenario::kColumnCg));
    for (std::int32_t slot = 0; slot < klib_scenario::kStandSlotCount; ++slot) {
        // Relies on the name, face and position columns each being numbered consecutively by slot.
        // Only the name column decides whether a slot is handled; a missing face or position
        // column reads as an empty cell.
        const auto name = static_cast<ScriptColumn>(klib_scenario::kColumnStandName0 + slot);
        if (!cells.Has(name)) continue;
        BuildStand(page, source, slot, cells.Cell(name),
                   cells.Cell(static_cast<ScriptColumn>(klib_scenario::kColumnStandFace0 + slot)),
                   cells.Cell(static_cast<ScriptColumn>(klib_scenario::kColumnStandPos0 + slot)));
    }
    if (cells.Has(klib_scenario::kColumnOv)) {
        const std::string cell = cells.Cell(klib_scenario::kColumnOv);
        if (const char* macro = MacroSource(cell))
            CopyMacroReference(page, "plane/overlap", macro);
        else if (!cell.empty())
            page->SetString("plane/overlap/name", cell);
    }
    if (cells.Has(klib_scenario::kColumnEffect)) BuildEffectLines(page, cells.Cell(klib_scenario::kColumnEffect));
    if (cells.Has(klib_scenario::kColumnMusic)) BuildMusic(page, cells.Cell(klib_scenario::kColumnMusic));
    if (cells.Has(klib_scenario::kColumnPageFlag))
        page->SetString("page_setting/page_skip/pageflag", cells.Cell(klib_scenario::kColumnPageFlag));
    const std::pair<ScriptColumn, const char*> texts[] = {{klib_scenario::kColumnText, "text/text"},
                                                          {klib_scenario::kColumnName, "text/name"},
                                                          {klib_scenario::kColumnTrueName, "text/true_name"}};
    for (const auto& [column, path] : texts)
        if (cells.Has(column)) page->SetString(path, cells.Cell(column));
    if (cells.Has(klib_scenario::kColumnVoice)) {
        const std::vector<std::string> fields = SplitAtCommas(cells.Cell(klib_scenario::kColumnVoice).c_str());
        // The first field is read without a size test, here and in BuildPicture and BuildMusic, so
        // SplitAtCommas has to give at least one field even for an empty cell.
        if (!fields[0].empty()) page->SetString("text/voice", fields[0]);
        if (fields.size() > 1 && !fields[1].empty())
            page->SetLong("page_setting/voice_setting/volume", NumberOf(fields[1]));
    }
    if (cells.Has(klib_scenario::kColumnComment))
        page->SetString("text/comment", cells.Cell(klib_scenario::kColumnComment));
    page->SetString("exec_ptr/label", frame->pos.labelKey);
    page->SetLong("exec_ptr/lineno", frame->lineNo);
    return S_OK;
}

// Joins the two paths, so "$prev" in the bg column copies "macro_ref/page/prior/plane/bg" to
// "plane/bg". Without a local tree the target keeps what it had.
void KLibScenario::CopyMacroReference(IKCDBNode* page, const char* target, const char* source) {
    if (!m_local) return;
    IKCDBNode* from = m_local->GetOrCreateNode((std::string(source) + target).c_str());
    IKCDBNode* to = page->GetOrCreateNode(target);
    if (from && to) to->Copy(from);
}

// "12,100,50,1.5" sets no to 12, pos to 100 and 50, and both zoom entries to 6144. An empty or
// missing field leaves its value as it was, so ",,80" changes only the second pos entry, apart
// from alpha.
void KLibScenario::BuildPicture(IKCDBNode* page, const char* target, const std::string& cell) {
    const std::vector<std::string> fields = SplitAtCommas(cell.c_str());
    if (const char* macro = MacroSource(fields[0])) {
        CopyMacroReference(page, target, macro);
        // Leaves before alpha is set, so a macro reference keeps the alpha of the node it copied.
        return;
    }
    const std::string base = std::string(target) + "/";
    if (!fields[0].empty()) page->SetLong(base + "no", NumberOf(fields[0]));
    if (fields.size() > 1 && !fields[1].empty()) page->SetLongAt(base + "plane_info/pos", NumberOf(fields[1]), 0);
    if (fields.size() > 2 && !fields[2].empty()) page->SetLongAt(base + "plane_info/pos", NumberOf(fields[2]), 1);
    if (fields.size() > 3 && !fields[3].empty()) {
        const std::int32_t zoom = ZoomOf(fields[3]);
        page->SetLongAt(base + "plane_info/zoom", zoom, 0);
        page->SetLongAt(base + "plane_info/zoom", zoom, 1);
    }
    page->SetLong(base + "plane_info/alpha", 255);
}

void KLibScenario::BuildStand(IKCDBNode* page, IKCDBNode* source, std::int32_t slot, const std::string& nameCell,
                              const std::string& faceCell, const std::string& posCell) {
    const std::string target = FormatString("plane/stand/%d", static_cast<int>(slot));
    IKCDBNode* stand = page->GetOrCreateNode(target.c_str());
    // An empty name cell keeps the stand carried over from the source, and the face and position
    // cells are then ignored.
    if (!stand || nameCell.empty()) return;
    if (const char* macro = MacroSource(nameCell)) {
        CopyMacroReference(page, target.c_str(), macro);
        return;
    }
    const std::vector<std::string> nameParts = ReadParts(nameCell, 1);
    // A cell that begins with a comma names nobody.
    if (nameParts.empty()) return;
    std::string name = nameParts[0];
    std::string clothWord = nameParts.size() > 1 ? nameParts[1] : std::string();
    std::string position = posCell;

    // The arrow takes face and manpu from the slot's last stand, but only if that stand had the
    // same name.
    if (faceCell == "↓") {
        const std::string last = FormatString("plane/last_stand/%d/", static_cast<int>(slot));
        const std::int32_t face = source->GetOrCreateLong((last + "face").c_str())->Get();
        const std::int32_t manpu = source->GetOrCreateLong((last + "manpu").c_str())->Get();
        const std::string lastName = source->GetOrCreateString((last + "name").c_str())->Get();
        if (lastName == name) {
            stand->SetLong("face", face);
            stand->SetLong("manpu", manpu);
        } else {
            // With another name the slot is emptied: the steps below then store an empty name, the
            // "default" cloth, position 0,0 and alpha 255.
            name.clear();
            clothWord.clear();
            position.clear();
        }
    } else {
        const std::vector<std::string> faceParts = ReadParts(faceCell, 1);
        // An empty face cell leaves both values alone. "3" sets face 3 and resets manpu to 0;
        // "3,7" sets both.
        if (!faceParts.empty()) {
            stand->SetLong("face", NumberOf(faceParts[0]));
            stand->SetLong("manpu", faceParts.size() > 1 ? NumberOf(faceParts[1]) : 0);
        }
    }
    stand->SetString("name", name);

    std::string cloth;
    if (!name.empty()) {
        // The cloth is remembered in the page tree under the name, not the slot. After "a,b", a
        // later plain "a" gets cloth "b" again in whichever slot it stands, as long as the tree is
        // carried from page to page.
        IKCDBDataString* kept = page->GetOrCreateString(("cloth_info/" + name).c_str());
        if (kept && !clothWord.empty()) kept->Set(clothWord.c_str());
        if (kept) cloth = kept->Get();
    }
    stand->SetString("cloth", cloth.empty() ? "default" : cloth);

    // Missing parts are reset here, not kept as in BuildPicture. "100,20,128" gives position
    // 100,20 and alpha 128, but "100,,128" gives 100,0 and alpha 255.
    const std::vector<std::string> posParts = ReadParts(position, 2);
    stand->SetLongAt("plane_info/pos", posParts.size() > 0 ? NumberOf(posParts[0]) : 0, 0);
    stand->SetLongAt("plane_info/pos", posParts.size() > 1 ? NumberOf(posParts[1]) : 0, 1);
    stand->SetLong("plane_info/alpha", posParts.size() > 2 ? NumberOf(posParts[2]) : 255);
}

void KLibScenario::BuildEffectLines(IKCDBNode* page, const std::string& cell) {
    if (cell.empty()) return;
    std::vector<TagCommand> commands;
    // A malformed cell was reported; the commands before the fault are
    // dropped with the rest.
    if (ParseEffectCell(cell.c_str(), commands) != S_OK || commands.empty()) return;
    IKCDBDataLong* uidCount = page->GetOrCreateLong("effect/setting/uid_count");
    if (!uidCount) return;
    // The counter travels with the page tree, so numbering goes on from earlier pages: from 40,
    // three commands get 40, 41 and 42 and leave 43.
    const std::int32_t first = uidCount->Get();
    const std::string label = m_stack.empty() ? std::string() : m_stack.back().pos.majorLabel;
    for (std::size_t k = 0; k < commands.size(); ++k) {
        IKCDBNode* line = page->GetOrCreateNode(FormatString("effect/line/%d", static_cast<int>(k)).c_str());
        if (!line) continue;
        // Added as unsigned, since signed overflow at the top of the range would be undefined.
        line->SetLong("uid", static_cast<std::int32_t>(static_cast<std::uint32_t>(first) + k));
        line->SetString("command", commands[k].name);
        IKCDBNode* params = line->GetOrCreateNode("param");
        for (const auto& [key, value] : commands[k].parameters)
            if (params) params->SetString(key, value);
        line->SetString("sys/label", label);
        line->SetLong("sys/lifetime", 0);
        line->SetLong("sys/stack_level", static_cast<std::int32_t>(m_stack.size()));
        line->SetLong("sys/exec_count", m_execCount);
    }
    // Advances by the number of commands, including one whose line node could not be made.
    uidCount->Set(static_cast<std::int32_t>(static_cast<std::uint32_t>(first) + commands.size()));
}

void KLibScenario::BuildMusic(IKCDBNode* page, const std::string& cell) {
    const std::vector<std::string> fields = SplitAtCommas(cell.c_str());
    if (const char* macro = MacroSource(fields[0])) {
        CopyMacroReference(page, "music", macro);
        return;
    }
    IKCDBDataLong* volume = page->GetOrCreateLong("music/volume");
    // Starts from the carried volume, which survives only when the cell gives neither a number nor
    // a volume.
    std::int32_t v = volume ? volume->Get() : 0;
    if (!fields[0].empty()) {
        page->SetLong("music/no", NumberOf(fields[0]));
        // A new number drops the carried volume: "5" stores volume 0, "5,80" stores 80, and ",80"
        // changes the volume while keeping the number.
        v = 0;
    }
    if (fields.size() > 1 && !fields[1].empty()) v = NumberOf(fields[1]);
    page->SetLong("music/volume", v);
    // Not carried over: a cell without a third field, even an empty one, sets it to 0.
    page->SetLong("music/from", fields.size() > 2 && !fields[2].empty() ? NumberOf(fields[2]) : 0);
}
