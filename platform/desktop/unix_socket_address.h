// The address of a Unix-domain socket at a path, for the channels between
// the game's processes.
#pragma once

#include <sys/un.h>

#include <cstring>
#include <string>

namespace platform {

// False when the path is too long for a socket address (it would be cut).
inline bool MakeUnixSocketAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

}  // namespace platform
