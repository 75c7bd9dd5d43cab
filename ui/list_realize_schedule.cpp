#include "ui/list_realize_schedule.h"

#include "kernel/frame_activity.h"
#include "platform/system/clock.h"
#include "ui/list_item_container.h"
#include "ui/list_parts.h"

namespace {

bool TryStart(AvgListItemContainer& store, std::int32_t index) {
    AvgListParts* item = store.GetItemAt(index);
    return item && item->CanStartRealize() && item->t_RealizeStart();
}

// Visible items ascending, then those after them ascending, then those
// before them descending; the first that can start is started.
void StartOneWorker(AvgListItemContainer& store, std::int32_t first, std::int32_t last) {
    const std::int32_t count = store.GetCount();
    for (std::int32_t i = first; i <= last && i < count; ++i) {
        if (i >= 0 && TryStart(store, i)) return;
    }
    for (std::int32_t i = last + 1; i < count; ++i) {
        if (i >= 0 && TryStart(store, i)) return;
    }
    for (std::int32_t i = first - 1; i >= 0; --i) {
        if (i < count && TryStart(store, i)) return;
    }
}

// Completes and joins the finished workers; true when every item is joined.
// `pending`: items not joined yet.
bool FinishWorkers(AvgListItemContainer& store, bool& changed, bool& pending) {
    std::int32_t joined = 0;
    for (std::int32_t i = 0; i < store.GetCount(); ++i) {
        AvgListParts* item = store.GetItemAt(i);
        if (!item) continue;
        if (item->GetWorkerState() == AvgListParts::kWorkerDone) {
            item->OnRealizeFinished();
            item->JoinRealize();
            changed = true;
        }
        if (item->GetWorkerState() == AvgListParts::kWorkerJoined)
            ++joined;
        else
            pending = true;
    }
    return joined == store.GetCount();
}

// Realize of the unprepared items until the budget is spent; false when it
// ran out with items left.
bool RealizeWithinBudget(AvgListItemContainer& store, bool& changed) {
    const std::uint32_t start = platform::TickMilliseconds();
    for (std::int32_t i = 0; i < store.GetCount(); ++i) {
        AvgListParts* item = store.GetItemAt(i);
        if (!item || item->IsRealized()) continue;
        item->Realize();
        changed = true;
        if (platform::TickMilliseconds() - start > kListRealizeBudgetMs) return i + 1 >= store.GetCount();
    }
    return true;
}

}  // namespace

bool ScheduleListRealize(AvgListItemContainer* store, std::int32_t firstVisible, std::int32_t lastVisible,
                         bool& allPrepared) {
    bool changed = false;
    bool pending = false;
    if (store && !allPrepared && store->GetCount() > 0) {
        StartOneWorker(*store, firstVisible, lastVisible);
        if (FinishWorkers(*store, changed, pending)) allPrepared = true;
    }
    AvgListParts::CollectWorkers();
    const bool realizeDone = !store || RealizeWithinBudget(*store, changed);
    // Items still being prepared (workers running, realizes left) finish
    // in a coming frame: they show as soon as they are ready, not after a
    // quiet wait.
    if (pending || !realizeDone) frame_activity::NoteBusy();
    return changed;
}
