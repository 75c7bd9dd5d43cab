/*
 * Loads shared objects from the program's own folder and lists files by wildcard. Callers pass and
 * receive CP932 paths, which are converted to the system's form just before each system call and
 * back for results. A load resolves the path first, compares the result with the resolved
 * executable folder, and opens that same resolved path.
 */
#include "platform/system/module.h"

#include "platform/text/cp932.h"
#include "platform/system/debug_output.h"
#include "platform/text/os_path.h"
#include "platform/desktop/process.h"

#include <dlfcn.h>
#include <glob.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {
namespace {

// The path with every link and "." or ".." resolved; empty when it does not exist.
std::string CanonicalPath(const std::string& osPath) {
    // Given a null buffer, realpath allocates the result with malloc, hence the free deleter.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(osPath.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool InsideExecutableFolder(const std::string& canonicalPath) {
    // Worked out once. The closing slash keeps a sibling such as /opt/game2 from matching
    // /opt/game; an empty folder makes every load be refused.
    static const std::string folder = [] {
        const std::string canonical = CanonicalPath(ToOsPath(ExecutableFolder()));
        return canonical.empty() || canonical.back() == '/' ? canonical : canonical + '/';
    }();
    return !folder.empty() && canonicalPath.starts_with(folder);
}

// Where the last component of a CP932 path starts.
std::size_t NameStart(const std::string& path) {
    std::size_t start = 0;
    // Steps by whole characters, since the second byte of a CP932 character can equal a backslash.
    for (std::size_t pos = 0; pos < path.size(); pos += CharacterLength(path, pos)) {
        if (path[pos] == '\\' || path[pos] == '/') start = pos + 1;
    }
    return start;
}

// Makes the listed glob characters match only themselves.
std::string EscapeGlob(const std::string& text, const char* special) {
    std::string escaped;
    for (char c : text) {
        if (std::strchr(special, c) != nullptr) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

ModuleHandle LoadModule(const std::string& path) {
    const std::string osPath = ToOsPath(path);
    // A relative path leaves this empty and is refused, so dlopen never gets a bare name to look
    // up in the library search path.
    const std::string canonical = osPath.starts_with('/') ? CanonicalPath(osPath) : std::string();
    if (canonical.empty() || !InsideExecutableFolder(canonical)) {
        WriteDebugOutput("LoadModule refused: " + path);
        return nullptr;
    }
    // RTLD_NOW resolves the symbols here, so a missing function fails the load and not a later
    // call.
    ModuleHandle module = dlopen(canonical.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = dlerror();
        WriteDebugOutput("LoadModule failed: " + (reason != nullptr ? FromOsName(reason) : path));
    }
    return module;
}

void* FindModuleSymbol(ModuleHandle module, const char* name) {
    return module != nullptr && name != nullptr ? dlsym(module, name) : nullptr;
}

void FreeModule(ModuleHandle module) {
    if (module != nullptr) dlclose(module);
}

std::vector<std::string> FindFiles(const std::string& pattern) {
    const std::size_t nameStart = NameStart(pattern);
    const std::string folder = pattern.substr(0, nameStart);
    std::string name = pattern.substr(nameStart);
    if (name == "*.*") name = "*";  // the Windows spelling of "every file"
    // Only "*" and "?" in the name are wildcards; everything else is literal.
    const std::string osPattern = EscapeGlob(ToOsPath(folder), "*?[\\") + EscapeGlob(ToOsPath(name), "[\\");

    std::vector<std::string> files;
    glob_t found{};
    // No match or an error leaves the list empty. A leading "*" or "?" does not match names that
    // start with a dot.
    if (glob(osPattern.c_str(), GLOB_NOSORT, nullptr, &found) == 0) {
        for (std::size_t i = 0; i < found.gl_pathc; ++i) {
            const std::string_view osFile = found.gl_pathv[i];
            // Keeps the folder as the caller spelled it and takes only the name from the match.
            files.push_back(folder + FromOsName(osFile.substr(osFile.rfind('/') + 1)));
        }
    }
    globfree(&found);
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace platform
