// For the fuzz targets that need files of their own: one folder for the
// whole run, made at start and removed when the run ends, the writing of a
// file whole, and the abort with which a target's own check ends a run.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

[[noreturn]] inline void FuzzFail(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// Writes size bytes as the whole file at path (made or emptied first); false
// when the file cannot be opened or not all of it written. The seed writers
// write their seeds with it too.
inline bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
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
