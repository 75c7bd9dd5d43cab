// The real executable run as the player starts it, for the end-to-end tests of
// the window and the display: installed with the build's output (the
// executable, "config.org", "data.kac") in a temporary working folder, with
// HOME and the XDG folders in a temporary folder, started with an
// environment of the test's choosing, watched, signalled and waited for.
// Its output goes to files in the home, never to the test's own output.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/child_process.h"
#include "tests/fixtures/temp_home.h"

class GameProcess {
public:
    explicit GameProcess(const TempHome& home) : m_home(home) {
        namespace fs = std::filesystem;
        fs::create_directories(Work());
        const fs::path built = fs::path(BRIGHTKETTLE_EXE).parent_path();
        fs::copy_file(BRIGHTKETTLE_EXE, Work() / "brightkettle");
        for (const char* file : {"config.org", "data.kac"}) fs::copy_file(built / file, Work() / file);
        RememberSaveFolder();
        fs::create_directories(Runtime());
        fs::permissions(Runtime(), fs::perms::owner_all);
    }
    ~GameProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // The copied configuration names the default save folder, so that a
    // start under a display does not ask where saves go; the first-run
    // tests take it out again.
    void RememberSaveFolder(const std::string& line = "savedest=<savedgame>") {
        const std::filesystem::path path = Work() / "config.org";
        std::ifstream in(path);
        std::stringstream out;
        for (std::string text; std::getline(in, text);) {
            if (text.rfind("savedest=", 0) == 0) continue;
            out << text << '\n';
            const bool section = text == "[config]" || text == "[config]\r";
            if (section && !line.empty()) out << line << '\n';
        }
        in.close();
        std::ofstream(path, std::ios::trunc) << out.str();
    }
    void ForgetSaveFolder() { RememberSaveFolder(""); }

    std::filesystem::path Work() const { return std::filesystem::path(m_home.Root()) / "work"; }
    std::filesystem::path Runtime() const { return std::filesystem::path(m_home.Root()) / "runtime"; }
    std::filesystem::path ConfigHome() const { return std::filesystem::path(m_home.Root()) / "config"; }
    std::filesystem::path DataHome() const { return std::filesystem::path(m_home.Root()) / "data"; }
    // The application-data folder: "config.cfg" and the logs.
    std::filesystem::path UserFolder() const {
        return ConfigHome() / "Pellam Soft" / reinterpret_cast<const char*>(u8"ブライトケトル 体験版");
    }
    std::filesystem::path ErrorsFile() const { return std::filesystem::path(m_home.Root()) / "stderr.txt"; }
    std::filesystem::path OutputFile() const { return std::filesystem::path(m_home.Root()) / "stdout.txt"; }

    // Starts the program with our environment less the display and folder
    // variables, plus the given ones ("NAME=value"), which take the place of
    // any of the same name (the home's folders, PATH).
    bool Start(const std::vector<std::string>& arguments, const std::vector<std::string>& variables) {
        m_pid = Spawn(arguments, variables);
        return m_pid > 0;
    }

    // Another start of the same program in the same home (as a second start
    // by the user), run to its end: its exit status, or -1 when it did not
    // exit normally within the limit.
    int RunAnother(const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
                   int limitSeconds = 60) {
        const int status = WaitForChild(Spawn(arguments, variables), limitSeconds * 1000);
        return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& variables) const {
        const std::set<std::string> replaced = {"HOME",    "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_RUNTIME_DIR",
                                                "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER",
                                                "SDL_RENDER_DRIVER"};
        const auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        std::set<std::string> given;
        for (const std::string& variable : variables) given.insert(name(variable));
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (!replaced.contains(name(text)) && !given.contains(name(text))) environment.push_back(text);
        }
        for (const std::string& own :
             {"HOME=" + m_home.Home(), "XDG_CONFIG_HOME=" + ConfigHome().string(),
              "XDG_DATA_HOME=" + DataHome().string(), "XDG_RUNTIME_DIR=" + Runtime().string(),
              std::string("SDL_AUDIODRIVER=dummy")})
            if (!given.contains(name(own))) environment.push_back(own);
        environment.insert(environment.end(), variables.begin(), variables.end());

        ChildStart start;
        start.argv = {(Work() / "brightkettle").string()};
        start.argv.insert(start.argv.end(), arguments.begin(), arguments.end());
        start.environment = std::move(environment);
        start.folder = Work().string();
        start.output = OutputFile().string();
        start.errors = ErrorsFile().string();
        return StartChild(start);
    }

public:

    // Polls the condition every 10 ms while the program runs, for at most
    // limitMs; false when the time ran out or the program ended first.
    bool WaitFor(const std::function<bool()>& condition, int limitMs) {
        for (int waited = 0; waited < limitMs; waited += 10) {
            if (condition()) return true;
            if (HasEnded()) return condition();
            usleep(10000);
        }
        return false;
    }

    // Whether the process has a handler of its own for the signal: the window
    // system's set-up installs the one that turns SIGTERM into the session's
    // end, and a program signalled before that simply dies.
    static bool ProcessCatchesSignal(pid_t pid, int signal) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u;
        return false;
    }
    bool CatchesSignal(int signal) const { return m_pid > 0 && ProcessCatchesSignal(m_pid, signal); }

    void Signal(int signal) {
        if (m_pid > 0) kill(m_pid, signal);
    }

    // The exit status, or -1 when it did not exit normally in time.
    int Finish(int limitSeconds = 60) {
        if (m_pid <= 0) return m_status;
        WaitFor([] { return false; }, limitSeconds * 1000);
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
            m_status = -1;
        }
        return m_status;
    }

    bool HasEnded() {
        if (m_pid <= 0) return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return true;
    }

    static std::string ReadText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Errors() const { return ReadText(ErrorsFile()); }

    // For a failure message: whether the program still runs or how it ended
    // and, while it runs and gdb is at hand, every thread's stack, so that a
    // game stuck on a machine nobody can watch says where.
    std::string State() {
        if (!HasEnded()) return "the game still runs\n" + Stacks();
        if (m_signal != 0) return "the game was ended by signal " + std::to_string(m_signal) + "\n";
        return "the game ended with status " + std::to_string(m_status) + "\n";
    }

    std::string Stacks() const {
        if (m_pid <= 0) return {};
        const std::filesystem::path file = std::filesystem::path(m_home.Root()) / "stacks.txt";
        ChildStart start;
        start.argv = {"gdb", "-nx", "-batch", "-p", std::to_string(m_pid), "-ex", "thread apply all bt 30"};
        start.searchPath = true;
        start.output = file.string();
        start.errors = "/dev/null";
        if (WaitForChild(StartChild(start), 60000) < 0) return "(gdb did not finish)\n";
        return ReadText(file);
    }

private:
    const TempHome& m_home;
    pid_t m_pid = -1;
    int m_status = -1;
    int m_signal = 0;
};
