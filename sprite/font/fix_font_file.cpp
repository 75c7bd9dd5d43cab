/*
 * Reads, looks up and writes files of pre-rasterised glyphs. Reading checks the header and the
 * stated sizes against the stream, then keeps the data block and a list of records sorted by code
 * for lookup. A record's own offset and sizes are checked at lookup instead, so one bad record
 * costs its glyph and not the file. The writer gathers records and glyph data in two memory
 * streams and puts a header with their totals in front. It keeps the order of the Add calls, so
 * codes must be added ascending, as FixFontSelection lists them.
 */
#include "sprite/font/fix_font_file.h"

#include <algorithm>
#include <cstring>

#include "data/buffer.h"
#include "data/copy_stream.h"
#include "data/atomic_file_stream.h"
#include "data/mem_stream.h"
#include "kernel/service_ids.h"
#include "platform/text/cp932.h"

namespace {

constexpr char kMagic[4] = {'G', 'F', 'N', 'T'};

std::uint16_t Load16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t Load32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}
void Store16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}
void Store32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The font class id as the file stores it (GUID byte order).
void StoreClassId(std::uint8_t* at) {
    const GUID& id = CLSID_KLibFont;
    Store32(at, id.Data1);
    Store16(at + 4, id.Data2);
    Store16(at + 6, id.Data3);
    std::memcpy(at + 8, id.Data4, sizeof id.Data4);
}

bool HeaderNamesTheFontClass(const std::uint8_t* header) {
    std::uint8_t expected[16];
    StoreClassId(expected);
    return std::memcmp(header, kMagic, sizeof kMagic) == 0 && std::memcmp(header + 4, expected, 16) == 0;
}

std::int16_t LoadSigned16(const std::uint8_t* at) { return static_cast<std::int16_t>(Load16(at)); }

KLibFontFileIndex ParseRecord(const std::uint8_t* at) {
    KLibFontFileIndex record;
    record.code = Load16(at);
    record.info.advance = LoadSigned16(at + 2);
    record.info.cellHeight = LoadSigned16(at + 4);
    record.info.size = LoadSigned16(at + 6);
    record.info.ascent = LoadSigned16(at + 8);
    record.info.leftBearing = LoadSigned16(at + 10);
    record.info.blackBoxWidth = LoadSigned16(at + 12);
    record.info.internalLeading = LoadSigned16(at + 14);
    record.offset = Load32(at + 16);
    record.storedSize = Load16(at + 20);
    record.flags = Load16(at + 22);
    return record;
}

void StoreRecord(std::uint8_t* at, const KLibFontFileIndex& record) {
    Store16(at, record.code);
    // The order here fixes each metric's place in the record, 2 + 2 * i: advance at 2, ascent at
    // 8, internalLeading at 14. It must match ParseRecord.
    const std::int16_t fields[7] = {record.info.advance,     record.info.cellHeight,   record.info.size,
                                    record.info.ascent,      record.info.leftBearing,  record.info.blackBoxWidth,
                                    record.info.internalLeading};
    for (int i = 0; i < 7; ++i) Store16(at + 2 + 2 * i, static_cast<std::uint16_t>(fields[i]));
    Store32(at + 16, record.offset);
    Store16(at + 20, record.storedSize);
    Store16(at + 22, record.flags);
}

std::uint32_t BytesLeft(IKStream* stream) {
    const std::uint32_t size = stream->GetSize();
    const std::uint32_t position = stream->Tell();
    return position < size ? size - position : 0;
}

}  // namespace

void FixFontGlyphs::Clear() {
    // Swapping with an empty vector gives the memory back, which clear() alone would not promise.
    std::vector<std::uint8_t>().swap(m_data);
    std::vector<KLibFontFileIndex>().swap(m_index);
    m_loaded = false;
}

bool FixFontGlyphs::Read(IKStream* stream) {
    Clear();
    if (!stream) return false;
    const std::uint64_t available = BytesLeft(stream);
    std::uint8_t header[kFontFileHeaderSize];
    if (stream->Read(header, sizeof header) != sizeof header || !HeaderNamesTheFontClass(header)) return false;
    const std::uint32_t count = Load32(header + 20);
    const std::uint32_t dataSize = Load32(header + 24);
    // Summed in 64 bits, as count * 24 can pass 32 bits. Two records and 100 data bytes need 28 +
    // 48 + 100 = 176 bytes. The test comes before the vectors are sized, so a false count fails
    // here and not in a huge allocation.
    const std::uint64_t fileSize =
        kFontFileHeaderSize + static_cast<std::uint64_t>(count) * kFontFileRecordSize + dataSize;
    if (fileSize > available) return false;

    std::vector<std::uint8_t> records(static_cast<std::size_t>(count) * kFontFileRecordSize);
    std::vector<std::uint8_t> data(dataSize);
    const auto recordBytes = static_cast<std::uint32_t>(records.size());
    if (stream->Read(records.data(), recordBytes) != recordBytes) return false;
    if (stream->Read(data.data(), dataSize) != dataSize) return false;

    std::vector<KLibFontFileIndex> index;
    index.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        index.push_back(ParseRecord(records.data() + static_cast<std::size_t>(i) * kFontFileRecordSize));
    // A later record of a code replaces an earlier one: of the records of a
    // code, kept in file order by the stable sort, the last stays.
    std::stable_sort(index.begin(), index.end(),
                     [](const KLibFontFileIndex& a, const KLibFontFileIndex& b) { return a.code < b.code; });
    // Walking backwards makes the last record of a code the first one met, which is the one
    // std::unique keeps. The kept records gather at the back of the vector and base() points at
    // the first of them. With codes 5, 5, 7 the walk keeps 7 and the second 5, base() is index 1,
    // and the erase drops the first 5.
    const auto lastOfCode = std::unique(index.rbegin(), index.rend(),
                                        [](const KLibFontFileIndex& a, const KLibFontFileIndex& b) {
                                            return a.code == b.code;
                                        });
    index.erase(index.begin(), lastOfCode.base());
    m_data = std::move(data);
    m_index = std::move(index);
    m_loaded = true;
    return true;
}

const KLibFontFileIndex* FixFontGlyphs::RecordOf(std::uint16_t code) const {
    const auto found = std::lower_bound(m_index.begin(), m_index.end(), code,
                                        [](const KLibFontFileIndex& record, std::uint16_t wanted) {
                                            return record.code < wanted;
                                        });
    return found != m_index.end() && found->code == code ? &*found : nullptr;
}

ref_ptr<IKBuffer> FixFontGlyphs::Coverage(std::uint16_t code, KLibGlyphInfo& info) const {
    if (code == 0) return {};
    const KLibFontFileIndex* found = RecordOf(code);
    if (!found) return {};
    const KLibFontFileIndex& record = *found;
    // The 64-bit sum keeps an offset near the 32-bit limit from wrapping round to a small number
    // and passing.
    if (static_cast<std::uint64_t>(record.offset) + record.storedSize > m_data.size()) return {};
    // This must precede the product, where the metrics are converted to unsigned: an advance of -2
    // and a height of -3 would multiply to a plausible 6.
    if (record.info.advance < 1 || record.info.cellHeight < 1) return {};
    const std::uint64_t length = static_cast<std::uint64_t>(record.info.advance) * record.info.cellHeight;
    if (length > kLargestFileGlyph) return {};
    const auto size = static_cast<std::uint32_t>(length);
    const std::uint8_t* stored = m_data.data() + record.offset;

    ref_ptr<IKBuffer> coverage;
    if (record.flags & kFontFilePacked) {
        coverage = UnpackToBuffer(stored, record.storedSize, size);
    } else if (record.storedSize >= size) {
        // Stored bytes beyond size are ignored. A raw record shorter than size skips this branch
        // and leaves coverage null.
        coverage = CreateBuffer(size);
        if (coverage) std::memcpy(coverage->GetPointer(), stored, size);
    }
    if (coverage) info = record.info;
    return coverage;
}

FixFontWriter::FixFontWriter()
    : m_index(ref_ptr<KLibMemStream>::New()), m_data(ref_ptr<KLibMemStream>::New()) {}

std::uint32_t FixFontWriter::DataSize() const { return m_data->GetSize(); }

bool FixFontWriter::Add(std::uint16_t code, const KLibGlyphInfo& info, const std::uint8_t* coverage,
                        std::uint32_t size) {
    const ref_ptr<IKBuffer> packed = PackToBuffer(coverage, size);
    const std::uint32_t packedSize = packed ? packed->GetSize() : UINT32_MAX;
    // Packed must be below 80 percent of raw: of 1000 bytes, a packed size of 799 is used and 800
    // is not. The 64-bit product cannot overflow for a large size.
    const bool packs = packed && static_cast<std::uint64_t>(packedSize) < static_cast<std::uint64_t>(size) * 8 / 10;
    bool usePacked = packs;
    // The form chosen by saving may not fit the 16-bit stored size. A glyph of 70000 bytes that
    // packs to 60000 misses the limit of 56000 and would stay raw, but raw does not fit, so it is
    // packed after all.
    if ((usePacked ? packedSize : size) > 0xFFFF) {
        if (!packed || packedSize > 0xFFFF) return false;  // no 16-bit size describes it
        usePacked = true;
    }
    const auto* bytes = usePacked ? static_cast<const std::uint8_t*>(packed->GetPointer()) : coverage;
    const std::uint32_t stored = usePacked ? packedSize : size;

    KLibFontFileIndex record;
    record.code = code;
    record.info = info;
    // The data stream's length before the write is where this glyph starts, counted from the data
    // block and not from the file.
    record.offset = m_data->GetSize();
    record.storedSize = static_cast<std::uint16_t>(stored);
    record.flags = usePacked ? kFontFilePacked : 0;
    std::uint8_t recordBytes[kFontFileRecordSize];
    StoreRecord(recordBytes, record);
    // The data goes before its record, so a failed data write leaves no record pointing at missing
    // bytes. The count rises only after both writes.
    if (m_data->Write(bytes, stored) != stored) return false;
    if (m_index->Write(recordBytes, sizeof recordBytes) != sizeof recordBytes) return false;
    ++m_count;
    return true;
}

bool FixFontWriter::WriteTo(IKStream* stream) {
    std::uint8_t header[kFontFileHeaderSize];
    std::memcpy(header, kMagic, sizeof kMagic);
    StoreClassId(header + 4);
    Store32(header + 20, m_count);
    Store32(header + 24, m_data->GetSize());
    if (stream->Write(header, sizeof header) != sizeof header) return false;
    for (IKStream* part : {m_index.Get(), m_data.Get()}) {
        // The Add calls leave the stream at its end, so it is rewound before the copy.
        part->Seek(0);
        const std::uint32_t size = part->GetSize();
        if (size > 0 && CopyStream(stream, part, 0) != size) return false;
    }
    return true;
}

bool FixFontWriter::Save(const std::string& path) {
    if (path.empty()) return false;
    ref_ptr<KLibAtomicFileStream> file = ref_ptr<KLibAtomicFileStream>::New();
    if (!file->Open(path.c_str())) return false;
    // Without a commit the temporary goes with the stream.
    return WriteTo(file.Get()) && file->Commit();
}

std::vector<std::uint16_t> FixFontSelection(std::int32_t selection) {
    std::vector<std::uint16_t> codes;
    if (selection != 0) return codes;
    for (std::uint32_t code = 1; code <= 0xFFFE; ++code) {
        if (code <= 0xFF) {
            // Control codes and 0x7F are left out. A lead byte value such as 0x88 is listed here
            // as a single byte too, besides the double-byte codes it begins.
            if ((code >= 0x20 && code <= 0x7E) || code >= 0x80) codes.push_back(static_cast<std::uint16_t>(code));
        } else if (platform::IsLeadByte(static_cast<unsigned char>(code >> 8)) &&
                   platform::IsTrailByte(static_cast<unsigned char>(code & 0xFF))) {
            codes.push_back(static_cast<std::uint16_t>(code));
        }
    }
    return codes;
}
