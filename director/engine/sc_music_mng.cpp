#include "director/engine/sc_music_mng.h"

#include <algorithm>

#include "device/sound.h"
#include "director/engine/published.h"
#include "kernel/frame_activity.h"
#include "kernel/numeric.h"
#include "kernel/service_ids.h"

namespace {

constexpr std::int64_t kSilentLevel = -10000;
constexpr std::int64_t kFullLevel = 0;

}  // namespace

KLibScMusicMng::KLibScMusicMng() { m_timer.Reset(0, 0); }

KLibScMusicMng::~KLibScMusicMng() = default;

void KLibScMusicMng::StartFade(std::int32_t from, std::int32_t to, std::int32_t timeMs) {
    m_from = from;
    m_to = to;
    m_timeMs = timeMs;
    m_timer.Reset(0, 1);
}

void KLibScMusicMng::FinishFade() {
    m_timer.Reset(0, 0);
    m_level = m_to;
    ApplyTrackVolume();
}

void KLibScMusicMng::SetLowering(std::int32_t depth) {
    if (depth == m_lowering) return;
    m_lowering = depth;
    ApplyTrackVolume();
}

void KLibScMusicMng::Exec() {
    if (!IsFading()) return;
    // The level moves every frame of the fade.
    frame_activity::NoteBusy();
    const auto elapsed = static_cast<std::int32_t>(m_timer.GetTime());
    m_level = FadeLevel(elapsed);
    ApplyTrackVolume();
    // The frame in which the time is exactly reached has set the to level;
    // the fade ends in the first frame past it.
    if (elapsed > m_timeMs) m_timer.Reset(0, 0);
}

std::int32_t KLibScMusicMng::FadeLevel(std::int32_t elapsed) const {
    if (m_from == m_to) return m_from;
    if (m_timeMs <= elapsed) return m_to;
    if (elapsed < 0) return m_from;
    const float f = static_cast<float>(elapsed) / static_cast<float>(m_timeMs);
    const float level = (1.0f - f) * static_cast<float>(m_from) + f * static_cast<float>(m_to);
    // Near the ends of the range the sum may round past them.
    return TruncToInt32(level);
}

void KLibScMusicMng::ApplyTrackVolume() {
    // Both values may come from a script: subtract wide, then clamp.
    const std::int64_t wanted = static_cast<std::int64_t>(m_level) - m_lowering;
    const auto volume = static_cast<std::int32_t>(std::clamp(wanted, kSilentLevel, kFullLevel));
    if (m_music) {
        m_music->SetTrackVolume(volume);
        return;
    }
    if (ref_ptr<IKMusicMng> music = PublishedService<IKMusicMng>(IID_IKMusicMng)) music->SetTrackVolume(volume);
}
