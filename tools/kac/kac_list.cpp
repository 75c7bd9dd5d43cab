/*
 * Prints what a resource archive holds: a summary of its header, then one row for each index
 * entry. RunList opens the archive, loads the optional names file, prints both parts and only then
 * turns the data CRC result into the exit status, so an archive with a bad CRC is still listed in
 * full. Names come solely from the names file, matched by hash; without one the name column stays
 * empty.
 */
#include <cinttypes>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/file_stream.h"
#include "kernel/ref_ptr.h"
#include "tools/kac/kac_commands.h"
#include "tools/kac/kac_open_archive.h"
#include "tools/kac/kac_support.h"

namespace kac {

namespace {

// Any version other than the two tested constants is shown as 1.20.
const char* VersionText(std::int32_t version) {
    switch (version) {
        case kArchiveVersion100:
            return "1.00";
        case kArchiveVersion110:
            return "1.10";
        default:
            return "1.20";
    }
}

// Words for the result of KLibArchive::Verify; RunList judges the same number again for the exit
// status.
const char* VerifyText(std::int32_t result) {
    switch (result) {
        case 0:
            return "matches";
        case 1:
            return "differs";
        case -1:
            return "none";
        default:
            return "cannot be checked";
    }
}

// An unknown kind is shown by its number, such as "kind 7", so that a damaged entry can still be
// listed.
std::string KindText(std::uint32_t kind) {
    if (kind == kArchiveStored) return "stored";
    if (kind == kArchiveDeflated) return "deflated";
    return "kind " + std::to_string(kind);
}

// The summary; gives the data CRC check's result.
std::int32_t PrintSummary(KLibArchive& archive) {
    const KLibArchiveHeader& header = archive.Header();
    const std::int32_t verified = archive.Verify(nullptr);
    std::printf("version      %s\n", VersionText(archive.GetVersion()));
    std::printf("time stamp   %s (%" PRIu64 ")\n", FormatFileTime(header.timeStamp).c_str(), header.timeStamp);
    std::printf("entries      %" PRIu32 "\n", header.entryCount);
    std::printf("buckets      %" PRIu32 "\n", header.bucketCount);
    std::printf("hash addend  %" PRIu32 "\n", header.hashAddend);
    std::printf("data CRC     %s\n", VerifyText(verified));
    return verified;
}

void PrintEntries(KLibArchive& archive, const std::map<std::uint64_t, std::string>& names) {
    // Runs parallel to Entries(), so one index serves both.
    const std::vector<std::optional<std::uint64_t>> hashes = EntryHashes(archive);
    std::printf("%-16s  %-8s  %10s  %10s  %10s  %s\n", "hash", "kind", "head/size", "offset", "stored", "name");
    const std::vector<ArchiveIndexEntry>& entries = archive.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ArchiveIndexEntry& entry = entries[i];
        // Sixteen dashes fill the hash column for an entry that no bucket covers.
        std::string hashText(16, '-');
        std::string name;
        if (hashes[i]) {
            // Sixteen hexadecimal digits and the terminating zero.
            char text[17];
            std::snprintf(text, sizeof(text), "%016" PRIX64, *hashes[i]);
            hashText = text;
            if (const auto found = names.find(*hashes[i]); found != names.end()) name = ToTerminal(found->second);
        }
        // The widths repeat those of the heading row above and must change together with them.
        std::printf("%s  %-8s  %10" PRIu32 "  %10" PRIu32 "  %10" PRIu32 "  %s\n", hashText.c_str(),
                    KindText(entry.kind).c_str(), entry.length, entry.offset, entry.storedSize, name.c_str());
    }
}

}  // namespace

int RunList(const std::vector<std::string>& args) {
    Arguments arguments;
    if (!ParseArguments(args, "n", arguments)) return 1;
    if (arguments.positional.size() != 1) {
        ReportUsage("kac list [-n NAMES] ARCHIVE");
        return 1;
    }
    ref_ptr<KLibArchive> archive = OpenArchive(arguments.positional[0]);
    if (!archive) return 1;
    std::map<std::uint64_t, std::string> names;
    if (const auto found = arguments.options.find('n'); found != arguments.options.end()) {
        // Has to wait for the open archive, whose header holds the addend the names are hashed
        // with.
        auto loaded = LoadNames(found->second, archive->Header().hashAddend);
        if (!loaded) return 1;
        names = std::move(*loaded);
    }
    const std::int32_t verified = PrintSummary(*archive);
    PrintEntries(*archive, names);
    // Output is buffered, so a failed write may show only here; a listing that did not get out
    // must not end in success.
    if (std::fflush(stdout) != 0) return 1;
    // Version 1.00 has no CRC (-1); a differing or uncheckable one is a fault.
    if (verified == 1) {
        Report("damaged: the data CRC differs from the one in the header of " + arguments.positional[0]);
        return 1;
    }
    if (verified < -1) {
        Report("the data CRC of " + arguments.positional[0] + " cannot be checked");
        return 1;
    }
    return 0;
}

}  // namespace kac
