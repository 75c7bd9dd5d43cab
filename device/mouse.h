// The mouse service: per-frame button, wheel and pointer state taken from the
// main window's messages, and the cursor's idle hiding.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"
#include "platform/system/wintypes.h"
#include "sprite/sprite_draw_state.h"

struct IKWindow;

struct IKMouse : IUnknown {
    // Binds the service to a window (its message hook); null unbinds.
    virtual HRESULT SetWindow(IKWindow* window) = 0;
    // Owns a native drawing object from now on, freeing the previous one.
    virtual bool SetGdiObject(void* object) = 0;
    virtual bool SetEnabled(bool enabled) = 0;
    virtual bool GetAuxFlag() = 0;
    virtual bool IsEnabled() = 0;
    // Moves the system cursor to a point in frame coordinates, at once or in
    // a short glide.
    virtual HRESULT SetPos(std::int32_t x, std::int32_t y, bool smooth) = 0;
    // Until the next update every button reads 0.
    virtual void Suppress() = 0;
    // Event bits of button 0 (left), 1 (right) or 2 (middle) this frame.
    virtual std::uint32_t GetButton(std::int32_t button) = 0;
    virtual std::int32_t GetWheel() = 0;
    // The pointer in frame coordinates (borrowed).
    virtual const KLibPoint* GetPos() = 0;
    // The pointer moved since the previous frame.
    virtual bool HasMoved() = 0;
    virtual void MarkMoved() = 0;
    // Idle time in milliseconds after which the cursor hides; 0 never hides.
    virtual void SetCursorAutoHide(std::int32_t milliseconds) = 0;
    // Restarts the cursor's idle timer, showing the cursor again.
    virtual void ResetCursorIdle() = 0;
    virtual void Update(bool active) = 0;
    virtual void ClearRects() = 0;
    // Where the frame is shown in the window, and the rectangle in frame
    // coordinates that area shows; positions are mapped between them.
    virtual void SetRects(const KLibRect* view, const KLibRect* logical) = 0;
    virtual bool SetTouchSupport(bool enabled) = 0;
};
