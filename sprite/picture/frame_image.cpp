/*
 * Builds a picture of a requested size from a smaller one by cutting it into nine slices: corners
 * are copied unscaled, while edges and middle are stretched or tiled. CreateZoomFrame derives the
 * margins and fill modes from the source's info tree and hands them to StretchFrameImage, which
 * allocates the result and draws the slices through FrameBuilder. CreateFrameBg is the same
 * operation with explicit margins and a smart pointer result. Slice edges are computed in 64 bits
 * and saturated when a rectangle is formed, and empty or inverted rectangles are skipped.
 */
#include "sprite/picture/frame_image.h"

#include <algorithm>
#include <limits>

#include "data/cdb_node.h"
#include "image/bg_helpers.h"
#include "kernel/saturate.h"
#include "sprite/picture/source_cut.h"

namespace {

constexpr std::uint8_t kOpaque = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The whole word must match, with ASCII letters in either case; any other word, even an empty one,
// does not count as false.
bool IsWordFalse(std::string_view word) {
    constexpr std::string_view kFalse = "false";
    if (word.size() != kFalse.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
        if (c != kFalse[i]) return false;
    }
    return true;
}

// A rectangle from 64-bit edges, saturated.
KLibRect RectOf(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    return KLibRect{SaturateToInt32(left), SaturateToInt32(top), SaturateToInt32(right), SaturateToInt32(bottom)};
}

// Inverted rectangles count as empty too. This is what drops the edges and middle when the margins
// are larger than the frame.
bool IsEmpty(const KLibRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The difference of two 32-bit edges can need 33 bits, hence the wide result.
std::int64_t Width(const KLibRect& r) { return static_cast<std::int64_t>(r.right) - r.left; }
std::int64_t Height(const KLibRect& r) { return static_cast<std::int64_t>(r.bottom) - r.top; }

// The slices of the resize: what is copied from the source to where.
class FrameBuilder {
public:
    // Only references are kept, so both pictures must outlive the builder. The source extent is
    // read once and must not change while slices are drawn.
    FrameBuilder(IKBg& destination, IKBg& source) : m_destination(destination), m_source(source) {
        m_sourceExtent = *source.GetExtent();
    }

    // A 1:1 copy of the slice to (x, y), clipped to the destination.
    void Copy(const KLibRect& slice, std::int64_t x, std::int64_t y) {
        if (IsEmpty(slice)) return;
        // A span of the slice's own size makes the stretch a plain copy, so the cutting to the
        // source is shared with Stretch.
        Stretch(slice, RectOf(x, y, x + Width(slice), y + Height(slice)));
    }

    // The slice scaled to the span.
    void Stretch(const KLibRect& slice, const KLibRect& span) {
        if (IsEmpty(slice) || IsEmpty(span)) return;
        SourceCut cut;
        if (!CutToPicture(slice, m_sourceExtent, cut)) return;
        // The box is worked out from the cut slice, not taken as the full span, so the target
        // follows whatever part of the slice was kept.
        const KLibRect box = CutBox(cut, span.left, span.top, SaturateToInt32(Width(span)), SaturateToInt32(Height(span)));
        if (IsEmpty(box)) return;
        const KLibSize size{SaturateToInt32(Width(box)), SaturateToInt32(Height(box))};
        m_destination.Blt(&m_source, box.left, box.top, kOpaque, &cut.source, &size, nullptr, 0);
    }

    // The slice repeated unscaled over the span from its top-left corner,
    // rows outer, every copy clipped to the span.
    void Tile(const KLibRect& slice, const KLibRect& span) {
        if (IsEmpty(slice) || IsEmpty(span)) return;
        const std::int64_t sliceWidth = Width(slice);
        const std::int64_t sliceHeight = Height(slice);
        // Rounds up, so a partial copy fills the remainder: a span of 10 with a slice of 4 gives
        // 13 / 4 = 3 columns at offsets 0, 4 and 8, the last clipped to 2 pixels. The empty check
        // above keeps the divisors positive.
        const std::int64_t columns = (Width(span) - 1 + sliceWidth) / sliceWidth;
        const std::int64_t rows = (Height(span) - 1 + sliceHeight) / sliceHeight;
        for (std::int64_t j = 0; j < rows; ++j) {
            for (std::int64_t i = 0; i < columns; ++i) {
                const std::int64_t x = span.left + i * sliceWidth;
                const std::int64_t y = span.top + j * sliceHeight;
                // The blit cuts an unscaled slice to the source itself, moving
                // the copy with the cut edges.
                m_destination.Blt(&m_source, SaturateToInt32(x), SaturateToInt32(y), kOpaque, &slice, nullptr, &span, 0);
            }
        }
    }

    void Place(const KLibRect& slice, const KLibRect& span, bool stretch) {
        if (stretch) {
            Stretch(slice, span);
        } else {
            Tile(slice, span);
        }
    }

private:
    IKBg& m_destination;
    IKBg& m_source;
    KLibSize m_sourceExtent;
};

}  // namespace

// The text is "edges;middle". "FALSE; true" tiles the edges and stretches the middle. Without a
// semicolon only the edges are set and the middle keeps its default.
ZoomOption ParseZoomOption(std::string_view option) {
    ZoomOption result;
    const std::size_t semicolon = option.find(';');
    const std::string_view first = option.substr(0, semicolon);
    // An empty first word stops the scan: both words stay empty.
    if (first.empty()) return result;
    result.stretchEdges = !IsWordFalse(first);
    if (semicolon == std::string_view::npos) return result;
    std::size_t start = semicolon + 1;
    while (start < option.size() && IsBlank(option[start])) ++start;
    std::size_t end = start;
    while (end < option.size() && !IsBlank(option[end])) ++end;
    // The second word ends at the next blank, and anything after it is ignored. If nothing follows
    // the semicolon, the word is empty and the middle is stretched.
    result.stretchMiddle = !IsWordFalse(option.substr(start, end - start));
    return result;
}

// The four margins are thicknesses measured inward from each side of the part, not coordinates. A
// null part means the whole source. On success the caller receives a reference it has to release.
HRESULT StretchFrameImage(IKBg* source, const KLibRect* part, std::int32_t width, std::int32_t height,
                          std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                          bool stretchEdges, bool stretchMiddle, IKBg** out) {
    if (!source || !out) return E_FAIL;
    ref_ptr<IKBg> destination;
    if (FAILED(CreateBg(destination, width, height, source->HasAlpha(), false))) return E_FAIL;

    const KLibSize extent = *source->GetExtent();
    const KLibRect whole{0, 0, extent.width, extent.height};
    const KLibRect p = part ? *part : whole;
    const std::int64_t sx = p.left;
    const std::int64_t sy = p.top;
    const std::int64_t sr = p.right;   // sx + sw
    const std::int64_t sb = p.bottom;  // sy + sh
    const std::int64_t w = width;
    const std::int64_t h = height;
    const std::int64_t l = left;
    const std::int64_t t = top;
    const std::int64_t r = right;
    const std::int64_t b = bottom;

    // For a 30 x 30 source with margins of 10 and a 100 x 50 frame, the top edge takes (10, 0, 20,
    // 10) to (10, 0, 90, 10) and the middle takes (10, 10, 20, 20) to (10, 10, 90, 40).
    FrameBuilder frame(*destination, *source);
    // Corners, 1:1.
    frame.Copy(RectOf(sx, sy, sx + l, sy + t), 0, 0);
    frame.Copy(RectOf(sr - r, sy, sr, sy + t), w - r, 0);
    frame.Copy(RectOf(sx, sb - b, sx + l, sb), 0, h - b);
    frame.Copy(RectOf(sr - r, sb - b, sr, sb), w - r, h - b);
    // Edges: top, bottom, left, right.
    frame.Place(RectOf(sx + l, sy, sr - r, sy + t), RectOf(l, 0, w - r, t), stretchEdges);
    frame.Place(RectOf(sx + l, sb - b, sr - r, sb), RectOf(l, h - b, w - r, h), stretchEdges);
    frame.Place(RectOf(sx, sy + t, sx + l, sb - b), RectOf(0, t, l, h - b), stretchEdges);
    frame.Place(RectOf(sr - r, sy + t, sr, sb - b), RectOf(w - r, t, w, h - b), stretchEdges);
    // Middle.
    frame.Place(RectOf(sx + l, sy + t, sr - r, sb - b), RectOf(l, t, w - r, h - b), stretchMiddle);

    return destination.CopyTo(out);
}

HRESULT CreateZoomFrame(IKBg* source, const KLibRect* part, std::int32_t width, std::int32_t height, IKBg** out) {
    if (!source || !out) return E_FAIL;
    IKCDBNode* info = source->GetInfoNode();
    if (!info) return E_FAIL;
    IKCDBData* zoom = info->GetData("LayerInfo/%zoom/0/rect");
    // With all margins 0 the corners and edges are empty, and the middle alone stretches the whole
    // part over the frame. Leaving here also means that a picture without this rectangle gets no
    // values added by the get-or-create reads below.
    if (!zoom || zoom->GetType() != CDB_TYPE_LONG_ARRAY)
        return StretchFrameImage(source, part, width, height, 0, 0, 0, 0, true, true, out);
    IKCDBDataLongArray* rect = static_cast<IKCDBDataLongArray*>(zoom);
    const KLibRect middle{rect->Get(0), rect->Get(1), rect->Get(2), rect->Get(3)};

    const ZoomOption option = ParseZoomOption(info->GetOrCreateString("LayerInfo/%zoom/0/option")->Get());
    std::int32_t cellWidth = info->GetOrCreateLong("PgxInfo/width")->Get();
    std::int32_t cellHeight = info->GetOrCreateLong("PgxInfo/height")->Get();
    // A cell size of 0, which is also what an absent entry reads as, stands for the whole picture.
    if (cellWidth == 0) cellWidth = source->GetExtent()->width;
    if (cellHeight == 0) cellHeight = source->GetExtent()->height;
    // The stored rectangle has right and bottom as coordinates within a cell, so they are turned
    // into thicknesses: a cell width of 30 and a right edge of 20 give a right margin of 10.
    return StretchFrameImage(source, part, width, height, middle.left, middle.top,
                             SaturateToInt32(static_cast<std::int64_t>(cellWidth) - middle.right),
                             SaturateToInt32(static_cast<std::int64_t>(cellHeight) - middle.bottom), option.stretchEdges,
                             option.stretchMiddle, out);
}

ref_ptr<IKBg>& CreateFrameBg(ref_ptr<IKBg>& out, IKBg* source, const KLibRect* part, std::int32_t width,
                             std::int32_t height, std::int32_t left, std::int32_t top, std::int32_t right,
                             std::int32_t bottom, bool stretchEdges, bool stretchMiddle) {
    // Clearing first means that a failure leaves out null. If out holds the source, the caller
    // must hold another reference to it, because the source is still read below.
    out.Reset();
    IKBg* made = nullptr;
    if (SUCCEEDED(StretchFrameImage(source, part, width, height, left, top, right, bottom, stretchEdges,
                                    stretchMiddle, &made)) &&
        made) {
        out.ResetCom(made);
        // Drops the reference handed over by StretchFrameImage, now that out holds its own;
        // without this the picture would never be freed.
        made->Release();
    }
    return out;
}
