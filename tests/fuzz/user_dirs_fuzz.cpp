// The desktop's "user-dirs.dirs" (the user's folder names, a shell-like file
// of assignments) from arbitrary bytes, read as the engine reads it to find
// the documents folder. The file lies in a configuration folder of this
// run's own, with a home folder of its own for the "$HOME" it may name.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/files/folders.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace user_dirs_fuzz {

// The file holds a handful of short lines; the reader goes byte by byte.
constexpr std::size_t kLargestUserDirs = 64 * 1024;

[[noreturn]] void Fail(const char* what) { FuzzFail("user_dirs_fuzz", what); }

}  // namespace user_dirs_fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace user_dirs_fuzz;
    SilenceMessageBoxes();
    const std::string& folder = MakeFuzzWorkFolder("user_dirs_fuzz");
    std::error_code error;
    std::filesystem::create_directories(folder + "/home", error);
    std::filesystem::create_directories(folder + "/config", error);
    if (error) Fail("the work folder cannot be laid out");
    setenv("HOME", (folder + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace user_dirs_fuzz;
    if (size > kLargestUserDirs) return 0;
    if (!WriteWholeFile(FuzzWorkFolder() + "/config/user-dirs.dirs", data, size))
        Fail("the input cannot be written to the work folder");
    const std::optional<std::string> documents = platform::DocumentsFolder();
    // Every folder the engine is given ends in its separator.
    if (documents && (documents->empty() || documents->back() != '\\')) Fail("a folder without its separator");
    return 0;
}
