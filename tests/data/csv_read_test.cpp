/*
 * Checks KLibCsvRead on both inputs its Load accepts: CSV text and the binary form that
 * WriteBinary and SaveFile produce. Parsed and LoadedFrom put bytes in a memory stream and make
 * the same Load call, which picks the format from the content; BinaryOf goes the other way, and
 * SameArrays compares the arrays of two tables. HandTable builds a binary file section by section
 * so that single parts can be damaged. Cells are addressed column first, then row. A failed Load
 * is expected to leave an empty table, not the previous one.
 */
#include "data/csv_read.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/archive_format.h"
#include "data/lzss.h"
#include "data/mem_stream.h"
#include "data/seal_stream.h"
#include "kernel/ref_ptr.h"
#include "tests/data/archive_test_support.h"
#include "tests/data/temp_folder.h"
#include "tests/data/test_bytes.h"

namespace {

KLibCsvRead Parsed(const std::string& text, bool* loaded = nullptr) {
    KLibCsvRead table;
    auto stream = MemoryWith(BytesOf(text));
    const bool result = table.Load(stream.Get());
    if (loaded) *loaded = result;
    return table;
}

// ---------------------------------------------------------------- text

TEST(CsvRead, RowsEndAtCarriageReturns) {
    // The carriage return after 2.5 opens a third row, which holds a single empty cell because the
    // line feed behind it is dropped. That makes 2 + 2 + 1 = 5 cells, so the closing row record
    // has firstCell 5 and cellCount 0. GetRowCount does not count that record.
    bool loaded = false;
    const KLibCsvRead table = Parsed("a,b\r\n1,2.5\r\n", &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(table.GetRowCount(), 3);
    EXPECT_EQ(table.GetMaxColumns(), 2);
    EXPECT_EQ(table.GetColumnCount(0), 2);
    EXPECT_EQ(table.GetColumnCount(2), 1);
    EXPECT_EQ(table.GetCellType(0, 2), KLibCsvRead::kCellEmpty);
    EXPECT_EQ(table.GetCellType(1, 1), KLibCsvRead::kCellReal);
    EXPECT_EQ(table.GetText(1, 1), "2.500000");
    EXPECT_EQ(table.GetInt(1, 1), 2);
    EXPECT_EQ(table.GetText(0, 0), "a");
    EXPECT_EQ(table.GetText(0, 1), "1");
    EXPECT_EQ(table.RowTable().size(), 4u);  // one record more than rows
    EXPECT_EQ(table.RowTable().back().cellCount, 0);
    EXPECT_EQ(table.RowTable().back().firstCell, 5);
}

TEST(CsvRead, LineFeedsAloneDoNotEndRows) {
    // Without a carriage return everything stays in row 0, split by two commas into three cells. A
    // line feed at the start of a cell is dropped, while the one between b and c and the one after
    // d stay in their texts.
    const KLibCsvRead table = Parsed("a,\nb\nc,d\n");
    ASSERT_EQ(table.GetRowCount(), 1);
    ASSERT_EQ(table.GetColumnCount(0), 3);
    EXPECT_EQ(table.GetText(0, 0), "a");
    EXPECT_EQ(table.GetText(1, 0), "b\nc");  // the line feed after the comma is dropped
    EXPECT_EQ(table.GetText(2, 0), "d\n");
}

TEST(CsvRead, Quoting) {
    // Inside quotes a comma, a carriage return and a line feed are plain characters. A doubled
    // quote stands for one quote, in an unquoted cell too. A cell of just two quotes is empty, not
    // a text of length 0.
    const KLibCsvRead table = Parsed("\"x,\r\ny\",z\r\n\"say \"\"hi\"\"\",a\"\"b,\"\",\"12\"");
    ASSERT_EQ(table.GetRowCount(), 2);
    EXPECT_EQ(table.GetText(0, 0), "x,\r\ny");
    EXPECT_EQ(table.GetText(1, 0), "z");
    EXPECT_EQ(table.GetText(0, 1), "say \"hi\"");
    EXPECT_EQ(table.GetText(1, 1), "a\"b");
    EXPECT_EQ(table.GetCellType(2, 1), KLibCsvRead::kCellEmpty);
    EXPECT_EQ(table.GetCellType(3, 1), KLibCsvRead::kCellInteger);  // quoting never forces text
    EXPECT_EQ(table.GetInt(3, 1), 12);
}

TEST(CsvRead, EmptyTextIsOneRowWithOneEmptyCell) {
    const KLibCsvRead table = Parsed("");
    EXPECT_EQ(table.GetRowCount(), 1);
    EXPECT_EQ(table.GetColumnCount(0), 1);
    EXPECT_EQ(table.GetCellType(0, 0), KLibCsvRead::kCellEmpty);
}

struct TypeCase {
    std::string cell;
    std::uint8_t type;
    std::string text;
};

TEST(CsvRead, CellsAreTypedByTheirCharacters) {
    // A number is an optional sign, digits and at most one point, with at least one digit: -.5 and
    // 5. qualify, + and . alone do not. Spaces, exponents and a 0x prefix make the cell a text.
    // The text of a number is made from its value, so 007 comes back as 7.
    const TypeCase cases[] = {
        {"12", 1, "12"},          {"-3", 1, "-3"},           {"+7", 1, "7"},           {"\"12\"", 1, "12"},
        {"007", 1, "7"},          {"1.5", 2, "1.500000"},    {"-.5", 2, "-0.500000"},  {"5.", 2, "5.000000"},
        {" 12", 3, " 12"},        {"12 ", 3, "12 "},         {"1e3", 3, "1e3"},        {"0x10", 3, "0x10"},
        {"1.2.3", 3, "1.2.3"},    {"--1", 3, "--1"},         {"1-2", 3, "1-2"},        {"+", 3, "+"},
        {".", 3, "."},            {"abc", 3, "abc"},         {"\x82\x50\x82\x51", 3, "\x82\x50\x82\x51"},
        {"\"\"\"\"", 3, ""},
    };
    for (const TypeCase& c : cases) {
        const KLibCsvRead table = Parsed(c.cell);
        EXPECT_EQ(table.GetCellType(0, 0), c.type) << c.cell;
        EXPECT_EQ(table.GetText(0, 0), c.text) << c.cell;
    }
}

TEST(CsvRead, ConversionsBetweenKinds) {
    // A text converts by its numeric start and gives 0 when it has none: 42abc is 42, x is 0.
    // Leading spaces are skipped here, although they make the cell a text. GetFloat applies the
    // exponent of 1e3, and GetInt cuts -2.75 towards zero to -2, not down to -3.
    const KLibCsvRead table = Parsed("42abc,1e3,-2.75,7,,  -12x,1e,x");
    EXPECT_EQ(table.GetInt(0, 0), 42);
    EXPECT_FLOAT_EQ(table.GetFloat(1, 0), 1000.0f);
    EXPECT_EQ(table.GetInt(2, 0), -2);
    EXPECT_FLOAT_EQ(table.GetFloat(2, 0), -2.75f);
    EXPECT_FLOAT_EQ(table.GetFloat(3, 0), 7.0f);
    EXPECT_EQ(table.GetInt(4, 0), 0);
    EXPECT_EQ(table.GetFloat(4, 0), 0.0f);
    EXPECT_EQ(table.GetInt(5, 0), -12);
    EXPECT_FLOAT_EQ(table.GetFloat(6, 0), 1.0f);  // an exponent without digits is no exponent
    EXPECT_EQ(table.GetFloat(7, 0), 0.0f);
}

TEST(CsvRead, CellsOutsideTheTableAreEmpty) {
    const KLibCsvRead table = Parsed("a,b\r\nc");
    EXPECT_EQ(table.GetColumnCount(-1), 0);
    EXPECT_EQ(table.GetColumnCount(table.GetRowCount()), 0);
    EXPECT_EQ(table.GetText(0, -1), "");
    EXPECT_EQ(table.GetText(1, 1), "");
    EXPECT_EQ(table.GetText(-1, 0), "");
    EXPECT_EQ(table.GetInt(5, 0), 0);
    EXPECT_EQ(table.GetCellType(0, 9), KLibCsvRead::kCellEmpty);
    EXPECT_EQ(table.GetCell(2, 0), nullptr);
}

TEST(CsvRead, LongNumbersConvertWithoutLimit) {
    // A 1 with 149 zeros is 1e149, beyond both result types: the integer stops at the largest
    // int32 and the float becomes infinity. The third cell, 1e-150, underflows to 0. The last one
    // is 3e120 times 1e-120; a float would already be infinite before the exponent is applied, so
    // the digits must be gathered in something wider to reach 3.
    const std::string digits = "1" + std::string(149, '0');
    const KLibCsvRead table =
        Parsed(digits + "," + digits + ".5,0." + std::string(149, '0') + "1,99999999999,-99999999999,3" +
               std::string(120, '0') + "e-120");
    EXPECT_EQ(table.GetCellType(0, 0), KLibCsvRead::kCellInteger);
    EXPECT_EQ(table.GetInt(0, 0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(table.GetCellType(1, 0), KLibCsvRead::kCellReal);
    EXPECT_TRUE(std::isinf(table.GetFloat(1, 0)));
    EXPECT_EQ(table.GetFloat(2, 0), 0.0f);
    EXPECT_EQ(table.GetInt(3, 0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(table.GetInt(4, 0), std::numeric_limits<std::int32_t>::min());
    EXPECT_FLOAT_EQ(table.GetFloat(5, 0), 3.0f);  // a text: the real conversion reads its exponent
}

TEST(CsvRead, MalformedTextLeavesAnEmptyTable) {
    const char* texts[] = {
        "\"abc",         // an unterminated quote
        "x,\"ab\"c,d",   // a quoted cell that does not end with its quote
        "ab\"c\"",       // a lone quote inside a text
        "\"\"\"a\"",     // a second pair of quotes without its closing quote
    };
    for (const char* text : texts) {
        bool loaded = true;
        const KLibCsvRead table = Parsed(text, &loaded);
        EXPECT_FALSE(loaded) << text;
        EXPECT_EQ(table.GetRowCount(), 0) << text;
        EXPECT_EQ(table.GetText(0, 0), "") << text;
    }
}

TEST(CsvRead, TheStreamIsReadFromItsPosition) {
    auto stream = MemoryWith(BytesOf("skip,me\r\nx,y"));
    // The first line with its two end bytes is 4 + 1 + 2 + 2 = 9 bytes long, so position 9 is the
    // x. Load must not rewind.
    stream->Seek(9);
    KLibCsvRead table;
    ASSERT_TRUE(table.Load(stream.Get()));
    EXPECT_EQ(table.GetRowCount(), 1);
    EXPECT_EQ(table.GetText(1, 0), "y");
}

// ---------------------------------------------------------------- binary form

Bytes BinaryOf(const KLibCsvRead& table) {
    auto stream = ref_ptr<KLibMemStream>::New();
    EXPECT_TRUE(table.WriteBinary(stream.Get()));
    return StreamBytes(stream.Get());
}

KLibCsvRead LoadedFrom(const Bytes& bytes, bool* loaded = nullptr) {
    KLibCsvRead table;
    auto stream = MemoryWith(bytes);
    const bool result = table.Load(stream.Get());
    if (loaded) *loaded = result;
    return table;
}

// Rows are compared as raw memory but cells member by member, so that unused bytes between a
// cell's type and its value cannot make equal tables differ.
bool SameArrays(const KLibCsvRead& a, const KLibCsvRead& b) {
    auto rowBytes = [](const KLibCsvRead& t) {
        return Bytes(reinterpret_cast<const std::uint8_t*>(t.RowTable().data()),
                     reinterpret_cast<const std::uint8_t*>(t.RowTable().data() + t.RowTable().size()));
    };
    auto cellBytes = [](const KLibCsvRead& t) {
        Bytes bytes;
        for (const auto& cell : t.CellTable()) {
            bytes.push_back(cell.type);
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(cell.value >> shift));
        }
        return bytes;
    };
    return rowBytes(a) == rowBytes(b) && cellBytes(a) == cellBytes(b) && a.TextPool() == b.TextPool();
}

TEST(CsvBinary, TheSmallTableOfTheFormat) {
    // The text gives one row of two cells and one row of a single empty cell; with the closing
    // record R is 3, and C is 3. L is the image's length before coding: 3 rows of 8 bytes, 3 cells
    // of 8 bytes and a sealed pool of 12 + 6 bytes, so 24 + 24 + 18 = 66.
    const KLibCsvRead text = Parsed("a,b\r\n");
    const Bytes bytes = BinaryOf(text);
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), BytesOf(std::string("KSV\0", 4)));
    EXPECT_EQ(LoadLe32(bytes.data() + 4), 66u);  // L
    EXPECT_EQ(LoadLe32(bytes.data() + 8), 3u);   // R
    EXPECT_EQ(LoadLe32(bytes.data() + 12), 2u);  // widest
    EXPECT_EQ(LoadLe32(bytes.data() + 16), 3u);  // C
    EXPECT_EQ(LoadLe32(bytes.data() + 20), 6u);  // P
    bool loaded = false;
    const KLibCsvRead binary = LoadedFrom(bytes, &loaded);
    EXPECT_TRUE(loaded);
    // A table loaded from binary counts the closing record as a row, so the text's 2 rows become 3
    // and the last has no columns. Loops over both tables therefore take their bounds from the
    // parsed one.
    EXPECT_EQ(binary.GetRowCount(), 3);
    EXPECT_EQ(binary.GetColumnCount(2), 0);
    EXPECT_EQ(binary.GetText(1, 0), "b");
    EXPECT_TRUE(SameArrays(text, binary));
}

TEST(CsvBinary, ParsedTablesReadBackIdentically) {
    const std::string scenario =
        "%tag%,%text%,%value%\r\nlabel,\"\x82\xA0\x82\xA2, \"\"quoted\"\"\r\nline\",12\r\n,,-3.25\r\n"
        "\x95\x5C,x\ny,+7\r\n";
    for (const std::string& text : {scenario, std::string("1,2,3"), std::string(",,,\r\n,\r\n")}) {
        const KLibCsvRead parsed = Parsed(text);
        bool loaded = false;
        const KLibCsvRead binary = LoadedFrom(BinaryOf(parsed), &loaded);
        EXPECT_TRUE(loaded);
        EXPECT_TRUE(SameArrays(parsed, binary)) << text;
        EXPECT_EQ(binary.GetMaxColumns(), parsed.GetMaxColumns());
        for (std::int32_t row = 0; row < parsed.GetRowCount(); ++row) {
            for (std::int32_t column = 0; column < parsed.GetColumnCount(row); ++column)
                EXPECT_EQ(binary.GetText(column, row), parsed.GetText(column, row));
        }
    }
}

TEST(CsvBinary, AnEmptyTableIsWrittenAndReadBack) {
    const KLibCsvRead empty;
    const Bytes bytes = BinaryOf(empty);
    // The image holds just the 12-byte head of an empty sealed pool. There is no closing record
    // either, so R is 0.
    EXPECT_EQ(LoadLe32(bytes.data() + 4), 12u);
    for (int field = 8; field < 24; field += 4) EXPECT_EQ(LoadLe32(bytes.data() + field), 0u);
    bool loaded = false;
    const KLibCsvRead read = LoadedFrom(bytes, &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(read.GetRowCount(), 0);
}

// A ".bcs" file assembled from its parts, for damaged cases.
struct HandTable {
    // The defaults describe a valid table: row 0 has two cells from cell 0, and the closing record
    // has none and starts at 2. Cell 0 is a text at pool offset 0, cell 1 the integer 5. rowCount
    // and cellCount are not derived from these vectors, so a case can make them disagree.
    std::vector<std::uint32_t> rows{2, 0, 0, 2};  // (cells, first) pairs
    std::vector<std::uint32_t> cells{3, 0, 1, 5};  // (type, value) pairs
    Bytes pool = BytesOf(std::string("ab\0", 3));
    std::uint32_t rowCount = 2;
    std::uint32_t cellCount = 2;
    std::int32_t sealedLengthDelta = 0;
    bool breakChecksum = false;
    std::int64_t imageLengthDelta = 0;

    Bytes Build() const {
        Bytes image;
        auto put = [&image](std::uint32_t value) {
            for (int shift = 0; shift < 32; shift += 8) image.push_back(static_cast<std::uint8_t>(value >> shift));
        };
        for (std::uint32_t value : rows) put(value);
        for (std::size_t i = 0; i < cells.size(); i += 2) {
            image.push_back(static_cast<std::uint8_t>(cells[i]));
            image.insert(image.end(), 3, 0);
            put(cells[i + 1]);
        }
        auto seal = ref_ptr<KLibSealStream>::New();
        seal->Write(pool.data(), static_cast<std::uint32_t>(pool.size()));
        auto sealed = ref_ptr<KLibMemStream>::New();
        seal->SaveStream(sealed.Get());
        Bytes sealedBytes = StreamBytes(sealed.Get());
        // The sealed pool begins with a 12-byte head. One flipped bit at offset 4 spoils the
        // checksum. The length at offset 8 is rewritten below and differs from the header's P when
        // sealedLengthDelta is not 0.
        if (breakChecksum) sealedBytes[4] ^= 1;
        StoreLe32(sealedBytes.data() + 8, static_cast<std::uint32_t>(pool.size() + sealedLengthDelta));
        image.insert(image.end(), sealedBytes.begin(), sealedBytes.end());

        Bytes file(24);
        std::memcpy(file.data(), "KSV", 4);
        const std::int64_t imageLength = static_cast<std::int64_t>(image.size()) + imageLengthDelta;
        StoreLe32(file.data() + 4, static_cast<std::uint32_t>(imageLength));
        StoreLe32(file.data() + 8, rowCount);
        StoreLe32(file.data() + 12, 2);
        StoreLe32(file.data() + 16, cellCount);
        StoreLe32(file.data() + 20, static_cast<std::uint32_t>(pool.size()));
        auto coder = std::make_unique<KLibLZSS>();
        std::uint8_t* coded = nullptr;
        std::uint32_t codedLength = 0;
        // EncodeTo allocates the output array and hands it over through coded, so it must be freed
        // with delete[] after its bytes are copied.
        coder->EncodeTo(image.data(), &coded, static_cast<std::uint32_t>(image.size()), &codedLength, true);
        file.insert(file.end(), coded, coded + codedLength);
        delete[] coded;
        return file;
    }
};

TEST(CsvBinary, AHandMadeTableReads) {
    bool loaded = false;
    const KLibCsvRead table = LoadedFrom(HandTable().Build(), &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(table.GetText(0, 0), "ab");
    EXPECT_EQ(table.GetInt(1, 0), 5);
}

TEST(CsvBinary, DamagedTablesAreRefusedAndLeaveTheTableEmpty) {
    struct Damage {
        const char* what;
        void (*apply)(HandTable& table);
    };
    // With the defaults L is 16 + 16 + 12 + 3 = 47, while 1000 rows alone need 8000 bytes.
    // 0x40000000 cells of 8 bytes are 2^33 bytes, which is 0 in 32 bits, so the size check must
    // calculate wider. Three cells from cell 0, or two from cell 2, run past the two that exist.
    // Text offset 3 is the first outside a three-byte pool.
    const Damage cases[] = {
        {"sealed checksum", [](HandTable& t) { t.breakChecksum = true; }},
        {"sealed length not P", [](HandTable& t) { t.sealedLengthDelta = -1; }},
        {"rows past L", [](HandTable& t) { t.rowCount = 1000; }},
        {"cells past L", [](HandTable& t) { t.cellCount = 0x40000000; }},
        {"L beyond the coded bytes", [](HandTable& t) { t.imageLengthDelta = 100000; }},
        {"L not the sections' sum", [](HandTable& t) { t.imageLengthDelta = -1; }},
        {"a negative cell count", [](HandTable& t) { t.rows[0] = 0xFFFFFFFF; }},
        {"a row's cells past C", [](HandTable& t) { t.rows[0] = 3; }},
        {"a row starting past C", [](HandTable& t) { t.rows[1] = 2; }},
        {"cell type 4", [](HandTable& t) { t.cells[2] = 4; }},
        {"a text offset outside the pool", [](HandTable& t) { t.cells[1] = 3; }},
        {"a text without its zero", [](HandTable& t) { t.pool = BytesOf("abc"); }},
    };
    for (const Damage& c : cases) {
        HandTable hand;
        c.apply(hand);
        KLibCsvRead table;
        // The table is filled first, so that the empty result proves the failed Load cleared the
        // old content and kept no half-read arrays.
        auto before = MemoryWith(BytesOf("old,table"));
        ASSERT_TRUE(table.Load(before.Get()));
        auto stream = MemoryWith(hand.Build());
        EXPECT_FALSE(table.Load(stream.Get())) << c.what;
        EXPECT_EQ(table.GetRowCount(), 0) << c.what;
        EXPECT_TRUE(table.RowTable().empty() && table.CellTable().empty() && table.TextPool().empty()) << c.what;
    }
}

TEST(CsvBinary, EveryTruncationIsRefused) {
    const Bytes whole = BinaryOf(Parsed("a,b\r\n1,2.5\r\n\x82\xA0,text\r\n"));
    // Below 24 bytes, the size of the header, the input is parsed as text even if its first four
    // bytes are complete. From 24 bytes on it is taken as binary, and losing even the last coded
    // byte must fail.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        bool loaded = false;
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const KLibCsvRead table = LoadedFrom(cut, &loaded);
        if (size < 24) {
            EXPECT_TRUE(loaded) << size;  // too short to be binary: read as text
        } else {
            EXPECT_FALSE(loaded) << size;
            EXPECT_EQ(table.GetRowCount(), 0) << size;
        }
    }
}

TEST(CsvBinary, SaveFileWritesTheBinaryForm) {
    TempFolder folder;
    const KLibCsvRead table = Parsed("a,b\r\n1,2\r\n");
    const std::string path = folder.File("t.bcs");
    ASSERT_TRUE(table.SaveFile(path.c_str()));
    EXPECT_EQ(TempFolder::ReadAll(path), BinaryOf(table));
    EXPECT_FALSE(table.SaveFile(folder.File("missing/t.bcs").c_str()));
    EXPECT_FALSE(table.SaveFile(folder.Path().string().c_str()));  // a folder
}

TEST(CsvBinary, AShortDestinationFailsTheWrite) {
    const KLibCsvRead table = Parsed("a,b\r\n1,2\r\n");
    // Room 0 fails at the first byte, 10 inside the 24-byte header and 30 behind it in the coded
    // image, so a short write of either part must be reported.
    for (std::uint32_t room : {0u, 10u, 30u}) {
        auto stream = ref_ptr<ShortWriteStream>::New(room);
        EXPECT_FALSE(table.WriteBinary(stream.Get())) << room;
    }
}

TEST(CsvRead, OpenThatFindsNothingLeavesTheTable) {
    // Unlike a Load that fails on bad bytes, an Open that finds no file does not touch the table.
    KLibCsvRead table = Parsed("keep");
    EXPECT_FALSE(table.Open("no/such/table.csv"));
    EXPECT_EQ(table.GetText(0, 0), "keep");
}

}  // namespace
