// The single-instance guard: a lock file in the runtime folder held with
// flock for as long as the object lives (and released by the system when the
// process ends in any way). Programs this process starts never inherit it.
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
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace platform
