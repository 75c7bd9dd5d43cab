#include "platform/system/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

namespace platform {

namespace {

// Lets the other hardware thread of the core run while this one spins.
inline void PauseWhileSpinning() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

struct Pieces;

// Every call's record while it lives, linked from here. A helper queued after
// its call has returned holds the record in the task library's own storage,
// which a leak checker does not read: linked from a global, the record stays
// reachable until its last holder lets it go.
struct LivePieces {
    std::mutex mutex;
    Pieces* first = nullptr;
};

// Never destroyed: a helper the workers run while the program ends may let
// its record go after every static object has gone.
LivePieces& AllLivePieces() {
    static LivePieces* const live = new LivePieces;
    return *live;
}

// One call's pieces, the indices 0 .. count - 1, handed out one at a time to
// whichever thread asks next, the calling thread included. Helpers hold the
// record, so one that starts only after the call has returned finds nothing
// left and ends without touching the caller's body.
struct Pieces {
    Pieces(std::size_t pieceCount, const std::function<void(std::size_t)>& pieceBody)
        : count(pieceCount), body(&pieceBody) {
        LivePieces& live = AllLivePieces();
        std::lock_guard lock(live.mutex);
        nextLive = live.first;
        if (nextLive) nextLive->previousLive = this;
        live.first = this;
    }
    Pieces(const Pieces&) = delete;
    Pieces& operator=(const Pieces&) = delete;
    ~Pieces() {
        LivePieces& live = AllLivePieces();
        std::lock_guard lock(live.mutex);
        if (previousLive) previousLive->nextLive = nextLive;
        else live.first = nextLive;
        if (nextLive) nextLive->previousLive = previousLive;
    }

    // Takes and runs pieces until none is left. A piece that throws counts
    // as ended; the first exception is rethrown to the caller at the end.
    void TakeUntilNoneLeft() {
        for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            try {
                (*body)(i);
            } catch (...) {
                KeepFirstFailure(std::current_exception());
            }
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == count) done.notify_all();
        }
    }

    void KeepFirstFailure(std::exception_ptr thrown) {
        std::lock_guard lock(failureMutex);
        if (!failure) failure = std::move(thrown);
    }

    // Waits until every piece has ended: spinning a little first, as the
    // last pieces on other threads are usually about to end (yielding would
    // hand a shared core to a busy neighbour for a whole time slice), then
    // asleep.
    void WaitForAll() {
        for (int spin = 0; spin < kSpinsBeforeSleep; ++spin) {
            if (done.load(std::memory_order_acquire) == count) return;
            PauseWhileSpinning();
        }
        for (std::size_t seen = done.load(std::memory_order_acquire); seen != count;
             seen = done.load(std::memory_order_acquire))
            done.wait(seen, std::memory_order_acquire);
    }

    static constexpr int kSpinsBeforeSleep = 1024;

    const std::size_t count;
    const std::function<void(std::size_t)>* const body;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    Pieces* previousLive = nullptr;
    Pieces* nextLive = nullptr;
};

// Threads besides the caller worth asking: the arena's and no more than the
// program allows (one allowed: the caller alone).
std::size_t HelpersFor(std::size_t count) {
    const auto arena = static_cast<std::size_t>(std::max(tbb::this_task_arena::max_concurrency(), 1));
    const std::size_t allowed =
        std::max<std::size_t>(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism), 1);
    return std::min({count, arena, allowed}) - 1;
}

// Runs every piece, the caller taking pieces until none is left; it then
// waits only for the pieces still running on other threads. A worker the
// scheduler has paused holds the call back by the one piece it runs, not by
// a share of the work fixed in advance, and a worker that has not started
// holds it back not at all: the helpers are queued, never waited for.
void TakeEachIndex(std::size_t count, const std::function<void(std::size_t)>& body) {
    const auto pieces = std::make_shared<Pieces>(count, body);
    const std::size_t helpers = HelpersFor(count);
    for (std::size_t h = 0; h < helpers; ++h)
        tbb::this_task_arena::enqueue([pieces] { pieces->TakeUntilNoneLeft(); });
    pieces->TakeUntilNoneLeft();
    pieces->WaitForAll();
    if (pieces->failure) std::rethrow_exception(pieces->failure);
}

// Holds the worker threads' lifetime so they can be joined on request and at
// exit (without a handle the library lets them end on their own after exit has
// begun). Destroyed among the program's static objects, which end before the
// leak checker's final scan.
class WorkerLifetime {
public:
    WorkerLifetime() : handle_(tbb::attach{}) {}
    ~WorkerLifetime() { tbb::finalize(handle_, std::nothrow); }

    // Ends the workers and takes a new handle for the ones started later.
    bool Join() {
        std::lock_guard lock(mutex_);
        const bool joined = tbb::finalize(handle_, std::nothrow);
        handle_ = tbb::task_scheduler_handle(tbb::attach{});
        return joined;
    }

private:
    std::mutex mutex_;
    tbb::task_scheduler_handle handle_;
};

WorkerLifetime& Workers() {
    static WorkerLifetime workers;
    return workers;
}

// Made while the program starts, so it is destroyed after the static objects
// made later, among them any that use the workers.
[[maybe_unused]] WorkerLifetime& startWorkersLifetime = Workers();

}  // namespace

bool JoinParallelWorkers() { return Workers().Join(); }

void ParallelInvoke(std::span<const std::function<void()>> tasks) {
    if (tasks.empty()) return;
    if (tasks.size() == 1) {
        tasks[0]();
        return;
    }
    TakeEachIndex(tasks.size(), [tasks](std::size_t i) { tasks[i](); });
}

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body) {
    if (count == 0) return;
    if (count == 1) {
        body(0);
        return;
    }
    TakeEachIndex(count, body);
}

}  // namespace platform
