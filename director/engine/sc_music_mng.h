// The director's music job: carries out a change of the music level that a
// page asks for, and lowers the music by the depth that the system-command
// job hands it while a voice plays.
//
// The music manager's track volume is the job's alone: it takes
// (level - lowering), clamped to -10000 ... 0, where level is the running
// fade's value, else the last fade's to level (0 before the first fade).
// The music manager's own volume stays the observe job's, so the two never
// fight over one value.
#pragma once

#include <cstdint>

#include "kernel/job.h"
#include "kernel/time_counter.h"

struct IKMusicMng;

class KLibScMusicMng : public KLibJob {
public:
    KLibScMusicMng();
    ~KLibScMusicMng() override;

    // A level change from one attenuation to another (hundredths of a
    // decibel, 0 full, -10000 silent) over a time in ms, run in Exec.
    void StartFade(std::int32_t from, std::int32_t to, std::int32_t timeMs);
    // Ends a change: the to level at once.
    void FinishFade();
    bool IsFading() const { return m_timer.GetState() == 1; }

    // The depth (hundredths of a decibel, 0 ... 10000) the music is lowered
    // by under voices; the system-command job sets it every frame. A changed
    // depth reaches the music manager at once.
    void SetLowering(std::int32_t depth);
    std::int32_t GetLowering() const { return m_lowering; }

    // Per frame: the running fade's level.
    void Exec() override;

    // The music manager to set; null returns to the published one.
    void SetMusicManager(IKMusicMng* music) { m_music = music; }

    std::int32_t GetTargetLevel() const { return m_to; }
    std::int32_t GetStartLevel() const { return m_from; }
    std::int32_t GetFadeTime() const { return m_timeMs; }
    // The level the track volume follows now, before the lowering.
    std::int32_t GetLevel() const { return m_level; }

private:
    std::int32_t FadeLevel(std::int32_t elapsed) const;
    void ApplyTrackVolume();

    KLibTimeCounter m_timer;
    std::int32_t m_from = 0;
    std::int32_t m_to = 0;
    std::int32_t m_timeMs = 0;
    std::int32_t m_level = 0;
    std::int32_t m_lowering = 0;
    IKMusicMng* m_music = nullptr;
};
