// The strip wipe: the new scene replaces the old one line by line. Every
// pixel row or column fades in with a cosine ease over its own window, and
// the windows start one after another, so a soft edge of a chosen width
// sweeps across the screen. Blinds reverse the order of the lines inside
// each group; alternation splits each line into segments that run in
// alternate directions.
#pragma once

#include <cstdint>
#include <vector>

#include "device/display.h"
#include "director/transitions/wipe_strip.h"
#include "image/bg.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"

class SfWipe : public KLibCounted<IKFaderPlugin> {
public:
    // Direction codes; any word outside the table is kOther.
    enum Direction : std::int32_t {
        kOther = 0,
        kUp = 1,      // rows, from the bottom upwards
        kLeft = 2,    // columns, from the right edge
        kRight = 3,   // columns, from the left edge
        kDown = 4,    // rows, from the top downwards
        kBothH = 5,   // columns, from both sides to the centre
        kBothV = 6,   // rows, from top and bottom to the centre
        kBothH2 = 7,  // columns, from the centre to both sides
        kBothV2 = 8,  // rows, from the centre to top and bottom
    };

    // width: soft-edge width in lines (below 1 gives a hard edge); the
    // direction word compares exactly ("up", "left", "right", "down",
    // "both_h", "both_v", "both_h2", "both_v2"); blinds: lines per blind, 0
    // for none; alternation: segment length along a line, 0 for none.
    SfWipe(std::int32_t width, const char* direction, std::int32_t blinds, std::int32_t alternation);
    ~SfWipe() override;

    static std::int32_t DirectionOf(const char* word);

    std::uint32_t GetKind() override { return 0x3001; }
    // Keeps the old picture.
    void Begin(std::uint32_t total, IKBg* oldPicture) override;
    // Lays the strips out for the old picture's size and the total time.
    void Restart(std::uint32_t total, IKBg* oldPicture, IKBg* surface) override;
    void Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) override;
    // Drops the old picture; the strips stay until the next Restart.
    void End() override;
    void Draw(IKBg* target, const KLibRect* rect, IKBg* surface) override;

    // Appends one run of `count` lines from line `start`, each `length`
    // pixels long, timed over `total` ms; reverse runs the lines from the
    // start line on, otherwise from the far end.
    void AddStrips(std::int32_t start, std::int32_t count, std::int32_t length, bool reverse, bool horizontal,
                   std::uint32_t total);

    // The old picture, then every strip by its own blit: the plain form of
    // Draw, which mixes the lines' levels row by row instead (same pixels).
    void DrawEachStrip(IKBg* target, const KLibRect* rect, IKBg* surface);

    // For tests.
    const std::vector<WipeStrip>& GetStrips() const { return m_strips; }
    // Whether the layout's strips are mixed row by row: 1 column strips, 2
    // row strips, 0 one blit per strip.
    std::int32_t GetRowMixing() const { return m_lines; }
    std::int32_t GetDirection() const { return m_direction; }
    bool IsHorizontal() const { return m_horizontal; }
    std::int32_t GetWidth() const { return m_width; }
    std::int32_t GetBlinds() const { return m_blinds; }
    std::int32_t GetAlternation() const { return m_alternation; }

protected:
    // The strips of the direction table for a picture of `extent`.
    void LayOutStrips(const KLibSize& extent, std::uint32_t total);
    void StepStrips(std::uint32_t elapsed);
    // The old picture, then the strips of the current one.
    void DrawStrips(IKBg* target, const KLibRect* rect, IKBg* surface);

private:
    enum Lines : std::int32_t { kByBlits = 0, kColumnLines = 1, kRowLines = 2 };

    // Strips of one pixel line are drawn row by row, every pixel mixed by the
    // level of the strip that covers it: column strips come in bands of
    // equal segments (per band, the strip of every column), row strips are
    // listed per row. Strips before them (the whole-picture strip) are
    // drawn by blits.
    void IndexStrips(const KLibSize& extent);
    bool IndexColumnStrips(const KLibSize& extent, std::size_t first);
    bool IndexRowStrips(const KLibSize& extent, std::size_t first);
    bool CanMixRows(IKBg* target, IKBg* surface);
    // The levels of row y's pixels from left to right (exclusive).
    void FillRowLevels(std::int32_t y, std::int32_t left, std::int32_t right);
    void MixRows(IKBg* target, const KLibRect* rect, IKBg* surface, bool fromOldPicture);

protected:
    ref_ptr<IKBg> m_oldPicture;
    bool m_horizontal = false;
    std::int32_t m_direction = kOther;
    std::int32_t m_width = 1;
    std::int32_t m_blinds = 0;
    std::int32_t m_alternation = 0;
    std::vector<WipeStrip> m_strips;

private:
    KLibSize m_layoutExtent{};
    std::int32_t m_lines = kByBlits;
    std::size_t m_leadingStrips = 0;          // strips before the line strips, drawn by blits
    std::int32_t m_bandHeight = 0;            // rows of one band of column segments
    std::vector<std::int32_t> m_columnStrip;  // band x width strip numbers, -1 for none
    std::vector<std::int32_t> m_rowStart;     // per row, its first entry in m_rowStrip (height + 1)
    std::vector<std::int32_t> m_rowStrip;     // the strips of each row, left to right
    std::vector<std::uint8_t> m_levelRow;
};
