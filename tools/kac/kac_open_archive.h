// Opening an archive named on the command line, for list and extract.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/archive.h"
#include "kernel/ref_ptr.h"

namespace kac {

// Opens the archive at the UTF-8 path; empty after a message.
ref_ptr<KLibArchive> OpenArchive(const std::string& path);

// Each index entry's full name hash, from the bucket record that covers it;
// nothing for an entry no record covers.
std::vector<std::optional<std::uint64_t>> EntryHashes(const KLibArchive& archive);

// The index entry the member name (Shift-JIS) finds; null when the archive
// holds no member of that name.
const ArchiveIndexEntry* FindEntry(const KLibArchive& archive, const std::string& name);

// Why the member of an entry does not read, as far as the entry tells:
// its kind, where its bytes lie in an archive of `archiveSize` bytes.
std::string DescribeDamage(const KLibArchive& archive, const ArchiveIndexEntry& entry, std::uint64_t archiveSize);

}  // namespace kac
