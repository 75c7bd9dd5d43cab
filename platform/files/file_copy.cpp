/*
 * Copies a regular file through a fixed buffer into a target that must not exist yet, and reads
 * the working folder's name. The target is unlinked on failure only after this code has created
 * it, so a file already there survives.
 */
#include "platform/files/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/files/regular_read.h"
#include "platform/text/os_path.h"

namespace platform {
namespace {

bool CopyContents(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        // A write may be partial; done counts what has gone out of this block before the next
        // read.
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = write(to, buffer + done, static_cast<std::size_t>(got - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            done += written;
        }
    }
}

}  // namespace

bool CopyFileExclusive(std::string_view fromEnginePath, std::string_view toEnginePath) {
    const std::string fromPath = ToOsPath(fromEnginePath);
    const std::string toPath = ToOsPath(toEnginePath);
    // The source is opened first, so a missing one leaves no empty target behind.
    const int from = OpenRegularOsFileForReading(fromPath);
    if (from < 0) return false;
    const int to = open(toPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (to < 0) {
        close(from);
        return false;
    }
    const bool copied = CopyContents(from, to);
    // Checked because some file systems report a failed write only at close.
    const bool closed = close(to) == 0;
    close(from);
    if (copied && closed) return true;
    unlink(toPath.c_str());
    return false;
}

std::string CurrentFolder() {
    std::string buffer(PATH_MAX, '\0');
    if (!getcwd(buffer.data(), buffer.size())) return {};
    // Cuts the buffer at the terminator getcwd wrote; a path too long for it has already returned
    // empty.
    buffer.resize(buffer.find('\0'));
    return FromOsName(buffer);
}

}  // namespace platform
