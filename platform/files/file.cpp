#include "platform/files/file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/system/exit_hold.h"
#include "platform/text/os_path.h"

namespace platform {

namespace {

bool IsDirectory(std::FILE* file) {
    struct stat info {};
    return fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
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

std::unique_ptr<File> File::OpenAfresh(std::string_view enginePath) {
    if (enginePath.empty()) return nullptr;
    MoveAsideForRemoval(ToOsPath(enginePath));
    return Open(enginePath, "wb");
}

std::unique_ptr<File> File::Open(std::string_view enginePath, const char* mode) {
    if (enginePath.empty() || !mode) return nullptr;
    const std::string osPath = ToOsPath(enginePath);
    // "e": close-on-exec, so programs the engine starts never inherit its
    // open files (logs included).
    const std::string closeOnExecMode = std::string(mode) + "e";
    std::FILE* file = std::fopen(osPath.c_str(), closeOnExecMode.c_str());
    if (!file) return nullptr;
    // glibc opens a directory for reading; the engine relies on that failing.
    if (IsDirectory(file)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return std::unique_ptr<File>(new File(file));
}

std::unique_ptr<File> File::OpenRegularForReading(std::string_view enginePath) {
    if (enginePath.empty()) return nullptr;
    const std::string osPath = ToOsPath(enginePath);
    // Without O_NONBLOCK the open of a FIFO waits for a writer for ever.
    const int fd = open(osPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<File>(new File(file));
}

std::unique_ptr<File> File::OpenCheckedRegularForReading(const std::string& canonicalOsPath) {
    if (canonicalOsPath.empty()) return nullptr;
    // What lies there is looked at first: anything but a regular file is
    // never opened at all, since opening a device may already act on it.
    struct stat seen {};
    if (lstat(canonicalOsPath.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return nullptr;
    // Swapped since: a link is not followed, a FIFO does not wait, and the
    // descriptor must be the very file looked at.
    const int fd = open(canonicalOsPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat opened {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != seen.st_dev ||
        opened.st_ino != seen.st_ino || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<File>(new File(file));
}

std::unique_ptr<File> File::CreateNew(std::string_view enginePath) {
    if (enginePath.empty()) return nullptr;
    const std::string osPath = ToOsPath(enginePath);
    const int fd = open(osPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<File>(new File(file));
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
