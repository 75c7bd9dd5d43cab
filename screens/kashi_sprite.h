// The lyric band of the song scene: two cells of the lyric pattern picture
// at the same place, the current line fading in over the previous one
// fading out. Each line is one cell of the picture; the sprite only chooses
// which cell shows when.
#pragma once

#include <cstdint>

#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite.h"

class KashiSprite : public KLibSprite {
public:
    static constexpr std::int32_t kNoLine = -1;
    static constexpr std::int32_t kFadeMs = 600;
    static constexpr char kLyricPicture[] = "pic/parts/etc/song";

    // Loads the lyric picture (a missing one is reported by the picture
    // manager and leaves the cells empty); both cells start hidden.
    KashiSprite();
    ~KashiSprite() override;

    // Starts showing the line (a cell index), or with kNoLine fades the
    // current one out and shows none.
    void ShowLine(std::int32_t line);
    // The two cells' visibility and opacity for this frame.
    void Exec() override;

    std::int32_t GetCurrentLine() const { return m_currentLine; }
    KLibSpriteBg* GetIncoming() const { return m_incoming.Get(); }
    KLibSpriteBg* GetOutgoing() const { return m_outgoing.Get(); }

    // trunc(255 t / 600) within 0 ... 600 ms, 0 before, 255 after.
    static std::uint8_t FadeInOpacity(std::int32_t ms);
    // trunc(255 (1 - t / 600)) within 0 ... 600 ms, 255 before, 0 after.
    static std::uint8_t FadeOutOpacity(std::int32_t ms);

private:
    static constexpr std::int32_t kShowing = 1;
    static constexpr std::int32_t kFadingOut = 2;

    ref_ptr<IKBg> m_lyrics;
    KLibTimeCounter m_fadeIn;
    KLibTimeCounter m_fadeOut;
    ref_ptr<KLibSpriteBg> m_incoming;
    ref_ptr<KLibSpriteBg> m_outgoing;
    std::int32_t m_currentLine = kNoLine;
};
