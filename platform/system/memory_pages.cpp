#include "platform/system/memory_pages.h"

#if defined(__linux__)
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

void AdviseLargePages(void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (block && bytes > 0) madvise(block, bytes, MADV_HUGEPAGE);
#else
    (void)block, (void)bytes;
#endif
}

namespace {

std::size_t PageBytes() {
#if defined(__linux__)
    static const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
#else
    return 4096;
#endif
}

// `bytes` rounded up to whole system pages.
std::size_t WholePages(std::size_t bytes) { return (bytes + PageBytes() - 1) / PageBytes() * PageBytes(); }

}  // namespace

void* MapZeroedPages(std::size_t bytes) {
#if defined(__linux__)
    if (bytes == 0 || bytes > SIZE_MAX / 2) return nullptr;
    const std::size_t length = WholePages(bytes);
    // Mapped a large page longer, then trimmed at both ends to the aligned
    // length inside.
    const std::size_t spare = kLargePageBytes;
    void* mapped = mmap(nullptr, length + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t end = start + length + spare;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    void* block = reinterpret_cast<void*>(aligned);
    AdviseLargePages(block, length);
    return block;
#else
    void* block = std::aligned_alloc(kLargePageBytes, (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes);
    if (block) std::memset(block, 0, bytes);
    return block;
#endif
}

void ReleasePages(void* block, std::size_t bytes) {
    if (!block) return;
#if defined(__linux__)
    munmap(block, WholePages(bytes));
#else
    (void)bytes;
    std::free(block);
#endif
}

void ShrinkPages(void* block, std::size_t bytes, std::size_t kept) {
#if defined(__linux__)
    const std::size_t length = WholePages(bytes);
    const std::size_t keptLength = WholePages(kept);
    if (block && keptLength < length) munmap(static_cast<char*>(block) + keptLength, length - keptLength);
#else
    (void)block, (void)bytes, (void)kept;
#endif
}

#if defined(__linux__)
namespace {

// Walks the page map's entries for the pages under `block` to
// `block + bytes`, calling visit(page number, touched) in order until it
// answers false. The page map gives each page's state in 64 bits: bit 63
// present, 62 swapped, 61 a file's page or shared. False whenever the system
// cannot tell.
template <class Visit>
bool WalkPageMap(const void* block, std::size_t bytes, Visit visit) {
    if (!block || bytes == 0) return false;
    // Open for the process's life.
    static const int pageMap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pageMap < 0) return false;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t lastPage = (start + bytes - 1) / PageBytes();
    constexpr std::uint64_t kTouched = (std::uint64_t{1} << 63) | (std::uint64_t{1} << 62) | (std::uint64_t{1} << 61);
    std::uint64_t entries[512];
    for (std::uintptr_t page = start / PageBytes(); page <= lastPage;) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uintptr_t>(lastPage - page + 1, 512));
        const ssize_t read = pread(pageMap, entries, count * sizeof(std::uint64_t),
                                   static_cast<off_t>(page * sizeof(std::uint64_t)));
        if (read != static_cast<ssize_t>(count * sizeof(std::uint64_t))) return false;
        for (std::size_t i = 0; i < count; ++i)
            if (!visit(page + i, (entries[i] & kTouched) != 0)) return true;
        page += count;
    }
    return true;
}

}  // namespace
#endif

bool PagesStillZero(const void* block, std::size_t bytes) {
#if defined(__linux__)
    bool zero = true;
    const bool known = WalkPageMap(block, bytes, [&zero](std::uintptr_t, bool touched) {
        if (touched) zero = false;
        return zero;
    });
    return known && zero;
#else
    (void)block;
    (void)bytes;
    return false;
#endif
}

bool TouchedSpan(const void* block, std::size_t bytes, std::size_t& first, std::size_t& end) {
#if defined(__linux__)
    bool any = false;
    std::uintptr_t lowest = 0;
    std::uintptr_t highest = 0;
    const bool known = WalkPageMap(block, bytes, [&](std::uintptr_t page, bool touched) {
        if (touched) {
            if (!any) lowest = page;
            any = true;
            highest = page;
        }
        return true;
    });
    if (!known) return false;
    first = end = 0;
    if (!any) return true;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    first = static_cast<std::size_t>(std::max(lowest * PageBytes(), start) - start);
    end = static_cast<std::size_t>(std::min((highest + 1) * PageBytes(), start + bytes) - start);
    return true;
#else
    (void)block;
    (void)bytes;
    (void)first;
    (void)end;
    return false;
#endif
}

std::size_t ResidentBytesForTesting(const void* block, std::size_t bytes) {
#if defined(__linux__)
    const auto start = reinterpret_cast<std::uintptr_t>(block) / PageBytes() * PageBytes();
    const std::size_t length = WholePages(reinterpret_cast<std::uintptr_t>(block) + bytes - start);
    std::vector<unsigned char> pages(length / PageBytes());
    // Unknown counts as touched, so a test of untouched pages cannot pass by
    // a failed look.
    if (mincore(reinterpret_cast<void*>(start), length, pages.data()) != 0) return length;
    std::size_t resident = 0;
    for (unsigned char page : pages) resident += (page & 1) ? PageBytes() : 0;
    return resident;
#else
    (void)block;
    return bytes;
#endif
}

namespace {
std::atomic<bool> g_keptApart{false};
}  // namespace

bool LargeBlocksKeptApart() { return g_keptApart.load(std::memory_order_relaxed); }

bool KeepLargeBlocksApart() {
    g_keptApart.store(true, std::memory_order_relaxed);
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

void GiveBackFreeHeapPages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace platform
