// A picture button (or a kind of it) whose state flags the test sets, with
// its sprites open to inspection: the looks tests show a state and read the
// cell the button picked.
#pragma once

#include <cstdint>

#include "sprite/picture/sprite_bg.h"

template <class Button>
class ButtonLookProbe final : public Button {
public:
    using Button::Button;
    std::uint32_t GetStateFlags() override { return flags; }
    KLibSpriteBg* Main() { return this->m_main.Get(); }
    KLibSpriteBg* Overlay() { return this->m_overlay.Get(); }
    void ShowFlags(std::uint32_t stateFlags) {
        flags = stateFlags;
        this->UpdateStateImage();
    }

    std::uint32_t flags = 0;
};
