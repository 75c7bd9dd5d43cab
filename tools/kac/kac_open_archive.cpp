#include "tools/kac/kac_open_archive.h"

#include "data/file_stream.h"
#include "tools/kac/kac_support.h"

namespace kac {

ref_ptr<KLibArchive> OpenArchive(const std::string& path) {
    const std::optional<std::string> enginePath = ToEngineText(path);
    if (!enginePath) {
        Report("the path has no Shift-JIS form: " + path);
        return {};
    }
    auto file = ref_ptr<KLibFileStream>::New();
    if (!file->Open(enginePath->c_str(), "rb")) {
        Report("cannot read " + path);
        return {};
    }
    auto archive = ref_ptr<KLibArchive>::New();
    if (FAILED(archive->Open(file.Get()))) {
        Report("not a sound resource archive: " + path);
        return {};
    }
    return archive;
}

std::vector<std::optional<std::uint64_t>> EntryHashes(const KLibArchive& archive) {
    const std::vector<ArchiveIndexEntry>& entries = archive.Entries();
    std::vector<std::optional<std::uint64_t>> hashes(entries.size());
    for (const ArchiveBucketRecord& bucket : archive.BucketRecords()) {
        for (std::uint32_t i = bucket.first; i < bucket.first + bucket.count && i < entries.size(); ++i)
            hashes[i] = FullHash(bucket.key, entries[i]);
    }
    return hashes;
}

}  // namespace kac
