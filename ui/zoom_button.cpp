/*
 * Draws a button's states either as cells cut from one source picture or, at another size, as
 * separate pictures generated per state. SetImage stores the source and then sets cell 0's size;
 * SetSize decides between the two modes and, for the second, fills the state pictures.
 * UpdateStateImage later picks the indexes for the current state and ShowIndex puts them on the
 * main and overlay sprites, reading whichever source the m_resized flag selects.
 */
#include "ui/zoom_button.h"

#include <algorithm>
#include <cstring>

#include "sprite/picture/bg_info.h"
#include "sprite/picture/frame_image.h"
#include "sprite/picture/sprite_bg.h"
#include "ui/picture_cells.h"

namespace {

bool StartsWithTrue(const char* text) { return std::strncmp(text, "true", 4) == 0; }

}  // namespace

AVGZoomButton::ZoomFlags AVGZoomButton::ReadZoomFlags(const char* option) {
    ZoomFlags flags;
    // Both flags keep their initial true here.
    if (!option || !*option) return flags;
    const char* comma = std::strchr(option, ',');
    if (!comma) {
        flags.first = std::strcmp(option, "true") == 0;
        return flags;
    }
    // Only four characters are compared and blanks are not skipped, so "true,false" gives true and
    // false, while "true, true" gives true and false as well.
    flags.first = StartsWithTrue(option);
    flags.second = StartsWithTrue(comma + 1);
    return flags;
}

AVGZoomButton::AVGZoomButton(IKBg* picture, std::int32_t type, bool fireOnRelease)
    : AVGPtButton(type, fireOnRelease) {
    SetImage(picture);
    m_resized = false;
}

AVGZoomButton::~AVGZoomButton() = default;

HRESULT AVGZoomButton::SetImage(IKBg* picture) {
    if (!picture) return S_OK;
    const bool overlay = BuildStateCells(picture, m_cells);
    // The source must be in place before SetSize below, which measures cell 0 from it to choose
    // the mode.
    m_source.ResetCom(picture);
    if (KLibSpriteBg* main = MainSprite()) main->SetVisible(false);
    KLibRect cell;
    KLibBgInfo(picture).GetPatternRect(0, &cell);
    SetSize(PositiveSpan(cell.left, cell.right), PositiveSpan(cell.top, cell.bottom));
    KeepOverlay(overlay, nullptr);
    return S_OK;
}

void AVGZoomButton::SetSizeFrom(const KLibSize& size) { SetSize(size.width, size.height); }

void AVGZoomButton::SetSize(std::int32_t width, std::int32_t height) {
    // The base class gets the size as requested; rounding to tiles later affects only the
    // generated pictures, which can therefore be larger.
    AVGPtButton::SetSize(width, height);
    KLibBgInfo info(m_source.Get());
    KLibRect cell;
    info.GetPatternRect(0, &cell);
    const bool cellSize =
        width == PositiveSpan(cell.left, cell.right) && height == PositiveSpan(cell.top, cell.bottom);
    if (!m_source || info.GetLayerCount("%zoom") == 0 || cellSize) {
        m_resized = false;
        return;
    }
    RebuildStatePictures(width, height);
}

void AVGZoomButton::RebuildStatePictures(std::int32_t width, std::int32_t height) {
    m_resized = true;
    KLibBgInfo info(m_source.Get());
    KLibRect cell;
    info.GetPatternRect(0, &cell);
    KLibRect zoom;
    info.GetLayerRect("%zoom", 0, &zoom);
    const ZoomFlags flags = ReadZoomFlags(info.GetLayerOption("%zoom", 0));
    // The far margins are what remains of the cell beyond the zoom region: a cell 60 wide with
    // zoom.right at 50 leaves 10.
    const std::int32_t right = Difference(PositiveSpan(cell.left, cell.right), zoom.right);
    const std::int32_t bottom = Difference(PositiveSpan(cell.top, cell.bottom), zoom.bottom);
    KLibRect tile;
    if (info.GetLayerCount("%tile") > 0 && SUCCEEDED(info.GetLayerRect("%tile", 0, &tile))) {
        // The whole width is rounded, margins included: 105 with a tile 10 wide becomes 110.
        width = RoundUpToTile(width, PositiveSpan(tile.left, tile.right));
        height = RoundUpToTile(height, PositiveSpan(tile.top, tile.bottom));
    }
    const std::int32_t count = std::min(info.GetPatternCount(), kStateCount);
    for (std::int32_t i = 0; i < count; ++i) {
        // The margins come from cell 0 and are applied to every state's cell.
        const KLibRect source = ShiftRect(cell, CellStep(cell, i));
        CreateFrameBg(m_statePictures[static_cast<std::size_t>(i)], m_source.Get(), &source, width, height,
                      zoom.left, zoom.top, right, bottom, flags.first, flags.second);
    }
}

bool AVGZoomButton::SetStateBg(std::int32_t index, IKBg* picture) {
    if (index < 0 || index >= kStateCount) return false;
    // The picture is seen only in resized mode, from the next look update.
    m_statePictures[static_cast<std::size_t>(index)].ResetCom(picture);
    return true;
}

bool AVGZoomButton::ShowIndex(KLibSpriteBg& sprite, std::int32_t index) {
    if (index == -1) {
        sprite.SetVisible(false);
        return false;
    }
    if (m_resized) {
        IKBg* picture =
            (index >= 0 && index < kStateCount) ? m_statePictures[static_cast<std::size_t>(index)].Get() : nullptr;
        sprite.SetBg(picture);
        // A state picture holds one state alone, so no cell is cut from it.
        sprite.SetSourceRect(nullptr);
    } else {
        sprite.SetBg(m_source.Get());
        KLibRect cell;
        KLibBgInfo(m_source.Get()).GetPatternRect(0, &cell);
        const KLibRect shown = ShiftRect(cell, CellStep(cell, index));
        sprite.SetSourceRect(&shown);
    }
    sprite.SetVisible(true);
    return true;
}

void AVGZoomButton::UpdateStateImage() {
    GetStateCell(&m_shown, GetStateIndex(GetStateFlags()));
    // The opacity goes to the main sprite only, and not when index -1 has hidden it.
    if (m_main && ShowIndex(*m_main, m_shown.primary)) m_main->SetOpacity(m_shown.opacity);
    if (m_overlay) ShowIndex(*m_overlay, m_shown.overlay);
}
