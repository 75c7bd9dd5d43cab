// An X server of the tests' own (Xvfb) and what they do on it through Xlib:
// screenshots of the root window, and the pointer and keys through XTest.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Milliseconds of the monotonic clock (<chrono> does not build with the
// sources' execution character set).
long MonotonicMs();

class XvfbServer {
public:
    // Starts "Xvfb -screen 0 <width>x<height>x24 -wr" on a free display;
    // Display() is empty when that failed (no Xvfb installed, for one).
    XvfbServer(int width, int height);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":<number>", or empty.
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// Runs this test program again on the server with a gtest filter: DISPLAY
// and onScreenVariable (which tells the run it is the one on the server) set
// to the server's display, the variables named in dropped left out, those in
// added ("NAME=value") put in. Its output goes to ours. The exit status, or
// -1 when it did not end normally within limitSeconds (it is killed then).
int RunThisProgramOnXServer(const XvfbServer& server, const std::string& filter, const std::string& onScreenVariable,
                            const std::vector<std::string>& dropped, const std::vector<std::string>& added = {},
                            int limitSeconds = 600);

// A client connection to the server.
class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool IsOpen() const { return m_display != nullptr; }

    // The root window's pixels as 0xRRGGBB, rows of Width() pixels.
    std::vector<std::uint32_t> Screenshot();
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // One pixel of the root window as 0xRRGGBB (cheaper than a screenshot
    // for a test that polls a few points); 0xFFFFFFFF when it cannot be read.
    // The pixel's whole row is read at once and kept for a few milliseconds:
    // the points of one poll share the rows they lie on, and every check is
    // a polling loop, to which a row that old changes nothing. Input sent
    // through this client drops the kept rows.
    std::uint32_t PixelAt(int x, int y);

    // Through XTest, as the user would.
    void MovePointer(int x, int y);
    // Return pressed and released holdMs later.
    void PressReturn(unsigned long holdMs = 20);
    // The key of the X keysym name ("Prior", "Escape") pressed and released
    // holdMs later.
    void PressKey(const char* keysymName, unsigned long holdMs = 20);
    // The key of the X key symbol (XK_Down, ...), pressed and released
    // holdMs later.
    void PressKey(unsigned long keysym, unsigned long holdMs = 20);
    // The key of the X keysym name put down (held until it is let up) or
    // let up, as a player holds a key.
    void HoldKey(const char* keysymName, bool down);
    // The key of keyName pressed and released while the modifier's key
    // ("Control_L") is held down.
    void PressWith(const char* modifierName, const char* keyName, unsigned long holdMs = 20);
    // The printable ASCII text typed key by key, Shift held for the
    // characters that need it on the server's keyboard map; a character
    // without a key is left out.
    void TypeText(const std::string& text, unsigned long holdMs = 20);
    // The pointer moved onto the point (from beside it), the left button
    // pressed there and released holdMs later (long enough for a frame to
    // see it held).
    void ClickLeft(int x, int y, unsigned long holdMs);
    // The same with button 1 (left), 2 (middle) or 3 (right).
    void Click(unsigned int button, int x, int y, unsigned long holdMs);
    // The close button of every shown top-level window that takes the window
    // manager's close (WM_DELETE_WINDOW), as a window manager sends it; how
    // many were asked.
    int CloseWindows();

private:
    // A row read from the server and when (monotonic milliseconds); an
    // empty row is none.
    struct KeptRow {
        long readAtMs = 0;
        std::vector<std::uint32_t> pixels;
    };
    const KeptRow* FreshRow(int y);
    void DropKeptRows();

    void* m_display = nullptr;  // Display*
    int m_width = 0;
    int m_height = 0;
    std::vector<KeptRow> m_rows;
};
