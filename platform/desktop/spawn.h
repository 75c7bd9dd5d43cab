// Starting other programs. Arguments always travel as a vector straight to
// the new program: nothing is ever parsed by a shell, so no argument can turn
// into a command or an option it was not meant to be.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts argv[0], searched on PATH, with argv as its arguments (UTF-8, as the
// OS takes them) and returns its process id, or -1 when it could not be
// started. The call does not wait: a background waiter reaps the child when it
// ends, so it never lingers as a zombie.
int StartProgram(const std::vector<std::string>& argv);

// Starts argv[0] as above and waits for it: its exit status, or -1 when it
// could not be started or did not exit normally.
int RunProgram(const std::vector<std::string>& argv);

// What became of a program started and watched for a while.
enum class WatchedStart {
    NotStarted,    // it could not be started (not found on PATH, say)
    Failed,        // it ended with a non-zero status, or by a signal
    Succeeded,     // it ended with status 0
    StillRunning,  // it had not ended when the watch ran out
};
struct WatchedProgram {
    WatchedStart outcome = WatchedStart::NotStarted;
    int status = -1;  // the exit status once it ended; -1 otherwise
};

// Starts argv[0] as StartProgram does and waits at most limitMs for it to
// end. A program still running then is reaped in the background, as a
// StartProgram child is.
WatchedProgram StartProgramAndWatch(const std::vector<std::string>& argv, std::uint32_t limitMs);

// Tests replace StartProgram with a recorder: it gets the argument vector and
// answers whether the start succeeded (true becomes process id 0, and for
// StartProgramAndWatch a program that ended with status 0). An empty
// function restores real starts.
void SetStartProgramHookForTesting(std::function<bool(const std::vector<std::string>&)> hook);

}  // namespace platform
