// Wall-clock time as the engine's files record it.
#pragma once

#include <cstdint>

namespace platform {

// Now, in 100-nanosecond intervals since 1601-01-01 UTC (a Windows file time).
std::uint64_t UtcFileTime();

// UtcFileTime as the program started (taken while its statics are set up):
// files last written before it are no work of this run.
std::uint64_t ProgramStartFileTime();

}  // namespace platform
