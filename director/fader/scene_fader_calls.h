// The display's scene fader wrapped in whole frames, so that any wait (a
// page, a screen of the game) can run a full-screen transition inside its own
// loop of frames and the fader's work happens inside the job tree's walk.
//
// The usual sequence: PrepareSceneFade, change the scene, RunSceneFade with a
// new transition (handed over with its first reference; the fader keeps it
// for the run). A caller whose content goes on during the transition uses
// StartSceneFade and later StepSceneFader. A quit requested during a frame
// leaves every function by the application's quit exception.
#pragma once

#include <cstdint>

struct IKFaderPlugin;

// One frame.
void RunFrame();
// A frame, the fader freezes the screen, a frame (which captures it).
void PrepareSceneFade();
// A frame, the transition starts, a frame; then frames while the transition
// is still in the tree. A time of 0 is allowed.
void RunSceneFade(IKFaderPlugin* transition, std::uint32_t totalMs);
// A frame, the transition starts, a frame; returns at once.
void StartSceneFade(IKFaderPlugin* transition, std::uint32_t totalMs);
// A frame, any running transition is stopped, a frame.
void StepSceneFader();
