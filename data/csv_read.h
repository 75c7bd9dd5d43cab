// Scenario scripts and data tables: comma-separated text (".csv") or the
// engine's binary form (".bcs"), read into one table of rows of typed cells
// and asked by (column, row).
//
// Text grammar: rows end at a carriage return (one line feed after it is
// skipped; a lone line feed is cell text, except right after a comma, where
// one is dropped); quotes and doubled quotes as in common CSV files; a cell
// is an integer when it is digits with an optional leading sign, a real with
// one ".", empty when empty, text otherwise. Quoting never forces text.
//
// Binary form, numbers 32-bit little-endian: "KSV" and a zero byte; L, the
// length of the decoded image; R row records; the widest row; C cell records;
// P text-pool bytes; then the LZSS-coded image: the row table, the cell table
// and a sealed block ("QMV", default key) of the text pool, L = 8(R + C) + 12
// + P. Read back, the table has R rows (a table parsed from text has one more
// record than rows: the last, without cells).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/stream.h"
#include "kernel/unknown.h"

class KLibCsvRead : public KLibObject {
public:
    enum CellType : std::uint8_t { kCellEmpty = 0, kCellInteger = 1, kCellReal = 2, kCellText = 3 };

    struct RowRecord {
        std::int32_t cellCount;
        std::int32_t firstCell;  // index into the cell table
    };
    struct CellRecord {
        std::uint8_t type;
        std::uint8_t unused[3];
        std::uint32_t value;  // integer, float bits, or the text's offset in the pool
    };
    static_assert(sizeof(RowRecord) == 8 && sizeof(CellRecord) == 8);

    KLibCsvRead() = default;
    ~KLibCsvRead() override = default;

    // Opens the path through the virtual file system; false when it does not
    // open (the table unchanged), else what Load gives.
    bool Open(const char* path);
    // Reads the stream from its position to its end: a binary table when the
    // bytes start with its signature, else text. False, with the table
    // empty, for text that does not parse or a damaged binary table.
    bool Load(IKStream* stream);

    std::int32_t GetRowCount() const { return m_rowCount; }
    std::int32_t GetMaxColumns() const { return m_widest; }
    // 0 outside the rows.
    std::int32_t GetColumnCount(std::int32_t row) const;

    // A cell outside the table is empty.
    std::uint8_t GetCellType(std::int32_t column, std::int32_t row) const;
    // Empty; "%d"; "%f"; or the text.
    std::string GetText(std::int32_t column, std::int32_t row) const;
    // The integer; a real truncated toward zero; a text's leading decimal
    // number; 0 when empty.
    std::int32_t GetInt(std::int32_t column, std::int32_t row) const;
    // The integer or real; a text's leading real number; 0 when empty.
    float GetFloat(std::int32_t column, std::int32_t row) const;
    // Null outside the table.
    const CellRecord* GetCell(std::int32_t column, std::int32_t row) const;

    // Empties the table, keeping the arrays' memory.
    void Clear();

    // Writes the table in the binary form. False when a write falls short or
    // the image does not code.
    bool WriteBinary(IKStream* destination) const;
    // WriteBinary into a new file; false when it does not open or is not
    // written whole.
    bool SaveFile(const char* path) const;
    // True when the buffer holds a binary table, which the table then is.
    // Without the signature: false, the table unchanged; with it, a damaged
    // table gives false and leaves the table empty.
    bool ReadBinary(const std::uint8_t* buffer, std::uint32_t size);
    static bool HasBinarySignature(const std::uint8_t* buffer, std::uint32_t size);

    // The arrays as they are: rows (with the extra record of a text parse),
    // cells and the text pool.
    const std::vector<RowRecord>& RowTable() const { return m_rows; }
    const std::vector<CellRecord>& CellTable() const { return m_cells; }
    const std::vector<char>& TextPool() const { return m_textPool; }

private:
    class TextParser;

    bool ParseText(const char* text);
    const char* TextAt(std::uint32_t offset) const;

    std::int32_t m_widest = 0;
    std::int32_t m_rowCount = 0;
    std::int32_t m_cellCount = 0;
    std::vector<char> m_textPool;
    std::vector<RowRecord> m_rows;
    std::vector<CellRecord> m_cells;
};
