// A transition rule map loaded by path through the virtual file system.
#pragma once

#include "image/alpha_map.h"
#include "kernel/ref_ptr.h"

// The "AMAP" file at the path as a new alpha map; empty when the path does
// not open or the file does not load (nothing is reported: callers try the
// next place a rule may be).
ref_ptr<IKAlphaMap> LoadAlphaMap(const char* path);
