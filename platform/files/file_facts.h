// Facts about a file reached by engine path, as Windows reports them: sizes
// in 64 bits and times as Windows file times (100-nanosecond intervals since
// 1601-01-01 UTC).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace platform {

struct FileFacts {
    bool exists = false;
    // errno of the failed look-up; 0 when the file exists.
    int error = 0;
    bool isFolder = false;
    std::uint64_t size = 0;
    std::uint64_t lastWriteTime = 0;
    std::uint64_t lastAccessTime = 0;
};

// What lies at the path (symbolic links followed).
FileFacts GetFileFacts(std::string_view enginePath);

// Whether this user may open the file at the path for reading.
bool CanReadFile(std::string_view enginePath);

// Whether this user may write the file at the path (a read-only file, or
// one of another user, is not).
bool CanWriteFile(std::string_view enginePath);

// Tests decide what CanReadFile and CanWriteFile answer, whoever runs them
// (the super-user may read and write any file); null gives the answer back
// to the OS.
enum class FileAccess { Read, Write };
void SetFileAccessCheckForTesting(std::function<bool(std::string_view enginePath, FileAccess access)> check);

// Sets the last-access and last-write times of the file at the path. False
// when the OS refuses.
bool SetFileTimes(std::string_view enginePath, std::uint64_t lastAccessTime, std::uint64_t lastWriteTime);

// Conversions between Unix time (seconds and nanoseconds) and Windows file
// times. Times before 1601 become 0.
std::uint64_t ToWindowsFileTime(std::int64_t seconds, std::int64_t nanoseconds);
void FromWindowsFileTime(std::uint64_t fileTime, std::int64_t* seconds, std::int64_t* nanoseconds);

}  // namespace platform
