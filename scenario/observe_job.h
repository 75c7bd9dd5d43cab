// The player's per-frame observer: a job under the root job (key 0) for the
// player's whole life, which turns input and settings into the state the
// game reads (skip mode, auto play, volumes, cursor, screen capture).
#pragma once

#include <cstdint>

#include "kernel/job.h"
#include "scenario/scenario.h"

struct IKCDBNode;

// Skip modes the observer stores for IKScPlayer::GetSkipMode; the director's
// page wait decides what each does.
inline constexpr std::int32_t kScSkipNone = 0;
inline constexpr std::int32_t kScSkipNextPage = 1;   // push or next page, or a request pending
inline constexpr std::int32_t kScSkipShift = 2;      // Shift held
inline constexpr std::int32_t kScSkipControl = 3;    // control skip held
inline constexpr std::int32_t kScSkipToMenu = 5;     // skip to the next menu in progress

// Attenuation of a silenced sound, in hundredths of a decibel.
inline constexpr std::int32_t kScSilentVolume = -10000;

// A volume setting of the configuration (-10 silent ... 0 full; values
// outside are clamped) as a device attenuation in hundredths of a decibel,
// on a logarithmic curve: -10000, -2500, -1748, ... -115, 0.
std::int32_t ToAttenuation(std::int32_t setting);

class KLibScenario::ObserveJob : public KLibJob {
public:
    // The owner is borrowed: the player holds the job and clears the owner
    // before it lets the job go.
    explicit ObserveJob(KLibScenario* owner) : m_owner(owner) {}

    void OnActivate() override {}
    // The frame's observations, in order: skip mode, end of auto play,
    // volumes, cursor to a newly focused control, cursor hiding, screen
    // capture. Each step that needs a device skips while it is not published.
    void Exec() override;
    void KillThread() override {}

    KLibScenario* GetOwner() const { return m_owner; }
    void ClearOwner() { m_owner = nullptr; }
    KLibJob* GetLastFocus() const { return m_lastFocus; }

private:
    void ObserveSkipMode(IKCDBNode* system, KLibJob* focus);
    // The skip-to-menu switch's part of the skip mode.
    std::int32_t ObserveSkipToMenu(IKCDBNode* system, std::int32_t mode);
    void EndAutoPlay(IKCDBNode* system);
    void ApplyVolumes(IKCDBNode* config);
    void FollowFocus(IKCDBNode* config, KLibJob* focus);
    void ApplyCursorHiding(IKCDBNode* config);
    void CaptureOnKey();

    KLibScenario* m_owner;
    // The sprite that held the input focus in the previous frame; only
    // compared, never used.
    KLibJob* m_lastFocus = nullptr;
    // The "stop" request went out for the skip-to-menu switch being off, and
    // the switch has not been seen on since. A post replaces the pending
    // request, so repeating it every frame would drop every other request.
    bool m_skipToMenuStopPosted = false;
};
