// Work on a worker thread that the process's exit waits for. A worker
// started at start-up (a picture decoded ahead, icons drawn ahead) may still
// run when a fatal error ends the program; std::exit then destroys the
// static objects the worker may be reading (archives, caches, tables) while
// it runs. Work wrapped here holds the exit: ExitProcess, and the handler
// each hold registers with std::atexit, wait until every held work has
// returned before any static object registered earlier goes.
#pragma once

#include <utility>

namespace platform {

// One hold on the exit, taken where the worker is started (so an exit right
// after the start still waits for it) and given back once, when the work
// returns or when the hold goes unused.
class ExitHold {
public:
    ExitHold();
    ~ExitHold() { Release(); }
    ExitHold(ExitHold&& other) noexcept : m_held(std::exchange(other.m_held, false)) {}
    ExitHold& operator=(ExitHold&&) = delete;
    ExitHold(const ExitHold&) = delete;
    ExitHold& operator=(const ExitHold&) = delete;

    void Release();

    // Marks the calling thread as running this hold's work while `running`
    // lives: a fatal error on the worker itself must not wait for its own
    // hold.
    class Running {
    public:
        Running();
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    };

private:
    bool m_held = false;
};

// The work, to be run once on a worker thread; the exit waits for it from
// this call until it has returned (or thrown), or until the callable is
// destroyed unrun.
template <typename Work>
auto HoldExitDuring(Work work) {
    return [work = std::move(work), hold = ExitHold()]() mutable {
        struct GiveBack {
            ExitHold& hold;
            ~GiveBack() { hold.Release(); }
        } giveBack{hold};
        const ExitHold::Running running;
        return work();
    };
}

// Waits until no work holds the exit (but for what the calling thread itself
// runs); false when some work still held it after the longest wait.
bool WaitForHeldWork();

// std::exit after every held work has returned. Work that has not returned
// after the longest wait (a worker stuck on a lock the exiting thread holds)
// must not leave the program hanging: the process then ends at once with the
// same code, no static object destroyed under the worker.
[[noreturn]] void ExitProcess(int code);

// The longest wait of an exit for held work (5 s unless a test shortens it).
void SetExitWaitLimitForTesting(int milliseconds);

}  // namespace platform
