// The message window's wait cursor: after a page's text is complete it shows
// the waiting animation (pattern 0), or, while auto-play runs, the auto-play
// animation (pattern 1), whose frames run faster or slower with
// "control/autoplay_speed".
//
// A pattern is a stack of animated pictures, each a horizontal strip whose
// "pat" layer has one entry per frame with the frame's duration in
// milliseconds as its option. The cursor keeps every pattern it has built;
// switching patterns detaches and re-hangs their sprites, so each animation
// goes on from the frame it had reached. A picture without "pat" entries
// shows its first cell and does not animate.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "sprite/sprite.h"

class KLibSpriteBg;
struct IKCDBDataLong;

// Pattern id to picture names, bottom to top.
const std::map<std::int32_t, std::vector<const char*>>& WaitCursorPatternTable();

class AvgWaitCursor : public KLibSprite {
public:
    static constexpr std::int32_t kPatternWait = 0;
    static constexpr std::int32_t kPatternAutoPlay = 1;

    // One animated picture of a pattern.
    struct PatternRecord {
        ref_ptr<KLibSpriteBg> sprite;
        // Elapsed time of the shown frame; its state is the frame number.
        KLibTimeCounter timer;
        std::vector<std::int32_t> durations;
        // "control/autoplay_speed" + 5 while auto-play runs.
        std::int32_t speed = 5;
    };
    using PatternCache = std::map<std::int32_t, std::vector<PatternRecord>>;

    AvgWaitCursor();
    ~AvgWaitCursor() override;

    // Follows auto-play's state and advances the shown pattern's frames.
    void Exec() override;
    // The size of the shown pattern's first picture; without a pattern the
    // cursor's own.
    KLibSize* GetSizePtr() override;

    // Hangs the pattern's sprites under the cursor, building the pattern on
    // first use; the cache's end for an id the table does not hold.
    PatternCache::iterator SetPattern(std::int32_t id);
    std::int32_t GetPatternId() const { return m_patternId; }

    // The factor a frame's duration is scaled by at the speed: 1 at 5 (the
    // default setting 0), 0.16 more or less for each step of the setting.
    static double SpeedFactor(std::int32_t speed);
    // The frame's duration at the speed, truncated and saturated to 32 bits.
    static std::int32_t ScaledDuration(std::int32_t duration, std::int32_t speed);

private:
    void SwitchPattern(std::int32_t id);
    static void Advance(PatternRecord& record);
    PatternRecord BuildRecord(const char* pictureName);
    std::int32_t AutoPlayState();
    std::int32_t AutoPlaySpeedSetting();

    PatternCache m_cache;
    PatternCache::iterator m_current;
    std::int32_t m_patternId = -1;
    ref_ptr<IKCDBDataLong> m_speed;
    ref_ptr<IKCDBDataLong> m_state;
};
