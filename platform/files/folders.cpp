/*
 * Finds the user's documents, data and configuration folders, makes folder trees, and turns engine
 * paths into absolute, canonical or displayable ones. The folder lookups try an environment
 * variable first and the home folder second, then convert the result to the engine's form or give
 * nothing. Functions that take an engine path convert it with ToOsPath and work on "/" separated
 * names from there. Results are not cached: the environment, the user-dirs file and the current
 * folder are read again when asked for.
 */
#include "platform/files/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/files/regular_read.h"
#include "platform/text/cp932.h"
#include "platform/text/os_path.h"
#include "platform/desktop/spawn.h"

namespace platform {
namespace {

bool IsAbsolute(const std::string& osPath) { return !osPath.empty() && osPath[0] == '/'; }

// An XDG variable counts only when it holds an absolute path.
std::optional<std::string> AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    std::string path(value);
    // An empty value fails here too, so it counts as unset.
    if (!IsAbsolute(path)) return std::nullopt;
    return path;
}

// HOME comes first; the password database is asked only when HOME is unset or not absolute. Its
// folder must be absolute as well, so callers can append to the result without another test.
std::optional<std::string> UsersHomeFolder() {
    if (std::optional<std::string> home = AbsoluteVariable("HOME")) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested. The
    // strings of the entry lie in the buffer, which must live until pw_dir is copied.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::nullopt;
    std::string home(found->pw_dir);
    if (!IsAbsolute(home)) return std::nullopt;
    return home;
}

// The second argument must begin with "/", as it is appended to the home folder without a
// separator.
std::optional<std::string> XdgFolder(const char* variable, const char* underHome) {
    if (std::optional<std::string> folder = AbsoluteVariable(variable)) return folder;
    std::optional<std::string> home = UsersHomeFolder();
    if (!home) return std::nullopt;
    return *home + underHome;
}

// The value of `key` in a user-dirs.dirs file: a double-quoted path that
// starts with "$HOME" or "/", with "\" escaping the next character. Anything
// else is not a usable value.
std::optional<std::string> ParseUserDirsLine(const std::string& line, const std::string& key,
                                             const std::string& home) {
    std::size_t pos = line.find_first_not_of(" \t");
    if (pos == std::string::npos || line.compare(pos, key.size(), key) != 0) return std::nullopt;
    // The key must end here: "XDG_DOCUMENTS_DIR_OLD=" passes the comparison above, but "_" follows
    // where blanks or "=" are required.
    pos = line.find_first_not_of(" \t", pos + key.size());
    if (pos == std::string::npos || line[pos] != '=') return std::nullopt;
    pos = line.find_first_not_of(" \t", pos + 1);
    if (pos == std::string::npos || line[pos] != '"') return std::nullopt;
    ++pos;
    std::string value;
    bool closed = false;
    for (; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            closed = true;
            break;
        }
        // The escaped character is taken as it is, so an escaped quote joins the value instead of
        // closing it.
        if (c == '\\' && pos + 1 < line.size()) c = line[++pos];
        value += c;
    }
    // Text after the closing quote is ignored, but a value without one is dropped.
    if (!closed) return std::nullopt;
    static const std::string kHome = "$HOME";
    // With the home "/home/user", "$HOME/Texts" becomes "/home/user/Texts". The test of the next
    // character keeps "$HOMEWORK" from being taken for "$HOME" plus "WORK"; it then fails as a
    // relative path.
    if (value.compare(0, kHome.size(), kHome) == 0 &&
        (value.size() == kHome.size() || value[kHome.size()] == '/'))
        return home + value.substr(kHome.size());
    if (IsAbsolute(value)) return value;
    return std::nullopt;
}

// The lines of a small text file; none when it does not open.
std::vector<std::string> ReadLines(const std::string& osPath) {
    constexpr std::size_t kLargestList = 1024 * 1024;
    std::vector<std::string> lines;
    // A list above the limit gives no lines at all, not a shortened list.
    const std::optional<std::string> content = ReadRegularOsFile(osPath, kLargestList);
    if (!content) return lines;
    std::string line;
    for (const char c : *content) {
        if (c == '\n') {
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is emptied before it is used
            // again.
            line.clear();
        } else {
            line += c;
        }
    }
    // The last line counts even without a line feed.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// A later line that cannot be used does not undo an earlier usable one. With no usable line the
// caller falls back to its default.
std::optional<std::string> UserDirsDocuments(const std::string& home) {
    std::optional<std::string> config = XdgFolder("XDG_CONFIG_HOME", "/.config");
    if (!config) return std::nullopt;
    std::optional<std::string> found;
    for (const std::string& line : ReadLines(*config + "/user-dirs.dirs")) {
        // The last assignment wins, as when the shell reads the file.
        if (std::optional<std::string> value = ParseUserDirsLine(line, "XDG_DOCUMENTS_DIR", home)) found = value;
    }
    return found;
}

// The engine's form of an OS folder: CP932, ending in "\". A name that does
// not come back unchanged on its way to the OS is of no use to the engine.
std::optional<std::string> ToEngineFolder(std::string osFolder) {
    while (osFolder.size() > 1 && osFolder.back() == '/') osFolder.pop_back();
    const std::string engine = Utf8ToCp932(osFolder);
    if (ToOsPath(engine) != osFolder) return std::nullopt;
    return engine + '\\';
}

bool IsOsFolder(const std::string& osPath) {
    struct stat info {};
    return stat(osPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// The home folder is looked up first because "$HOME" in the file needs it, so without one there is
// no result even when the file names an absolute path.
std::optional<std::string> DocumentsFolder() {
    std::optional<std::string> home = UsersHomeFolder();
    if (!home) return std::nullopt;
    std::optional<std::string> documents = UserDirsDocuments(*home);
    return ToEngineFolder(documents ? *documents : *home + "/Documents");
}

std::optional<std::string> DataHomeFolder() {
    std::optional<std::string> folder = XdgFolder("XDG_DATA_HOME", "/.local/share");
    if (!folder) return std::nullopt;
    return ToEngineFolder(*folder);
}

// Skips the conversion to CP932, so it still gives a folder whose name has no engine form, where
// DataHomeFolder gives nothing.
std::optional<std::string> DataHomeOsFolder() {
    std::optional<std::string> folder = XdgFolder("XDG_DATA_HOME", "/.local/share");
    while (folder && folder->size() > 1 && folder->back() == '/') folder->pop_back();
    return folder;
}

std::optional<std::string> ConfigHomeFolder() {
    std::optional<std::string> folder = XdgFolder("XDG_CONFIG_HOME", "/.config");
    if (!folder) return std::nullopt;
    return ToEngineFolder(*folder);
}

namespace {

// For "/a/b/c" the loop makes "/a" and "/a/b", and the call after it makes "/a/b/c". The search
// starts at index 1 so that the root's slash does not yield an empty name. The umask narrows the
// mode 0777.
bool MakeOsFolderTree(const std::string& osPath) {
    if (osPath.empty()) return false;
    // The save folder is asked for before every save file is touched: one
    // look settles the usual case, where it is there already.
    if (IsOsFolder(osPath)) return true;
    // Outermost level first; a level that exists or cannot be made is left
    // to the final test, which is the only answer that counts.
    for (std::size_t slash = osPath.find('/', 1); slash != std::string::npos; slash = osPath.find('/', slash + 1)) {
        // In "a//b" the second slash ends the same level again, which was handled at the first.
        if (osPath[slash - 1] == '/') continue;
        mkdir(osPath.substr(0, slash).c_str(), 0777);
    }
    mkdir(osPath.c_str(), 0777);
    // The mkdir results are not looked at, so a level that another process makes in the meantime
    // does no harm.
    return IsOsFolder(osPath);
}

}  // namespace

bool MakeFolderTree(std::string_view cp932Path) { return MakeOsFolderTree(ToOsPath(cp932Path)); }

bool MakeFolderOf(std::string_view cp932Path) {
    // Only "/" separates here: "\" became "/" outside double-byte
    // characters on the way to the OS.
    const std::string osPath = ToOsPath(cp932Path);
    const std::size_t slash = osPath.rfind('/');
    if (slash == std::string::npos) return true;
    // "saves/a.dat" gives "saves". For "/a.dat" the slash itself is kept, since an empty path
    // would be refused.
    return MakeOsFolderTree(osPath.substr(0, slash == 0 ? 1 : slash));
}

bool IsFolder(std::string_view cp932Path) {
    if (cp932Path.empty()) return false;
    return IsOsFolder(ToOsPath(cp932Path));
}

// stat follows links, so a dangling link does not count as existing.
bool PathExists(std::string_view cp932Path) {
    if (cp932Path.empty()) return false;
    struct stat info {};
    return stat(ToOsPath(cp932Path).c_str(), &info) == 0;
}

std::string AbsoluteOsPath(std::string_view cp932Path) {
    const std::string osPath = ToOsPath(cp932Path);
    // Only the start of the path matters here: ".", ".." and links stay in it, unlike in
    // CanonicalOsPath.
    if (IsAbsolute(osPath)) return osPath;
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        // ERANGE means the buffer was too short, so it doubles from 4096 to 8192 and on. Another
        // error ends the attempt with an empty result.
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    std::string absolute(buffer.data());
    // In the root folder getcwd gives "/", which must not get a second slash.
    if (absolute.empty() || absolute.back() != '/') absolute += '/';
    return absolute + osPath;
}

std::string PathForPlayer(std::string_view cp932Path) {
    const std::string absolute = cp932Path.empty() ? std::string() : AbsoluteOsPath(cp932Path);
    return FromOsName(absolute.empty() ? ToOsPath(cp932Path) : absolute);
}

DesktopOpenResult OpenWithDesktop(std::string_view cp932Path) {
    const std::string absolute = cp932Path.empty() ? std::string() : AbsoluteOsPath(cp932Path);
    // The default result stands for NoPath with status -1.
    if (absolute.empty()) return {};
    const WatchedProgram opener = StartProgramAndWatch({kDesktopOpener, absolute}, kDesktopOpenerWatchMs);
    switch (opener.outcome) {
    case WatchedStart::NotStarted: return {DesktopOpen::NoOpener, -1};
    case WatchedStart::Failed: return {DesktopOpen::OpenerFailed, opener.status};
    case WatchedStart::Succeeded:
    // An opener that is still running has no exit status yet; it is reported with 0 like one that
    // succeeded.
    case WatchedStart::StillRunning: break;
    }
    return {DesktopOpen::Opened, 0};
}

bool OpenFolderWithDesktop(std::string_view cp932Folder) {
    return OpenWithDesktop(cp932Folder).outcome == DesktopOpen::Opened;
}

std::string CanonicalOsPath(std::string_view cp932Path) {
    if (cp932Path.empty()) return {};
    const std::string osPath = ToOsPath(cp932Path);
    // With a null buffer realpath allocates the result itself, and free must release it. It fails
    // when a part of the path does not exist.
    char* resolved = realpath(osPath.c_str(), nullptr);
    if (!resolved) return {};
    std::string canonical(resolved);
    std::free(resolved);
    return canonical;
}

// The opener gets a path without being told its kind, so the folder call serves documents too.
bool OpenDocumentWithDesktop(std::string_view cp932Path) { return OpenFolderWithDesktop(cp932Path); }

}  // namespace platform
