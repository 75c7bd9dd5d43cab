// The resource archive reader: opens an archive on a stream and hands out
// streams over its members' plain bytes, found by the hash of their path.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "data/archive_format.h"
#include "data/archive_stream.h"
#include "data/cdb_node.h"
#include "data/stream.h"
#include "kernel/callback.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

// Told the bytes checked so far and the bytes to check; false cancels.
using ArchiveVerifyProgress = IKCallbackProc_r2<bool, std::uint32_t, std::uint32_t>;
// Verify's answer when the CRC could not be computed: neither "matches" nor
// "differs".
inline constexpr std::int32_t kArchiveVerifyFailed = -4;

struct IKArchive : IUnknown {
    // Reads the header and index of the archive that starts at the stream's
    // position and keeps the stream. E_FAIL for anything but a sound archive,
    // with the stream sought back to where it was and the reader unchanged.
    virtual HRESULT Open(IKStream* stream) = 0;
    // A stream over the plain bytes of the member of that path ("\" or "/",
    // any case of a to z). E_FAIL before Open, for an unknown name, or when
    // the member's entry or bytes are damaged.
    virtual HRESULT OpenMember(const char* path, IKStream** out) = 0;
    // The information node Open made (empty; the file holds none).
    virtual HRESULT QueryInfoNode(IKCDBNode** out) = 0;
    // 100, 110, 120; -1 before a successful Open.
    virtual std::int32_t GetVersion() = 0;
    // Checks the data area against the header's CRC-32: 0 matches, 1 differs,
    // -1 version 1.00 (no CRC), -2 not open, -3 cancelled by the progress
    // callback (may be null), kArchiveVerifyFailed when the CRC could not be
    // computed (no buffer to read the data through).
    virtual std::int32_t Verify(ArchiveVerifyProgress* progress) = 0;
};

class KLibArchive : public KLibCounted<IKArchive> {
public:
    // Where a bucket's entries lie in the entry table.
    struct DataIndex {
        std::uint32_t first;
        std::uint32_t count;
    };

    KLibArchive() = default;
    ~KLibArchive() override = default;

    HRESULT Open(IKStream* stream) override;
    HRESULT OpenMember(const char* path, IKStream** out) override;
    HRESULT QueryInfoNode(IKCDBNode** out) override;
    std::int32_t GetVersion() override { return m_version; }
    std::int32_t Verify(ArchiveVerifyProgress* progress) override;

    // The time stamp of a version-1.00 archive at the stream's position,
    // which is kept. False for other versions and short streams.
    virtual bool GetTimeStamp(IKStream* stream, std::uint64_t* out);

    // Whether every member's stored bytes lie inside what Open found: false
    // for an archive cut short, whose index reads whole but whose data does
    // not (and before Open).
    bool EveryMemberInside() const;

    // What Open read, for tools and checks.
    const KLibArchiveHeader& Header() const { return m_header; }
    const std::vector<ArchiveBucketRecord>& BucketRecords() const { return m_buckets; }
    const std::vector<ArchiveIndexEntry>& Entries() const { return m_entries; }
    // The data area's start, from the archive's base.
    std::uint32_t DataStart() const { return m_dataStart; }

private:
    struct Contents;
    static bool ReadContents(IKStream& stream, Contents& contents);
    const ArchiveIndexEntry* FindEntry(std::uint64_t hash) const;
    HRESULT OpenDeflated(const ArchiveIndexEntry& entry, IKStream** out);
    void SeekToBase();

    std::uint32_t m_base = 0;
    std::uint32_t m_dataStart = 0;
    std::uint32_t m_dataSize = 0;  // from the data area's start to the stream's end
    KLibArchiveHeader m_header;
    std::int32_t m_version = -1;
    std::vector<ArchiveBucketRecord> m_buckets;
    std::vector<ArchiveIndexEntry> m_entries;
    std::unordered_map<std::uint16_t, DataIndex> m_bucketMap;
    ref_ptr<IKCDBNode> m_infoNode;
    ref_ptr<KLibArchiveSharedStream> m_source;
};
