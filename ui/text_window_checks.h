// The process-wide checks that decide when the message window's buttons are
// enabled, read through the game's scenario player. Each answers false while
// there is no player (or no tree to read). Main thread only.
#pragma once

// "system/history/active" of the per-game state is not 0: the history
// screen is open.
bool IsHistoryScreenActive();
// "avg/memory/ismemory" of the player's system tree is not 0: a scene
// replayed from the gallery is playing.
bool IsMemoryMode();
// The player's run mode is 5 or higher: the game skips to the next choice.
bool IsSkippingToChoice();
// The script variable "%sysmode%" exists and is not 0.
bool IsSystemMode();

// The first two checks keep one reference to their value each, looked up on
// first use; this drops both, so they are looked up again afterwards (every
// message-window button does it when it goes).
void ReleaseTextWindowChecks();
