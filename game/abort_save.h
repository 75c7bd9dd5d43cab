// The abort save written as the player leaves a running game. When it cannot
// be written (a full disk), the progress since the last save would be lost
// without a word: the player is asked whether to leave all the same.
#pragma once

struct IKScPlayer;

// How the game is left: the question names it.
enum class AbortLeaving { kQuit, kToTitle, kNewGame };

// Writes the abort save (IKScPlayer::SaveAbort); when it could not be
// written, asks. The quit is asked in a system box, as the frame step asks it
// where no frame may run; the others in the game's own yes/no. True: go on
// leaving (the save written, none due, or the player's yes).
bool SaveAbortOrAskToLeave(IKScPlayer& player, AbortLeaving leaving);
