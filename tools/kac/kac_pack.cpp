/*
 * Turns a folder into an archive in two stages: first everything that can be refused early
 * (options, paths, clashing names) is checked, then the members are streamed into a temporary file
 * that is renamed over the target. RunPack drives the order: the file list is complete before the
 * temporary file is opened, and the rename comes only after the writer has finished and the file
 * is committed. The helpers report their own failures, so RunPack mostly turns an empty or false
 * result into status 1.
 */
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "data/archive_creator.h"
#include "data/archive_format.h"
#include "data/file_stream.h"
#include "kernel/ref_ptr.h"
#include "platform/files/file.h"
#include "platform/files/folder_entries.h"
#include "tools/kac/kac_commands.h"
#include "tools/kac/kac_support.h"

namespace kac {

namespace {

// The initial values stand for options left out: version 1.10, addend 0, storage chosen by the
// name's extension.
struct PackSettings {
    std::int32_t version = kArchiveVersion110;
    std::uint32_t addend = 0;
    std::int32_t mode = kArchiveModeByExtension;
};

std::optional<PackSettings> ReadSettings(const Arguments& arguments) {
    PackSettings settings;
    if (const auto found = arguments.options.find('v'); found != arguments.options.end()) {
        // The text must match a key exactly, so "1.1" is refused although 1.10 is known.
        const std::map<std::string, std::int32_t> versions{
            {"1.00", kArchiveVersion100}, {"1.10", kArchiveVersion110}, {"1.20", kArchiveVersion120}};
        const auto version = versions.find(found->second);
        if (version == versions.end()) {
            Report("unknown version " + found->second + " (1.00, 1.10 or 1.20)");
            return std::nullopt;
        }
        settings.version = version->second;
    }
    if (const auto found = arguments.options.find('k'); found != arguments.options.end()) {
        const std::optional<std::uint32_t> addend = ParseNumber(found->second);
        if (!addend) {
            Report("the hash addend is not a 32-bit number: " + found->second);
            return std::nullopt;
        }
        settings.addend = *addend;
    }
    if (const auto found = arguments.options.find('m'); found != arguments.options.end()) {
        const std::optional<std::uint32_t> mode = ParseNumber(found->second);
        // ParseNumber accepts no minus sign, so checking the upper bound is enough to keep the
        // mode within 0 to 5 and the cast below lossless.
        if (!mode || *mode > static_cast<std::uint32_t>(kArchiveModeHead102400)) {
            Report("unknown storage mode " + found->second + " (0 to 5; \"kac --help\" tells them)");
            return std::nullopt;
        }
        settings.mode = static_cast<std::int32_t>(*mode);
    }
    return settings;
}

// Two files whose names normalise alike would leave one of them unreachable.
bool NamesDistinct(const std::vector<FolderFile>& files, std::uint32_t addend) {
    // Keyed by the same hash and addend the archive is built with, so two different names that
    // merely collide are refused as well. The map points into `files` and must not outlive it.
    std::map<std::uint64_t, const FolderFile*> seen;
    for (const FolderFile& file : files) {
        // On a clash emplace keeps the earlier file, which is how the message can name both.
        const auto [found, added] = seen.emplace(ArchiveNameHash(file.memberName, addend), &file);
        if (!added) {
            Report("the member names of " + found->second->relative + " and " + file.relative +
                   " are the same after normalisation");
            return false;
        }
    }
    return true;
}

// The folder a path names its file in (UTF-8): up to the last "/", or the
// working folder.
std::string FolderOf(const std::string& path) {
    // "out/a.kac" gives "out", "a.kac" gives "." and "/a.kac" gives "/", where cutting at the
    // slash would leave nothing.
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The archive and its temporary file, where they exist already: a folder
// that holds them is packed without them.
std::vector<platform::EntryIdentity> OutputIdentities(const std::string& archive, const std::string& temporary) {
    // Files are matched by identity, not by spelling, so the archive is recognised even when the
    // walk reaches it by another path. A path without an identity adds nothing.
    std::vector<platform::EntryIdentity> identities;
    for (const std::string* path : {&archive, &temporary})
        if (const auto identity = platform::IdentityOf(*path)) identities.push_back(*identity);
    return identities;
}

// Messages name the archive (`shown`, UTF-8), never the temporary file it is
// written through.
bool WriteArchive(const std::string& temporary, const std::string& shown, const std::vector<FolderFile>& files,
                  const PackSettings& settings) {
    auto output = ref_ptr<KLibFileStream>::New();
    if (!output->Open(temporary.c_str(), "wb")) {
        // Kept at once, because building the message may change errno.
        const int error = errno;
        Report("cannot write " + shown + ": " + std::strerror(error));
        return false;
    }
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(settings.version);
    if (FAILED(creator->Begin(output.Get(), nullptr, settings.addend))) {
        Report("cannot write " + shown + ": the archive writer did not start");
        return false;
    }
    // Members go in as CollectFiles sorted them, so their order does not depend on how the system
    // lists a folder.
    for (const FolderFile& file : files) {
        auto input = ref_ptr<KLibFileStream>::New();
        if (!input->Open(file.path.c_str(), "rb")) {
            Report("cannot read " + file.relative);
            return false;
        }
        if (FAILED(creator->AddMember(file.memberName.c_str(), input.Get(), settings.mode))) {
            Report("cannot add " + file.relative);
            return false;
        }
    }
    if (FAILED(creator->Finish(nullptr))) {
        Report("cannot write " + shown + ": the archive writer failed");
        return false;
    }
    // Has to follow Finish and be checked before the rename: buffered bytes may fail to reach the
    // disk only here.
    if (!output->CommitAndClose()) {
        Report("cannot write " + shown + ": the disk did not take it whole");
        return false;
    }
    return true;
}

}  // namespace

int RunPack(const std::vector<std::string>& args) {
    Arguments arguments;
    if (!ParseArguments(args, "vkm", arguments)) return 1;
    if (arguments.positional.size() != 2) {
        ReportUsage("kac pack [-v 1.00|1.10|1.20] [-k ADDEND] [-m MODE] ARCHIVE FOLDER");
        return 1;
    }
    const std::optional<PackSettings> settings = ReadSettings(arguments);
    if (!settings) return 1;
    const std::optional<std::string> archive = ToEngineText(arguments.positional[0]);
    if (!archive) {
        Report("the path has no Shift-JIS form: " + arguments.positional[0]);
        return 1;
    }
    const std::string& shown = arguments.positional[0];
    const std::string folder = FolderOf(shown);
    if (platform::GetEntryKind(ToEngineText(folder).value_or("")) != platform::EntryKind::Folder) {
        Report("cannot write " + shown + ": there is no folder " + folder);
        return 1;
    }
    // The archive replaces the old one only once it is complete.
    const std::string temporary = *archive + ".kac-part";
    // A temporary file left by an earlier run may lie inside the folder, so it is left out along
    // with the old archive.
    const std::optional<std::vector<FolderFile>> files =
        CollectFiles(arguments.positional[1], OutputIdentities(*archive, temporary));
    if (!files || !NamesDistinct(*files, settings->addend)) return 1;

    // A failure may leave a partial temporary file, which is removed here; the old archive has not
    // been touched yet.
    if (!WriteArchive(temporary, shown, *files, *settings)) {
        platform::RemoveFile(temporary);
        return 1;
    }
    if (!platform::RenameFile(temporary, *archive)) {
        Report("cannot write " + shown + ": the old archive was not replaced: " + std::strerror(errno));
        platform::RemoveFile(temporary);
        return 1;
    }
    return 0;
}

}  // namespace kac
