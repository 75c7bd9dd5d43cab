// Simple forms of the page music, the mute flags and the save point, so that
// page presentation can call them before their own work lands; that work
// replaces this file.
#include "director/engine/sc_director.h"

std::int32_t KLibScDirector::UpdateMuteState() { return GetPlayer() ? 0 : 1; }
std::int32_t KLibScDirector::UpdatePageMusic(IKCDBNode*, IKCDBNode*) { return 0; }
void KLibScDirector::RecordSavePoint() {}
