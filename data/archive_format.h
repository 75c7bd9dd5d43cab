// The resource archive format ("kac" files) shared by the reader and the
// writers.
//
// An archive is a header (36, 44 or 48 bytes by version), for version 1.20 a
// gap of filler bytes, the index block (the raw index deflated, then its
// whole 8-byte blocks enciphered with the index key) and the data area, which
// runs to the end of the archive. All numbers are little-endian. Members are
// found by a 64-bit hash of their normalised path; no names are stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::uint32_t kArchiveHeaderSize100 = 36;
inline constexpr std::uint32_t kArchiveHeaderSize110 = 44;
inline constexpr std::uint32_t kArchiveHeaderSize120 = 48;
inline constexpr std::uint32_t kArchiveSignatureSize = 12;
inline constexpr std::uint32_t kArchiveBucketRecordSize = 8;
inline constexpr std::uint32_t kArchiveIndexEntrySize = 24;

// Version codes as GetVersion gives them.
inline constexpr std::int32_t kArchiveVersion100 = 100;
inline constexpr std::int32_t kArchiveVersion110 = 110;
inline constexpr std::int32_t kArchiveVersion120 = 120;

// Storage kinds of an index entry.
inline constexpr std::uint32_t kArchiveStored = 0;    // head enciphered with the member key
inline constexpr std::uint32_t kArchiveDeflated = 1;  // zlib stream, not enciphered

// Deflate never shrinks data by more than this factor: an inflated size
// beyond it belongs to a damaged archive.
inline constexpr std::uint64_t kLargestDeflateRatio = 1032;
// The largest number of index entries a reader accepts.
inline constexpr std::uint32_t kLargestArchiveEntryCount = 1u << 24;

// The header of every version; fields the version does not have are zero.
struct KLibArchiveHeader {
    char signature[kArchiveSignatureSize] = {};
    std::uint64_t timeStamp = 0;  // UTC, 100 ns since 1601-01-01
    std::uint32_t entryCount = 0;
    std::uint32_t bucketCount = 0;
    std::uint32_t indexLength = 0;  // stored (deflated and enciphered) length
    std::uint32_t hashAddend = 0;
    std::uint32_t headerLength = 0;  // 1.10 and 1.20
    std::uint32_t crc = 0;           // 1.10 and 1.20: CRC-32 of the data area
    std::uint32_t gapLength = 0;     // 1.20
};

// "KArc1.00", "KArc1.10", "KArc1.20" with four zero bytes after them.
const char* ArchiveSignature(std::int32_t version);
// The version whose signature the 12 bytes hold; -1 for none.
std::int32_t ArchiveVersionOfSignature(const std::uint8_t* bytes);
std::uint32_t ArchiveHeaderSize(std::int32_t version);

// The first ArchiveHeaderSize(version) bytes of the header.
void StoreArchiveHeader(const KLibArchiveHeader& header, std::int32_t version, std::uint8_t* bytes);
// Reads as many fields as `size` (36, 44 or 48) bytes hold.
KLibArchiveHeader LoadArchiveHeader(const std::uint8_t* bytes, std::uint32_t size);

struct ArchiveBucketRecord {
    std::uint16_t key = 0;    // low 16 bits of the name hash
    std::uint16_t count = 0;  // entries in the bucket
    std::uint32_t first = 0;  // index of its first entry
};

struct ArchiveIndexEntry {
    std::uint32_t hashMiddle = 0;  // bits 16 to 47 of the name hash
    std::uint32_t hashHigh = 0;    // bits 48 to 63
    std::uint32_t kind = 0;
    std::uint32_t length = 0;  // stored: enciphered head length; deflated: inflated size
    std::uint32_t offset = 0;  // from the start of the data area
    std::uint32_t storedSize = 0;
};

void StoreBucketRecord(const ArchiveBucketRecord& record, std::uint8_t* bytes);
ArchiveBucketRecord LoadBucketRecord(const std::uint8_t* bytes);
void StoreIndexEntry(const ArchiveIndexEntry& entry, std::uint8_t* bytes);
ArchiveIndexEntry LoadIndexEntry(const std::uint8_t* bytes);

// The entry's part of a name hash, and the full hash back from an entry and
// its bucket key.
inline std::uint32_t HashMiddle(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 16); }
inline std::uint32_t HashHigh(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 48); }
inline std::uint16_t BucketKey(std::uint64_t hash) { return static_cast<std::uint16_t>(hash & 0xFFFF); }
inline std::uint64_t FullHash(std::uint16_t bucketKey, const ArchiveIndexEntry& entry) {
    return (static_cast<std::uint64_t>(entry.hashHigh & 0xFFFF) << 48) |
           (static_cast<std::uint64_t>(entry.hashMiddle) << 16) | bucketKey;
}

// "a" to "z" upper-cased and "\" turned into "/", except inside double-byte
// characters (a lead byte keeps the byte after it unchanged); nothing else
// changes: separators are neither collapsed nor trimmed.
std::string NormalizeArchiveName(std::string_view name);
// h = h * 104729 + addend + c over the bytes c (sign-extended), from 0,
// modulo 2^64. The name must already be normalised.
std::uint64_t HashArchiveName(std::string_view normalisedName, std::uint32_t addend);
// NormalizeArchiveName, then HashArchiveName.
std::uint64_t ArchiveNameHash(std::string_view name, std::uint32_t addend);

// Little-endian numbers in byte arrays.
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint16_t LoadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint64_t LoadLe64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(LoadLe32(p)) | static_cast<std::uint64_t>(LoadLe32(p + 4)) << 32;
}
inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void StoreLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void StoreLe64(std::uint8_t* p, std::uint64_t v) {
    StoreLe32(p, static_cast<std::uint32_t>(v));
    StoreLe32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
