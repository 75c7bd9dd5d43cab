/*
 * Maps a button's state flags to one of six looks and shows it with a main sprite and, where a
 * focus look asks for it, an additively blended overlay. SetImage prepares everything: it works
 * out the cells, finds the named part, sizes the button and creates or drops the overlay. After
 * that UpdateStateImage goes from flags to index to StateCell to sprites. Double clicks take a
 * separate path, through a queue that PopEvent reads in order.
 */
#include "ui/pt_button.h"

#include <cstring>

#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "ui/picture_cells.h"

namespace {

// The layers that name the looks' cells, in the order of the state indices.
constexpr const char* kStateLayers[AVGPtButton::kStateCount] = {
    "off", "on", "off focus", "on focus", "off disable", "on disable",
};
// The order must match kStateLayers. Each "on" look directly follows its "off" look, which
// StateIndexOf relies on.
enum : std::int32_t { kOff, kOn, kOffFocus, kOnFocus, kOffDisable, kOnDisable };

bool IsAdditive(KLibBgInfo& info, const char* layer) {
    const char* option = info.GetLayerOption(layer, 0);
    return option && std::strcmp(option, "add") == 0;
}

}  // namespace

AVGPtButton::AVGPtButton() : AVGPtButton(kTypeLatch, true) {}

AVGPtButton::AVGPtButton(std::int32_t type, bool fireOnRelease) : KLibUIButton(type, fireOnRelease) {}

AVGPtButton::AVGPtButton(IKBg* picture, const char* partName, std::int32_t type, bool fireOnRelease)
    : KLibUIButton(type, fireOnRelease) {
    SetImage(picture, partName);
}

AVGPtButton::~AVGPtButton() = default;

// Joining a tree replaces the button base's hook: the press state is left as
// it is (leaving a tree has cleared it already).
void AVGPtButton::OnActivate() {
    KLibUISprite::OnActivate();
    // Events queued before the button joined the tree are not delivered afterwards.
    m_events.clear();
}

void AVGPtButton::UpdateStateImage() {
    StateCell cell;
    GetStateCell(&cell, GetStateIndex(GetStateFlags()));
    ApplyStateCell(cell);
}

void AVGPtButton::OnDoubleClick() { m_events.push_back(kEventDoubleClick); }

std::int32_t AVGPtButton::PopEvent() {
    // 0 tells the caller that the queue is empty.
    if (m_events.empty()) return 0;
    const std::int32_t event = m_events.front();
    m_events.pop_front();
    return event;
}

std::uint32_t AVGPtButton::GetStateFlags() { return StateFlags(); }

std::int32_t AVGPtButton::GetStateIndex(std::uint32_t flags) { return StateIndexOf(flags); }

// Disabled wins over focus, and pressed looks the same as on. Focus with pressed gives 2 + 1 = 3,
// the "on focus" look; disabled with focus and on gives 4 + 1 = 5.
std::int32_t AVGPtButton::StateIndexOf(std::uint32_t flags) {
    std::int32_t index = 0;
    if (flags & kStateDisabled)
        index = kOffDisable;
    else if (flags & kStateFocus)
        index = kOffFocus;
    if (flags & (kStateOn | kStatePressed)) ++index;
    return index;
}

void AVGPtButton::GetStateCell(StateCell* out, std::int32_t index) {
    if (!out) return;
    *out = (index >= 0 && index < kStateCount) ? m_cells[static_cast<std::size_t>(index)] : StateCell{};
}

// Without a named part a look is a whole pattern. With one, the part is cut out of cell 0 and
// moved along the strip: in cells 100 wide, a part from 20 to 50 at index 2 is shown from 220 to
// 250.
void AVGPtButton::SelectCell(KLibSpriteBg& sprite, std::int32_t index) {
    if (m_partIndex < 0) {
        sprite.SetPattern(index);
        return;
    }
    // The source rectangle read next has to be that of cell 0, not of the look shown last.
    sprite.SetPattern(0);
    KLibRect cell;
    if (FAILED(sprite.GetSourceRect(&cell))) return;
    KLibRect part;
    RectIntersect(part, cell, m_partRect);
    const KLibRect shown = ShiftRect(part, CellStep(cell, index));
    sprite.SetSourceRect(&shown);
}

void AVGPtButton::ApplyStateCell(const StateCell& cell) {
    if (m_main) {
        // A cell of -1 means the sprite has nothing to show in this look.
        if (cell.primary == -1) {
            m_main->SetVisible(false);
        } else {
            SelectCell(*m_main, cell.primary);
            m_main->SetVisible(true);
            m_main->SetOpacity(cell.opacity);
        }
    }
    if (m_overlay) {
        if (cell.overlay == -1) {
            m_overlay->SetVisible(false);
        } else {
            SelectCell(*m_overlay, cell.overlay);
            m_overlay->SetVisible(true);
        }
    }
}

HRESULT AVGPtButton::SetImage(IKBg* picture, const char* partName) {
    const bool overlay = BuildStateCells(picture, m_cells);
    // The part must be known before the size is set, because the button is as large as the part.
    // An inverted rectangle gives a size of 0.
    SetPart(picture, partName);
    if (KLibSpriteBg* main = MainSprite()) {
        main->SetBg(picture);
        main->SetVisible(false);
    }
    SetSize(PositiveSpan(m_partRect.left, m_partRect.right), PositiveSpan(m_partRect.top, m_partRect.bottom));
    KeepOverlay(overlay, picture);
    // The qualified call runs this class's version even when a derived class overrides the method.
    AVGPtButton::UpdateStateImage();
    return S_OK;
}

// Created on first need and kept for later pictures; null when creation fails, which the caller
// checks.
KLibSpriteBg* AVGPtButton::MainSprite() {
    if (!m_main && SUCCEEDED(CreateSpriteBg(m_main)) && m_main) {
        m_main->SetVisible(false);
        AddChild(m_main.Get(), 0);
    }
    return m_main.Get();
}

void AVGPtButton::KeepOverlay(bool needed, IKBg* picture) {
    if (!needed) {
        // Detaches the overlay only while it is still this button's child, then gives up the
        // reference.
        if (m_overlay && m_overlay->GetParent() == this) m_overlay->Detach();
        m_overlay.Reset();
        return;
    }
    if (!m_overlay) {
        if (FAILED(CreateSpriteBg(m_overlay)) || !m_overlay) return;
        AddChild(m_overlay.Get(), 0);
    }
    if (picture) m_overlay->SetBg(picture);
    m_overlay->SetBltMode(kBltAdditive);
    m_overlay->SetVisible(false);
}

void AVGPtButton::SetPart(IKBg* picture, const char* partName) {
    KLibBgInfo info(picture);
    // These defaults, no part and the whole of pattern 0, also remain when the name matches no
    // layer.
    m_partIndex = -1;
    m_partRect = KLibRect{};
    info.GetPatternRect(0, &m_partRect);
    if (!partName || !*partName) return;
    const std::int32_t count = info.GetLayerCount("%parts");
    for (std::int32_t i = 0; i < count; ++i) {
        const char* option = info.GetLayerOption("%parts", i);
        if (!option || std::strcmp(option, partName) != 0) continue;
        m_partIndex = i;
        info.GetLayerRect("%parts", i, &m_partRect);
        return;
    }
}

bool AVGPtButton::BuildStateCells(IKBg* picture, StateCells& cells) {
    cells.fill(StateCell{});
    KLibBgInfo info(picture);
    std::int32_t pattern[kStateCount];
    // Patterns are numbered by the layers present, not by state. With "off", "on" and "on focus"
    // alone they get 0, 1 and 2, and the other states get -1.
    std::int32_t next = 0;
    for (std::int32_t i = 0; i < kStateCount; ++i)
        pattern[i] = info.GetLayerCount(kStateLayers[i]) > 0 ? next++ : -1;
    // "off" is the base of the other looks; without it all cells keep their default values.
    if (pattern[kOff] < 0) return false;

    bool overlay = false;
    cells[kOff] = StateCell{pattern[kOff], -1, 255};
    if (pattern[kOffFocus] < 0) {
        // The looks are filled in this order because later ones fall back on earlier ones: off
        // focus on off, on on off focus, on focus on on.
        cells[kOffFocus] = cells[kOff];
    } else if (IsAdditive(info, kStateLayers[kOffFocus])) {
        cells[kOffFocus] = StateCell{pattern[kOff], pattern[kOffFocus], 255};
        overlay = true;
    } else {
        cells[kOffFocus] = StateCell{pattern[kOffFocus], -1, 255};
    }
    cells[kOn] = pattern[kOn] < 0 ? cells[kOffFocus] : StateCell{pattern[kOn], -1, 255};
    if (pattern[kOnFocus] < 0) {
        cells[kOnFocus] = cells[kOn];
    } else if (IsAdditive(info, kStateLayers[kOnFocus])) {
        // The highlight is laid over the picture of the "on" look, which may itself be a fallback.
        cells[kOnFocus] = StateCell{cells[kOn].primary, pattern[kOnFocus], 255};
        overlay = true;
    } else {
        cells[kOnFocus] = StateCell{pattern[kOnFocus], -1, 255};
    }
    // Without its own picture a disabled look is the normal one at opacity 127, about half. The
    // "on" version takes just the primary cell, so no focus overlay shows on a disabled button.
    cells[kOffDisable] =
        pattern[kOffDisable] < 0 ? StateCell{pattern[kOff], -1, 127} : StateCell{pattern[kOffDisable], -1, 255};
    cells[kOnDisable] =
        pattern[kOnDisable] < 0 ? StateCell{cells[kOn].primary, -1, 127} : StateCell{pattern[kOnDisable], -1, 255};
    return overlay;
}
