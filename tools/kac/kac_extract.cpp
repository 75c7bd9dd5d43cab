#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/copy_stream.h"
#include "data/file_stream.h"
#include "kernel/ref_ptr.h"
#include "platform/cp932.h"
#include "platform/folders.h"
#include "tools/kac/kac_commands.h"
#include "tools/kac/kac_open_archive.h"
#include "tools/kac/kac_support.h"

namespace kac {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The member name with "/" for every separator, its components in order;
// nothing when it is empty, starts with a separator or has a ".." component,
// which could put the file outside the output folder.
std::optional<std::vector<std::string>> SafeComponents(const std::string& name) {
    if (name.empty() || IsSeparator(name[0])) return std::nullopt;
    std::vector<std::string> components(1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (platform::IsLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
            components.back() += name.substr(i, 2);
            ++i;
        } else if (IsSeparator(name[i])) {
            components.emplace_back();
        } else {
            components.back() += name[i];
        }
    }
    for (const std::string& component : components) {
        if (component == "..") return std::nullopt;
    }
    return components;
}

bool WriteMember(IKStream* member, const std::string& folder, const std::vector<std::string>& components) {
    std::string path = folder;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) path += "/" + components[i];
    if (!platform::MakeFolderTree(path)) return false;
    path += "/" + components.back();
    auto file = ref_ptr<KLibFileStream>::New();
    if (!file->Open(path.c_str(), "wb")) return false;
    const std::uint32_t size = member->GetSize();
    member->Seek(0);
    const bool copied = CopyStream(file.Get(), member, size) == size;
    return file->CommitAndClose() && copied;
}

// The names to extract: those given, else every known name the archive holds.
std::optional<std::vector<std::string>> ChooseMembers(const Arguments& arguments, KLibArchive& archive) {
    std::vector<std::string> members;
    for (std::size_t i = 1; i < arguments.positional.size(); ++i) {
        const std::optional<std::string> name = ToEngineText(arguments.positional[i]);
        if (!name) {
            Report("the name has no Shift-JIS form: " + arguments.positional[i]);
            return std::nullopt;
        }
        members.push_back(*name);
    }
    const auto namesOption = arguments.options.find('n');
    if (!members.empty()) return members;
    if (namesOption == arguments.options.end()) {
        Report("name the members to extract, or give their names with -n NAMES");
        return std::nullopt;
    }
    const auto names = LoadNames(namesOption->second, archive.Header().hashAddend);
    if (!names) return std::nullopt;
    std::set<std::uint64_t> present;
    std::size_t unnamed = 0;
    for (const std::optional<std::uint64_t>& hash : EntryHashes(archive)) {
        if (hash) present.insert(*hash);
        if (!hash || !names->contains(*hash)) ++unnamed;
    }
    for (const auto& [hash, name] : *names) {
        if (present.contains(hash)) members.push_back(name);
    }
    if (unnamed > 0) Report(std::to_string(unnamed) + " entries have no known name and are left out");
    return members;
}

}  // namespace

int RunExtract(const std::vector<std::string>& args) {
    Arguments arguments;
    if (!ParseArguments(args, "nC", arguments)) return 1;
    if (arguments.positional.empty()) {
        Report("usage: kac extract [-n NAMES] [-C DIR] ARCHIVE [MEMBER...]");
        return 1;
    }
    const auto folderOption = arguments.options.find('C');
    const std::string folderText = folderOption == arguments.options.end() ? "." : folderOption->second;
    const std::optional<std::string> folder = ToEngineText(folderText);
    if (!folder) {
        Report("the path has no Shift-JIS form: " + folderText);
        return 1;
    }
    ref_ptr<KLibArchive> archive = OpenArchive(arguments.positional[0]);
    if (!archive) return 1;
    const std::optional<std::vector<std::string>> members = ChooseMembers(arguments, *archive);
    if (!members) return 1;

    bool failed = false;
    for (const std::string& name : *members) {
        const std::optional<std::vector<std::string>> components = SafeComponents(name);
        if (!components) {
            Report("refused: the name leaves the output folder: " + ToTerminal(name));
            failed = true;
            continue;
        }
        IKStream* raw = nullptr;
        if (FAILED(archive->OpenMember(name.c_str(), &raw)) || !raw) {
            Report("cannot open the member " + ToTerminal(name));
            failed = true;
            continue;
        }
        ref_ptr<IKStream> member;
        member.ResetCom(raw);
        raw->Release();
        if (!WriteMember(member.Get(), *folder, *components)) {
            Report("cannot write the member " + ToTerminal(name));
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

}  // namespace kac
