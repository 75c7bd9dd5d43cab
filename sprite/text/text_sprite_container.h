// The child sprite of one character of a text sprite: it keeps the
// character's cell and reveal level and makes the picture sprites that show
// the character's glyph (and its under layer). Those hang beside it under the
// text sprite, so that every under-layer picture of a text draws beneath
// every main picture; each frame it hands them its place, opacity and
// visibility, or leaves them to the attribute's effector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "platform/system/wintypes.h"
#include "sprite/sprite.h"

struct IKBg;
class KLibSpriteBg;
class KLibTextSprite;
struct KLibTextChar;

// A character's glyph pictures as RealizeBg and RealizeSubBg give them.
struct KLibTextGlyphLayers {
    ref_ptr<IKBg> main;
    KLibRect mainRect;
    HRESULT underResult = E_FAIL;
    ref_ptr<IKBg> under;
    KLibRect underRect;
};

class KLibTextSpriteContainer : public KLibSprite {
public:
    explicit KLibTextSpriteContainer(KLibTextSprite* owner);
    ~KLibTextSpriteContainer() override;

    // A page makes and drops its characters' sprites by the thousand, each
    // too large for the allocator's fast lists: the memory of freed ones is
    // kept per thread (up to a limit) for the next.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;
    static constexpr std::size_t kMostKeptBlocks = 4096;
    // How many freed blocks this thread keeps now; for tests.
    static std::size_t KeptBlocksForTesting();

    // Moves to the cell's top-left.
    void OnActivate() override;
    // Makes the glyph sprites on the first run; then places them, or lets
    // the effector animate them.
    void Exec() override;
    void KillThread() override;

    // Empties the main glyph sprite reference and takes the record.
    HRESULT SetChar(KLibTextChar* character);
    HRESULT SetRect(const KLibRect* rect);
    const KLibRect* GetRect() const { return &m_rect; }
    // 0 hidden … 255 fully shown.
    HRESULT SetReveal(std::uint8_t level);
    std::uint8_t GetReveal() const { return m_reveal; }
    bool IsRevealed() const { return m_reveal == 255; }

    KLibSprite* GetGlyphSprite();
    KLibSprite* GetUnderLayerSprite();
    // The main glyph picture; null before RealizeGlyph.
    IKBg* GetGlyphBg();

    // Makes the glyph sprites (nothing while the main one exists): the main
    // one at key + 2 under the text sprite, the under layer's, when the
    // character has one, at key + 1.
    void RealizeGlyph();
    // Detaches both glyph sprites and lets go of them and their pictures
    // (and of pictures prepared for them).
    void ReleaseGlyph();
    // No glyph sprite yet, nor pictures prepared for one.
    bool WaitsForGlyphs() const { return !m_glyphSprite && !m_prepared && m_char && m_owner; }
    // Pictures drawn ahead by the owner for RealizeGlyph to take.
    void SetPreparedGlyphs(KLibTextGlyphLayers glyphs) { m_prepared = std::move(glyphs); }
    void DropPreparedGlyphs() { m_prepared.reset(); }
    // Lets go of the glyph sprites and forgets the record and the owner: the
    // text sprite let go of this character. An orphan does nothing, and its
    // glyphs leave the text sprite even while someone still holds it.
    void Orphan();

private:
    // A picture sprite showing the picture under the text sprite at the key,
    // its picture margin left of and above the cell.
    ref_ptr<KLibSpriteBg> MakeGlyphSprite(IKBg* picture, const KLibRect& placed, std::int32_t keyOffset);
    void PlaceGlyphSprite(KLibSprite* sprite, bool visible);

    std::uint8_t m_reveal = 0;
    KLibRect m_rect;
    KLibTextChar* m_char = nullptr;
    ref_ptr<KLibSpriteBg> m_glyphSprite;
    ref_ptr<IKBg> m_glyphBg;
    ref_ptr<KLibSpriteBg> m_underSprite;
    ref_ptr<IKBg> m_underBg;
    std::optional<KLibTextGlyphLayers> m_prepared;
    KLibTextSprite* m_owner;
};
