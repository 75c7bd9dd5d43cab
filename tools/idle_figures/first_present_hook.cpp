// Preloaded into a program by idle_figures: notes when the program puts a
// picture on the screen through SDL (a renderer's present or a window
// surface's update), writing "present <count> <monotonic ns>" to the file
// descriptor named by IDLE_FIGURES_PRESENT_FD for every present: the first
// line gives the start-up's end, the counts how often an idle program
// presents. The descriptor does not block: while the tool is not reading,
// lines are dropped, and the next one still carries the whole count.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace {

std::atomic<std::uint64_t> g_presents{0};

std::int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int ReportFd() {
    static const int fd = [] {
        const char* text = getenv("IDLE_FIGURES_PRESENT_FD");
        const int descriptor = text ? atoi(text) : -1;
        if (descriptor >= 0) fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
        return descriptor;
    }();
    return fd;
}

// One line "present <count> <ns>" for every present.
void NotePresent() {
    const std::uint64_t count = ++g_presents;
    if (ReportFd() < 0) return;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "present %llu %lld\n", static_cast<unsigned long long>(count),
                                     static_cast<long long>(NowNs()));
    if (length > 0) (void)!write(ReportFd(), line, static_cast<std::size_t>(length));
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void SDL_RenderPresent(void* renderer) {
    static const auto next = Next<void (*)(void*)>("SDL_RenderPresent");
    NotePresent();
    if (next) next(renderer);
}

int SDL_UpdateWindowSurface(void* window) {
    static const auto next = Next<int (*)(void*)>("SDL_UpdateWindowSurface");
    NotePresent();
    return next ? next(window) : -1;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    static const auto next = Next<int (*)(void*, const void*, int)>("SDL_UpdateWindowSurfaceRects");
    NotePresent();
    return next ? next(window, rects, count) : -1;
}

}  // extern "C"
