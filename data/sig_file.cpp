/*
 * Makes and checks a small sidecar file that records a target file's size, CRC and last write
 * time. Make reads the target's facts, computes the CRC, stores the record beside the target and
 * gives the sidecar the target's own file times. Check goes the other way: it derives the target's
 * name from the sidecar's, then compares size, CRC and those file times. Both clear m_error on
 * entry and leave a text there on failure or mismatch.
 */
#include "data/sig_file.h"

#include <cstring>

#include "data/file_stream.h"
#include "data/stream_crc.h"
#include "kernel/string_util.h"
#include "platform/files/file.h"
#include "platform/files/file_facts.h"

namespace {

constexpr char kSuffix[] = ".sig.$";
// Leaves out the terminating zero, giving 6, the number of characters Check cuts off:
// "a.txt.sig.$" becomes "a.txt".
constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;
// The CRC goes through 32-bit streams: it could not cover a larger file.
constexpr std::uint64_t kLargestFile = 0xFFFFFFFFull;

void PutU32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* in) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

// The stored form takes 20 bytes, low byte first: time at 0, size at 8, CRC at 16. Store and Load
// must keep the same offsets, or existing sidecars no longer read back correctly.
struct SidecarRecord {
    std::uint64_t lastWriteTime = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;

    void Store(std::uint8_t* out) const {
        PutU32(out, static_cast<std::uint32_t>(lastWriteTime));
        PutU32(out + 4, static_cast<std::uint32_t>(lastWriteTime >> 32));
        PutU32(out + 8, static_cast<std::uint32_t>(size));
        PutU32(out + 12, static_cast<std::uint32_t>(size >> 32));
        PutU32(out + 16, crc);
    }
    void Load(const std::uint8_t* in) {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        lastWriteTime = GetU32(in) | (static_cast<std::uint64_t>(GetU32(in + 4)) << 32);
        size = GetU32(in + 8) | (static_cast<std::uint64_t>(GetU32(in + 12)) << 32);
        crc = GetU32(in + 16);
    }
};

constexpr char kCrcFailedText[] = "CRC calculation failed. ( StreamCrc )";

struct FileCrcResult {
    bool opened = false;
    // The CRC could not be computed; `crc` means nothing.
    bool failed = false;
    std::uint32_t crc = 0;
};

// The CRC-32 of the file of `size` bytes at the path, telling the progress.
FileCrcResult FileCrc(const char* path, std::uint32_t size, KLibSigFile::ProgressCallback* progress) {
    FileCrcResult result;
    ref_ptr<KLibFileStream> stream = ref_ptr<KLibFileStream>::New();
    result.opened = stream->Open(path, "rb");
    if (!result.opened) return result;
    // Works on the raw stream pointer; being declared after the stream, it is destroyed before it.
    KLibStreamCrc crc(stream.Get(), 0, KLibSigFile::kChunkSize);
    std::uint32_t done = 0;
    while (const std::uint32_t read = crc.Step()) {
        done += read;
        if (progress) progress->Invoke(done, size);
    }
    // A step of 0 ends the loop without telling why, so failure has to be asked for separately.
    result.failed = crc.Failed();
    result.crc = crc.GetCrc();
    return result;
}

}  // namespace

HRESULT KLibSigFile::Make(const char* path, ProgressCallback* progress) {
    m_error.clear();
    const std::string target = path ? path : "";
    // Taken before the content is read: if the target is written to during the calculation, its
    // newer time no longer equals the recorded one, and Check can notice.
    const platform::FileFacts facts = platform::GetFileFacts(target);
    if (!facts.exists) {
        m_error = FormatString("Get file information failed. (FindFirstFile) : 0x%X",
                               static_cast<unsigned>(facts.error));
        return E_FAIL;
    }
    // Refuses to make a sidecar for a sidecar. Both signs are required, so an ordinary file that
    // merely has the record's size is accepted.
    if (facts.size == kRecordSize && target.find(kSuffix) != std::string::npos) {
        m_error = "target file is sigunature file.";
        return E_FAIL;
    }
    FileCrcResult crc;
    // The limit makes the cast to 32 bits lossless. A larger file skips the calculation, leaves
    // opened false and is reported below as an open error.
    if (facts.size <= kLargestFile) crc = FileCrc(target.c_str(), static_cast<std::uint32_t>(facts.size), progress);
    if (!crc.opened) {
        m_error = "Target file Open error. ( FileStream )";
        return E_FAIL;
    }
    // A sidecar holding a CRC of part of the file would later match files
    // that differ from it.
    if (crc.failed) {
        m_error = kCrcFailedText;
        return E_FAIL;
    }
    SidecarRecord record;
    record.crc = crc.crc;
    record.lastWriteTime = facts.lastWriteTime;
    record.size = facts.size;

    const std::string sidecar = target + kSuffix;
    std::uint8_t bytes[kRecordSize];
    record.Store(bytes);
    auto file = platform::File::Open(sidecar, "wb");
    if (!file) {
        m_error = "Signature file Open error. (CreateFile)";
        return E_FAIL;
    }
    // Closing counts towards success, because a write can still fail at that point.
    const bool written = file->Write(bytes, kRecordSize) == kRecordSize && file->Close();
    // The file is let go before it is removed or given its times: an open file may resist removal,
    // and a later close could change the write time.
    file.reset();
    if (!written) {
        // A sidecar cut short would only ever fail its check.
        platform::RemoveFile(sidecar);
        m_error = "Signature file Open error. (CreateFile)";
        return E_FAIL;
    }
    // Check compares the target's write time with the sidecar file's own, so a fresh pair matches
    // only because of this step.
    platform::SetFileTimes(sidecar, facts.lastAccessTime, facts.lastWriteTime);
    return S_OK;
}

int KLibSigFile::Check(const char* sidecarPath, ProgressCallback* progress) {
    m_error.clear();
    const std::string sidecar = sidecarPath ? sidecarPath : "";
    const platform::FileFacts sidecarFacts = platform::GetFileFacts(sidecar);
    auto file = sidecarFacts.exists ? platform::File::Open(sidecar, "rb") : nullptr;
    if (!file) {
        m_error = "Signature file Open error. (CreateFile)";
        return kSidecarBad;
    }
    if (sidecarFacts.size != kRecordSize) {
        m_error = "Invalid Signature file size.";
        return kSidecarBad;
    }
    std::uint8_t bytes[kRecordSize];
    if (file->Read(bytes, kRecordSize) != kRecordSize) {
        m_error = "Signature file Read error. (ReadFile)";
        return kSidecarBad;
    }
    file.reset();
    SidecarRecord record;
    record.Load(bytes);

    // Too short to hold a file name and the suffix: there is no such file.
    const std::string target =
        sidecar.size() > kSuffixLength ? sidecar.substr(0, sidecar.size() - kSuffixLength) : std::string();
    const platform::FileFacts targetFacts = platform::GetFileFacts(target);
    if (!targetFacts.exists) {
        m_error = "Target file Opn error. (FindFirstFile)";
        return kTargetMissing;
    }
    FileCrcResult crc;
    bool crcMatches = false;
    // A target over the limit leaves opened false and ends as kTargetMissing, with the open error
    // text.
    if (targetFacts.size <= kLargestFile) {
        if (targetFacts.size == record.size) {
            crc = FileCrc(target.c_str(), static_cast<std::uint32_t>(targetFacts.size), progress);
            crcMatches = crc.opened && !crc.failed && crc.crc == record.crc;
        } else {
            // A different size is a different file: no CRC is needed.
            crc.opened = platform::File::Open(target, "rb") != nullptr;
        }
    }
    if (!crc.opened) {
        m_error = "Target file Open error.(FileStream)";
        return kTargetMissing;
    }
    // Must come before the comparisons: crcMatches is false here too, and the target would be
    // reported as changed although its CRC is unknown.
    if (crc.failed) {
        m_error = kCrcFailedText;
        return kCrcFailed;
    }
    // Uses the sidecar file's own time, not the one in the record, so a sidecar copied without
    // keeping its time gives kTimeDiffers for an unchanged target.
    const bool timeMatches = targetFacts.lastWriteTime == sidecarFacts.lastWriteTime;
    if (crcMatches && timeMatches) return kMatch;
    if (crcMatches) {
        m_error = "file time not match.";
        return kTimeDiffers;
    }
    // A target of another size also ends here or below, since crcMatches stayed false without a
    // calculation.
    if (timeMatches) {
        m_error = "CRC not match.";
        return kCrcDiffers;
    }
    m_error = "CRC not match. file time notmatch.";
    return kCrcAndTimeDiffer;
}
