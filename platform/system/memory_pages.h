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

// A block of `bytes` on pages of its own, fresh from the system and so
// already zero (nothing writes them: each is cleared by the system when
// first touched, and a page never touched costs nothing), aligned to
// kLargePageBytes and advised as AdviseLargePages. nullptr when the system
// gives none. Only ReleasePages frees it, with the same `bytes`.
void* MapZeroedPages(std::size_t bytes);

// Gives the block of MapZeroedPages(bytes) back to the system.
void ReleasePages(void* block, std::size_t bytes);

// Gives back the whole pages of such a block beyond its first `kept` bytes;
// the block then counts as MapZeroedPages(kept) for ReleasePages and for a
// later shrink.
void ShrinkPages(void* block, std::size_t bytes, std::size_t kept);

// True when no page under `block` to `block + bytes` has been touched (or
// swapped out) since the system mapped it or took it back: for private
// anonymous memory (the C library's blocks, MapZeroedPages) such a page
// still reads as zero and writing zeros over it changes nothing. A page
// only read counts as touched; false whenever the system cannot tell.
bool PagesStillZero(const void* block, std::size_t bytes);

// Where the pages under `block` to `block + bytes` that were touched lie:
// [first, end) in bytes from `block`, clipped to the block, covering every
// touched page (first == end when none was). The pages outside it read as
// zero as PagesStillZero has it. False whenever the system cannot tell.
bool TouchedSpan(const void* block, std::size_t bytes, std::size_t& first, std::size_t& end);

// How many bytes of the whole pages from `block` to `block + bytes` the
// system holds in memory now (touched pages), for tests.
std::size_t ResidentBytesForTesting(const void* block, std::size_t bytes);

// Blocks of at least this size get a mapping of their own once
// KeepLargeBlocksApart has run.
constexpr std::size_t kSeparateBlockBytes = std::size_t{4} << 20;

// Makes every later allocation of kSeparateBlockBytes or more a mapping of
// its own, returned to the system when freed. The C library otherwise
// raises that bound to the largest block freed so far, and from then on
// frame-sized pictures come from the shared heap, whose freed middle is
// never given back: a few transitions leave tens of megabytes resident
// that nothing uses. For the program's start, before its first large block.
// False where the C library does not take the setting.
bool KeepLargeBlocksApart();

// True once KeepLargeBlocksApart has run (whether or not the C library took
// the setting): the program wants its large blocks on pages of their own,
// and a block that must start zeroed can then come from MapZeroedPages.
bool LargeBlocksKeptApart();

// Gives the pages of the heap's free blocks back to the system, the free
// space at the heap's top included. For the moment just before a burst of
// large blocks that stays alive a while, such as a transition's copies:
// freed blocks touched long ago then do not sit resident beside them. Once,
// not per frame: the top that KeepLargeBlocksApart lets the heap keep grows
// again with the next block made and freed at a present, and is kept from
// then on.
void GiveBackFreeHeapPages();

}  // namespace platform
