#include "platform/memory_pages.h"

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace platform {

void AdviseLargePages(void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (block && bytes > 0) madvise(block, bytes, MADV_HUGEPAGE);
#else
    (void)block, (void)bytes;
#endif
}

bool KeepLargeBlocksApart() {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD)
    return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kSeparateBlockBytes)) == 1;
#else
    return false;
#endif
}

}  // namespace platform
