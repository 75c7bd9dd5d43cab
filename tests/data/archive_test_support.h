// What the archive, virtual file system and tool tests share: archives made
// with the engine's writers, archives made by hand (for damaged cases), and
// streams with faults.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/archive_creator.h"
#include "data/archive_format.h"
#include "data/cipher_keys.h"
#include "data/deflate.h"
#include "data/mem_stream.h"
#include "data/secure_bf.h"
#include "kernel/ref_ptr.h"
#include "tests/fixtures/short_write_stream.h"
#include "tests/fixtures/stream_contents.h"

using Bytes = std::vector<std::uint8_t>;

// One member to pack. WriteArchive hands the three fields on unchanged, and the members go into
// the archive in the order of the vector.
struct ArchiveMember {
    std::string name;
    Bytes bytes;
    std::int32_t mode = kArchiveModeByExtension;
};

// The stream is rewound after the write, so a reader starts at byte 0. Empty input skips the write
// and gives a stream of length zero.
inline ref_ptr<KLibMemStream> MemoryWith(const Bytes& bytes) {
    auto stream = ref_ptr<KLibMemStream>::New();
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream->Seek(0);
    return stream;
}

// Everything from the stream's position to its end, read in one call.
inline Bytes ReadRest(IKStream* stream) {
    // The position is capped at the size so that the unsigned subtraction can't wrap: at position
    // 12 of a 10-byte stream this asks for 0 bytes.
    Bytes bytes(stream->GetSize() - std::min(stream->Tell(), stream->GetSize()));
    // Shrinks to the count really read, so a short read shows up as a shorter vector and not as
    // trailing zeros.
    bytes.resize(stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    return bytes;
}

// An archive written by the engine's writer of that version.
inline Bytes WriteArchive(std::int32_t version, const std::vector<ArchiveMember>& members,
                          std::uint32_t addend = 0) {
    auto output = ref_ptr<KLibMemStream>::New();
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(version);
    // Begin, then the members, then Finish: the output is copied only after Finish, when the
    // archive is complete.
    creator->Begin(output.Get(), nullptr, addend);
    for (const ArchiveMember& member : members) {
        creator->AddMemory(member.name.c_str(), member.bytes.data(), static_cast<std::uint32_t>(member.bytes.size()),
                           member.mode);
    }
    creator->Finish(nullptr);
    return StreamBytes(output.Get());
}

// Gives an empty pointer both when the call fails and when it succeeds without a stream, so
// callers have one thing to test.
inline ref_ptr<IKStream> OpenMemberOf(IKArchive* archive, const std::string& name) {
    IKStream* raw = nullptr;
    ref_ptr<IKStream> member;
    if (FAILED(archive->OpenMember(name.c_str(), &raw)) || !raw) return member;
    // The smart pointer must have its hold on the stream before the raw reference is given up, so
    // Release comes second.
    member.ResetCom(raw);
    raw->Release();
    return member;
}

// The whole 8-byte blocks of the first n bytes enciphered under the key.
inline Bytes EncipheredHead(Bytes bytes, std::size_t n, const std::string& key) {
    // Rounds down to the cipher's block size: with n = 20 and 13 bytes, 8 are enciphered and the
    // last 5 stay plain.
    const std::size_t whole = std::min(n, bytes.size()) / 8 * 8;
    if (whole > 0) KLibSecureBf(key).EncipherBlocks(bytes.data(), bytes.data(), whole);
    return bytes;
}

// Deflates twice: the first call, without a buffer, gives the size to allocate, and the second
// fills it.
inline Bytes DeflatedBytes(const Bytes& plain) {
    const auto size = static_cast<std::uint32_t>(plain.size());
    Bytes packed(DeflateBuffer(plain.data(), size, nullptr, 0));
    DeflateBuffer(plain.data(), size, packed.data(), static_cast<std::uint32_t>(packed.size()));
    return packed;
}

// The result is cut to the count InflateBuffer returns, so data that inflates to less than `size`
// gives a shorter vector.
inline Bytes InflatedBytes(const Bytes& packed, std::uint32_t size) {
    Bytes plain(size);
    if (size == 0) return plain;
    plain.resize(InflateBuffer(packed.data(), static_cast<std::uint32_t>(packed.size()), plain.data(), size));
    return plain;
}

// An archive assembled field by field, so that tests can damage any of them.
struct HandArchive {
    // Set hashAddend before the first AddMember, which mixes it into the name hash; changing it
    // later leaves the stored hashes as they were.
    KLibArchiveHeader header;
    std::int32_t version = kArchiveVersion110;
    std::vector<ArchiveBucketRecord> buckets;
    std::vector<ArchiveIndexEntry> entries;
    // Put between the header and the index by Build.
    Bytes gap;
    // Member bytes back to back, as stored. The offsets in the entries count from the start of
    // this block.
    Bytes data;
    // Set to keep the header as it is (signature, counts, lengths, CRC).
    bool keepCounts = false;

    // A stored member with no enciphered head, or a deflated one.
    void AddMember(const std::string& name, const Bytes& bytes, bool deflated = false) {
        const std::uint64_t hash = ArchiveNameHash(name, header.hashAddend);
        const Bytes stored = deflated ? DeflatedBytes(bytes) : bytes;
        // The plain size is filled in for a deflated member only and is 0 for a stored one. The
        // offset is the data size before this member is appended: members of 5 and 3 bytes get
        // offsets 0 and 5.
        ArchiveIndexEntry entry{HashMiddle(hash), HashHigh(hash), deflated ? kArchiveDeflated : kArchiveStored,
                                deflated ? static_cast<std::uint32_t>(bytes.size()) : 0,
                                static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(stored.size())};
        // Each member gets a bucket record of its own with one entry, even when two names share a
        // bucket key. The entry's index is taken before the push below.
        buckets.push_back({BucketKey(hash), 1, static_cast<std::uint32_t>(entries.size())});
        entries.push_back(entry);
        data.insert(data.end(), stored.begin(), stored.end());
    }

    // All bucket records come first, then all entries, each in the order of adding; nothing is
    // sorted here.
    Bytes RawIndex() const {
        Bytes raw(buckets.size() * kArchiveBucketRecordSize + entries.size() * kArchiveIndexEntrySize);
        std::uint8_t* out = raw.data();
        for (const ArchiveBucketRecord& bucket : buckets) {
            StoreBucketRecord(bucket, out);
            out += kArchiveBucketRecordSize;
        }
        for (const ArchiveIndexEntry& entry : entries) {
            StoreIndexEntry(entry, out);
            out += kArchiveIndexEntrySize;
        }
        return raw;
    }

    Bytes StoredIndex() const {
        // Deflated first, then enciphered. SIZE_MAX takes in the whole index, so at most the last
        // 7 bytes stay plain.
        return EncipheredHead(DeflatedBytes(RawIndex()), SIZE_MAX, GetCipherKeys().archiveIndexKey);
    }

    // Writes the computed fields back into `header`. A test can therefore build once, change a
    // field, set keepCounts and build again to get an archive wrong in that field alone.
    Bytes Build() {
        const Bytes index = StoredIndex();
        if (!keepCounts) {
            std::memcpy(header.signature, ArchiveSignature(version), kArchiveSignatureSize);
            header.entryCount = static_cast<std::uint32_t>(entries.size());
            header.bucketCount = static_cast<std::uint32_t>(buckets.size());
            header.indexLength = static_cast<std::uint32_t>(index.size());
            header.headerLength = ArchiveHeaderSize(version);
            header.gapLength = static_cast<std::uint32_t>(gap.size());
            // The CRC covers the member bytes as stored, after any deflating, and leaves out the
            // header, gap and index.
            header.crc = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        }
        Bytes bytes(ArchiveHeaderSize(version));
        StoreArchiveHeader(header, version, bytes.data());
        bytes.insert(bytes.end(), gap.begin(), gap.end());
        bytes.insert(bytes.end(), index.begin(), index.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
        return bytes;
    }
};

// A memory stream that delivers nothing at or past `limit`.
class ShortReadStream : public KLibMemStream {
public:
    explicit ShortReadStream(std::uint32_t limit) : m_limit(limit) {}
    // Cuts the request at the limit: with limit 100, a read of 20 at position 90 gives 10 and one
    // at 100 gives 0. Testing the position first keeps the subtraction from wrapping. The reported
    // size isn't changed, so the reader meets an unexpected short read.
    std::uint32_t Read(void* destination, std::uint32_t n) override {
        const std::uint32_t position = Tell();
        const std::uint32_t allowed = position < m_limit ? std::min(n, m_limit - position) : 0;
        return KLibMemStream::Read(destination, allowed);
    }

private:
    std::uint32_t m_limit;
};

