/*
 * Reads an archive's header and index into memory and serves its members by path hash from one
 * shared stream. Open gathers and checks everything in a Contents before replacing the reader's
 * own state; OpenMember then goes from hash to bucket to entry and returns either a view on the
 * shared stream or a memory stream with inflated bytes. Because member streams move the same
 * underlying stream, code that depends on its position seeks and reads under the source's lock.
 * Verify walks the data area in steps and releases that lock between them.
 */
#include "data/archive.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "data/cipher_keys.h"
#include "data/deflate.h"
#include "data/mem_stream.h"
#include "data/secure_bf.h"
#include "data/stream_crc.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"

namespace {

constexpr std::uint32_t kVerifyChunk = 1048576;

// Asks the interface manager for the node first and constructs one directly when there is no
// manager or it cannot deliver, so Open does not depend on the class being registered.
ref_ptr<IKCDBNode> NewInfoNode() {
    ref_ptr<IKCDBNode> node;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (mng && SUCCEEDED(mng->CreateInstance(CLSID_KLibCDBNode, node.GetOutAddress())) && node.IsValid())
        return node;
    node.ResetCom(new KLibCDBNode());
    return node;
}

}  // namespace

// Everything Open reads, gathered before any of it replaces the reader's.
struct KLibArchive::Contents {
    std::uint32_t base = 0;
    std::uint32_t dataStart = 0;
    std::uint32_t dataSize = 0;
    KLibArchiveHeader header;
    std::int32_t version = -1;
    std::vector<ArchiveBucketRecord> buckets;
    std::vector<ArchiveIndexEntry> entries;
    std::unordered_map<std::uint16_t, DataIndex> bucketMap;
};

HRESULT KLibArchive::Open(IKStream* stream) {
    if (!stream) return E_FAIL;
    auto source = ref_ptr<KLibArchiveSharedStream>::New(stream);
    Contents contents;
    {
        auto lock = source->Lock();
        contents.base = stream->Tell();
        const bool read = ReadContents(*stream, contents);
        // Runs after success and failure alike, so the caller finds the stream where it was.
        stream->Seek(contents.base);
        if (!read) return E_FAIL;
    }
    // Nothing can fail for bad data from here on, which is why a failed Open leaves a previously
    // opened archive usable.
    m_base = contents.base;
    m_dataStart = contents.dataStart;
    m_dataSize = contents.dataSize;
    m_header = contents.header;
    m_version = contents.version;
    m_buckets = std::move(contents.buckets);
    m_entries = std::move(contents.entries);
    m_bucketMap = std::move(contents.bucketMap);
    m_source = source;
    m_infoNode = NewInfoNode();
    return S_OK;
}

// Every size and offset is checked against the stream, in 64 bits, before it
// is used or anything is allocated by it.
bool KLibArchive::ReadContents(IKStream& stream, Contents& contents) {
    const std::uint64_t streamSize = stream.GetSize();
    std::uint8_t bytes[kArchiveHeaderSize120] = {};
    // The shorter header is read first because its signature decides how long the header really
    // is. A longer one is then read again from the base as a whole.
    if (stream.Read(bytes, kArchiveHeaderSize100) < kArchiveHeaderSize100) return false;
    contents.version = ArchiveVersionOfSignature(bytes);
    if (contents.version < 0) return false;
    const std::uint32_t headerSize = ArchiveHeaderSize(contents.version);
    if (headerSize > kArchiveHeaderSize100) {
        stream.Seek(contents.base);
        if (stream.Read(bytes, headerSize) < headerSize) return false;
    }
    contents.header = LoadArchiveHeader(bytes, headerSize);
    const KLibArchiveHeader& header = contents.header;

    const std::uint64_t indexStart = std::uint64_t{contents.base} + headerSize + header.gapLength;
    // Comparing with the remaining size, after indexStart is known to lie inside the stream, keeps
    // the subtraction from wrapping.
    if (indexStart > streamSize || header.indexLength > streamSize - indexStart) return false;
    if (header.entryCount > kLargestArchiveEntryCount) return false;
    const std::uint64_t rawSize = std::uint64_t{header.bucketCount} * kArchiveBucketRecordSize +
                                  std::uint64_t{header.entryCount} * kArchiveIndexEntrySize;
    // Deflate cannot expand data beyond a fixed ratio, so a larger claim is false and is refused
    // before memory is reserved for it. An index length of 0 thus passes only with no buckets and
    // no entries.
    if (rawSize > kLargestDeflateRatio * header.indexLength) return false;
    if (rawSize > std::numeric_limits<std::uint32_t>::max()) return false;

    std::vector<std::uint8_t> stored(header.indexLength);
    stream.Seek(static_cast<std::uint32_t>(indexStart));
    if (stream.Read(stored.data(), header.indexLength) < header.indexLength) return false;
    // Whole cipher blocks alone are enciphered; the remainder is used as stored. With blocks of 8
    // bytes, an index of 29 would have 24 deciphered and the last 5 left alone.
    const std::size_t whole = stored.size() / KLibSecureBf::kBlockSize * KLibSecureBf::kBlockSize;
    if (whole > 0) {
        KLibSecureBf cipher(GetCipherKeys().archiveIndexKey);
        if (!cipher.HasKey()) return false;
        cipher.DecipherBlocks(stored.data(), stored.data(), whole);
    }
    std::vector<std::uint8_t> raw(rawSize);
    const auto rawLength = static_cast<std::uint32_t>(rawSize);
    // An archive without buckets and entries has nothing to inflate and still opens.
    if (rawLength > 0 && InflateBuffer(stored.data(), header.indexLength, raw.data(), rawLength) != rawLength)
        return false;

    const std::uint8_t* record = raw.data();
    contents.buckets.reserve(header.bucketCount);
    for (std::uint32_t i = 0; i < header.bucketCount; ++i, record += kArchiveBucketRecordSize) {
        const ArchiveBucketRecord bucket = LoadBucketRecord(record);
        // FindEntry relies on this check: it walks a bucket's range without testing it against the
        // entry table.
        if (std::uint64_t{bucket.first} + bucket.count > header.entryCount) return false;
        contents.buckets.push_back(bucket);
        // If a key occurs twice the later bucket replaces the earlier one in the map, though both
        // stay in the bucket list.
        contents.bucketMap[bucket.key] = DataIndex{bucket.first, bucket.count};
    }
    contents.entries.reserve(header.entryCount);
    // The record pointer simply carries on from the bucket loop, as the entries follow the last
    // bucket directly.
    for (std::uint32_t i = 0; i < header.entryCount; ++i, record += kArchiveIndexEntrySize)
        contents.entries.push_back(LoadIndexEntry(record));

    const std::uint64_t dataStart = indexStart + header.indexLength;
    // Kept relative to the base, while the data size runs to the end of the stream. With base 100,
    // an index ending at 500 and a stream of 2000 bytes, the start is 400 and the size 1500.
    contents.dataStart = static_cast<std::uint32_t>(dataStart - contents.base);
    contents.dataSize = static_cast<std::uint32_t>(streamSize - dataStart);
    return true;
}

bool KLibArchive::EveryMemberInside() const {
    if (m_version < 0) return false;
    for (const ArchiveIndexEntry& entry : m_entries)
        if (std::uint64_t{entry.offset} + entry.storedSize > m_dataSize) return false;
    return true;
}

// The low-cost first step is the bucket key taken from the hash; within the bucket the entries are
// compared one by one by the middle and high parts. Null means the path is not in the archive.
const ArchiveIndexEntry* KLibArchive::FindEntry(std::uint64_t hash) const {
    const auto bucket = m_bucketMap.find(BucketKey(hash));
    if (bucket == m_bucketMap.end()) return nullptr;
    const DataIndex& index = bucket->second;
    for (std::uint32_t i = index.first; i < index.first + index.count; ++i) {
        const ArchiveIndexEntry& entry = m_entries[i];
        if (entry.hashMiddle == HashMiddle(hash) && entry.hashHigh == HashHigh(hash)) return &entry;
    }
    return nullptr;
}

HRESULT KLibArchive::OpenMember(const char* path, IKStream** out) {
    if (m_version < 0 || !m_source || !path || !out) return E_FAIL;
    // The addend comes from this archive's header, so a hash computed for one archive may not be
    // used with another.
    const std::uint64_t hash = ArchiveNameHash(path, m_header.hashAddend);
    const ArchiveIndexEntry* entry = FindEntry(hash);
    if (!entry) return E_FAIL;
    // Open accepts an archive whose data is cut short, so the range is tested per member: those
    // before the cut still open, those reaching past it fail.
    if (std::uint64_t{entry->offset} + entry->storedSize > m_dataSize) return E_FAIL;

    HRESULT result = E_FAIL;
    if (entry->kind == kArchiveStored) {
        const std::uint32_t start = m_base + m_dataStart + entry->offset;
        ref_ptr<KLibArchiveStream> member =
            KLibArchiveStream::Open(m_source, start, entry->storedSize, entry->length, hash);
        if (member) {
            *out = member.Get();
            // The caller receives a reference of its own, since the local one is released at the
            // end of the block.
            member->AddRef();
            result = S_OK;
        }
    } else if (entry->kind == kArchiveDeflated) {
        result = OpenDeflated(*entry, out);
    }
    SeekToBase();
    return result;
}

// Inflates the whole member at once, so the returned stream no longer needs the archive's stream.
// The length must come out exactly as the entry says, otherwise the member counts as damaged.
HRESULT KLibArchive::OpenDeflated(const ArchiveIndexEntry& entry, IKStream** out) {
    if (entry.length > kLargestDeflateRatio * entry.storedSize) return E_FAIL;
    std::vector<std::uint8_t> stored(entry.storedSize);
    const std::uint32_t start = m_base + m_dataStart + entry.offset;
    if (m_source->ReadAt(start, stored.data(), entry.storedSize) != entry.storedSize) return E_FAIL;
    std::vector<std::uint8_t> plain(entry.length);
    if (entry.length > 0 &&
        InflateBuffer(stored.data(), entry.storedSize, plain.data(), entry.length) != entry.length)
        return E_FAIL;
    auto memory = ref_ptr<KLibMemStream>::New();
    if (memory->Write(plain.data(), entry.length) != entry.length) return E_FAIL;
    // Writing left the position at the end; the caller expects to read from the start.
    memory->Seek(0);
    *out = memory.Get();
    memory->AddRef();
    return S_OK;
}

// Requires a source, which OpenMember has checked before it gets here.
void KLibArchive::SeekToBase() {
    auto lock = m_source->Lock();
    m_source->Stream()->Seek(m_base);
}

HRESULT KLibArchive::QueryInfoNode(IKCDBNode** out) {
    if (!m_infoNode || !out) return E_FAIL;
    return m_infoNode.CopyTo(out);
}

std::int32_t KLibArchive::Verify(ArchiveVerifyProgress* progress) {
    if (!m_source || m_version < 0) return -2;
    if (m_version < kArchiveVersion110) return -1;

    IKStream* stream = m_source->Stream();
    const std::uint32_t dataStart = m_base + m_dataStart;
    std::uint32_t kept = 0;
    std::uint32_t total = 0;
    // The checker reads from the stream's position: each step is placed
    // under the lock, since member streams may move the stream in between.
    auto checker = [&] {
        auto lock = m_source->Lock();
        kept = stream->Tell();
        const std::uint32_t size = stream->GetSize();
        // A stream that ends before the data area gives a total of 0 instead of a wrapped
        // difference.
        total = size > dataStart ? size - dataStart : 0;
        stream->Seek(dataStart);
        return KLibStreamCrc(stream, 0, kVerifyChunk);
    }();
    auto restore = [&] {
        auto lock = m_source->Lock();
        stream->Seek(kept);
    };

    std::uint32_t done = 0;
    for (;;) {
        std::uint32_t read = 0;
        {
            auto lock = m_source->Lock();
            // The position is set anew for each step because the lock was free in between. The
            // progress callback also runs without the lock, so members can be read during a check.
            // If steps read full chunks, 2500000 bytes are reported as 1048576, 2097152 and
            // 2500000.
            stream->Seek(dataStart + done);
            read = checker.Step();
        }
        // Zero means the end of the data or a failed check; Failed tells them apart after the
        // loop.
        if (read == 0) break;
        done += read;
        if (progress && !progress->Invoke(done, total)) {
            restore();
            return -3;
        }
    }
    restore();
    // A check that could not read everything says nothing about the data.
    if (checker.Failed()) return kArchiveVerifyFailed;
    return checker.GetCrc() == m_header.crc ? 0 : 1;
}

bool KLibArchive::GetTimeStamp(IKStream* stream, std::uint64_t* out) {
    if (!stream || !out) return false;
    const std::uint32_t kept = stream->Tell();
    std::uint8_t bytes[kArchiveHeaderSize100];
    const bool whole = stream->Read(bytes, kArchiveHeaderSize100) == kArchiveHeaderSize100;
    // The position is restored before the bytes are judged, so it is kept for refused streams too.
    stream->Seek(kept);
    if (!whole || ArchiveVersionOfSignature(bytes) != kArchiveVersion100) return false;
    *out = LoadArchiveHeader(bytes, kArchiveHeaderSize100).timeStamp;
    return true;
}
