/*
 * Opens archives for the commands, rebuilds the full name hashes of their entries and puts
 * failures into words. The index splits a hash between bucket and entry, so EntryHashes joins the
 * two again and FindEntry searches the result.
 */
#include "tools/kac/kac_open_archive.h"

#include <cstring>

#include "data/file_stream.h"
#include "platform/files/file_facts.h"
#include "tools/kac/kac_support.h"

namespace kac {

namespace {

// Called after a failed open to find the likeliest reason, the system's own error text coming
// first where there is one.
std::string WhyUnreadable(const std::string& enginePath) {
    const platform::FileFacts facts = platform::GetFileFacts(enginePath);
    if (!facts.exists) return facts.error != 0 ? std::strerror(facts.error) : "no such file";
    if (facts.isFolder) return "it is a folder";
    return "the file does not open for reading";
}

}  // namespace

// Gives null on failure, with the message already reported, so callers only need to stop.
ref_ptr<KLibArchive> OpenArchive(const std::string& path) {
    const std::optional<std::string> enginePath = ToEngineText(path);
    if (!enginePath) {
        Report("the path has no Shift-JIS form: " + path);
        return {};
    }
    auto file = ref_ptr<KLibFileStream>::New();
    if (!file->Open(enginePath->c_str(), "rb")) {
        Report("cannot read " + path + ": " + WhyUnreadable(*enginePath));
        return {};
    }
    auto archive = ref_ptr<KLibArchive>::New();
    if (FAILED(archive->Open(file.Get()))) {
        Report("not a resource archive, or its header or index is damaged: " + path);
        return {};
    }
    return archive;
}

std::vector<std::optional<std::uint64_t>> EntryHashes(const KLibArchive& archive) {
    const std::vector<ArchiveIndexEntry>& entries = archive.Entries();
    std::vector<std::optional<std::uint64_t>> hashes(entries.size());
    for (const ArchiveBucketRecord& bucket : archive.BucketRecords()) {
        // The second bound keeps a damaged bucket from reaching past the index; entries no bucket
        // covers stay without a hash.
        for (std::uint32_t i = bucket.first; i < bucket.first + bucket.count && i < entries.size(); ++i)
            hashes[i] = FullHash(bucket.key, entries[i]);
    }
    return hashes;
}

const ArchiveIndexEntry* FindEntry(const KLibArchive& archive, const std::string& name) {
    const std::uint64_t hash = ArchiveNameHash(name, archive.Header().hashAddend);
    const std::vector<std::optional<std::uint64_t>> hashes = EntryHashes(archive);
    for (std::size_t i = 0; i < hashes.size(); ++i)
        if (hashes[i] == hash) return &archive.Entries()[i];
    return nullptr;
}

std::string DescribeDamage(const KLibArchive& archive, const ArchiveIndexEntry& entry, std::uint64_t archiveSize) {
    if (entry.kind != kArchiveStored && entry.kind != kArchiveDeflated)
        return "unknown storage kind " + std::to_string(entry.kind);
    // Clamped to 0, since the unsigned subtraction would wrap for a file shorter than its data
    // start.
    const std::uint64_t dataSize = archiveSize > archive.DataStart() ? archiveSize - archive.DataStart() : 0;
    // Added in 64 bits so that large values cannot wrap. With 800 data bytes, offset 700 and
    // stored size 150 reach 850, past the end.
    if (std::uint64_t{entry.offset} + entry.storedSize > dataSize) return "its bytes lie past the end of the archive";
    if (entry.kind == kArchiveDeflated)
        return "its deflated bytes do not unpack to the " + std::to_string(entry.length) + " bytes its entry names";
    return "its stored bytes do not read";
}

}  // namespace kac
