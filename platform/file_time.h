// Wall-clock time as the engine's files record it.
#pragma once

#include <cstdint>

namespace platform {

// Now, in 100-nanosecond intervals since 1601-01-01 UTC (a Windows file time).
std::uint64_t UtcFileTime();

}  // namespace platform
