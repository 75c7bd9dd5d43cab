// The player's per-frame observer: a job under the root job (key 0) for the
// player's whole life, which turns input and settings into the state the
// game reads (skip mode, auto play, volumes, cursor, screen capture).
#pragma once

#include "kernel/job.h"
#include "scenario/scenario.h"

class KLibUISprite;

class KLibScenario::ObserveJob : public KLibJob {
public:
    // The owner is borrowed: the player holds the job and clears the owner
    // before it lets the job go.
    explicit ObserveJob(KLibScenario* owner) : m_owner(owner) {}

    void OnActivate() override {}
    // Nothing yet: the frame's observations come with the project loading.
    void Exec() override {}
    void KillThread() override {}

    KLibScenario* GetOwner() const { return m_owner; }
    void ClearOwner() { m_owner = nullptr; }
    KLibUISprite* GetLastFocus() const { return m_lastFocus; }

private:
    KLibScenario* m_owner;
    // The sprite that held the input focus in the previous frame; only
    // compared, never used.
    KLibUISprite* m_lastFocus = nullptr;
};
