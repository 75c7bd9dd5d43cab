#include "platform/desktop/spawn.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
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
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0].c_str(), nullptr, nullptr, pointers.data(), environ) != 0) return -1;
    return pid;
}

int WaitForExit(pid_t pid) {
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

int StartProgram(const std::vector<std::string>& argv) {
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        if (g_startHook) return g_startHook(argv) ? 0 : -1;
    }
    const pid_t pid = Spawn(argv);
    if (pid < 0) return -1;
    std::thread([pid] { WaitForExit(pid); }).detach();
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
