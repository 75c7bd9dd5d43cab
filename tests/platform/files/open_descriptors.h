// The descriptors this process holds open (from /proc/self/fd), so a test can
// take them before and after an open and look at the new ones' flags.
#pragma once

#include <dirent.h>
#include <fcntl.h>

#include <cstdlib>
#include <set>

inline std::set<int> OpenDescriptors() {
    std::set<int> descriptors;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return descriptors;
    const int listing = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const int descriptor = std::atoi(entry->d_name);
        if (descriptor != listing) descriptors.insert(descriptor);
    }
    closedir(folder);
    return descriptors;
}

inline std::set<int> DescriptorsOpenedSince(const std::set<int>& before) {
    std::set<int> opened;
    for (const int descriptor : OpenDescriptors()) {
        if (!before.count(descriptor)) opened.insert(descriptor);
    }
    return opened;
}

// Closed when the process starts another program (FD_CLOEXEC).
inline bool IsCloseOnExec(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}
