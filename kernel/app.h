// The engine application: it creates every engine service in a fixed order
// and publishes it, offers the frame step on which every wait of the game
// loops, watches the main window (quit requests, screen-mode switches,
// remembered window placement), reads and writes the configuration file, and
// takes the services down again. The game derives its application from it.
//
// A service whose class cannot be created is skipped: its reference stays
// empty, nothing is called on it and nothing is published for it; only a
// missing display ends the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/window.h"
#include "kernel/app_accel.h"
#include "kernel/app_base.h"
#include "kernel/app_description.h"
#include "kernel/config_info.h"
#include "kernel/frame_activity.h"
#include "kernel/guid.h"
#include "kernel/ref_ptr.h"
#include "platform/system/frame_timing.h"
#include "platform/window/window_messages.h"

struct IKDisplay;
struct IKBgMng;
struct IKInput;
struct IKMouse;
struct IKPcmDevice;
struct IKMusicMng;
struct IKSeMng;
struct IKFontMaker;
struct IKCounter;
class KLibRootJob;
struct IKScPlayer;
class KLibSpecialFolder;
class KLibTimeCounter;

// Window commands of the application (WM_COMMAND, low word).
inline constexpr std::uint16_t kCommandFullScreen16 = 0x2710;
inline constexpr std::uint16_t kCommandNothing = 0x2711;
inline constexpr std::uint16_t kCommandFullScreen32 = 0x2712;
inline constexpr std::uint16_t kCommandWindow = 0x2713;
inline constexpr std::uint16_t kCommandToggleScreen = 0x2714;

// The window style of the main window: visible, a caption and system menu
// with minimise and maximise boxes, no sizing border.
inline constexpr DWORD kMainWindowStyle = 0x12CB0000;

// The default font sets, which the game's windows and widgets name.
inline constexpr GUID kDefaultFontSetLarge = ParseGuid("{583F21A5-7F69-4ECB-A57D-B6EB6EC4EC6C}");
inline constexpr GUID kDefaultFontSetSmall = ParseGuid("{9DC84D2E-3D74-4B61-ACA5-3227AF9A97E1}");
// The face of the two default font sets.
inline constexpr char kDefaultFontFace[] = "ＭＳ Ｐゴシック";

class KLibApp : public KLibAppBase {
public:
    KLibApp();
    ~KLibApp() override;

    // --- Run, initialise, terminate ---
    void Initialize() override;
    void Terminate() override;

    // Copies the description and the placement when given; then a new
    // user-folder resolver for the maker and product names. 0.
    HRESULT SetAppInfo(const AppDescription* description, const WindowPlacement* placement);

    // --- Frame step and message pump ---
    bool IsActive() override;
    void DoFrame() override;
    // Accelerators first, else translation and dispatch; WM_QUIT asks to quit.
    virtual void TranslateAndDispatch(const platform::Message& message);
    // The hook on the main window. Setting info.handled ends the message there.
    virtual std::intptr_t OnWindowMessage(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam,
                                          KLibWindowCallbackInfo& info);
    // Copies the three values: 0. A null record changes nothing: 1.
    HRESULT SetFrameTiming(const FrameTiming* timing);
    // The window of a running dialog, which the game's pump serves first.
    void SetDialogWindow(void* window) { m_dialogWindow = window; }
    void* GetDialogWindow() const { return m_dialogWindow; }

    // --- Configuration file ---
    // Finds "config.cfg" (current folder, then the application-data folder,
    // copying "config.org" there when allowed). 0; E_FAIL for a null record
    // or without a user-folder resolver.
    HRESULT FindConfigFile(bool copyAllowed, ConfigLocation* location);
    // Reads the screen settings and switches. E_FAIL when the file cannot be
    // used (nothing changes then).
    HRESULT LoadScreenSettings(const std::string& path);
    // Writes the placement, the screen mode, the worker count and the touch
    // switch back through the configuration LoadScreenSettings read. 0.
    HRESULT SaveScreenSettings(const std::string& path);

    // --- What the game reads through GetApp ---
    const AppDescription& GetDescription() const { return m_description; }
    KLibSpecialFolder* GetSpecialFolder() const;
    ConfigInfo& GetConfig() { return m_config; }
    const WindowPlacement& GetPlacement() const { return m_placement; }
    FrameTiming GetFrameTiming() const;
    std::uint32_t GetTimerResolution() const { return m_timerResolution; }
    IKMusicMng* GetMusicMng() const;
    // The game's scenario player (borrowed): the engine's application has
    // none; the game's application answers its own.
    virtual IKScPlayer* GetScenarioPlayer();
    // The main window's native handle; null without a window. The one source
    // of the handle for the game's code.
    virtual void* GetWindowHandle();
    // The main window (borrowed); null without one.
    IKWindow* GetWindow() const { return m_window.Get(); }

protected:
    // The main window's native handle; null without a window.
    void* MainWindowHandle();
    bool IsMainWindowForeground();

private:
    void CreateClock();
    void CreateWindow();
    void CreateImageManager();
    void CreateDisplay();
    void CreateInput();
    void CreateSound();
    void CreateFonts();
    void WithdrawServices();

    void RunPacedWait(bool active);
    std::uint32_t NextInterval(bool active, const frame_activity::Noted& noted) const;
    void CutQuietWait(std::uint32_t interval);
    bool IsQuietFrame(const frame_activity::Noted& noted) const;
    void LengthenDueWait(std::uint32_t interval);
    void NoteQuietWait(std::uint32_t interval);
    std::int64_t ArmedPeriodStartNs(std::uint32_t interval) const;
    std::int64_t ArmedWaitNsPlus(std::uint32_t ms) const;
    void StretchQuietWait(std::uint32_t interval);
    std::uint32_t QuietInterval() const;
    // True when a message other than a window timer's was served.
    bool PumpMessages();

    // Window-hook rows.
    bool IsWindowMode();
    bool IsModeChangePending();
    bool IsNormalWindow(void* window);
    void OnMove(void* window);
    void OnSize(void* window, std::uintptr_t kind, std::intptr_t lParam);
    void OnClose(void* window);
    std::intptr_t OnSysCommand(void* window, std::uintptr_t command, KLibWindowCallbackInfo& info);
    void OnCommand(std::uint16_t command);

    void* m_dialogWindow = nullptr;
    ref_ptr<IKDisplay> m_display;
    ref_ptr<KLibRootJob> m_rootJob;
    ref_ptr<IKCounter> m_clock;
    ref_ptr<IKWindow> m_window;
    ref_ptr<IKBgMng> m_bgMng;
    ref_ptr<IKInput> m_input;
    ref_ptr<IKMouse> m_mouse;
    ref_ptr<IKPcmDevice> m_pcmDevice;
    ref_ptr<IKMusicMng> m_musicMng;
    ref_ptr<IKSeMng> m_seMng;
    ref_ptr<IKFontMaker> m_fontMaker;
    std::uint32_t m_activeInterval = 5;
    std::uint32_t m_inactiveInterval = 20;
    std::uint8_t m_runJobs = 1;
    WINHAccel m_accel;
    AppDescription m_description;
    WindowPlacement m_placement;
    ConfigInfo m_config;
    ref_ptr<KLibSpecialFolder> m_specialFolder;
    ref_ptr<KLibTimeCounter> m_focusCounter;
    ref_ptr<IKWindowHook> m_hook;
    std::shared_ptr<platform::Event> m_frameEvent;
    std::uint32_t m_timerResolution = 0;
    // The armed wait (active, not back to back) is shorter than the quiet
    // interval only for what the frame before had due; its interval.
    bool m_dueWait = false;
    std::uint32_t m_armedInterval = 0;
    // The armed wait is longer than the normal pacing: its interval, and the
    // tick it was armed at (kept for every active wait, which may lengthen).
    bool m_quietWait = false;
    std::uint32_t m_quietInterval = 0;
    std::uint32_t m_quietArmTick = 0;
    // ... where its period started on the monotonic clock (the due time
    // that ended the wait before, as the timer counts), and whether the wait is
    // the plain quiet one (not ended by something due), which may stretch to
    // something due just past its end.
    std::int64_t m_quietArmNs = 0;
    bool m_quietPlain = false;
};
