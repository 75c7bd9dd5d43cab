// The engine's slider and scroll bar: a thumb that travels over a track on
// two axes at once, each with its own range, step and page. The thumb is
// dragged with the pointer, or the slider is pressed with Return and moved
// with the arrow keys (Shift: five steps, or a page with the page-step
// switch), left with Return again and cancelled with Esc or a click. Values
// snap to the step grid; an axis whose minimum equals its maximum is
// inactive. The thumb shows "off", "focus|off" or "focus|on", the track
// "off" or "off|focus". Owners read the state flags each frame or override
// the hooks.
#pragma once

#include <cstdint>

#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "sprite/sprite_parts.h"
#include "sprite/ui_sprite.h"

class KLibBasicSlider : public KLibUISprite {
public:
    // State flags of a frame.
    static constexpr std::uint32_t kDragging = 0x1;
    static constexpr std::uint32_t kPressBegan = 0x10;
    static constexpr std::uint32_t kPressing = 0x20;
    static constexpr std::uint32_t kReleased = 0x40;
    static constexpr std::uint32_t kCancelled = 0x80;
    static constexpr std::uint32_t kFocused = 0x100;
    static constexpr std::uint32_t kFocusGained = 0x1000;
    static constexpr std::uint32_t kFocusLost = 0x2000;
    static constexpr std::uint32_t kChanged = 0x10000;

    KLibBasicSlider(KLibSpriteParts* track, KLibSpriteParts* thumb, bool pageStep);
    ~KLibBasicSlider() override;

    void Exec() override;
    // Leaving the active tree cancels a press silently.
    void KillThread() override;
    // Ignored while a track is held (the slider has the track's size).
    void SetSize(std::int32_t width, std::int32_t height) override;
    void SetSizeFrom(const KLibSize& size) override;
    bool OnInput(std::uint32_t flags, IKMouse* mouse, IKInput* keyboard) override;

    HRESULT SetParts(KLibSpriteParts* track, KLibSpriteParts* thumb, bool pageStep);
    // Null: the whole slider.
    HRESULT SetTrackRect(const KLibRect* rect);
    const KLibRect& GetTrackRect() const { return m_track; }
    const KLibRect& GetThumbRect() const { return m_thumb; }
    KLibVector3* GetThumbPosition();
    std::uint32_t GetStateFlags() const { return m_flags; }

    // An integer step of 0 means 1.
    HRESULT SetRangeX(std::int32_t minimum, std::int32_t maximum, std::int32_t step);
    HRESULT SetRangeX(float minimum, float maximum, float step);
    HRESULT GetRangeX(std::int32_t* minimum, std::int32_t* maximum, std::int32_t* step);
    HRESULT GetRangeX(float* minimum, float* maximum, float* step);
    HRESULT SetValueX(std::int32_t value) { return SetValueX(static_cast<float>(value)); }
    HRESULT SetValueX(float value);
    std::int32_t GetValueX();
    float GetValueXf();
    HRESULT SetPageX(float page);
    float GetPageX() const { return m_x.page; }

    HRESULT SetRangeY(std::int32_t minimum, std::int32_t maximum, std::int32_t step);
    HRESULT SetRangeY(float minimum, float maximum, float step);
    HRESULT GetRangeY(std::int32_t* minimum, std::int32_t* maximum, std::int32_t* step);
    HRESULT GetRangeY(float* minimum, float* maximum, float* step);
    HRESULT SetValueY(std::int32_t value) { return SetValueY(static_cast<float>(value)); }
    HRESULT SetValueY(float value);
    std::int32_t GetValueY();
    float GetValueYf();
    HRESULT SetPageY(float page);
    float GetPageY() const { return m_y.page; }

    // Direction 4 left, 6 right, 8 up, 2 down: steps x step + pages x page
    // towards that side of the range.
    HRESULT Step(std::int32_t direction, std::int32_t steps, std::int32_t pages);

    float NormToValueX(float n) const;
    float ValueToNormX(float v) const;
    float NormToPixelX(float n) const;
    float PixelToNormX(float offset) const;
    float NormToValueY(float n) const;
    float ValueToNormY(float v) const;
    float NormToPixelY(float n) const;
    float PixelToNormY(float offset) const;
    float SnapX(float v) const;
    float SnapY(float v) const;
    void UpdateThumb();

protected:
    virtual void OnValueChange() {}
    virtual void OnFocusEnter() {}
    virtual void OnFocusLeave() {}
    virtual void OnPress() {}
    virtual void OnRelease() {}
    virtual void OnCancel() {}

private:
    // One axis of travel: its range, step grid and page. An axis whose
    // minimum equals its maximum is inactive and keeps the thumb at 0.
    struct Axis {
        float minimum = 0.0f;
        float maximum = 0.0f;
        float step = 0.0f;
        float page = 0.0f;
        bool active = false;

        void SetRange(float low, float high, float grid);
        void GetRange(std::int32_t* low, std::int32_t* high, std::int32_t* grid) const;
        void GetRange(float* low, float* high, float* grid) const;
        float NormToValue(float n) const;
        float ValueToNorm(float v) const;
        float Snap(float v) const;
        float SnappedNorm(float n) const;
        // Where the thumb begins on a track that offers it `travel` pixels from `start`.
        std::int32_t ThumbStart(std::int32_t start, std::int32_t travel, float norm) const;
    };

    std::int32_t TravelX() const;
    std::int32_t TravelY() const;

    void LockFocus(bool lock);
    void BeginPress(bool byPointer);
    void Cancel();
    void KeyboardPress(IKInput* keyboard, bool& cancel);
    void PointerPress(IKMouse* mouse, bool& cancel);
    void MoveBy(const Axis& axis, float& norm, bool lower, float d);

    ref_ptr<KLibSpriteParts> m_trackParts;
    ref_ptr<KLibSpriteParts> m_thumbParts;
    bool m_pageStep = false;
    KLibSize m_grab;
    KLibRect m_thumb;
    std::uint32_t m_flags = 0;
    std::uint32_t m_lastFlags = 0;
    float m_normX = 0.0f;
    float m_normY = 0.0f;
    float m_savedX = 0.0f;
    float m_savedY = 0.0f;
    KLibRect m_track;
    KLibSize m_thumbSize;
    Axis m_x;
    Axis m_y;
    float m_valueX = 0.0f;
    float m_valueY = 0.0f;
    bool m_pressed = false;
    bool m_pressedByPointer = false;
};
