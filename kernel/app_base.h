// The application interface and its base: run state, quit request and the
// raw command line.
//
// While IKApp::Run executes, the application is the current one of the
// application manager (kernel/app_manager.h), and GetApp hands it to any code
// that needs to run a frame. Every wait in the game is a loop of
// GetApp()->DoFrame(); once the quit was requested the next frame step
// throws KLibAppQuitException, which unwinds all of them up to Run.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/unknown.h"

struct IKApp : IUnknown {
    // Makes the application current, then Initialize, Main (ended by the
    // quit exception), Terminate; the application is then no longer current.
    // Other exceptions leave Run at once. 0.
    virtual HRESULT Run() = 0;
    virtual bool IsRunning() = 0;
    virtual bool IsActive() = 0;
    // One frame; throws KLibAppQuitException once the quit was requested.
    virtual void DoFrame() = 0;
    // Requests the quit (the argument is not used).
    virtual void Quit(std::uint32_t code) = 0;
    virtual std::uint8_t SetUserFlag(std::uint8_t flag) = 0;
    virtual std::uint8_t GetUserFlag() = 0;
    virtual void Initialize() = 0;
    virtual void Terminate() = 0;
    // The main flow.
    virtual void Main() = 0;
    virtual bool IsQuitRequested() = 0;
    virtual void SetCommandLine(const char* commandLine) = 0;
};

// While one lives, a requested quit waits: frames run on as ever, and the
// first frame step after the last hold has gone asks and carries out the
// quit. For work the player asked for that a quit must not cut off halfway
// (a save being written under its busy box). Frames run on the main thread
// only, and so are holds taken.
class KLibQuitHold {
public:
    KLibQuitHold();
    ~KLibQuitHold();
    KLibQuitHold(const KLibQuitHold&) = delete;
    KLibQuitHold& operator=(const KLibQuitHold&) = delete;

    static bool IsHeld();
};

class KLibAppBase : public KLibCounted<IKApp> {
public:
    HRESULT Run() override;
    bool IsRunning() override { return m_running != 0; }
    bool IsActive() override { return true; }
    void DoFrame() override;
    void Quit(std::uint32_t code) override;
    std::uint8_t SetUserFlag(std::uint8_t flag) override;
    std::uint8_t GetUserFlag() override { return m_userFlag; }
    void Initialize() override {}
    void Terminate() override {}
    void Main() override {}
    bool IsQuitRequested() override { return m_quitRequested != 0; }
    void SetCommandLine(const char* commandLine) override;

    // The system ends the program (a logout, a shutdown, a termination
    // signal): the quit is requested and can no longer be taken back, and
    // ConfirmQuit saves what it saves without asking (IsSessionEnding).
    void EndSession();
    bool IsSessionEnding() const { return m_sessionEnding; }

    // The raw command line, as the program was given it.
    const std::string& GetCommandLine() const { return m_commandLine; }

protected:
    KLibAppBase() = default;
    ~KLibAppBase() override = default;

    // Asked once, by the frame step that would end the main flow for a
    // requested quit: false takes the request back and the frame returns.
    // The answer may not run frames. The base always lets the quit go on; a
    // false while the session ends (it may have ended during the question)
    // does not keep the program.
    virtual bool ConfirmQuit() { return true; }

private:
    std::uint8_t m_running = 0;
    std::uint8_t m_userFlag = 1;  // the game's own; the engine never reads it
    // Cleared only when ConfirmQuit takes the request back: running the
    // same object again ends at its first frame.
    std::uint8_t m_quitRequested = 0;
    bool m_quitConfirmed = false;
    bool m_confirmingQuit = false;
    bool m_sessionEnding = false;
    std::string m_commandLine;
};
