// The single-instance guard: a lock file held with flock for as long as the
// object lives (and released by the system when the process ends in any
// way). Programs this process starts never inherit it. The lock in the
// runtime folder finds a copy of the same session; the one in the data home
// also finds a copy started with another runtime folder (another session, a
// shell without XDG_RUNTIME_DIR) that would share the saves.
#pragma once

#include <string>

namespace platform {

class InstanceLock {
public:
    enum class State { Acquired, HeldElsewhere, Failed };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes "<runtime folder>/<name>.lock". Failed when the runtime folder or
    // the file cannot be used.
    State Acquire(const std::string& name);
    // Takes "<data home>/<name>.lock", making the data home when it is
    // missing. Failed when it cannot be made or the file cannot be locked
    // (some network file systems refuse flock).
    State AcquireInDataHome(const std::string& name);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    State AcquireAt(const std::string& folder, const std::string& name);

    int m_fd = -1;
};

}  // namespace platform
