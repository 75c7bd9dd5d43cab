/*
 * Serves a character code's coverage bytes, picture and glyph record from one of three sources: a
 * registered picture, a glyph read from a font file, or an outline drawn at factor times the
 * wanted size and reduced. GetChar and GetCharAlpha meet in InnerGetChar, which picks the source
 * and passes the wanted outputs along as a GlyphRequest. Creating a font only notes what to open;
 * SettleFace opens the face later and must run before outline code reads the raster font, its
 * metrics or the cell size. One mutex guards that opening, another the raster font and the
 * remembered measures.
 */
#include "sprite/font/klib_font.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "data/buffer.h"
#include "data/stream_mng.h"
#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/text/cp932.h"
#include "sprite/font/glyph_info.h"
#include "sprite/font/glyph_picture.h"
#include "sprite/font/take_reference.h"

namespace {

constexpr char kDefaultFace[] = "ＭＳ ゴシック";
// One byte stays reserved for the terminating zero.
constexpr std::size_t kLongestFaceName = sizeof(KLibLogFont::faceName) - 1;

// Copies the face name, cut to the longest whole characters that fit.
void StoreFaceName(KLibLogFont& description, std::string_view face) {
    // Advances by whole characters, so a two-byte character with only one byte of room left is
    // dropped entirely instead of leaving a lone lead byte at the end.
    std::size_t end = 0;
    while (end < face.size()) {
        const std::size_t length = platform::CharacterLength(face, end);
        if (end + length > kLongestFaceName) break;
        end += length;
    }
    // Zeroing the whole array first also ends the name, as at most kLongestFaceName bytes are
    // copied over it.
    std::memset(description.faceName, 0, sizeof description.faceName);
    std::memcpy(description.faceName, face.data(), end);
}

KLibLogFont DefaultDescription() {
    KLibLogFont description;
    StoreFaceName(description, kDefaultFace);
    return description;
}

// Gives the caller a reference of its own, which it must release. An empty object hands out null,
// and a null out is passed over.
template <class T>
void HandOut(const ref_ptr<T>& object, T** out) {
    if (!out) return;
    *out = object.Get();
    if (*out) (*out)->AddRef();
}

}  // namespace

KLibFont::KLibFont() { Clear(); }

KLibFont::~KLibFont() = default;

// Returns the font to its newly constructed state, registered glyphs included. The face counts as
// settled afterwards, so SettleFace opens nothing until CreateIndirect asks for a face.
void KLibFont::Clear() {
    ReleaseFace();
    m_fileGlyphs.Clear();
    m_description = DefaultDescription();
    m_factor = 4;
    m_registered.clear();
    m_cellSize = KLibSize{};
    m_size = 0;
    m_fileLoaded = false;
    m_wantedSize = 0;
    m_wantedHeight = 0;
    m_faceSettled.store(true, std::memory_order_release);
}

// The remembered measures go with the face because they were computed from its metrics. The cell
// size and the wanted size stay, which lets OpenFace call this between its two attempts.
void KLibFont::ReleaseFace() {
    m_lastMeasured = MeasuredGlyph{};
    m_measured.reset();
    m_rasterFont.reset();
    m_textMetrics = platform::FontMetrics{};
    m_ascent = 0;
    m_internalLeading = 0;
}

HRESULT KLibFont::Create(std::int32_t size, const char* face, std::int32_t factor) {
    Clear();
    StoreFaceName(m_description, face ? face : kDefaultFace);
    const KLibLogFont description = m_description;
    return CreateIndirect(size, &description, factor);
}

// The height is in enlarged pixels, factor included. On failure m_rasterFont is null, which is
// what OutlineGlyph and SharedCoverage test.
bool KLibFont::OpenRasterFont(std::int32_t height) {
    m_description.height = height;
    m_description.width = 0;
    m_rasterFont = platform::OpenRasterFont(m_description.faceName, height);
    if (!m_rasterFont) return false;
    m_textMetrics = m_rasterFont->Metrics();
    return true;
}

HRESULT KLibFont::CreateIndirect(std::int32_t size, const KLibLogFont* description, std::int32_t factor) {
    // Copied before Clear, since the caller's pointer may lead to this font's own description,
    // which Clear overwrites.
    const KLibLogFont wanted = description ? *description : DefaultDescription();
    Clear();
    m_factor = factor;
    m_description = wanted;
    // The caller's array may be filled to its last byte without a terminator.
    m_description.faceName[kLongestFaceName] = '\0';
    // A size or factor below 1 (or a height no glyph record could hold)
    // leaves the font without a face: its glyphs fail rather than divide by
    // a zero em.
    const std::int64_t height = static_cast<std::int64_t>(factor) * size;
    // The product is taken in 64 bits so that a huge size or factor is caught here and does not
    // wrap. S_OK therefore does not promise a usable face; a failure shows when a glyph is asked
    // for.
    if (size < 1 || factor < 1 || height > platform::kLargestFontHeight) return S_OK;
    m_wantedSize = size;
    m_wantedHeight = static_cast<std::int32_t>(height);
    // Set last, once the wanted size and height are in place: from here on the next SettleFace
    // opens the face. Size 12 with factor 4 opens at height 48.
    m_faceSettled.store(false, std::memory_order_release);
    return S_OK;
}

// Double-checked: the acquire load pairs with the release store, so a thread that sees true also
// sees everything OpenFace wrote. The second look needs no ordering of its own because the mutex
// gives it. A face that fails to open is settled too and is not tried again until the font is
// created anew.
void KLibFont::SettleFace() {
    if (m_faceSettled.load(std::memory_order_acquire)) return;
    std::lock_guard lock(m_faceMutex);
    if (m_faceSettled.load(std::memory_order_relaxed)) return;
    OpenFace();
    m_faceSettled.store(true, std::memory_order_release);
}

void KLibFont::OpenFace() {
    const std::int32_t h = m_wantedHeight;
    if (!OpenRasterFont(h)) return;

    // The em, not the cell, is to match the wanted height: a font whose
    // character height falls short is made again, larger.
    const std::int32_t em = m_textMetrics.height - m_textMetrics.internalLeading;
    // With h = 48 and a face of height 48 and internal leading 8, em is 40 and the face is
    // reopened at 48 × 48 / 40 = 57. The test for em above 0 keeps the division valid. There is no
    // third attempt, and if the larger face is refused the font stays without one.
    if (em < h && em > 0) {
        const std::int64_t larger = static_cast<std::int64_t>(h) * h / em;
        ReleaseFace();
        if (larger > platform::kLargestFontHeight || !OpenRasterFont(static_cast<std::int32_t>(larger))) return;
    }

    // The width rounds up so the widest character fits: 49 enlarged pixels at factor 4 give 13.
    // The height rounds down. The ascent and internal leading below stay in enlarged pixels.
    m_cellSize.width = (m_textMetrics.maxCharWidth + m_factor - 1) / m_factor;
    m_cellSize.height = m_textMetrics.height / m_factor;
    m_size = m_wantedSize;
    m_ascent = m_textMetrics.ascent;
    m_internalLeading = m_textMetrics.internalLeading;
}

// The pointer leads into the font, so its contents change when the font is cleared or created
// anew. The size is 0 × 0 for a file font or a face that did not open.
const KLibSize* KLibFont::GetCellSize() {
    SettleFace();
    return &m_cellSize;
}

// Answers for the face's character set only: without Shift-JIS just the single-byte codes pass.
// Registered glyphs are not considered.
bool KLibFont::CanRasterize(std::uint16_t code) {
    if (m_fileLoaded) return false;
    SettleFace();
    if (m_textMetrics.charSet == platform::kShiftJisCharSet) return true;
    return code <= 0xFF;
}

// A null picture removes the registration, so the code falls back to the file or the face.
// Registering a code again replaces its earlier glyph.
HRESULT KLibFont::SetGlyph(std::uint16_t code, IKBg* picture, const KLibGlyphInfo* info) {
    if (!picture) {
        m_registered.erase(code);
        return S_OK;
    }
    RegisteredGlyph glyph;
    if (info) {
        glyph.info = *info;
    } else {
        const KLibSize extent = *picture->GetExtent();
        const auto w = static_cast<std::int16_t>(extent.width);
        const auto h = static_cast<std::int16_t>(extent.height);
        // The record made up from the picture's size alone: a 20 × 24 picture gives 20, 24, 24,
        // 22, 1, 18, -1.
        glyph.info = KLibGlyphInfo{w, h, h, static_cast<std::int16_t>(h - 2), 1, static_cast<std::int16_t>(w - 2), -1};
    }
    glyph.picture.ResetCom(picture);
    m_registered[code] = std::move(glyph);
    return S_OK;
}

HRESULT KLibFont::GetChar(std::uint16_t code, IKBg** picture, KLibGlyphInfo* info) {
    return InnerGetChar(code, GlyphRequest{nullptr, picture, info});
}

HRESULT KLibFont::GetCharAlpha(std::uint16_t code, IKBuffer** buffer, KLibGlyphInfo* info) {
    return InnerGetChar(code, GlyphRequest{buffer, nullptr, info});
}

// A registered glyph wins over both other sources. A file font never falls through to an outline,
// so a code its file lacks fails.
HRESULT KLibFont::InnerGetChar(std::uint16_t code, const GlyphRequest& request) {
    const auto registered = m_registered.find(code);
    if (registered != m_registered.end()) return RegisteredGlyphOf(registered->second, request);
    if (m_fileLoaded) return FileGlyph(code, request);
    SettleFace();
    return OutlineGlyph(code, request);
}

HRESULT KLibFont::RegisteredGlyphOf(const RegisteredGlyph& glyph, const GlyphRequest& request) {
    // The alpha comes first because it can fail; nothing has been handed out by then.
    if (request.buffer) {
        ref_ptr<IKBuffer> alpha = AlphaBytesOf(glyph.picture.Get());
        if (!alpha) return E_FAIL;
        HandOut(alpha, request.buffer);
    }
    HandOut(glyph.picture, request.picture);
    if (request.info) {
        *request.info = glyph.info;
        // The caller's copy reports the cell height as its ascent, whatever was registered; the
        // stored record keeps its own value.
        request.info->ascent = glyph.info.cellHeight;
    }
    return S_OK;
}

// The coverage is read as advance × cellHeight bytes. If both a buffer and a picture are asked
// for, only the buffer is filled, unlike in DeliverCoverage.
HRESULT KLibFont::FileGlyph(std::uint16_t code, const GlyphRequest& request) {
    KLibGlyphInfo info;
    const ref_ptr<IKBuffer> coverage = m_fileGlyphs.Coverage(code, info);
    if (!coverage) return E_FAIL;
    if (request.buffer) {
        HandOut(coverage, request.buffer);
    } else if (request.picture) {
        ref_ptr<IKBg> picture =
            CoveragePicture(static_cast<const std::uint8_t*>(coverage->GetPointer()), info.advance, info.cellHeight);
        if (!picture) return E_FAIL;
        HandOut(picture, request.picture);
    }
    if (request.info) *request.info = info;
    return S_OK;
}

// The caller holds m_rasterMutex and must compare the slot's code, as different codes can share a
// slot and the later one overwrites the earlier.
KLibFont::MeasuredGlyph& KLibFont::MeasuredSlotOf(std::uint16_t code) {
    if (!m_measured) {
        if (!m_lastMeasured.known || m_lastMeasured.code == code) return m_lastMeasured;
        // The single remembered measure is not moved into the table, so that first code is
        // measured once more when next asked for.
        m_measured = std::make_unique<MeasuredGlyph[]>(kMeasuredSlots);
    }
    // Shift-JIS codes of one page differ in both bytes: a multiplicative hash
    // spreads them over the slots.
    const std::uint32_t slot = (static_cast<std::uint32_t>(code) * 0x9E3779B1u) >> 23;
    // The shift keeps the top 9 bits, 0 to 511, so a slot always lies in the table. Changing the
    // table's size means changing the shift with it.
    static_assert(kMeasuredSlots == 1u << (32 - 23));
    return m_measured[slot];
}

HRESULT KLibFont::OutlineGlyph(std::uint16_t code, const GlyphRequest& request) {
    if (!m_rasterFont) return E_FAIL;
    if (!request.WantsPixels()) {
        // Only the record: as remembered, or measured and remembered.
        std::lock_guard lock(m_rasterMutex);
        MeasuredGlyph& slot = MeasuredSlotOf(code);
        if (!slot.known || slot.code != code) {
            platform::GlyphOutlineMetrics outline;
            if (m_rasterFont->GetGlyphOutline(code, &outline, nullptr, 0) == platform::kGlyphError) return E_FAIL;
            KLibGlyphInfo info;
            // Goes to a local record, so the measure is remembered even when the caller wants no
            // record.
            FinishOutlineInfo(outline, GlyphRequest{nullptr, nullptr, &info});
            slot = MeasuredGlyph{code, true, info};
        }
        if (request.info) *request.info = slot.info;
        return S_OK;
    }
    // Each thread's outline goes to a buffer of its own, kept for the next
    // glyph unless it grew large.
    thread_local std::vector<std::uint8_t> bits;
    constexpr std::size_t kKeptBits = 256u << 10;
    platform::GlyphOutlineMetrics outline;
    std::unique_lock lock(m_rasterMutex);
    // Without a buffer the call only reports the bytes needed and the metrics; 0 means a glyph
    // without ink, such as a space.
    const std::uint32_t needed = m_rasterFont->GetGlyphOutline(code, &outline, nullptr, 0);
    if (needed == platform::kGlyphError) return E_FAIL;
    const std::int32_t f = m_factor;
    // Rounds the advance to the nearest reduced pixel: 50 enlarged pixels at factor 4 give (2 +
    // 50) / 4 = 13.
    const std::int32_t width = (f / 2 + outline.cellIncX) / f;
    const std::int32_t height = m_cellSize.height;

    if (request.WantsPixels()) {
        if (width <= 0 || height <= 0) return E_FAIL;
        if (needed > 0) {
            // The face keeps the reduced coverage beside its drawn glyph, so a
            // font of the same face and size (a glow set's) reduces it once.
            lock.unlock();
            const std::shared_ptr<const std::vector<std::uint8_t>> shared =
                m_rasterFont->SharedCoverage(code, m_ascent, f, width, height);
            if (shared) {
                if (FAILED(DeliverCoverage(shared->data(), width, height, request))) return E_FAIL;
                return FinishOutlineInfo(outline, request);
            }
            // No shared coverage, so the outline is fetched here, which needs the raster font's
            // lock again.
            lock.lock();
        }
        // Zero-filled, so a glyph without ink is delivered as a blank cell and not as a failure.
        std::vector<std::uint8_t> coverage(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        if (needed > 0) {
            if (needed > kLargestOutline) return E_FAIL;
            if (bits.size() < needed) bits.resize(needed);
            const std::uint32_t fetched =
                m_rasterFont->GetGlyphOutline(code, &outline, bits.data(), static_cast<std::uint32_t>(bits.size()));
            // The bits are now in this thread's own buffer, so the reduction can run beside other
            // threads' fetches.
            lock.unlock();
            if (fetched == 0 || fetched == platform::kGlyphError || fetched > bits.size()) return E_FAIL;
            const platform::GlyphBitmap bitmap{bits.data(),
                                               fetched,
                                               platform::GlyphBitmapPitch(outline.blackBoxX),
                                               outline.blackBoxX,
                                               outline.blackBoxY,
                                               outline.originX,
                                               outline.originY};
            platform::ReduceGlyphBitmap(bitmap, m_ascent, f, coverage.data(), width, height);
            // Swapping with an empty vector gives the memory back; clear would keep the capacity.
            if (bits.size() > kKeptBits) std::vector<std::uint8_t>().swap(bits);
        }
        // Still held only for a glyph without ink; the other path let go after its fetch.
        if (lock.owns_lock()) lock.unlock();
        if (FAILED(DeliverCoverage(coverage.data(), width, height, request))) return E_FAIL;
    }
    return FinishOutlineInfo(outline, request);
}

bool KLibFont::SharedCoverage(std::uint16_t code, std::shared_ptr<const std::vector<std::uint8_t>>& coverage,
                              KLibSize& size, KLibGlyphInfo* info) {
    if (m_fileLoaded || m_registered.count(code) != 0) return false;
    SettleFace();
    if (!m_rasterFont) return false;
    platform::GlyphOutlineMetrics outline;
    // Asked without the lock; only when the face has no answer does the locked query below run.
    std::optional<std::uint32_t> needed = m_rasterFont->SharedGlyphOutline(code, &outline);
    if (!needed) {
        std::lock_guard lock(m_rasterMutex);
        needed = m_rasterFont->GetGlyphOutline(code, &outline, nullptr, 0);
    }
    if (*needed == platform::kGlyphError || *needed == 0) return false;
    // Must round as OutlineGlyph does, since both ask the face for coverage of this size and the
    // caller may use either.
    const std::int32_t width = (m_factor / 2 + outline.cellIncX) / m_factor;
    const std::int32_t height = m_cellSize.height;
    if (width <= 0 || height <= 0) return false;
    coverage = m_rasterFont->SharedCoverage(code, m_ascent, m_factor, width, height);
    if (!coverage) return false;
    size = KLibSize{width, height};
    FinishOutlineInfo(outline, GlyphRequest{nullptr, nullptr, info});
    return true;
}

HRESULT KLibFont::FinishOutlineInfo(const platform::GlyphOutlineMetrics& outline, const GlyphRequest& request) {
    if (request.info) {
        const GlyphInfoFrame frame{m_factor, m_cellSize.height, m_size, m_ascent, m_internalLeading};
        *request.info = GlyphInfoFromOutline(outline, frame);
    }
    return S_OK;
}

// Copies the bytes into new objects, so coverage shared by the face is never handed out for
// writing. Both outputs can be filled in one call.
HRESULT KLibFont::DeliverCoverage(const std::uint8_t* coverage, std::int32_t width, std::int32_t height,
                                  const GlyphRequest& request) {
    if (request.buffer) {
        const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        ref_ptr<IKBuffer> buffer = CreateBuffer(static_cast<std::uint32_t>(size));
        if (!buffer) return E_FAIL;
        std::memcpy(buffer->GetPointer(), coverage, size);
        HandOut(buffer, request.buffer);
    }
    if (request.picture) {
        ref_ptr<IKBg> picture = CoveragePicture(coverage, width, height);
        if (!picture) return E_FAIL;
        HandOut(picture, request.picture);
    }
    return S_OK;
}

HRESULT KLibFont::LoadStream(IKStream* stream) {
    Clear();
    if (!m_fileGlyphs.Read(stream)) {
        // Drops whatever was read before the failure; the font is then empty, and its former
        // contents are gone as well.
        Clear();
        return E_FAIL;
    }
    m_fileLoaded = true;
    return S_OK;
}

HRESULT KLibFont::Load(const char* path) {
    if (!path) return E_FAIL;
    const ref_ptr<IKStream> stream = OpenStreamByPath(path);
    if (!stream) return E_FAIL;
    return LoadStream(stream.Get());
}

HRESULT KLibFont::SaveFixFontFile(const char* path, std::int32_t selection) {
    if (!path) return E_FAIL;
    FixFontWriter writer;
    for (const std::uint16_t code : FixFontSelection(selection)) {
        IKBuffer* handed = nullptr;
        KLibGlyphInfo info;
        // Codes the font cannot give are left out of the file; saving fails only if none remain or
        // the writing itself fails.
        if (FAILED(GetCharAlpha(code, &handed, &info)) || !handed) continue;
        const ref_ptr<IKBuffer> coverage = TakeReference(handed);
        writer.Add(code, info, static_cast<const std::uint8_t*>(coverage->GetPointer()), coverage->GetSize());
    }
    if (writer.GlyphCount() == 0) return E_FAIL;
    // Success is 1, not S_OK: FAILED tells it from an error, but a comparison with S_OK would not.
    return writer.Save(path) ? 1 : E_FAIL;
}

ref_ptr<IKFont> NewFont() {
    ref_ptr<IKFont> font;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibFont, font.GetOutAddress()))) font.Reset();
    return font;
}
