#include "director/transitions/sf_block_fade.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "director/transitions/fade_math.h"
#include "director/transitions/row_bands.h"
#include "image/quad_batch.h"
#include "kernel/cpu.h"
#include "platform/system/parallel.h"
#include "platform/system/random15.h"

namespace {

// The shortest band of a block fade's frame: a block reaching over several
// bands is drawn once in each.
constexpr std::int32_t kLeastBlockBandRows = 32;
// A block reaching over a band's edge is set up and read again in the band
// below; for small blocks that set-up costs more than their pixels, so
// bands at least this many blocks' reach tall keep such blocks to about one
// in this many. They are never so tall that a worker has fewer than
// kLeastBlockBandsPerWorker of them: the workers share a frame evenly only
// when each takes several bands.
constexpr std::int64_t kBlockReachesPerBand = 8;
constexpr std::int64_t kLeastBlockBandsPerWorker = 4;

bool SameWordIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

std::int32_t DirectionOf(const char* text) {
    if (!text) return SfBlockFade::kNone;
    const std::string_view word(text);
    if (SameWordIgnoringCase(word, "up")) return SfBlockFade::kUp;
    if (SameWordIgnoringCase(word, "down")) return SfBlockFade::kDown;
    if (SameWordIgnoringCase(word, "left")) return SfBlockFade::kLeft;
    if (SameWordIgnoringCase(word, "right")) return SfBlockFade::kRight;
    return SfBlockFade::kNone;
}

// Cells of `size` pixels needed to cover `length` (rounded up, in floating
// point as the grid is laid out).
std::int32_t CellsOf(std::int32_t length, std::int32_t size) {
    return fade::TruncDouble(std::ceil(static_cast<double>(length) / size));
}

// value x 100 / (a draw from 100 to 119), whole numbers: 84 % to 100 %.
std::int32_t ShortenedBy(std::int32_t value, int draw) {
    const std::int32_t divisor = draw % 20 + 100;
    // 32-bit arithmetic while value x 100 fits, which is every real case.
    if (value <= 21474836 && value >= -21474836) return value * 100 / divisor;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(value) * 100 / divisor);
}

// The values ShortenedBy gives for each of the 20 divisors, so a block
// looks its value up instead of dividing.
std::array<std::int32_t, 20> ShortenedTable(std::int32_t value) {
    std::array<std::int32_t, 20> table{};
    for (int draw = 0; draw < 20; ++draw) table[static_cast<std::size_t>(draw)] = ShortenedBy(value, draw);
    return table;
}

// draw % divisor for 15-bit draws and a divisor fixed for a whole grid, by
// multiplication: with m = ceil(2^64 / divisor), the remainder is the high
// word of (low word of m x draw) x divisor, exact for every 32-bit draw.
class FixedModulus {
public:
    explicit FixedModulus(std::uint32_t divisor)
        : m_divisor(divisor), m_inverse(divisor > 1 ? ~std::uint64_t{0} / divisor + 1 : 0) {}

    std::uint32_t Of(std::uint32_t draw) const {
        if (m_divisor <= 1) return 0;
        const std::uint64_t low = m_inverse * draw;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(low) * m_divisor) >> 64);
    }

private:
    std::uint32_t m_divisor;
    std::uint64_t m_inverse;
};

// A block's drift angle and spin for each value their draws can take,
// computed as a block would compute them.
const std::array<double, 1000>& DriftAngles() {
    static const std::array<double, 1000> table = [] {
        std::array<double, 1000> angles{};
        for (int i = 0; i < 1000; ++i) angles[static_cast<std::size_t>(i)] = i / 1000.0 * 6.283184;
        return angles;
    }();
    return table;
}

const std::array<double, 100>& Spins() {
    static const std::array<double, 100> table = [] {
        std::array<double, 100> spins{};
        for (int i = 0; i < 100; ++i) spins[static_cast<std::size_t>(i)] = i / 100.0 * 3.141592 * 2.0;
        return spins;
    }();
    return table;
}

}  // namespace

SfBlockFade::SfBlockFade(std::int32_t size, std::int32_t move, std::int32_t drift, double timeRatio, bool rotate,
                         const char* direction)
    : m_blockWidth(size),
      m_blockHeight(size),
      m_move(move),
      m_drift(drift),
      m_rotate(rotate),
      m_timeRatio(std::isnan(timeRatio) ? 0.0 : std::clamp(timeRatio, 0.0, 1.0)),
      m_direction(DirectionOf(direction)) {}

SfBlockFade::~SfBlockFade() = default;

void SfBlockFade::Begin(std::uint32_t, IKBg* oldPicture) { m_oldPicture.ResetCom(oldPicture); }

std::uint32_t SfBlockFade::DelayOf(std::uint32_t rowStep, std::uint32_t columnStep, std::int32_t column,
                                   std::int32_t row) const {
    const auto rows = static_cast<std::uint32_t>(m_rows);
    const auto columns = static_cast<std::uint32_t>(m_columns);
    switch (m_direction) {
        case kUp:
            return rowStep * (rows - static_cast<std::uint32_t>(row) - 1);
        case kDown:
            return rowStep * static_cast<std::uint32_t>(row);
        case kLeft:
            return columnStep * (columns - static_cast<std::uint32_t>(column) - 1);
        case kRight:
            return columnStep * static_cast<std::uint32_t>(column);
        default:
            return 0;
    }
}

void SfBlockFade::Restart(std::uint32_t total, IKBg* oldPicture, IKBg*) {
    m_blocks.clear();
    m_blockTime = fade::TruncDouble(static_cast<double>(total) * m_timeRatio);
    m_columns = 0;
    m_rows = 0;
    // A size of 0 or less has no grid: the new scene alone is drawn.
    if (m_blockWidth <= 0 || m_blockHeight <= 0 || !oldPicture) return;
    const KLibSize extent = *oldPicture->GetExtent();
    m_columns = CellsOf(extent.width, m_blockWidth);
    m_rows = CellsOf(extent.height, m_blockHeight);
    if (m_columns <= 0 || m_rows <= 0) {
        m_columns = m_rows = 0;
        return;
    }
    const std::size_t count = static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows);
    m_blocks.resize(count);
    const std::uint32_t spare = total - static_cast<std::uint32_t>(m_blockTime);
    const std::int32_t jitterRange = m_blockTime / 20;
    const FixedModulus jitterOf(jitterRange > 0 ? static_cast<std::uint32_t>(jitterRange) : 0);
    // The delay of one row or column of the sweep.
    const std::uint32_t rowStep = spare / static_cast<std::uint32_t>(m_rows);
    const std::uint32_t columnStep = spare / static_cast<std::uint32_t>(m_columns);
    const std::array<std::int32_t, 20> durations = ShortenedTable(m_blockTime);
    const std::array<std::int32_t, 20> distances = ShortenedTable(m_drift);
    const std::array<double, 1000>& angles = DriftAngles();
    const std::array<double, 100>& spins = Spins();
    // Five draws per block, whatever their ranges, so later values do not
    // depend on the block time; all of them taken from the shared generator
    // at once, in the order the blocks are laid out.
    platform::Random15Run draws = platform::ReserveRandom15(static_cast<std::uint32_t>(count * 5));
    Block* block = m_blocks.data();
    for (std::int32_t row = 0; row < m_rows; ++row) {
        const std::int32_t y = static_cast<std::int32_t>(static_cast<std::int64_t>(row) * m_blockHeight);
        const std::int32_t bottom = AddClampedInt32(y, m_blockHeight);
        for (std::int32_t column = 0; column < m_columns; ++column, ++block) {
            // Every field written in place (a fresh Block assigned whole is
            // cleared by a string store per block first).
            block->x = static_cast<std::int32_t>(static_cast<std::int64_t>(column) * m_blockWidth);
            block->y = y;
            const std::int32_t right = AddClampedInt32(block->x, m_blockWidth);
            block->source[0] = {block->x, y};
            block->source[1] = {right, y};
            block->source[2] = {block->x, bottom};
            block->source[3] = {right, bottom};
            int draw[5];
            draws.Take(draw);
            const std::uint32_t jitter = jitterOf.Of(static_cast<std::uint32_t>(draw[0]));
            block->start = static_cast<std::int32_t>(DelayOf(rowStep, columnStep, column, row) - jitter);
            block->duration = durations[static_cast<std::size_t>(draw[1] % 20)];
            block->driftAngle = angles[static_cast<std::size_t>(draw[2] % 1000)];
            block->driftDistance = distances[static_cast<std::size_t>(draw[3] % 20)];
            block->spin = spins[static_cast<std::size_t>(draw[4] % 100)];
            block->drawn[0] = block->source[0];
            block->drawn[1] = block->drawn[2] = block->drawn[3] = KLibPoint{};
            block->alpha = 255;
        }
    }
}

void SfBlockFade::StepBlock(Block& block, std::uint32_t elapsed) const {
    const std::int64_t t64 = static_cast<std::int64_t>(elapsed) - block.start;
    const std::int32_t d = block.duration;
    // Quadratic ease-out for the moves; the full value once the block's
    // time is over, nothing before its start.
    float ease = 0.0f;
    if (t64 >= d) {
        ease = 1.0f;
    } else if (t64 >= 0) {
        const float q = static_cast<float>(t64 - d) / static_cast<float>(d);
        ease = 1.0f - q * q;
    }
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    if (block.driftDistance != 0) {
        const float distance = ease * static_cast<float>(block.driftDistance);
        const float angle = static_cast<float>(block.driftAngle);
        offsetX = TruncToInt32(fade::Sin(angle) * distance);
        offsetY = TruncToInt32(fade::Cos(angle) * distance);
    }
    const float move = static_cast<float>(m_move);
    switch (m_direction) {
        case kUp:
            offsetY = AddClampedInt32(offsetY, TruncToInt32(ease * -move));
            break;
        case kDown:
            offsetY = AddClampedInt32(offsetY, TruncToInt32(ease * move));
            break;
        case kLeft:
            offsetX = AddClampedInt32(offsetX, TruncToInt32(ease * -move));
            break;
        case kRight:
            offsetX = AddClampedInt32(offsetX, TruncToInt32(ease * move));
            break;
        default:
            break;
    }
    if (!m_rotate) {
        block.drawn[0] = {AddClampedInt32(block.x, offsetX), AddClampedInt32(block.y, offsetY)};
    } else {
        // The spin is linear in time, not eased.
        double angle = 0.0;
        if (block.spin != 0.0) {
            if (t64 >= d)
                angle = block.spin;
            else if (t64 >= 0)
                angle = block.spin * static_cast<double>(t64) / d;
        }
        const double cosine = fade::Cos(static_cast<float>(angle));
        const double sine = fade::Sin(static_cast<float>(angle));
        const std::int32_t hw = m_blockWidth / 2;
        const std::int32_t hh = m_blockHeight / 2;
        const double cx = static_cast<double>(AddClampedInt32(block.x, hw));
        const double cy = static_cast<double>(AddClampedInt32(block.y, hh));
        const double corners[4][2] = {{-static_cast<double>(hw), -static_cast<double>(hh)},
                                      {static_cast<double>(hw), -static_cast<double>(hh)},
                                      {-static_cast<double>(hw), static_cast<double>(hh)},
                                      {static_cast<double>(hw), static_cast<double>(hh)}};
        for (int i = 0; i < 4; ++i) {
            const double px = corners[i][0];
            const double py = corners[i][1];
            block.drawn[i] = {fade::TruncDouble(px * cosine - py * sine + cx + offsetX),
                              fade::TruncDouble(px * sine + py * cosine + cy + offsetY)};
        }
    }
    if (t64 >= d) {
        block.alpha = 0;
    } else if (t64 < 0) {
        block.alpha = 255;
    } else {
        const float p = static_cast<float>(t64) / static_cast<float>(d);
        block.alpha = fade::TruncToOpacity(fade::Cos(p * fade::kPi * 0.5f) * 255.0f);
    }
}

void SfBlockFade::Step(std::uint32_t, std::uint32_t elapsed, IKBg*) {
    for (Block& block : m_blocks) StepBlock(block, elapsed);
}

void SfBlockFade::End() { m_oldPicture.Reset(); }

void SfBlockFade::DrawMovedBlock(IKBg* target, const KLibRect* clip, const Block& block) const {
    KLibRect source{block.x, block.y, AddClampedInt32(block.x, m_blockWidth), AddClampedInt32(block.y, m_blockHeight)};
    if (!RectIntersect(source, source, *m_oldPicture->GetRect())) return;
    target->Blt(m_oldPicture.Get(), block.drawn[0].x, block.drawn[0].y, block.alpha, &source, nullptr, clip,
                kBltNormal);
}

void SfBlockFade::Draw(IKBg* target, const KLibRect* rect, IKBg* surface) {
    if (!target) return;
    KLibRect area = *target->GetRect();
    if (rect && !RectIntersect(area, area, *rect)) return;
    if (!m_oldPicture) {
        if (surface) target->Blt(surface, 0, 0, 255, nullptr, nullptr, &area, kBltNormal);
        return;
    }
    // Every block with the rows it may touch, and for each band the range of
    // blocks that meet it; every band draws the new picture's rows and then
    // the shown blocks meeting it, in their order, so the bands side by side
    // give the pixels of one pass.
    const std::vector<KLibRect> bands = row_bands::BandsOf(area, LeastBandRows(area.bottom - area.top));
    std::vector<BlockRows> rows;
    const std::vector<BlockRange> ranges = MeetBands(bands, rows);
    row_bands::DrawEachBand(bands, [&](std::size_t index) {
        const KLibRect& band = bands[index];
        if (m_rotate) {
            DrawQuadsOver(target, surface, band, rows, ranges[index]);
            return;
        }
        if (surface) target->Blt(surface, 0, 0, 255, nullptr, nullptr, &band, kBltNormal);
        DrawBlocksOver(target, band, rows, ranges[index]);
    });
}

std::int32_t SfBlockFade::LeastBandRows(std::int32_t frameRows) const {
    // The rows one block may reach: its height, or turned, its diagonal and
    // the row RowsOf adds on either side.
    const double side = std::max({m_blockWidth, m_blockHeight, 0});
    const double reach = m_rotate ? std::ceil(side * std::sqrt(2.0)) + 3.0 : std::max(m_blockHeight, 0);
    const double workers = std::max<std::uint32_t>(GetCPU().GetThreadNum(), 1);
    const double evenShare = std::max(frameRows, 0) / (workers * kLeastBlockBandsPerWorker);
    const double rows = std::min(reach * kBlockReachesPerBand, evenShare);
    return std::max(kLeastBlockBandRows, static_cast<std::int32_t>(rows));
}

SfBlockFade::BlockRows SfBlockFade::RowsOf(const Block& block) const {
    if (block.alpha == 0) return {INT32_MAX, INT32_MIN};
    if (!m_rotate) return {block.drawn[0].y, AddClampedInt32(block.drawn[0].y, m_blockHeight)};
    std::int32_t top = block.drawn[0].y;
    std::int32_t bottom = top;
    for (int i = 1; i < 4; ++i) {
        top = std::min(top, block.drawn[i].y);
        bottom = std::max(bottom, block.drawn[i].y);
    }
    // A row on either side beyond the corners, for the edges' rounding.
    return {AddClampedInt32(top, -1), AddClampedInt32(bottom, 2)};
}

std::vector<SfBlockFade::BlockRange> SfBlockFade::MeetBands(const std::vector<KLibRect>& bands,
                                                            std::vector<BlockRows>& rows) const {
    constexpr BlockRange kNoBlocks{SIZE_MAX, 0};
    rows.resize(m_blocks.size());
    const std::size_t pieces = std::max<std::size_t>(bands.size(), 1);
    std::vector<BlockRange> ofPiece(pieces * bands.size(), kNoBlocks);
    const auto meetPiece = [&](std::size_t piece) {
        BlockRange* ranges = ofPiece.data() + piece * bands.size();
        const std::size_t end = m_blocks.size() * (piece + 1) / pieces;
        for (std::size_t block = m_blocks.size() * piece / pieces; block < end; ++block) {
            const BlockRows& blockRows = rows[block] = RowsOf(m_blocks[block]);
            for (std::size_t band = FirstBandMet(bands, blockRows); band < bands.size() && blockRows.Meets(bands[band]);
                 ++band) {
                ranges[band].first = std::min(ranges[band].first, block);
                ranges[band].end = block + 1;
            }
        }
    };
    if (pieces == 1)
        meetPiece(0);
    else
        platform::ParallelFor(pieces, meetPiece);
    std::vector<BlockRange> ranges(bands.size(), kNoBlocks);
    for (std::size_t piece = 0; piece < pieces; ++piece)
        for (std::size_t band = 0; band < bands.size(); ++band) {
            const BlockRange& own = ofPiece[piece * bands.size() + band];
            ranges[band].first = std::min(ranges[band].first, own.first);
            ranges[band].end = std::max(ranges[band].end, own.end);
        }
    return ranges;
}

bool SfBlockFade::BlockRows::Meets(const KLibRect& band) const { return top < band.bottom && bottom > band.top; }

std::size_t SfBlockFade::FirstBandMet(const std::vector<KLibRect>& bands, const BlockRows& block) {
    const auto below = std::partition_point(bands.begin(), bands.end(),
                                            [&block](const KLibRect& band) { return band.bottom <= block.top; });
    return static_cast<std::size_t>(below - bands.begin());
}

void SfBlockFade::DrawBlocksOver(IKBg* target, const KLibRect& band, const std::vector<BlockRows>& rows,
                                 BlockRange range) const {
    for (std::size_t block = range.first; block < range.end; ++block)
        if (rows[block].Meets(band)) DrawMovedBlock(target, &band, m_blocks[block]);
}

void SfBlockFade::DrawQuadsOver(IKBg* target, IKBg* surface, const KLibRect& band, const std::vector<BlockRows>& rows,
                                BlockRange range) const {
    // The new picture's rows go to the band just before the first run of
    // blocks reaching them, not all at once before the blocks: the blocks
    // then mix over rows still in the cache, and a tall band's copy does not
    // push out the lines the blocks read. Every row is copied before any
    // block touches it, so the pixels are those of a copy first.
    std::int32_t copiedTo = band.top;
    const auto copyTo = [&](std::int32_t bottom) {
        bottom = std::min(bottom, band.bottom);
        if (bottom <= copiedTo) return;
        const KLibRect rowsToCopy{band.left, copiedTo, band.right, bottom};
        if (surface) target->Blt(surface, 0, 0, 255, nullptr, nullptr, &rowsToCopy, kBltNormal);
        copiedTo = bottom;
    };
    // The spinning blocks go to the picture in runs, in their order: one
    // call per run instead of per block. Each band makes its own blocks'
    // quads, side by side with the others.
    constexpr std::size_t kRun = 64;
    quad::QuadDraw run[kRun];
    std::size_t queued = 0;
    std::int32_t runBottom = band.top;
    for (std::size_t shown = range.first; shown < range.end; ++shown) {
        if (!rows[shown].Meets(band)) continue;
        const Block& block = m_blocks[shown];
        quad::QuadDraw& q = run[queued++];
        // The source corners lie one row up, as the blocks were always cut.
        for (int i = 0; i < 4; ++i) {
            q.source[i] = {block.source[i].x, AddClampedInt32(block.source[i].y, -1)};
            q.drawn[i] = block.drawn[i];
        }
        q.opacity = block.alpha;
        runBottom = std::max(runBottom, rows[shown].bottom);
        if (queued == kRun) {
            copyTo(runBottom);
            quad::DrawQuads(*target, *m_oldPicture, run, queued, &band, false, kBltNormal);
            queued = 0;
        }
    }
    copyTo(runBottom);
    if (queued > 0) quad::DrawQuads(*target, *m_oldPicture, run, queued, &band, false, kBltNormal);
    copyTo(band.bottom);
}
