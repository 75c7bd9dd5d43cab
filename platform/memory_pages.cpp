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
    // Fixing the bound also stops the library's own raising of how much
    // free space the heap's top keeps: left at its small default, a block
    // of a few hundred kilobytes made and freed at every present would go
    // back to the system and fault its pages in again each time.
    return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kSeparateBlockBytes)) == 1 &&
           mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kSeparateBlockBytes)) == 1;
#else
    return false;
#endif
}

}  // namespace platform
