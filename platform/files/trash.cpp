/*
 * Moves a regular file into a desktop trash by rename, and reports free space. MoveFileToTrash
 * picks a trash on the file's own device, because rename cannot cross file systems: the home trash
 * first, else one at the top of the file's mount. MoveInto then prepares the folders, has
 * ReserveTrashName write the record that claims a name, and only then moves the file. A failed
 * move takes the record away again, so no record is meant to stay without its file.
 */
#include "platform/files/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "platform/files/folders.h"

namespace platform {

namespace {

std::atomic<bool> g_topLevelAllowed{true};

// An existing folder counts as made, but a link to one does not. errno is tested first, before
// lstat can change it.
bool MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0) return true;
    struct stat info {};
    return errno == EEXIST && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "files" and "info" of a trash folder, made when missing.
bool PrepareTrash(const std::string& trash) {
    return MakeFolder(trash) && MakeFolder(trash + "/files") && MakeFolder(trash + "/info");
}

std::optional<dev_t> DeviceOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_dev;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare name gives ".".
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The mount point of the file system holding the folder: the last folder on
// the way up that still lies on the same device.
std::string TopDirectoryOf(const std::string& folder, dev_t device) {
    std::string top = folder;
    // The root is its own parent, so the loop has to stop there. With /mnt on another device,
    // "/mnt/usb/x" climbs to "/mnt/usb" and stops.
    while (top != "/") {
        const std::string parent = ParentOf(top);
        const std::optional<dev_t> parentDevice = DeviceOf(parent);
        if (!parentDevice || *parentDevice != device) break;
        top = parent;
    }
    return top;
}

// Letters, digits and "-._~/" stay; every other byte becomes "%XX".
std::string PercentEncoded(const std::string& text) {
    std::string out;
    // Taken as unsigned so that a byte from 0x80 up prints as two hex digits instead of a
    // sign-extended number.
    for (const unsigned char byte : text) {
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                           byte == '~' || byte == '/';
        if (plain) {
            out += static_cast<char>(byte);
        } else {
            // Room for "%", two digits and the closing null; a space becomes "%20".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        }
    }
    return out;
}

std::string DeletionDate() {
    const time_t now = time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

bool WriteWhole(int fd, const std::string& text) {
    std::size_t done = 0;
    // write may take only part of the text, so each pass goes on from what was accepted; an
    // interrupted call is repeated.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The name under which the file goes: its own, or with ".2", ".3" ... before
// the extension while the name is taken; the record is created exclusively,
// so two deleters never share one. Empty when no record can be made.
std::string ReserveTrashName(const std::string& trash, const std::string& name, const std::string& record,
                             std::string& infoPath) {
    const std::size_t dot = name.rfind('.');
    // "a.txt" splits into "a" and ".txt", so its second candidate is "a.2.txt". A leading dot
    // starts no extension: ".rc" becomes ".rc.2".
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = stem.size() == name.size() ? std::string() : name.substr(dot);
    for (int n = 1; n < 1000; ++n) {
        const std::string candidate = n == 1 ? name : stem + "." + std::to_string(n) + extension;
        infoPath = trash + "/info/" + candidate + ".trashinfo";
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        struct stat taken {};
        // Flushed before the name is handed out, so the record is written through before the file
        // moves.
        const bool written = WriteWhole(fd, record) && fsync(fd) == 0;
        close(fd);
        // A file may lie in "files" without a record, and rename would replace it. Such a name is
        // given up, its new record removed, and the next number tried. A record that could not be
        // written ends the search instead.
        if (written && lstat((trash + "/files/" + candidate).c_str(), &taken) != 0) return candidate;
        unlink(infoPath.c_str());
        if (!written) return {};
    }
    return {};
}

// Puts the file into one trash; the record goes again when the move fails.
bool MoveInto(const std::string& trash, const std::string& file, const std::string& recordedPath) {
    if (!PrepareTrash(trash)) return false;
    const std::string name = file.substr(file.rfind('/') + 1);
    const std::string record = "[Trash Info]\nPath=" + PercentEncoded(recordedPath) + "\nDeletionDate=" +
                               DeletionDate() + "\n";
    std::string infoPath;
    const std::string trashName = ReserveTrashName(trash, name, record, infoPath);
    if (trashName.empty()) return false;
    if (rename(file.c_str(), (trash + "/files/" + trashName).c_str()) == 0) return true;
    unlink(infoPath.c_str());
    return false;
}

}  // namespace

void SetTopLevelTrashAllowedForTesting(bool allowed) { g_topLevelAllowed = allowed; }

bool MoveFileToTrash(std::string_view enginePath) {
    if (enginePath.empty()) return false;
    const std::string file = AbsoluteOsPath(enginePath);
    struct stat info {};
    if (file.empty() || lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

    if (const std::optional<std::string> dataHome = DataHomeOsFolder()) {
        const std::string homeTrash = *dataHome + "/Trash";
        // The results are not needed: if the trash could not be made, DeviceOf finds nothing and
        // the top-level trash is tried.
        MakeFolder(*dataHome);
        PrepareTrash(homeTrash);
        const std::optional<dev_t> trashDevice = DeviceOf(homeTrash);
        // Once the home trash shares the file's device its answer is final; a failure there does
        // not go on to the top-level trash.
        if (trashDevice && *trashDevice == info.st_dev) return MoveInto(homeTrash, file, file);
    }
    if (!g_topLevelAllowed) return false;
    // The file system's own trash; its record holds the path below the top.
    const std::string top = TopDirectoryOf(ParentOf(file), info.st_dev);
    // The root is dropped to an empty string so that the path does not begin with two slashes.
    const std::string trash = (top == "/" ? std::string() : top) + "/.Trash-" + std::to_string(getuid());
    // With the top "/mnt/usb", "/mnt/usb/a/b.txt" is recorded as "a/b.txt"; under "/" only the
    // first slash goes.
    const std::string relative = file.substr(top == "/" ? 1 : top.size() + 1);
    return MoveInto(trash, file, relative);
}

std::uint64_t FreeSpaceOf(std::string_view enginePath) {
    if (enginePath.empty()) return 0;
    const std::string path = AbsoluteOsPath(enginePath);
    struct statvfs facts {};
    if (path.empty() || statvfs(path.c_str(), &facts) != 0) return 0;
    // f_bavail counts blocks of f_frsize bytes open to unprivileged users; both are widened before
    // the multiplication.
    return static_cast<std::uint64_t>(facts.f_bavail) * static_cast<std::uint64_t>(facts.f_frsize);
}

}  // namespace platform
