/*
 * Builds a resource archive in two phases. While members are added, their encoded bytes are
 * appended to a work stream and an index entry for each success is queued under the low 16 bits of
 * its name hash. Finish then turns the queue into the index block and writes header, index and
 * data area in that order, because the header needs counts and lengths known only at the end.
 * Begin has to come first, since it sets the streams, the version and the hash addend the other
 * steps rely on. The steps are virtual, so later versions replace just the header setup and the
 * final write.
 */
#include "data/archive_creator.h"

#include <cstring>
#include <limits>
#include <string>

#include "data/cipher_keys.h"
#include "data/copy_stream.h"
#include "data/deflate.h"
#include "data/mem_stream.h"
#include "data/secure_bf.h"
#include "data/stream_crc.h"
#include "platform/files/file_time.h"

namespace {

constexpr std::uint32_t kCrcChunk = 1048576;

struct ExtensionRule {
    const char* extension;
    std::int32_t mode;
};

constexpr ExtensionRule kExtensionRules[] = {
    {".TXT", kArchiveModeDeflate},   {".CSV", kArchiveModeDeflate},   {".BCS", kArchiveModeDeflate},
    {".CDB", kArchiveModeDeflate},   {".PNG", kArchiveModeHead10240}, {".PSX", kArchiveModeHead10240},
    {".JPG", kArchiveModeHead10240}, {".BMP", kArchiveModeHead10240},
};

// Expects the normalised name, so lower-case extensions match the table. "IMG/FACE.PNG" has its
// last dot at 8, giving ".PNG" and the 10240-byte head. A dot in a directory name alone, as in
// "A.B/C", yields ".B/C", which matches no rule.
std::int32_t ModeByExtension(const std::string& normalisedName) {
    const std::size_t dot = normalisedName.rfind('.');
    if (dot == std::string::npos) return kArchiveModeWhole;
    const std::string extension = normalisedName.substr(dot);
    for (const ExtensionRule& rule : kExtensionRules) {
        if (extension == rule.extension) return rule.mode;
    }
    return kArchiveModeWhole;
}

std::uint32_t HeadLengthOfMode(std::int32_t mode) {
    switch (mode) {
        case kArchiveModeHead1024:
            return 1024;
        case kArchiveModeHead10240:
            return 10240;
        case kArchiveModeHead102400:
            return 102400;
        default:
            return 0xFFFFFFFF;  // the whole member
    }
}

// Deflates at zlib's default level, in one pass, into a buffer of exactly the
// packed size.
bool Deflate(const std::vector<std::uint8_t>& plain, std::vector<std::uint8_t>& packed) {
    return DeflateToVector(plain.data(), static_cast<std::uint32_t>(plain.size()), packed);
}

// Enciphers the whole 8-byte blocks among the first n bytes in place.
bool EncipherHead(std::uint8_t* bytes, std::size_t n, const std::string& key) {
    // Rounds down to whole blocks: n = 10245 gives 1280 blocks, 10240 bytes, and the last 5 stay
    // plain. Below 8 bytes nothing is enciphered and the key is not consulted.
    const std::size_t whole = n / KLibSecureBf::kBlockSize * KLibSecureBf::kBlockSize;
    if (whole == 0) return true;
    KLibSecureBf cipher(key);
    if (!cipher.HasKey()) return false;
    cipher.EncipherBlocksFourWay(bytes, bytes, whole);
    return true;
}

}  // namespace

HRESULT KLibArchiveCreator::Begin(IKStream* output, IKStream* work, std::uint32_t hashAddend) {
    const HRESULT attached = AttachStreams(output, work);
    if (FAILED(attached)) return attached;
    WriteHeader(hashAddend);
    return attached;
}

HRESULT KLibArchiveCreator::AttachStreams(IKStream* output, IKStream* work) {
    if (!output) return E_FAIL;
    m_bucketCount = 0;
    m_memberCount = 0;
    // Starts true and is cleared by the first repeated hash; resetting it with the counts and maps
    // keeps one archive's names from affecting the next.
    m_allNamesDistinct = true;
    m_queued.clear();
    m_hashUses.clear();
    m_output.ResetCom(output);
    if (work) {
        m_work.ResetCom(work);
    } else {
        m_work = ref_ptr<KLibMemStream>::New();
    }
    m_work->Seek(0);
    // The output may already hold data. The header goes back to this position, not to 0.
    m_base = m_output->Tell();
    return S_OK;
}

// Fills the header in memory only; the bytes go out in WriteArchive. The addend must be set before
// the first member, since PrepareMember hashes with it.
HRESULT KLibArchiveCreator::WriteHeader(std::uint32_t hashAddend) {
    m_header = KLibArchiveHeader{};
    m_version = kArchiveVersion100;
    std::memcpy(m_header.signature, ArchiveSignature(m_version), kArchiveSignatureSize);
    m_header.hashAddend = hashAddend;
    return S_OK;
}

HRESULT KLibArchiveCreator::AddMemory(const char* name, const void* data, std::uint32_t size, std::int32_t mode) {
    if (!data && size > 0) return E_FAIL;
    // The view only reads: the member's bytes are copied out of it.
    auto view = ref_ptr<KLibMemStream>::New(const_cast<void*>(data), size);
    return AddMember(name, view.Get(), mode);
}

HRESULT KLibArchiveCreator::AddMember(const char* name, IKStream* stream, std::int32_t mode) {
    if (m_version < 0 || !m_work || !stream || !name || !*name) return E_FAIL;
    MemberPlan plan;
    std::vector<std::uint8_t> encoded;
    ArchiveIndexEntry entry;
    HRESULT result = PrepareMember(name, mode, plan);
    if (SUCCEEDED(result)) result = EncodeMember(stream, plan, encoded, entry);
    if (SUCCEEDED(result)) result = WriteMember(encoded, entry);
    if (FAILED(result)) return result;
    // Queued only once its bytes are in the work stream, so an entry never
    // points at bytes that are missing.
    if (m_queued.find(BucketKey(plan.hash)) == m_queued.end()) ++m_bucketCount;
    // A multimap keeps equal keys in insertion order, so of two members with one hash the earlier
    // stays first in the index.
    m_queued.emplace(BucketKey(plan.hash), entry);
    return S_OK;
}

HRESULT KLibArchiveCreator::PrepareMember(const char* name, std::int32_t mode, MemberPlan& plan) {
    ++m_memberCount;
    const std::string normalised = NormalizeArchiveName(name);
    plan.hash = HashArchiveName(normalised, m_header.hashAddend);
    // The old count is tested: 0 for a first use, 1 or more for a repeat. A name is counted here
    // even if its encoding fails later.
    if (m_hashUses[plan.hash]++ > 0) m_allNamesDistinct = false;
    if (mode == kArchiveModeByExtension) mode = ModeByExtension(normalised);
    plan.packed = mode == kArchiveModeDeflate;
    plan.headLength = plan.packed ? 0 : HeadLengthOfMode(mode);
    return S_OK;
}

HRESULT KLibArchiveCreator::EncodeMember(IKStream* stream, MemberPlan& plan, std::vector<std::uint8_t>& encoded,
                                         ArchiveIndexEntry& entry) {
    const std::uint32_t size = stream->GetSize();
    std::vector<std::uint8_t> plain(size);
    // The caller's position is remembered because the member is read from 0 wherever the stream
    // stands.
    const std::uint32_t kept = stream->Tell();
    stream->Seek(0);
    if (stream->Read(plain.data(), size) != size) return E_FAIL;
    stream->Seek(kept);

    // The entry keeps the upper 48 bits of the hash; the low 16 are in the bucket record's key.
    entry.hashMiddle = HashMiddle(plan.hash);
    entry.hashHigh = HashHigh(plan.hash);
    if (plan.packed) {
        if (!Deflate(plain, encoded)) return E_FAIL;
        entry.kind = kArchiveDeflated;
        entry.length = size;
    } else {
        // Replaces the marker by the real size, so the index records how many bytes the head
        // covers.
        if (plan.headLength == kWholeMember) plan.headLength = size;
        // The head can be longer than the member. A 500-byte ".PNG" has 496 bytes enciphered, yet
        // its entry keeps length 10240 beside storedSize 500.
        if (!EncipherHead(plain.data(), std::min(plan.headLength, size), ArchiveMemberKey(plan.hash)))
            return E_FAIL;
        encoded = std::move(plain);
        entry.kind = kArchiveStored;
        entry.length = plan.headLength;
    }
    entry.storedSize = static_cast<std::uint32_t>(encoded.size());
    return S_OK;
}

HRESULT KLibArchiveCreator::WriteMember(const std::vector<std::uint8_t>& encoded, ArchiveIndexEntry& entry) {
    const auto size = static_cast<std::uint32_t>(encoded.size());
    // Members are appended at the current position, so nothing may move the work stream between
    // two additions.
    entry.offset = m_work->Tell();
    // Offsets are 32-bit: the data area must stay below 4 GiB.
    if (size > std::numeric_limits<std::uint32_t>::max() - entry.offset) return E_FAIL;
    if (size > 0 && m_work->Write(encoded.data(), size) != size) return E_FAIL;
    return S_OK;
}

// Lays out the bucket table, then the entry table, and fills both in one pass over the queue. Keys
// come in ascending order with equal ones adjacent, so each bucket's entries are contiguous. Keys
// 5, 5, 9 give records {5, 2, 0} and {9, 1, 2} and 2 * 8 + 3 * 24 = 88 raw bytes.
HRESULT KLibArchiveCreator::BuildIndex(std::vector<std::uint8_t>& index) {
    if (m_version < 0) return E_FAIL;
    m_header.entryCount = static_cast<std::uint32_t>(m_queued.size());
    m_header.bucketCount = m_bucketCount;

    // m_bucketCount must equal the number of distinct queued keys, or the two tables would overlap
    // or leave a hole.
    std::vector<std::uint8_t> raw(std::size_t{m_bucketCount} * kArchiveBucketRecordSize +
                                  m_queued.size() * kArchiveIndexEntrySize);
    std::uint8_t* bucketBytes = raw.data();
    std::uint8_t* entryBytes = raw.data() + std::size_t{m_bucketCount} * kArchiveBucketRecordSize;
    ArchiveBucketRecord bucket;
    bool bucketOpen = false;
    std::uint32_t number = 0;
    for (const auto& [key, entry] : m_queued) {
        // The flag is needed because 0 is a valid key and also the empty record's default.
        if (!bucketOpen || key != bucket.key) {
            if (bucketOpen) {
                StoreBucketRecord(bucket, bucketBytes);
                bucketBytes += kArchiveBucketRecordSize;
            }
            bucket = ArchiveBucketRecord{key, 0, number};
            bucketOpen = true;
        }
        // The record's count is 16 bits: a bucket cannot hold more entries.
        if (bucket.count == 0xFFFF) return E_FAIL;
        ++bucket.count;
        StoreIndexEntry(entry, entryBytes);
        entryBytes += kArchiveIndexEntrySize;
        ++number;
    }
    // A record is stored when the next key shows its count is final; the last bucket has no
    // successor, so it is stored here.
    if (bucketOpen) StoreBucketRecord(bucket, bucketBytes);

    if (!Deflate(raw, index)) return E_FAIL;
    if (!EncipherHead(index.data(), index.size(), GetCipherKeys().archiveIndexKey)) return E_FAIL;
    // Taken after deflating; enciphering in place does not change the length.
    m_header.indexLength = static_cast<std::uint32_t>(index.size());
    m_header.timeStamp = platform::UtcFileTime();
    return S_OK;
}

bool KLibArchiveCreator::WriteHeaderBytes() {
    std::vector<std::uint8_t> bytes(ArchiveHeaderSize(m_version));
    StoreArchiveHeader(m_header, m_version, bytes.data());
    // Leaves the output just behind the header, so the parts that follow are written in sequence
    // without seeking.
    m_output->Seek(m_base);
    return WriteBytes(bytes);
}

bool KLibArchiveCreator::WriteBytes(const std::vector<std::uint8_t>& bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    return size == 0 || m_output->Write(bytes.data(), size) == size;
}

bool KLibArchiveCreator::WriteDataArea() {
    const std::uint32_t size = m_work->GetSize();
    // The position stands behind the last member, or wherever a checksum or gap pass left it, so
    // the copy must rewind.
    m_work->Seek(0);
    return CopyStream(m_output.Get(), m_work.Get(), 0) == size;
}

// The result is assigned even on failure, so callers must test the return value before using it.
bool KLibArchiveCreator::DataAreaCrc(std::uint32_t& crc) {
    m_work->Seek(0);
    KLibStreamCrc checker(m_work.Get(), 0, kCrcChunk);
    crc = checker.Run();
    return !checker.Failed();
}

HRESULT KLibArchiveCreator::WriteArchive(const std::vector<std::uint8_t>& index) {
    if (m_version < 0 || !m_output) return E_FAIL;
    return WriteHeaderBytes() && WriteBytes(index) && WriteDataArea() ? S_OK : E_FAIL;
}

// Both streams are released on success and failure alike, so another archive needs a new Begin.
// The stats are filled whenever the write succeeded, even if a repeated hash then makes the result
// E_FAIL; allNamesDistinct lets the caller tell that case from a failed write.
HRESULT KLibArchiveCreator::Finish(ArchiveBuildStats* stats) {
    if (m_version < 0 || !m_output) return E_FAIL;
    std::vector<std::uint8_t> index;
    HRESULT result = BuildIndex(index);
    if (SUCCEEDED(result)) result = WriteArchive(index);
    if (SUCCEEDED(result)) FillStats(stats);
    m_output.Reset();
    m_work.Reset();
    if (FAILED(result)) return result;
    return m_allNamesDistinct ? S_OK : E_FAIL;
}

void KLibArchiveCreator::FillStats(ArchiveBuildStats* stats) const {
    if (!stats) return;
    stats->bucketCount = m_bucketCount;
    // Includes members that failed to encode or write, so it can exceed the header's entryCount.
    stats->memberCount = m_memberCount;
    stats->allNamesDistinct = m_allNamesDistinct ? 1 : 0;
}
