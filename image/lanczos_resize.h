// High-quality picture scaling with the Lanczos-3 filter (a windowed sinc of
// three lobes): save, history and gallery thumbnails, and the director's
// derived backgrounds. The target rows are split over the worker threads.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"

struct IKBg;

// Fills the whole target, created beforehand at its size, with the source
// scaled to it. Only the colour bytes are filtered: every pixel written has
// alpha byte 0, and the target's alpha flag stays as it was. A source and
// target of equal width make the target an exact copy of the source (its
// height and alpha bytes included). Worker count and SSE use come from
// KLibCPU ("thread_num", "enable_sse").
//
// E_FAIL, the target unchanged, for a null picture or one whose width or
// height is below 1; otherwise S_OK.
HRESULT LanczosResize(IKBg* source, IKBg* target);
