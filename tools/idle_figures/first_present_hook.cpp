// Preloaded into a program by idle_figures: notes when the program puts a
// picture on the screen through SDL (a renderer's present or a window
// surface's update), writing "present <count> <monotonic ns> <frame>
// <thread cpu ns> <process cpu ns>" to the file descriptor named by
// IDLE_FIGURES_PRESENT_FD for every present: the last two are the processor
// time the presenting thread and the whole process had used by then, which a
// loaded machine stretches far less than the wall clock. <frame>
// is 1 when the present shows a picture over at least half of the
// renderer's output (a texture copied there since the last present, a
// picture the program wrote into the renderer's drawable itself, or a window
// surface updated over that much), 0 otherwise: a program may present
// before its first frame (a menu strip over black), and the start-up ends at
// the first frame, not at that. The counts tell how often an idle program
// presents. The descriptor does not block: while the tool is not reading,
// lines are dropped, and the next one still carries the whole count.
//
// With IDLE_FIGURES_EXIT_AT_FRAME set, the program ends right after its first
// frame is presented, so a profiler can record exactly the start-up.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

namespace {

std::atomic<std::uint64_t> g_presents{0};
// The largest area a texture was copied over since the last present.
std::atomic<std::int64_t> g_drawnArea{0};

std::int64_t ClockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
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

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void NoteDrawn(double width, double height) {
    const auto area = static_cast<std::int64_t>(std::max(0.0, width) * std::max(0.0, height));
    std::int64_t seen = g_drawnArea.load();
    while (area > seen && !g_drawnArea.compare_exchange_weak(seen, area)) {
    }
}

// One line for every present.
void NotePresent(std::int64_t outputArea) {
    const std::uint64_t count = ++g_presents;
    const std::int64_t drawn = g_drawnArea.exchange(0);
    const bool frame = outputArea > 0 && drawn * 2 >= outputArea;
    if (ReportFd() >= 0) {
        char line[128];
        const int length = std::snprintf(line, sizeof line, "present %llu %lld %d %lld %lld\n",
                                         static_cast<unsigned long long>(count),
                                         static_cast<long long>(ClockNs(CLOCK_MONOTONIC)), frame ? 1 : 0,
                                         static_cast<long long>(ClockNs(CLOCK_THREAD_CPUTIME_ID)),
                                         static_cast<long long>(ClockNs(CLOCK_PROCESS_CPUTIME_ID)));
        if (length > 0) (void)!write(ReportFd(), line, static_cast<std::size_t>(length));
    }
    static const bool exitAtFrame = getenv("IDLE_FIGURES_EXIT_AT_FRAME") != nullptr;
    if (frame && exitAtFrame) _exit(0);
}

std::int64_t OutputArea(SDL_Renderer* renderer) {
    static const auto size = Next<int (*)(SDL_Renderer*, int*, int*)>("SDL_GetRendererOutputSize");
    int width = 0;
    int height = 0;
    if (!size || size(renderer, &width, &height) != 0) return 0;
    return static_cast<std::int64_t>(width) * height;
}

std::int64_t WindowArea(SDL_Window* window) {
    static const auto size = Next<void (*)(SDL_Window*, int*, int*)>("SDL_GetWindowSizeInPixels");
    static const auto plain = Next<void (*)(SDL_Window*, int*, int*)>("SDL_GetWindowSize");
    int width = 0;
    int height = 0;
    if (size)
        size(window, &width, &height);
    else if (plain)
        plain(window, &width, &height);
    return static_cast<std::int64_t>(width) * height;
}

void NoteRect(const SDL_Rect* rect, SDL_Renderer* renderer) {
    if (rect) {
        NoteDrawn(rect->w, rect->h);
    } else {
        NoteDrawn(static_cast<double>(OutputArea(renderer)), 1.0);
    }
}

void NoteFRect(const SDL_FRect* rect, SDL_Renderer* renderer) {
    if (rect) {
        NoteDrawn(rect->w, rect->h);
    } else {
        NoteDrawn(static_cast<double>(OutputArea(renderer)), 1.0);
    }
}

}  // namespace

extern "C" {

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto next = Next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    NotePresent(OutputArea(renderer));
    if (next) next(renderer);
}

int SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* target) {
    static const auto next =
        Next<int (*)(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_Rect*)>("SDL_RenderCopy");
    NoteRect(target, renderer);
    return next ? next(renderer, texture, source, target) : -1;
}

int SDL_RenderCopyF(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source, const SDL_FRect* target) {
    static const auto next =
        Next<int (*)(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_FRect*)>("SDL_RenderCopyF");
    NoteFRect(target, renderer);
    return next ? next(renderer, texture, source, target) : -1;
}

// A program that writes the software renderer's drawable (the window
// surface) itself flushes the renderer first, so that what it asked before
// lands under what it writes: the write counts over the renderer's clip
// rectangle, the whole output without one.
int SDL_RenderFlush(SDL_Renderer* renderer) {
    static const auto next = Next<int (*)(SDL_Renderer*)>("SDL_RenderFlush");
    static const auto clipped = Next<SDL_bool (*)(SDL_Renderer*)>("SDL_RenderIsClipEnabled");
    static const auto clip = Next<void (*)(SDL_Renderer*, SDL_Rect*)>("SDL_RenderGetClipRect");
    SDL_Rect area{};
    if (clipped && clip && clipped(renderer)) {
        clip(renderer, &area);
        NoteRect(&area, renderer);
    } else {
        NoteRect(nullptr, renderer);
    }
    return next ? next(renderer) : -1;
}

int SDL_RenderGeometry(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Vertex* vertices, int count,
                       const int* indices, int indexCount) {
    static const auto next = Next<int (*)(SDL_Renderer*, SDL_Texture*, const SDL_Vertex*, int, const int*, int)>(
        "SDL_RenderGeometry");
    if (texture && vertices && count > 0) {
        float left = vertices[0].position.x, right = left, top = vertices[0].position.y, bottom = top;
        for (int i = 1; i < count; ++i) {
            left = std::min(left, vertices[i].position.x);
            right = std::max(right, vertices[i].position.x);
            top = std::min(top, vertices[i].position.y);
            bottom = std::max(bottom, vertices[i].position.y);
        }
        NoteDrawn(right - left, bottom - top);
    }
    return next ? next(renderer, texture, vertices, count, indices, indexCount) : -1;
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static const auto next = Next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    const std::int64_t area = WindowArea(window);
    NoteDrawn(static_cast<double>(area), 1.0);
    NotePresent(area);
    return next ? next(window) : -1;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static const auto next = Next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    for (int i = 0; rects && i < count; ++i) NoteDrawn(rects[i].w, rects[i].h);
    NotePresent(WindowArea(window));
    return next ? next(window, rects, count) : -1;
}

}  // extern "C"
