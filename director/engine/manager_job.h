// The director's system-command job: hangs under the scene sprite while the
// director is started. Every frame it turns the system keys newly pressed
// into named requests for the player (none while a request handler runs),
// and lowers the music while a page voice plays when the configuration's
// "sound/music_over_voice" asks for it.
//
// The lowering is a depth handed to the director's music job, which takes it
// off the music's track volume; the music manager's own volume stays the
// observe job's alone, so the two never write one value.
#pragma once

#include <cstdint>

#include "director/engine/sc_director.h"
#include "kernel/job.h"
#include "kernel/time_counter.h"

struct IKInput;

class KLibScDirector::ManagerJob : public KLibJob {
public:
    // Phases of the music lowering, held in the voice timer's state; they
    // run idle -> lowering -> lowered -> restoring -> idle.
    static constexpr std::int32_t kIdle = 0;
    static constexpr std::int32_t kLowered = 1;
    static constexpr std::int32_t kLowering = 2;
    static constexpr std::int32_t kRestoring = 3;
    // How deep the music goes under a voice (hundredths of a decibel) and
    // how long each ramp takes.
    static constexpr std::int32_t kLoweringDepth = 1000;
    static constexpr std::int32_t kRampMs = 700;
    // History keys pressed this soon after a next-page press are taken for
    // a turn of the wheel that went on too far.
    static constexpr std::uint32_t kHistoryGuardMs = 300;

    // The director is borrowed: it owns the job.
    explicit ManagerJob(KLibScDirector* director);
    ~ManagerJob() override;

    KLibScDirector* GetDirector() const { return m_director; }

    // The frame's work: system keys, then the music under voices. Nothing
    // at all without a player.
    void Exec() override;

    std::int32_t GetLoweringPhase() const { return m_voiceTimer.GetState(); }
    // The depth the music is lowered by now: 0 ... kLoweringDepth.
    std::int32_t GetLowering() const { return m_lowering; }

private:
    // Skip to the next choice: starting it on the tab-skip action, stopping
    // it on any press.
    void CheckSkipToMenu(IKScPlayer& player, IKInput& input);
    // The first system action newly pressed posts its request.
    void CheckSystemKeys(IKScPlayer& player, IKInput& input);
    // Whether the configuration lowers the music and a voice plays now.
    bool IsVoiceLoweringMusic(IKScPlayer& player) const;
    void AdvanceLowering(bool voicePlaying);
    // The depth to the director's music job.
    void HandLowering();

    KLibScDirector* m_director;
    KLibTimeCounter m_voiceTimer;
    std::int32_t m_lowering = 0;
    KLibTimeCounter m_pageKeyTimer;
};
