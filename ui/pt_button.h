// The game's picture button: one picture holds all its looks side by side as
// a horizontal strip of equal cells, and the picture's layer description
// names which cell shows which of six looks. A focus look may be drawn as an
// additive glow over the normal look. The button draws nothing itself; its
// looks are child picture sprites.
//
// Looks by state index, and the layer that names each one's cell:
//   0 off "off", 1 on "on", 2 off with focus "off focus", 3 on with focus
//   "on focus", 4 off disabled "off disable", 5 on disabled "on disable".
//
// Owners learn of a click from the on state (IsOn, then SetOn(false)) or the
// state flags, and of a double click from PopEvent answering 1.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "image/bg.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "ui/ui_button.h"

class KLibSpriteBg;

class AVGPtButton : public KLibUIButton {
public:
    static constexpr std::int32_t kStateCount = 6;
    // The event a double click queues.
    static constexpr std::int32_t kEventDoubleClick = 1;

    // What one look shows: the pattern cell of the main sprite, the cell of
    // the additive overlay and the main sprite's opacity; -1 shows nothing.
    struct StateCell {
        std::int32_t primary = -1;
        std::int32_t overlay = -1;
        std::uint8_t opacity = 255;
    };
    using StateCells = std::array<StateCell, kStateCount>;

    // Type 0, fired on release.
    AVGPtButton();
    AVGPtButton(std::int32_t type, bool fireOnRelease);
    // SetImage with the picture and the part name.
    AVGPtButton(IKBg* picture, const char* partName, std::int32_t type, bool fireOnRelease);
    ~AVGPtButton() override;

    // Empties the event queue; the press state is not touched.
    void OnActivate() override;
    void UpdateStateImage() override;
    // Queues kEventDoubleClick.
    void OnDoubleClick() override;

    // The oldest queued event, removed; 0 when none is queued.
    virtual std::int32_t PopEvent();
    virtual std::uint32_t GetStateFlags();
    // Disabled: 4 or 5; else with focus: 2 or 3; else 0 or 1; the higher of
    // each pair when on or pressed.
    virtual std::int32_t GetStateIndex(std::uint32_t flags);
    // The cell of the index; the default cell for an index outside 0 to 5.
    virtual void GetStateCell(StateCell* out, std::int32_t index);
    virtual void ApplyStateCell(const StateCell& cell);

    // Builds the six cells and the part, gives the picture to the sprites
    // (the overlay only when a focus look is "add"), takes the part's size
    // and shows the look of the current state. An empty part name, or one
    // that no "%parts" entry carries, takes the whole pattern cell 0.
    HRESULT SetImage(IKBg* picture, const char* partName);

    // The six looks of a picture from its state layers: the present layers
    // take consecutive cells in the order of the looks. True when a focus
    // look is drawn as an additive overlay (its layer's option is "add").
    // A picture without an "off" layer shows nothing in any look.
    static bool BuildStateCells(IKBg* picture, StateCells& cells);
    // The state index of the state flags.
    static std::int32_t StateIndexOf(std::uint32_t flags);

protected:
    // The part rectangle and index ("%parts" entry, -1 for pattern cell 0).
    void SetPart(IKBg* picture, const char* partName);
    // The source rectangle that shows cell `index` of the sprite's picture.
    void SelectCell(KLibSpriteBg& sprite, std::int32_t index);
    // Makes the overlay sprite (additive, hidden, hung with key 0) or drops it.
    void KeepOverlay(bool needed, IKBg* picture);
    // Makes the main sprite (hidden, hung with key 0) when there is none;
    // null when no sprite can be made.
    KLibSpriteBg* MainSprite();

    StateCells m_cells;
    ref_ptr<KLibSpriteBg> m_main;
    ref_ptr<KLibSpriteBg> m_overlay;
    std::int32_t m_partIndex = -1;
    KLibRect m_partRect;

private:
    std::deque<std::int32_t> m_events;
};
