// Hints to the system about how a block of memory will be used.
#pragma once

#include <cstddef>

namespace platform {

// The size of the large pages the system can back memory with on request.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// Asks for `bytes` at `block` (aligned to kLargePageBytes, not yet touched)
// to be backed by large pages: a picture read across its rows then needs an
// address translation per 2 MB instead of per 4 KB. Only a hint; nothing
// happens where the system has no such pages to give.
void AdviseLargePages(void* block, std::size_t bytes);

}  // namespace platform
