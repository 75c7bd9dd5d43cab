/*
 * Draws single characters in a font style and keeps the results for reuse. A caller registers a
 * font and style under a GUID. GetFont and the batched GetFonts then look up the glyph by the
 * set's serial and the character code, and on a miss fetch it from the font, style it and add it
 * to the cache. All styling ends in DrawStyled, which stacks the layers on one new picture, while
 * GetCharRect gives the glyph's place without drawing. The serials tie the sets to the cache: a
 * changed set gets a new serial, so its old glyphs are no longer found.
 */
#include "sprite/font/klib_font_maker.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/cdb_node.h"
#include "image/bg.h"
#include "kernel/error_reporter.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/text/cp932.h"
#include "platform/fonts/font_service.h"
#include "platform/system/parallel.h"
#include "sprite/font/glyph_picture.h"
#include "sprite/font/glyph_styling.h"
#include "sprite/font/klib_font.h"
#include "sprite/font/take_reference.h"

namespace {

template <class T>
bool CreateByClass(const CLSID& clsid, ref_ptr<T>& out) {
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(clsid, out.GetOutAddress())) || !out) {
        // A call that succeeds but hands out nothing counts as a failure too, and the pointer is
        // left empty in either case, so callers can test it later instead of remembering the
        // result.
        out.Reset();
        return false;
    }
    return true;
}

// A family name that can be a node name of the font list: not empty, not a
// vertical-writing face ("@"), no "/" or "\" outside double-byte characters.
bool IsListableName(const std::string& name) {
    if (name.empty() || name[0] == '@') return false;
    for (std::size_t i = 0; i < name.size();) {
        // Whole characters are stepped over because the second byte of a double-byte character may
        // equal "\": 表 is 0x95 0x5C in code page 932. Testing each byte alone would reject such
        // names.
        const std::size_t length = platform::CharacterLength(name, i);
        if (length == 1 && (name[i] == '/' || name[i] == '\\')) return false;
        i += length;
    }
    return true;
}

// A thread's dilation buffer is kept for the next glyph unless it grew past
// this.
constexpr std::size_t kKeptMask = 256u << 10;

template <class T>
void HandOut(const ref_ptr<T>& object, T** out) {
    // A null `out` means the caller did not ask for the object. Otherwise the caller receives a
    // reference of its own to release, or null when there is no object.
    if (!out) return;
    *out = object.Get();
    if (*out) (*out)->AddRef();
}

}  // namespace

// The record takes its own reference to the picture, so the caller's stays the caller's. A missing
// rect or info is stored as a default record, which keeps nothing from an earlier Set.
void KLibFontMakerCashData::Set(IKBg* picture, const KLibRect* rect, const KLibGlyphInfo* info) {
    m_picture.ResetCom(picture);
    m_rect = rect ? *rect : KLibRect{};
    m_info = info ? *info : KLibGlyphInfo{};
}

void KLibFontMakerCashData::Get(IKBg** picture, KLibRect* rect, KLibGlyphInfo* info) {
    HandOut(m_picture, picture);
    if (rect) *rect = m_rect;
    if (info) *info = m_info;
}

KLibFontMaker::KLibFontMaker() {
    // Without a cache the font maker still works: GetFont and GetFonts draw each glyph anew, the
    // calls that clear or limit the cache return E_FAIL, and the limit reads as 0.
    if (CreateByClass(CLSID_KLibIfCash2, m_cache))
        m_cache->SetLimit(kCacheLimit);
    else
        g_errorReporter.Show("KLibFontMaker::KLibFontMaker　インターフェイスキャッシュの構築失敗");
}

KLibFontMaker::~KLibFontMaker() = default;

// The returned node is borrowed: no reference is added for the caller, and the font maker goes on
// owning it.
IKCDBNode* KLibFontMaker::GetFontList() {
    if (!m_fontListMade) {
        // Set before the attempt, so a failed creation is not tried again and later calls keep
        // returning null.
        m_fontListMade = true;
        if (CreateByClass(CLSID_KLibCDBNode, m_fontList)) BuildFontList();
    }
    return m_fontList.Get();
}

void KLibFontMaker::BuildFontList() {
    for (const platform::FontFamily& family : platform::ListJapaneseFontFamilies()) {
        if (!IsListableName(family.name)) continue;
        IKCDBNode* node = m_fontList->GetOrCreateNode(("fontlist/" + family.name).c_str());
        // A family without a node is left out, and the rest are still listed.
        if (!node) continue;
        node->SetLong("isfixed", family.fixedPitch ? 1 : 0);
        node->SetLong("height", family.metrics.height);
        node->SetLong("width_ave", family.metrics.aveCharWidth);
        node->SetLong("width_max", family.metrics.maxCharWidth);
    }
}

// Gives out 0 to 65535 in turn. A serial is not reused before the cache has been emptied, which is
// what lets SetFontSet and RemoveFontSet leave old glyphs in the cache: their keys simply stop
// being asked for.
std::uint16_t KLibFontMaker::NextSerial() {
    if (m_serialsUsedUp) {
        // Every serial has been handed out: the cache is emptied, so that no
        // glyph cached under an old serial is found again, and the live sets
        // are numbered afresh, so that no new set shares a live one's serial.
        m_serialsUsedUp = false;
        ClearGlyphCache();
        m_serial = 0;
        // With three live sets they become 0, 1 and 2, and the set now being made gets 3.
        for (auto& [set, entry] : m_sets) entry.serial = m_serial++;
    }
    const std::uint16_t serial = m_serial++;
    // After 65535 the 16-bit counter wraps to 0, which looks just like a fresh start. The flag
    // tells the two apart, and the renumbering waits until another serial is really needed.
    if (m_serial == 0) m_serialsUsedUp = true;
    return serial;
}

// Replacing a set always takes a new serial, even for the same font and style, so glyphs drawn for
// the old one cannot be returned for the new.
HRESULT KLibFontMaker::SetFontSet(const GUID* set, IKFont* font, const FontStyle* style) {
    if (!set || !style) return E_FAIL;
    FontSetEntry entry;
    entry.style = *style;
    entry.font.ResetCom(font);
    // Erased before NextSerial, so a renumbering there does not spend a serial on the set being
    // replaced. The new entry already holds its font, which therefore survives even if the old
    // entry had the last other reference.
    m_sets.erase(*set);
    entry.serial = NextSerial();
    m_sets[*set] = std::move(entry);
    return S_OK;
}

// Removing an unknown or null set also succeeds. Its cached glyphs stay until the cache drops
// them, but no live set carries their serial.
HRESULT KLibFontMaker::RemoveFontSet(const GUID* set) {
    if (set) m_sets.erase(*set);
    return S_OK;
}

// On failure neither output is written. The font comes with a reference that the caller must
// release.
HRESULT KLibFontMaker::GetFontSet(const GUID* set, IKFont** font, FontStyle* style) {
    if (!set) return E_FAIL;
    const auto found = m_sets.find(*set);
    if (found == m_sets.end()) return E_FAIL;
    if (style) *style = found->second.style;
    HandOut(found->second.font, font);
    return S_OK;
}

bool KLibFontMaker::SerialOfForTesting(const GUID& set, std::uint16_t& serial) const {
    const auto found = m_sets.find(set);
    if (found == m_sets.end()) return false;
    serial = found->second.serial;
    return true;
}

HRESULT KLibFontMaker::ClearGlyphCache() {
    if (!m_cache) return E_FAIL;
    // The cache's own clear also zeroes its limit; the limit is the font
    // maker's setting and stays.
    const std::uint32_t limit = m_cache->GetLimit();
    const HRESULT result = m_cache->Clear();
    // Put back whether or not Clear succeeded; the caller still gets Clear's own result.
    m_cache->SetLimit(limit);
    return result;
}

HRESULT KLibFontMaker::ClearCache() { return ClearGlyphCache(); }

HRESULT KLibFontMaker::SetCacheLimit(std::uint32_t limit) { return m_cache ? m_cache->SetLimit(limit) : E_FAIL; }

std::uint32_t KLibFontMaker::GetCacheLimit() { return m_cache ? m_cache->GetLimit() : 0; }

// Works without the cache. With `picture` the glyph is fetched and styled; without it only the
// metrics are asked of the font, and the rect is worked out from them, so nothing is drawn.
HRESULT KLibFontMaker::RenderChar(std::uint16_t code, IKFont* font, const FontStyle* style, IKBg** picture,
                                  KLibRect* rect, KLibGlyphInfo* info) {
    if (!font || !style) return E_FAIL;
    KLibGlyphInfo glyphInfo;
    if (picture) {
        IKBg* handed = nullptr;
        if (FAILED(font->GetChar(code, &handed, &glyphInfo)) || !handed) return E_FAIL;
        const ref_ptr<IKBg> glyph = TakeReference(handed);
        const HRESULT result = DrawChar(glyph.Get(), style, picture, rect);
        // The metrics are handed out even when the styling failed, since the font did deliver
        // them.
        if (info) *info = glyphInfo;
        return result;
    }
    if (FAILED(font->GetChar(code, nullptr, &glyphInfo))) return E_FAIL;
    // There is no picture to measure here, so the cell stands in for it: advance wide and
    // cellHeight high. The rect matches the drawn one as long as the font's pictures have that
    // size.
    const KLibSize size{glyphInfo.advance, glyphInfo.cellHeight};
    GetCharRect(&size, style, rect);
    if (info) *info = glyphInfo;
    return S_OK;
}

HRESULT KLibFontMaker::GetFont(std::uint16_t code, const GUID* set, IKBg** picture, KLibRect* rect,
                               KLibGlyphInfo* info) {
    if (!set) return E_FAIL;
    const auto found = m_sets.find(*set);
    if (found == m_sets.end()) return E_FAIL;
    const FontSetEntry& entry = found->second;
    // The shift binds tighter than the "or", so the code fills the high half and the serial the
    // low half: serial 3 and code 0x0041 give 0x00410003.
    const std::uint32_t key = entry.serial | static_cast<std::uint32_t>(code) << 16;

    IUnknown* cached = nullptr;
    if (m_cache && SUCCEEDED(m_cache->Find(key, &cached)) && cached) {
        // Find hands out a reference, which `held` gives back at the end of the block. The cast
        // below relies on this class adding nothing but KLibFontMakerCashData to the cache.
        const ref_ptr<IUnknown> held = TakeReference(cached);
        static_cast<KLibFontMakerCashData*>(cached)->Get(picture, rect, info);
        return S_OK;
    }
    // A request without a picture is answered from the metrics and not cached, because a record
    // without its picture would later be taken for a complete hit.
    if (!picture) return RenderChar(code, entry.font.Get(), &entry.style, nullptr, rect, info);

    // The set's font and style stay alive through the call even if the
    // rendering reached back into the font maker.
    const ref_ptr<IKFont> font = entry.font;
    const FontStyle style = entry.style;
    IKBg* handed = nullptr;
    KLibRect placed;
    KLibGlyphInfo glyphInfo;
    // Rendered into locals, not the caller's pointers: the cached record must be complete even
    // when the caller passed null for the rect or the info.
    const HRESULT rendered = RenderChar(code, font.Get(), &style, &handed, &placed, &glyphInfo);
    const ref_ptr<IKBg> styled = TakeReference(handed);
    if (FAILED(rendered)) return rendered;
    if (m_cache) {
        const ref_ptr<KLibFontMakerCashData> data = ref_ptr<KLibFontMakerCashData>::New();
        data->Set(styled.Get(), &placed, &glyphInfo);
        // A refused registration fails the whole call. The caller's outputs are still unwritten at
        // this point, and `styled` releases the picture.
        if (FAILED(m_cache->Add(key, data.Get(), kCacheCost, kCacheTag))) {
            g_errorReporter.Show("KLibFontMaker::GetFont キャッシュ登録エラー");
            return E_FAIL;
        }
    }
    HandOut(styled, picture);
    if (rect) *rect = placed;
    if (info) *info = glyphInfo;
    return S_OK;
}

// Runs in stages: look up the orders and merge equal ones, fetch from foreign fonts, style on the
// workers, register in the cache, then hand out. The sets and the cache are touched only in the
// stages on the calling thread, so they need no lock against the workers.
void KLibFontMaker::GetFonts(KLibGlyphOrder* orders, std::size_t count) {
    // One drawing per set and code (cached) or per order (drawn anew).
    struct Drawing {
        std::uint16_t code = 0;
        ref_ptr<IKFont> font;
        FontStyle style;
        bool cached = false;
        std::uint32_t key = 0;
        bool fetchOnWorker = false;  // the engine's own fonts give glyphs on any thread
        ref_ptr<IKBg> glyph;
        // Or, from the engine's own fonts, the coverage the face keeps.
        std::shared_ptr<const std::vector<std::uint8_t>> coverage;
        KLibSize coverageSize;
        HRESULT result = E_FAIL;
        ref_ptr<IKBg> picture;
        KLibRect rect;
        KLibGlyphInfo info;
        // The cache's record of a cached drawing, made beside the drawing.
        ref_ptr<KLibFontMakerCashData> cacheData;
    };
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<Drawing> drawings;
    drawings.reserve(count);
    std::vector<std::size_t> drawingOf(count, kNone);
    std::unordered_map<std::uint32_t, std::size_t> drawingOfKey;
    drawingOfKey.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        KLibGlyphOrder& order = orders[i];
        // Each order starts as failed and empty, so every later `continue` may leave it as it is.
        // An old picture pointer is overwritten, not released.
        order.result = E_FAIL;
        order.picture = nullptr;
        order.rect = KLibRect{};
        Drawing drawing;
        drawing.code = order.code;
        if (order.set) {
            const auto found = m_sets.find(*order.set);
            if (found == m_sets.end()) continue;
            const FontSetEntry& entry = found->second;
            drawing.key = entry.serial | static_cast<std::uint32_t>(order.code) << 16;
            IUnknown* cached = nullptr;
            if (m_cache && SUCCEEDED(m_cache->Find(drawing.key, &cached)) && cached) {
                const ref_ptr<IUnknown> held = TakeReference(cached);
                static_cast<KLibFontMakerCashData*>(cached)->Get(&order.picture, &order.rect, nullptr);
                order.result = S_OK;
                continue;
            }
            // The index noted here is the one the drawing gets from push_back at the end of this
            // pass. A second order for the same set and code finds it and shares the drawing, so
            // the glyph is styled and registered once.
            const auto [known, added] = drawingOfKey.try_emplace(drawing.key, drawings.size());
            if (!added) {
                drawingOf[i] = known->second;
                continue;
            }
            drawing.cached = true;
            drawing.font = entry.font;
            drawing.style = entry.style;
        } else {
            // An order without a set brings its own font and style. It is neither looked up nor
            // merged with equal orders, as there is no serial to build a key from.
            if (!order.font || !order.style) continue;
            drawing.font.ResetCom(order.font);
            drawing.style = *order.style;
        }
        drawingOf[i] = drawings.size();
        drawings.push_back(std::move(drawing));
    }

    // Leaves either `coverage` or `glyph` filled, or neither on failure. When SharedCoverage
    // declines, the same font is asked for an ordinary picture instead.
    auto fetch = [](Drawing& drawing) {
        if (drawing.fetchOnWorker &&
            static_cast<KLibFont*>(drawing.font.Get())
                ->SharedCoverage(drawing.code, drawing.coverage, drawing.coverageSize, &drawing.info))
            return;
        IKBg* handed = nullptr;
        if (!drawing.font || FAILED(drawing.font->GetChar(drawing.code, &handed, &drawing.info)) || !handed) return;
        drawing.glyph = TakeReference(handed);
    };
    // Other fonts give their glyphs here, one after another.
    for (Drawing& drawing : drawings) {
        // An empty font pointer also ends up as not KLibFont; fetch then returns without a glyph
        // and the drawing keeps its E_FAIL.
        drawing.fetchOnWorker = dynamic_cast<KLibFont*>(drawing.font.Get()) != nullptr;
        if (!drawing.fetchOnWorker) fetch(drawing);
    }
    // Each styling reads its own glyph (or one shared read-only) and writes
    // a picture of its own.
    auto draw = [this, &fetch](Drawing& drawing) {
        if (drawing.fetchOnWorker) fetch(drawing);
        GlyphSource source;
        if (drawing.coverage) {
            source.coverage = drawing.coverage->data();
            source.width = drawing.coverageSize.width;
            source.height = drawing.coverageSize.height;
        } else if (drawing.glyph) {
            source.picture = drawing.glyph.Get();
        } else {
            return;
        }
        IKBg* styled = nullptr;
        drawing.result = DrawStyled(source, &drawing.style, &styled, &drawing.rect);
        drawing.picture = TakeReference(styled);
        if (FAILED(drawing.result)) {
            drawing.picture.Reset();
            return;
        }
        // The record is built on the worker, but only its own drawing is written. Adding it to the
        // cache waits for the calling thread.
        if (!drawing.cached) return;
        drawing.cacheData = ref_ptr<KLibFontMakerCashData>::New();
        drawing.cacheData->Set(drawing.picture.Get(), &drawing.rect, &drawing.info);
    };
    // The drawings of one code (a character's text and under layers) read
    // one glyph of the face, which the first to ask draws under the glyph's
    // own lock: they go to one thread as one piece, so no thread stands
    // queued for a glyph another is drawing.
    std::vector<std::size_t> byCode(drawings.size());
    for (std::size_t d = 0; d < byCode.size(); ++d) byCode[d] = d;
    // Sorts indices, not the drawings themselves, because drawingOf refers to positions in
    // `drawings`. Equal codes stay in the order they were asked for.
    std::stable_sort(byCode.begin(), byCode.end(),
                     [&drawings](std::size_t a, std::size_t b) { return drawings[a].code < drawings[b].code; });
    // Where each run of equal codes begins in byCode, closed by the end position. Codes A, B, A
    // sort to the indices 0, 2, 1 and give the starts 0, 2, 3: two pieces, the first with both
    // drawings of A. Without drawings only the start 0 remains, which makes zero pieces.
    std::vector<std::size_t> pieceStarts;
    for (std::size_t k = 0; k < byCode.size(); ++k)
        if (k == 0 || drawings[byCode[k]].code != drawings[byCode[k - 1]].code) pieceStarts.push_back(k);
    pieceStarts.push_back(byCode.size());
    // The loops below read results the workers wrote, so they rely on all pieces being finished
    // when this returns.
    platform::ParallelFor(pieceStarts.size() - 1, [&](std::size_t piece) {
        for (std::size_t k = pieceStarts[piece]; k < pieceStarts[piece + 1]; ++k) draw(drawings[byCode[k]]);
    });

    for (Drawing& drawing : drawings) {
        if (!drawing.cached || FAILED(drawing.result) || !drawing.cacheData || !m_cache) continue;
        if (FAILED(m_cache->Add(drawing.key, drawing.cacheData.Get(), kCacheCost, kCacheTag))) {
            g_errorReporter.Show("KLibFontMaker::GetFont キャッシュ登録エラー");
            // As in GetFont, a failed registration fails the glyph, here for every order that
            // shares the drawing.
            drawing.result = E_FAIL;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        // These orders were settled in the first pass: a cache hit, an unknown set, or a missing
        // font or style.
        if (drawingOf[i] == kNone) continue;
        const Drawing& drawing = drawings[drawingOf[i]];
        if (FAILED(drawing.result)) continue;
        KLibGlyphOrder& order = orders[i];
        order.result = drawing.result;
        // Orders that share a drawing get the same picture, each with a reference of its own.
        HandOut(drawing.picture, &order.picture);
        order.rect = drawing.rect;
    }
}

HRESULT KLibFontMaker::DrawChar(IKBg* glyph, const FontStyle* style, IKBg** picture, KLibRect* rect) {
    if (!glyph) return E_FAIL;
    // The size stays 0 here because DrawStyled takes it from the picture.
    GlyphSource source;
    source.picture = glyph;
    return DrawStyled(source, style, picture, rect);
}

// Lays the layers from back to front: shadow, second shadow, edge, the glyph's own pixels, text;
// blur then works on the whole. Changing the order changes what covers what. The outputs are
// written only on success. It writes no member, which GetFonts needs to run it on several threads
// at once.
HRESULT KLibFontMaker::DrawStyled(const GlyphSource& source, const FontStyle* style, IKBg** picture,
                                  KLibRect* rect) {
    if (!style || !picture) return E_FAIL;
    // A copy, so that a picture made from the coverage can be put in without changing the caller's
    // source. `made` owns that picture until the return; `glyph` only points to it.
    GlyphSource glyph = source;
    ref_ptr<IKBg> made;
    if (!glyph.picture && (style->flags & kFontPicture)) {
        // The picture layer copies the glyph picture's own pixels.
        made = CoveragePicture(glyph.coverage, glyph.width, glyph.height);
        if (!made) return E_FAIL;
        glyph.picture = made.Get();
    }
    // Once there is a picture, its extent replaces any size given with the coverage.
    if (glyph.picture) {
        glyph.width = glyph.picture->GetExtent()->width;
        glyph.height = glyph.picture->GetExtent()->height;
    }
    const std::int32_t w = glyph.width;
    const std::int32_t h = glyph.height;
    GlyphAlpha alpha;
    if (glyph.picture) {
        alpha = GlyphAlpha::Of(glyph.picture);
    } else {
        alpha.width = w;
        alpha.height = h;
        alpha.coverage = glyph.coverage;
    }
    auto layGlyph = [&](IKBg* target, std::int32_t x, std::int32_t y, std::uint32_t top, std::uint32_t bottom) {
        if (glyph.picture)
            LayGlyphGradient(target, x, y, glyph.picture, top, bottom);
        else
            LayCoverageGradient(target, x, y, glyph.coverage, w, h, top, bottom);
    };
    const GlyphMargins margins = GlyphMargins::Of(*style);
    const std::int64_t width = margins.Width(w);
    const std::int64_t height = margins.Height(h);
    // Checked in 64 bits before the sizes are narrowed, so large offsets or margins in a style are
    // refused instead of wrapping to a small picture.
    if (width > kLargestStyledSide || height > kLargestStyledSide) return E_FAIL;
    const ref_ptr<IKBg> styled = CreateGlyphPicture(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    if (!styled) return E_FAIL;

    const auto left = static_cast<std::int32_t>(margins.left);
    const auto top = static_cast<std::int32_t>(margins.top);
    const std::int32_t e = margins.edge;
    const std::uint32_t flags = style->flags;
    // Without its gradient bit a layer gets the first colour at both ends, so flat layers go
    // through the same gradient calls.
    auto colours = [flags](std::uint32_t gradientBit, std::uint32_t first, std::uint32_t second) {
        return std::pair{KernelColor(first), KernelColor((flags & gradientBit) ? second : first)};
    };
    const bool masked = flags & (kFontShadow | kFontEdge);
    // Kept per thread: a page's glyphs are styled on the workers in turn.
    thread_local std::vector<std::uint8_t> mask;
    // Shadow and edge share this one mask, the glyph widened by `e` on each side. It is left
    // unfilled when neither is wanted, and may then still hold an earlier glyph's bytes.
    if (masked) DilateCoverage(alpha, e, mask);
    if (flags & kFontShadow) {
        const auto [c1, c2] = colours(kFontShadowGradient, style->shadowColor, style->shadowColor2);
        // Starting `e` further left and up puts the glyph inside the mask at its proper place:
        // with w = 20 and e = 2 the mask is 24 wide and starts 2 before the shadow's position.
        LayMaskGradient(styled.Get(), left + style->shadowX - e, top + style->shadowY - e, mask.data(), w + 2 * e,
                        h + 2 * e, c1, c2);
    }
    // Unlike the first shadow, this one is the bare glyph without widening.
    if (flags & kFontShadow2) {
        const auto [c1, c2] = colours(kFontShadow2Gradient, style->shadow2Color, style->shadow2Color2);
        layGlyph(styled.Get(), left + style->shadow2X, top + style->shadow2Y, c1, c2);
    }
    if (flags & kFontEdge) {
        const auto [c1, c2] = colours(kFontEdgeGradient, style->edgeColor, style->edgeColor2);
        LayMaskGradient(styled.Get(), left - e, top - e, mask.data(), w + 2 * e, h + 2 * e, c1, c2);
    }
    // The picture is present whenever this flag is set: it came with the source or was made from
    // the coverage above.
    if (flags & kFontPicture) styled->Blt(glyph.picture, left, top, 255, nullptr, nullptr, nullptr, kBltNormal);
    if (flags & kFontText) {
        const auto [c1, c2] = colours(kFontTextGradient, style->textColor, style->textColor2);
        layGlyph(styled.Get(), left, top, c1, c2);
    }
    if (flags & kFontBlur) BlurStyledGlyph(styled.Get(), margins.blurX, margins.blurY);
    // Swapping with an empty vector gives the memory back, which clear() would not. A 512 by 512
    // mask is exactly 262144 bytes and is normally kept; only more than that is freed.
    if (mask.capacity() > kKeptMask) std::vector<std::uint8_t>().swap(mask);

    HandOut(styled, picture);
    if (rect)
        *rect = KLibRect{left, top, static_cast<std::int32_t>(width - margins.right),
                         static_cast<std::int32_t>(height - margins.bottom)};
    return S_OK;
}

// Must agree with the rect DrawStyled reports, as RenderChar uses it when no picture is wanted.
// The rect holds edges, not a size: a 20 by 24 glyph with margins left 3 and top 1 gives 3, 1, 23,
// 25.
HRESULT KLibFontMaker::GetCharRect(const KLibSize* glyphSize, const FontStyle* style, KLibRect* rect) {
    if (!glyphSize || !style) return E_FAIL;
    const GlyphMargins margins = GlyphMargins::Of(*style);
    if (rect)
        *rect = KLibRect{static_cast<std::int32_t>(margins.left), static_cast<std::int32_t>(margins.top),
                         static_cast<std::int32_t>(margins.left + glyphSize->width),
                         static_cast<std::int32_t>(margins.top + glyphSize->height)};
    return S_OK;
}
