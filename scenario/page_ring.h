// The page-state ring's counters: "first_node" is the number of the oldest
// entry kept, "last_node" the number the next entry gets, and the entries are
// child nodes named by their decimal numbers. A ring read from a save file
// carries the file's counters, which nothing but the file vouches for; these
// functions keep every walk over the ring bounded by the entries it holds.
#pragma once

#include <cstdint>

#include "data/cdb_node.h"

namespace klib_scenario {

// Makes a loaded ring's counters agree with its entries. A ring agrees when
// 0 <= first_node <= last_node and its numbered entries are exactly those from
// first_node to last_node - 1. Any other ring is rebuilt from the entries it
// holds: the newest unbroken run of numbers is kept (first_node its oldest,
// last_node one past its newest), numbered entries outside that run go, and
// so do children numbered as no entry can be (negative, or the 32-bit top:
// the leftovers of a counter that wrapped); children whose names are no
// number are left alone. A ring whose last_node leaves too little room below
// the 32-bit top for a game's pages is then renumbered from 0 (its entries
// keep their order). True when the ring had to be rebuilt or renumbered.
bool RepairPageRing(IKCDBNode& ring);

// The number of a new entry, with last_node moved one past it (the entry
// itself is the caller's to make). A ring with no number left below the
// 32-bit top is repaired and renumbered from 0 first, so that no counter is
// ever stored wrapped.
std::int64_t TakeNextRingNumber(IKCDBNode& ring);

// Drops the oldest entries until at most limit remain up to the entry
// numbered newest, and moves first_node past them; nothing for a limit of 0
// or less. The work is bounded by the entries present, whatever the
// counters say.
void TrimPageRing(IKCDBNode& ring, std::int64_t newest, std::int32_t limit);

}  // namespace klib_scenario
