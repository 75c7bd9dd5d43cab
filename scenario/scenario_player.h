// The game application's scenario player, reached from below the game. The game
// lies above the widgets, so the widgets ask the current application through
// a virtual of the engine's application (which answers null) that the game's
// application overrides.
#pragma once

struct IKScPlayer;

// The player (borrowed); null while there is none (no application runs, or
// it has no player yet).
IKScPlayer* GetScenarioPlayer();

// For tests that run no application: while set, GetScenarioPlayer answers
// this player instead of the application's (borrowed; null removes it).
void SetScenarioPlayerForTests(IKScPlayer* player);
