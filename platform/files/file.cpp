#include "platform/files/file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <thread>

#include "platform/system/exit_hold.h"
#include "platform/files/regular_read.h"
#include "platform/text/os_path.h"

namespace platform {

namespace {

// The open(2) flags of a C mode ("rb", "w+b", "ab", ...; "x" for exclusive
// creation); none for a mode that is not one.
std::optional<int> OpenFlagsOfMode(std::string_view mode) {
    if (mode.empty()) return std::nullopt;
    const bool update = mode.find('+') != std::string_view::npos;
    int flags = 0;
    switch (mode[0]) {
    case 'r':
        flags = update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        return std::nullopt;
    }
    if (mode.find('x') != std::string_view::npos) flags |= O_EXCL;
    return flags;
}

// Why a file opened in a mode that writes is refused (0: kept). A folder
// never opens as a file; a FIFO or a socket could hold a write for ever; a
// device takes writes (the log may go to one) but a mode that also reads
// keeps to regular files, as reading alone does.
int WriteRefusal(mode_t kind, bool readsToo) {
    if (S_ISDIR(kind)) return EISDIR;
    if (S_ISREG(kind) || (S_ISCHR(kind) && !readsToo)) return 0;
    return EINVAL;
}

bool SyncOsFolder(const std::string& osFolder) {
    const int fd = open(osFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

// Moves the regular file at the path (one name, some blocks) aside and
// removes it on a worker, so that the path is free for a new file at once.
// Anything else stays where it is: a link or a file of several names is
// emptied in place, as before, and so is a file that cannot be moved.
void MoveAsideForRemoval(const std::string& osPath) {
    struct stat info {};
    if (lstat(osPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_blocks == 0)
        return;
    std::string aside = osPath + ".old";
    if (std::rename(osPath.c_str(), aside.c_str()) != 0) return;
    std::thread(HoldExitDuring([aside = std::move(aside)] { unlink(aside.c_str()); })).detach();
}

}  // namespace

std::unique_ptr<File> File::FromDescriptor(int fd, const char* mode) {
    // fdopen passes over what only open(2) could act on ("x").
    std::FILE* file = fdopen(fd, mode);
    if (!file) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<File>(new File(file));
}

std::unique_ptr<File> File::OpenAfresh(std::string_view enginePath) {
    if (enginePath.empty()) return nullptr;
    MoveAsideForRemoval(ToOsPath(enginePath));
    return Open(enginePath, "wb");
}

std::unique_ptr<File> File::Open(std::string_view enginePath, const char* mode) {
    if (enginePath.empty() || !mode) return nullptr;
    const std::optional<int> flags = OpenFlagsOfMode(mode);
    if (!flags) return nullptr;
    if ((*flags & O_ACCMODE) == O_RDONLY) return OpenRegularForReading(enginePath);
    // Opened without waiting: a FIFO with nobody reading refuses at once
    // instead of holding the game (and one with a reader is refused after
    // the open). Close-on-exec, so programs the engine
    // starts never inherit its open files (logs included).
    const int fd = open(ToOsPath(enginePath).c_str(), *flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat info {};
    int refusal = fstat(fd, &info) != 0 ? errno : WriteRefusal(info.st_mode, (*flags & O_ACCMODE) == O_RDWR);
    const int status = refusal == 0 ? fcntl(fd, F_GETFL) : -1;
    if (refusal == 0 && (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)) refusal = errno;
    if (refusal != 0) {
        close(fd);
        errno = refusal;
        return nullptr;
    }
    return FromDescriptor(fd, mode);
}

std::unique_ptr<File> File::OpenRegularForReading(std::string_view enginePath) {
    if (enginePath.empty()) return nullptr;
    const int fd = OpenRegularOsFileForReading(ToOsPath(enginePath));
    if (fd < 0) return nullptr;
    return FromDescriptor(fd, "rb");
}

std::unique_ptr<File> File::OpenCheckedRegularForReading(const std::string& canonicalOsPath) {
    if (canonicalOsPath.empty()) return nullptr;
    // What lies there is looked at first: anything but a regular file is
    // never opened at all, since opening a device may already act on it.
    struct stat seen {};
    if (lstat(canonicalOsPath.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return nullptr;
    // Swapped since: a link is not followed, a FIFO does not wait, and the
    // descriptor must be the very file looked at.
    const int fd = OpenRegularOsFileForReading(canonicalOsPath, LinkRule::Refuse);
    if (fd < 0) return nullptr;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        close(fd);
        return nullptr;
    }
    return FromDescriptor(fd, "rb");
}

std::unique_ptr<File> File::CreateNew(std::string_view enginePath) {
    if (enginePath.empty()) return nullptr;
    const std::string osPath = ToOsPath(enginePath);
    const int fd = open(osPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return FromDescriptor(fd, "wb");
}

File::~File() { Close(); }

std::size_t File::Read(void* destination, std::size_t n) {
    if (!m_file || n == 0) return 0;
    return std::fread(destination, 1, n, m_file);
}

std::size_t File::Write(const void* source, std::size_t n) {
    if (!m_file || n == 0) return 0;
    return std::fwrite(source, 1, n, m_file);
}

bool File::Seek(std::uint64_t position) {
    if (!m_file || position > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return fseeko(m_file, static_cast<off_t>(position), SEEK_SET) == 0;
}

std::uint64_t File::Tell() {
    if (!m_file) return 0;
    const off_t position = ftello(m_file);
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

std::uint64_t File::Size() {
    if (!m_file) return 0;
    // With nothing waiting to be written, a regular file's length is its
    // own: a seek to the end and back would throw the read buffer away and
    // read it twice.
    struct stat info {};
    if (__fpending(m_file) == 0 && fstat(fileno(m_file), &info) == 0 && S_ISREG(info.st_mode))
        return static_cast<std::uint64_t>(info.st_size);
    const off_t kept = ftello(m_file);
    if (kept < 0 || fseeko(m_file, 0, SEEK_END) != 0) return 0;
    const off_t end = ftello(m_file);
    fseeko(m_file, kept, SEEK_SET);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

bool File::Flush() { return m_file && std::fflush(m_file) == 0; }

bool File::Sync() { return Flush() && fsync(fileno(m_file)) == 0; }

bool File::Close() {
    if (!m_file) return false;
    const bool hadError = std::ferror(m_file) != 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return closed && !hadError;
}

void FlushAllFiles() { std::fflush(nullptr); }

bool RenameFile(std::string_view fromEnginePath, std::string_view toEnginePath) {
    if (fromEnginePath.empty() || toEnginePath.empty()) return false;
    return std::rename(ToOsPath(fromEnginePath).c_str(), ToOsPath(toEnginePath).c_str()) == 0;
}

bool RemoveFile(std::string_view enginePath) {
    if (enginePath.empty()) return false;
    return std::remove(ToOsPath(enginePath).c_str()) == 0;
}

bool RenameFileNoReplace(std::string_view fromEnginePath, std::string_view toEnginePath) {
    if (fromEnginePath.empty() || toEnginePath.empty()) return false;
    const std::string from = ToOsPath(fromEnginePath);
    const std::string to = ToOsPath(toEnginePath);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // A file system without the flag: a hard link also fails on an existing
    // name, and the temporary name goes afterwards.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

bool RemoveRegularFile(std::string_view enginePath) {
    if (enginePath.empty()) return false;
    const std::string path = ToOsPath(enginePath);
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return unlink(path.c_str()) == 0;
}

bool SyncFolder(std::string_view engineFolder) {
    return SyncOsFolder(engineFolder.empty() ? std::string(".") : ToOsPath(engineFolder));
}

bool SyncFolderOf(std::string_view enginePath) { return SyncFolderOfOsPath(ToOsPath(enginePath)); }

bool SyncFolderOfOsPath(const std::string& osPath) {
    // Only "/" separates here: the engine path's "\" became "/" outside
    // double-byte characters on the way to the OS.
    const std::size_t slash = osPath.rfind('/');
    if (slash == std::string::npos) return SyncOsFolder(".");
    return SyncOsFolder(osPath.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace platform
