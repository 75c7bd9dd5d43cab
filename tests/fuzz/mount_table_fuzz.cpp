// Mount tables (the form of /proc/self/mountinfo) from arbitrary bytes: the
// mount point the engine finds for a few paths, among them the paths the
// table's own lines name. The answer must be "/" or a mount point the path
// lies at or below; anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/folder_checks.h"
#include "tests/fuzz/fuzz_support.h"

namespace mount_table_fuzz {

// A mount table has a few dozen lines; each path goes through all of them.
constexpr std::size_t kLargestMountTable = 64 * 1024;
// Of the lines' own fields, this many are tried as paths.
constexpr std::size_t kMostLinePaths = 8;

const char* const kFixedPaths[] = {"/", "/home/player/saves", "/media/player/My Passport/saves", "/run/media/x"};

bool AtOrBelowMountPoint(const std::string& path, const std::string& mountPoint) {
    if (mountPoint == "/") return true;
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// The fifth field of the first lines, and below it, as the paths to look up.
std::vector<std::string> LinePaths(const std::string& table) {
    std::vector<std::string> paths;
    std::istringstream lines(table);
    std::string line;
    while (paths.size() < kMostLinePaths && std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string skipped, field;
        if (fields >> skipped >> skipped >> skipped >> skipped >> field) paths.push_back(field + "/below");
    }
    return paths;
}

void CheckPath(const std::string& table, const std::string& path) {
    const std::string mountPoint = platform::MountPointIn(table, path);
    if (mountPoint.empty() || !AtOrBelowMountPoint(path, mountPoint)) {
        std::fprintf(stderr, "mount_table_fuzz: \"%s\" is not at or below \"%s\"\n", path.c_str(), mountPoint.c_str());
        std::abort();
    }
}

}  // namespace mount_table_fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SilenceMessageBoxes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mount_table_fuzz;
    if (size > kLargestMountTable) return 0;
    const std::string table(reinterpret_cast<const char*>(data), size);
    for (const char* path : kFixedPaths) CheckPath(table, path);
    for (const std::string& path : LinePaths(table)) CheckPath(table, path);
    return 0;
}
