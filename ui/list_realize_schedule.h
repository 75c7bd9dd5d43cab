// A list's per-frame preparation of its items: at most one background
// worker started per frame (the visible items first, then those below, then
// those above), the finished workers completed and joined, and the
// main-thread Realize of unprepared items in index order until more than
// 30 ms of wall time have passed.
#pragma once

#include <cstdint>

class AvgListItemContainer;

// The wall-time budget of one frame's Realize pass.
inline constexpr std::uint32_t kListRealizeBudgetMs = 30;

// Runs the step on the store; `allPrepared` is the list's flag, set once
// every item was joined (no more workers are looked for until it is
// cleared). Then releases the worker holds that are no longer needed (of any
// list). True when an item changed, so the list lays out again.
bool ScheduleListRealize(AvgListItemContainer* store, std::int32_t firstVisible, std::int32_t lastVisible,
                         bool& allPrepared);
