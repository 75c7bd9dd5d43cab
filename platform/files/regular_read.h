// The one way the engine opens a file it reads by path. Whatever the path
// names is opened without waiting and checked on the opened descriptor:
// only a regular file is kept. A FIFO without a writer (which a plain open
// waits on for ever), a device or a folder answers as a file that cannot be
// read, and a regular file swapped for one of them between a check and the
// open is caught too. Every reader of a path, whatever the layer, comes here
// (platform::File for the engine's own paths).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

enum class LinkRule {
    Follow,
    // A symbolic link as the last component is refused: for a path that was
    // checked (resolved) first, so that the file opened is the one checked.
    Refuse,
};

// A descriptor for reading (blocking from now on, closed on exec), or -1
// with errno set: ENOENT for a missing file, EISDIR for a folder, EINVAL for
// anything else that is not a regular file, ELOOP for a refused link.
int OpenRegularOsFileForReading(const std::string& osPath, LinkRule links = LinkRule::Follow);

// The whole content of the regular file at the OS path, opened as above;
// none when it does not open, a read fails or it holds more than `limit`
// bytes (errno EFBIG).
std::optional<std::string> ReadRegularOsFile(const std::string& osPath, std::size_t limit);

}  // namespace platform
