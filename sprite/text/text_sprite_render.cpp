// The text sprite's glyphs, layout, reveal and whole-text picture.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image/bg.h"
#include "kernel/fatal_error.h"
#include "kernel/frame_activity.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"
#include "sprite/text/text_sprite.h"
#include "sprite/text/text_sprite_container.h"

namespace {

constexpr std::uint8_t kFullyShown = 255;

// Style flags a colour override sets and clears.
constexpr std::uint32_t kStyleText = 0x1;
constexpr std::uint32_t kStyleTextGradient = 0x2;
constexpr std::uint32_t kStyleClearedByColor = 0x4 | 0x8;

// Takes over a reference handed out through a plain pointer: ResetCom adds one, Release gives back
// the caller's, and null gives an empty holder.
template <class T>
ref_ptr<T> Adopt(T* object) {
    ref_ptr<T> held;
    held.ResetCom(object);
    if (object) object->Release();
    return held;
}

ref_ptr<IKBg> NewPicture() {
    ref_ptr<IKBg> picture;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibBg, picture.GetOutAddress())) || !picture) return {};
    return picture;
}

// What a failed glyph shows: nothing, in a picture of its own.
void HandOutBlank(IKBg** picture) {
    // Measuring calls pass no picture pointer and need no blank.
    if (!picture) return;
    *picture = nullptr;
    // If even the blank cannot be made, the caller's pointer stays null.
    ref_ptr<IKBg> blank = NewPicture();
    if (blank && SUCCEEDED(blank->Create(1, 1, true, false))) blank.CopyTo(picture);
}

void ShowChild(KLibTextSpriteContainer* child, std::uint8_t level) {
    if (!child) return;
    child->SetReveal(level);
    child->SetVisible(true);
}

ref_ptr<IKFont> NewFont() {
    ref_ptr<IKFont> font;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibFont, font.GetOutAddress())) || !font) return {};
    return font;
}

}  // namespace

HRESULT KLibTextSprite::RealizeBg(const KLibTextChar* character, IKBg** picture, KLibRect* rect,
                                  KLibGlyphInfo* info) {
    const HRESULT result = RealizeLayer(character, false, picture, rect, info);
    // The blank only replaces the picture; the failure code still reaches the caller.
    if (FAILED(result)) HandOutBlank(picture);
    return result;
}

HRESULT KLibTextSprite::RealizeSubBg(const KLibTextChar* character, IKBg** picture, KLibRect* rect,
                                     KLibGlyphInfo* info) {
    // Returns without touching the out pointers, so callers must set their picture pointer to null
    // beforehand.
    if (!character || !character->attrib || !character->attrib->hasUnderLayer) return E_FAIL;
    return RealizeLayer(character, true, picture, rect, info);
}

// The glyph from the font set's cache when no override applies; otherwise
// drawn anew with the set's style and font, the colour and size replaced.
HRESULT KLibTextSprite::LayerRequestOf(const KLibTextChar* character, bool underLayer, LayerRequest& request) {
    if (!character || !character->attrib) return E_FAIL;
    const KLibTextAttrib& attrib = *character->attrib;
    const bool ruby = character->IsRuby();
    // Base and ruby have separate override flags: a size set for the ruby alone leaves the base
    // characters on the cached path.
    const bool colorOverride = (attrib.flags & (ruby ? kTextAttribRubyColor : kTextAttribColor)) != 0;
    const bool sizeOverride = (attrib.flags & (ruby ? kTextAttribRubySize : kTextAttribSize)) != 0;
    const KLibTextFontDesc& desc = underLayer ? attrib.underFont : attrib.font;
    request.set = ruby ? desc.rubyFontSet : desc.fontSet;
    request.code = static_cast<std::uint16_t>(character->code);
    request.cached = !colorOverride && !sizeOverride;
    if (request.cached) return S_OK;

    IKFont* setFont = nullptr;
    // Only overridden glyphs need the set's font and style here; cached ones have returned above
    // and name the set alone.
    if (FAILED(m_fontMaker->GetFontSet(&request.set, &setFont, &request.style))) {
        FatalError("%s", ruby ? "KLibTextSprite::RealizeBg 定義されていないフォントセットです(2)"
                              : "KLibTextSprite::RealizeBg 定義されていないフォントセットです(1)");
    }
    request.font = Adopt(setFont);
    if (colorOverride) {
        const std::uint32_t* colors = ruby ? attrib.rubyColor : attrib.color;
        request.style.textColor = colors[0];
        request.style.textColor2 = colors[1];
        // The gradient flag goes on with every colour override, a plain colour included, so both
        // entries of the colour pair must hold a value.
        request.style.flags = (request.style.flags | kStyleText | kStyleTextGradient) & ~kStyleClearedByColor;
    }
    if (sizeOverride) {
        std::string face = ruby ? desc.rubyFace : desc.face;
        // A GDI font in the set decides the face; the description's face name serves only when the
        // set has no font or one of another kind.
        if (request.font && request.font->IsGdiFont()) face = request.font->GetFaceName();
        request.font = NewFont();
        if (!request.font) return E_FAIL;
        request.font->Create(ruby ? attrib.rubySize : attrib.size, face.c_str(), 4);
    }
    return S_OK;
}

HRESULT KLibTextSprite::RealizeLayer(const KLibTextChar* character, bool underLayer, IKBg** picture,
                                     KLibRect* rect, KLibGlyphInfo* info) {
    LayerRequest request;
    const HRESULT made = LayerRequestOf(character, underLayer, request);
    if (FAILED(made)) return made;
    KLibRect placed;
    // Callers may pass no rectangle; the font maker is then given a local one to write to.
    if (!rect) rect = &placed;
    if (request.cached) return m_fontMaker->GetFont(request.code, &request.set, picture, rect, info);
    // The request keeps the font reference alive through the call, which gets only plain pointers.
    return m_fontMaker->RenderChar(request.code, request.font.Get(), &request.style, picture, rect, info);
}

HRESULT KLibTextSprite::MeasureLayer(const KLibTextChar& character, KLibGlyphInfo* info) {
    // Outside AddText nothing guarantees that attribute and font sets stay the same between
    // characters, so each measurement builds its own request.
    if (!m_measuring) return RealizeBg(&character, nullptr, nullptr, info);
    MeasureRequest& measure = character.IsRuby() ? m_measuring->ruby : m_measuring->base;
    if (!character.attrib) return E_FAIL;
    // Forty base characters sharing one attribute build one request and measure forty times; only
    // the code changes. Base and ruby keep separate requests, so switching between them does not
    // rebuild either.
    if (measure.attrib != character.attrib.Get()) {
        measure.request = LayerRequest{};
        measure.made = LayerRequestOf(&character, false, measure.request);
        // Noted after a failure as well, so the following characters of the same attribute get the
        // stored failure instead of asking again.
        measure.attrib = character.attrib.Get();
    }
    if (FAILED(measure.made)) return measure.made;
    LayerRequest& request = measure.request;
    request.code = static_cast<std::uint16_t>(character.code);
    KLibRect placed;
    if (request.cached) return m_fontMaker->GetFont(request.code, &request.set, nullptr, &placed, info);
    return m_fontMaker->RenderChar(request.code, request.font.Get(), &request.style, nullptr, &placed, info);
}

// The glyph pictures of every placed character still waiting for them, drawn
// at once by the font maker's batch (side by side on the workers), each
// character's as RealizeBg and RealizeSubBg would give them. A character's
// container takes them when it makes its glyph sprites.
void KLibTextSprite::PrepareGlyphs() {
    // Without a batch the containers stay waiting, and each draws its own glyphs in RealizeGlyph.
    if (!m_fontMakerBatch) return;
    struct Layers {
        KLibTextSpriteContainer* child;
        std::size_t main;
        std::size_t under;  // kNone: no under layer
    };
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // At most two layers a character; reserved whole, as the orders point
    // into the requests.
    std::vector<LayerRequest> requests;
    requests.reserve(2 * m_chars.size());
    std::vector<KLibGlyphOrder> orders;
    orders.reserve(2 * m_chars.size());
    std::vector<Layers> waiting;
    waiting.reserve(m_chars.size());
    // Adds a request and its order together and returns the order's index. A request that fails
    // keeps its slot, with neither set nor font filled in.
    auto order = [&](const KLibTextChar& character, bool underLayer) {
        LayerRequest& request = requests.emplace_back();
        KLibGlyphOrder& added = orders.emplace_back();
        if (FAILED(LayerRequestOf(&character, underLayer, request))) return orders.size() - 1;  // fails as asked
        added.code = request.code;
        if (request.cached) {
            added.set = &request.set;
        } else {
            added.font = request.font.Get();
            added.style = &request.style;
        }
        return orders.size() - 1;
    };
    for (const KLibTextChar& character : m_chars) {
        KLibTextSpriteContainer* child = character.child.Get();
        // Containers that already have a sprite or prepared pictures do not wait, so a further
        // call in the same frame gathers only those still without.
        if (!character.placed || !child || !child->WaitsForGlyphs() || !character.attrib) continue;
        const std::size_t main = order(character, false);
        const std::size_t under = character.attrib->hasUnderLayer ? order(character, true) : kNone;
        waiting.push_back(Layers{child, main, under});
    }
    // One character draws as well on its own.
    if (waiting.size() < 2) return;
    // Success is judged for each order by its own result below, so one bad glyph does not spoil
    // the others.
    m_fontMakerBatch->GetFonts(orders.data(), orders.size());
    for (const Layers& layers : waiting) {
        KLibTextGlyphLayers glyphs;
        const KLibGlyphOrder& main = orders[layers.main];
        glyphs.main = Adopt(main.picture);
        glyphs.mainRect = main.rect;
        // The blank replaces whatever was adopted above, as RealizeBg would do for a single
        // character.
        if (FAILED(main.result)) {
            IKBg* blank = nullptr;
            HandOutBlank(&blank);
            glyphs.main = Adopt(blank);
        }
        if (layers.under != kNone) {
            const KLibGlyphOrder& under = orders[layers.under];
            // A failed under layer gets no blank: its result travels along, and RealizeGlyph then
            // makes no under sprite.
            glyphs.underResult = under.result;
            glyphs.under = Adopt(under.picture);
            glyphs.underRect = under.rect;
        }
        layers.child->SetPreparedGlyphs(std::move(glyphs));
    }
    m_glyphsPrepared = 1;
}

// Glyphs prepared for characters that did not take them in the frame they
// were drawn for are let go: the next glyphs are drawn from the sets as they
// are then.
void KLibTextSprite::DropPreparedGlyphs() {
    // The flag spares the walk over all characters in frames where nothing was prepared.
    if (!m_glyphsPrepared) return;
    m_glyphsPrepared = 0;
    for (KLibTextChar& character : m_chars)
        if (character.child) character.child->DropPreparedGlyphs();
}

HRESULT KLibTextSprite::Layout() {
    KLibTextLayoutParams params;
    params.size = *GetSizePtr();
    params.marginLeft = m_margin[0];
    params.marginTop = m_margin[1];
    params.marginRight = m_margin[2];
    params.marginBottom = m_margin[3];
    params.justify = m_justify != 0;
    params.noWrap = m_noWrap != 0;
    params.growWidth = m_growWidth != 0;
    params.growHeight = m_growHeight != 0;
    // Fade and wait are taken from the current attribute at layout time, not from when the text
    // was appended.
    params.fadeTime = m_current.fadeTime;
    params.revealWait = m_current.revealWait;
    KLibTextLayoutOutcome outcome;
    const HRESULT result = LayoutText(m_chars, m_lines, params, m_results, outcome);
    // Done before the failure check, so new text restarts the reveal even when its layout fails.
    if (outcome.freshText) m_revealStarted = 0;
    if (FAILED(result)) return result;
    HandToChildren();
    if (outcome.grew) SetSizeFrom(outcome.grownSize);
    return S_OK;
}

// The placed characters' sprites take their cells, shown or hidden.
void KLibTextSprite::HandToChildren() {
    for (KLibTextChar& character : m_chars) {
        // Records without a cell keep their sprite's old rectangle and visibility.
        if (!character.placed || !character.child) continue;
        character.child->SetRect(&character.rect);
        character.child->SetVisible(character.shown != 0);
    }
}

void KLibTextSprite::Exec() {
    DropPreparedGlyphs();
    if (m_needsLayout) {
        Layout();
        // Cleared after Layout, not before: growing the sprite sets a new size, which marks the
        // text again, and a second layout would follow next frame. A failed layout is cleared too
        // and waits for the next mark.
        m_needsLayout = 0;
    }
    StepReveal();
}

// Each placed character waits for its reveal time, then fades in over its
// fade time; once every one is shown the next text starts a reveal of its
// own.
void KLibTextSprite::StepReveal() {
    const std::uint32_t now = m_revealClock.GetTime();
    if (!m_revealStarted) {
        m_revealStart = now;
        m_revealStarted = 1;
    }
    // Unsigned subtraction survives the clock's wrap: a start of 4294967290 and a clock of 4 give
    // 10.
    const std::uint32_t elapsed = now - m_revealStart;
    bool allShown = true;
    for (KLibTextChar& character : m_chars) {
        // An unplaced character must not hold up the end of the reveal.
        if (!character.placed) continue;
        KLibTextSpriteContainer* child = character.child.Get();
        if (character.shown) {
            // Repeated every frame, because ShowAll sets the level but not the visibility.
            ShowChild(child, kFullyShown);
        } else if (elapsed < character.revealTime) {
            if (child) child->SetVisible(false);
            allShown = false;
        } else if (elapsed - character.revealTime < character.fadeTime) {
            // With reveal time 100, fade time 200 and 180 elapsed, 80 is into the fade and the
            // level is 80 * 255 / 200 = 102. The level stays below 255 here, and a fade time of 0
            // never reaches the division. The 64-bit type keeps the product from overflowing in
            // long fades.
            const std::uint64_t into = elapsed - character.revealTime;
            ShowChild(child, static_cast<std::uint8_t>(into * 255 / character.fadeTime));
            allShown = false;
        } else {
            character.shown = 1;
            ShowChild(child, kFullyShown);
        }
    }
    // Also true for an empty text and in the frame the last character finishes. The start is then
    // taken anew each frame, so text appended later counts from the frame it is laid out in, not
    // from the old text's start.
    if (allShown)
        m_revealStarted = 0;
    else
        frame_activity::NoteBusy();  // characters appear at their own times
}

void KLibTextSprite::ShowAll() {
    for (KLibTextChar& character : m_chars) {
        // Set on every record, unplaced ones and breaks included, so a later layout hands them out
        // as visible at once.
        character.shown = 1;
        if (character.child) character.child->SetReveal(kFullyShown);
    }
}

bool KLibTextSprite::IsAllShown() {
    for (const KLibTextChar& character : m_chars) {
        // Unplaced characters do count here, although StepReveal passes over them and so never
        // marks them shown. An empty text counts as all shown.
        if (character.IsBreak() || character.IsRuby()) continue;
        if (!character.shown) return false;
    }
    return true;
}

HRESULT KLibTextSprite::Realize(IKBg** out) {
    if (!out) return E_INVALIDARG;
    ref_ptr<IKBg> picture = NewPicture();
    if (!picture) return E_FAIL;
    Layout();
    // Read after Layout, since a fit mode may just have changed the size.
    const KLibSize size = *GetSizePtr();
    const HRESULT created = picture->Create(size.width, size.height, true, false);
    if (FAILED(created)) return created;
    for (KLibTextChar& character : m_chars) {
        KLibTextSpriteContainer* child = character.child.Get();
        // Glyph sprites hang under the container's parent, so a container outside the tree is left
        // out.
        if (!child || !child->GetParent()) continue;
        // Glyphs already on screen are used and left alone; only those made for this picture are
        // released again. The first RealizeGlyph may prepare the pictures of all waiting
        // characters through PrepareGlyphs.
        const bool madeHere = child->GetGlyphSprite() == nullptr;
        if (madeHere) child->RealizeGlyph();
        if (IKBg* glyph = child->GetGlyphBg()) {
            picture->Blt(glyph, character.rect.left, character.rect.top, kFullyShown, nullptr, nullptr, nullptr, 0);
        }
        if (madeHere) child->ReleaseGlyph();
    }
    // Outside a tree nothing else would apply the glyph sprites' removals.
    if (!IsActive()) Update();
    return picture.CopyTo(out);
}

ref_ptr<IKBg> CreateTextBg(const char* text, std::int32_t margin, const GUID& fontSet, const GUID& rubyFontSet) {
    auto sprite = ref_ptr<KLibTextSprite>::New();
    KLibTextFontDesc font;
    font.fontSet = fontSet;
    font.rubyFontSet = rubyFontSet;
    // The font must be set before the text, because characters take the current attribute and are
    // measured as they are appended.
    sprite->SetFont(font);
    sprite->SetMargin(margin, margin, margin, margin);
    sprite->SetFitMode(true, true);
    sprite->SetText(text);
    IKBg* picture = nullptr;
    if (FAILED(sprite->Realize(&picture))) return {};
    // Realize hands out a reference of its own, which passes to the returned holder; the temporary
    // sprite can then go.
    return Adopt(picture);
}
