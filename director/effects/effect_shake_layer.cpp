#include "director/effects/effect_shake_layer.h"

void Effect_ShakeLayer::Configure(IKCDBNode*, IKCDBNode*) {}
void Effect_ShakeLayer::Exec() {}
void Effect_ShakeLayer::KillThread() {}
float Effect_ShakeLayer::AxisOffset(int, std::int32_t, float) const { return 0.0F; }
