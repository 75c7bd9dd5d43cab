// For the fuzz targets that need files of their own: one folder for the
// whole run, made at start and removed when the run ends, and the abort with
// which a target's own check ends a run.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

[[noreturn]] inline void FuzzFail(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// The run's folder; empty until MakeFuzzWorkFolder made it.
inline std::string& FuzzWorkFolder() {
    static std::string folder;
    return folder;
}

// Makes "<base>/<target>.XXXXXX" as the run's folder (removed with all it
// holds when the run ends); the run ends at once when it cannot be made.
inline const std::string& MakeFuzzWorkFolder(const char* target, const std::string& base = "/tmp") {
    std::string folder = base + "/" + target + ".XXXXXX";
    if (!mkdtemp(folder.data())) FuzzFail(target, "no work folder");
    FuzzWorkFolder() = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(FuzzWorkFolder(), ignored);
    });
    return FuzzWorkFolder();
}
