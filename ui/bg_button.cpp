/*
 * Keeps one child sprite per look, all hidden at first, and changes the look by making a single
 * one visible. The constructor settles missing pictures and sizes the button; later
 * UpdateStateImage turns the state flags into an index through GetStateIndex and passes it to
 * ShowState. A sprite that could not be created leaves its slot empty, and ShowState skips it.
 */
#include "ui/bg_button.h"

#include "sprite/picture/sprite_bg.h"
#include "ui/pt_button.h"

AVGBgButton::AVGBgButton(IKBg* off, IKBg* on, IKBg* offFocus, IKBg* onFocus, IKBg* offDisable, IKBg* onDisable,
                         std::int32_t type, bool fireOnRelease)
    : KLibUIButton(type, fireOnRelease) {
    IKBg* pictures[kStateCount];
    pictures[0] = off;
    // The order matters: the on focus and on disabled looks fall back to this entry after it is
    // resolved. With just off and offFocus given, offFocus also serves as both of them.
    pictures[1] = on ? on : (offFocus ? offFocus : off);
    pictures[2] = offFocus ? offFocus : off;
    pictures[3] = onFocus ? onFocus : pictures[1];
    pictures[4] = offDisable ? offDisable : off;
    pictures[5] = onDisable ? onDisable : pictures[1];
    const bool borrowed[kStateCount] = {false, false, false, false, offDisable == nullptr, onDisable == nullptr};
    for (std::int32_t i = 0; i < kStateCount; ++i) {
        ref_ptr<KLibSpriteBg>& sprite = m_sprites[static_cast<std::size_t>(i)];
        if (FAILED(CreateSpriteBg(sprite)) || !sprite) continue;
        sprite->SetBg(pictures[i]);
        sprite->SetVisible(false);
        if (borrowed[i]) sprite->SetOpacity(kBorrowedDisableOpacity);
        AddChild(sprite.Get(), 0);
    }
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (off) off->GetSize(&width, &height);
    SetSize(width, height);
}

AVGBgButton::~AVGBgButton() = default;

void AVGBgButton::UpdateStateImage() { ShowState(GetStateIndex(StateFlags())); }

std::int32_t AVGBgButton::GetStateIndex(std::uint32_t flags) { return AVGPtButton::StateIndexOf(flags); }

void AVGBgButton::ShowState(std::int32_t index) {
    if (index < 0 || index >= kStateCount) return;
    for (std::int32_t i = 0; i < kStateCount; ++i)
        if (const auto& sprite = m_sprites[static_cast<std::size_t>(i)]) sprite->SetVisible(i == index);
}
