// The director's table of running continual effects: id (compared byte by
// byte) to the effect and whether the page's list named it in the current
// update. Kept apart from the effect classes so the director's header stays
// light.
#pragma once

#include <map>
#include <string>

#include "kernel/ref_ptr.h"

class KLibScEffect;

struct KLibScEffectEntry {
    // Set when the page's list named the id in the current update.
    bool alive = false;
    ref_ptr<KLibScEffect> effect;
};

// std::string orders by char_traits<char>, which compares as unsigned bytes.
using KLibScEffectTable = std::map<std::string, KLibScEffectEntry>;
