// The block transition: the old screen cut into square blocks over the new
// scene. Each block, at its own moment, drifts off in a random direction
// (and along the sweep, when one is given), optionally spins, and fades out.
// Blocks start in a sweep across the screen or, without a direction, all at
// about the same time with a small random jitter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/display.h"
#include "image/bg.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"

class SfBlockFade final : public KLibCounted<IKFaderPlugin> {
public:
    enum Direction : std::int32_t { kNone = 0, kUp = 1, kDown = 2, kLeft = 3, kRight = 4 };

    struct Block {
        std::int32_t x = 0;  // top-left corner in the old picture
        std::int32_t y = 0;
        std::int32_t duration = 0;  // ms
        std::int32_t start = 0;     // ms after the beginning; may be negative
        KLibPoint source[4];        // top-left, top-right, bottom-left, bottom-right
        double driftAngle = 0.0;    // radians
        std::int32_t driftDistance = 0;
        double spin = 0.0;   // the largest rotation, radians
        KLibPoint drawn[4];  // without rotation only the first is computed
        std::uint8_t alpha = 255;
    };

    // The direction word compares without regard to letter case ("up",
    // "down", "left", "right"); any other, also null, is no direction. The
    // time ratio is clamped to 0 to 1.
    SfBlockFade(std::int32_t size, std::int32_t move, std::int32_t drift, double timeRatio, bool rotate,
                const char* direction);
    ~SfBlockFade() override;

    std::uint32_t GetKind() override { return 0x3001; }
    void Begin(std::uint32_t total, IKBg* oldPicture) override;
    // Builds the blocks anew from the old picture's size and fresh draws of
    // platform::Random15.
    void Restart(std::uint32_t total, IKBg* oldPicture, IKBg* surface) override;
    void Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) override;
    void End() override;
    void Draw(IKBg* target, const KLibRect* rect, IKBg* surface) override;

    // For tests.
    const std::vector<Block>& GetBlocks() const { return m_blocks; }
    std::int32_t GetBlockTime() const { return m_blockTime; }
    std::int32_t GetColumns() const { return m_columns; }
    std::int32_t GetRows() const { return m_rows; }
    std::int32_t GetDirection() const { return m_direction; }
    double GetTimeRatio() const { return m_timeRatio; }
    std::int32_t GetBlockWidth() const { return m_blockWidth; }
    std::int32_t GetMove() const { return m_move; }
    std::int32_t GetDrift() const { return m_drift; }
    bool IsRotating() const { return m_rotate; }

private:
    // The sweep's delay of a block, from the delay of one row and of one
    // column.
    std::uint32_t DelayOf(std::uint32_t rowStep, std::uint32_t columnStep, std::int32_t column, std::int32_t row) const;
    void DrawMovedBlock(IKBg* target, const KLibRect* clip, const Block& block) const;
    // The rows [top, bottom) a block may touch; none for a block not shown.
    struct BlockRows {
        std::int32_t top;
        std::int32_t bottom;
        bool Meets(const KLibRect& band) const;
    };
    BlockRows RowsOf(const Block& block) const;
    // The least height of the bands a frame of `frameRows` rows is drawn
    // in, from the rows a block may reach and the number of workers.
    std::int32_t LeastBandRows(std::int32_t frameRows) const;
    // The blocks [first, end) among which lie all that meet a band.
    struct BlockRange {
        std::size_t first;
        std::size_t end;
    };
    // Every block's rows into `rows`, and the range of blocks meeting each
    // band, worked out side by side in pieces of the block list.
    std::vector<BlockRange> MeetBands(const std::vector<KLibRect>& bands, std::vector<BlockRows>& rows) const;
    // The first of the bands (top to bottom) that does not lie wholly above
    // the block.
    static std::size_t FirstBandMet(const std::vector<KLibRect>& bands, const BlockRows& block);
    // The blocks of `range` that meet the band, in order, clipped to it.
    void DrawBlocksOver(IKBg* target, const KLibRect& band, const std::vector<BlockRows>& rows,
                        BlockRange range) const;
    // The new picture (if any) and the spinning blocks of `range` meeting
    // the band, clipped to it.
    void DrawQuadsOver(IKBg* target, IKBg* surface, const KLibRect& band, const std::vector<BlockRows>& rows,
                       BlockRange range) const;
    void StepBlock(Block& block, std::uint32_t elapsed) const;

    ref_ptr<IKBg> m_oldPicture;
    std::int32_t m_blockWidth;
    std::int32_t m_blockHeight;
    std::int32_t m_move;
    std::int32_t m_drift;
    std::int32_t m_blockTime = 0;
    bool m_rotate;
    double m_timeRatio;
    std::int32_t m_direction;
    std::int32_t m_columns = 0;
    std::int32_t m_rows = 0;
    std::vector<Block> m_blocks;
};
