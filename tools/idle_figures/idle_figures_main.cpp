// idle_figures: what the built game costs while it starts, while it waits
// and while it plays, each beside its anchor, in one run. Run by hand:
//
//     build/release/bin/idle_figures build/release/bin/brightkettle
//
// Start-up: the time from just before exec to the program's first frame on
// the screen (a preloaded hook, first_present_hook, notes each present and
// whether it showed a picture over most of the window; a present of the menu
// strip over black before the first frame does not end the start-up),
// beside the same time for a minimal SDL program that opens a window and a
// renderer of the game's size and presents once (this tool started with
// --anchor). The two run in turn, which of them first alternating from round
// to round, so a drift of the machine's load weighs on both alike; the
// medians, the quartiles and the extremes are reported, and the median of
// the rounds' own ratios beside the ratio of the medians. Beside the wall
// clock, the processor time each program's presenting thread and the whole
// process had used by then: on a loaded machine the wall clock mostly
// measures the wait for a processor, which these do not.
// Idle: the share of one core the game uses (every thread's run time from
// /proc) while it waits with nothing to do, on the title and on the story's
// first page (started with "start_newgame"), once it has settled, and how
// many pictures it presented meanwhile; the anchor is the one per cent a
// waiting game may take.
// Waiting under Xvfb: the same share, on an X server of its own, with the
// renderer a player gets by default (Mesa's software OpenGL where there is no
// GPU) on the story's first page and in the name box the story opens a few
// pages on (the pages clicked through until the box shows), and with
// SDL's software renderer on the first page; the anchors are the three per
// cent a waiting page or box may take through the default renderer and the
// one per cent through the software one.
// Memory: the game's peak resident memory (VmHWM) while it plays, Return
// pressed every 200 ms on an X server of its own (Xvfb with XTest), beside
// the anchor program's own peak. --memory-only measures this alone;
// --memory-trace FILE also writes, every few milliseconds, the game's
// resident memory (anonymous and file-backed apart) with the time since its
// start, beside the moments of the key presses and the game's own trace
// lines, so a peak can be matched with what the game was doing;
// --memory-shots FOLDER saves what the X server shows once a second
// (shot-<second>.bmp) for the same purpose.
//
// Everything runs headless with SDL's dummy drivers (the play on Xvfb) and
// its software renderer in a temporary home, so the user's configuration
// and saves are not touched.
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kAnchorWidth = 1920;
constexpr int kAnchorHeight = 1080;
constexpr double kIdleShareLimit = 0.01;
constexpr double kXvfbWaitShareLimit = 0.03;
constexpr double kPeakLimitMb = 128.0;
constexpr int kPressEveryMs = 200;

struct Options {
    fs::path game;
    fs::path hook;
    int runs = 11;
    // The title and the story's first page settle only after the opening,
    // which runs whole (no key is pressed) and takes longer under load; a
    // measure begun before counts the opening's frames.
    int settleSeconds = 20;
    int idleSeconds = 10;
    int playSeconds = 60;
    bool play = true;
    bool startUpOnly = false;
    bool memoryOnly = false;
    fs::path memoryTrace;
    fs::path memoryShots;
};

std::int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void SleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The value below which the share `at` of the values lie, interpolated
// between neighbours (0.5: the median).
double Quantile(std::vector<double> values, double at) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const double position = at * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
}

double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }

// A folder that stands in for the user's home and runtime folders.
class ScratchHome {
public:
    ScratchHome() {
        std::string pattern = (fs::temp_directory_path() / "idle_figures.XXXXXX").string();
        if (mkdtemp(pattern.data())) m_root = pattern;
        for (const char* sub : {"home", "config", "data", "runtime"}) fs::create_directories(m_root / sub);
        fs::permissions(m_root / "runtime", fs::perms::owner_all);
    }
    ~ScratchHome() {
        std::error_code ignored;
        if (!m_root.empty()) fs::remove_all(m_root, ignored);
    }
    const fs::path& Root() const { return m_root; }

private:
    fs::path m_root;
};

// A child process started with a hook descriptor it reports its presents on.
class Child {
public:
    // With `errors` set, the program's standard error goes there instead of
    // to /dev/null.
    Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, int errors = -1) {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_reports = fds[0];
        fcntl(m_reports, F_SETFD, FD_CLOEXEC);
        std::vector<std::string> env = environment;
        env.push_back("IDLE_FIGURES_PRESENT_FD=" + std::to_string(fds[1]));
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        m_startNs = NowNs();
        m_pid = fork();
        if (m_pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDOUT_FILENO);
            dup2(errors >= 0 ? errors : null, STDERR_FILENO);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(fds[1]);
    }
    ~Child() {
        Stop();
        if (m_reports >= 0) close(m_reports);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return m_pid; }

    // Milliseconds from the start to the first present; empty when none
    // came within the limit or the program ended first.
    std::optional<double> WaitFirstPresentMs(int limitMs) { return WaitFor(m_firstPresentNs, limitMs); }

    // Milliseconds from the start to the first present of a frame (a
    // picture over most of the window).
    std::optional<double> WaitFirstFrameMs(int limitMs) { return WaitFor(m_firstFrameNs, limitMs); }

    // The processor time (milliseconds) the presenting thread and the whole
    // process had used at the first present, or at the first frame.
    struct CpuMs {
        double thread = 0;
        double process = 0;
    };
    std::optional<CpuMs> FirstPresentCpu() const { return m_firstPresentCpu; }
    std::optional<CpuMs> FirstFrameCpu() const { return m_firstFrameCpu; }

    // The presents so far.
    std::uint64_t PresentsSoFar() {
        while (ReadReports(0) > 0) {
        }
        return m_presents;
    }

    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    std::optional<double> WaitFor(const std::optional<std::int64_t>& seen, int limitMs) {
        const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(limitMs) * 1000000;
        while (!seen && NowNs() < deadline) {
            if (ReadReports(static_cast<int>((deadline - NowNs()) / 1000000) + 1) < 0) break;
        }
        if (!seen) return std::nullopt;
        return static_cast<double>(*seen - m_startNs) / 1e6;
    }

    // 1 when lines were read, 0 when none came within the time, -1 once the
    // pipe is closed.
    int ReadReports(int timeoutMs) {
        pollfd entry{m_reports, POLLIN, 0};
        if (poll(&entry, 1, std::max(timeoutMs, 0)) <= 0) return 0;
        char buffer[4096];
        const ssize_t got = read(m_reports, buffer, sizeof buffer);
        if (got <= 0) return -1;
        m_pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos; m_pending.erase(0, end + 1)) {
            unsigned long long count = 0;
            long long ns = 0;
            int frame = 0;
            long long threadNs = 0;
            long long processNs = 0;
            if (std::sscanf(m_pending.c_str(), "present %llu %lld %d %lld %lld", &count, &ns, &frame, &threadNs,
                            &processNs) != 5)
                continue;
            const CpuMs cpu{static_cast<double>(threadNs) / 1e6, static_cast<double>(processNs) / 1e6};
            m_presents = count;
            if (!m_firstPresentNs) {
                m_firstPresentNs = ns;
                m_firstPresentCpu = cpu;
            }
            if (frame && !m_firstFrameNs) {
                m_firstFrameNs = ns;
                m_firstFrameCpu = cpu;
            }
        }
        return 1;
    }

    pid_t m_pid = -1;
    int m_reports = -1;
    std::int64_t m_startNs = 0;
    std::optional<std::int64_t> m_firstPresentNs;
    std::optional<std::int64_t> m_firstFrameNs;
    std::optional<CpuMs> m_firstPresentCpu;
    std::optional<CpuMs> m_firstFrameCpu;
    std::uint64_t m_presents = 0;
    std::string m_pending;
};

// Every thread's run time so far, in nanoseconds.
std::int64_t ProcessRunNs(pid_t pid) {
    std::int64_t total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (!folder) return 0;
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
        long long ns = 0;
        if (in >> ns) total += ns;
    }
    closedir(folder);
    return total;
}

// A field of /proc/<pid>/status in megabytes ("VmHWM", "VmRSS").
double StatusMb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) != 0) continue;
        std::istringstream value(line.substr(field.size() + 1));
        double kb = 0;
        value >> kb;
        return kb / 1024.0;
    }
    return 0.0;
}

// The renderer the game is given: SDL's software one, whatever SDL picks by
// itself (OpenGL; without a GPU the game then draws on the processor
// itself), or OpenGL named (Mesa's software OpenGL without a GPU).
enum class Renderer { Software, Default, OpenGl };

std::vector<std::string> Environment(const ScratchHome& home, const Options& options, const std::string& display,
                                     Renderer renderer = Renderer::Software) {
    std::vector<std::string> environment;
    const char* dropped[] = {"DISPLAY",         "WAYLAND_DISPLAY", "HOME",          "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_RUNTIME_DIR", "LD_PRELOAD",      "SDL_VIDEODRIVER", "SDL_AUDIODRIVER",
                             "SDL_RENDER_DRIVER"};
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (std::find(std::begin(dropped), std::end(dropped), name) == std::end(dropped)) environment.push_back(text);
    }
    environment.push_back("HOME=" + (home.Root() / "home").string());
    environment.push_back("XDG_CONFIG_HOME=" + (home.Root() / "config").string());
    environment.push_back("XDG_DATA_HOME=" + (home.Root() / "data").string());
    environment.push_back("XDG_RUNTIME_DIR=" + (home.Root() / "runtime").string());
    environment.push_back("LD_PRELOAD=" + options.hook.string());
    // No GPU here: SDL's software renderer, which the game's renderer
    // presenter then uses as it would a GPU's; or SDL's own choice.
    if (renderer == Renderer::Software) environment.push_back("SDL_RENDER_DRIVER=software");
    if (renderer == Renderer::OpenGl) environment.push_back("SDL_RENDER_DRIVER=opengl");
    if (display.empty()) {
        environment.push_back("SDL_VIDEODRIVER=dummy");
        environment.push_back("SDL_AUDIODRIVER=dummy");
    } else {
        environment.push_back("DISPLAY=" + display);
        environment.push_back("SDL_AUDIODRIVER=dummy");
    }
    return environment;
}

std::vector<std::string> AnchorCommand() { return {fs::read_symlink("/proc/self/exe").string(), "--anchor"}; }

struct StartUp {
    double gameMs = 0;
    double anchorMs = 0;
    double anchorPeakMb = 0;
};

std::string Milliseconds(const std::optional<double>& ms) {
    if (!ms) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *ms);
    return text;
}

void PrintSpread(const char* name, const std::vector<double>& values) {
    if (values.empty()) {
        std::printf("  %s: no figure\n", name);
        return;
    }
    std::printf("  %s: median %.1f ms, quartiles %.1f-%.1f, extremes %.1f-%.1f (%zu start-ups)\n", name,
                Median(values), Quantile(values, 0.25), Quantile(values, 0.75), Quantile(values, 0.0),
                Quantile(values, 1.0), values.size());
}

StartUp MeasureStartUp(const Options& options, const ScratchHome& home) {
    std::vector<double> game;
    std::vector<double> gameAnyPresent;
    std::vector<double> anchor;
    std::vector<double> ratios;
    std::vector<double> gameThreadCpu;
    std::vector<double> gameProcessCpu;
    std::vector<double> anchorThreadCpu;
    std::vector<double> anchorProcessCpu;
    double anchorPeak = 0;
    const std::vector<std::string> environment = Environment(home, options, "");
    const auto runAnchor = [&] {
        Child child(AnchorCommand(), environment);
        const std::optional<double> ms = child.WaitFirstPresentMs(30000);
        if (const auto cpu = child.FirstPresentCpu()) {
            anchorThreadCpu.push_back(cpu->thread);
            anchorProcessCpu.push_back(cpu->process);
        }
        SleepMs(100);
        anchorPeak = std::max(anchorPeak, StatusMb(child.Pid(), "VmHWM"));
        return ms;
    };
    const auto runGame = [&] {
        Child child({options.game.string()}, environment);
        const std::optional<double> frame = child.WaitFirstFrameMs(60000);
        const std::optional<double> any = child.WaitFirstPresentMs(0);
        if (any) gameAnyPresent.push_back(*any);
        if (const auto cpu = child.FirstFrameCpu()) {
            gameThreadCpu.push_back(cpu->thread);
            gameProcessCpu.push_back(cpu->process);
        }
        return frame;
    };
    for (int run = 0; run < options.runs; ++run) {
        std::optional<double> gameMs;
        std::optional<double> anchorMs;
        if (run % 2 == 0) {
            anchorMs = runAnchor();
            gameMs = runGame();
        } else {
            gameMs = runGame();
            anchorMs = runAnchor();
        }
        if (gameMs) game.push_back(*gameMs);
        if (anchorMs) anchor.push_back(*anchorMs);
        if (gameMs && anchorMs && *anchorMs > 0) ratios.push_back(*gameMs / *anchorMs);
        std::printf("  round %d (%s first): game %s ms, anchor %s ms\n", run + 1, run % 2 ? "game" : "anchor",
                    Milliseconds(gameMs).c_str(), Milliseconds(anchorMs).c_str());
        std::fflush(stdout);
    }
    PrintSpread("game, first frame", game);
    PrintSpread("game, first present of any kind", gameAnyPresent);
    PrintSpread("anchor", anchor);
    PrintSpread("game, processor time of the presenting thread", gameThreadCpu);
    PrintSpread("game, processor time of the process", gameProcessCpu);
    PrintSpread("anchor, processor time of the presenting thread", anchorThreadCpu);
    PrintSpread("anchor, processor time of the process", anchorProcessCpu);
    if (!gameThreadCpu.empty() && !anchorThreadCpu.empty() && Median(anchorThreadCpu) > 0)
        std::printf("  processor time of the presenting thread: %.2f times the anchor's\n",
                    Median(gameThreadCpu) / Median(anchorThreadCpu));
    if (!ratios.empty())
        std::printf("  the rounds' own ratios: median %.2f, quartiles %.2f-%.2f, extremes %.2f-%.2f\n", Median(ratios),
                    Quantile(ratios, 0.25), Quantile(ratios, 0.75), Quantile(ratios, 0.0), Quantile(ratios, 1.0));
    return {Median(game), Median(anchor), anchorPeak};
}

struct Idle {
    double share = 0;
    double presentsPerSecond = 0;
};

// The share of a core the child takes, and its presents a second, over the
// next `idleSeconds`.
Idle IdleOver(int idleSeconds, Child& child) {
    const std::int64_t startNs = NowNs();
    const std::int64_t startRun = ProcessRunNs(child.Pid());
    const std::uint64_t startPresents = child.PresentsSoFar();
    SleepMs(idleSeconds * 1000);
    const std::int64_t run = ProcessRunNs(child.Pid()) - startRun;
    const double seconds = static_cast<double>(NowNs() - startNs) / 1e9;
    const std::uint64_t presents = child.PresentsSoFar() - startPresents;
    return {static_cast<double>(run) / 1e9 / seconds, static_cast<double>(presents) / seconds};
}

// The share of a core the game takes over the idle window once settled.
Idle MeasureIdle(const Options& options, const ScratchHome& home, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{options.game.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    Child child(command, Environment(home, options, ""));
    if (!child.WaitFirstFrameMs(60000)) return {};
    SleepMs(options.settleSeconds * 1000);
    return IdleOver(options.idleSeconds, child);
}

// An X server of our own on a free display; empty when none started.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) m_display = ":" + number;
    }
    ~Xvfb() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// Writes timed lines to the memory trace: the game's resident memory every
// few milliseconds, the key presses, and the game's trace lines read from
// `errors`. Nothing when no trace was asked for.
class MemoryTrace {
public:
    MemoryTrace(const fs::path& file, std::int64_t startNs) : m_startNs(startNs) {
        if (file.empty()) return;
        m_out = std::fopen(file.c_str(), "w");
        if (!m_out) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        m_errorsRead = fds[0];
        m_errorsWrite = fds[1];
        fcntl(m_errorsRead, F_SETFD, FD_CLOEXEC);
        std::fprintf(m_out, "# ms since start; rss KB: total anon file; VmHWM KB | key | game: line\n");
    }
    ~MemoryTrace() {
        Stop();
        if (m_errorsRead >= 0) close(m_errorsRead);
        if (m_errorsWrite >= 0) close(m_errorsWrite);
        if (m_out) std::fclose(m_out);
    }
    MemoryTrace(const MemoryTrace&) = delete;
    MemoryTrace& operator=(const MemoryTrace&) = delete;

    // The descriptor the game's standard error goes to; -1 without a trace.
    int Errors() const { return m_errorsWrite; }

    void Start(pid_t pid) {
        if (!m_out) return;
        // The child holds its own copy now; ours would keep the pipe open.
        close(m_errorsWrite);
        m_errorsWrite = -1;
        m_sampler = std::thread([this, pid] { Sample(pid); });
        m_reader = std::thread([this] { ReadErrors(); });
    }
    void Stop() {
        m_stop = true;
        if (m_sampler.joinable()) m_sampler.join();
        if (m_reader.joinable()) m_reader.join();
    }
    void Note(const char* what) {
        if (!m_out) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fprintf(m_out, "%.1f %s\n", Ms(), what);
    }

private:
    double Ms() const { return static_cast<double>(NowNs() - m_startNs) / 1e6; }

    void Sample(pid_t pid) {
        const std::string path = "/proc/" + std::to_string(pid) + "/status";
        while (!m_stop) {
            long rss = 0, anon = 0, file = 0, hwm = 0;
            std::ifstream in(path);
            for (std::string line; std::getline(in, line);) {
                long* into = line.rfind("VmRSS:", 0) == 0     ? &rss
                             : line.rfind("RssAnon:", 0) == 0 ? &anon
                             : line.rfind("RssFile:", 0) == 0 ? &file
                             : line.rfind("VmHWM:", 0) == 0   ? &hwm
                                                              : nullptr;
                if (into) *into = std::atol(line.c_str() + line.find(':') + 1);
            }
            if (rss == 0) break;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                std::fprintf(m_out, "%.1f rss %ld %ld %ld %ld\n", Ms(), rss, anon, file, hwm);
            }
            SleepMs(3);
        }
    }

    void ReadErrors() {
        std::string pending;
        while (!m_stop) {
            pollfd entry{m_errorsRead, POLLIN, 0};
            if (poll(&entry, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(m_errorsRead, buffer, sizeof buffer);
            if (got <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                std::fprintf(m_out, "%.1f game: %s\n", Ms(), pending.substr(0, end).c_str());
            }
        }
    }

    std::int64_t m_startNs;
    std::FILE* m_out = nullptr;
    int m_errorsRead = -1;
    int m_errorsWrite = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::thread m_sampler;
    std::thread m_reader;
};

// Saves the X server's whole screen as a BMP file.
void SaveScreen(Display* display, const fs::path& file) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, root, &attributes)) return;
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return;
    if (image->bits_per_pixel == 32) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image->data, image->width, image->height, 32,
                                                                  image->bytes_per_line, SDL_PIXELFORMAT_RGB888);
        if (surface) {
            SDL_SaveBMP(surface, file.c_str());
            SDL_FreeSurface(surface);
        }
    }
    XDestroyImage(image);
}

// Peak resident memory while the game plays on Return alone.
double MeasurePlayPeakMb(const Options& options, const ScratchHome& home) {
    Xvfb server;
    if (server.Display().empty()) return 0.0;
    Display* display = XOpenDisplay(server.Display().c_str());
    if (!display) return 0.0;
    MemoryTrace trace(options.memoryTrace, NowNs());
    std::vector<std::string> environment = Environment(home, options, server.Display());
    if (trace.Errors() >= 0) environment.push_back("ENGINE_DEBUG_TRACE=1");
    Child child({options.game.string(), "start_newgame"}, environment, trace.Errors());
    trace.Start(child.Pid());
    double peak = 0.0;
    if (child.WaitFirstFrameMs(60000)) {
        trace.Note("first frame");
        const KeyCode returnKey = XKeysymToKeycode(display, XK_Return);
        const std::int64_t begin = NowNs();
        const std::int64_t end = begin + static_cast<std::int64_t>(options.playSeconds) * 1000000000;
        std::int64_t shots = 0;
        while (NowNs() < end && kill(child.Pid(), 0) == 0) {
            if (!options.memoryShots.empty() && NowNs() - begin >= shots * 1000000000) {
                SaveScreen(display, options.memoryShots / ("shot-" + std::to_string(shots) + ".bmp"));
                trace.Note(("shot " + std::to_string(shots)).c_str());
                ++shots;
            }
            XTestFakeKeyEvent(display, returnKey, True, 0);
            XFlush(display);
            trace.Note("key");
            SleepMs(kPressEveryMs / 2);
            XTestFakeKeyEvent(display, returnKey, False, 0);
            XFlush(display);
            SleepMs(kPressEveryMs / 2);
            peak = std::max(peak, StatusMb(child.Pid(), "VmHWM"));
        }
    }
    trace.Stop();
    child.Stop();
    XCloseDisplay(display);
    return peak;
}

// The pixels of the X server's screen in the colour (0xRRGGBB).
long CountScreenPixels(Display* display, std::uint32_t colour) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, root, &attributes)) return 0;
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return 0;
    long count = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            if ((XGetPixel(image, x, y) & 0xFFFFFFu) == colour) ++count;
    XDestroyImage(image);
    return count;
}

// The name box's body, in the light grey of the platform's dialogs: a box
// shown adds at least this many pixels of it to the screen.
constexpr std::uint32_t kDialogBodyColour = 0xF0F0F0;
constexpr long kNameBoxPixels = 15000;
constexpr int kClicksToTheNameBox = 500;
constexpr int kClickEveryMs = 300;
// Where the pages are clicked on: the picture's upper left, off the name
// box (centred on the window), so a click meant for a page never answers it.
constexpr int kClickX = 150;
constexpr int kClickY = 150;

// A click a page until the name box shows (its body's colour spreads over
// the screen); false when it never did. The story's first chapter shows
// several dozen pages first.
bool PageToTheNameBox(Display* display, const Child& child) {
    const long before = CountScreenPixels(display, kDialogBodyColour);
    XTestFakeMotionEvent(display, -1, kClickX, kClickY, 0);
    for (int click = 0; click < kClicksToTheNameBox && kill(child.Pid(), 0) == 0; ++click) {
        XTestFakeButtonEvent(display, 1, True, 0);
        XFlush(display);
        SleepMs(30);
        XTestFakeButtonEvent(display, 1, False, 0);
        XFlush(display);
        SleepMs(kClickEveryMs);
        if (CountScreenPixels(display, kDialogBodyColour) - before >= kNameBoxPixels) return true;
    }
    return false;
}

enum class XvfbWait { FirstPage, NameBox };

// The share of a core the game takes while it waits on an X server of its
// own with the renderer given: on the story's first page, or in the name box.
// Empty when the wait could not be reached.
std::optional<Idle> MeasureXvfbWait(const Options& options, const ScratchHome& home, Renderer renderer,
                                    XvfbWait wait) {
    Xvfb server;
    if (server.Display().empty()) return std::nullopt;
    Display* display = XOpenDisplay(server.Display().c_str());
    if (!display) return std::nullopt;
    Child child({options.game.string(), "start_newgame"}, Environment(home, options, server.Display(), renderer));
    std::optional<Idle> idle;
    if (child.WaitFirstFrameMs(60000)) {
        SleepMs(options.settleSeconds * 1000);
        bool reached = true;
        if (wait == XvfbWait::NameBox) {
            reached = PageToTheNameBox(display, child);
            // The box's first frames and the page behind it settle.
            if (reached) SleepMs(3000);
        }
        if (reached && kill(child.Pid(), 0) == 0) {
            idle = IdleOver(options.idleSeconds, child);
        }
    }
    child.Stop();
    XCloseDisplay(display);
    return idle;
}

void PrintXvfbWait(const char* what, const std::optional<Idle>& idle, double limit) {
    if (!idle) {
        std::printf("%s: not reached\n", what);
        return;
    }
    std::printf("%s: %.2f %% of a core, %.1f presents/s (target at most %.0f %%)\n", what, idle->share * 100,
                idle->presentsPerSecond, limit * 100);
}

// The anchor's peak resident memory just after its one present.
double MeasureAnchorPeakMb(const Options& options, const ScratchHome& home) {
    Child child(AnchorCommand(), Environment(home, options, ""));
    if (!child.WaitFirstPresentMs(30000)) return 0.0;
    SleepMs(100);
    return StatusMb(child.Pid(), "VmHWM");
}

// The anchor: a window and a renderer of the game's size, one present, then
// nothing until it is killed.
int RunAnchor() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window =
        SDL_CreateWindow("anchor", 0, 0, kAnchorWidth, kAnchorHeight, SDL_WINDOW_SHOWN);
    if (!window) return 1;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) return 1;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    for (;;) pause();
}

constexpr const char kUsage[] =
    "usage: idle_figures [--runs N] [--settle SECONDS] [--idle SECONDS] [--play SECONDS | --no-play]\n"
    "                    [--start-up-only | --memory-only] [--memory-trace FILE]\n"
    "                    [--memory-shots FOLDER] [--hook LIBRARY] GAME\n"
    "       idle_figures --help\n";

// A complaint about the arguments, then the usage; status 2.
int RefuseArguments(const std::string& complaint) {
    std::fprintf(stderr, "idle_figures: %s\n%s", complaint.c_str(), kUsage);
    return 2;
}

bool TakesValue(const std::string& option) {
    for (const char* name : {"--runs", "--settle", "--idle", "--play", "--memory-trace", "--memory-shots", "--hook"})
        if (option == name) return true;
    return false;
}

// The options, or the complaint about the arguments.
std::variant<Options, std::string> ParseOptions(int argc, char** argv) {
    Options options;
    options.hook = fs::read_symlink("/proc/self/exe").parent_path() / "libidle_first_present.so";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--runs" && hasValue) options.runs = std::max(1, atoi(argv[++i]));
        else if (argument == "--settle" && hasValue) options.settleSeconds = std::max(0, atoi(argv[++i]));
        else if (argument == "--idle" && hasValue) options.idleSeconds = std::max(1, atoi(argv[++i]));
        else if (argument == "--play" && hasValue) options.playSeconds = std::max(1, atoi(argv[++i]));
        else if (argument == "--no-play") options.play = false;
        else if (argument == "--start-up-only") options.startUpOnly = true;
        else if (argument == "--memory-only") options.memoryOnly = true;
        else if (argument == "--memory-trace" && hasValue) options.memoryTrace = fs::absolute(argv[++i]);
        else if (argument == "--memory-shots" && hasValue) options.memoryShots = fs::absolute(argv[++i]);
        else if (argument == "--hook" && hasValue) options.hook = argv[++i];
        else if (TakesValue(argument)) return "no value after " + argument;
        else if (argument.rfind("-", 0) == 0) return "unknown option " + argument;
        else if (!options.game.empty()) return "one game only: " + argument;
        else options.game = fs::absolute(argument);
    }
    if (options.game.empty()) return std::string("no game given");
    return options;
}

// Makes the shot folder and checks that the trace's folder is there, before
// anything is measured: a run of minutes must not end with nothing written.
// False after a message.
bool PrepareOutputs(const Options& options) {
    std::error_code error;
    if (!options.memoryShots.empty()) {
        fs::create_directories(options.memoryShots, error);
        if (error || !fs::is_directory(options.memoryShots)) {
            std::fprintf(stderr, "idle_figures: cannot make the shot folder %s%s%s\n", options.memoryShots.c_str(),
                         error ? ": " : "", error ? error.message().c_str() : "");
            return false;
        }
    }
    if (!options.memoryTrace.empty() && !fs::is_directory(options.memoryTrace.parent_path(), error)) {
        std::fprintf(stderr, "idle_figures: no folder %s for the memory trace\n",
                     options.memoryTrace.parent_path().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--anchor") == 0) return RunAnchor();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    const std::variant<Options, std::string> parsed = ParseOptions(argc, argv);
    if (const std::string* complaint = std::get_if<std::string>(&parsed)) return RefuseArguments(*complaint);
    const Options* options = &std::get<Options>(parsed);
    if (!PrepareOutputs(*options)) return 1;
    if (!fs::exists(options->hook)) {
        std::fprintf(stderr, "idle_figures: no hook library at %s\n", options->hook.c_str());
        return 1;
    }
    ScratchHome home;
    if (options->memoryOnly) {
        const double anchorPeak = MeasureAnchorPeakMb(*options, home);
        const double peak = MeasurePlayPeakMb(*options, home);
        std::printf("peak resident memory after %d s of play: %.1f MB (anchor %.1f MB, target at most %.0f MB)\n",
                    options->playSeconds, peak, anchorPeak, kPeakLimitMb);
        return 0;
    }
    std::printf("start-up to the first frame presented (%d rounds):\n", options->runs);
    const StartUp startUp = MeasureStartUp(*options, home);
    std::printf("  game %.1f ms, anchor %.1f ms: %.2f times the anchor (target at most 1.5)\n", startUp.gameMs,
                startUp.anchorMs, startUp.anchorMs > 0 ? startUp.gameMs / startUp.anchorMs : 0.0);
    if (options->startUpOnly) return 0;
    const Idle title = MeasureIdle(*options, home, {});
    std::printf("idle on the title: %.2f %% of a core, %.1f presents/s (target at most %.0f %%)\n",
                title.share * 100, title.presentsPerSecond, kIdleShareLimit * 100);
    const Idle page = MeasureIdle(*options, home, {"start_newgame"});
    std::printf("idle on the first page: %.2f %% of a core, %.1f presents/s (target at most %.0f %%)\n",
                page.share * 100, page.presentsPerSecond, kIdleShareLimit * 100);
    PrintXvfbWait("under Xvfb, the default renderer, the first page waiting",
                  MeasureXvfbWait(*options, home, Renderer::Default, XvfbWait::FirstPage), kXvfbWaitShareLimit);
    PrintXvfbWait("under Xvfb, the default renderer, the name box waiting",
                  MeasureXvfbWait(*options, home, Renderer::Default, XvfbWait::NameBox), kXvfbWaitShareLimit);
    PrintXvfbWait("under Xvfb, OpenGL named, the first page waiting",
                  MeasureXvfbWait(*options, home, Renderer::OpenGl, XvfbWait::FirstPage), kXvfbWaitShareLimit);
    PrintXvfbWait("under Xvfb, SDL's software renderer, the first page waiting",
                  MeasureXvfbWait(*options, home, Renderer::Software, XvfbWait::FirstPage), kIdleShareLimit);
    if (options->play) {
        const double peak = MeasurePlayPeakMb(*options, home);
        std::printf("peak resident memory after %d s of play: %.1f MB (anchor %.1f MB, target at most %.0f MB)\n",
                    options->playSeconds, peak, startUp.anchorPeakMb, kPeakLimitMb);
    }
    return 0;
}
