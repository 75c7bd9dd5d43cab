#include "tests/engine/x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace {

constexpr int kReadyFd = 3;
constexpr int kStartMs = 10000;

Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

}  // namespace

XvfbServer::XvfbServer(int width, int height) {
    int ready[2];
    if (pipe(ready) != 0) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(kReadyFd);
    std::vector<std::string> argv = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-wr", "-nolisten", "tcp"};
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end goes first: it may be the very number the write end is
    // given.
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_adddup2(&actions, ready[1], kReadyFd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (spawned != 0) {
        m_pid = -1;
        close(ready[0]);
        return;
    }
    // The server writes its display number when it is ready.
    std::string number;
    pollfd poller{ready[0], POLLIN, 0};
    while (poll(&poller, 1, kStartMs) > 0) {
        char c = 0;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    close(ready[0]);
    if (!number.empty()) m_display = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

XClient::XClient(const std::string& display) {
    if (display.empty()) return;
    Display* opened = XOpenDisplay(display.c_str());
    if (!opened) return;
    m_display = opened;
    m_width = DisplayWidth(opened, DefaultScreen(opened));
    m_height = DisplayHeight(opened, DefaultScreen(opened));
}

XClient::~XClient() {
    if (m_display) XCloseDisplay(AsDisplay(m_display));
}

std::vector<std::uint32_t> XClient::Screenshot() {
    std::vector<std::uint32_t> pixels;
    if (!m_display) return pixels;
    Display* display = AsDisplay(m_display);
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(m_width),
                              static_cast<unsigned>(m_height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixels;
}

std::uint32_t XClient::PixelAt(int x, int y) {
    if (!m_display || x < 0 || y < 0 || x >= m_width || y >= m_height) return 0xFFFFFFFFu;
    Display* display = AsDisplay(m_display);
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFFu;
    const std::uint32_t pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixel;
}

void XClient::MovePointer(int x, int y) {
    if (!m_display) return;
    XTestFakeMotionEvent(AsDisplay(m_display), DefaultScreen(AsDisplay(m_display)), x, y, CurrentTime);
    XFlush(AsDisplay(m_display));
}

void XClient::PressReturn(unsigned long holdMs) { PressKey(XK_Return, holdMs); }

void XClient::PressKey(const char* keysymName, unsigned long holdMs) {
    const KeySym keysym = XStringToKeysym(keysymName);
    if (keysym != NoSymbol) PressKey(static_cast<unsigned long>(keysym), holdMs);
}

void XClient::PressKey(unsigned long keysym, unsigned long holdMs) {
    if (!m_display) return;
    Display* display = AsDisplay(m_display);
    const KeyCode code = XKeysymToKeycode(display, static_cast<KeySym>(keysym));
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, holdMs);
    XFlush(display);
}

void XClient::ClickLeft(int x, int y, unsigned long holdMs) { Click(1, x, y, holdMs); }

void XClient::Click(unsigned int button, int x, int y, unsigned long holdMs) {
    if (!m_display) return;
    Display* display = AsDisplay(m_display);
    const int screen = DefaultScreen(display);
    // A small move first: what lies under a pointer that did not move since
    // it appeared is not told of it.
    XTestFakeMotionEvent(display, screen, x > 0 ? x - 2 : x + 2, y, CurrentTime);
    XTestFakeMotionEvent(display, screen, x, y, 40);
    XTestFakeButtonEvent(display, button, True, 40);
    XTestFakeButtonEvent(display, button, False, holdMs);
    XFlush(display);
}
