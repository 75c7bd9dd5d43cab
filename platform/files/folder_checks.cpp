/*
 * Answers questions about a folder by asking the OS directly: attributes, file system type, mount
 * point, and a trial creation of a file and a folder. Paths are converted to the OS's form first,
 * and prefix tests then compare whole components. The drive check climbs to something that exists,
 * looks at its file system type and then searches the mount table. The write probe draws unused
 * names and creates exclusively, so it removes nothing it did not make.
 */
#include "platform/files/folder_checks.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/text/cp932.h"
#include "platform/text/os_path.h"

namespace platform {

namespace {

// The draw is taken modulo sizeof minus 1, which is 62, so the terminating zero is never picked.
constexpr char kNameCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kNameLength = 16;
// Bounds the search, so a draw that keeps repeating a taken name ends in failure instead of an
// endless loop.
constexpr int kMostNameDraws = 100;

// statfs magic numbers of file systems that are not local fixed ones.
constexpr std::int64_t kRemoteTypes[] = {
    0x6969,                  // NFS
    0x517B,                  // SMB
    0xFF534D42,              // CIFS
    0xFE534D42,              // SMB2
    0x5346414F,              // AFS
    0x73757245,              // Coda
    0x564C,                  // NCP
    0x01021997,              // 9P
    0x65735546,              // FUSE
};

// The lib variants are listed one by one because matching goes by whole components: "/lib" does
// not cover "/lib64".
const char* const kSystemFolders[] = {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32",
                                      "/proc", "/run", "/sbin", "/sys", "/usr", "/var"};

// A lone "/" is kept, as removing it would leave an empty path.
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The character after the prefix must be a slash, so "/media/usb" lies below "/media" but
// "/mediafiles" does not. With "/" as the folder only "/" itself matches; callers treat the root
// separately.
bool AtOrBelow(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// The nearest existing folder of an OS path (the path itself when it exists).
std::string NearestExisting(std::string path) {
    // Drops the last component until stat succeeds: "/mnt/a/b" tries "/mnt/a", "/mnt" and then
    // "/". A relative path that runs out of slashes ends at the working folder, ".".
    struct stat info {};
    while (!path.empty() && stat(path.c_str(), &info) != 0) {
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return ".";
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return path.empty() ? "/" : path;
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// A mount table's field as the kernel escapes it: "\040" is a blank (a
// removable drive's label often has one), "\134" a backslash. A backslash
// not followed by three octal digits stays as it is.
std::string UnescapedMountField(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The size test comes first, so the three digits are read only when they are there.
        if (field[i] == '\\' && field.size() - i > 3 && IsOctalDigit(field[i + 1]) && IsOctalDigit(field[i + 2]) &&
            IsOctalDigit(field[i + 3])) {
            // Three bits per digit: "\040" gives 4 << 3 = 32, a blank, and "\134" gives 64 + 24 +
            // 4 = 92, a backslash. The loop's own step passes the backslash.
            text += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::string MountPointOf(const std::string& path) {
    std::ifstream table("/proc/self/mountinfo");
    return MountPointIn(table, path);
}

std::string FreshName(const std::string& folder, const std::function<std::uint32_t()>& draw) {
    for (int attempt = 0; attempt < kMostNameDraws; ++attempt) {
        std::string name = folder;
        if (name.empty() || name.back() != '/') name += '/';
        for (std::size_t i = 0; i < kNameLength; ++i) name += kNameCharacters[draw() % (sizeof kNameCharacters - 1)];
        struct stat info {};
        // lstat makes a dangling link count as taken. Errors other than ENOENT do not prove the
        // name free, so another is drawn; after the last attempt the result is empty.
        if (lstat(name.c_str(), &info) != 0 && errno == ENOENT) return name;
    }
    return {};
}

}  // namespace

std::string MountPointIn(std::istream& table, const std::string& osPath) {
    std::string line;
    // Starting with "/" covers the root mount, which AtOrBelow does not match for paths below it.
    std::string best = "/";
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, field;
        if (!(fields >> id >> parent >> device >> root >> field)) continue;
        const std::string mountPoint = UnescapedMountField(field);
        // With mounts at "/media" and "/media/usb", a path in "/media/usb/saves" gets the longer
        // one, whatever the order of the lines.
        if (AtOrBelow(osPath, mountPoint) && mountPoint.size() > best.size()) best = mountPoint;
    }
    return best;
}

FolderState GetFolderState(std::string_view cp932Path) {
    FolderState state;
    const std::string path = ToOsPath(cp932Path);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        state.error = errno;
        return state;
    }
    state.readable = true;
    state.isFolder = S_ISDIR(info.st_mode);
    struct statvfs volume {};
    // A failed statvfs does not count as read-only; the access test below still decides.
    const bool readOnlyMount = statvfs(path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
    state.readOnly = readOnlyMount || access(path.c_str(), W_OK) != 0;
    return state;
}

bool IsOnLocalFixedDrive(std::string_view cp932Path) {
    const std::string existing = NearestExisting(WithoutTrailingSlashes(ToOsPath(cp932Path)));
    struct statfs volume {};
    // When the file system cannot be determined, the answer is no.
    if (statfs(existing.c_str(), &volume) != 0) return false;
    for (const std::int64_t type : kRemoteTypes)
        if (static_cast<std::int64_t>(static_cast<std::uint32_t>(volume.f_type)) == type) return false;
    // The mount point is tested, not the path: a plain folder under "/media" on the root file
    // system has mount point "/" and still counts as fixed.
    const std::string mountPoint = MountPointOf(existing);
    return !AtOrBelow(mountPoint, "/media") && !AtOrBelow(mountPoint, "/run/media");
}

bool IsSystemFolder(std::string_view cp932Path) {
    const std::string path = WithoutTrailingSlashes(ToOsPath(cp932Path));
    if (path == "/") return true;
    for (const char* folder : kSystemFolders)
        if (AtOrBelow(path, folder)) return true;
    return false;
}

int MakeFolderTreeError(std::string_view cp932Path) {
    const std::string path = WithoutTrailingSlashes(ToOsPath(cp932Path));
    // Makes each prefix that ends before a slash, then the whole path: "/a/b" gives "/a" and
    // "/a/b". Starting at 1 skips the empty prefix before a leading slash.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string step = path.substr(0, at);
        if (mkdir(step.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
    // EEXIST was accepted above even for a file, so the end result is checked to be a folder.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

WriteProbe ProbeFolderWrites(std::string_view cp932Path, const std::function<std::uint32_t()>& draw) {
    const std::string folder = ToOsPath(cp932Path);
    const std::string fileName = FreshName(folder, draw);
    if (fileName.empty()) return WriteProbe::FileFailed;
    // O_EXCL settles the race left by FreshName: if the name was taken since, the open fails and
    // the other file is not touched.
    const int file = open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return WriteProbe::FileFailed;
    close(file);
    unlink(fileName.c_str());
    const std::string folderName = FreshName(folder, draw);
    // mkdir fails on an existing name, so the rmdir below meets the folder made here. FolderFailed
    // also implies that the file part succeeded.
    if (folderName.empty() || mkdir(folderName.c_str(), 0700) != 0) return WriteProbe::FolderFailed;
    rmdir(folderName.c_str());
    return WriteProbe::Written;
}

std::optional<std::string> LoginUserName() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A missing entry is reported as success with a null result, so found is tested as well. Its
    // strings lie in buffer and are copied out before that goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::nullopt;
    const std::string utf8 = found->pw_name;
    const std::string cp932 = Utf8ToCp932(utf8);
    // Converting back reveals characters CP932 cannot hold; a name altered on the way is dropped
    // rather than returned.
    if (Cp932ToUtf8(cp932) != utf8) return std::nullopt;
    return cp932;
}

}  // namespace platform
