/*
 * Tells what lies at an engine path and lists folders through stat, lstat and readdir. A CP932
 * path is turned into its OS form first, and the work goes on with OS names from there; the
 * listing converts each name back, so an entry carries both forms. Single paths and listed entries
 * get their kind from the same helper, so the two ways of asking agree.
 */
#include "platform/files/folder_entries.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/text/cp932.h"
#include "platform/text/os_path.h"

namespace platform {
namespace {

// stat follows links, so a link to a folder is a Folder and a dangling link is Missing, as is a
// path that stat fails on for another reason.
EntryKind KindOfOsPath(const std::string& osPath) {
    struct stat info {};
    if (osPath.empty() || stat(osPath.c_str(), &info) != 0) return EntryKind::Missing;
    if (S_ISREG(info.st_mode)) return EntryKind::File;
    if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
    return EntryKind::Other;
}

// Closes the folder stream however the listing ends.
class FolderStream {
public:
    explicit FolderStream(const std::string& osPath) : m_dir(opendir(osPath.c_str())) {}
    ~FolderStream() {
        if (m_dir) closedir(m_dir);
    }
    // A copy would close the same stream twice.
    FolderStream(const FolderStream&) = delete;
    FolderStream& operator=(const FolderStream&) = delete;

    DIR* Get() const { return m_dir; }

private:
    DIR* m_dir;
};

}  // namespace

EntryKind GetEntryKind(std::string_view cp932Path) {
    if (cp932Path.empty()) return EntryKind::Missing;
    return KindOfOsPath(ToOsPath(cp932Path));
}

std::optional<EntryIdentity> IdentityOf(std::string_view cp932Path) {
    struct stat info {};
    if (cp932Path.empty() || stat(ToOsPath(cp932Path).c_str(), &info) != 0) return std::nullopt;
    // Node numbers are unique only within one device, so both are needed.
    return EntryIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<std::vector<FolderEntry>> ListFolder(std::string_view cp932Folder) {
    std::string osFolder = cp932Folder.empty() ? std::string(".") : ToOsPath(cp932Folder);
    FolderStream folder(osFolder);
    if (!folder.Get()) return std::nullopt;
    // Names are appended directly below: "saves" becomes "saves/", while "/" stays as it is.
    if (osFolder.back() != '/') osFolder += '/';

    std::vector<FolderEntry> entries;
    while (const dirent* entry = readdir(folder.Get())) {
        const std::string osName = entry->d_name;
        if (osName == "." || osName == "..") continue;
        std::string name = Utf8ToCp932(osName);
        // The conversion marks what it cannot map with "?": only a name that
        // comes back unchanged has an exact CP932 form.
        const bool convertible = Cp932ToUtf8(name) == osName;
        const std::string osPath = osFolder + osName;
        // lstat looks at the entry itself. A dangling link is therefore still listed, with kind
        // Missing and the link flag set.
        struct stat own {};
        const bool link = lstat(osPath.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
        entries.push_back({osName, std::move(name), convertible, KindOfOsPath(osPath), link});
    }
    // readdir promises no order; sorting makes the result repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.osName < b.osName; });
    return entries;
}

}  // namespace platform
