/*
 * Converts the archive's header, bucket records and index entries between structs and fixed
 * little-endian byte layouts, and turns member names into the hashes that identify them. Store and
 * Load functions come in pairs and must agree on every offset. Names are normalised before
 * hashing, so spellings that differ in ASCII case or slash direction give one hash. The functions
 * share no mutable state.
 */
#include "data/archive_format.h"

#include <cstring>

#include "platform/text/cp932.h"

namespace {

// The unlisted last four elements are zero. All 12 bytes are copied and compared, so this is not
// handled as a C string.
constexpr char kSignature100[kArchiveSignatureSize] = {'K', 'A', 'r', 'c', '1', '.', '0', '0'};
constexpr char kSignature110[kArchiveSignatureSize] = {'K', 'A', 'r', 'c', '1', '.', '1', '0'};
constexpr char kSignature120[kArchiveSignatureSize] = {'K', 'A', 'r', 'c', '1', '.', '2', '0'};

constexpr std::uint64_t kHashMultiplier = 104729;

}  // namespace

const char* ArchiveSignature(std::int32_t version) {
    switch (version) {
        case kArchiveVersion100:
            return kSignature100;
        case kArchiveVersion110:
            return kSignature110;
        case kArchiveVersion120:
            return kSignature120;
        default:
            return nullptr;
    }
}

// The four trailing zeros count too: "KArc1.00" followed by anything else gives -1.
std::int32_t ArchiveVersionOfSignature(const std::uint8_t* bytes) {
    for (std::int32_t version : {kArchiveVersion100, kArchiveVersion110, kArchiveVersion120}) {
        if (std::memcmp(bytes, ArchiveSignature(version), kArchiveSignatureSize) == 0) return version;
    }
    return -1;
}

std::uint32_t ArchiveHeaderSize(std::int32_t version) {
    switch (version) {
        case kArchiveVersion100:
            return kArchiveHeaderSize100;
        case kArchiveVersion110:
            return kArchiveHeaderSize110;
        case kArchiveVersion120:
            return kArchiveHeaderSize120;
        default:
            return 0;
    }
}

// Later versions only append fields, so the first 36 bytes have the same layout in all three. The
// buffer must hold ArchiveHeaderSize(version) bytes.
void StoreArchiveHeader(const KLibArchiveHeader& header, std::int32_t version, std::uint8_t* bytes) {
    std::memcpy(bytes, header.signature, kArchiveSignatureSize);
    StoreLe64(bytes + 12, header.timeStamp);
    StoreLe32(bytes + 20, header.entryCount);
    StoreLe32(bytes + 24, header.bucketCount);
    StoreLe32(bytes + 28, header.indexLength);
    StoreLe32(bytes + 32, header.hashAddend);
    if (version >= kArchiveVersion110) {
        StoreLe32(bytes + 36, header.headerLength);
        StoreLe32(bytes + 40, header.crc);
    }
    if (version >= kArchiveVersion120) StoreLe32(bytes + 44, header.gapLength);
}

KLibArchiveHeader LoadArchiveHeader(const std::uint8_t* bytes, std::uint32_t size) {
    KLibArchiveHeader header;
    // Too few bytes give an all-zero header, whose signature matches no version.
    if (size < kArchiveHeaderSize100) return header;
    std::memcpy(header.signature, bytes, kArchiveSignatureSize);
    header.timeStamp = LoadLe64(bytes + 12);
    header.entryCount = LoadLe32(bytes + 20);
    header.bucketCount = LoadLe32(bytes + 24);
    header.indexLength = LoadLe32(bytes + 28);
    header.hashAddend = LoadLe32(bytes + 32);
    if (size >= kArchiveHeaderSize110) {
        header.headerLength = LoadLe32(bytes + 36);
        header.crc = LoadLe32(bytes + 40);
    }
    if (size >= kArchiveHeaderSize120) header.gapLength = LoadLe32(bytes + 44);
    return header;
}

void StoreBucketRecord(const ArchiveBucketRecord& record, std::uint8_t* bytes) {
    StoreLe16(bytes, record.key);
    StoreLe16(bytes + 2, record.count);
    StoreLe32(bytes + 4, record.first);
}

ArchiveBucketRecord LoadBucketRecord(const std::uint8_t* bytes) {
    // The braces fill the fields in declaration order, so reordering the struct would silently
    // change what is read.
    return {LoadLe16(bytes), LoadLe16(bytes + 2), LoadLe32(bytes + 4)};
}

void StoreIndexEntry(const ArchiveIndexEntry& entry, std::uint8_t* bytes) {
    StoreLe32(bytes, entry.hashMiddle);
    StoreLe32(bytes + 4, entry.hashHigh);
    StoreLe32(bytes + 8, entry.kind);
    StoreLe32(bytes + 12, entry.length);
    StoreLe32(bytes + 16, entry.offset);
    StoreLe32(bytes + 20, entry.storedSize);
}

ArchiveIndexEntry LoadIndexEntry(const std::uint8_t* bytes) {
    return {LoadLe32(bytes),      LoadLe32(bytes + 4),  LoadLe32(bytes + 8),
            LoadLe32(bytes + 12), LoadLe32(bytes + 16), LoadLe32(bytes + 20)};
}

std::string NormalizeArchiveName(std::string_view name) {
    std::string normalised(name);
    for (std::size_t pos = 0; pos < normalised.size(); ++pos) {
        const auto byte = static_cast<unsigned char>(normalised[pos]);
        // Tested first because the second byte of a CP932 character can equal a letter or "\": in
        // 0x83 0x5C the 0x5C must stay. A lead byte at the very end just ends the loop.
        if (platform::IsLeadByte(byte)) {
            ++pos;  // the next byte belongs to this character, whatever it is
        } else if (byte >= 'a' && byte <= 'z') {
            normalised[pos] = static_cast<char>(byte - 'a' + 'A');
        } else if (byte == '\\') {
            normalised[pos] = '/';
        }
    }
    return normalised;
}

std::uint64_t HashArchiveName(std::string_view normalisedName, std::uint32_t addend) {
    std::uint64_t hash = 0;
    for (char c : normalisedName) {
        // Going through signed char gives the same hash whether plain char is signed or not; byte
        // 0x83 counts as -125.
        const auto extended = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(c)));
        // "AB" with addend 0 gives 65, then 65 * 104729 + 66 = 6807451, which splits into bucket
        // key 57243 and hashMiddle 103. Overflow wraps, as unsigned arithmetic does.
        hash = hash * kHashMultiplier + addend + extended;
    }
    return hash;
}

std::uint64_t ArchiveNameHash(std::string_view name, std::uint32_t addend) {
    return HashArchiveName(NormalizeArchiveName(name), addend);
}
