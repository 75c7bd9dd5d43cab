/*
 * Starts a private Xvfb process, runs this test program again against it, and drives or reads its
 * screen as an X client. The server's display name links the parts: it is read from a pipe when
 * the server starts, handed to the second run through the environment, and opened by the client
 * connection. A failed start or connection leaves an empty name or a null connection, which
 * callers must check, because the client's methods then quietly do nothing. Pixel reads go through
 * a short-lived cache of rows, which the pointer and key methods empty before they send input.
 * Simulated input is queued with delays that the server itself waits out, so those methods return
 * before the input has played.
 */
#include "tests/engine/x_server.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/fixtures/child_process.h"

namespace {

// Limits each wait for one byte of the display number, not the whole start, since the poll begins
// anew after every byte.
constexpr int kStartMs = 10000;
constexpr int kStopMs = 5000;
// How long a row read from the server answers for it: shorter than the
// polling loops' 10 ms step, so one poll's points share their rows and the
// next poll reads them afresh.
constexpr long kXRowKeptMs = 4;

// The header keeps the connection as void*, so files that include it do not take in Xlib's headers
// and macros.
Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

// The image's pixels as 0xRRGGBB into `out` (width x height, row by row):
// 32-bit pixels in this machine's own byte order are copied straight, any
// other layout goes through XGetPixel.
void CopyImagePixels(XImage* image, int width, int height, std::uint32_t* out) {
    const int ownOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    // The line length check keeps the straight copy of width * 4 bytes inside each source line.
    const bool direct =
        image->bits_per_pixel == 32 && image->byte_order == ownOrder && image->bytes_per_line >= width * 4;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        if (direct) {
            // Source lines may be padded, so the step between them is bytes_per_line, while the
            // rows in `out` follow each other without gaps.
            const std::size_t lineBytes = static_cast<std::size_t>(image->bytes_per_line);
            const char* source = image->data + static_cast<std::size_t>(y) * lineBytes;
            std::memcpy(row, source, static_cast<std::size_t>(width) * 4);
            // The top byte carries no colour. Clearing it makes equal colours compare equal, and
            // keeps 0xFFFFFFFF free as PixelAt's "cannot be read" answer: white is 0x00FFFFFF.
            for (int x = 0; x < width; ++x) row[x] &= 0xFFFFFFu;
        } else {
            for (int x = 0; x < width; ++x) row[x] = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
        }
    }
}

}  // namespace

// Changes to the wall clock do not disturb differences between two readings. A time of 12 s and
// 345678901 ns gives 12345, the fraction being cut off.
long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

XvfbServer::XvfbServer(int width, int height) {
    int ready[2];
    // With no pipe there is no child either: m_pid stays -1, so the destructor has nothing to
    // stop, and the display name stays empty.
    if (pipe(ready) != 0) return;
    // Only the write end goes to the server, at its own number.
    fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    ChildStart start;
    start.argv = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", screen, "-wr", "-nolisten", "tcp"};
    start.output = "/dev/null";
    start.errors = "/dev/null";
    start.searchPath = true;
    m_pid = StartChild(start);
    // Our copy of the write end must go before reading. While it is open, a server that died early
    // would not show as end of file, and the loop below would sit out its full timeout.
    close(ready[1]);
    if (m_pid <= 0) {
        m_pid = -1;
        close(ready[0]);
        return;
    }
    // The server writes its display number when it is ready.
    std::string number;
    pollfd poller{ready[0], POLLIN, 0};
    // Ends on the newline after the number, on end of file when the server exits, or on a timeout.
    // The bytes "9", "9", newline give the display ":99".
    while (poll(&poller, 1, kStartMs) > 0) {
        char c = 0;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    close(ready[0]);
    // With no number the name stays empty, but m_pid is still set, so the destructor still ends
    // the process.
    if (!number.empty()) m_display = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (m_pid <= 0) return;
    // A server that does not end on SIGTERM within a few seconds is killed:
    // the test must not wait for it forever.
    kill(m_pid, SIGTERM);
    WaitForChild(m_pid, kStopMs);
}

// Builds the child's whole environment as a list and leaves this process's own untouched, so the
// calling test keeps its DISPLAY.
int RunThisProgramOnXServer(const XvfbServer& server, const std::string& filter, const std::string& onScreenVariable,
                            const std::vector<std::string>& dropped, const std::vector<std::string>& added,
                            int limitSeconds) {
    ChildStart start;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // The inherited values of these two are left out because the server's are appended below.
        // Keeping both would put the name in the list twice, and a lookup commonly finds the
        // first.
        const bool replaced = name == "DISPLAY" || name == onScreenVariable;
        if (!replaced && std::find(dropped.begin(), dropped.end(), name) == dropped.end())
            start.environment.push_back(text);
    }
    start.environment.push_back("DISPLAY=" + server.Display());
    start.environment.push_back(onScreenVariable + "=" + server.Display());
    // Added entries do not replace inherited ones of the same name. To override a variable, name
    // it in dropped as well.
    start.environment.insert(start.environment.end(), added.begin(), added.end());
    // The link gives the running executable's real path, whatever argv[0] or the current directory
    // is. read_symlink throws if it cannot be read.
    start.argv = {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + filter};
    const int status = WaitForChild(StartChild(start), limitSeconds * 1000);
    // Death by a signal also gives -1, so a crash cannot be mistaken for a test program's exit
    // status.
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

XClient::XClient(const std::string& display) {
    if (display.empty()) return;
    Display* opened = XOpenDisplay(display.c_str());
    if (!opened) return;
    m_display = opened;
    // The size is read once here, and later captures and range checks rely on it.
    m_width = DisplayWidth(opened, DefaultScreen(opened));
    m_height = DisplayHeight(opened, DefaultScreen(opened));
}

XClient::~XClient() {
    if (m_display) XCloseDisplay(AsDisplay(m_display));
}

// Returns an empty vector when there is no connection or the capture fails, so check the size
// before indexing.
std::vector<std::uint32_t> XClient::Screenshot() {
    std::vector<std::uint32_t> pixels;
    if (!m_display) return pixels;
    Display* display = AsDisplay(m_display);
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(m_width),
                              static_cast<unsigned>(m_height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
    CopyImagePixels(image, m_width, m_height, pixels.data());
    XDestroyImage(image);
    return pixels;
}

// Needs an open connection and a y within the screen, both checked by PixelAt. The pointer
// returned is into m_rows, and the row's contents last only until it is read again or dropped.
const XClient::KeptRow* XClient::FreshRow(int y) {
    if (m_rows.size() != static_cast<std::size_t>(m_height)) m_rows.assign(static_cast<std::size_t>(m_height), {});
    KeptRow& kept = m_rows[static_cast<std::size_t>(y)];
    // Taken before the request, so the time spent fetching counts towards the row's age. A row
    // stamped 1000 is reused up to 1004 and read again from 1005.
    const long now = MonotonicMs();
    if (!kept.pixels.empty() && now - kept.readAtMs <= kXRowKeptMs) return &kept;
    Display* display = AsDisplay(m_display);
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, y, static_cast<unsigned>(m_width), 1, AllPlanes,
                              ZPixmap);
    if (!image) {
        // Emptied so that a failed read is not followed by an answer from the old pixels.
        kept.pixels.clear();
        return nullptr;
    }
    kept.pixels.resize(static_cast<std::size_t>(m_width));
    CopyImagePixels(image, m_width, 1, kept.pixels.data());
    XDestroyImage(image);
    kept.readAtMs = now;
    return &kept;
}

// Only the pixels go; the row slots stay. An empty row fails FreshRow's test whatever its time
// stamp says.
void XClient::DropKeptRows() {
    for (KeptRow& kept : m_rows) kept.pixels.clear();
}

std::uint32_t XClient::PixelAt(int x, int y) {
    if (!m_display || x < 0 || y < 0 || x >= m_width || y >= m_height) return 0xFFFFFFFFu;
    const KeptRow* row = FreshRow(y);
    return row ? row->pixels[static_cast<std::size_t>(x)] : 0xFFFFFFFFu;
}

void XClient::MovePointer(int x, int y) {
    if (!m_display) return;
    DropKeptRows();
    XTestFakeMotionEvent(AsDisplay(m_display), DefaultScreen(AsDisplay(m_display)), x, y, CurrentTime);
    // Xlib buffers requests. Without the flush the motion could wait in this process until some
    // later call sends it.
    XFlush(AsDisplay(m_display));
}

namespace {

// A window on the screen that takes the window manager's close.
bool TakesDeleteWindow(Display* display, Window window, Atom deleteWindow) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
    Atom* protocols = nullptr;
    int count = 0;
    // Windows that never set the protocols property fail here and are passed over.
    if (!XGetWMProtocols(display, window, &protocols, &count) || !protocols) return false;
    const bool takes = std::find(protocols, protocols + count, deleteWindow) != protocols + count;
    XFree(protocols);
    return takes;
}

}  // namespace

// Looks only at direct children of the root window, which are the applications' own top-level
// windows as long as no window manager puts frames around them.
int XClient::CloseWindows() {
    if (!m_display) return 0;
    Display* display = AsDisplay(m_display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    int asked = 0;
    for (unsigned int i = 0; i < count; ++i) {
        if (!TakesDeleteWindow(display, children[i], deleteWindow)) continue;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = children[i];
        event.xclient.message_type = protocols;
        // Format 32 means the data is read as longs: the protocol asked for comes first, then a
        // time stamp.
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the event goes to the client that created the window, whatever
        // events it selected. The count is of requests sent, not of windows that closed.
        if (XSendEvent(display, children[i], False, NoEventMask, &event)) ++asked;
    }
    if (children) XFree(children);
    XFlush(display);
    return asked;
}

void XClient::PressReturn(unsigned long holdMs) { PressKey(XK_Return, holdMs); }

// A name Xlib does not know is ignored without a sign to the caller, so a misspelt key looks like
// a key press without effect.
void XClient::PressKey(const char* keysymName, unsigned long holdMs) {
    const KeySym keysym = XStringToKeysym(keysymName);
    if (keysym != NoSymbol) PressKey(static_cast<unsigned long>(keysym), holdMs);
}

// The last argument of each XTest call is a delay in milliseconds that the server waits before
// that event; CurrentTime is 0, so the press is immediate. The server handles no further requests
// from this connection during the delay, so a pixel read made right afterwards is answered after
// the release.
void XClient::PressKey(unsigned long keysym, unsigned long holdMs) {
    if (!m_display) return;
    DropKeptRows();
    Display* display = AsDisplay(m_display);
    const KeyCode code = XKeysymToKeycode(display, static_cast<KeySym>(keysym));
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, holdMs);
    XFlush(display);
}

void XClient::HoldKey(const char* keysymName, bool down) {
    if (!m_display) return;
    const KeySym keysym = XStringToKeysym(keysymName);
    if (keysym == NoSymbol) return;
    DropKeptRows();
    Display* display = AsDisplay(m_display);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down ? True : False, CurrentTime);
    XFlush(display);
}

void XClient::PressWith(const char* modifierName, const char* keyName, unsigned long holdMs) {
    if (!m_display) return;
    DropKeptRows();
    Display* display = AsDisplay(m_display);
    const KeySym modifier = XStringToKeysym(modifierName);
    const KeySym key = XStringToKeysym(keyName);
    // Both names are checked before anything is sent, so an unknown key cannot leave the modifier
    // held down.
    if (modifier == NoSymbol || key == NoSymbol) return;
    const KeyCode modifierCode = XKeysymToKeycode(display, modifier);
    const KeyCode keyCode = XKeysymToKeycode(display, key);
    // Each delay counts from the event before it. With holdMs 20 the modifier goes down at 0, the
    // key at 20, the key comes up at 40 and the modifier at 60, so the modifier spans the whole
    // key press.
    XTestFakeKeyEvent(display, modifierCode, True, CurrentTime);
    XTestFakeKeyEvent(display, keyCode, True, 20);
    XTestFakeKeyEvent(display, keyCode, False, holdMs);
    XTestFakeKeyEvent(display, modifierCode, False, 20);
    XFlush(display);
}

void XClient::TypeText(const std::string& text, unsigned long holdMs) {
    if (!m_display) return;
    DropKeptRows();
    Display* display = AsDisplay(m_display);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    for (const char c : text) {
        // Printable ASCII characters are their own key symbols.
        const auto keysym = static_cast<KeySym>(static_cast<unsigned char>(c));
        // Skips control characters such as tabs and newlines, and every byte of a multi-byte UTF-8
        // character.
        if (keysym < 0x20 || keysym > 0x7E) continue;
        const KeyCode code = XKeysymToKeycode(display, keysym);
        if (code == 0) continue;
        // Compares with the key's unshifted symbol. On a US map 'a' matches and needs no Shift,
        // while 'A' finds the same key, whose plain symbol is 'a', and so gets Shift.
        const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym;
        // Shift is pressed and let go for each character on its own, so it cannot carry over to
        // the next. With holdMs 20 a shifted character takes 80 ms and a plain one 40 ms.
        if (shifted) XTestFakeKeyEvent(display, shift, True, 20);
        XTestFakeKeyEvent(display, code, True, 20);
        XTestFakeKeyEvent(display, code, False, holdMs);
        if (shifted) XTestFakeKeyEvent(display, shift, False, 20);
    }
    XFlush(display);
}

void XClient::ClickLeft(int x, int y, unsigned long holdMs) { Click(1, x, y, holdMs); }

void XClient::Click(unsigned int button, int x, int y, unsigned long holdMs) {
    if (!m_display) return;
    DropKeptRows();
    Display* display = AsDisplay(m_display);
    const int screen = DefaultScreen(display);
    // A small move first: what lies under a pointer that did not move since
    // it appeared is not told of it.
    XTestFakeMotionEvent(display, screen, x > 0 ? x - 2 : x + 2, y, CurrentTime);
    // The delays add up: the pointer arrives at 40 ms, the button goes down at 80 and comes up at
    // 80 + holdMs, which gives the program time to notice the pointer before the press.
    XTestFakeMotionEvent(display, screen, x, y, 40);
    XTestFakeButtonEvent(display, button, True, 40);
    XTestFakeButtonEvent(display, button, False, holdMs);
    XFlush(display);
}
