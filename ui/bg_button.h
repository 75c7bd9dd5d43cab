// A button that shows six separate pictures, one per look (state index as
// the picture button's: off, on, off focus, on focus, off disabled, on
// disabled). The popup menu's items are made of them.
#pragma once

#include <array>
#include <cstdint>

#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "ui/ui_button.h"

class KLibSpriteBg;

class AVGBgButton : public KLibUIButton {
public:
    static constexpr std::int32_t kStateCount = 6;
    // Opacity of a disabled look that borrows another look's picture.
    static constexpr std::uint8_t kBorrowedDisableOpacity = 127;

    // The off picture is required; a missing look borrows: on from off focus,
    // else off; off focus from off; on focus from on; the disabled looks from
    // off and on, drawn at kBorrowedDisableOpacity. The button takes the off
    // picture's size.
    AVGBgButton(IKBg* off, IKBg* on, IKBg* offFocus, IKBg* onFocus, IKBg* offDisable, IKBg* onDisable,
                std::int32_t type, bool fireOnRelease);
    ~AVGBgButton() override;

    void UpdateStateImage() override;
    // The picture button's state index.
    virtual std::int32_t GetStateIndex(std::uint32_t flags);
    // Shows the look of the index and hides the others; nothing for an index
    // outside 0 to 5.
    virtual void ShowState(std::int32_t index);

private:
    std::array<ref_ptr<KLibSpriteBg>, kStateCount> m_sprites;
};
