/*
 * Unpacks members of a resource archive into a folder, either the ones named on the command line
 * or those a names file can identify. RunExtract opens the archive, settles the list of names and
 * makes the output folder, then takes each name through splitting into checked path components,
 * finding its index entry and copying its stream to a new file. A failure during setup ends the
 * run at once, while a failure on one member is reported and remembered so that the others still
 * come out.
 */
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/archive.h"
#include "kernel/ref_ptr.h"
#include "platform/text/cp932.h"
#include "platform/files/file_beneath.h"
#include "platform/files/file_facts.h"
#include "platform/files/folders.h"
#include "tools/kac/kac_commands.h"
#include "tools/kac/kac_open_archive.h"
#include "tools/kac/kac_support.h"

namespace kac {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The member name's components in order, "/" and "\\" both separating
// (empty and "." components dropped); nothing when it is empty, starts with
// a separator or has a ".." component, which could put the file outside the
// output folder.
std::optional<std::vector<std::string>> SafeComponents(const std::string& name) {
    if (name.empty() || IsSeparator(name[0])) return std::nullopt;
    // Starts with one empty component so that back() is valid from the first byte; each separator
    // then opens another.
    std::vector<std::string> components(1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A Shift-JIS trail byte can have the value of a backslash (0x95 0x5C is one character),
        // so a lead byte takes the next byte along unexamined; otherwise such a name would be
        // split inside a character.
        if (platform::IsLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
            components.back() += name.substr(i, 2);
            ++i;
        } else if (IsSeparator(name[i])) {
            components.emplace_back();
        } else {
            components.back() += name[i];
        }
    }
    // Doubled and trailing separators leave empty components: "a//b/./c/" becomes a, b, c.
    std::erase_if(components, [](const std::string& component) { return component.empty() || component == "."; });
    // One ".." refuses the whole name, even "a/../b", which would stay inside, because nothing is
    // resolved here.
    for (const std::string& component : components) {
        if (component == "..") return std::nullopt;
    }
    // A name such as "./" passes the first test but has nothing left to name a file.
    if (components.empty()) return std::nullopt;
    return components;
}

// Copies the member into a new file below the folder, never through a
// symbolic link there. A message names the member and the reason when it
// does not work.
bool WriteMember(IKStream* member, const std::string& folder, const std::vector<std::string>& components,
                 const std::string& name) {
    platform::FileBeneath::Outcome outcome = platform::FileBeneath::Create(folder, components);
    if (outcome.status == platform::FileBeneath::Status::Refused) {
        Report("refused " + ToTerminal(name) + ": " + ToTerminal(outcome.detail) +
               " in the output folder is a symbolic link or no regular file, which is never written through");
        return false;
    }
    if (!outcome.file) {
        Report("cannot write " + ToTerminal(name) + ": " + outcome.detail);
        return false;
    }
    const std::uint32_t size = member->GetSize();
    member->Seek(0);
    std::vector<char> buffer(64 * 1024);
    // Copies at most 64 KiB at a time: 150000 bytes go as 65536, 65536 and 18928. An empty member
    // skips the loop and leaves an empty file.
    for (std::uint32_t copied = 0; copied < size;) {
        const std::uint32_t chunk = std::min<std::uint32_t>(size - copied, static_cast<std::uint32_t>(buffer.size()));
        if (member->Read(buffer.data(), chunk) != chunk) {
            Report("damaged: " + ToTerminal(name) + ": its bytes end early");
            return false;
        }
        if (!outcome.file->Write(buffer.data(), chunk)) {
            Report("cannot write " + ToTerminal(name) + ": the disk took less than was written");
            return false;
        }
        copied += chunk;
    }
    // Buffered data may fail only when it is flushed, so the member does not count as written
    // until Close has worked.
    if (!outcome.file->Close()) {
        Report("cannot write " + ToTerminal(name) + ": the file did not reach the disk");
        return false;
    }
    return true;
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
    // Names given outright win: a -n file is then not even loaded.
    if (!members.empty()) return members;
    if (namesOption == arguments.options.end()) {
        Report("name the members to extract, or give their names with -n NAMES");
        return std::nullopt;
    }
    // The addend goes into the name hashes, so the list must be hashed with this archive's own
    // value before the two can be compared.
    const auto names = LoadNames(namesOption->second, archive.Header().hashAddend);
    if (!names) return std::nullopt;
    std::set<std::uint64_t> present;
    std::size_t unnamed = 0;
    for (const std::optional<std::uint64_t>& hash : EntryHashes(archive)) {
        if (hash) present.insert(*hash);
        // Counts entries that no bucket covers as well as those whose hash the list lacks.
        if (!hash || !names->contains(*hash)) ++unnamed;
    }
    // Walking the list instead of the entries gives a name once even if several entries share its
    // hash; listed names the archive lacks are passed over silently.
    for (const auto& [hash, name] : *names) {
        if (present.contains(hash)) members.push_back(name);
    }
    // Only a notice: entries left out this way do not change the exit status.
    if (unnamed > 0) Report(std::to_string(unnamed) + " entries have no known name and are left out");
    return members;
}

}  // namespace

int RunExtract(const std::vector<std::string>& args) {
    Arguments arguments;
    if (!ParseArguments(args, "nC", arguments)) return 1;
    if (arguments.positional.empty()) {
        ReportUsage("kac extract [-n NAMES] [-C DIR] ARCHIVE [MEMBER...]");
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
    // Settled before the output folder is made, so an unusable name or list leaves no new folder
    // behind.
    const std::optional<std::vector<std::string>> members = ChooseMembers(arguments, *archive);
    if (!members) return 1;

    // The output folder itself is the user's choice, a link or not; below
    // it nothing is followed.
    if (!platform::MakeFolderTree(*folder)) {
        Report("cannot make the output folder " + folderText);
        return 1;
    }
    // Used only by DescribeDamage, to tell whether a member's bytes lie past the end.
    const std::uint64_t archiveSize = platform::GetFileFacts(ToEngineText(arguments.positional[0]).value_or("")).size;
    bool failed = false;
    for (const std::string& name : *members) {
        const std::optional<std::vector<std::string>> components = SafeComponents(name);
        if (!components) {
            Report("refused " + ToTerminal(name) + ": the name leaves the output folder");
            failed = true;
            continue;
        }
        const ArchiveIndexEntry* entry = FindEntry(*archive, name);
        if (!entry) {
            Report("not in the archive: " + ToTerminal(name));
            failed = true;
            continue;
        }
        IKStream* raw = nullptr;
        if (FAILED(archive->OpenMember(name.c_str(), &raw)) || !raw) {
            Report("damaged: " + ToTerminal(name) + ": " + DescribeDamage(*archive, *entry, archiveSize));
            failed = true;
            continue;
        }
        ref_ptr<IKStream> member;
        member.ResetCom(raw);
        // Gives back the reference that came with raw, only after the ref_ptr has taken hold of
        // the stream.
        raw->Release();
        if (!WriteMember(member.Get(), *folder, *components, name)) failed = true;
    }
    return failed ? 1 : 0;
}

}  // namespace kac
