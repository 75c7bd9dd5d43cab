// A list's scroll thumb: a zoom button that travels vertically along a
// track. A resizable thumb (its picture has a "%zoom" layer) is as long as
// the view's share of the content, never shorter than its pattern cell. While
// dragged it sends a copy of its event record carrying the value under it;
// the list moves it only while no drag runs. An optional grip picture is
// centred on the thumb and shows the thumb's own state cells.
#pragma once

#include <cstdint>

#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "ui/ui_callback_status.h"
#include "ui/zoom_button.h"

class KLibSpriteBg;

class AvgScrollPick : public AVGZoomButton {
public:
    // reversed: the range maximum sits at the track's start.
    AvgScrollPick(IKBg* picture, AvgUICallback callback, const AvgUICallbackStatus& record, bool reversed);
    ~AvgScrollPick() override;

    // The position truncated to integers, through SetPositionXYZ.
    void SetPosition(const KLibVector3& position) override;
    // y kept on the track; x and z as given.
    void SetPositionXYZ(std::int32_t x, std::int32_t y, std::int32_t z) override;
    void SetSizeFrom(const KLibSize& size) override;
    // The base's press logic, then the drag.
    bool OnInput(std::uint32_t flags, IKMouse* mouse, IKInput* keyboard) override;
    // The thumb's look, then the grip's.
    void UpdateStateImage() override;
    void OnPressStart(bool byMouse) override;
    // Ends the drag, cancelled or not.
    void OnPressState(bool cancelled, bool byMouse) override;

    // The values run from `min` to content end - view length (never below
    // min) along the track; sizes the thumb and keeps it on the new track.
    void SetRange(std::int32_t min, std::int32_t contentEnd, std::int32_t trackStart, std::int32_t trackEnd,
                  std::int32_t viewLength);
    // The thumb's y for a value, and the value of a thumb's y; both clamp.
    std::int32_t ValueToPos(std::int32_t value) const;
    std::int32_t PosToValue(std::int32_t pos) const;
    // The thumb at y, kept on the track; x kept.
    void SetThumbPos(std::int32_t y);
    // Moves the thumb to the value (clamped to the range) unless a drag runs.
    void SetValue(std::int32_t value);
    // Hangs a grip sprite (and its additive overlay when a focus look of the
    // grip picture is "add") under the thumb; null leaves the thumb without.
    void SetGripImage(IKBg* picture);

    std::int32_t GetRangeMin() const { return m_rangeMin; }
    std::int32_t GetRangeMax() const { return m_rangeMax; }
    std::int32_t GetThumbLength() const { return m_thumbLength; }
    bool IsDragging() const { return m_dragging; }
    bool IsResizable() const { return m_resizable; }

protected:
    KLibSpriteBg* Grip();
    KLibSpriteBg* GripOverlay();

private:
    // The lowest y of the thumb's top: track end - thumb length.
    std::int32_t TrackLast() const;
    std::int32_t ClampToTrack(std::int32_t y) const;
    std::int32_t ThumbLengthFor(std::int32_t contentEnd) const;
    // Shows pattern cell `index` of the grip picture on the sprite; false
    // (hidden) for -1.
    static bool ShowGripCell(KLibSpriteBg& sprite, std::int32_t index);
    void CentreGrip();
    void DropGrip();
    // The cursor position of the keyboard service's last poll.
    KLibPoint PolledCursor() const;

    std::int32_t m_cellWidth = 0;
    std::int32_t m_cellHeight = 0;
    std::int32_t m_rangeMin = 0;
    std::int32_t m_rangeMax = 0;
    std::int32_t m_viewLength = 0;
    std::int32_t m_thumbLength = 0;
    std::int32_t m_trackStart = 0;
    std::int32_t m_trackEnd = 0;
    bool m_reversed = false;
    bool m_resizable = false;
    ref_ptr<KLibSpriteBg> m_grip;
    ref_ptr<KLibSpriteBg> m_gripOverlay;
    bool m_dragging = false;
    KLibPoint m_cursorAtPress;
    KLibPoint m_thumbAtPress;
    AvgUICallback m_callback;
    AvgUICallbackStatus m_record;
    // The mouse of the running OnInput, for the press start.
    IKMouse* m_mouse = nullptr;
};
