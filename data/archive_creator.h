// The resource archive writers: members are added one at a time, their
// encoded bytes collect in a work stream, and Finish writes the header, the
// index and the data area to the output stream.
//
// KLibArchiveCreator writes version 1.00, KLibArchiveCreator110 version 1.10
// (adds the data area's CRC-32) and KLibArchiveCreator120 version 1.20 (adds
// a gap of filler bytes after the header).
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "data/archive_format.h"
#include "data/stream.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

// How AddMember stores a member.
enum ArchiveStorageMode : std::int32_t {
    kArchiveModeByExtension = 0,  // by the name's extension (below)
    kArchiveModeDeflate = 1,      // deflated, not enciphered
    kArchiveModeWhole = 2,        // stored, enciphered whole (also any mode not listed)
    kArchiveModeHead1024 = 3,     // stored, the first 1024 bytes enciphered
    kArchiveModeHead10240 = 4,    // stored, the first 10240 bytes enciphered
    kArchiveModeHead102400 = 5,   // stored, the first 102400 bytes enciphered
};
// By extension (the normalised name from its last "."): ".TXT", ".CSV",
// ".BCS", ".CDB" are deflated; ".PNG", ".PSX", ".JPG", ".BMP" stored with
// 10240 bytes enciphered; everything else stored and enciphered whole.

struct ArchiveBuildStats {
    std::uint32_t bucketCount;
    std::uint32_t memberCount;       // every AddMember call with a name, encoded or not
    std::uint32_t allNamesDistinct;  // 1, or 0 once two names gave one hash
};

struct IKArchiveCreator : IUnknown {
    // Starts the archive at the output's position; the work stream (a new
    // memory stream when none is given) collects the data area. E_FAIL
    // without an output.
    virtual HRESULT Begin(IKStream* output, IKStream* work, std::uint32_t hashAddend) = 0;
    // AddMember over the caller's memory.
    virtual HRESULT AddMemory(const char* name, const void* data, std::uint32_t size, std::int32_t mode) = 0;
    // Adds the whole stream (read from 0, its position restored) under the
    // name. E_FAIL before Begin, for an empty name (not counted), when the
    // stream cannot be read whole or the work stream does not take the bytes
    // (counted, but no entry).
    virtual HRESULT AddMember(const char* name, IKStream* stream, std::int32_t mode) = 0;
    // Writes the archive and lets both streams go. E_FAIL when a write falls
    // short, and also when two members had one name hash (the archive is
    // then complete, both written; a reader finds the first).
    virtual HRESULT Finish(ArchiveBuildStats* stats) = 0;
};

class KLibArchiveCreator : public KLibCounted<IKArchiveCreator> {
public:
    KLibArchiveCreator() = default;
    ~KLibArchiveCreator() override = default;

    HRESULT Begin(IKStream* output, IKStream* work, std::uint32_t hashAddend) override;
    HRESULT AddMemory(const char* name, const void* data, std::uint32_t size, std::int32_t mode) override;
    HRESULT AddMember(const char* name, IKStream* stream, std::int32_t mode) override;
    HRESULT Finish(ArchiveBuildStats* stats) override;

    const KLibArchiveHeader& HeaderForTesting() const { return m_header; }

protected:
    // What PrepareMember decides for a member.
    struct MemberPlan {
        std::uint64_t hash = 0;
        bool packed = false;
        std::uint32_t headLength = 0;  // kWholeMember: the member's size
    };
    static constexpr std::uint32_t kWholeMember = 0xFFFFFFFF;

    virtual HRESULT AttachStreams(IKStream* output, IKStream* work);
    // Makes the version's header the one in use.
    virtual HRESULT WriteHeader(std::uint32_t hashAddend);
    virtual HRESULT PrepareMember(const char* name, std::int32_t mode, MemberPlan& plan);
    virtual HRESULT EncodeMember(IKStream* stream, MemberPlan& plan, std::vector<std::uint8_t>& encoded,
                                 ArchiveIndexEntry& entry);
    virtual HRESULT WriteMember(const std::vector<std::uint8_t>& encoded, ArchiveIndexEntry& entry);
    // The stored index block (deflated, enciphered); fills the header's counts,
    // index length and time stamp.
    virtual HRESULT BuildIndex(std::vector<std::uint8_t>& index);
    virtual HRESULT WriteArchive(const std::vector<std::uint8_t>& index);

    // Pieces the versions' WriteArchive share.
    bool WriteHeaderBytes();
    bool WriteBytes(const std::vector<std::uint8_t>& bytes);
    // Copies the whole work stream to the output.
    bool WriteDataArea();
    // The CRC-32 of the whole work stream; false when it could not be
    // computed.
    bool DataAreaCrc(std::uint32_t& crc);

    std::int32_t m_version = -1;  // of the header in use; -1 before Begin
    KLibArchiveHeader m_header;
    std::uint32_t m_base = 0;
    ref_ptr<IKStream> m_output;
    ref_ptr<IKStream> m_work;

private:
    void FillStats(ArchiveBuildStats* stats) const;

    std::uint32_t m_bucketCount = 0;
    std::uint32_t m_memberCount = 0;
    bool m_allNamesDistinct = false;
    std::multimap<std::uint16_t, ArchiveIndexEntry> m_queued;  // equal keys in queue order
    std::unordered_map<std::uint64_t, std::uint32_t> m_hashUses;
};

// Version 1.10: the header carries its length and the data area's CRC-32.
class KLibArchiveCreator110 : public KLibArchiveCreator {
public:
    ~KLibArchiveCreator110() override = default;

protected:
    HRESULT WriteHeader(std::uint32_t hashAddend) override;
    HRESULT WriteArchive(const std::vector<std::uint8_t>& index) override;
};

// Version 1.20: a gap of 120 to 179 filler bytes (fragments of the data area)
// follows the header. Its lengths come from the 15-bit generator
// (platform/system/random15.h), which tests seed.
class KLibArchiveCreator120 : public KLibArchiveCreator110 {
public:
    ~KLibArchiveCreator120() override = default;

protected:
    HRESULT WriteHeader(std::uint32_t hashAddend) override;
    HRESULT WriteArchive(const std::vector<std::uint8_t>& index) override;

private:
    bool WriteGap();
};

// A writer of the given version (kArchiveVersion100, 110 or 120; anything
// else gives the newest).
ref_ptr<IKArchiveCreator> NewArchiveCreator(std::int32_t version);
