/*
 * Turns comma-separated text, or a binary table handed on to ReadBinary, into typed cells that can
 * be read by column and row. Load empties the table, reads the stream into a zero-ended buffer and
 * picks the form by signature. ParseText runs TextParser twice over the text: once to count rows,
 * cells and text bytes, then, with the arrays sized from those counts, to fill them. Row records
 * point into the cell array, and text cells into a shared pool by offset. GetText, GetInt and
 * GetFloat convert the stored value on each call.
 */
#include "data/csv_read.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>

#include "data/csv_read_number.h"
#include "data/stream_mng.h"
#include "kernel/ref_ptr.h"
#include "kernel/string_util.h"
#include "platform/text/cp932.h"

namespace {

bool IsLead(char c) { return platform::IsLeadByte(static_cast<unsigned char>(c)); }

// A lead byte takes the next byte with it, unless that is the end of the text.
std::size_t CharacterLength(const char* text, std::size_t pos) {
    return IsLead(text[pos]) && text[pos + 1] != '\0' ? 2 : 1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum class ContentKind { Integer, Real, Text };

// Numeric when every byte is a digit, a leading sign or a ".", with at most
// one "." and at least one digit. A quote at either end is passed over; one
// elsewhere is passed over together with the byte after it, which is
// examined in its place (so a doubled quote makes the content text).
ContentKind KindOfContent(std::string_view content) {
    int dots = 0;
    int digits = 0;
    const std::size_t last = content.size() - 1;
    for (std::size_t i = 0; i < content.size(); ++i) {
        char c = content[i];
        if (c == '"') {
            if (i == 0 || i == last) continue;
            c = content[++i];
            if (c == '"') return ContentKind::Text;
        }
        if (IsDigit(c)) {
            ++digits;
        } else if (c == '.') {
            ++dots;
        } else if (!((c == '+' || c == '-') && i == 0)) {
            return ContentKind::Text;
        }
    }
    // "-5" and ".5" are numeric; "-" and "." have no digit, "1-5" has a sign that is not first and
    // " 5" has a space, so these are text.
    if (dots > 1 || digits == 0) return ContentKind::Text;
    return dots == 0 ? ContentKind::Integer : ContentKind::Real;
}

}  // namespace

// One pass over the text: the counting pass sizes nothing and writes
// nothing; the filling pass stores rows, cells and texts into the arrays the
// counting pass sized.
class KLibCsvRead::TextParser {
public:
    TextParser(const char* text, KLibCsvRead* fill) : m_text(text), m_fill(fill) {}

    // False on a parse error.
    bool Run() {
        if (m_fill) m_fill->m_rows[0] = RowRecord{0, 0};
        std::size_t pos = 0;
        for (;;) {
            std::size_t end = 0;
            if (!FindCellEnd(pos, end) || !TakeCell(std::string_view(m_text + pos, end - pos))) return false;
            const char terminator = m_text[end];
            pos = end + 1;
            if (terminator == ',') {
                if (m_text[pos] == '\n') ++pos;
                continue;
            }
            EndRow();
            // The row is ended before this test so that the last one counts too, and the test
            // precedes the look at m_text[pos] because pos now lies past the terminator. Text
            // ending in CR LF therefore gives a further row of one empty cell, and empty text
            // gives just such a row.
            if (terminator == '\0') return true;
            if (m_text[pos] == '\n') ++pos;
        }
    }

    // The counters are not reset, so a parser serves one Run. While filling, rows and cells are
    // also the indices of the next records to write, and textBytes is the next free place in the
    // pool.
    std::int32_t rows = 0;
    std::int32_t widest = 0;
    std::int32_t cells = 0;
    std::uint64_t textBytes = 0;

private:
    // Outside quotes a comma, a CR or the end ends the cell; inside them
    // everything belongs to it, a doubled quote included.
    bool FindCellEnd(std::size_t start, std::size_t& end) const {
        bool quoted = false;
        std::size_t p = start;
        for (;;) {
            const char c = m_text[p];
            if (quoted) {
                if (c == '\0') return false;
                if (c == '"') {
                    if (m_text[p + 1] == '"') {
                        p += 2;
                    } else {
                        quoted = false;
                        ++p;
                    }
                    continue;
                }
            } else {
                if (c == '"') {
                    quoted = true;
                    ++p;
                    continue;
                }
                if (c == ',' || c == '\r' || c == '\0') break;
            }
            // A lead byte takes the next byte along, so a comma, quote or CR right after one does
            // not act as such.
            p += CharacterLength(m_text, p);
        }
        end = p;
        return true;
    }

    bool TakeCell(std::string_view raw) {
        // Each row has at least one cell, so this limit also keeps rows and m_rowCells from
        // overflowing.
        if (cells == std::numeric_limits<std::int32_t>::max()) return false;
        CellRecord cell{};
        std::string_view content = raw;
        if (!content.empty() && content.front() == '"') {
            // Refuses characters after the closing quote, as in "a"b.
            if (content.size() < 2 || content.back() != '"') return false;
            content = content.substr(1, content.size() - 2);
        }
        // Nothing between two commas, or just a pair of quotes, leaves the cell as kCellEmpty.
        // TypeContent must not be given empty content: it looks at the first character.
        if (!content.empty() && !TypeContent(content, cell)) return false;
        if (m_fill) {
            m_fill->m_cells[static_cast<std::size_t>(cells)] = cell;
            ++m_fill->m_rows[static_cast<std::size_t>(rows)].cellCount;
        }
        ++cells;
        ++m_rowCells;
        return true;
    }

    bool TypeContent(std::string_view content, CellRecord& cell) {
        // The kind is settled while the inner quotes are still there, as KindOfContent passes over
        // quotes at the ends. The raw cell ""5"" arrives as "5", counts as an integer, and loses
        // its quotes before DecimalValue sees it.
        const ContentKind kind = KindOfContent(content);
        // A second pair of quotes around the content.
        if (content.front() == '"') {
            if (content.size() < 2 || content.back() != '"') return false;
            content = content.substr(1, content.size() - 2);
        }
        if (kind == ContentKind::Integer) {
            cell.type = kCellInteger;
            cell.value = static_cast<std::uint32_t>(DecimalValue(content));
            return true;
        }
        if (kind == ContentKind::Real) {
            cell.type = kCellReal;
            cell.value = std::bit_cast<std::uint32_t>(static_cast<float>(TableRealValue(content)));
            return true;
        }
        cell.type = kCellText;
        // The offset must be taken before CopyText moves textBytes past this text.
        cell.value = static_cast<std::uint32_t>(textBytes);
        return CopyText(content);
    }

    // A doubled quote becomes one; a lone quote is an error.
    bool CopyText(std::string_view content) {
        // Null while counting: the counts then advance just as in the filling pass. The content
        // a""b takes four bytes: a, one quote, b and the zero byte.
        char* out = m_fill ? m_fill->m_textPool.data() + textBytes : nullptr;
        std::uint64_t copied = 0;
        for (std::size_t i = 0; i < content.size();) {
            std::size_t take = 1;
            if (IsLead(content[i])) {
                take = i + 1 < content.size() ? 2 : 1;
            } else if (content[i] == '"') {
                if (i + 1 >= content.size() || content[i + 1] != '"') return false;
                if (out) out[copied] = '"';
                ++copied;
                i += 2;
                continue;
            }
            if (out) std::memcpy(out + copied, content.data() + i, take);
            copied += take;
            i += take;
        }
        if (out) out[copied] = '\0';
        textBytes += copied + 1;
        return true;
    }

    void EndRow() {
        widest = std::max(widest, m_rowCells);
        ++rows;
        m_rowCells = 0;
        // Sets where the next row's cells begin before any of them is stored. After the last row
        // this is the extra record, which is why m_rows needs one more than the row count.
        if (m_fill) m_fill->m_rows[static_cast<std::size_t>(rows)] = RowRecord{0, cells};
    }

    const char* m_text;
    KLibCsvRead* m_fill;
    std::int32_t m_rowCells = 0;
};

bool KLibCsvRead::Open(const char* path) {
    ref_ptr<IKStream> stream = OpenStreamByPath(path);
    if (!stream) return false;
    return Load(stream.Get());
}

bool KLibCsvRead::Load(IKStream* stream) {
    Clear();
    m_textPool = {};
    m_rows = {};
    m_cells = {};
    if (!stream) return false;
    const std::uint32_t size = stream->GetSize();
    // The additional zero byte ends the text even when the read fills the buffer. A zero byte
    // within the data ends the text there.
    std::vector<std::uint8_t> buffer(std::size_t{size} + 1, 0);
    const std::uint32_t read = std::min(stream->Read(buffer.data(), size), size);
    if (HasBinarySignature(buffer.data(), read)) return ReadBinary(buffer.data(), read);
    return ParseText(reinterpret_cast<const char*>(buffer.data()));
}

bool KLibCsvRead::ParseText(const char* text) {
    TextParser counting(text, nullptr);
    if (!counting.Run()) return false;
    // For a,b then CR then c there are 2 rows, 3 cells, a widest row of 2 and 6 text bytes. The
    // pool gets 8 bytes, the last 2 left zero, and the row records, as count and first cell,
    // become {2, 0}, {1, 2} and {0, 3}.
    const std::uint64_t poolSize = counting.textBytes + static_cast<std::uint64_t>(counting.widest);
    // Cells keep 32-bit offsets. The 64-bit sum is tested before the filling pass, so no stored
    // offset is cut short.
    if (poolSize > std::numeric_limits<std::uint32_t>::max()) return false;
    m_textPool.assign(poolSize, '\0');
    m_rows.assign(static_cast<std::size_t>(counting.rows) + 1, RowRecord{0, 0});
    m_cells.assign(static_cast<std::size_t>(counting.cells), CellRecord{});

    TextParser filling(text, this);
    // The result needs no test: both passes take the same decisions on the same text, so this one
    // succeeds and stays within the arrays sized above.
    filling.Run();
    m_rowCount = filling.rows;
    m_widest = filling.widest;
    m_cellCount = filling.cells;
    return true;
}

void KLibCsvRead::Clear() {
    m_widest = 0;
    m_rowCount = 0;
    m_cellCount = 0;
    m_textPool.clear();
    m_rows.clear();
    m_cells.clear();
}

std::int32_t KLibCsvRead::GetColumnCount(std::int32_t row) const {
    // m_rowCount is the bound that matters after a text parse, when m_rows holds the extra record
    // as well.
    if (row < 0 || row >= m_rowCount || static_cast<std::size_t>(row) >= m_rows.size()) return 0;
    return m_rows[static_cast<std::size_t>(row)].cellCount;
}

const KLibCsvRead::CellRecord* KLibCsvRead::GetCell(std::int32_t column, std::int32_t row) const {
    // GetColumnCount gives 0 for a row outside the table, so this one test also guards the m_rows
    // access below.
    if (column < 0 || column >= GetColumnCount(row)) return nullptr;
    const std::size_t index =
        static_cast<std::size_t>(m_rows[static_cast<std::size_t>(row)].firstCell) + static_cast<std::size_t>(column);
    return index < m_cells.size() ? &m_cells[index] : nullptr;
}

const char* KLibCsvRead::TextAt(std::uint32_t offset) const {
    // The pointer is into the pool, so it holds only until the table changes. Callers read up to
    // the zero byte that CopyText puts after each text.
    return offset < m_textPool.size() ? m_textPool.data() + offset : "";
}

std::uint8_t KLibCsvRead::GetCellType(std::int32_t column, std::int32_t row) const {
    const CellRecord* cell = GetCell(column, row);
    return cell ? cell->type : static_cast<std::uint8_t>(kCellEmpty);
}

std::string KLibCsvRead::GetText(std::int32_t column, std::int32_t row) const {
    const CellRecord* cell = GetCell(column, row);
    if (!cell) return std::string();
    switch (cell->type) {
        case kCellInteger:
            // Numbers are written anew from the stored value, not as they stood in the file: 007
            // comes back as 7.
            return TableIntegerText(static_cast<std::int32_t>(cell->value));
        case kCellReal:
            return TableRealText(std::bit_cast<float>(cell->value));
        case kCellText:
            return TextAt(cell->value);
        default:
            return std::string();
    }
}

std::int32_t KLibCsvRead::GetInt(std::int32_t column, std::int32_t row) const {
    const CellRecord* cell = GetCell(column, row);
    if (!cell) return 0;
    switch (cell->type) {
        case kCellInteger:
            return static_cast<std::int32_t>(cell->value);
        case kCellReal:
            return TableRealToInteger(std::bit_cast<float>(cell->value));
        case kCellText:
            return DecimalValue(TextAt(cell->value));
        default:
            return 0;
    }
}

float KLibCsvRead::GetFloat(std::int32_t column, std::int32_t row) const {
    const CellRecord* cell = GetCell(column, row);
    if (!cell) return 0.0f;
    switch (cell->type) {
        case kCellInteger:
            // The signed cast comes first because -1 is stored as 4294967295. Large integers are
            // rounded to what a float can hold: 16777217 gives 16777216.
            return static_cast<float>(static_cast<std::int32_t>(cell->value));
        case kCellReal:
            return std::bit_cast<float>(cell->value);
        case kCellText:
            return static_cast<float>(TableRealValue(TextAt(cell->value)));
        default:
            return 0.0f;
    }
}
