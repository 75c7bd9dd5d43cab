// The director's music job: carries out a change of the music level that a
// page asks for. This simple form sets the level at once.
#pragma once

#include <cstdint>

#include "kernel/job.h"
#include "kernel/time_counter.h"

struct IKMusicMng;

class KLibScMusicMng : public KLibJob {
public:
    KLibScMusicMng();
    ~KLibScMusicMng() override;

    // A level change from one attenuation to another over a time; the music
    // manager's track volume takes the target level at once.
    void StartFade(std::int32_t from, std::int32_t to, std::int32_t timeMs);
    // Ends a change: the target level at once.
    void FinishFade();

    // The music manager to set; null returns to the published one.
    void SetMusicManager(IKMusicMng* music) { m_music = music; }

    std::int32_t GetTargetLevel() const { return m_to; }
    std::int32_t GetStartLevel() const { return m_from; }
    std::int32_t GetFadeTime() const { return m_timeMs; }

private:
    void ApplyTarget();

    KLibTimeCounter m_timer;
    std::int32_t m_from = 0;
    std::int32_t m_to = 0;
    std::int32_t m_timeMs = 0;
    IKMusicMng* m_music = nullptr;
};
