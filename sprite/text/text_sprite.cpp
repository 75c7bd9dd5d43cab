// The text sprite's life, its settings and the appending of characters.
#include "sprite/text/text_sprite.h"

#include <string>
#include <vector>

#include "kernel/fatal_error.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"
#include "sprite/font/font_maker.h"
#include "sprite/text/text_sprite_container.h"
#include "sprite/text/text_sprite_effector.h"
#include "sprite/text/text_walk.h"

namespace {

constexpr std::uint16_t kLineFeed = 10;

ref_ptr<IKFontMaker> FindFontMaker() {
    ref_ptr<IKFontMaker> maker;
    IKInterfaceMng* mng = GetInterfaceMng();
    // A missing manager, a failed query and a success that yields no object all end in the same
    // fatal error.
    if (!mng || FAILED(mng->QueryInstance(IID_IKFontMakerForText, maker.GetOutAddress())) || !maker) {
        FatalError("%s", "IKFontMakerの取得に失敗しました。");
    }
    return maker;
}

std::vector<std::uint16_t> CodesOf(const char* text) {
    std::vector<std::uint16_t> codes;
    for (TextCharWalker walker(text); !walker.AtEnd(); walker.Next()) codes.push_back(walker.Code());
    return codes;
}

// Must skip the same codes as the append loops; otherwise their index would never reach the last
// position and the closing flags would be missing.
std::size_t CountVisible(const std::vector<std::uint16_t>& codes) {
    std::size_t count = 0;
    for (std::uint16_t code : codes) {
        if (!IsTextControlCode(code)) ++count;
    }
    return count;
}

// A ruby base stays on one line but may break before and after it.
std::uint32_t BaseFlags(std::size_t index, std::size_t count) {
    if (count == 1) return 0x700;
    if (index == 0) return 0x2300;
    if (index + 1 == count) return 0x1600;
    return 0x3200;
}

}  // namespace

// Each of the three font maker members is made from the one before, so they must be declared in
// this order. The batch pointer is null when the font maker does not offer that interface.
KLibTextSprite::KLibTextSprite()
    : m_fontMakerRef(FindFontMaker()), m_fontMaker(m_fontMakerRef.Get()),
      m_fontMakerBatch(dynamic_cast<IKFontMakerBatch*>(m_fontMaker)) {
    m_shared = MakeSharedTextAttrib(m_default);
    Clear();
    SetEnable(false);
    m_results.overflowed = 0;
    SetKind(kJobKindSprite);
}

KLibTextSprite::~KLibTextSprite() {
    m_tagCallback.Reset();
    // Character sprites are reference counted and may outlive this object, while the records they
    // point to do not.
    OrphanChildren();
}

void KLibTextSprite::OnActivate() { m_needsLayout = 1; }

void KLibTextSprite::KillThread() {}

void KLibTextSprite::SetSize(std::int32_t width, std::int32_t height) {
    const KLibSize* size = GetSizePtr();
    // Compared before the base class takes the new size, as afterwards no difference would be left
    // to see. Setting the same size again asks for no layout.
    if (size->width != width || size->height != height) m_needsLayout = 1;
    KLibSprite::SetSize(width, height);
}

void KLibTextSprite::SetSizeFrom(const KLibSize& size) { SetSize(size.width, size.height); }

HRESULT KLibTextSprite::SetMargin(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    m_margin[0] = left;
    m_margin[1] = top;
    m_margin[2] = right;
    m_margin[3] = bottom;
    return S_OK;
}

HRESULT KLibTextSprite::GetMargin(std::int32_t* left, std::int32_t* top, std::int32_t* right, std::int32_t* bottom) {
    if (left) *left = m_margin[0];
    if (top) *top = m_margin[1];
    if (right) *right = m_margin[2];
    if (bottom) *bottom = m_margin[3];
    return S_OK;
}

HRESULT KLibTextSprite::SetJustify(bool justify) {
    m_justify = justify ? 1 : 0;
    return S_OK;
}

HRESULT KLibTextSprite::SetFitMode(bool growWidth, bool growHeight) {
    m_growWidth = growWidth ? 1 : 0;
    m_growHeight = growHeight ? 1 : 0;
    return S_OK;
}

HRESULT KLibTextSprite::SetNoWrap(bool noWrap, std::int32_t) {
    m_noWrap = noWrap ? 1 : 0;
    return S_OK;
}

// Replaces the whole table, while AddKinsokuChars extends it. The flags are copied into each
// character as it is appended, so a change affects only text added later.
void KLibTextSprite::SetKinsoku(const char* noBegin, const char* noEnd, const char* neither) {
    m_kinsoku.Clear();
    m_kinsoku.AddChars(noBegin, kKinsokuNoBegin);
    m_kinsoku.AddChars(noEnd, kKinsokuNoEnd);
    m_kinsoku.AddChars(neither, kKinsokuNoBegin | kKinsokuNoEnd);
}

void KLibTextSprite::AddKinsokuChars(const char* noBegin, const char* noEnd, const char* noSplitPair,
                                     const char* inert) {
    m_kinsoku.AddChars(noBegin, kKinsokuNoBegin);
    m_kinsoku.AddChars(noEnd, kKinsokuNoEnd);
    m_kinsoku.AddChars(noSplitPair, kKinsokuNoSplitPair);
    m_kinsoku.AddChars(inert, kKinsokuInert);
}

// Like the other attribute setters, this changes only what later text will take: AddText notices
// the difference and makes a new shared attribute, while earlier characters keep theirs.
HRESULT KLibTextSprite::SetFont(const KLibTextFontDesc& font) {
    m_current.font = font;
    return S_OK;
}

// Points at the live setting, so writing through it works like SetFont.
KLibTextFontDesc* KLibTextSprite::GetFont() { return &m_current.font; }

HRESULT KLibTextSprite::SetSubFont(const KLibTextFontDesc& font) {
    m_current.underFont = font;
    m_current.hasUnderLayer = 1;
    return S_OK;
}

HRESULT KLibTextSprite::ClearSubFont() {
    m_current.hasUnderLayer = 0;
    return S_OK;
}

// The attribute that Clear goes back to.
HRESULT KLibTextSprite::StoreDefaultAttrib() {
    m_default = m_current;
    return S_OK;
}

HRESULT KLibTextSprite::SetCharEffect(KLibTextSpriteEffector* effector, std::int32_t fadeTime) {
    m_current.fadeTime = fadeTime;
    m_current.effector.ResetCom(effector);
    return S_OK;
}

HRESULT KLibTextSprite::SetRevealWait(std::int32_t wait) {
    m_current.revealWait = wait;
    return S_OK;
}

std::int32_t KLibTextSprite::GetRevealWait() { return m_current.revealWait; }

// Only the flags go; the stored colour values stay. Without them a fixed pitch applies again to
// text added later.
void KLibTextSprite::ClearColor(std::int32_t) { m_current.flags &= ~(kTextAttribColor | kTextAttribRubyColor); }

void KLibTextSprite::SetColor(std::uint32_t color) { SetGradientColor(color, color); }

// Colours base and ruby alike, and switches off the fixed pitch for text added while the flags are
// set.
void KLibTextSprite::SetGradientColor(std::uint32_t top, std::uint32_t bottom) {
    m_current.flags |= kTextAttribColor | kTextAttribRubyColor;
    m_current.color[0] = m_current.rubyColor[0] = top;
    m_current.color[1] = m_current.rubyColor[1] = bottom;
}

void KLibTextSprite::SetAlignLeft() { m_current.alignment = kTextAlignLeft; }

void KLibTextSprite::SetAlignCenter() { m_current.alignment = kTextAlignCenter; }

void KLibTextSprite::SetAlignRight() { m_current.alignment = kTextAlignRight; }

void KLibTextSprite::SetFontSize(std::int32_t size) {
    m_current.flags &= ~kTextAttribSize;
    // Zero withdraws the size: the flag is already off, and the old number stays behind unused by
    // it.
    if (size == 0) return;
    m_current.flags |= kTextAttribSize;
    m_current.size = size;
}

void KLibTextSprite::SetRubyFontSize(std::int32_t size) {
    m_current.flags &= ~kTextAttribRubySize;
    if (size == 0) return;
    m_current.flags |= kTextAttribRubySize;
    m_current.rubySize = size;
}

HRESULT KLibTextSprite::SetUserValue(std::int32_t value) {
    m_userValue = value;
    return S_OK;
}

std::int32_t KLibTextSprite::GetUserValue() { return m_userValue; }

KLibPoint* KLibTextSprite::GetPenPosition() { return &m_results.pen; }

bool KLibTextSprite::IsOverflowed() { return m_results.overflowed != 0; }

void KLibTextSprite::Clear() {
    // LayoutText takes an empty line list as the sign of a fresh text whose reveal starts over.
    m_lines.clear();
    // Has to come before the records are cleared, because it finds the character sprites through
    // them.
    OrphanChildren();
    m_chars.clear();
    // Outside a tree nothing else would apply the character sprites' removals.
    if (!IsActive()) Update();
    m_revealStarted = 0;
    m_revealStart = 0;
    m_current = m_default;
    // Keeps the next AddText from seeing a difference, as the shared attribute made below already
    // matches.
    m_lastUsed = m_current;
    // A new object rather than the old one, which AppendRuby may have changed.
    m_shared = MakeSharedTextAttrib(m_default);
    m_results.pen = KLibPoint{m_margin[0], m_margin[1]};
    m_results.fittingChars = 0;
    m_results.laidOutChars = 0;
    m_results.laidOutWidth = 0;
    m_results.laidOutHeight = 0;
    m_results.overflowed = 0;
}

// The character sprites leave the text sprite and forget their records,
// which are about to go: one still walked in this frame shows nothing.
void KLibTextSprite::OrphanChildren() {
    for (KLibTextChar& character : m_chars) {
        // Line break records have no character sprite.
        if (!character.child) continue;
        character.child->Detach();
        character.child->Orphan();
    }
}

// Null text does nothing. A ruby that is not null but empty still gives the text the flags of a
// base, though no ruby follows.
void KLibTextSprite::AddText(const char* text, const char* ruby, std::int32_t) {
    if (!text) return;
    // Characters with equal settings share one attribute object, and a new one is made only when
    // the settings have changed since the last text.
    if (!m_current.IsSameAs(m_lastUsed)) m_shared = MakeSharedTextAttrib(m_current);
    MeasureRequests requests;
    // Points to a local, so it must be null again before this function returns.
    m_measuring = &requests;
    // A ruby needs a base to stand over.
    if (AppendBase(text, ruby != nullptr) > 0 && ruby && *ruby) AppendRuby(ruby);
    m_measuring = nullptr;
    m_needsLayout = 1;
    m_lastUsed = m_current;
}

HRESULT KLibTextSprite::AddTextF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatStringV(format, args);
    va_end(args);
    AddText(text.c_str());
    return S_OK;
}

// The record gets neither attribute, glyph nor character sprite, so code that walks the records
// must test for it first.
void KLibTextSprite::AppendBreak() { m_chars.emplace_back().flags = kTextCharBreak; }

// Returns the number of visible characters; with 0, AddText drops the ruby, which would have no
// base to stand over.
std::size_t KLibTextSprite::AppendBase(const char* text, bool hasRuby) {
    const std::vector<std::uint16_t> codes = CodesOf(text);
    const std::size_t visibleCount = CountVisible(codes);
    std::size_t visibleIndex = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::uint16_t code = codes[i];
        if (code == kLineFeed) {
            AppendBreak();
            continue;
        }
        if (IsTextControlCode(code)) continue;
        std::uint32_t flags = 0;
        if (hasRuby) {
            flags = BaseFlags(visibleIndex, visibleCount);
        } else {
            flags = m_kinsoku.FlagsOf(code);
            // Only a run of the same sign is held together. Of two equal signs followed by another
            // character, the first keeps the flag and the second loses it, so the line may break
            // after the pair.
            const bool sameFollows = i + 1 < codes.size() && codes[i + 1] == code;
            if (!sameFollows) flags &= ~kKinsokuNoSplitPair;
        }
        ++visibleIndex;
        ApplyFixedPitch(AppendChar(flags, code));
    }
    return visibleCount;
}

void KLibTextSprite::AppendRuby(const char* ruby) {
    KLibTextAttrib& shared = *m_shared;
    // A ruby in the text's own font set is drawn at the line gap's size.
    if (shared.font.fontSet == shared.font.rubyFontSet) {
        // Changes the shared attribute and not m_current, so the base characters just appended
        // carry the ruby size too, while the comparison in AddText does not notice it.
        shared.flags |= kTextAttribRubySize;
        shared.rubySize = shared.font.lineGap;
    }
    const std::vector<std::uint16_t> codes = CodesOf(ruby);
    const std::size_t visibleCount = CountVisible(codes);
    std::size_t visibleIndex = 0;
    for (std::uint16_t code : codes) {
        if (IsTextControlCode(code)) continue;
        std::uint32_t flags = kTextCharRuby;
        // A ruby of one character gets both marks; the layout opens and closes the ruby with them.
        if (visibleIndex == 0) flags |= kTextCharRubyFirst;
        if (visibleIndex + 1 == visibleCount) flags |= kTextCharRubyLast;
        ++visibleIndex;
        AppendChar(flags, code);
    }
}

KLibTextChar& KLibTextSprite::AppendChar(std::uint32_t flags, std::uint16_t code) {
    KLibTextChar& character = m_chars.emplace_back();
    character.flags = flags;
    character.code = code;
    // Code and attribute are set before Measure, which passes the whole record on.
    character.attrib = m_shared;
    Measure(character);
    character.child = ref_ptr<KLibTextSpriteContainer>::New(this);
    // The character sprite refers to the record by address. Appending to a std::deque leaves
    // existing elements where they are, and OrphanChildren cuts the link before they go.
    character.child->SetChar(&character);
    AddChild(character.child.Get(), 0);
    return character;
}

// A character the font cannot measure becomes a full-width space; one that
// still cannot be measured has no width.
void KLibTextSprite::Measure(KLibTextChar& character) {
    if (SUCCEEDED(MeasureLayer(character, &character.glyph))) return;
    character.code = kTextFullWidthSpace;
    // Clears whatever the failed attempt may have left in the glyph.
    character.glyph = KLibGlyphInfo{};
    if (FAILED(MeasureLayer(character, &character.glyph))) character.glyph = KLibGlyphInfo{};
}

// A fixed pitch applies while the current attribute has no colour: the
// glyph is centred in its cell.
void KLibTextSprite::ApplyFixedPitch(KLibTextChar& character) {
    const std::int32_t pitch = m_current.font.fixedPitch;
    if (pitch == 0 || (m_current.flags & (kTextAttribColor | kTextAttribRubyColor))) return;
    // Codes of a single byte take half a cell.
    const std::int32_t advance = character.code < 0x100 ? pitch / 2 : pitch;
    // Taken from the measured advance before that is overwritten. An advance of 20 in a pitch of
    // 24 gives -2; the layout subtracts xShift, so the rectangle starts 2 further right.
    const std::int32_t shift = (character.glyph.advance - advance) / 2;
    character.glyph.leftBearing = static_cast<std::int16_t>(character.glyph.leftBearing + shift);
    character.glyph.advance = static_cast<std::int16_t>(advance);
    character.xShift = shift;
}

void KLibTextSprite::SetTagCallback(KLibTextTagCallback* callback) { m_tagCallback.ResetCom(callback); }
