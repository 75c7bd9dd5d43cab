// The desktop's trash (the freedesktop.org trash layout) and the free space
// of a file system. Paths are engine paths (CP932).
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Moves a regular file into the trash of the user: "$XDG_DATA_HOME/Trash"
// when the file lies on that file system, else "$topdir/.Trash-$uid" of the
// file's own file system. Its ".trashinfo" record is made first, exclusively,
// with the percent-encoded path and the deletion time. False (the file stays
// where it was) for anything but a regular file, a symbolic link included,
// or when no trash can take it.
bool MoveFileToTrash(std::string_view enginePath);

// The bytes this user may still write on the file system holding the path;
// 0 when the query fails.
std::uint64_t FreeSpaceOf(std::string_view enginePath);

// For tests: while set, the trash never uses a top-level trash folder, as
// when the file system has none that can be made.
void SetTopLevelTrashAllowedForTesting(bool allowed);

}  // namespace platform
