// What the frame step's wait hears from the work between two waits: whether
// the job tree drew a frame and changed anything on screen, whether something
// changes over time without drawing, and when something is next due.
//
// While nothing changes the wait may be longer than the normal pacing (the
// game spends next to nothing waiting on an idle page); anything that moves,
// fades or counts time towards a step the player would notice late tells the
// wait here. Main thread only, like the frames themselves.
#pragma once

#include <cstdint>

namespace frame_activity {

// The job tree drew a frame; changed: it redrew at least one rectangle.
void NoteDrawn(bool changed);

// Something changes over time without (always) drawing: a volume fade, the
// pointer gliding, a key held that repeats, a text revealing. The next frame
// keeps the normal pacing.
void NoteBusy();

// Something is due in this many milliseconds of frame time (the wait
// cursor's next picture): the next frame comes no later than that.
void NoteDueIn(std::uint32_t milliseconds);

inline constexpr std::uint32_t kNothingDue = 0xFFFFFFFFu;

// What was noted since the last Take, which forgets it.
struct Noted {
    bool drawn = false;
    bool changed = false;
    bool busy = false;
    std::uint32_t dueInMs = kNothingDue;
};
Noted Take();

}  // namespace frame_activity
