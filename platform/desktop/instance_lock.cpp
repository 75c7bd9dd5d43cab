/*
 * Takes an exclusive flock on a lock file and keeps the descriptor open for as long as the lock is
 * held. Both public ways in first drop any lock this object has, then pick a folder and share one
 * routine that opens, checks and locks. The descriptor is stored only on success, so a failed call
 * leaves nothing held.
 */
#include "platform/desktop/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/files/folders.h"
#include "platform/files/runtime_folder.h"

namespace platform {

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::State InstanceLock::Acquire(const std::string& name) {
    Release();
    const std::optional<std::string> folder = RuntimeFolder();
    if (!folder) return State::Failed;
    return AcquireAt(*folder, name);
}

InstanceLock::State InstanceLock::AcquireInDataHome(const std::string& name) {
    Release();
    const std::optional<std::string> folder = DataHomeOsFolder();
    if (!folder) return State::Failed;
    std::error_code error;
    // The error is ignored because a missing folder makes the open fail.
    std::filesystem::create_directories(*folder, error);
    return AcquireAt(*folder, name);
}

InstanceLock::State InstanceLock::AcquireAt(const std::string& folder, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return State::Failed;
    const std::string path = folder + "/" + name + ".lock";
    // Never waiting on whatever else lies at the name.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return State::Failed;
    struct stat facts {};
    if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        close(fd);
        return State::Failed;
    }
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Read before close, which may overwrite errno.
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? State::HeldElsewhere : State::Failed;
    }
    m_fd = fd;
    return State::Acquired;
}

void InstanceLock::Release() {
    if (m_fd < 0) return;
    // The file stays: unlinking it could let two processes lock different files under one name.
    close(m_fd);
    m_fd = -1;
}

}  // namespace platform
