// The default scene transition: the old screen blends into the newly drawn
// one over the time, plainly or through a rule picture whose grey values
// order the pixels in time (bright ones turn first) with a soft edge.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "device/display.h"
#include "image/alpha_map.h"
#include "image/bg.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"

class SfCrossFade : public KLibCounted<IKFaderPlugin> {
public:
    static constexpr std::uint32_t kKind = 0xE001;

    // The plain blend; easing as EaseInt's kinds.
    explicit SfCrossFade(std::int32_t easing = 4);
    // Through a ready rule map (held with a new reference); a null map gives
    // the plain blend. Softness 0 acts as 1; a null offset is (0, 0).
    SfCrossFade(IKAlphaMap* rule, std::uint8_t softness, bool reverse, const KLibPoint* offset, std::int32_t easing);
    // Through a rule map made from a picture's grey values.
    SfCrossFade(IKBg* rulePicture, std::uint8_t softness, bool reverse, const KLibPoint* offset, std::int32_t easing);
    ~SfCrossFade() override;

    // Easing 4, offset (0, 0), the table cleared, level 0, softness 16,
    // reverse off.
    void ResetParameters();

    std::uint32_t GetKind() override { return kKind; }
    void Begin(std::uint32_t total, IKBg* oldPicture) override;
    void Restart(std::uint32_t, IKBg*, IKBg*) override {}
    void Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) override;
    void End() override;
    // Blends the rectangle, cut to what the target, the old and the new
    // picture all hold, in row bands over the processor's workers.
    void Draw(IKBg* target, const KLibRect* rect, IKBg* surface) override;

    // A rule of any size tiled over width x height from the offset, wrapping
    // at its right and bottom edges; empty when the map cannot be made.
    static ref_ptr<IKAlphaMap> FitRule(IKAlphaMap* rule, std::int32_t width, std::int32_t height, KLibPoint offset);
    // The rows [top, bottom) cut into at most `bandCount` bands of equal
    // height, the last reaching bottom: (first row, row count) each.
    static std::vector<std::pair<std::int32_t, std::int32_t>> SplitBands(std::int32_t top, std::int32_t bottom,
                                                                        std::uint32_t bandCount);
    // How many bands a pass over `rows` rows is cut into for `workers`
    // threads: one for a single thread; else kBandsPerWorker for each, but
    // none of fewer than `leastRows` rows (one band at least). More bands
    // than workers, handed out as the threads come, let a worker the
    // scheduler has paused hold the pass back by one small band rather
    // than by its whole share while the calling thread waits for it.
    static std::uint32_t BandCount(std::uint32_t workers, std::int32_t rows, std::int32_t leastRows);
    static constexpr std::uint32_t kBandsPerWorker = 8;
    // The shortest band Draw cuts: a few pixel rows' work still far above
    // what handing one band out costs.
    static constexpr std::int32_t kLeastDrawBandRows = 16;

    // For tests.
    std::uint8_t GetLevel() const { return m_level; }
    const std::array<std::uint16_t, 256>& GetTable() const { return m_table; }
    IKAlphaMap* GetWorkingRule() const { return m_rule.Get(); }
    std::uint8_t GetSoftness() const { return m_softness; }
    bool IsReverse() const { return m_reverse != 0; }
    std::int32_t GetEasing() const { return m_easing; }
    // The rule handed to the constructor, until Begin takes it.
    IKAlphaMap* GetGivenRule() const { return m_givenRule.Get(); }

protected:
    // The old picture's weight for every rule value at level L.
    void BuildTable(std::uint8_t level);
    // Blend of the band rows, plainly or through the working rule.
    void DrawRows(IKBg* target, const KLibRect& rect, IKBg* surface);
    void DrawRuleRows(IKBg* target, const KLibRect& rect, IKBg* surface);

private:
    // The rectangle cut to every picture the blend reads or writes.
    bool ClipToPictures(IKBg* target, IKBg* surface, KLibRect& rect);
    void SetRule(IKAlphaMap* rule, std::uint8_t softness, bool reverse, const KLibPoint* offset);

    std::int32_t m_easing;
    std::uint8_t m_level = 0;
    ref_ptr<IKBg> m_oldPicture;
    ref_ptr<IKAlphaMap> m_rule;
    ref_ptr<IKAlphaMap> m_givenRule;
    KLibPoint m_offset;
    std::array<std::uint16_t, 256> m_table{};
    std::uint8_t m_softness = 16;
    std::uint8_t m_reverse = 0;
};
