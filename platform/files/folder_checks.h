// What a game needs to know before it takes a folder the player named as the
// place for its saves: whether the folder is there and readable, lies on a
// local fixed file system, may be written, and really takes a new file and
// a new folder. Paths are CP932 engine paths; nothing here starts a shell.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct FolderState {
    bool readable = false;  // the path's attributes could be read
    int error = 0;          // errno of the failed look-up
    bool isFolder = false;
    bool readOnly = false;  // no write permission for the user, or a read-only mount
};

// The attributes of what lies at the path (links followed).
FolderState GetFolderState(std::string_view cp932Path);

// The nearest existing folder of the path lies on a local file system that
// is not removable: network and user-space file systems (NFS, SMB/CIFS,
// SMB2, AFS, Coda, NCP, 9P, FUSE) and mounts under "/media/" or
// "/run/media/" are not.
bool IsOnLocalFixedDrive(std::string_view cp932Path);

// The mount point holding an OS path, from a mount table in the form of
// "/proc/self/mountinfo" (the mount point is a line's fifth field, with
// blanks, tabs, line breaks and backslashes written as three octal digits
// after a backslash): the longest mount point the path lies at or below; "/"
// when no line names one.
std::string MountPointIn(std::istream& table, const std::string& osPath);

// "/" itself and folders at or below the system's own folders (/bin, /boot,
// /dev, /etc, /lib*, /proc, /run, /sbin, /sys, /usr, /var).
bool IsSystemFolder(std::string_view cp932Path);

// Makes the folder with every missing parent; 0 when the folder is there
// afterwards, else the errno of the step that failed.
int MakeFolderTreeError(std::string_view cp932Path);

enum class WriteProbe { Written, FileFailed, FolderFailed };

// Creates a file exclusively (never through a link) under a fresh name of
// 16 characters drawn with `draw` from [a-zA-Z0-9], closes and removes it,
// then makes and removes a folder under another fresh name. Only what the
// probe made is removed.
WriteProbe ProbeFolderWrites(std::string_view cp932Path, const std::function<std::uint32_t()>& draw);

// The login name of the real user from the password database, in CP932;
// nothing when it cannot be read or has no CP932 form.
std::optional<std::string> LoginUserName();

}  // namespace platform
