// KLibMouse: the mouse service behind IKMouse. A message hook on the main
// window records the three buttons and the wheel between frames, telling
// mouse, pen and touch input apart by the message's extra information
// (touch only while touch support is on); once per frame Update turns what
// arrived into the frame's button records, wheel value and cursor position,
// which every query answers for the whole frame. A button's presses and
// releases are handed on one a frame, in the order they came, however many
// came between two frames. It also moves the system
// cursor, at once or in a 200 ms glide, and owns a job that hides the cursor
// after an idle time.
//
// Positions are client coordinates, or logical ones when mapping is on:
// SetPos and GetPos map through the same two rectangles, so they are inverse.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/mouse.h"
#include "device/window.h"
#include "kernel/job.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"

// Button event bits.
inline constexpr std::uint32_t kMouseWentDown = 0x01;
inline constexpr std::uint32_t kMouseWentUp = 0x02;
inline constexpr std::uint32_t kMouseDoubleClick = 0x04;
inline constexpr std::uint32_t kMouseHeld = 0x08;
inline constexpr std::uint32_t kMouseCancelled = 0x10;
inline constexpr std::uint32_t kMouseFromMouse = 0x10000000;
inline constexpr std::uint32_t kMouseFromTouch = 0x20000000;
inline constexpr std::uint32_t kMouseFromPen = 0x40000000;
inline constexpr std::uint32_t kMouseDeviceKind = 0x70000000;

class KLibMouse : public KLibCounted<IKMouse> {
public:
    // The idle-hiding job: shows the cursor while it moves, blinks it after
    // the idle time and then hides it until it moves again.
    class MouseMng;

    explicit KLibMouse(IKWindow* window = nullptr);
    ~KLibMouse() override;

    HRESULT SetWindow(IKWindow* window) override;
    bool SetGdiObject(void* object) override;
    bool SetEnabled(bool enabled) override;
    bool GetAuxFlag() override { return m_auxFlag; }
    bool IsEnabled() override { return m_enabled; }
    HRESULT SetPos(std::int32_t x, std::int32_t y, bool smooth) override;
    void Suppress() override { m_suppressed = true; }
    std::uint32_t GetButton(std::int32_t button) override;
    std::int32_t GetWheel() override { return m_frameWheel; }
    const KLibPoint* GetPos() override;
    bool HasMoved() override;
    void MarkMoved() override { m_forceMoved = true; }
    void SetCursorAutoHide(std::int32_t milliseconds) override;
    void ResetCursorIdle() override;
    void Update(bool active) override;
    void ClearRects() override { m_mapping = false; }
    void SetRects(const KLibRect* view, const KLibRect* logical) override;
    bool SetTouchSupport(bool enabled) override;

    // The window hook; never marks a message handled.
    std::intptr_t OnWindowMessage(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam,
                                  KLibWindowCallbackInfo& info);

    MouseMng* CursorJob() const { return m_cursorJob.Get(); }

private:
    // What a frame sees of one button: the press, release or cancel it
    // hands on (with the device kind) and whether the button is held after.
    struct Transition {
        std::uint32_t bits = 0;
        bool pressedAfter = false;
    };
    // Presses and releases come in faster than frames (a double click while
    // a frame is held): each frame hands on one, in order, so that no press
    // or release is lost or merged with another.
    static constexpr std::size_t kMostWaiting = 32;
    struct Button {
        // The device kind of what was last handed on; held or not.
        std::uint32_t kind = 0;
        bool pressed = false;
        // As the messages say, ahead of the frames.
        std::uint32_t liveKind = 0;
        bool livePressed = false;
        std::array<Transition, kMostWaiting> waiting{};
        std::size_t waitingCount = 0;
    };

    void Press(int button, std::uint32_t kind, std::uint32_t event);
    void Release(int button);
    void CancelAll();
    // The window was disabled (a modal dialog or box took the input): what
    // came for the frames before it and was not handed on yet goes, and a
    // button a frame saw held is cancelled. A double click on a button that
    // opens a dialog opens it once.
    void DropWaiting();
    void Queue(Button& pending, std::uint32_t event, bool pressedAfter);
    static Transition NextTransition(Button& pending);
    void OnLeftButtonUp(bool touch);
    void UpdateGlide();
    void* Handle() const;

    bool m_enabled = true;
    bool m_auxFlag = false;
    bool m_touchSupport = false;
    std::array<std::uint32_t, 3> m_frameBits{};
    std::int32_t m_frameWheel = 0;
    bool m_mapping = false;
    KLibRect m_view{};
    KLibRect m_logical{};
    KLibPoint m_result{};
    bool m_gliding = false;
    KLibPoint m_cursor{};
    KLibPoint m_previousCursor{};
    KLibPoint m_glideStart{};
    KLibPoint m_glidePosition{};
    bool m_forceMoved = false;
    KLibTimeCounter m_glideTimer;
    ref_ptr<MouseMng> m_cursorJob;
    ref_ptr<IKWindow> m_window;
    ref_ptr<IKWindowHook> m_hook;
    void* m_gdiObject = nullptr;
    std::array<Button, 3> m_pending{};
    std::int32_t m_wheelAccumulator = 0;
    bool m_suppressed = false;
};

class KLibMouse::MouseMng final : public KLibJob {
public:
    explicit MouseMng(KLibMouse* owner) : m_owner(owner) {}

    void Exec() override;
    void OnActivate() override;

    // Idle time in milliseconds; below 1 the cursor always shows.
    void SetIdleTime(std::int32_t milliseconds);
    std::int32_t IdleTime() const { return m_idleTime; }
    void RestartIdleTimer() { m_idleTimer.Reset(); }
    // The owner going away: the job does nothing from then on.
    void Orphan() { m_owner = nullptr; }
    bool IsCursorShown() const { return m_shown; }

private:
    void ShowSystemCursor(bool show);

    KLibTimeCounter m_idleTimer;
    std::int32_t m_idleTime = 5000;
    bool m_shown = true;
    KLibMouse* m_owner;
};
