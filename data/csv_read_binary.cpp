// The table's binary form (".bcs").
#include <cstring>
#include <memory>

#include "data/archive_format.h"
#include "data/csv_read.h"
#include "data/file_stream.h"
#include "data/lzss.h"
#include "data/mem_stream.h"
#include "data/seal_stream.h"
#include "kernel/ref_ptr.h"

namespace {

constexpr std::uint8_t kSignature[4] = {'K', 'S', 'V', 0};
// Four signature bytes and five 32-bit words: 4 + 5 * 4 = 24.
constexpr std::uint32_t kHeaderSize = 24;
// A row record and a cell record are both two 4-byte words, so one size steps through both tables.
constexpr std::uint32_t kRecordSize = 8;
constexpr std::uint8_t kSealSignature[4] = {'Q', 'M', 'V', 0};
// A group of one flag byte and eight 2-byte references decodes to at most
// 8 x 18 bytes: no coded stream yields more than this per byte.
constexpr std::uint64_t kMostDecodedPerGroup = 144;
constexpr std::uint64_t kGroupBytes = 17;

// The five words that follow the signature, in file order at offsets 4, 8, 12, 16 and 20.
// ReadBinary fills the fields by position, so reordering them here would mix up the values.
struct Header {
    std::uint32_t imageLength;
    std::uint32_t rows;
    std::int32_t widest;
    std::uint32_t cells;
    std::uint32_t poolSize;
};

// The sealed block of an empty pool: its header alone, length 0.
void StoreEmptySeal(std::uint8_t* bytes) {
    std::memcpy(bytes, kSealSignature, sizeof(kSealSignature));
    StoreLe32(bytes + 4, 0);
    StoreLe32(bytes + 8, 0);
}

// Counterpart of StoreEmptySeal: ReadBinary accepts an empty pool only when signature and both
// words match exactly.
bool IsEmptySeal(const std::uint8_t* bytes) {
    return std::memcmp(bytes, kSealSignature, sizeof(kSealSignature)) == 0 && LoadLe32(bytes + 4) == 0 &&
           LoadLe32(bytes + 8) == 0;
}

// The sealed image of a non-empty pool, exactly 12 + P bytes long.
bool SealPool(const std::vector<char>& pool, std::uint8_t* out) {
    const auto size = static_cast<std::uint32_t>(pool.size());
    auto seal = ref_ptr<KLibSealStream>::New();
    if (seal->Write(pool.data(), size) != size) return false;
    auto image = ref_ptr<KLibMemStream>::New();
    if (seal->SaveStream(image.Get()) != KLibSealStream::kHeaderSize + size) return false;
    // Rewinds, so that the read starts at the image's first byte.
    image->Seek(0);
    return image->Read(out, KLibSealStream::kHeaderSize + size) == KLibSealStream::kHeaderSize + size;
}

// The image must hold 12 + poolSize bytes, which ReadBinary's length check has established. The
// seal carries its own length, and one that differs from the header's poolSize fails.
bool UnsealPool(const std::uint8_t* image, std::uint32_t poolSize, std::vector<char>& pool) {
    auto view = ref_ptr<KLibMemStream>::New(const_cast<std::uint8_t*>(image), KLibSealStream::kHeaderSize + poolSize);
    auto seal = ref_ptr<KLibSealStream>::New();
    if (!seal->LoadStream(view.Get()) || seal->GetSize() != poolSize) return false;
    pool.assign(poolSize, '\0');
    seal->Seek(0);
    return seal->Read(pool.data(), poolSize) == poolSize;
}

}  // namespace

bool KLibCsvRead::HasBinarySignature(const std::uint8_t* buffer, std::uint32_t size) {
    return buffer && size >= kHeaderSize && std::memcmp(buffer, kSignature, sizeof(kSignature)) == 0;
}

bool KLibCsvRead::WriteBinary(IKStream* destination) const {
    if (!destination) return false;
    // Summed in 64 bits, so the limit is tested on the true length. Two rows, five cells and an
    // 11-byte pool give 8 * 7 = 56, then 56 + 12 + 11 = 79 bytes.
    const std::uint64_t tableBytes = std::uint64_t{kRecordSize} * (m_rows.size() + m_cells.size());
    const std::uint64_t imageLength = tableBytes + KLibSealStream::kHeaderSize + m_textPool.size();
    if (imageLength > 0x7FFFFFFF) return false;  // the coder's room is twice the image

    std::vector<std::uint8_t> image(imageLength);
    std::uint8_t* out = image.data();
    // Rows, then cells, then the sealed pool: ReadBinary walks the image in this same order, with
    // no markers between the parts.
    for (const RowRecord& row : m_rows) {
        StoreLe32(out, static_cast<std::uint32_t>(row.cellCount));
        StoreLe32(out + 4, static_cast<std::uint32_t>(row.firstCell));
        out += kRecordSize;
    }
    for (const CellRecord& cell : m_cells) {
        std::memcpy(out, &cell, 4);  // the type byte and the three bytes after it, as they are
        StoreLe32(out + 4, cell.value);
        out += kRecordSize;
    }
    if (m_textPool.empty()) {
        StoreEmptySeal(out);
    } else if (!SealPool(m_textPool, out)) {
        return false;
    }

    std::uint8_t header[kHeaderSize];
    std::memcpy(header, kSignature, sizeof(kSignature));
    StoreLe32(header + 4, static_cast<std::uint32_t>(imageLength));
    StoreLe32(header + 8, static_cast<std::uint32_t>(m_rows.size()));
    StoreLe32(header + 12, static_cast<std::uint32_t>(m_widest));
    StoreLe32(header + 16, static_cast<std::uint32_t>(m_cells.size()));
    StoreLe32(header + 20, static_cast<std::uint32_t>(m_textPool.size()));

    auto coder = std::make_unique<KLibLZSS>();
    std::uint8_t* coded = nullptr;
    std::uint32_t codedLength = 0;
    const HRESULT result =
        coder->EncodeTo(image.data(), &coded, static_cast<std::uint32_t>(imageLength), &codedLength, true);
    // EncodeTo hands over its buffer even when it returns S_FALSE for want of room, so ownership
    // is taken before the result is examined.
    std::unique_ptr<std::uint8_t[]> codedOwner(coded);
    if (result != S_OK || !coded) return false;
    return destination->Write(header, kHeaderSize) == kHeaderSize &&
           destination->Write(coded, codedLength) == codedLength;
}

bool KLibCsvRead::SaveFile(const char* path) const {
    auto file = ref_ptr<KLibFileStream>::New();
    if (!path || !file->Open(path, "wb")) return false;
    const bool written = WriteBinary(file.Get());
    // CommitAndClose stands first in the condition so that it runs, and the file closes, even when
    // writing failed.
    return file->CommitAndClose() && written;
}

// A wrong signature leaves the table as it was. Any later failure leaves it cleared, because the
// new contents are built in locals and moved into the members only after the last check.
bool KLibCsvRead::ReadBinary(const std::uint8_t* buffer, std::uint32_t size) {
    if (!HasBinarySignature(buffer, size)) return false;
    Clear();
    const Header header{LoadLe32(buffer + 4), LoadLe32(buffer + 8), static_cast<std::int32_t>(LoadLe32(buffer + 12)),
                        LoadLe32(buffer + 16), LoadLe32(buffer + 20)};
    const std::uint8_t* coded = buffer + kHeaderSize;
    // The bound below is worked out from this length: 34 coded bytes allow an image of at most 34
    // * 144 / 17 = 288 bytes.
    const std::uint32_t codedLength = size - kHeaderSize;

    // Every count is checked against what the coded bytes can yield before
    // anything is allocated by it.
    if (header.imageLength > std::uint64_t{codedLength} * kMostDecodedPerGroup / kGroupBytes) return false;
    // Widened before adding, since two 32-bit counts can sum past 32 bits.
    const std::uint64_t tableBytes = std::uint64_t{kRecordSize} * (std::uint64_t{header.rows} + header.cells);
    // Demanding equality ties the row, cell and pool sizes to the image length already bounded
    // above, so the vectors sized by them stay bounded too. It also means the image is at least 12
    // bytes long.
    if (tableBytes + KLibSealStream::kHeaderSize + header.poolSize != header.imageLength) return false;

    std::uint8_t* decoded = nullptr;
    // Succeeds only when the full image length was produced; coded bytes left over after that are
    // ignored.
    const HRESULT result = KLibLZSS::DecodeBounded(coded, codedLength, &decoded, header.imageLength, true);
    // The decoder leaves its buffer in `decoded` on a decoding failure as well, so it is owned
    // before the result is tested.
    std::unique_ptr<std::uint8_t[]> decodedOwner(decoded);
    if (result != S_OK || !decoded) return false;

    std::vector<RowRecord> rows(header.rows);
    const std::uint8_t* in = decoded;
    for (RowRecord& row : rows) {
        // A stored count of 2^31 or more turns negative here and is refused below. With 5 cells, a
        // row starting at cell 3 may hold 2 cells (3 + 2 = 5) but not 3.
        row.cellCount = static_cast<std::int32_t>(LoadLe32(in));
        row.firstCell = static_cast<std::int32_t>(LoadLe32(in + 4));
        in += kRecordSize;
        if (row.cellCount < 0 || row.firstCell < 0 ||
            std::uint64_t(row.firstCell) + std::uint64_t(row.cellCount) > header.cells)
            return false;
    }
    std::vector<CellRecord> cells(header.cells);
    for (CellRecord& cell : cells) {
        std::memcpy(&cell, in, 4);
        cell.value = LoadLe32(in + 4);
        in += kRecordSize;
        // The type byte comes straight from the image, so values above kCellText are refused.
        if (cell.type > kCellText) return false;
    }
    std::vector<char> pool;
    if (header.poolSize == 0) {
        if (!IsEmptySeal(in)) return false;
    } else if (!UnsealPool(in, header.poolSize, pool)) {
        return false;
    }
    // Text cells hold an offset into the pool, so they can be checked only once it is unsealed.
    // Each needs a zero byte at or after its offset, which makes its string end inside the pool;
    // with an empty pool every text cell fails.
    for (const CellRecord& cell : cells) {
        if (cell.type != kCellText) continue;
        if (cell.value >= pool.size() || !std::memchr(pool.data() + cell.value, '\0', pool.size() - cell.value))
            return false;
    }

    m_rows = std::move(rows);
    m_cells = std::move(cells);
    m_textPool = std::move(pool);
    // Neither count can turn negative: 8 bytes per record in a 32-bit image length keeps both
    // below 2^29.
    m_rowCount = static_cast<std::int32_t>(header.rows);
    m_cellCount = static_cast<std::int32_t>(header.cells);
    m_widest = header.widest;
    return true;
}
