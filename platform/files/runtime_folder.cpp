/*
 * Finds or makes the user's runtime folder and builds trees of private folders.
 * PreparePrivateFolder judges the fallback folder and each level of a tree, while a folder named
 * by the environment only has to exist.
 */
#include "platform/files/runtime_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

namespace platform {

bool PreparePrivateFolder(const std::string& osPath) {
    if (osPath.empty()) return false;
    if (mkdir(osPath.c_str(), 0700) == 0)
        chmod(osPath.c_str(), 0700);  // whatever the umask took away
    else if (errno != EEXIST)
        return false;
    // Checked for a folder just made as well as for one found. lstat does not follow a link, so a
    // link to a folder fails S_ISDIR.
    struct stat info {};
    if (lstat(osPath.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != getuid()) return false;
    // Mode 0750 leaves 050 here and is refused; 0700 leaves 0.
    return (info.st_mode & 077) == 0;
}

bool MakePrivateFolderTree(const std::string& base, const std::string& relative) {
    std::string path = base;
    std::stringstream parts(relative);
    std::string part;
    while (std::getline(parts, part, '/')) {
        // "a//b/" makes a, then a/b.
        if (part.empty()) continue;
        path += "/" + part;
        if (!PreparePrivateFolder(path)) return false;
    }
    return true;
}

std::optional<std::string> RuntimeFolder() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        // The session made it for this user; it only has to be a folder.
        struct stat info {};
        if (stat(runtime, &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
        return std::string(runtime);
    }
    const std::string folder = "/tmp/brightkettle-" + std::to_string(getuid());
    if (!PreparePrivateFolder(folder)) return std::nullopt;
    return folder;
}

}  // namespace platform
