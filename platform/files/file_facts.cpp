/*
 * Looks up, tests and changes file attributes by engine path, converting between Unix and Windows
 * times on the way. GetFileFacts and SetFileTimes share the two conversion functions, so a time
 * read by one can be handed back to the other. The two access questions first consult a
 * replaceable check and go to the OS when none is set.
 */
#include "platform/files/file_facts.h"

#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>

#include "platform/text/os_path.h"

namespace platform {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDifferenceSeconds = 11644473600LL;
// One interval is 100 nanoseconds, hence the division and multiplication by 100 in the
// conversions.
constexpr std::int64_t kIntervalsPerSecond = 10000000LL;

// The nanoseconds stay at or below 999999900, so they cannot collide with the special values
// utimensat takes for "now" and "leave unchanged". A file time of 0 thus means the year 1601, not
// "keep".
timespec ToTimespec(std::uint64_t fileTime) {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    FromWindowsFileTime(fileTime, &seconds, &nanoseconds);
    timespec time{};
    time.tv_sec = static_cast<time_t>(seconds);
    time.tv_nsec = static_cast<long>(nanoseconds);
    return time;
}

}  // namespace

// Unix time 0 gives 116444736000000000. Nanoseconds are rounded down to whole intervals: 150
// counts as 1.
std::uint64_t ToWindowsFileTime(std::int64_t seconds, std::int64_t nanoseconds) {
    const std::int64_t sinceWindowsEpoch = seconds + kEpochDifferenceSeconds;
    if (sinceWindowsEpoch < 0) return 0;
    return static_cast<std::uint64_t>(sinceWindowsEpoch) * kIntervalsPerSecond +
           static_cast<std::uint64_t>(nanoseconds) / 100;
}

// Splits before shifting the epoch, so the remainder is never negative: 116444736000000015 gives 0
// seconds and 1500 nanoseconds, while 0 gives -11644473600 seconds.
void FromWindowsFileTime(std::uint64_t fileTime, std::int64_t* seconds, std::int64_t* nanoseconds) {
    const auto intervals = static_cast<std::uint64_t>(kIntervalsPerSecond);
    *seconds = static_cast<std::int64_t>(fileTime / intervals) - kEpochDifferenceSeconds;
    *nanoseconds = static_cast<std::int64_t>(fileTime % intervals) * 100;
}

FileFacts GetFileFacts(std::string_view enginePath) {
    FileFacts facts;
    if (enginePath.empty()) {
        facts.error = ENOENT;
        return facts;
    }
    const std::string osPath = ToOsPath(enginePath);
    struct stat info {};
    if (stat(osPath.c_str(), &info) != 0) {
        facts.error = errno;
        return facts;
    }
    facts.exists = true;
    facts.isFolder = S_ISDIR(info.st_mode);
    facts.size = info.st_size < 0 ? 0 : static_cast<std::uint64_t>(info.st_size);
    facts.lastWriteTime = ToWindowsFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    facts.lastAccessTime = ToWindowsFileTime(info.st_atim.tv_sec, info.st_atim.tv_nsec);
    return facts;
}

bool SetFileTimes(std::string_view enginePath, std::uint64_t lastAccessTime, std::uint64_t lastWriteTime) {
    if (enginePath.empty()) return false;
    const std::string osPath = ToOsPath(enginePath);
    // utimensat expects the access time first and the write time second.
    const timespec times[2] = {ToTimespec(lastAccessTime), ToTimespec(lastWriteTime)};
    return utimensat(AT_FDCWD, osPath.c_str(), times, 0) == 0;
}

namespace {

// A static inside a function is built on first use, so the check can be reached even while other
// statics are being set up.
std::function<bool(std::string_view, FileAccess)>& AccessCheck() {
    static std::function<bool(std::string_view, FileAccess)> check;
    return check;
}

}  // namespace

bool CanReadFile(std::string_view enginePath) {
    if (const auto& check = AccessCheck()) return check(enginePath, FileAccess::Read);
    // Opened without blocking, so a pipe under the name cannot hold us.
    const int file = open(ToOsPath(enginePath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) return false;
    close(file);
    return true;
}

bool CanWriteFile(std::string_view enginePath) {
    if (const auto& check = AccessCheck()) return check(enginePath, FileAccess::Write);
    // Asks about permission without opening, so the file is left untouched; access judges by the
    // real user, not the effective one.
    return access(ToOsPath(enginePath).c_str(), W_OK) == 0;
}

void SetFileAccessCheckForTesting(std::function<bool(std::string_view enginePath, FileAccess access)> check) {
    AccessCheck() = std::move(check);
}

}  // namespace platform
