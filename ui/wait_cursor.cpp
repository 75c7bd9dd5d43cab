/*
 * Animates a wait cursor made of one or more pictures. Each Exec reads the auto-play state,
 * switches to the matching set of pictures and moves every picture of that set on by its own timer
 * and duration list. Sets are built on first use and kept in m_cache; m_current points into it,
 * with the end iterator standing for no set. Switching only detaches and re-attaches sprites, so a
 * hidden set keeps its records and timers.
 */
#include "ui/wait_cursor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "data/cdb_node.h"
#include "image/bg_helpers.h"
#include "kernel/frame_activity.h"
#include "kernel/numeric.h"
#include "kernel/string_util.h"
#include "scenario/sc_player.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "scenario/scenario_player.h"

namespace {

// Pictures are loaded as every widget picture is, kept in the shared cache.
constexpr std::int32_t kWaitCursorLoadFlags = 5;
// The speed of a record at the default setting 0.
constexpr std::int32_t kNormalSpeed = 5;

// A double truncated toward zero into 32 bits, stopping at the range's ends;
// NaN gives 0.
std::int32_t TruncToInt32(double value) {
    // NaN fails both range tests below and would reach the cast, where the result is undefined.
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The tree matters only for the first look-up; afterwards the held value is returned whatever tree
// is passed, or none.
IKCDBDataLong* WaitCursorHeldValue(ref_ptr<IKCDBDataLong>& held, IKCDBNode* tree, const char* path) {
    if (!held && tree) held.ResetCom(tree->GetOrCreateLong(path));
    return held.Get();
}

}  // namespace

const std::map<std::int32_t, std::vector<const char*>>& WaitCursorPatternTable() {
    static const std::map<std::int32_t, std::vector<const char*>> table{
        {AvgWaitCursor::kPatternWait, {"parts/frame/waitcur.png"}},
        {AvgWaitCursor::kPatternAutoPlay,
         {"parts/frame/waitcur.png", "parts/frame/waitcur_auto.png", "parts/frame/waitcur_auto2.png"}},
    };
    return table;
}

// m_cache must be declared before m_current, or end() would be called on a map not yet
// constructed. Inserting into a std::map leaves this iterator valid.
AvgWaitCursor::AvgWaitCursor() : m_current(m_cache.end()) {}

AvgWaitCursor::~AvgWaitCursor() = default;

// The factor stretches durations, so a higher number runs slower: 0 gives 0.2, 5 gives 1 and 10
// gives 1.8. Below -1 it turns negative.
double AvgWaitCursor::SpeedFactor(std::int32_t speed) { return (speed / 5.0) * 0.8 + 0.2; }

std::int32_t AvgWaitCursor::ScaledDuration(std::int32_t duration, std::int32_t speed) {
    return TruncToInt32(SpeedFactor(speed) * duration);
}

std::int32_t AvgWaitCursor::AutoPlayState() {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBDataLong* state = WaitCursorHeldValue(m_state, player ? player->GetSystemRoot() : nullptr, "avg/auto_play/state");
    return state ? state->Get() : 0;
}

std::int32_t AvgWaitCursor::AutoPlaySpeedSetting() {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBDataLong* speed = WaitCursorHeldValue(m_speed, player ? player->GetConfigNode() : nullptr, "control/autoplay_speed");
    return speed ? speed->Get() : 0;
}

void AvgWaitCursor::SwitchPattern(std::int32_t id) {
    if (m_patternId == id) return;
    if (m_current != m_cache.end())
        for (PatternRecord& record : m_current->second)
            if (record.sprite) record.sprite->Detach();
    m_patternId = id;
    m_current = SetPattern(id);
}

void AvgWaitCursor::Exec() {
    if (AutoPlayState() != 1) {
        SwitchPattern(kPatternWait);
    } else {
        SwitchPattern(kPatternAutoPlay);
        if (m_current != m_cache.end()) {
            // Setting 0 becomes speed 5, which leaves durations unscaled. The wait pattern is not
            // touched here and keeps the kNormalSpeed from BuildRecord.
            const std::int32_t speed = AddClampedInt32(AutoPlaySpeedSetting(), kNormalSpeed);
            for (PatternRecord& record : m_current->second) record.speed = speed;
        }
    }
    if (m_current == m_cache.end()) return;
    for (PatternRecord& record : m_current->second) Advance(record);
}

void AvgWaitCursor::Advance(PatternRecord& record) {
    if (record.durations.empty()) return;
    const auto count = static_cast<std::int32_t>(record.durations.size());
    // The timer's state holds the index of the shown picture; an index outside the list falls back
    // to 0.
    std::int32_t frame = record.timer.GetState();
    if (frame < 0 || frame >= count) frame = 0;
    std::int64_t elapsed = record.timer.GetTime();
    std::int64_t duration = ScaledDuration(record.durations[static_cast<std::size_t>(frame)], record.speed);
    // The test is strict: a duration of 100 ends at 101, hence the 1 added to the due time below,
    // which at elapsed 40 asks for 61. One call moves on by one picture at most, and time beyond
    // the duration is dropped.
    if (elapsed > duration) {
        frame = frame + 1 < count ? frame + 1 : 0;
        record.timer.Reset(0, frame);
        if (record.sprite) record.sprite->SetPattern(frame);
        elapsed = 0;
        duration = ScaledDuration(record.durations[static_cast<std::size_t>(frame)], record.speed);
    }
    // The next picture is due once the shown one's duration has passed: a
    // frame then, however long the frames between may wait.
    frame_activity::NoteDueIn(static_cast<std::uint32_t>(std::clamp<std::int64_t>(duration - elapsed + 1, 0, INT32_MAX)));
}

AvgWaitCursor::PatternRecord AvgWaitCursor::BuildRecord(const char* pictureName) {
    PatternRecord record;
    ref_ptr<IKBg> picture = LoadBg(pictureName, kWaitCursorLoadFlags);
    if (SUCCEEDED(CreateSpriteBg(record.sprite)) && record.sprite) {
        record.sprite->SetBg(picture.Get());
        record.sprite->SetPattern(0);
        record.sprite->SetPositionXYZ(0, 0, 0);
        // Its pictures change only on the steps it tells the frame step of.
        record.sprite->SetChangesOnSchedule(true);
        AddChild(record.sprite.Get(), 0);
    }
    KLibBgInfo info(picture.Get());
    // There is one duration per "pat" layer. A picture without such layers gets an empty list, and
    // Advance leaves it still.
    const std::int32_t frames = info.GetLayerCount("pat");
    for (std::int32_t i = 0; i < frames; ++i) {
        const char* option = info.GetLayerOption("pat", i);
        record.durations.push_back(DecimalValue(option ? option : ""));
    }
    record.timer.Reset(0, 0);
    record.speed = kNormalSpeed;
    return record;
}

AvgWaitCursor::PatternCache::iterator AvgWaitCursor::SetPattern(std::int32_t id) {
    auto cached = m_cache.find(id);
    if (cached != m_cache.end()) {
        for (PatternRecord& record : cached->second)
            if (record.sprite && !record.sprite->HasParent()) AddChild(record.sprite.Get(), 0);
        return cached;
    }
    const auto& table = WaitCursorPatternTable();
    const auto names = table.find(id);
    if (names == table.end()) return m_cache.end();
    // The entry stays even if a picture or sprite could not be made, so it is not built again.
    std::vector<PatternRecord>& records = m_cache[id];
    for (const char* name : names->second) records.push_back(BuildRecord(name));
    return m_cache.find(id);
}

// The first picture's size stands for the whole set, even if others are larger; without a current
// sprite the base class answers.
KLibSize* AvgWaitCursor::GetSizePtr() {
    if (m_current != m_cache.end() && !m_current->second.empty() && m_current->second.front().sprite)
        return m_current->second.front().sprite->GetSizePtr();
    return KLibSprite::GetSizePtr();
}
