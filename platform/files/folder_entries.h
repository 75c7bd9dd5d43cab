// What lies at a path, and the names inside a folder, as the engine sees
// them (CP932). Used by the virtual file system's name lookup and by the
// archive tool's walk over a folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class EntryKind { Missing, File, Folder, Other };

// The kind of the entry at an engine path, symbolic links followed. An empty
// path is missing.
EntryKind GetEntryKind(std::string_view cp932Path);

struct FolderEntry {
    std::string osName;     // as the OS gives it (UTF-8)
    std::string name;       // converted to CP932
    bool convertible;       // false when the name has no exact CP932 form
    EntryKind kind;         // symbolic links followed
    bool symbolicLink = false;  // the entry itself is a symbolic link
};

// Which file an entry is, links followed: equal for two paths of one file.
struct EntryIdentity {
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    bool operator==(const EntryIdentity&) const = default;
};
// Nothing when nothing lies at the path.
std::optional<EntryIdentity> IdentityOf(std::string_view cp932Path);

// The entries of a folder ("." and ".." left out) in byte order of their OS
// names; an empty path is the working folder. Nothing when the folder cannot
// be read.
std::optional<std::vector<FolderEntry>> ListFolder(std::string_view cp932Folder);

}  // namespace platform
