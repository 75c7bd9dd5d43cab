#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "data/archive_creator.h"
#include "data/archive_format.h"
#include "data/file_stream.h"
#include "kernel/ref_ptr.h"
#include "platform/file.h"
#include "tools/kac/kac_commands.h"
#include "tools/kac/kac_support.h"

namespace kac {

namespace {

struct PackSettings {
    std::int32_t version = kArchiveVersion110;
    std::uint32_t addend = 0;
    std::int32_t mode = kArchiveModeByExtension;
};

std::optional<PackSettings> ReadSettings(const Arguments& arguments) {
    PackSettings settings;
    if (const auto found = arguments.options.find('v'); found != arguments.options.end()) {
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
        if (!mode || *mode > 0x7FFFFFFF) {
            Report("the storage mode is not a number: " + found->second);
            return std::nullopt;
        }
        settings.mode = static_cast<std::int32_t>(*mode);
    }
    return settings;
}

// Two files whose names normalise alike would leave one of them unreachable.
bool NamesDistinct(const std::vector<FolderFile>& files, std::uint32_t addend) {
    std::map<std::uint64_t, const FolderFile*> seen;
    for (const FolderFile& file : files) {
        const auto [found, added] = seen.emplace(ArchiveNameHash(file.memberName, addend), &file);
        if (!added) {
            Report("the member names of " + found->second->relative + " and " + file.relative +
                   " are the same after normalisation");
            return false;
        }
    }
    return true;
}

bool WriteArchive(const std::string& temporary, const std::vector<FolderFile>& files, const PackSettings& settings) {
    auto output = ref_ptr<KLibFileStream>::New();
    if (!output->Open(temporary.c_str(), "wb")) {
        Report("cannot write " + ToTerminal(temporary));
        return false;
    }
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(settings.version);
    if (FAILED(creator->Begin(output.Get(), nullptr, settings.addend))) {
        Report("cannot start the archive");
        return false;
    }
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
        Report("writing the archive failed");
        return false;
    }
    if (!output->CommitAndClose()) {
        Report("writing " + ToTerminal(temporary) + " failed");
        return false;
    }
    return true;
}

}  // namespace

int RunPack(const std::vector<std::string>& args) {
    Arguments arguments;
    if (!ParseArguments(args, "vkm", arguments)) return 1;
    if (arguments.positional.size() != 2) {
        Report("usage: kac pack [-v 1.00|1.10|1.20] [-k ADDEND] [-m MODE] ARCHIVE FOLDER");
        return 1;
    }
    const std::optional<PackSettings> settings = ReadSettings(arguments);
    if (!settings) return 1;
    const std::optional<std::string> archive = ToEngineText(arguments.positional[0]);
    if (!archive) {
        Report("the path has no Shift-JIS form: " + arguments.positional[0]);
        return 1;
    }
    const std::optional<std::vector<FolderFile>> files = CollectFiles(arguments.positional[1]);
    if (!files || !NamesDistinct(*files, settings->addend)) return 1;

    // The archive replaces the old one only once it is complete.
    const std::string temporary = *archive + ".kac-part";
    if (!WriteArchive(temporary, *files, *settings)) {
        platform::RemoveFile(temporary);
        return 1;
    }
    if (!platform::RenameFile(temporary, *archive)) {
        Report("cannot replace " + arguments.positional[0]);
        platform::RemoveFile(temporary);
        return 1;
    }
    return 0;
}

}  // namespace kac
