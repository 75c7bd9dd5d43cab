// A picture button that can be given any size: at a size other than its
// pattern cell's it rebuilds its looks from the picture's "%zoom" region (the
// middle of a frame, whose margins stay unscaled), rounded up to whole tiles
// of the "%tile" region when the picture has one.
#pragma once

#include <array>
#include <cstdint>

#include "ui/pt_button.h"

class AVGZoomButton : public AVGPtButton {
public:
    // How the middle of a "%zoom" frame is filled along the two axes: true
    // stretches, false repeats whole tiles. In CreateFrameBg's order.
    struct ZoomFlags {
        bool first = true;
        bool second = true;
    };
    // The "%zoom" option: without a comma the first flag is whether the text
    // is exactly "true" (the second stays true); with one, whether the first
    // four characters are "true" and whether the four after the comma are.
    // A missing or empty option keeps both true.
    static ZoomFlags ReadZoomFlags(const char* option);

    AVGZoomButton(IKBg* picture, std::int32_t type, bool fireOnRelease);
    ~AVGZoomButton() override;

    // The button's size; the looks are rebuilt at it (resized mode) when the
    // picture has a "%zoom" layer and the size is not cell 0's, else the
    // plain cells are shown.
    void SetSize(std::int32_t width, std::int32_t height) override;
    void SetSizeFrom(const KLibSize& size) override;
    void UpdateStateImage() override;

    // Null does nothing. Builds the looks, holds the picture and takes cell
    // 0's size; the look shows from the next frame's input call.
    HRESULT SetImage(IKBg* picture);
    // Replaces the picture of a pattern index (null clears it); false for an
    // index outside 0 to 5.
    bool SetStateBg(std::int32_t index, IKBg* picture);
    // A new reference to the source picture (empty without one).
    ref_ptr<IKBg> GetSourceBg() const { return m_source; }
    // The cell the last look update showed.
    const StateCell& GetShownCell() const { return m_shown; }
    bool IsResized() const { return m_resized; }

protected:
    // Subclasses that build their own state pictures switch between those
    // (true) and the source picture's plain cells (false).
    void SetResized(bool resized) { m_resized = resized; }

private:
    void RebuildStatePictures(std::int32_t width, std::int32_t height);
    // Shows the pattern index on the sprite; false when the index is -1.
    bool ShowIndex(KLibSpriteBg& sprite, std::int32_t index);

    bool m_resized = false;
    StateCell m_shown;
    ref_ptr<IKBg> m_source;
    std::array<ref_ptr<IKBg>, kStateCount> m_statePictures;
};
