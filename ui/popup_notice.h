// Short notices that need no answer ("セーブしました。" and the like): shown
// near the top right of the screen, stacked downwards, kept for the time the
// caller chose (counted only while they stand still), then slid up out of
// the screen, the oldest first, while the others move up into its place.
//
// One queue, AvgPopupMng2, per process: the game's start-up hangs it under
// the root job and publishes it; ShowPopup posts to it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "kernel/job.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "sprite/sprite.h"

class KLibSpriteBg;
class KLibTextSprite;

class AvgPopupWindow2 : public KLibSprite {
public:
    // Move timer states.
    static constexpr std::int32_t kMoveIdle = 0;
    static constexpr std::int32_t kMoving = 1;
    static constexpr std::int32_t kMoveDone = 2;
    static constexpr float kMoveMs = 250.0f;
    static constexpr float kFadeMs = 200.0f;

    // The text as plain characters, in the window picture rebuilt around it.
    AvgPopupWindow2(const std::string& text, std::int32_t displayMs);
    ~AvgPopupWindow2() override;

    // Moves, counts the display time while standing still, fades in.
    void Exec() override;

    // The display time is up (false once the notice has left).
    bool IsTimeUp();
    void StartFadeIn();
    // Slides from the current y to this one.
    void MoveTo(std::int32_t y);
    bool IsMoving() const { return m_moveTimer.GetState() == kMoving; }
    bool HasLeft() const { return m_leaving && m_moveTimer.GetState() == kMoveDone; }
    void SetLeaving() { m_leaving = true; }

    std::int32_t GetKey() const { return m_key; }
    void SetKey(std::int32_t key) { m_key = key; }
    // Signed milliseconds of the display timer: negative while time is left.
    std::int32_t GetDisplayTime() { return static_cast<std::int32_t>(m_displayTimer.GetTime()); }
    KLibTextSprite* GetTextSprite() const;

private:
    void StepMove();
    void StepFade();
    void NoteNextStep();

    KLibTimeCounter m_displayTimer;
    bool m_leaving = false;
    std::int32_t m_key = 0;
    ref_ptr<KLibSpriteBg> m_frame;
    ref_ptr<KLibTextSprite> m_text;
    KLibTimeCounter m_moveTimer;
    KLibTimeCounter m_fadeTimer;
    std::int32_t m_moveStartY = 0;
    std::int32_t m_moveEndY = 0;
};

class AvgPopupMng2 : public KLibJob {
public:
    static constexpr std::int32_t kFirstY = 20;
    static constexpr std::int32_t kGap = 15;
    // How far a notice reaches beyond the right edge (its text's margin).
    static constexpr std::int32_t kRightOverhang = 40;

    AvgPopupMng2();
    ~AvgPopupMng2() override;

    // Expires, removes and places notices, once a frame.
    void Exec() override;

    // Queues a notice; the next frame without moving notices shows it.
    void Push(const std::string& text, std::int32_t displayMs, std::int32_t key);

    const std::deque<ref_ptr<AvgPopupWindow2>>& GetShown() const { return m_shown; }
    const std::deque<ref_ptr<AvgPopupWindow2>>& GetWaiting() const { return m_waiting; }

private:
    // True when the frame's work on the shown notices is over.
    bool StepShown();
    void PlaceWaiting();

    std::deque<ref_ptr<AvgPopupWindow2>> m_shown;
    std::deque<ref_ptr<AvgPopupWindow2>> m_waiting;
};

// Posts a notice (plain text) on the published queue. The queue is looked up
// once: a call before it is published disables notices for the run.
void ShowPopup(const std::string& text, std::int32_t displayMs, std::int32_t key);
