// A block of Japanese text as a sprite: plain or marked-up text (colour and
// ruby tags) laid out inside the sprite's size minus its margins with the
// line-breaking rules, shown character by character as the reveal runs.
//
// The text sprite draws nothing itself: every visible character gets a child
// sprite (KLibTextSpriteContainer), which shows the character's glyph
// pictures made by the font maker. An owner sets fonts, margins, size and
// timing once, then calls Clear and appends text for every page; the next
// frame lays it out and the characters appear one after another.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <deque>

#include "kernel/callback.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "platform/system/wintypes.h"
#include "sprite/font/font_maker.h"
#include "sprite/text/kinsoku_table.h"
#include "sprite/text/text_attrib.h"
#include "sprite/text/text_char.h"
#include "sprite/text/text_layout.h"
#include "sprite/ui_sprite.h"

struct IKBg;
struct IKFontMaker;
struct IKFontMakerBatch;
class KLibTextSprite;
class KLibTextSpriteEffector;

// Sees each markup tag (with its brackets) before the built-in tags; true
// when it handled the tag.
using KLibTextTagCallback = IKCallbackProc_r2<bool, KLibTextSprite*, const char*>;

class KLibTextSprite : public KLibUISprite {
public:
    // Finds the font maker published for text sprites; without one the
    // program ends (FatalError).
    KLibTextSprite();
    ~KLibTextSprite() override;

    // Marks the text for layout.
    void OnActivate() override;
    // Lays out when marked, then steps the reveal.
    void Exec() override;
    void KillThread() override;
    // A new size marks the text for layout.
    void SetSize(std::int32_t width, std::int32_t height) override;
    void SetSizeFrom(const KLibSize& size) override;

    // --- Layout settings ---
    HRESULT SetMargin(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    // Each pointer may be null.
    HRESULT GetMargin(std::int32_t* left, std::int32_t* top, std::int32_t* right, std::int32_t* bottom);
    // Spread the spare width of lines broken by width.
    HRESULT SetJustify(bool justify);
    // Layout widens the sprite instead of breaking lines / heightens it when
    // lines do not fit.
    HRESULT SetFitMode(bool growWidth, bool growHeight);
    // Keeps the pen on the last line; line breaking is not affected.
    HRESULT SetNoWrap(bool noWrap, std::int32_t unused = 0);
    // The line-break table: emptied, then the characters that may not begin
    // a line, may not end one, and may do neither. Characters appended
    // earlier keep their flags.
    void SetKinsoku(const char* noBegin, const char* noEnd, const char* neither);
    // Adds characters to the table: may not begin, may not end, may not be
    // separated from an identical following character, no effect. Each may
    // be null.
    void AddKinsokuChars(const char* noBegin, const char* noEnd, const char* noSplitPair, const char* inert);

    // --- The current attribute (what new characters get) ---
    HRESULT SetFont(const KLibTextFontDesc& font);
    KLibTextFontDesc* GetFont();
    // A second glyph layer beneath every character.
    HRESULT SetSubFont(const KLibTextFontDesc& font);
    HRESULT ClearSubFont();
    // Copies the current attribute into the default one, which Clear
    // restores; the current attribute stays as it is.
    HRESULT StoreDefaultAttrib();
    // The same operation under the name the windows and screens call it by.
    HRESULT ResetAttrib() { return StoreDefaultAttrib(); }
    // The fade time, and an effector that animates each character instead
    // of the plain fade (null: none; a reference is held).
    HRESULT SetCharEffect(KLibTextSpriteEffector* effector, std::int32_t fadeTime);
    // Milliseconds per 20 pixels of advance.
    HRESULT SetRevealWait(std::int32_t wait);
    std::int32_t GetRevealWait();
    void ClearColor(std::int32_t unused = 0);
    // Colours are four bytes red, green, blue, alpha (red in bits 0-7).
    // Both for the text and the ruby.
    void SetColor(std::uint32_t color);
    // Top and bottom row colours, for the text and the ruby.
    void SetGradientColor(std::uint32_t top, std::uint32_t bottom);
    void SetAlignLeft();
    void SetAlignCenter();
    void SetAlignRight();
    // 0 takes the font set's size again.
    void SetFontSize(std::int32_t size);
    void SetRubyFontSize(std::int32_t size);

    // --- Text ---
    // Empties the text and takes the default attribute again; the pen goes
    // to the top-left of the text area.
    void Clear();
    // Appends plain characters (null: nothing; empty: only marks for
    // layout); a line feed breaks the line, other control characters are
    // dropped. With a ruby text the characters are a ruby base that stays on
    // one line with the ruby centred above it.
    void AddText(const char* text, const char* ruby = nullptr, std::int32_t unused = 0);
    // printf-style; outside text only ever goes in as an argument of "%s".
    HRESULT AddTextF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Appends marked-up text: "\" escapes, colour and ruby tags in "<>" or
    // "＜＞", tags first offered to the tag callback. E_FAIL after an
    // unclosed tag or a "\" at the end (the error box "タグの閉じ忘れです").
    HRESULT SetText(const char* text);
    HRESULT SetTextF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A line break record; does not mark for layout.
    void AppendBreak();
    // Applies a built-in tag (with its brackets): a colour, or else a ruby.
    void HandleTag(const char* tag);
    // Null removes it.
    void SetTagCallback(KLibTextTagCallback* callback);

    // --- Layout, reveal, pictures ---
    // 0, or E_FAIL when a line must break in a text area without width.
    HRESULT Layout();
    bool IsOverflowed();
    // Where the owner may put something after the text.
    KLibPoint* GetPenPosition();
    // Every character that is neither a line break nor ruby has been shown.
    bool IsAllShown();
    // Ends the reveal: every character shows fully from the next frame.
    void ShowAll();
    // The whole text drawn into a new picture of the sprite's size, every
    // character fully, without the under layer.
    HRESULT Realize(IKBg** picture);
    // A character's main glyph picture (null: only measures), where it goes
    // relative to the cell's top-left, and its metrics. On failure a wanted
    // picture is a blank 1 × 1 one and the result E_FAIL.
    HRESULT RealizeBg(const KLibTextChar* character, IKBg** picture, KLibRect* rect, KLibGlyphInfo* info);
    // The same for the under layer; E_FAIL without one, or when the glyph
    // cannot be drawn (the character then has no under layer).
    HRESULT RealizeSubBg(const KLibTextChar* character, IKBg** picture, KLibRect* rect, KLibGlyphInfo* info);
    // Draws the glyphs of every placed character whose container still waits
    // for them in one go, when the font maker can draw a batch: a character's
    // container asks before it draws its own, and the others then find
    // theirs ready. What a container has not taken by this sprite's next
    // frame is let go.
    void PrepareGlyphs();

    HRESULT SetUserValue(std::int32_t value);
    std::int32_t GetUserValue();

    // Appending, activation or a new size asked for a layout that has not
    // run yet.
    bool NeedsLayout() const { return m_needsLayout != 0; }
    // The results of the last layout.
    std::uint32_t GetFittingCount() const { return m_results.fittingChars; }
    std::uint32_t GetLaidOutCount() const { return m_results.laidOutChars; }
    KLibSize GetLaidOutSize() const { return KLibSize{m_results.laidOutWidth, m_results.laidOutHeight}; }
    const std::deque<KLibTextChar>& GetChars() const { return m_chars; }
    const std::deque<KLibTextLine>& GetLines() const { return m_lines; }
    // The attribute object characters appended now refer to.
    KLibTextAttrib* GetSharedAttrib() { return m_shared.Get(); }
    KLibTextAttrib* GetCurrentAttrib() { return &m_current; }

private:
    class MarkupSink;

    // The number of visible characters appended.
    std::size_t AppendBase(const char* text, bool hasRuby);
    void AppendRuby(const char* ruby);
    // Appends a measured record with its child sprite.
    KLibTextChar& AppendChar(std::uint32_t flags, std::uint16_t code);
    void Measure(KLibTextChar& character);
    void ApplyFixedPitch(KLibTextChar& character);
    // What a layer of a character asks of the font maker: the set's cached
    // glyph, or one drawn anew with this font and style.
    struct LayerRequest {
        bool cached = true;
        std::uint16_t code = 0;
        GUID set{};
        ref_ptr<IKFont> font;
        FontStyle style;
    };
    HRESULT LayerRequestOf(const KLibTextChar* character, bool underLayer, LayerRequest& request);
    // While one text is appended, the request that measures its characters
    // is made once per kind of record (base or ruby): nothing can change the
    // shared attribute or the font maker's sets in between.
    struct MeasureRequest {
        const KLibTextAttrib* attrib = nullptr;  // what it was made for
        HRESULT made = E_FAIL;
        LayerRequest request;
    };
    struct MeasureRequests {
        MeasureRequest base;
        MeasureRequest ruby;
    };
    // The main layer's record of a character, as RealizeBg without a picture
    // gives it.
    HRESULT MeasureLayer(const KLibTextChar& character, KLibGlyphInfo* info);
    HRESULT RealizeLayer(const KLibTextChar* character, bool underLayer, IKBg** picture, KLibRect* rect,
                         KLibGlyphInfo* info);
    void DropPreparedGlyphs();
    void StepReveal();
    void HandToChildren();
    void OrphanChildren();

    std::uint8_t m_needsLayout = 0;
    // Kept apart from the start time: a reveal that began when the clock
    // read 0 has started too.
    std::uint8_t m_revealStarted = 0;
    std::uint32_t m_revealStart = 0;
    ref_ptr<IKFontMaker> m_fontMakerRef;
    IKFontMaker* m_fontMaker = nullptr;
    IKFontMakerBatch* m_fontMakerBatch = nullptr;  // the same maker's batch, when it has one
    std::uint8_t m_glyphsPrepared = 0;
    KLibTimeCounter m_revealClock;
    std::int32_t m_margin[4] = {0, 0, 0, 0};  // left, top, right, bottom
    std::uint8_t m_justify = 1;
    std::uint8_t m_noWrap = 0;
    KLibTextAttrib m_default;
    KLibTextAttrib m_current;
    KLibTextAttrib m_lastUsed;
    ref_ptr<KLibTextAttrib> m_shared;
    std::deque<KLibTextLine> m_lines;
    // Records only ever join at the end and never move while they exist:
    // the child sprites and the layout's ruby groups hold their addresses.
    std::deque<KLibTextChar> m_chars;
    KLibKinsokuTable m_kinsoku;
    std::int32_t m_userValue = 0;
    std::uint8_t m_growWidth = 0;
    std::uint8_t m_growHeight = 0;
    KLibTextLayoutResults m_results;
    ref_ptr<KLibTextTagCallback> m_tagCallback;
    MeasureRequests* m_measuring = nullptr;  // set while AddText appends
};

// Renders a text once (markup allowed) with the default font description
// on the two font sets, the margin on every side and the sprite grown to
// fit; empty when nothing could be drawn.
ref_ptr<IKBg> CreateTextBg(const char* text, std::int32_t margin, const GUID& fontSet, const GUID& rubyFontSet);
