/*
 * Launches child processes through posix_spawnp and collects their exit status with waitpid. Each
 * successful spawn gets one final waiter: the caller itself, the polling loop, or a detached
 * thread that takes over when the caller will not wait. StartProgram and StartProgramAndWatch ask
 * the test hook first and spawn nothing when it answers; RunProgram does not ask it. A mutex
 * guards the hook.
 */
#include "platform/desktop/spawn.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

extern char** environ;

namespace platform {
namespace {

std::mutex g_hookMutex;
std::function<bool(const std::vector<std::string>&)> g_startHook;

pid_t Spawn(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    // The pointers borrow the strings of argv, and the array must end with a null pointer.
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so the test is against 0, not -1.
    if (posix_spawnp(&pid, argv[0].c_str(), nullptr, nullptr, pointers.data(), environ) != 0) return -1;
    return pid;
}

int WaitForExit(pid_t pid) {
    int status = 0;
    pid_t result;
    do {
        // A signal can interrupt the wait; without the retry the child would stay unreaped.
        result = waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Reaps the child when it ends, without anyone waiting for it.
void ReapInBackground(pid_t pid) {
    std::thread([pid] { WaitForExit(pid); }).detach();
}

// The hook's answer, where tests set one.
std::optional<bool> HookedStart(const std::vector<std::string>& argv) {
    // The lock is held while the hook runs, so a hook must not call back into these functions.
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (!g_startHook) return std::nullopt;
    return g_startHook(argv);
}

constexpr std::uint32_t kWatchStepMs = 10;

}  // namespace

WatchedProgram StartProgramAndWatch(const std::vector<std::string>& argv, std::uint32_t limitMs) {
    if (const std::optional<bool> hooked = HookedStart(argv))
        return *hooked ? WatchedProgram{WatchedStart::Succeeded, 0} : WatchedProgram{};
    const pid_t pid = Spawn(argv);
    if (pid < 0) return {};
    // The child is checked before the limit: with 20 the checks come at 0, 10 and 20, with two
    // sleeps; with 0 there is one check and no sleep.
    for (std::uint32_t waited = 0;; waited += kWatchStepMs) {
        int status = 0;
        const pid_t result = waitpid(pid, &status, WNOHANG);
        if (result == pid) {
            if (!WIFEXITED(status)) return {WatchedStart::Failed, -1};
            const int code = WEXITSTATUS(status);
            return {code == 0 ? WatchedStart::Succeeded : WatchedStart::Failed, code};
        }
        if (result < 0 && errno != EINTR) return {WatchedStart::Failed, -1};
        if (waited >= limitMs) break;
        usleep(kWatchStepMs * 1000);
    }
    // Reached only while the child is unreaped, so the two waiters never compete for its status.
    ReapInBackground(pid);
    return {WatchedStart::StillRunning, -1};
}

int StartProgram(const std::vector<std::string>& argv) {
    if (const std::optional<bool> hooked = HookedStart(argv)) return *hooked ? 0 : -1;
    const pid_t pid = Spawn(argv);
    if (pid < 0) return -1;
    ReapInBackground(pid);
    return static_cast<int>(pid);
}

int RunProgram(const std::vector<std::string>& argv) {
    const pid_t pid = Spawn(argv);
    if (pid < 0) return -1;
    return WaitForExit(pid);
}

void SetStartProgramHookForTesting(std::function<bool(const std::vector<std::string>&)> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_startHook = std::move(hook);
}

}  // namespace platform
