#include "director/engine/sc_music_mng.h"

#include "device/sound.h"
#include "director/engine/published.h"
#include "kernel/service_ids.h"

KLibScMusicMng::KLibScMusicMng() { m_timer.Reset(0, 0); }

KLibScMusicMng::~KLibScMusicMng() = default;

void KLibScMusicMng::StartFade(std::int32_t from, std::int32_t to, std::int32_t timeMs) {
    m_from = from;
    m_to = to;
    m_timeMs = timeMs;
    m_timer.Reset(0, 1);
    ApplyTarget();
}

void KLibScMusicMng::FinishFade() {
    m_timer.Reset(0, 0);
    ApplyTarget();
}

void KLibScMusicMng::ApplyTarget() {
    if (m_music) {
        m_music->SetTrackVolume(m_to);
        return;
    }
    if (ref_ptr<IKMusicMng> music = PublishedService<IKMusicMng>(IID_IKMusicMng)) music->SetTrackVolume(m_to);
}
