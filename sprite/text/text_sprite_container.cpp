/*
 * Gives one character its glyph pictures and keeps them in step with the reveal. The text sprite
 * supplies the record, the cell and the reveal level; Exec has the pictures made when there are
 * none yet, then passes cell, level and visibility on to their sprites, or leaves that to an
 * effector. Pictures come from the owner's batch when it prepared them, otherwise from single
 * calls to RealizeBg and RealizeSubBg. Record and owner are plain pointers, so Orphan must run
 * before either goes away.
 */
#include "sprite/text/text_sprite_container.h"

#include <utility>

#include "image/bg.h"
#include "kernel/kept_blocks.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "sprite/text/text_sprite_effector.h"

namespace {

using KeptContainerBlocks =
    KLibKeptBlocks<sizeof(KLibTextSpriteContainer), KLibTextSpriteContainer::kMostKeptBlocks>;

// ResetCom takes a reference of its own, so the one the call handed out is given back here.
ref_ptr<IKBg> Adopt(IKBg* picture) {
    ref_ptr<IKBg> held;
    held.ResetCom(picture);
    if (picture) picture->Release();
    return held;
}

}  // namespace

void* KLibTextSpriteContainer::operator new(std::size_t size) {
    // Only blocks of exactly this size are kept; a larger derived class uses the ordinary
    // allocator, here and in delete.
    if (size == sizeof(KLibTextSpriteContainer)) {
        if (void* block = KeptContainerBlocks::Take()) return block;
    }
    return ::operator new(size);
}

void KLibTextSpriteContainer::operator delete(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size == sizeof(KLibTextSpriteContainer) && KeptContainerBlocks::Keep(block)) return;
    ::operator delete(block);
}

std::size_t KLibTextSpriteContainer::KeptBlocksForTesting() { return KeptContainerBlocks::Count(); }

KLibTextSpriteContainer::KLibTextSpriteContainer(KLibTextSprite* owner) : m_owner(owner) {}

KLibTextSpriteContainer::~KLibTextSpriteContainer() {
    m_underBg.Reset();
    m_underSprite.Reset();
    m_glyphBg.Reset();
    m_glyphSprite.Reset();
}

void KLibTextSpriteContainer::OnActivate() { SetPositionXYZ(m_rect.left, m_rect.top, 0); }

void KLibTextSpriteContainer::KillThread() {}

HRESULT KLibTextSpriteContainer::SetChar(KLibTextChar* character) {
    m_glyphSprite.Reset();
    // Pictures prepared for the old record would otherwise be shown for the new one.
    m_prepared.reset();
    m_char = character;
    return S_OK;
}

HRESULT KLibTextSpriteContainer::SetRect(const KLibRect* rect) {
    if (rect) m_rect = *rect;
    return S_OK;
}

HRESULT KLibTextSpriteContainer::SetReveal(std::uint8_t level) {
    m_reveal = level;
    return S_OK;
}

KLibSprite* KLibTextSpriteContainer::GetGlyphSprite() { return m_glyphSprite.Get(); }

KLibSprite* KLibTextSpriteContainer::GetUnderLayerSprite() { return m_underSprite.Get(); }

IKBg* KLibTextSpriteContainer::GetGlyphBg() { return m_glyphBg.Get(); }

void KLibTextSpriteContainer::Orphan() {
    ReleaseGlyph();
    m_char = nullptr;
    m_owner = nullptr;
}

ref_ptr<KLibSpriteBg> KLibTextSpriteContainer::MakeGlyphSprite(IKBg* picture, const KLibRect& placed,
                                                               std::int32_t keyOffset) {
    ref_ptr<KLibSpriteBg> sprite;
    if (FAILED(CreateSpriteBg(sprite))) return {};
    sprite->SetBg(picture);
    if (KLibJob* parent = GetParent()) parent->AddChild(sprite.Get(), GetKey() + keyOffset);
    // The glyph's place within the cell goes into the offset, so PlaceGlyphSprite can set the bare
    // cell position every frame.
    sprite->SetOffset(KLibVector3{static_cast<float>(placed.left), static_cast<float>(placed.top), 0.0f});
    return sprite;
}

void KLibTextSpriteContainer::RealizeGlyph() {
    if (m_glyphSprite || !m_char || !m_owner) return;
    // The owner draws every waiting character's glyphs at once when it can.
    if (!m_prepared) m_owner->PrepareGlyphs();
    KLibTextGlyphLayers glyphs;
    // Tested again because PrepareGlyphs may just have filled it; without a batch, or with fewer
    // than two characters waiting, it stays empty.
    if (m_prepared) {
        glyphs = std::move(*m_prepared);
        m_prepared.reset();
    } else {
        // A glyph that failed is a blank picture: the character shows nothing.
        IKBg* picture = nullptr;
        m_owner->RealizeBg(m_char, &picture, &glyphs.mainRect, nullptr);
        glyphs.main = Adopt(picture);
        if (glyphs.main) {
            // RealizeSubBg can fail without writing the pointer; a stale value would make Adopt
            // release the main picture a second time.
            picture = nullptr;
            glyphs.underResult = m_owner->RealizeSubBg(m_char, &picture, &glyphs.underRect, nullptr);
            glyphs.under = Adopt(picture);
        }
    }
    m_glyphBg = std::move(glyphs.main);
    // The glyph sprite stays empty, so the next Exec tries again.
    if (!m_glyphBg) return;
    m_glyphSprite = MakeGlyphSprite(m_glyphBg.Get(), glyphs.mainRect, 2);
    if (!m_glyphSprite) return;

    m_underBg = std::move(glyphs.under);
    if (FAILED(glyphs.underResult) || !m_underBg) {
        m_underBg.Reset();
        return;
    }
    m_underSprite = MakeGlyphSprite(m_underBg.Get(), glyphs.underRect, 1);
}

void KLibTextSpriteContainer::ReleaseGlyph() {
    m_prepared.reset();
    // Detached while the references still exist: dropping them alone does not take the sprites out
    // of the parent.
    if (m_glyphSprite) m_glyphSprite->Detach();
    if (m_underSprite) m_underSprite->Detach();
    m_underBg.Reset();
    m_underSprite.Reset();
    m_glyphBg.Reset();
    m_glyphSprite.Reset();
}

void KLibTextSpriteContainer::Exec() {
    if (!m_char || !m_owner) return;
    if (!m_glyphSprite) RealizeGlyph();
    KLibTextAttrib* attrib = m_char->attrib.Get();
    if (attrib && attrib->effector) {
        attrib->effector->Apply(this, static_cast<float>(m_reveal) / 255.0f);
        return;
    }
    // The glyph sprites are siblings, not children, so this sprite's visibility has to be handed
    // to them explicitly.
    const bool visible = IsVisible();
    PlaceGlyphSprite(m_glyphSprite.Get(), visible);
    PlaceGlyphSprite(m_underSprite.Get(), visible);
}

void KLibTextSpriteContainer::PlaceGlyphSprite(KLibSprite* sprite, bool visible) {
    if (!sprite) return;
    sprite->SetPositionXYZ(m_rect.left, m_rect.top, 0);
    sprite->SetOpacity(m_reveal);
    sprite->SetVisible(visible);
}
