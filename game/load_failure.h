// A load checked before anything is given up for it, and the message the
// player sees when a load fails. A damaged save must never cost the game in
// progress: every load chosen while playing reads the whole save first and
// only a save that reads completely ends the run for the game flow to load.
#pragma once

#include "data/stream.h"
#include "platform/system/wintypes.h"

struct IKScPlayer;

// Reads the whole save from the stream's start as the player's load reads
// it (header, information, thumbnail, state body) and looks up every saved
// position in the scripts, without touching the running game, and rewinds
// the stream. S_OK when the load would succeed, else the load's code: the
// player's bad-header, bad-body or position-lost result.
HRESULT ReadWholeSave(IKScPlayer& player, IKStream& stream);

// The text for a load that failed with the result (a code of the player's
// load, or any other failure).
const char* LoadFailureMessage(HRESULT result);
// Shows that text in the game's message box and waits until it is done.
void ShowLoadFailure(HRESULT result);
