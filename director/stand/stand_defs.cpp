#include "director/stand/stand_defs.h"

#include "sprite/sprite.h"

ref_ptr<KLibSprite>& LoadStandDefs(ref_ptr<KLibSprite>& out, IKCDBNode*, const char*, const char*, std::int32_t,
                                   std::uint32_t) {
    out.Reset();
    return out;
}
