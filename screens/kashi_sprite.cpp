/*
 * Cross-fades lyric lines between two overlapping cells of one picture. ShowLine only picks the
 * patterns and restarts the two fade counters; Exec reads those counters each frame and sets
 * visibility and opacity, so a change appears at the next Exec.
 */
#include "screens/kashi_sprite.h"

#include "image/bg_helpers.h"

namespace {

constexpr std::int32_t kPictureLoadFlags = 5;

float FadeFraction(std::int32_t ms) {
    return static_cast<float>(ms) / static_cast<float>(KashiSprite::kFadeMs);
}

ref_ptr<KLibSpriteBg> NewCell(IKBg* lyrics) {
    ref_ptr<KLibSpriteBg> cell;
    // The members are used without null checks later, so a failed creation falls back to a plain
    // sprite.
    if (FAILED(CreateSpriteBg(cell)) || !cell) cell = ref_ptr<KLibSpriteBg>::New();
    if (lyrics) cell->SetBg(lyrics);
    cell->SetVisible(false);
    return cell;
}

}  // namespace

KashiSprite::KashiSprite() : m_lyrics(LoadBg(kLyricPicture, kPictureLoadFlags)) {
    m_fadeIn.Reset(0, 0);
    m_fadeOut.Reset(0, 0);
    m_incoming = NewCell(m_lyrics.Get());
    m_outgoing = NewCell(m_lyrics.Get());
    AddChild(m_incoming.Get(), 0);
    AddChild(m_outgoing.Get(), 0);
}

KashiSprite::~KashiSprite() = default;

std::uint8_t KashiSprite::FadeInOpacity(std::int32_t ms) {
    if (ms < 0) return 0;
    if (ms >= kFadeMs) return 255;
    // Truncated, not rounded: 150 ms gives 63.75, so 63, and the fade-out at the same moment gives
    // 191.
    return static_cast<std::uint8_t>(255.0f * FadeFraction(ms));
}

std::uint8_t KashiSprite::FadeOutOpacity(std::int32_t ms) {
    if (ms < 0) return 255;
    if (ms >= kFadeMs) return 0;
    return static_cast<std::uint8_t>(255.0f * (1.0f - FadeFraction(ms)));
}

void KashiSprite::ShowLine(std::int32_t line) {
    if (m_currentLine == kNoLine) {
        if (line == kNoLine) return;
        // The fade-out counter is left alone, so a line hidden shortly before can finish fading
        // while this one comes in.
        m_fadeIn.Reset(0, kShowing);
        if (m_lyrics) m_incoming->SetPattern(line);
        m_currentLine = line;
        return;
    }
    // The line that was current fades out where it stood.
    m_fadeOut.Reset(0, kFadingOut);
    if (m_lyrics) m_outgoing->SetPattern(m_currentLine);
    if (line == kNoLine) {
        // State 0 makes Exec hide the incoming cell; the departing line is now drawn by the
        // outgoing one.
        m_fadeIn.Reset(0, 0);
    } else {
        m_fadeIn.Reset(0, kShowing);
        if (m_lyrics) m_incoming->SetPattern(line);
    }
    m_currentLine = line;
}

void KashiSprite::Exec() {
    if (m_fadeIn.GetState() == kShowing) {
        m_incoming->SetVisible(true);
        m_incoming->SetOpacity(FadeInOpacity(static_cast<std::int32_t>(m_fadeIn.GetTime())));
    } else {
        m_incoming->SetVisible(false);
    }
    if (m_fadeOut.GetState() == kFadingOut) {
        m_outgoing->SetVisible(true);
        // The state stays at fading out after 600 ms, so the cell remains visible at opacity 0
        // until the next fade restarts it.
        m_outgoing->SetOpacity(FadeOutOpacity(static_cast<std::int32_t>(m_fadeOut.GetTime())));
    } else {
        m_outgoing->SetVisible(false);
    }
}
