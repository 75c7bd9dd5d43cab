#include "platform/desktop/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/runtime_folder.h"

namespace platform {

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::State InstanceLock::Acquire(const std::string& name) {
    Release();
    const std::optional<std::string> folder = RuntimeFolder();
    if (!folder || name.empty() || name.find('/') != std::string::npos) return State::Failed;
    const std::string path = *folder + "/" + name + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return State::Failed;
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? State::HeldElsewhere : State::Failed;
    }
    m_fd = fd;
    return State::Acquired;
}

void InstanceLock::Release() {
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
}

}  // namespace platform
