// The project's nine data tables, read in a fixed order into the project
// node: pictures, characters, music, gallery events, declared variables,
// defines, script files and chapters.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/csv_read.h"
#include "data/csv_read_number.h"
#include "kernel/string_util.h"
#include "kernel/writable_folders.h"
#include "scenario/scenario.h"

namespace {

// Header cells beyond this are not looked at.
constexpr std::int32_t kHeaderCells = 100;

// Only the letters A to Z are folded, byte by byte, so the result does not depend on the locale
// and other bytes must match as they stand. The texts are equal only when both end together:
// "%no%" against "%no" stops at i = 3 of 4 and gives false.
bool EqualsNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// An empty text gives '\0', which lets a caller treat an empty cell as a case of its own;
// ReadVariable takes it for a local variable.
char LowerFirst(const std::string& text) {
    if (text.empty()) return '\0';
    const char c = text[0];
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string IntegerText(std::int32_t value) { return TableIntegerText(value); }

// One opened table with the columns its header names; a column the header
// lacks is -1 and reads as empty.
class DataTable {
public:
    // ".csv", else ".bcs"; false when neither opens.
    bool Open(const std::string& pathWithoutExtension) {
        // The ".bcs" file is tried only after the ".csv" has failed to open, so a ".csv" beside it
        // wins.
        return m_csv.Open((pathWithoutExtension + ".csv").c_str()) ||
               m_csv.Open((pathWithoutExtension + ".bcs").c_str());
    }

    // The column of each tag (the later cell when two carry it), -1 when none.
    template <std::size_t N>
    std::array<std::int32_t, N> Columns(const std::array<const char*, N>& tags) const {
        std::array<std::int32_t, N> columns;
        columns.fill(-1);
        // Cells are addressed by column first, then row; row 0 is the header, which is why most
        // readers below start at row 1. With 120 header cells the loop stops after cell 99, with 5
        // after cell 4.
        for (std::int32_t cell = 0; cell < kHeaderCells && cell < m_csv.GetColumnCount(0); ++cell) {
            const std::string text = m_csv.GetText(cell, 0);
            for (std::size_t t = 0; t < N; ++t)
                if (EqualsNoCase(text, tags[t])) columns[t] = cell;
        }
        return columns;
    }

    std::int32_t Rows() const { return m_csv.GetRowCount(); }
    std::string Text(std::int32_t column, std::int32_t row) const {
        return column < 0 ? std::string() : m_csv.GetText(column, row);
    }
    // A lacking column gives the same 0 as a cell that holds 0. Where the difference matters the
    // caller has to test the column index itself, as ReadMusic does for "%loop%".
    std::int32_t Int(std::int32_t column, std::int32_t row) const {
        return column < 0 ? 0 : m_csv.GetInt(column, row);
    }
    float Float(std::int32_t column, std::int32_t row) const {
        return column < 0 ? 0.0f : m_csv.GetFloat(column, row);
    }
    // Goes by the type of the cell and not by its converted number, so a row with text or nothing
    // in its number column is not taken for entry 0.
    bool IsInteger(std::int32_t column, std::int32_t row) const {
        return column >= 0 && m_csv.GetCellType(column, row) == KLibCsvRead::kCellInteger;
    }
    bool IsEmpty(std::int32_t column, std::int32_t row) const {
        return column < 0 || m_csv.GetCellType(column, row) == KLibCsvRead::kCellEmpty;
    }

private:
    KLibCsvRead m_csv;
};

// "%f" of the cell, or "1.0" without the column or for an empty cell (a zoom
// of 0 would hide the picture).
std::string ZoomText(const DataTable& table, std::int32_t column, std::int32_t row) {
    // Only a lacking or empty cell gets the default; a cell that really holds 0 is passed on as 0.
    if (column < 0 || table.IsEmpty(column, row)) return "1.0";
    return TableRealText(table.Float(column, row));
}

// The test is for negative values because 0 is a valid index, that of the first column.
bool AllPresent(std::initializer_list<std::int32_t> columns) {
    for (std::int32_t column : columns)
        if (column < 0) return false;
    return true;
}

// One character of the stand table while its rows are walked.
struct StandCharacter {
    std::string stx;
    // The first clothing named after the row with the character's id. When the id comes again
    // later, the first clothing named there replaces it.
    std::string defaultCloth;
    // clothing -> face number -> picture number
    std::map<std::string, std::map<std::int32_t, std::int32_t>> faces;
};

}  // namespace

// Each table has its own reader; the table order and the error texts are the
// engine's data format.
namespace klib_scenario_tables {

// Both error values make LoadTables show a box and stop. kRead also covers tables with skipped
// rows and those whose node could not be made.
enum class Status { kRead, kColumnError, kStandError };

Status ReadCg(DataTable& t, IKCDBNode* project) {
    // The indexes of c follow this list and not the order in the file: c[2] is "%conceal%" and
    // c[3] "%thumbnail%", wherever they stand in the header. A tag added in the middle shifts
    // every index used below.
    const auto c = t.Columns<7>(
        {"%no%", "%filename%", "%conceal%", "%thumbnail%", "%info%", "%defzoom%", "%type%"});
    if (!AllPresent({c[0], c[1], c[2]})) return Status::kColumnError;
    for (std::int32_t row = 1; row < t.Rows(); ++row) {
        if (!t.IsInteger(c[0], row)) continue;
        // Two rows with the number 12 both reach "cg/12", so the later row overwrites what the
        // earlier one set.
        IKCDBNode* node = project->GetOrCreateNode(("cg/" + IntegerText(t.Int(c[0], row))).c_str());
        if (!node) continue;
        node->SetString("filename", t.Text(c[1], row));
        node->SetString("thumbnail", t.Text(c[3], row));
        node->SetString("conceal", t.Text(c[2], row));
        // Without their columns "info" and "type" are not set at all, while "thumbnail" above is
        // set to an empty text in that case.
        if (c[4] >= 0) node->SetString("info", t.Text(c[4], row));
        node->SetString("defzoom", ZoomText(t, c[5], row));
        if (c[6] >= 0) node->SetString("type", t.Text(c[6], row));
    }
    return Status::kRead;
}

Status ReadBg(DataTable& t, IKCDBNode* project) {
    const auto c = t.Columns<4>({"%no%", "%filename%", "%info%", "%defzoom%"});
    // Number and file name are enough here; the other two columns may be absent.
    if (!AllPresent({c[0], c[1]})) return Status::kColumnError;
    for (std::int32_t row = 1; row < t.Rows(); ++row) {
        if (!t.IsInteger(c[0], row)) continue;
        IKCDBNode* node = project->GetOrCreateNode(("bg/" + IntegerText(t.Int(c[0], row))).c_str());
        if (!node) continue;
        node->SetString("filename", t.Text(c[1], row));
        if (c[2] >= 0) node->SetString("info", t.Text(c[2], row));
        node->SetString("defzoom", ZoomText(t, c[3], row));
    }
    return Status::kRead;
}

Status ReadMusic(DataTable& t, IKCDBNode* project) {
    const auto c = t.Columns<7>({"%no%", "%filename%", "%volume%", "%pos%", "%loop%", "%info%", "%title%"});
    if (!AllPresent({c[0], c[1]})) return Status::kColumnError;
    for (std::int32_t row = 1; row < t.Rows(); ++row) {
        if (!t.IsInteger(c[0], row)) continue;
        IKCDBNode* node = project->GetOrCreateNode(("music/" + IntegerText(t.Int(c[0], row))).c_str());
        if (!node) continue;
        node->SetString("filename", t.Text(c[1], row));
        node->SetLong("volume", t.Int(c[2], row));
        // These defaults stand for a table without a "%loop%" column: loop from position 0 with
        // "loopposauto" on. With the column, "false" in any case gives loop 0, position 0, auto 0,
        // and a cell of 44100 gives loop 1, position 44100, auto 0.
        std::int32_t loop = 1, loopPos = 0, loopPosAuto = 1;
        if (c[4] >= 0) {
            loopPosAuto = 0;
            if (EqualsNoCase(t.Text(c[4], row), "false")) {
                loop = 0;
            } else {
                loopPos = t.Int(c[4], row);
            }
        }
        node->SetLong("loop", loop);
        node->SetLong("looppos", loopPos);
        node->SetLong("loopposauto", loopPosAuto);
        node->SetLong("start_pos", t.Int(c[3], row));
        if (c[5] >= 0) node->SetString("info", t.Text(c[5], row));
        if (c[6] >= 0) node->SetString("title", t.Text(c[6], row));
    }
    return Status::kRead;
}

Status ReadEvent(DataTable& t, IKCDBNode* project) {
    const auto c = t.Columns<5>({"%no%", "%label%", "%cg%", "%comment%", "%type%"});
    if (!AllPresent({c[0], c[1]})) return Status::kColumnError;
    for (std::int32_t row = 1; row < t.Rows(); ++row) {
        // Unlike the picture and music tables, this one skips a row only when its number cell is
        // empty. The cell is read as text and converted, so it need not have the integer type.
        const std::string number = t.Text(c[0], row);
        if (number.empty()) continue;
        IKCDBNode* node = project->GetOrCreateNode(("event/" + IntegerText(DecimalValue(number))).c_str());
        if (!node) continue;
        node->SetString("label", t.Text(c[1], row));
        // Set only with the column, so that a table without "%cg%" does not tie its events to a
        // picture number 0.
        if (c[2] >= 0) node->SetLong("cg", t.Int(c[2], row));
        if (c[3] >= 0) node->SetString("comment", t.Text(c[3], row));
        if (c[4] >= 0) node->SetString("type", t.Text(c[4], row));
    }
    return Status::kRead;
}

// Names that begin with a separator would address the tree's root; they are
// read as relative names so that nothing leaves the node they belong to.
std::string RelativeName(const std::string& name) {
    std::size_t start = 0;
    while (start < name.size() && (name[start] == '/' || name[start] == '\\')) ++start;
    // Only leading separators go: "//a/b" becomes "a/b", and the inner one still separates two
    // levels of the tree. A name made of separators alone becomes empty.
    return name.substr(start);
}

Status ReadVariable(DataTable& t, IKCDBNode* project) {
    const auto c = t.Columns<3>({"%name%", "%type%", "%default%"});
    if (!AllPresent({c[0], c[1]})) return Status::kColumnError;
    for (std::int32_t row = 1; row < t.Rows(); ++row) {
        const std::string name = RelativeName(t.Text(c[0], row));
        // Tested after the separators are cut, so a name cell holding just "/" is skipped like an
        // empty one.
        if (name.empty()) continue;
        const char scope = LowerFirst(t.Text(c[1], row));
        // Only the first letter of the type counts, in either case: "Local", "l" and an empty cell
        // mean local, "Global" means global, and a row with another letter is dropped without a
        // message.
        const char* folder = nullptr;
        if (scope == '\0' || scope == 'l') folder = "variable/local/";
        else if (scope == 'g') folder = "variable/global/";
        else continue;
        // Without a "%default%" column the variable starts at 0. A path that yields no integer
        // skips the row.
        if (IKCDBDataLong* value = project->GetOrCreateLong((folder + name).c_str())) value->Set(t.Int(c[2], row));
    }
    return Status::kRead;
}

Status ReadDefine(DataTable& t, IKCDBNode* project) {
    const auto c = t.Columns<2>({"%name%", "%replace%"});
    if (!AllPresent({c[0], c[1]})) return Status::kColumnError;
    // Made before the rows are read, so the node exists even when the table has only its header.
    // ReplaceDefines looks the texts up under the same "define/" path.
    IKCDBNode* defines = project->GetOrCreateNode("define");
    if (!defines) return Status::kRead;
    for (std::int32_t row = 1; row < t.Rows(); ++row) {
        const std::string name = RelativeName(t.Text(c[0], row));
        if (name.empty()) continue;
        if (IKCDBDataString* text = defines->GetOrCreateString(name.c_str())) text->Set(t.Text(c[1], row));
    }
    return Status::kRead;
}

void AppendText(IKCDBNode* project, const char* path, const std::string& text) {
    // Setting at the index equal to the count appends: with two entries present the text goes to
    // index 2. The arrays thus keep the row order, and a file named in two rows is listed twice.
    if (IKCDBDataStringArray* array = project->GetOrCreateStringArray(path)) array->Set(text.c_str(), array->GetCount());
}

Status ReadProject(DataTable& t, IKCDBNode* project) {
    const auto c = t.Columns<2>({"%filename%", "%macro%"});
    if (c[0] < 0) return Status::kColumnError;
    for (std::int32_t row = 1; row < t.Rows(); ++row) {
        const std::string file = t.Text(c[0], row);
        if (file.empty()) continue;
        AppendText(project, "project/files", file);
        // A macro file stands in both lists, since the line above has already added it to
        // "project/files". A cell beginning with "t" or "T" marks it; without the column no file
        // is marked.
        if (c[1] >= 0 && LowerFirst(t.Text(c[1], row)) == 't') AppendText(project, "project/macrofiles", file);
    }
    return Status::kRead;
}

Status ReadChapter(DataTable& t, IKCDBNode* project) {
    const auto c = t.Columns<3>({"%label%", "%title%", "%info%"});
    if (c[0] < 0) return Status::kColumnError;
    // The chapters hang below this one node under their labels, so a repeated label updates the
    // chapter made by the earlier row.
    IKCDBNode* chapters = project->GetOrCreateNode("chapter");
    if (!chapters) return Status::kRead;
    for (std::int32_t row = 1; row < t.Rows(); ++row) {
        const std::string label = RelativeName(t.Text(c[0], row));
        if (label.empty()) continue;
        IKCDBNode* node = chapters->GetOrCreateNode(label.c_str());
        if (!node) continue;
        // Both texts are set even when their columns are lacking, and are then empty.
        node->SetString("title", t.Text(c[1], row));
        node->SetString("info", t.Text(c[2], row));
    }
    return Status::kRead;
}

// The stand table: rows marked in "%sys%" bound the definitions and hold the
// face numbers; the face columns run from "%fb%" to "%fe%".
Status ReadStand(DataTable& t, IKCDBNode* project, std::string& failedCharacter) {
    // No column is demanded here, so this reader does not report a column error. Without
    // "%char_id%" each id reads as empty, no character is ever current, and nothing is stored.
    const auto c = t.Columns<6>({"%sys%", "%char_id%", "%stx%", "%cloth_id%", "%fb%", "%fe%"});
    // Here -1 means that no such marker row was found. Only begin gets a fallback: without
    // "%def_end%" end stays -1 and the definition loop does not run.
    std::int32_t faceRow = -1, begin = -1, end = -1;
    // The rows naming the faces are for the people who edit the table; even
    // inside the definition rows they describe no clothing.
    std::vector<bool> faceNameRows(static_cast<std::size_t>(std::max(t.Rows(), 0)), false);
    // Starts at 0 because a marker may stand in any row, the header included. When a marker occurs
    // twice the later row counts, except for "%face_name%", where each marked row is remembered.
    for (std::int32_t row = 0; row < t.Rows() && c[0] >= 0; ++row) {
        const std::string mark = t.Text(c[0], row);
        if (EqualsNoCase(mark, "%face_no%")) faceRow = row;
        else if (EqualsNoCase(mark, "%def_begin%")) begin = row;
        else if (EqualsNoCase(mark, "%def_end%")) end = row;
        else if (EqualsNoCase(mark, "%face_name%")) faceNameRows[static_cast<std::size_t>(row)] = true;
    }
    // Without a begin marker the definitions start at the first data row.
    if (begin < 0) begin = 1;

    std::vector<std::pair<std::int32_t, std::string>> faceColumns;  // column, face-number text
    // Both end columns are included: with "%fb%" in column 4 and "%fe%" in column 6, columns 4, 5
    // and 6 are looked at, and those without a face number are left out.
    if (c[4] >= 0 && c[5] >= 0 && faceRow >= 0) {
        for (std::int32_t column = c[4]; column <= c[5]; ++column) {
            const std::string face = t.Text(column, faceRow);
            if (!face.empty()) faceColumns.emplace_back(column, face);
        }
    }

    // Keeps the ids in the order of their first appearance, which the map, sorted by id, would
    // lose when the nodes are written.
    std::vector<std::string> order;
    std::map<std::string, StandCharacter> characters;
    // Points into the map. Entries of a std::map stay where they are when others are inserted, so
    // the pointer holds while further characters are added.
    StandCharacter* current = nullptr;
    bool currentHasCloth = false;
    // The two marker rows belong to the range, so a marker may share its row with a definition.
    for (std::int32_t row = begin; row <= end && row < t.Rows(); ++row) {
        if (row == faceRow || faceNameRows[static_cast<std::size_t>(row)]) continue;
        const std::string id = t.Text(c[1], row);
        // An id opens a character; the rows below it with an empty id cell add further clothing to
        // the same one.
        if (!id.empty()) {
            const std::string stx = t.Text(c[2], row);
            // Nothing has been written to the project at this point, since the nodes are made only
            // after this loop. A failing stand table therefore leaves no half-filled characters
            // behind.
            if (stx.empty()) {
                failedCharacter = id;
                return Status::kStandError;
            }
            if (characters.find(id) == characters.end()) order.push_back(id);
            current = &characters[id];
            current->stx = stx;
            currentHasCloth = false;
        }
        // Rows before the first id have no character to belong to.
        if (!current) continue;
        const std::string cloth = RelativeName(t.Text(c[3], row));
        if (cloth.empty()) continue;
        if (!currentHasCloth) {
            current->defaultCloth = cloth;
            currentHasCloth = true;
        }
        for (const auto& [column, face] : faceColumns) {
            std::string cell = t.Text(column, row);
            // "@" stands for the face's own number: in the column of face 3, "@" maps 3 to picture
            // 3, while "12" maps 3 to picture 12. An empty cell leaves the face out of this
            // clothing.
            if (cell == "@") cell = face;
            if (cell.empty()) continue;
            current->faces[cloth][DecimalValue(face)] = DecimalValue(cell);
        }
    }

    // Second pass: the collected characters go into the project, the faces as integers at
    // "stand/<id>/face_map/<clothing>/<face>".
    for (const std::string& id : order) {
        const StandCharacter& character = characters[id];
        IKCDBNode* node = project->GetOrCreateNode(("stand/" + RelativeName(id)).c_str());
        if (!node) continue;
        node->SetString("stx", character.stx);
        for (const auto& [cloth, faces] : character.faces) {
            if (faces.empty()) continue;
            IKCDBNode* map = node->GetOrCreateNode(("face_map/" + cloth).c_str());
            if (!map) continue;
            for (const auto& [face, picture] : faces) map->SetLong(IntegerText(face), picture);
        }
        // May name a clothing without a face map: one whose face cells were all empty is still the
        // default if it came first.
        node->SetString("default_cloth", character.defaultCloth);
    }
    return Status::kRead;
}

}  // namespace klib_scenario_tables

HRESULT KLibScenario::LoadTables(const char* baseFolder, IKCDBNode* project) {
    using namespace klib_scenario_tables;
    // Only a missing project node fails here; a null folder is read as an empty one.
    if (!project) return E_FAIL;
    std::string base = baseFolder ? baseFolder : "";
    AppendPathSeparator(base);

    struct Table {
        const char* name;
        Status (*read)(DataTable&, IKCDBNode*);
        const char* columnError;
    };
    // The tables are read in this order. The stand entry has no reader because ReadStand takes a
    // third argument for the failing character; the null is what sends the loop below to its
    // special case.
    static const Table kTables[] = {
        {"_cg", ReadCg, "列定義が異常です（cg table)"},
        {"_bg", ReadBg, "列定義が異常です（bg table)"},
        {"_stand", nullptr, nullptr},
        {"_music", ReadMusic, "列定義が異常です（mu table)"},
        {"_event", ReadEvent, "列定義が異常です（event table)"},
        {"_variable", ReadVariable, "列定義が異常です（va table)"},
        {"_define", ReadDefine, "列定義が異常です（def table)"},
        {"_project", ReadProject, "列定義が異常です（pj table)"},
        {"_chapter", ReadChapter, "列定義が異常です (cp table)"},
    };
    for (const Table& table : kTables) {
        DataTable data;
        // A table that opens under neither extension is skipped without a message, so each of them
        // is optional.
        if (!data.Open(base + table.name)) continue;
        if (!table.read) {
            std::string character;
            if (ReadStand(data, project, character) == Status::kStandError) {
                ErrorBoxF("stx:キャラクター定義にファイル名がありません(%s)", character.c_str());
                return E_FAIL;
            }
            continue;
        }
        // Stops at the first bad table. What the earlier tables have put into the project stays
        // there, so on E_FAIL the node may be partly filled.
        if (table.read(data, project) == Status::kColumnError) {
            ErrorBoxF("%s", table.columnError);
            return E_FAIL;
        }
    }
    return S_OK;
}
