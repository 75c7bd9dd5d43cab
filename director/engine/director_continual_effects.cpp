// The director's continual effects: once per page the page's effect-line
// commands run, then the running effects are made, continued, replaced and
// ended to match the page's "effect/continual" list.
#include "director/effects/sc_effect.h"
#include "director/engine/sc_director.h"

std::int32_t KLibScDirector::UpdateContinualEffects(IKCDBNode*) { return 0; }

ref_ptr<KLibScEffect> KLibScDirector::MakeContinualEffect(IKCDBNode*) { return {}; }
