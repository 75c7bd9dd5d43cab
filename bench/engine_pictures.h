// Engine pictures for the benchmarks, made once the blend tables their
// drawing reads are set up.
#pragma once

#include "image/blend_tables.h"
#include "image/klib_bg.h"
#include "kernel/ref_ptr.h"

// A picture of width x height, not yet drawn on.
inline ref_ptr<IKBg> NewEnginePicture(int width, int height, bool hasAlpha = false) {
    static const bool tables = (InitBlendTables(), true);
    (void)tables;
    ref_ptr<IKBg> picture = ref_ptr<KLibBg>::New();
    picture->Create(width, height, hasAlpha, false);
    return picture;
}
